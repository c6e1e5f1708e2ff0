// The search result's layout without a window: the column rows into bands
// and typed columns, the flat cells into the matrix.

#include "halvex/lists/search/SearchLayout.h"

#include "halvex/base/VelmorVariants.h"

#include <gtest/gtest.h>

using namespace velmor;

namespace {

// One flat result cell. The tables below fill it by position, so the member order is part of every
// literal: {1, 1, 3, 20, "Воронова"} is column 1, order 1, object 3 under owner 20. The parent is
// a variant because a cell without an owner carries a null there.
struct C
{
    int col, order;
    qint64 obj;
    QVariant parent;
    QString val;
};

// Appends one row for each cell in the order given, so an index into the vector is also an index
// into the list. The placement's indices and the GetItem calls further down count on that.
void cellsOf(const std::vector<C>& cells, TAssociativeArrayList& list)
{
    for (const C& c : cells) {
        TAssociativeArray* r = list.Add();
        r->SetValue("COL_NUM", c.col);
        r->SetValue("SEARCH_ORDER", c.order);
        r->SetValue("OBJ_ID", c.obj);
        r->SetValue("PARENT_ID", c.parent);
        r->SetValue("VAL", c.val);
        // Keeps the link id apart from the object id: object 10 gets link 5010, so neither can
        // pass for the other.
        r->SetValue("LINK_ID", c.obj + 5000);
    }
}

// The values shown, column by column; "" for an empty place.
std::vector<QStringList> shown(const TAssociativeArrayList& cells, const TSearchPlacement& p)
{
    // The placement holds indices into the cell list, not values, and a negative index marks an
    // empty place. The list must therefore be the same one that was placed, with its rows in the
    // same order.
    std::vector<QStringList> columns(size_t(p.ColumnCount));
    for (int c = 0; c < p.ColumnCount; ++c)
        for (int r = 0; r < p.RowCount; ++r)
            columns[size_t(c)].append(
                p.At(c, r) < 0 ? QString() : cells.GetItem(p.At(c, r))->GetValue("VAL").toString());
    return columns;
}

} // namespace

