// The framework's records: key identity and order, the absent key, the strict
// accessor, list membership through both removal paths, grids and Assign.

#include "halvex/base/VelmorUtils.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QSet>

using namespace velmor;

namespace {

// Reads the keys by position, so the list shows the record's own order and spelling, whatever
// order they were added in.
QStringList keys(const TAssociativeArray& r)
{
    QStringList result;
    for (int i = 0; i < r.Count(); ++i)
        result << r.KeyText(i);
    return result;
}

TEST(TAssociativeArrayTest, KeysAreCaseInsensitiveAndKeepTheirFirstSpelling)
{
    TAssociativeArray r;
    r.SetValue("obj_id", 1);
    // The second call finds the key under its other spelling: the value becomes 2, the count stays
    // 1 and the key keeps the lower case it was first given.
    r.SetValue("OBJ_ID", 2);
    EXPECT_EQ(r.Count(), 1);
    EXPECT_EQ(r.GetValue("OBJ_ID").toInt(), 2);
    EXPECT_EQ(r.GetKey(0).toString(), QStringLiteral("obj_id"));
    EXPECT_TRUE(r.HasKey("Obj_Id"));

    // the integer 5 and the text "5" are one key
    r.SetValue(5, "пять");
    EXPECT_EQ(r.GetValue(QStringLiteral("5")).toString(), QStringLiteral("пять"));
    // The key is looked up as text but keeps the integer type it was stored with.
    EXPECT_EQ(r.GetKey(r.IndexOfKey("5")).userType(), QMetaType::Int);
}

TEST(TAssociativeArrayTest, AbsentKeyReadsAsEmptyTextNotNull)
{
    TAssociativeArray r;
    // An absent key and a stored empty text read the same through GetValue. HasKey or IndexOfKey
    // is what tells them apart.
    const QVariant v = r.GetValue("NOTHING");
    EXPECT_FALSE(VarIsNull(v));
    EXPECT_TRUE(VarEquals(v, QString()));
    EXPECT_EQ(r.IndexOfKey("NOTHING"), -1);
    r.DeleteKey("NOTHING"); // nothing happens
    // A stored null is a value in its own right: the key exists, and the null comes back instead
    // of the empty text.
    r.SetValue("N", VarNull());
    EXPECT_TRUE(VarIsNull(r.GetValue("N")));
    EXPECT_TRUE(r.HasKey("N"));
}

TEST(TAssociativeArrayTest, GetParamTrimsAndUpperCasesAndNamesTheMissingKey)
{
    TAssociativeArray r;
    r.SetValue("OBJ_ID", 7);
    // GetParam gives access to the stored entry itself, so the assignment changes the record from
    // 7 to 8.
    r.GetParam("  obj_id ").Value = 8;
    EXPECT_EQ(r.GetValue("OBJ_ID").toInt(), 8);
    EXPECT_FALSE(r.HasKey("  obj_id ")); // the other lookups take the key as passed
    try {
        r.GetParam(" type_id ");
        ADD_FAILURE() << "no error";
    } catch (const EAssociativeArrayError& e) {
        // The message carries the key after trimming and upper-casing, so " type_id " is reported
        // as TYPE_ID.
        EXPECT_EQ(e.message(), QStringLiteral("Ошибка чтения параметра. Параметр TYPE_ID не проинициализирован!"));
    }
}

TEST(TAssociativeArrayTest, KeysComeInLocaleOrderWithoutRegardToCase)
{
    // The key order depends on a locale set outside the record, so the test fixes it before the
    // first key goes in.
    SetKeyLocale(QLocale(QLocale::Russian, QLocale::Russia));
    struct Case
    {
        QStringList added;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {{"b", "A", "c"}, {"A", "b", "c"}},
        {{"Яблоко", "арбуз", "груша", "Вишня"}, {"арбуз", "Вишня", "груша", "Яблоко"}},
        {{"a-b", "ab", "AB_1"}, {"a-b", "ab", "AB_1"}}, // differing only in punctuation: still apart
    };
    for (const Case& c : cases) {
        TAssociativeArray r;
        for (const QString& k : c.added)
            r.SetValue(k, 1);
        // Keys that the collation ranks close together must not be merged, so the count has to
        // match the number added.
        EXPECT_EQ(r.Count(), c.added.size());
        QStringList got = keys(r);
        if (c.added.first() == QLatin1String("a-b")) {
            // a collator may place "a-b" on either side of "ab": only their distinctness is ours
            EXPECT_EQ(QSet<QString>(got.begin(), got.end()), QSet<QString>(c.expected.begin(), c.expected.end()));
        } else {
            EXPECT_EQ(got, c.expected);
        }
    }
    // Puts the default locale back, so that tests run later in this process do not sort by the
    // Russian rules set here.
    SetKeyLocale(QLocale());
}

TEST(TAssociativeArrayTest, EqualityFollowsTheVariantRules)
{
    struct Case
    {
        QVariant a, b;
        bool equal;
    };
    const std::vector<Case> cases = {
        {VarNull(), VarNull(), true},
        {VarNull(), QString(), false},
        {VarNull(), 0, false},
        {5, QStringLiteral("5"), true},
        {QVariant::fromValue(qint16(5)), qlonglong(5), true},
        {2.5, QStringLiteral("2.5"), true},
        {QStringLiteral("abc"), QStringLiteral("ABC"), false},
        {QStringLiteral("abc"), QStringLiteral("abc"), true},
        {QVariant(), QString(), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VarEquals(c.a, c.b), c.equal) << c.a.toString().toStdString() << " / " << c.b.toString().toStdString();
    // left as the framework has it: a text that is no number against a number raises
    EXPECT_THROW(VarEquals(QStringLiteral("abc"), 5), EVariantTypeCastError);

    TAssociativeArray a;
    TAssociativeArray b;
    a.SetValue("X", 1);
    // Values are compared by the same rules as VarEquals, so the number 1 and the text "1" leave
    // the records equal. One extra key is then enough to make them differ.
    b.SetValue("X", QStringLiteral("1"));
    EXPECT_TRUE(a.IsEqual(b));
    b.SetValue("Y", 2);
    EXPECT_FALSE(a.IsEqual(b));
}

TEST(TAssociativeArrayTest, AssignAddFromAndASourceOfAnotherKind)
{
    TAssociativeArray a;
    a.SetValue("A", 1);
    a.SetValue("B", 2);
    TAssociativeArray b;
    b.SetValue("Z", 26);
    // AddFrom merges: Z stays beside the A and B that come in, and a null source changes nothing.
    b.AddFrom(&a);
    b.AddFrom(nullptr);
    EXPECT_EQ(keys(b), (QStringList{"A", "B", "Z"}));
    // Assign replaces instead of merging, so Z is gone afterwards.
    b.Assign(&a);
    EXPECT_EQ(keys(b), (QStringList{"A", "B"}));
    a.SetValue("A", 100);
    EXPECT_EQ(b.GetValue("A").toInt(), 1); // a copy

    TAssociativeArrayList list;
    list.Add();
    b.Assign(&list); // another kind of source: empty, no error
    EXPECT_EQ(b.Count(), 0);
}

TEST(TAssociativeArrayListTest, BothRemovalPathsKeepIndexesRight)
{
    TAssociativeArrayList list;
    for (int i = 0; i < 3; ++i)
        list.Add()->SetValue("N", i);
    // Held across both removals below, to show that the record stays the same object while its
    // index falls from 2 to 1 and then to 0.
    TAssociativeArray* last = list.GetItem(2);
    list.Delete(1);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetItem(1), last);
    EXPECT_EQ(last->GetIndex(), 1);

    delete list.GetItem(0); // freeing a record directly takes it out of its list
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetItem(0), last);
    EXPECT_EQ(last->GetIndex(), 0);
    EXPECT_EQ(last->OwnerList(), &list);

