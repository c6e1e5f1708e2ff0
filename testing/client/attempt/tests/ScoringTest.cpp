// The scoring of each question kind and the totals of a list, on questions
// made in memory.

#include "testing/client/formula/Fragments.h"
#include "testing/client/attempt/QuestInfo.h"
#include "testing/client/attempt/Scoring.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

namespace {

// Builds an unanswered question in memory. Level is the most points it can earn, so the tables
// below choose it to make each hit worth a whole point.
std::unique_ptr<TQuest> quest(const char* kind, const QString& correct, int level)
{
    auto q = std::make_unique<TQuest>();
    q->Kind = QString::fromUtf8(kind);
    q->CorrectAnswer = correct;
    q->Level = level;
    // An arbitrary non-zero element number, so that MultipleChoice can see it arrive in
    // ResultZunID.
    q->ZunID = 7;
    return q;
}

} // namespace

TEST(Scoring, MultipleChoice)
{
    // Points are Level × hits / denominator. At level 2 with "1,3" correct, the answer "1" gives 2
    // × 1 / 2 = 1. Without the loyal mark a single wrong item drops the result to 0.
    const struct
    {
        const char* correct;
        bool loyal;
        // When above zero it takes the place of the number of correct items as denominator: with 2
        // of "1,2,3" enough, "1" gives 2 × 1 / 2 = 1 rather than 0.67.
        int enough;
        const char* answer;
        double points;
        // Separate from full points: "1,2" with two enough, and "1,1", both earn 2 points yet are
        // not marked right.
        bool right;
    } cases[] = {
        {"1,3", false, 0, "1,3", 2, true},
        {"1,3", false, 0, "1", 1, false},
        {"1,3", false, 0, "1,2", 0, false},
        {"1,3", true, 0, "1,2", 1, false},   // hits 1, misses 1, denominator 2
        {"1,3", true, 0, "1,2,4", 0, false}, // more given than there are correct items
        {"1,2,3", false, 2, "1,2", 2, false},
        {"1,2,3", false, 2, "1", 1, false},
        {"1,3", false, 0, "", 0, false},
        {"a,c", false, 0, "A", 1, false},    // letters regardless of case
        {"1,3", false, 0, "1,1", 2, false},  // an item given twice counts twice
    };
    for (const auto& c : cases) {
        auto q = quest("A", QString::fromUtf8(c.correct), 2);
        q->LoyalMark = c.loyal;
        q->EnoughVarCount = c.enough;
        ScoreAnswer(*q, QString::fromUtf8(c.answer));
        EXPECT_DOUBLE_EQ(q->Points, c.points) << c.correct << " / " << c.answer;
        EXPECT_EQ(q->Correct, c.right) << c.correct << " / " << c.answer;
        // Expected for wrong and empty answers too, since a failed question must still count
        // against its element.
        EXPECT_EQ(q->ResultZunID, 7);
    }
}

TEST(Scoring, TextAnswer)
{
    // Blanks at the ends are dropped and inner runs count as one, even with ignoreSpaces off; that
    // flag matters only where one side has no blank at all.
    const struct
    {
        const char* correct;
        bool ignoreSpaces;
        bool caseSensitive;
        const char* answer;
        bool right;
    } cases[] = {
        {"скорость", false, false, "  СКОРОСТЬ\t", true},
        {"два слова", false, false, "два  слова", true},
        {"два слова", false, false, "дваслова", false},
        {"два слова", true, false, "дваслова", true},
        {"Abc", false, true, "abc", false},
        {"Abc", false, true, "Abc ", true},
        {"скорость", false, false, "быстрота", true}, // the synonym
        {"скорость", false, false, "темп", false},
    };
    for (const auto& c : cases) {
        auto q = quest("B", QString::fromUtf8(c.correct), 3);
        q->IgnoreSpaces = c.ignoreSpaces;
        q->CaseSensitive = c.caseSensitive;
        // Added in every case, so "темп" has to miss both the correct text and the synonym. The
        // capital letter shows that synonyms are also compared regardless of case.
        q->Synonyms << QStringLiteral("Быстрота");
        ScoreAnswer(*q, QString::fromUtf8(c.answer));
        EXPECT_EQ(q->Correct, c.right) << c.correct << " / " << c.answer;
        EXPECT_DOUBLE_EQ(q->Points, c.right ? 3 : 0) << c.answer;
    }
}

TEST(Scoring, MatchingAndOrdering)
{
    // At level 3 with three places each hit in an S question is worth 1 point, so "2,,3" gives 2.
    // M is all or nothing: "1,3,2" gets 0 although its first place fits.
    const struct
    {
        const char* kind;
        const char* correct;
        const char* answer;
        double points;
        bool right;
    } cases[] = {
        {"S", "2,1,3", "2,1,3", 3, true},
        {"S", "2,1,3", "2,,3", 2, false},   // the empty place is skipped
        {"S", "2,1,3", "2,3,1", 0, false},  // the first difference resets the hits
        {"S", "2,1,3", "2,1,3,4", 0, false}, // an item beyond the correct list differs
        {"S", "2,1,3", "2,1,3,", 3, false}, // full points, but not the same text
        {"S", "2,1,3", "", 0, false},
        {"M", "1,2,3", "1,2,3", 3, true},
        {"M", "1,2,3", "1,3,2", 0, false},
        {"M", "1,2,3", "1,2", 0, false},
    };
    for (const auto& c : cases) {
        auto q = quest(c.kind, QString::fromUtf8(c.correct), 3);
        ScoreAnswer(*q, QString::fromUtf8(c.answer));
        EXPECT_DOUBLE_EQ(q->Points, c.points) << c.kind << " " << c.answer;
        EXPECT_EQ(q->Correct, c.right) << c.kind << " " << c.answer;
    }
}