TEST(SearchLayout, PlaceCells)
{
    const QVariant none = VarNull();
    // The row count and the deepest order are inputs, as in a real column result, so a case can
    // give a row count that its cells contradict. The expected lists run column by column, top to
    // bottom.
    struct Case
    {
        const char* name;
        int columns, rows, deepest;
        std::vector<C> cells;
        std::vector<QStringList> expected;
        bool wrongRowCount = false;
    };
    // Owners repeat beside their descendants. In the second case Абрамов and Борисов both have
    // parent 10, so "5А" fills rows 0 and 1, and Воронова's parent 20 puts "5Б" in row 2. With
    // three types the match climbs one level at a time: pupil 3 leads to class 20, and class 20 to
    // school 100. The case with too many cells shows the filling direction: three cells for two
    // rows leave "в" at the bottom, "б" above it, no place for "а", and column 0 still untouched.
    const std::vector<Case> cases = {
        {"one list type, three objects",
         2,
         3,
         0,
         {{0, 0, 1, none, "Абрамов"},
          {0, 0, 2, none, "Борисов"},
          {0, 0, 3, none, "Воронова"},
          {1, 0, 1, none, "01.02.2014"},
          {1, 0, 2, none, "03.04.2014"},
          {1, 0, 3, none, "05.06.2014"}},
         {{"Абрамов", "Борисов", "Воронова"}, {"01.02.2014", "03.04.2014", "05.06.2014"}}},
        {"two owners with two and one descendants",
         3,
         3,
         1,
         {{0, 0, 10, none, "5А"},
          {0, 0, 20, none, "5Б"},
          {1, 1, 1, 10, "Абрамов"},
          {1, 1, 2, 10, "Борисов"},
          {1, 1, 3, 20, "Воронова"},
          {2, 1, 1, 10, "м"},
          {2, 1, 2, 10, "м"},
          {2, 1, 3, 20, "ж"}},
         {{"5А", "5А", "5Б"}, {"Абрамов", "Борисов", "Воронова"}, {"м", "м", "ж"}}},
        {"three types, each owner through the last column of the next deeper one",
         5,
         3,
         2,
         {{0, 0, 100, none, "Школа"},
          {1, 1, 10, 100, "5А"},
          {1, 1, 20, 100, "5Б"},
          {2, 1, 10, 100, "25"},
          {2, 1, 20, 100, "24"},
          {3, 2, 1, 10, "Абрамов"},
          {3, 2, 2, 20, "Борисов"},
          {3, 2, 3, 20, "Воронова"},
          {4, 2, 1, 10, "м"},
          {4, 2, 2, 20, "м"},
          {4, 2, 3, 20, "ж"}},
         {{"Школа", "Школа", "Школа"},
          {"5А", "5Б", "5Б"},
          {"25", "24", "24"},
          {"Абрамов", "Борисов", "Воронова"},
          {"м", "м", "ж"}}},
        {"an owner without descendants stays out; a row without an owner stays empty",
         2,
         2,
         1,
         {{0, 0, 10, none, "5А"},
          {0, 0, 30, none, "5В"},
          {1, 1, 1, 10, "Абрамов"},
          {1, 1, 2, 99, "Борисов"}},
         {{"5А", ""}, {"Абрамов", "Борисов"}}},
        {"a deepest column with fewer cells fills the bottom rows",
         2,
         3,
         0,
         {{0, 0, 1, none, "Абрамов"},
          {0, 0, 2, none, "Борисов"},
          {0, 0, 3, none, "Воронова"},
          {1, 0, 2, none, "03.04.2014"},
          {1, 0, 3, none, "05.06.2014"}},
         {{"Абрамов", "Борисов", "Воронова"}, {"", "03.04.2014", "05.06.2014"}}},
        {"more cells than rows stops with the cells placed so far",
         2,
         2,
         0,
         {{0, 0, 1, none, "Абрамов"},
          {0, 0, 2, none, "Борисов"},
          {1, 0, 1, none, "а"},
          {1, 0, 2, none, "б"},
          {1, 0, 3, none, "в"}},
         {{"", ""}, {"б", "в"}},
         true},
        {"a cell of no column is passed over",
         1,
         1,
         0,
         {{0, 0, 1, none, "Абрамов"}, {7, 0, 1, none, "?"}},
         {{"Абрамов"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAssociativeArrayList cells;
        cellsOf(c.cells, cells);
        const TSearchPlacement p = placeCells(cells, c.columns, c.rows, c.deepest);
        EXPECT_EQ(p.WrongRowCount, c.wrongRowCount);
        const auto got = shown(cells, p);
        // The loop below indexes the expected columns by the size of the result, so a difference
        // in size has to stop the test here.
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], c.expected[i]) << "column " << i;
    }
}

// Column rows go in through one list that keeps growing: five rows are built and checked, their
// columns then convert cells, and a sixth row is added before building again.
TEST(SearchLayout, ColumnRowsGiveBandsTypesSumsAndTheCountRule)
{
    TAssociativeArrayList rows;
    auto add = [&](int band, const QString& type, const QString& caption, int kind,
                   const QString& tag, int edit, int order, const QString& view) {
        TAssociativeArray* r = rows.Add();
        r->SetValue("BAND_NUM", band);
        r->SetValue("TYPE_CAPTION", type);
        r->SetValue("PARAM_CAPTION", caption);
        r->SetValue("PARAM_TYPE", kind);
        r->SetValue("TAG", tag);
        r->SetValue("EDIT_TYPE", edit);
        r->SetValue("SEARCH_ORDER", order);
        r->SetValue("SEARCH_VIEW", view);
        // The same value in each row; it comes out once, as the RowCount of 7 checked below.
        r->SetValue("MAX_ROW_COUNT", 7);
        r->SetValue("BKG_COLOR", VarNull());
    };
    add(1, "Класс", "Название", 8, "", 0, 0, "list");
    add(1, "Класс", "Кабинет", 17, "INTEGER", 0, 0, "list");
    add(2, "Ученик", "Рост", 2, "", 1, 1, "list");
    add(2, "Ученик", "Дата рождения", 4, "", 1, 1, "list");
    add(2, "Ученик", "Стаж", 17, "STRING", 1, 1, "list");
    TSearchColumns columns = buildSearchColumns(rows);
    ASSERT_EQ(columns.Bands.size(), 2u);
    EXPECT_EQ(columns.Bands[0].Caption, QStringLiteral("Класс"));
    // A band is upper when its order lies above the deepest one. Band 1 has order 0 and band 2 has
    // order 1, the deepest so far, so only the first is upper.
    EXPECT_TRUE(columns.Bands[0].Upper);
    EXPECT_FALSE(columns.Bands[1].Upper);
    EXPECT_EQ(columns.RowCount, 7);
    EXPECT_EQ(columns.LastBand, 2);
    EXPECT_EQ(columns.DeepestOrder, 1);
    EXPECT_TRUE(columns.GoToAllowed);
    // Type, footer, band index and upper flag for each row added above. Band is an index into
    // Bands, so BAND_NUM 1 gives 0. Kind 17 takes its type from TAG: "INTEGER" gives an integer
    // column with a sum, "STRING" a text column with none.
    const std::vector<std::tuple<TGridValueType, QString, int, bool>> expected = {
        {TGridValueType::String, "", 0, true},
        {TGridValueType::Integer, "0", 0, true},
        {TGridValueType::Float, "0.00", 1, false},
        {TGridValueType::DateTime, "", 1, false},
        {TGridValueType::String, "", 1, false}};
    ASSERT_EQ(columns.Columns.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& [type, footer, band, upper] = expected[i];
        EXPECT_EQ(columns.Columns[i].Type, type);
        EXPECT_EQ(columns.Columns[i].FooterFormat, footer);
        EXPECT_EQ(columns.Columns[i].Band, band);
        EXPECT_EQ(columns.Columns[i].Upper, upper);
        EXPECT_EQ(columns.Columns[i].GreyHeader, i < 2);
    }

    // Numbers read once in the host's format; a text that is none stays empty.
    TFormatSettings comma;
    comma.DecimalSeparator = u',';
    TAssociativeArrayList cells;
    // Column 2 is the Float one and column 0 is text, so the same "1,5" becomes a number in the
    // first cell and stays a string in the third.
    cellsOf({{2, 1, 1, 10, "1,5"}, {2, 1, 2, 10, "высокий"}, {0, 0, 10, VarNull(), "1,5"}}, cells);
    ConvertNumberCells(cells, columns, comma);
    // A second pass must change nothing: the 1.5 already converted is not to be read again as text
    // with a comma separator, and the null stays null.
    ConvertNumberCells(cells, columns, comma);
    EXPECT_EQ(cells.GetItem(0)->GetValue("VAL"), QVariant(1.5));
    EXPECT_TRUE(VarIsNull(cells.GetItem(1)->GetValue("VAL")));
    EXPECT_EQ(cells.GetItem(2)->GetValue("VAL"), QVariant(QStringLiteral("1,5")))
        << "a text column keeps its text";

    // A count column, whatever its kind: integers with a sum; no go-to, no editing.
    add(3, "Документ", "Количество", 8, "", 0, 2, "count");
    // The earlier five rows are still in the list, so the new order 2 becomes the deepest and band
    // 2, not upper before, now is. Kind 8 gave a text column in the first row; here the "count"
    // view overrides it.
    columns = buildSearchColumns(rows);
    EXPECT_EQ(columns.Columns.back().Type, TGridValueType::Integer);
    EXPECT_EQ(columns.Columns.back().FooterFormat, QStringLiteral("0"));
    EXPECT_FALSE(columns.GoToAllowed);
    EXPECT_FALSE(columns.EditAllowed);
    EXPECT_TRUE(columns.Bands[1].Upper);
}
