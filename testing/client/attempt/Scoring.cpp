/*
 * Judges a pupil's answer, turns it into points and adds points up over a list. ScoreAnswer stores
 * the answer first, because the helpers read it back from the question, and then picks a rule by
 * kind. A composite question sends each sub-question through ScoreAnswer again and takes its own
 * result from Totals. For kinds A and S, Correct and Points are worked out separately, so an
 * answer can earn part of the points while Correct is false.
 */
#include "Scoring.h"

#include "CommaList.h"
#include "testing/client/formula/Fragments.h"
#include "QuestInfo.h"
#include "SelTestText.h"
#include "common/mDialogs.h"

namespace {

bool sameFormula(const TQuest& q)
{
    const std::unique_ptr<TFragmentList> correct = ParseFormulaString(q.CorrectAnswer, false, true);
    const std::unique_ptr<TFragmentList> given = ParseFormulaString(q.UserAnswer, false, true);
    // Fragments are compared in pairs by index, so the counts must match before the loop.
    if (correct->Count() != given->Count())
        return false;
    for (int i = 0; i < correct->Count(); ++i)
        if (!SameAnswer(q, correct->Items(i)->Text, given->Items(i)->Text))
            return false;
    return true;
}

bool sameText(const TQuest& q)
{
    if (SameAnswer(q, q.CorrectAnswer, q.UserAnswer))
        return true;
    for (const QString& synonym : q.Synonyms)
        if (SameAnswer(q, synonym, q.UserAnswer))
            return true;
    return false;
}

bool occursIgnoringCase(const QStringList& list, const QString& item)
{
    for (const QString& entry : list)
        if (entry.compare(item, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

double choicePoints(const TQuest& q, const QStringList& correct, const QStringList& given)
{
    int hits = 0;
    int misses = 0;
    for (const QString& item : given)
        (occursIgnoringCase(correct, item) ? hits : misses)++;
    const int n = static_cast<int>(correct.size());
    // One miss wipes out the hits unless LoyalMark is set and no more items were given than are
    // correct. With LoyalMark and n = 3, two hits and one miss keep both hits; two hits and two
    // misses leave none.
    if (misses > 0 && (!q.LoyalMark || n < hits + misses))
        hits = 0;
    // The denominator is raised to the number of items given, so the share never passes 1:
    // EnoughVarCount 2 with three hits gives 3/3, not 3/2.
    int denominator = q.EnoughVarCount > 0 ? q.EnoughVarCount : n;
    if (denominator < hits + misses)
        denominator = hits + misses;
    return denominator > 0 ? double(hits) / denominator * q.Level : 0.0;
}

double matchingPoints(const TQuest& q, const QStringList& correct, const QStringList& given)
{
    int hits = 0;
    for (qsizetype i = 0; i < given.size(); ++i) {
        // An empty place costs only its own share, while a wrong partner drops everything: of four
        // pairs, two right and two empty earn half of Level.
        if (given[i].isEmpty())
            continue;
        // A partner given beyond the correct list differs from every pair.
        if (i >= correct.size() || given[i] != correct[i]) {
            hits = 0;
            break;
        }
        ++hits;
    }
    return correct.isEmpty() ? 0.0 : double(hits) / correct.size() * q.Level;
}

void scoreComposite(TQuest& q)
{
    for (int i = 0; i < q.SubQuestions.Count(); ++i) {
        TQuest* sub = q.SubQuestions.Items(i);
        // The sub-question's stored answer is scored, so it must be set before the composite is.
        ScoreAnswer(*sub, sub->UserAnswer);
    }
    double sum = 0;
    int max = 0;
    Totals(q.SubQuestions, sum, max);
    q.Points = sum;
    // Compared before the sum is scaled to Level: 2 points of 5 at Level 10 become 4, and Correct
    // is false.
    q.Correct = max == sum;
    if (max != 0)
        q.Points = sum / max * q.Level;
}

} // namespace

bool SameAnswer(const TQuest& Quest, const QString& Text1, const QString& Text2)
{
    const QString a = Quest.IgnoreSpaces ? RemoveBlanks(Text1) : CollapseBlanks(Text1);
    const QString b = Quest.IgnoreSpaces ? RemoveBlanks(Text2) : CollapseBlanks(Text2);
    return Quest.CaseSensitive ? a == b : a.toLower() == b.toLower();
}

void ScoreAnswer(TQuest& Quest, const QString& Answer)
{
    Quest.ResultZunID = Quest.ZunID;
    Quest.UserAnswer = Answer.left(MaxAnswerLength);
    if (Quest.Kind == u"C") {
        scoreComposite(Quest);
        return;
    }
    Quest.Points = 0;
    if (Quest.Kind == u"F")
        Quest.Correct = sameFormula(Quest);
    else if (Quest.Kind == u"B")
        Quest.Correct = sameText(Quest);
    else
        Quest.Correct = SameAnswer(Quest, Quest.CorrectAnswer, Quest.UserAnswer);

    if (Quest.Kind == u"B" || Quest.Kind == u"F") {
        Quest.Points = Quest.Correct ? Quest.Level : 0;
        return;
    }
    const QStringList correct = ReadCommaList(Quest.CorrectAnswer);
    const QStringList given = ReadCommaList(Quest.UserAnswer);
    if (Quest.Kind == u"A") {
        Quest.Points = choicePoints(Quest, correct, given);
    } else if (Quest.Kind == u"S") {
        Quest.Points = matchingPoints(Quest, correct, given);
    } else if (Quest.Kind == u"M") {
        // With no correct answer on record the points stay 0, even if Correct is true because both
        // texts are empty.
        if (!correct.isEmpty())
            Quest.Points = Quest.Correct ? Quest.Level : 0;
    } else {
        Err(QStringLiteral("Тип задания «%1» программе неизвестен: баллы за задание не начислены.").arg(Quest.Kind),
            QStringLiteral("unknown question type: ") + Quest.Kind);
    }
}

void Totals(const TQuestList& List, double& Points, int& Max)
{
    Points = 0;
    Max = 0;
    for (int i = 0; i < List.Count(); ++i) {
        const TQuest* q = List.Items(i);
        // A ForkParentID of 0 means no fork. With two alternatives of Level 5, one answered adds 5
        // to Max; none answered adds 10.
        if (q->UserAnswer.isEmpty() && q->ForkParentID != 0) {
            bool otherAnswered = false;
            for (int j = 0; j < List.Count() && !otherAnswered; ++j) {
                const TQuest* other = List.Items(j);
                otherAnswered = j != i && other->ForkParentID == q->ForkParentID && !other->UserAnswer.isEmpty();
            }
            if (otherAnswered)
                continue;
        }
        Points += q->Points;
        Max += q->Level;
    }
}
