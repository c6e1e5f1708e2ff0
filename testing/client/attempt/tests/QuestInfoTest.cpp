// Questions and question lists: the orders, the numbering and the header
// ranges on lists made in memory; loading tests and drawing from groups on
// copies of the course template.

#include "testing/client/tests/ScriptedRandom.h"
#include "testing/client/attempt/QuestInfo.h"

#include "testing/fixture/DmStatFixture.h"
#include "testing/fixture/SmallCourse.h"

#include <gtest/gtest.h>

using namespace smallcourse;

namespace {

// A question of a table row. Header 0 means no shared text, and qid 0 lets fill choose the id.
struct Spec
{
    const char* kind;
    int header = 0;
    int level = 1;
    int qid = 0;
};

// Rows without an id get -1, -2 and so on, counted anew in each call; a row with its own id does
// not advance the count. The list is not cleared, so a call can add to questions already there.
void fill(TQuestList& list, std::initializer_list<Spec> specs)
{
    int qid = 0;
    for (const Spec& s : specs) {
        auto q = std::make_unique<TQuest>();
        q->Kind = QString::fromUtf8(s.kind);
        q->HeaderID = s.header;
        q->Level = s.level;
        q->QID = s.qid ? s.qid : --qid;
        list.Add(std::move(q));
    }
}

QStringList captions(const TQuestList& list)
{
    QStringList result;
    for (int i = 0; i < list.Count(); ++i)
        result << list.Items(i)->QuestionCaption();
    return result;
}

// The ids in list order, by which the tests below recognise a sorting, a shuffle or a draw.
QList<int> ids(const TQuestList& list)
{
    QList<int> result;
    for (int i = 0; i < list.Count(); ++i)
        result << list.Items(i)->QID;
    return result;
}

} // namespace

TEST(QuestList, HeaderRanges)
{
    // In the first list the captions run A1, A2, A3, B1, B2, A4, A5. Header 1 covers the first
    // three and B2, which gives "A1-A3, B2"; header 2 has a pair, and a pair is joined by a comma,
    // not a dash.
    const struct
    {
        std::initializer_list<Spec> specs;
        int owner; // the first question of the header
        const char* range;
    } cases[] = {
        {{{"A", 1}, {"A", 1}, {"A", 1}, {"B"}, {"B", 1}, {"A", 2}, {"A", 2}}, 0, "A1-A3, B2"},
        {{{"A", 1}, {"A", 1}, {"A", 1}, {"B"}, {"B", 1}, {"A", 2}, {"A", 2}}, 5, "A4, A5"},
        {{{"A", 1}, {"B", 1}, {"A", 1}}, 0, "A1, B1, A2"},
        {{{"B"}, {"A", 3}}, 1, "A1"},
        {{{"A", 1}, {"A"}, {"A", 1}}, 0, "A1-A3"}, // only the ends of a run of one kind
    };
    for (const auto& c : cases) {
        TQuestList list;
        fill(list, c.specs);
        // Sets the captions and header ranges without moving a question, so that owner still
        // points at the same row.
        list.KeepOrder();
        EXPECT_EQ(list.Items(c.owner)->HeaderRange, QString::fromUtf8(c.range));
        for (int i = 0; i < list.Count(); ++i) {
            // The range belongs to the header's first question; if the others had one too, the
            // instruction would appear again before them.
            if (i != c.owner && list.Items(i)->HeaderID == list.Items(c.owner)->HeaderID) {
                EXPECT_TRUE(list.Items(i)->HeaderRange.isEmpty()) << c.range;
            }
        }
    }

    // The instruction's wording depends on the number of questions under the header: singular for
    // one, plural for two.
    TQuestList single;
    fill(single, {{"A", 3}});
    single.KeepOrder();
    EXPECT_EQ(single.Items(0)->HeaderInstruction(), QStringLiteral("Прочтите текст и выполните задание A1."));
    TQuestList several;
    fill(several, {{"A", 3}, {"A", 3}});
    several.KeepOrder();
    EXPECT_EQ(several.Items(0)->HeaderInstruction(), QStringLiteral("Прочтите текст и выполните задания A1, A2."));
}

TEST(QuestList, SortFixed)
{
    TQuestList list;
    fill(list, {{"B", 0, 1, -1}, {"A", 5, 2, -2}, {"A", 5, 1, -3}, {"A", 9, 3, -4}, {"A", 5, 1, -10}});
    list.SortFixed();
    // Kind A comes before B, header 9 before header 5, and within header 5 the lower level first.
    // Questions -3 and -10 agree in all three, and -3 goes first.
    EXPECT_EQ(ids(list), (QList<int>{-4, -3, -10, -2, -1}));
    EXPECT_EQ(captions(list), (QStringList{"A1", "A2", "A3", "A4", "B1"}));
}