    list.Delete(5); // out of range: nothing
    EXPECT_EQ(list.GetCount(), 1);
    // Reading past the end raises, unlike deleting past the end, which is ignored.
    EXPECT_THROW(list.GetItem(3), EListError);
}

TEST(TAssociativeArrayListTest, ExchangeSetCountIndexOfValueAndAssign)
{
    TAssociativeArrayList list;
    TAssociativeArray* a = list.Add();
    TAssociativeArray* b = list.Add();
    a->SetValue("K", QString());
    b->SetValue("K", QString());
    // The records trade places and the pointers stay valid; each index follows its record's new
    // position.
    list.Exchange(0, 1);
    EXPECT_EQ(b->GetIndex(), 0);
    EXPECT_EQ(a->GetIndex(), 1);

    TAssociativeArray* c = list.Add();
    c->SetValue("OTHER", QStringLiteral("1"));
    // Grows the list from three records to five. The added ones are real records, but they have no
    // owner, and so no index, though the list holds them.
    list.SetCount(5);
    EXPECT_EQ(list.GetCount(), 5);
    EXPECT_EQ(list.GetItem(4)->GetIndex(), -1); // free-standing, as the framework made them
    EXPECT_EQ(list.GetItem(4)->OwnerList(), nullptr);

    // records without the key are skipped, even for the empty text their GetValue gives
    EXPECT_EQ(list.IndexOfValue("OTHER", QString()), -1);
    // The match follows the variant rules: the number 1 finds the text "1" in the third record.
    EXPECT_EQ(list.IndexOfValue("OTHER", 1), 2);
    TAssociativeArrayList mixed;
    // The first record has no K, and its GetValue("K") would give the empty text being sought. The
    // answer 1 instead of 0 shows that it is passed over.
    mixed.Add()->SetValue("OTHER", QStringLiteral("z"));
    mixed.Add()->SetValue("K", QString());
    EXPECT_EQ(mixed.IndexOfValue("K", QString()), 1);

    list.SetCount(1);
    EXPECT_EQ(list.GetCount(), 1);

    TAssociativeArrayList copy;
    // One record is put in beforehand, so a count of 1 after Assign shows that the old content was
    // replaced, not added to.
    copy.Add();
    copy.Assign(&list);
    ASSERT_EQ(copy.GetCount(), 1);
    EXPECT_NE(copy.GetItem(0), list.GetItem(0));
    EXPECT_EQ(copy.GetItem(0)->GetIndex(), 0);
    EXPECT_TRUE(copy.GetItem(0)->IsEqual(*list.GetItem(0)));
}

