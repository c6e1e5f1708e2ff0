/*
 * Turns the pupil's ticks and typed digits into answer text and back, and works out place colours
 * and the buttons of a composite, with no state kept between calls. A place order maps each place
 * on screen to the Num of the row shown there, so a shuffled display still gives answer text in
 * stored Nums. The Build functions go from places to Nums, the Restore functions go back and need
 * the same order, and the Mark functions compare with the correct answer. An order has 9 places,
 * so VariantCount and Pairs must not exceed 9.
 */
#include "QuestAnswers.h"

#include "CommaList.h"
#include "QuestInfo.h"

#include <QRect>

#include <Qt>

namespace {

QString num(int N)
{
    return QString::number(N);
}

// Pads the shorter list with empty items.
void padLists(QStringList& A, QStringList& B)
{
    while (A.size() < B.size())
        A << QString();
    while (B.size() < A.size())
        B << QString();
}

// Matches a whole item, so 1 is not found in "12,3" as a plain text search would find it.
bool hasItem(const QString& List, const QString& Item)
{
    return ReadCommaList(List).contains(Item);
}

bool answered(const TQuest& Q)
{
    return !Q.UserAnswer.isEmpty();
}

} // namespace

// With the order 3,1,2 and places 1 and 3 ticked, variants 3 and 2 are chosen and the second loop,
// which runs by Num, gives "2,3".
QString BuildAnswerA(const QList<bool>& Ticked, const TPlaceOrder& VariantOrder, int VariantCount)
{
    QList<bool> chosen(TPlaceOrder::kMaxPlaces + 1, false);
    for (int i = 1; i <= VariantCount && i <= Ticked.size(); ++i) {
        const int v = VariantOrder[i];
        // An unused place holds 0; the test skips it and keeps the write inside chosen.
        if (v >= 1 && v <= TPlaceOrder::kMaxPlaces)
            chosen[v] = Ticked[i - 1];
    }
    QStringList nums;
    for (int v = 1; v <= VariantCount; ++v)
        if (chosen[v])
            nums << num(v);
    return nums.join(u',');
}

QList<bool> RestoreAnswerA(const QString& UserAnswer, const TPlaceOrder& VariantOrder, int VariantCount)
{
    QList<bool> ticked;
    for (int i = 1; i <= VariantCount; ++i)
        ticked << hasItem(UserAnswer, num(VariantOrder[i]));
    return ticked;
}

// A correct variant is marked Right even when it was not ticked, so the marks show the full
// solution; a place neither ticked nor correct stays Normal.
QList<TPlaceMark> MarkAnswerA(const QList<bool>& Ticked, const TPlaceOrder& VariantOrder, int VariantCount,
                              const QString& CorrectAnswer)
{
    QList<TPlaceMark> marks;
    for (int i = 1; i <= VariantCount; ++i) {
        TPlaceMark m;
        if (hasItem(CorrectAnswer, num(VariantOrder[i])))
            m.Colour = TPlaceColour::Right;
        else if (Ticked.value(i - 1))
            m.Colour = TPlaceColour::Wrong;
        marks << m;
    }
    return marks;
}

// With the order 3,1,2 and the edits "2", "", "1", variant 3 goes to slot 2 and variant 2 to slot
// 1, giving "2,3". If two edits hold the same digit, the later place wins.
QString BuildAnswerM(const QStringList& Edits, const TPlaceOrder& VariantOrder, int VariantCount)
{
    QStringList slotTexts(TPlaceOrder::kMaxPlaces + 1);
    for (int i = 1; i <= VariantCount && i <= Edits.size(); ++i) {
        bool ok = false;
        const int d = Edits[i - 1].toInt(&ok);
        if (ok && d >= 1 && d <= TPlaceOrder::kMaxPlaces)
            slotTexts[d] = num(VariantOrder[i]);
    }
    QString answer;
    for (int d = 1; d <= VariantCount; ++d)
        answer += slotTexts[d] + u',';
    // Only trailing commas go: an empty slot before a filled one must keep its comma, since an
    // item's position is its slot. A lone variant 3 in slot 2 gives ",3", and no digits at all
    // give "".
    while (answer.endsWith(u','))
        answer.chop(1);
    return answer;
}

// Reverses BuildAnswerM: the position of an item, counted from 1, becomes the digit at the place
// that shows this variant.
QStringList RestoreAnswerM(const QString& UserAnswer, const TPlaceOrder& VariantOrder, int VariantCount)
{
    QStringList edits(VariantCount);
    const QStringList items = ReadCommaList(UserAnswer);
    for (int k = 0; k < items.size(); ++k) {
        if (items[k].isEmpty())
            continue;
        for (int i = 1; i <= VariantCount; ++i)
            if (num(VariantOrder[i]) == items[k])
                edits[i - 1] = num(k + 1);
    }
    return edits;
}