TEST(QuestList, ShuffleNumbersInShownOrder)
{
    TQuestList list;
    fill(list, {{"A"}, {"A"}, {"B"}});
    // The second list scripts the whole-number draws. Each is an offset from the place being
    // filled, so three questions need two draws, and the last place takes what is left.
    ScriptedRandom random({}, {2, 0});
    list.Shuffle(); // exchanges places 0 and 2, then leaves place 1
    EXPECT_EQ(ids(list), (QList<int>{-3, -2, -1}));
    EXPECT_EQ(captions(list), (QStringList{"B1", "A1", "A2"}));
}

TEST(QuestList, FindByQIDSearchesSubQuestionsFirst)
{
    TQuestList list;
    auto composite = std::make_unique<TQuest>();
    composite->QID = 1;
    composite->Kind = QStringLiteral("C");
    auto sub = std::make_unique<TQuest>();
    sub->QID = 5;
    // The pointer stays valid when the composite moves into the list below, because that moves the
    // owning pointer and not the question.
    TQuest* inner = composite->SubQuestions.Add(std::move(sub));
    list.Add(std::move(composite));
    // Gives a top-level question the id 5 as well, so that the search has two to choose from.
    fill(list, {{"A", 0, 1, 5}});
    EXPECT_EQ(list.FindByQID(5), inner);
    EXPECT_EQ(list.FindByQID(1), list.Items(0));
    EXPECT_EQ(list.FindByQID(6), nullptr);
}

namespace {

class CourseLists : public dmtest::DmStatTest
{
protected:
    // Connects before a test's body runs, because the lists read the database as they are
    // constructed.
    CourseLists() : DmStatTest(dmtest::Template::Course) { connect(); }
};

} // namespace

TEST_F(CourseLists, FixedListLoadsEveryKind)
{
    TTestQuestList list(kTestFixed, 2);
    ASSERT_EQ(ids(list), (QList<int>{kQuestA, kQuestB, kQuestF, kQuestM, kQuestS, kQuestC}));
    EXPECT_EQ(captions(list), (QStringList{"A1", "B1", "F1", "M1", "S1", "C1"}));
    EXPECT_EQ(list.Items(0)->HeaderRange, QStringLiteral("A1, B1, F1"));

    const TQuest* a = list.FindByQID(kQuestA);
    EXPECT_EQ(a->CorrectAnswer, QStringLiteral("1,3"));
    EXPECT_EQ(a->VariantCount, 4);
    EXPECT_EQ(a->Level, 2);
    EXPECT_EQ(a->ZunID, kZunSpeed);
    EXPECT_TRUE(a->LoyalMark);
    EXPECT_EQ(a->Name, QStringLiteral("Выбор"));
    const TQuest* b = list.FindByQID(kQuestB);
    EXPECT_EQ(b->CorrectAnswer, QStringLiteral("скорость"));
    EXPECT_EQ(b->VariantCount, 0);
    EXPECT_EQ(b->AnswerHint, QStringLiteral("одно слово"));
    EXPECT_EQ(b->Synonyms, QStringList{QStringLiteral("быстрота")});
    EXPECT_EQ(list.FindByQID(kQuestF)->CorrectAnswer, kFormulaAnswer);
    EXPECT_EQ(list.FindByQID(kQuestS)->VariantCount, 4);
    EXPECT_EQ(list.FindByQID(kQuestS)->CorrectAnswer, QStringLiteral("1,2,3"));

    const TQuest* c = list.FindByQID(kQuestC);
    ASSERT_EQ(ids(c->SubQuestions), (QList<int>{kSubA, kSubB, kSubFork1, kSubFork2})); // the import order
    // Sub-questions are numbered on their own, starting again at 1 for each kind within the
    // composite.
    EXPECT_EQ(captions(c->SubQuestions), (QStringList{"A1", "B1", "B2", "B3"}));
    EXPECT_TRUE(c->SubQuestions.Items(0)->ObligSubQuest);
    EXPECT_EQ(c->SubQuestions.Items(3)->ForkParentID, kSubA);
    EXPECT_EQ(c->SubQuestions.Items(3)->ForkAnswerNo, 2);
    EXPECT_EQ(list.FindByQID(kSubFork1), c->SubQuestions.Items(2));
    // The composite's sub-questions are not counted, though one is of kind A and three are of kind
    // B.
    EXPECT_EQ(list.CountKindA(), 1);
    EXPECT_EQ(list.CountKindB(), 1);
}