TEST(TAssociativeArrayListTest, ListsOfListsAndGrids)
{
    TAssociativeArrayListList lists;
    // Two lists of three records each. These records do know their positions, unlike those
    // SetCount adds.
    lists.SetSize(2, 3);
    EXPECT_EQ(lists.GetCount(), 2);
    EXPECT_EQ(lists.GetList(1)->GetCount(), 3);
    EXPECT_EQ(lists.GetList(1)->GetItem(2)->GetIndex(), 2);
    TAssociativeArrayListList copy;
    copy.Assign(&lists);
    EXPECT_EQ(copy.GetList(0)->GetCount(), 3);

    // The result fields hold the size expected after the call, for refused sizes too.
    struct SizeCase
    {
        int columns, rows;
        bool error;
        int resultColumns, resultRows;
    };
    // A zero in either direction empties the grid without an error, while a negative size raises.
    // 11586 x 11585 is 6,083 cells above 134,217,727, and since that number is refused as well, a
    // grid must stay below it.
    const std::vector<SizeCase> sizes = {
        {3, 2, false, 3, 2},   {0, 5, false, 0, 0},         {5, 0, false, 0, 0},
        {-1, 5, true, 0, 0},   {11586, 11585, true, 0, 0}, // 134,223,810 cells
        {134217727, 1, true, 0, 0},                          // the limit itself
    };
    for (const SizeCase& c : sizes) {
        TAssociativeArrayListDim2 grid;
        // Starts from a filled grid, so the 0 x 0 expected after an error shows that a refused
        // size also drops the old cells.
        grid.SetSize(2, 2);
        if (c.error) {
            try {
                grid.SetSize(c.columns, c.rows);
                ADD_FAILURE() << c.columns << " x " << c.rows;
            } catch (const EAssociativeArrayError& e) {
                EXPECT_EQ(e.message(), QStringLiteral("Неверная размерность массива"));
            }
        } else {
            grid.SetSize(c.columns, c.rows);
        }
        EXPECT_EQ(grid.ColCount(), c.resultColumns);
        EXPECT_EQ(grid.RowCount(), c.resultRows);
    }

    TAssociativeArrayListDim2 grid;
    grid.SetSize(3, 2);
    // The column comes first, then the row: this is the last cell of a grid 3 wide and 2 high.
    TAssociativeArrayList* cell = grid.GetCell(2, 1);
    cell->Add();
    EXPECT_EQ(grid.GetCell(2, 1), cell);
    EXPECT_EQ(grid.GetCell(2, 1)->GetCount(), 1);
    // Columns run 0 to 2 and rows 0 to 1, so the first two pairs lie one past the end and the
    // others one before the start.
    for (const auto& [c, r] : std::vector<std::pair<int, int>>{{3, 0}, {0, 2}, {-1, 0}, {0, -1}})
        EXPECT_THROW(grid.GetCell(c, r), EAssociativeArrayError);
}

} // namespace