QList<TPlaceMark> MarkAnswerM(const QStringList& Edits, const TPlaceOrder& VariantOrder, int VariantCount,
                              const QString& Answer, const QString& CorrectAnswer)
{
    QStringList given = ReadCommaList(Answer);
    QStringList correct = ReadCommaList(CorrectAnswer);
    padLists(given, correct);
    QList<TPlaceMark> marks;
    for (int i = 1; i <= VariantCount; ++i) {
        const QString edit = Edits.value(i - 1);
        // indexOf gives -1 for a variant outside the correct answer, so p is 0 there and any entry
        // at that place is wrong. Otherwise p is the digit expected, and an empty edit counts as
        // wrong too.
        const int p = static_cast<int>(correct.indexOf(num(VariantOrder[i]))) + 1;
        TPlaceMark m;
        if (p == 0) {
            if (!edit.isEmpty())
                m.Colour = TPlaceColour::Wrong;
        } else if (edit != num(p)) {
            m.Colour = TPlaceColour::Wrong;
            m.Correct = num(p);
        } else {
            m.Colour = TPlaceColour::Right;
        }
        marks << m;
    }
    return marks;
}

int MatchingPairs(const QString& CorrectAnswer)
{
    return static_cast<int>(ReadCommaList(CorrectAnswer).size());
}

// With the variant order 2,1, the relation order 3,1,2 and the edits "1", "", variant 2 gets
// relation 3 and variant 1 nothing, so the answer is ",3".
QString BuildAnswerS(const QStringList& Edits, const TPlaceOrder& VariantOrder, const TPlaceOrder& RelationOrder,
                     int VariantCount, int Pairs)
{
    QStringList slotTexts(TPlaceOrder::kMaxPlaces + 1);
    bool filled = false;
    for (int i = 1; i <= Pairs && i <= Edits.size(); ++i) {
        const int v = VariantOrder[i];
        if (v < 1 || v > TPlaceOrder::kMaxPlaces)
            continue;
        // The space separates a place left blank, which still adds an empty item, from a variant
        // shown at no place, which adds no item.
        slotTexts[v] = Edits[i - 1].isEmpty() ? QStringLiteral(" ") : Edits[i - 1];
        filled = filled || !Edits[i - 1].isEmpty();
    }
    if (!filled)
        return {};
    QString answer;
    for (int v = 1; v <= VariantCount; ++v) {
        if (slotTexts[v].isEmpty())
            continue;
        const int place = slotTexts[v].toInt();
        if (slotTexts[v] != QLatin1String(" ") && place >= 1 && place <= TPlaceOrder::kMaxPlaces)
            answer += num(RelationOrder[place]) + u',';
        else
            answer += u',';
    }
    // Exactly one comma is dropped, so empty items at the end survive, unlike in kind M.
    answer.chop(1);
    return answer;
}

QStringList RestoreAnswerS(const QString& UserAnswer, const TPlaceOrder& VariantOrder,
                           const TPlaceOrder& RelationOrder, int VariantCount, int Pairs)
{
    QStringList items = ReadCommaList(UserAnswer);
    while (items.size() < Pairs)
        items << QString();
    QStringList edits(Pairs);
    for (int i = 1; i <= Pairs; ++i) {
        // value() gives an empty text for an index outside the list, which covers an unused place,
        // where the index is -1.
        const QString relation = items.value(VariantOrder[i] - 1);
        if (relation.isEmpty())
            continue;
        // The stored Num of a relation is shown as the place it has now.
        for (int j = 1; j <= VariantCount && j <= TPlaceOrder::kMaxPlaces; ++j) {
            if (num(RelationOrder[j]) == relation) {
                edits[i - 1] = num(j);
                break;
            }
        }
    }
    return edits;
}

QList<TPlaceMark> MarkAnswerS(const TPlaceOrder& VariantOrder, const TPlaceOrder& RelationOrder, int VariantCount,
                              int Pairs, const QString& Answer, const QString& CorrectAnswer)
{
    QStringList given = ReadCommaList(Answer);
    QStringList correct = ReadCommaList(CorrectAnswer);
    // Equal lengths make given[k] valid below wherever correct[k] is; an item the pupil left out
    // then compares as empty.
    padLists(given, correct);
    QList<TPlaceMark> marks;
    for (int i = 1; i <= Pairs; ++i) {
        TPlaceMark m;
        const int k = VariantOrder[i] - 1;
        if (k >= 0 && k < correct.size() && !correct[k].isEmpty()) {
            if (given[k] == correct[k]) {
                m.Colour = TPlaceColour::Right;
            } else {
                m.Colour = TPlaceColour::Wrong;
                // The correct item is a stored Num, but the pupil sees places, so it is translated
                // to the place now showing that relation. Correct stays empty if no place shows
                // it.
                for (int j = 1; j <= VariantCount && j <= TPlaceOrder::kMaxPlaces; ++j) {
                    if (RelationOrder[j] == correct[k].toInt()) {
                        m.Correct = num(j);
                        break;
                    }
                }
            }
        }
        marks << m;
    }
    return marks;
}

