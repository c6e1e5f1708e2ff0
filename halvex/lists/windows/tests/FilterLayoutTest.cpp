// The layout of a filter's result cells: bands, typed columns, rows and
// their first cells, and the cell lookup.

#include "halvex/lists/windows/FilterLayout.h"

#include "halvex/base/VelmorVariants.h"

#include <gtest/gtest.h>

using namespace velmor;

namespace {

// Table-driven checks of buildLayout, which turns a flat list of cells into bands, columns and
// rows. Each test describes its cells as Cell values, fill writes them as records into a
// TAssociativeArrayList, and buildLayout takes that list, returns the layout and converts the VAL
// entries in place. A cell is known by its index in the list, so the order given to fill is what
// FirstCell, FindCell and CellPlaces are checked against.
struct Cell
{
    // The cases fill these fields by position, so their order matters: {0, 2, A} is row 0, column
    // 2, child type A.
    int row;
    int col;
    // Null marks a field of the row's own object rather than of a child.
    QVariant childType = VarNull(); // CHILD_TYPE_ID
    int kind = 8;
    QVariant val = QStringLiteral("x");
    QVariant isDel = VarNull();
};

// Cells of objects of type 10 as FILTER_APPLY3 gives them.
void fill(TAssociativeArrayList& cells, const std::vector<Cell>& rows)
{
    for (const Cell& c : rows) {
        TAssociativeArray* r = cells.Add();
        r->SetValue("ROW_NUM", c.row);
        r->SetValue("COL_NUM", c.col);
        r->SetValue("TYPE_ID", qlonglong(10));
        r->SetValue("CHILD_TYPE_ID", c.childType);
        r->SetValue("CHILD_ID", VarNull());
        // Captions carry the column or row number, so an assertion can tell which cell a caption
        // was taken from.
        r->SetValue("PARAM_CAPTION", QStringLiteral("Поле %1").arg(c.col));
        r->SetValue("PARAM_TYPE", c.kind);
        r->SetValue("VAL", c.val);
        r->SetValue("PARENT_CAPTION", QStringLiteral("Класс %1").arg(c.row));
        r->SetValue("IS_DEL", c.isDel);
    }
}

std::vector<int> bandsOf(const TFilterLayout& layout)
{
    std::vector<int> bands;
    for (const TFilterColumn& c : layout.Columns)
        bands.push_back(c.Band);
    return bands;
}

} // namespace

TEST(FilterLayout, BandsFollowTheChildTypesOfRowZero)
{
    const QVariant A = qlonglong(79), B = qlonglong(76);
    struct Case
    {
        const char* name;
        std::vector<Cell> cells;
        // Counts band 0 too, which exists even without cells; hence 1 for the empty case.
        size_t bands;
        std::vector<int> columnBands;
        size_t rows;
    };
    const std::vector<Case> cases{
        {"empty", {}, 1, {}, 0},
        {"3 objects, 2 own and 2 child fields",
         {{0, 0}, {0, 1}, {0, 2, A}, {0, 3, A},
          {1, 0}, {1, 1}, {1, 2, A}, {1, 3, A},
          {2, 0}, {2, 1}, {2, 2, A}, {2, 3, A}},
         2, {0, 0, 1, 1}, 3},
        {"child types A, B, A, then one of the row's own",
         {{0, 0, A}, {0, 1, B}, {0, 2, A}, {0, 3}}, 4, {1, 2, 3, 3}, 1},
    };
    for (const Case& c : cases) {
        TAssociativeArrayList cells;
        fill(cells, c.cells);
        const TFilterLayout layout = buildLayout(cells);
        EXPECT_EQ(layout.Bands.size(), c.bands) << c.name;
        EXPECT_EQ(bandsOf(layout), c.columnBands) << c.name;
        EXPECT_EQ(layout.Rows.size(), c.rows) << c.name;
    }

    TAssociativeArrayList cells;
    fill(cells, {{0, 0, A}, {0, 1, B}, {0, 2, A}});
    const TFilterLayout layout = buildLayout(cells);
    // Band 0 has no child type even though no column here falls into it.
    EXPECT_TRUE(VarIsNull(layout.Bands[0].ChildTypeId));
    EXPECT_EQ(layout.Bands[1].ChildTypeId.toLongLong(), 79);
    EXPECT_EQ(layout.Bands[2].ChildTypeId.toLongLong(), 76);
    EXPECT_EQ(layout.TypeId.toLongLong(), 10);
    EXPECT_EQ(layout.Columns[1].Caption, QStringLiteral("Поле 1"));
}

