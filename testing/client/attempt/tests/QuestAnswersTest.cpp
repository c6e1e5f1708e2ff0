// The answer logic of the frames: answers built from the places, restored
// into them, the colours of the places, the keys of the one-digit edits,
// and the buttons of a composite (gating and layout).

#include "testing/client/attempt/QuestAnswers.h"
#include "testing/client/attempt/QuestInfo.h"

#include <QRect>

#include <gtest/gtest.h>

namespace {

// Places count from 1, so order({3, 1, 4, 2}) puts variant 3 at place 1 and variant 2 at place 4.
TPlaceOrder order(std::initializer_list<int> Nums)
{
    TPlaceOrder o;
    int p = 0;
    for (int n : Nums)
        o[++p] = n;
    return o;
}

const TPlaceMark kNormal{TPlaceColour::Normal, {}};
const TPlaceMark kRight{TPlaceColour::Right, {}};
// Correct is the digit shown as the right one at a wrong place; it stays empty where there is none
// to show.
TPlaceMark wrong(const char* Correct = "")
{
    return {TPlaceColour::Wrong, QString::fromLatin1(Correct)};
}

} // namespace

TEST(QuestAnswers, MultipleChoice)
{
    // Ticks at places 1 and 3 fall on variants 3 and 4, so the answer is "3,4": it holds variant
    // numbers, not places, and restoring needs the same order to find the ticks again.
    const TPlaceOrder shuffled = order({3, 1, 4, 2});
    const QList<bool> ticked{true, false, true, false};
    EXPECT_EQ(BuildAnswerA(ticked, shuffled, 4), QStringLiteral("3,4"));
    EXPECT_EQ(RestoreAnswerA(QStringLiteral("3,4"), shuffled, 4), ticked);
    EXPECT_EQ(BuildAnswerA({false, false, false, false}, shuffled, 4), QString());
    // Place 2 holds variant 1, which is correct, so it is marked right although it was not ticked.
    // Place 3 holds variant 4, ticked in error. Place 4 holds variant 2, neither ticked nor
    // correct, and stays normal.
    EXPECT_EQ(MarkAnswerA(ticked, shuffled, 4, QStringLiteral("1,3")),
              (QList<TPlaceMark>{kRight, kRight, wrong(), kNormal}));
}