bool ApplyPlaceKey(QStringList& Edits, int Index, int Key, const QString& Text, int VariantCount)
{
    if (Index < 0 || Index >= Edits.size())
        return false;
    if (Key == Qt::Key_Backspace || Key == Qt::Key_Delete) {
        Edits[Index].clear();
        return true;
    }
    // With 5 variants the digits 1 to 5 are taken; with none, highest is 0 and every digit is
    // refused.
    const QChar highest = num(VariantCount).at(0);
    if (Text.size() != 1 || Text[0] < u'1' || Text[0] > highest)
        return false;
    Edits[Index] = Text;
    // Keeps a digit in one edit at a time, as two edits with the same digit would claim the same
    // slot or relation.
    for (int i = 0; i < Edits.size(); ++i) {
        if (i != Index && Edits[i] == Text) {
            Edits[i].clear();
            break;
        }
    }
    return true;
}

// Walks the sub-questions in order, with open telling whether the next plain unanswered one may be
// offered. An answered obligatory sub-question that is wrong closes it.
QList<TButtonState> CompositeButtonStates(const TQuestList& SubQuestions, bool ResultShown)
{
    QList<TButtonState> states;
    bool open = true;
    for (int i = 0; i < SubQuestions.Count(); ++i) {
        const TQuest& s = *SubQuestions.Items(i);
        TButtonState b;
        const TQuest* parent = s.ForkParentID ? SubQuestions.FindByQID(s.ForkParentID) : nullptr;
        if (ResultShown) {
            b = {true, true};
        } else if (answered(s)) {
            b = {true, false};
            if (s.ObligSubQuest && !s.Correct)
                open = false;
        } else if (parent && answered(*parent)) {
            // An alternative is enabled when its variant was picked and the parent is correct or
            // not obligatory. For a wrong parent, picking every variant opens nothing: with 3
            // variants, "1,2" enables alternatives 1 and 2, but "1,2,3" enables none.
            bool e = parent->Correct || !parent->ObligSubQuest;
            e = e && hasItem(parent->UserAnswer, num(s.ForkAnswerNo));
            if (!parent->Correct)
                e = e && parent->AnswerItemCount() < parent->VariantCount;
            b = {true, e};
            // open is worked out anew from this fork's picked alternatives: each must be answered,
            // and correct if obligatory, before the next plain sub-question is offered.
            // Alternatives not picked do not hold it back.
            open = true;
            for (int t = 0; t < SubQuestions.Count(); ++t) {
                const TQuest& alt = *SubQuestions.Items(t);
                if (alt.ForkParentID != s.ForkParentID || !hasItem(parent->UserAnswer, num(alt.ForkAnswerNo)))
                    continue;
                if (!answered(alt) || !(alt.Correct || !alt.ObligSubQuest))
                    open = false;
            }
        } else {
            // A plain unanswered sub-question, or a fork whose parent is
            // missing or unanswered: only the first one is offered.
            b = {open, open};
            open = false;
        }
        states << b;
    }
    return states;
}

// Only an unanswered sub-question that is still owed makes this false. An alternative is not owed
// if its variant was not picked, if its obligatory parent is wrong, or if a wrong parent had every
// variant picked. An empty list gives true.
bool CompositeHasAnswer(const TQuestList& SubQuestions)
{
    for (int i = 0; i < SubQuestions.Count(); ++i) {
        const TQuest& s = *SubQuestions.Items(i);
        if (answered(s))
            continue;
        const TQuest* parent = s.ForkParentID ? SubQuestions.FindByQID(s.ForkParentID) : nullptr;
        // A fork whose parent is missing counts as a plain sub-question.
        if (!parent)
            return false;
        if (!hasItem(parent->UserAnswer, num(s.ForkAnswerNo)))
            continue;
        if (parent->ObligSubQuest && !parent->Correct)
            continue;
        if (parent->Correct)
            return false;
        if (parent->AnswerItemCount() != parent->VariantCount)
            return false;
    }
    return true;
}

QList<QRect> CompositeButtonLayout(const TQuestList& SubQuestions, int ButtonHeight)
{
    QList<QRect> rects;
    int top = 6;
    int fork = 0;
    int j = 0;
    const int n = SubQuestions.Count();
    for (int i = 0; i < n; ++i) {
        const TQuest& s = *SubQuestions.Items(i);
        if (!s.ForkParentID) {
            fork = 0;
            rects << QRect(9, top, 151, ButtonHeight);
            top += ButtonHeight + 7;
            continue;
        }
        if (s.ForkParentID == fork) {
            ++j;
        } else {
            j = 1;
            fork = s.ForkParentID;
        }
        // The alternatives of this fork: the run of sub-questions with its parent.
        int start = i - (j - 1);
        int f = 0;
        while (start + f < n && SubQuestions.Items(start + f)->ForkParentID == fork)
            ++f;
        // Each alternative gets an equal share of 158, including a gap of 7. For three, w is 52,
        // the left edges are 9, 61 and 113, and the widths 45, 45 and 47: the last takes the
        // rounding remainder, so the row ends at 160 like a plain button.
        const int w = 158 / f;
        const int left = (j - 1) * w + 9;
        const int width = j < f ? w - 7 : 151 - left + 9;
        rects << QRect(left, top, width, ButtonHeight);
        // The row moves down only after its last alternative, which keeps the others at the same
        // height.
        if (j == f)
            top += ButtonHeight + 7;
    }
    return rects;
}