TEST(FilterLayout, ColumnTypesFollowTheKindsAndValuesAreConverted)
{
    struct Case
    {
        const char* name;
        int kind;
        std::vector<QVariant> values;
        TGridValueType type;
        // What VAL must hold after buildLayout, row by row.
        std::vector<QVariant> converted;
    };
    const QVariant null = VarNull();
    const std::vector<Case> cases{
        {"kind 17 of integers and an empty one", 17, {"12", "", "7"}, TGridValueType::Integer, {"12", null, "7"}},
        {"kind 17 with one text", 17, {"12", "12a", "7"}, TGridValueType::String, {"12", "12a", "7"}},
        {"kind 1, empty is Null", 1, {"3", "", null}, TGridValueType::Integer, {"3", null, null}},
        {"kind 2 read as numbers; empty and non-numbers are Null", 2, {"2.5", "", "abc"},
         TGridValueType::Float, {2.5, null, null}},
        {"dates", 4, {"01.09.2024", "", "02.09.2024"}, TGridValueType::DateTime,
         {"01.09.2024", "", "02.09.2024"}},
        {"texts stay", 8, {"", "a", null}, TGridValueType::String, {"", "a", null}},
    };
    for (const Case& c : cases) {
        TAssociativeArrayList cells;
        std::vector<Cell> rows;
        // One column with a row per value, so the index r is both the row number and the place in
        // the list.
        for (size_t r = 0; r < c.values.size(); ++r)
            rows.push_back(Cell{int(r), 0, VarNull(), c.kind, c.values[r]});
        fill(cells, rows);
        const TFilterLayout layout = buildLayout(cells);
        ASSERT_EQ(layout.Columns.size(), 1u) << c.name;
        EXPECT_EQ(layout.Columns[0].Type, c.type) << c.name;
        for (int r = 0; r < cells.GetCount(); ++r) {
            // Read from the list and not from the layout, because the conversion changes the cells
            // themselves.
            const QVariant got = cells.GetItem(r)->GetValue("VAL");
            const QVariant want = c.converted[size_t(r)];
            EXPECT_TRUE(VarIsNull(want) ? VarIsNull(got) : VarEquals(got, want))
                << c.name << " row " << r << ": " << got.toString().toStdString();
        }
    }
}

TEST(FilterLayout, RowsAreAppendedUpToEachRowNumAndTheLookupFindsEveryCell)
{
    TAssociativeArrayList cells;
    fill(cells, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {3, 0}, {3, 1}});
    const TFilterLayout layout = buildLayout(cells);
    // Stops the test here on a wrong count, since Rows[3] below would be out of range.
    ASSERT_EQ(layout.Rows.size(), 4u);
    EXPECT_EQ(layout.Rows[0].FirstCell, 0);
    // Two cells per row: row 1 starts at index 2 and row 3 at index 4, as the missing row 2 takes
    // up no cells.
    EXPECT_EQ(layout.Rows[1].FirstCell, 2);
    EXPECT_EQ(layout.Rows[2].FirstCell, -1) << "the gap has no object";
    EXPECT_EQ(layout.Rows[3].FirstCell, 4);
    EXPECT_EQ(layout.Rows[3].ParentCaption, QStringLiteral("Класс 3"));

    for (int i = 0; i < cells.GetCount(); ++i) {
        const TAssociativeArray& c = *cells.GetItem(i);
        EXPECT_EQ(layout.FindCell(c.GetValue("ROW_NUM").toInt(), c.GetValue("COL_NUM").toInt()), i);
        EXPECT_EQ(layout.CellPlaces[size_t(i)].Row, c.GetValue("ROW_NUM").toInt());
        EXPECT_EQ(layout.CellPlaces[size_t(i)].Column, c.GetValue("COL_NUM").toInt());
    }
    // Neither the gap row nor a column past the last has a cell, and both give -1.
    EXPECT_EQ(layout.FindCell(2, 0), -1);
    EXPECT_EQ(layout.FindCell(0, 2), -1);

    // A cell of a column row 0 does not have is kept for the lookup but placed nowhere.
    TAssociativeArrayList more;
    // Row 0 alone defines the columns, here just column 0, so the cell at index 2 has no column to
    // go to.
    fill(more, {{0, 0}, {1, 0}, {1, 5}});
    const TFilterLayout odd = buildLayout(more);
    EXPECT_EQ(odd.FindCell(1, 5), 2);
    EXPECT_EQ(odd.CellPlaces[2].Column, -1);
}