TEST_F(CourseLists, FixedListInTheThreeOrders)
{
    // The second argument picks the order: 1 sorts by kind, 0 shuffles, and 2, used by the other
    // tests, keeps the test's own order.
    TTestQuestList sorted(kTestFixed, 1);
    EXPECT_EQ(ids(sorted), (QList<int>{kQuestA, kQuestB, kQuestC, kQuestF, kQuestM, kQuestS}));

    // The first draw exchanges places 0 and 5, and the zeros leave the rest where they are. The
    // header's questions then stand as B1, F1 and A1, with A1 last.
    ScriptedRandom random({}, {5, 0, 0, 0, 0});
    TTestQuestList shuffled(kTestFixed, 0);
    EXPECT_EQ(ids(shuffled), (QList<int>{kQuestC, kQuestB, kQuestF, kQuestM, kQuestS, kQuestA}));
    // The header's first question in the shown order carries the range.
    EXPECT_EQ(shuffled.Items(1)->HeaderRange, QStringLiteral("B1, F1, A1"));
    EXPECT_TRUE(shuffled.Items(5)->HeaderRange.isEmpty());
}

TEST_F(CourseLists, GroupDraws)
{
    // A row is taken when its draw is below p, the number still wanted divided by the rows left.
    // In the second case 0.66 is below 2/3 and takes kQuestA2, 0.5 is not below 1/2 and passes
    // kQuestA3, and then p is 1, so 0.99 takes kQuestA.
    const struct
    {
        const char* what;
        int easyCount;
        // One draw for each row looked at. A group that asks nothing uses none, so the last case
        // scripts three draws, all for the hard group.
        std::initializer_list<double> draws;
        QList<int> drawn;
    } cases[] = {
        // The easy group asks 2 of 3: p = 2/3 refuses 0.9; then p is 1 for the rest.
        // The hard group asks 5 of 3: all of them, in the group's order.
        {"p reaches 1", 2, {0.9, 0.99, 0.99, 0.99, 0.99, 0.99}, {kQuestA3, kQuestA, kQuestF, kQuestM, kQuestS}},
        // A draw equal to p (1/2) does not take the row.
        {"draws against p", 2, {0.66, 0.5, 0.99, 0.0, 0.0, 0.0}, {kQuestA2, kQuestA, kQuestF, kQuestM, kQuestS}},
        {"asks what it holds", 3, {0.99, 0.99, 0.99, 0.5, 0.5, 0.5}, {kQuestA2, kQuestA3, kQuestA, kQuestF, kQuestM, kQuestS}},
        {"asks nothing", 0, {0.0, 0.0, 0.0}, {kQuestF, kQuestM, kQuestS}},
    };
    for (const auto& c : cases) {
        // Written again in each pass, because the cases share one database.
        db.exec(QStringLiteral("UPDATE jx_Group SET QuestionCount = :N WHERE GID = :GID"),
                {{QStringLiteral("N"), c.easyCount}, {QStringLiteral("GID"), kGroupEasy}});
        ScriptedRandom random(c.draws);
        TTestQuestList list(kTestGroups, 2);
        EXPECT_EQ(ids(list), c.drawn) << c.what;
        for (int i = 0; i < list.Count(); ++i) {
            // The easy group holds questions of kind A and the hard one none, so the kind tells
            // the group. The hard group keeps number 2 even when the easy one gives nothing.
            const int expected = list.Items(i)->Kind == u"A" ? 1 : 2;
            EXPECT_EQ(list.Items(i)->GroupNo, expected) << c.what;
        }
    }
}

TEST_F(CourseLists, TestOfNoKnownKindIsEmpty)
{
    // A type the loader does not know gives an empty list and no exception, just like a test that
    // does not exist.
    db.exec(QStringLiteral("UPDATE Tarnel SET TType = 5 WHERE TID = :TID"), {{QStringLiteral("TID"), kTestFixed}});
    TTestQuestList list(kTestFixed, 1);
    EXPECT_EQ(list.Count(), 0);
    TTestQuestList missing(-999, 1);
    EXPECT_EQ(missing.Count(), 0);
}

TEST_F(CourseLists, SetAnswerScoresByKindAndNumber)
{
    TTestQuestList list(kTestFixed, 2);
    // Kind and number are those of the caption, so this answers B1. The text is the question's
    // synonym with a capital letter, and it must score as right.
    list.SetAnswer(QStringLiteral("B"), 1, QStringLiteral("Быстрота"));
    const TQuest* b = list.FindByQID(kQuestB);
    EXPECT_TRUE(b->Correct);
    EXPECT_DOUBLE_EQ(b->Points, 1);
    EXPECT_EQ(b->ResultZunID, kZunSpeed);
    list.SetAnswer(QStringLiteral("B"), 2, QStringLiteral("x")); // no such question: dropped
    // Both correct variants and nothing else earn the full 2 points, which is this question's
    // level.
    list.SetAnswer(QStringLiteral("A"), 1, QStringLiteral("1,3"));
    EXPECT_DOUBLE_EQ(list.FindByQID(kQuestA)->Points, 2);
}