TEST(Scoring, Composite)
{
    auto c = quest("C", {}, 4);
    auto first = quest("A", QStringLiteral("1"), 2);
    // Parts carry their answers before the composite is scored; the text passed for the composite
    // itself does not affect the points.
    first->UserAnswer = QStringLiteral("1");
    auto second = quest("B", QStringLiteral("да"), 3);
    second->UserAnswer = QStringLiteral("нет");
    c->SubQuestions.Add(std::move(first));
    c->SubQuestions.Add(std::move(second));
    ScoreAnswer(*c, QStringLiteral("?"));
    EXPECT_DOUBLE_EQ(c->Points, 1.6); // 2 of 5, times 4
    EXPECT_FALSE(c->Correct);
    // The parts were never scored here directly: scoring the composite fills in their points as
    // well.
    EXPECT_DOUBLE_EQ(c->SubQuestions.Items(0)->Points, 2);

    // With no parts the maximum is 0, so the share cannot be computed by division; the result is
    // right, with no points.
    auto empty = quest("C", {}, 4);
    ScoreAnswer(*empty, QString());
    EXPECT_TRUE(empty->Correct);
    EXPECT_DOUBLE_EQ(empty->Points, 0);
}

TEST(Scoring, TotalsOfForkAlternatives)
{
    TQuestList list;
    auto plain = quest("B", QStringLiteral("x"), 1);
    ScoreAnswer(*plain, QStringLiteral("x"));
    auto answered = quest("B", QStringLiteral("один"), 2);
    // The same parent number makes this question and the next one alternatives of one fork.
    answered->ForkParentID = 5;
    ScoreAnswer(*answered, QStringLiteral("один"));
    auto other = quest("B", QStringLiteral("два"), 4);
    other->ForkParentID = 5;
    // The list takes ownership and the local pointers are null from here on, so later changes go
    // through Items, in the order of adding.
    list.Add(std::move(plain));
    list.Add(std::move(answered));
    list.Add(std::move(other));

    double points = 0;
    int max = 0;
    list.Totals(points, max);
    EXPECT_DOUBLE_EQ(points, 3);
    EXPECT_EQ(max, 3); // the unanswered alternative is left out

    // Both fields are cleared because the answer text and the points are stored separately. The
    // second call then yields 1 + 2 + 4 = 7, not 10, so Totals replaces the values passed in
    // instead of adding to them.
    list.Items(1)->UserAnswer.clear();
    list.Items(1)->Points = 0;
    list.Totals(points, max);
    EXPECT_EQ(max, 7); // no alternative answered: both count
    EXPECT_DOUBLE_EQ(points, 1);
}

TEST(Scoring, AnswerCutTo250)
{
    auto q = quest("B", QString(250, u'x'), 1);
    // The cut comes before the comparison: 300 characters become the 250 of the correct answer and
    // therefore match.
    ScoreAnswer(*q, QString(300, u'x'));
    EXPECT_EQ(q->UserAnswer.size(), 250);
    EXPECT_TRUE(q->Correct);
}

TEST(Scoring, UnknownKindShowsErrorAndScoresNothing)
{
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Тип задания «Z» программе неизвестен"));
    auto q = quest("Z", QStringLiteral("1"), 2);
    // A leftover score, so that the 0 expected below proves a reset and not just an untouched
    // default.
    q->Points = 5;
    EXPECT_NO_THROW(ScoreAnswer(*q, QStringLiteral("1")));
    EXPECT_DOUBLE_EQ(q->Points, 0);
}

TEST(Scoring, Formula)
{
    // "a = " and a fraction with the box v over t.
    const QString correct = QStringLiteral("a = \x01\x16\x02v\x02\x16t\x16\x01");
    // A hex escape takes in every hex digit that follows it. The letters placed right after one
    // here (v, V, w, t, x) are not hex digits; a letter from a to f would need a split literal.
    const struct
    {
        QString answer;
        bool caseSensitive;
        bool right;
    } cases[] = {
        {correct, false, true},
        {QStringLiteral("a =  \x01\x16\x02 V \x02\x16t\x16\x01"), false, true}, // blanks and case
        {QStringLiteral("a = \x01\x16\x02V\x02\x16t\x16\x01"), true, false},
        {QStringLiteral("a = \x01\x16\x02w\x02\x16t\x16\x01"), false, false},
        {QStringLiteral("a = "), false, false}, // fewer fragments
    };
    for (const auto& c : cases) {
        auto q = quest("F", correct, 3);
        q->CaseSensitive = c.caseSensitive;
        ScoreAnswer(*q, c.answer);
        EXPECT_EQ(q->Correct, c.right) << c.answer.toStdString();
        EXPECT_DOUBLE_EQ(q->Points, c.right ? 3 : 0);
    }
    // A malformed formula throws to the caller, unlike an unknown kind, which ends in a message
    // box.
    auto broken = quest("F", correct, 3);
    EXPECT_THROW(ScoreAnswer(*broken, QStringLiteral("\x01x\x01")), EFormulaError);
}