TEST(QuestAnswers, Ordering)
{
    // The digit typed at a place is the slot its variant takes in the answer. In the last row
    // below, variant 1 goes to slot 3, variant 2 to slot 1 and variant 3 to slot 2, which reads
    // "2,3,1".
    const TPlaceOrder same = order({1, 2, 3});
    const struct
    {
        QStringList edits;
        const char* answer;
    } cases[] = {
        {{"1", "", "3"}, "1,,3"}, // an empty place in the middle stays an empty item
        {{"2", "1", ""}, "2,1"},  // the last empty places are dropped
        {{"", "", ""}, ""},
        {{"3", "1", "2"}, "2,3,1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BuildAnswerM(c.edits, same, 3), QString::fromLatin1(c.answer)) << c.answer;
        // Restoring must give back the very edits, including the empty places that the answer text
        // dropped from its end.
        EXPECT_EQ(RestoreAnswerM(QString::fromLatin1(c.answer), same, 3), c.edits) << c.answer;
    }
    // Shuffled places: the digit at a place puts that place's variant in its slot.
    const TPlaceOrder shuffled = order({3, 1, 2});
    EXPECT_EQ(BuildAnswerM({"1", "2", "3"}, shuffled, 3), QStringLiteral("3,1,2"));
    EXPECT_EQ(RestoreAnswerM(QStringLiteral("3,1,2"), shuffled, 3), (QStringList{"1", "2", "3"}));

    const QStringList edits{"2", "1", "3"};
    // Variants 1 and 2 were given each other's slots, so both marks carry the slot that was right
    // for the variant at that place.
    EXPECT_EQ(MarkAnswerM(edits, same, 3, BuildAnswerM(edits, same, 3), QStringLiteral("1,2,3")),
              (QList<TPlaceMark>{wrong("1"), wrong("2"), kRight}));
    // A variant outside the correct list is wrong only when a digit was given.
    EXPECT_EQ(MarkAnswerM({"1", ""}, order({1, 2}), 2, QStringLiteral("1"), QStringLiteral("1")),
              (QList<TPlaceMark>{kRight, kNormal}));
    // Variant 2 has no slot in the correct answer "1", so its wrong mark has no digit to show.
    EXPECT_EQ(MarkAnswerM({"1", "2"}, order({1, 2}), 2, QStringLiteral("1,2"), QStringLiteral("1")),
              (QList<TPlaceMark>{kRight, wrong()}));
}

TEST(QuestAnswers, Matching)
{
    // 4 variants, 3 pairs, variants and relations shuffled.
    const TPlaceOrder variants = order({2, 1, 3, 4});
    // Relation 1 lies at place 3, relation 2 at place 4 and relation 3 at place 1; the digits
    // expected below follow from this.
    const TPlaceOrder relations = order({3, 4, 1, 2});
    const QString correct = QStringLiteral("1,2,3");
    // The three items of the correct answer make three pairs, so the rows below have three edits
    // although there are four variants.
    const int pairs = MatchingPairs(correct);
    ASSERT_EQ(pairs, 3);
    const struct
    {
        QStringList edits;
        const char* answer;
    } cases[] = {
        // The digit names a place of the relation table; the answer holds its Num.
        {{"4", "3", "1"}, "1,2,3"},
        {{"1", "4", ""}, "2,3,"},
        {{"", "", ""}, ""},
    };
    for (const auto& c : cases) {
        // For edits 4, 3, 1, place 1 holds variant 2, and digit 4 names relation 2, so item 2 of
        // the answer is 2; the other places fill items 1 and 3 alike. In the second row variant 3
        // has no digit, and its empty item stays at the end as "2,3,", unlike in an ordering
        // answer.
        EXPECT_EQ(BuildAnswerS(c.edits, variants, relations, 4, pairs), QString::fromLatin1(c.answer)) << c.answer;
        EXPECT_EQ(RestoreAnswerS(QString::fromLatin1(c.answer), variants, relations, 4, pairs), c.edits) << c.answer;
    }
    // The marks are in the order of the variant places, while both answers are in the order of the
    // variant numbers.
    EXPECT_EQ(MarkAnswerS(variants, relations, 4, pairs, QStringLiteral("1,2,3"), correct),
              (QList<TPlaceMark>{kRight, kRight, kRight}));
    // Wrong places show the place of the right relation.
    EXPECT_EQ(MarkAnswerS(variants, relations, 4, pairs, QStringLiteral("2,3,"), correct),
              (QList<TPlaceMark>{wrong("4"), wrong("3"), wrong("1")}));
}

TEST(QuestAnswers, PlaceKeys)
{
    // A digit may stand at one place at a time: typing 2 at the first place takes it away from the
    // second. With a digit already there, the new one replaces it, as 3 replaces 1 in the second
    // row.
    const struct
    {
        QStringList before;
        int index;
        int key;
        const char* text;
        bool taken;
        QStringList after;
    } cases[] = {
        {{"", "2", ""}, 0, Qt::Key_2, "2", true, {"2", "", ""}}, // the digit moves
        {{"1", "2", "3"}, 0, Qt::Key_3, "3", true, {"3", "2", ""}},
        {{"1", "2", ""}, 1, Qt::Key_Backspace, "\b", true, {"1", "", ""}},
        {{"1", "2", ""}, 0, Qt::Key_Delete, "", true, {"", "2", ""}},
        {{"1", "", ""}, 1, Qt::Key_4, "4", false, {"1", "", ""}}, // above VariantCount
        {{"1", "", ""}, 1, Qt::Key_0, "0", false, {"1", "", ""}},
        {{"1", "", ""}, 1, Qt::Key_A, "a", false, {"1", "", ""}},
        {{"1", "", ""}, 0, Qt::Key_Space, " ", false, {"1", "", ""}},
    };
    for (const auto& c : cases) {
        QStringList edits = c.before;
        // The last argument, 3, is the VariantCount of all the rows, so 1 to 3 are the digits
        // taken. A key that is not taken must leave the edits as they were.
        EXPECT_EQ(ApplyPlaceKey(edits, c.index, c.key, QString::fromLatin1(c.text), 3), c.taken) << c.key;
        EXPECT_EQ(edits, c.after) << c.key;
    }
}

namespace {

// A sub-question in a table row; the defaults describe a plain one that has no answer yet.
struct Sub
{
    int qid;
    // The QID of the question this one is an alternative to, with 0 for a plain sub-question;
    // forkNo is the parent's answer that opens it.
    int forkParent = 0;
    int forkNo = 0;
    bool oblig = false;
    const char* answer = "";
    bool correct = false;
    int variants = 2;
};

// Empties the list first, so that one list can serve all the rows. Correct is set by hand and need
// not agree with the answer, as nothing is scored here.
void fillSubs(TQuestList& List, std::initializer_list<Sub> Subs)
{
    List.Clear();
    for (const Sub& s : Subs) {
        auto q = std::make_unique<TQuest>();
        q->Kind = QStringLiteral("A");
        q->QID = s.qid;
        q->ForkParentID = s.forkParent;
        q->ForkAnswerNo = s.forkNo;
        q->ObligSubQuest = s.oblig;
        q->UserAnswer = QString::fromLatin1(s.answer);
        q->Correct = s.correct;
        q->VariantCount = s.variants;
        List.Add(std::move(q));
    }
}

// The first flag says whether the button is shown, the second whether it can be pressed.
constexpr TButtonState kHidden{false, false};
constexpr TButtonState kOpen{true, true};
constexpr TButtonState kDone{true, false}; // shown, disabled

} // namespace

TEST(CompositeGating, ButtonsAndAnswered)
{
    // Plain sub-questions open one after another, and those not reached are hidden. Fork
    // alternatives are shown from the point their parent is answered, but only the one its right
    // answer names can be pressed. That disabled state is written {true, false} rather than kDone,
    // because the alternative was not answered.
    const struct
    {
        const char* name;
        std::initializer_list<Sub> subs;
        QList<TButtonState> buttons;
        bool hasAnswer;
    } cases[] = {
        {"three plain, none answered", {{-1}, {-2}, {-3}}, {kOpen, kHidden, kHidden}, false},
        {"three plain, first answered", {{-1, 0, 0, false, "1"}, {-2}, {-3}}, {kDone, kOpen, kHidden}, false},
        {"three plain, two answered", {{-1, 0, 0, false, "1"}, {-2, 0, 0, false, "2"}, {-3}}, {kDone, kDone, kOpen}, false},
        {"three plain, all answered", {{-1, 0, 0, false, "1"}, {-2, 0, 0, false, "2"}, {-3, 0, 0, false, "1"}},
         {kDone, kDone, kDone}, true},
        {"obligatory answered wrongly blocks the rest", {{-1, 0, 0, true, "1", false}, {-2}, {-3}},
         {kDone, kHidden, kHidden}, false},
        {"fork parent answered 2 opens only alternative 2",
         {{-1, 0, 0, true, "2", true}, {-2, -1, 1}, {-3, -1, 2}, {-4}}, {kDone, {true, false}, kOpen, kHidden}, false},
        {"alternative 2 answered right opens the next plain one",
         {{-1, 0, 0, true, "2", true}, {-2, -1, 1}, {-3, -1, 2, false, "1", true}, {-4}}, {kDone, {true, false}, kDone, kOpen},
         false},
        {"the fork done and the plain one answered",
         {{-1, 0, 0, true, "2", true}, {-2, -1, 1}, {-3, -1, 2, false, "1", true}, {-4, 0, 0, false, "1"}},
         {kDone, {true, false}, kDone, kDone}, true},
        {"a wrong obligatory parent opens no alternative", {{-1, 0, 0, true, "1", false}, {-2, -1, 1}, {-3}},
         {kDone, {true, false}, kHidden}, false},
        {"a fork whose parent is missing gates as a plain one", {{-2, -99, 1}, {-3}}, {kOpen, kHidden}, false},
    };
    TQuestList subs;
    for (const auto& c : cases) {
        fillSubs(subs, c.subs);
        EXPECT_EQ(CompositeButtonStates(subs, false), c.buttons) << c.name;
        // An alternative that was not chosen does not keep the composite unanswered: with the
        // fork's second branch and the last plain question answered, the first branch may stay
        // empty.
        EXPECT_EQ(CompositeHasAnswer(subs), c.hasAnswer) << c.name;
        // After finishing every button is enabled.
        EXPECT_EQ(CompositeButtonStates(subs, true), QList<TButtonState>(subs.Count(), kOpen)) << c.name;
    }
    // A composite without sub-questions has nothing left to answer, so it counts as answered.
    fillSubs(subs, {});
    EXPECT_TRUE(CompositeHasAnswer(subs));
}

TEST(CompositeLayout, ForksGetRowsOfTheirOwn)
{
    TQuestList subs;
    // One fork: the plain layout's numbers.
    fillSubs(subs, {{-1}, {-2, -1, 1}, {-3, -1, 2}, {-4}});
    // Rows are 32 apart, the height 25 and a gap of 7. Two alternatives share a row as halves: 9 +
    // 72 + 7 = 88 is where the second begins, and it ends level with a full button 151 wide.
    EXPECT_EQ(CompositeButtonLayout(subs, 25),
              (QList<QRect>{QRect(9, 6, 151, 25), QRect(9, 38, 72, 25), QRect(88, 38, 72, 25), QRect(9, 70, 151, 25)}));

    // Two forks of two alternatives each: no two buttons overlap.
    fillSubs(subs, {{-1}, {-2, -1, 1}, {-3, -1, 2}, {-4}, {-5, -4, 1}, {-6, -4, 2}, {-7}});
    const QList<QRect> rects = CompositeButtonLayout(subs, 25);
    ASSERT_EQ(rects.size(), 7);
    // Compares each pair once, so that a second fork laid over the first one's row would be found.
    for (int i = 0; i < rects.size(); ++i)
        for (int j = i + 1; j < rects.size(); ++j)
            EXPECT_FALSE(rects[i].intersects(rects[j])) << i << " and " << j;
    // The second fork has the fourth row, 6 + 3 * 32 = 102, and the plain question after it the
    // fifth, at 134.
    EXPECT_EQ(rects[4], QRect(9, 102, 72, 25));
    EXPECT_EQ(rects[6].top(), 134);
}
