/*
 * Checks a sheet's cell values, the insertion and removal of rows and columns, the clipboard and
 * the search. Several tests start from a small grid whose texts name the column and row where each
 * cell began, so the text found after a shift tells where the cell came from. Positions are given
 * column first, then row, counted from 1, and ranges as left, top, right, bottom with both ends
 * included. Lists of merges are compared whole, so their order counts as well as their contents.
 * Every test builds its own sheet, and no state passes between tests.
 */
#include "platform/office/Sheet.h"
#include "platform/office/Workbook.h"

#include <gtest/gtest.h>

#include <QDate>

using namespace office;

namespace {

// The search gets a cell's text through this function; here it is the bare value, with no number
// format applied.
QString plainText(const Cell& c)
{
    return c.value.toString();
}

// A 6 x 8 sheet whose cell (c, r) holds the text "c,r".
Sheet grid()
{
    Sheet s(QStringLiteral("grid"));
    for (int r = 1; r <= 8; ++r)
        for (int c = 1; c <= 6; ++c)
            s.setValue(c, r, QStringLiteral("%1,%2").arg(c).arg(r));
    return s;
}

// A cell without a value gives an empty string, which never equals a grid text, so a lost cell
// shows up as a mismatch.
QString at(const Sheet& s, int c, int r)
{
    return s.value(c, r).toString();
}

} // namespace

TEST(SheetValues, ValuesAreStoredByKind)
{
    struct Case
    {
        QVariant in;
        ValueKind kind;
        QVariant stored;
    };
    // Integers are stored as doubles: 5 becomes 5.0, and 2^40, too big for 32 bits, is still
    // exact. The text "5" stays a text and is not turned into a number, while an empty string
    // counts as no value.
    const Case cases[] = {
        {QVariant(), ValueKind::Empty, QVariant()},
        {QVariant(5), ValueKind::Number, QVariant(5.0)},
        {QVariant(qint64(1) << 40), ValueKind::Number, QVariant(double(qint64(1) << 40))},
        {QVariant(2.5), ValueKind::Number, QVariant(2.5)},
        {QVariant(QString()), ValueKind::Empty, QVariant()},
        {QVariant(QStringLiteral("5")), ValueKind::Text, QVariant(QStringLiteral("5"))},
        {QVariant(QDate(2010, 3, 12)), ValueKind::Date, QVariant(QDate(2010, 3, 12))},
        {QVariant(QTime(10, 30)), ValueKind::Time, QVariant(QTime(10, 30))},
        {QVariant(true), ValueKind::Boolean, QVariant(true)},
    };
    for (const Case& c : cases) {
        Sheet s;
        s.setValue(2, 3, c.in);
        // The kind is checked apart from the value, because QVariant finds an integer 5 and a
        // double 5.0 equal.
        EXPECT_EQ(valueKind(s.value(2, 3)), c.kind) << c.in.toString().toStdString();
        EXPECT_EQ(s.value(2, 3), c.stored) << c.in.toString().toStdString();
    }
}

TEST(SheetValues, EmptyingACellKeepsItsFormatAndAFormulaGoesWithANewValue)
{
    Sheet s;
    s.setFormula(1, 1, QStringLiteral("=DATE(2010;3;12)"), QDate(2010, 3, 12));
    s.setFormat(1, 1, 4);
    // A plain value replaces the formula together with its result, but the format set before it
    // must survive.
    s.setValue(1, 1, 7);
    EXPECT_TRUE(s.cell(1, 1)->formula.isEmpty());
    s.clearValues(CellRange(1, 1, 3, 3));
    // The cell itself has to stay after its value is cleared, since it still carries format 4.
    ASSERT_NE(s.cell(1, 1), nullptr);
    EXPECT_FALSE(s.cell(1, 1)->hasContent());
    EXPECT_EQ(s.format(1, 1), 4);
    // Nothing is made for an empty value where there was no cell.
    s.setValue(9, 9, QVariant());
    EXPECT_EQ(s.cell(9, 9), nullptr);
}

TEST(SheetInsert, RowsShiftOnlyTheSegmentsColumnsAndTakeItsFormats)
{
    Sheet s = grid();
    s.setFormat(2, 5, 3);
    s.setFormat(3, 5, 4);
    s.setRowHeight(5, 700);
    s.setRowHeight(6, 900);
    s.setRowBreak(7, true);
    s.merge(CellRange(3, 5, 4, 5)); // in the template row: copied
    s.merge(CellRange(2, 7, 3, 8)); // below, in the columns: moves down
    s.merge(CellRange(5, 7, 6, 7)); // below, outside the columns: stays
    s.merge(CellRange(2, 4, 2, 6)); // across the template row: grows

    // Row 5 is the template and the three new rows are 6 to 8, in columns 2 to 4 only. A cell at
    // row 6 in those columns goes to row 9, while columns 1, 5 and 6 keep their places.
    s.insertRowsCopying(CellRange(2, 5, 4, 5), 3);

    // The segment's cells below moved down by 3, the others stayed.
    EXPECT_EQ(at(s, 2, 5), "2,5");
    EXPECT_EQ(at(s, 2, 9), "2,6");
    EXPECT_EQ(at(s, 4, 11), "4,8");
    EXPECT_EQ(at(s, 1, 6), "1,6");
    EXPECT_EQ(at(s, 5, 8), "5,8");
    EXPECT_EQ(at(s, 6, 7), "6,7");
    // The grid ends at row 8, and column 5 lies outside the segment, so nothing may have been
    // pushed into row 9 there.
    EXPECT_FALSE(s.value(5, 9).isValid());
    // The new rows take the template's formats and height but not its texts. Column 4 had no
    // format of its own, so its copies have 0.
    for (int r = 6; r <= 8; ++r) {
        EXPECT_FALSE(s.cell(3, r)->hasContent()) << r;
        EXPECT_EQ(s.format(2, r), 3) << r;
        EXPECT_EQ(s.format(3, r), 4) << r;
        EXPECT_EQ(s.format(4, r), 0) << r;
        EXPECT_EQ(s.rowHeight(r), 700) << r;
    }
    // Heights and breaks go with the rows.
    EXPECT_EQ(s.rowHeight(9), 900);
    // Heights and breaks belong to whole rows, so they shift even though only some columns do: the
    // break at row 7 goes to 7 + 3 = 10.
    EXPECT_EQ(s.rowBreaks(), std::vector<int>{10});
    // The merges that were there keep their order, each shifted or grown in place, and the
    // template's copies follow, one for each new row.
    const std::vector<CellRange> merges{CellRange(3, 5, 4, 5), CellRange(2, 10, 3, 11),
                                        CellRange(5, 7, 6, 7), CellRange(2, 4, 2, 9),
                                        CellRange(3, 6, 4, 6), CellRange(3, 7, 4, 7),
                                        CellRange(3, 8, 4, 8)};
    EXPECT_EQ(s.merges(), merges);
}

// Rows filled at a template's list row: a count under the list takes in
// the new rows, references below follow their cells, the others stay.
TEST(SheetInsert, FormulasFollowTheRowsTheyReferTo)
{
    Sheet s;
    const struct
    {
        const char* before;
        const char* after;
    } cases[] = {
        {"=COUNTA(B3:B3)", "=COUNTA(B3:B10)"},         // the list's row grows
        {"=COUNTA($B$2:$B$3)+B4", "=COUNTA($B$2:$B$10)+B11"}, // the range ends on it; a cell below moves
        {"=SUM(A1:A2)*F9", "=SUM(A1:A2)*F9"},          // above the row; a column outside the segment
        {"=\"B5 \"&'Итоги'!B5&LOG10(B2)", "=\"B5 \"&'Итоги'!B5&LOG10(B2)"}, // texts, other sheets, names
        {"=B4:B6", "=B11:B13"},
    };
    // The formulas stand in column 7, outside the segment's columns 1 to 4, so they stay in their
    // cells and only their references change.
    for (int i = 0; i < int(std::size(cases)); ++i)
        s.setFormula(7, 20 + i, QString::fromUtf8(cases[i].before), QVariant());
    // Seven rows go in under row 3. A reference to B4 becomes B11, and a range that ends on row 3
    // stretches to row 10, so it takes in the new rows.
    s.insertRowsCopying(CellRange(1, 3, 4, 3), 7);
    for (int i = 0; i < int(std::size(cases)); ++i)
        EXPECT_EQ(s.cell(7, 20 + i)->formula, QString::fromUtf8(cases[i].after)) << cases[i].before;
}

TEST(SheetInsert, ColumnsShiftOnlyTheSegmentsRowsAndTakeItsFormats)
{
    Sheet s = grid();
    s.setFormat(2, 3, 5);
    s.setColumnWidth(2, 1500);
    s.setColumnWidth(3, 2500);
    s.merge(CellRange(2, 3, 2, 4)); // in the template column: copied
    s.merge(CellRange(4, 3, 5, 3)); // right of it in the rows: moves
    s.merge(CellRange(4, 6, 5, 6)); // outside the rows: stays

    // Column 2 is the template, in rows 3 and 4 only, and the new columns are 3 and 4. In those
    // rows the old column 3 lands in column 5 and column 6 in column 8; row 5 does not move.
    s.insertColumnsCopying(CellRange(2, 3, 2, 4), 2);

    EXPECT_EQ(at(s, 2, 3), "2,3");
    EXPECT_FALSE(s.cell(3, 3)->hasContent());
    EXPECT_EQ(s.format(3, 3), 5);
    EXPECT_EQ(s.format(4, 3), 5);
    EXPECT_EQ(at(s, 5, 3), "3,3");
    EXPECT_EQ(at(s, 8, 4), "6,4");
    EXPECT_EQ(at(s, 3, 5), "3,5");
    // Widths belong to whole columns: both new ones take the template's 1500, and the 2500 of the
    // old column 3 goes with it to column 5.
    EXPECT_EQ(s.columnWidth(3), 1500);
    EXPECT_EQ(s.columnWidth(4), 1500);
    EXPECT_EQ(s.columnWidth(5), 2500);
    const std::vector<CellRange> merges{CellRange(2, 3, 2, 4), CellRange(6, 3, 7, 3),
                                        CellRange(4, 6, 5, 6), CellRange(3, 3, 3, 4),
                                        CellRange(4, 3, 4, 4)};
    EXPECT_EQ(s.merges(), merges);
}

TEST(SheetInsert, ThousandsOfRowsBelowATableGoDownTogether)
{
    Sheet s;
    for (int r = 1; r <= 5000; ++r)
        for (int c = 1; c <= 5; ++c)
            s.setValue(c, r, r * 10 + c);
    // Row 2 stays as the template and 9999 rows follow it, so the old row 3 becomes row 10002 and
    // the last one row 14999. The values, row * 10 + column, identify the cells: 31 was row 3,
    // column 1.
    s.insertRowsCopying(CellRange(1, 2, 5, 2), 9999);
    EXPECT_EQ(s.usedRows(), 5000 + 9999);
    EXPECT_EQ(s.value(5, 2).toInt(), 25);
    EXPECT_EQ(s.value(1, 3 + 9999).toInt(), 31);
    EXPECT_EQ(s.value(5, 5000 + 9999).toInt(), 50005);
}

TEST(SheetClipboard, CopyPasteCarriesValuesFormatsAndMerges)
{
    Sheet s = grid();
    s.setFormat(1, 1, 2);
    s.merge(CellRange(1, 1, 2, 1));
    s.merge(CellRange(3, 8, 6, 8)); // under the paste target: goes
    const CellBlock block = s.copy(CellRange(1, 1, 3, 2));
    // The block of three columns and two rows lands on columns 2 to 4, rows 8 and 9, one row past
    // the grid's end. Its merge shifts by the same offset, from 1,1 to 2,8. The old merge at 3,8
    // goes whole, although it reaches beyond the block to column 6.
    s.paste(block, 2, 8);
    EXPECT_EQ(at(s, 2, 8), "1,1");
    EXPECT_EQ(at(s, 4, 9), "3,2");
    EXPECT_EQ(s.format(2, 8), 2);
    EXPECT_EQ(at(s, 5, 8), "5,8");
    const std::vector<CellRange> merges{CellRange(1, 1, 2, 1), CellRange(2, 8, 3, 8)};
    EXPECT_EQ(s.merges(), merges);

    const CellBlock moved = s.cut(CellRange(1, 1, 2, 2));
    EXPECT_EQ(moved.at(2, 2).value.toString(), "2,2");
    EXPECT_EQ(moved.merges, std::vector<CellRange>{CellRange(1, 1, 2, 1)});
    EXPECT_FALSE(s.cell(1, 1)->hasContent());
    // Cutting takes the format and the merge away with the value, unlike clearValues, which leaves
    // the format.
    EXPECT_EQ(s.format(1, 1), 0);
    EXPECT_EQ(s.merges(), std::vector<CellRange>{CellRange(2, 8, 3, 8)});
}

TEST(SheetFind, DirectionsCaseAndWrapping)
{
    Sheet s;
    s.setValue(2, 2, QStringLiteral("##_1"));
    s.setValue(4, 7, QStringLiteral("a ##_1 b"));
    s.setValue(3, 4, QStringLiteral("Итого ABC"));
    s.setValue(1, 9, QStringLiteral("##_12"));
    // The default options search forward, ignore case and wrap round at the end; the expected
    // results below rest on this.
    FindOptions fwd;
    FindOptions back;
    back.backward = true;
    back.caseSensitive = true;
    back.wrap = false;
    FindOptions whole;
    whole.wholeCell = true;
    struct Case
    {
        const char* what;
        FindOptions options;
        // The search starts past this cell, going row by row, so 1,9 comes after 4,7. Without a
        // cell it starts from the first one, or from the last when going backward. When it wraps,
        // the starting cell is tried last and may be found again.
        std::optional<CellRef> after;
        std::optional<CellRef> expected;
    };
    const Case cases[] = {
        {"##_1", fwd, std::nullopt, CellRef{2, 2}},
        {"##_1", fwd, CellRef{2, 2}, CellRef{4, 7}},
        {"##_1", fwd, CellRef{1, 9}, CellRef{2, 2}},       // wraps to the start
        {"##_1", fwd, CellRef{255, 65535}, CellRef{2, 2}}, // after the last cell
        {"##_1", back, std::nullopt, CellRef{1, 9}},
        {"##_1", back, CellRef{1, 9}, CellRef{4, 7}},
        {"##_1", back, CellRef{2, 2}, std::nullopt},     // no wrap
        {"итого abc", fwd, std::nullopt, CellRef{3, 4}}, // Cyrillic without case
        {"итого abc", back, std::nullopt, std::nullopt},
        {"##_1", whole, CellRef{2, 2}, CellRef{2, 2}}, // the only whole match comes last
        {"", fwd, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.find(QString::fromUtf8(c.what), c.options, plainText, c.after), c.expected)
            << c.what;
}

TEST(SheetRemove, RowsBelowMoveUpAndMergesShrinkOrGo)
{
    Sheet s = grid();
    s.setRowHeight(6, 800);
    s.setRowBreak(7, true);
    s.merge(CellRange(1, 3, 2, 3)); // removed
    s.merge(CellRange(1, 2, 1, 5)); // shrinks to 2..3
    s.merge(CellRange(3, 6, 4, 7)); // moves up
    s.merge(CellRange(5, 4, 5, 5)); // shrinks to one cell: goes
    // Rows 3 and 4 go, so everything below moves up by two: the old row 5 becomes row 3, the
    // height of row 6 goes to row 4 and the break at 7 to 5.
    s.removeRows(3, 2);
    EXPECT_EQ(at(s, 1, 3), "1,5");
    EXPECT_EQ(at(s, 6, 6), "6,8");
    EXPECT_EQ(s.usedRows(), 6);
    EXPECT_EQ(s.rowHeight(4), 800);
    EXPECT_EQ(s.rowBreaks(), std::vector<int>{5});
    // The merge of rows 2 to 5 loses its two middle rows and keeps 2 and 3. The one over rows 4
    // and 5 is left with a single cell, which is no merge, so it is dropped.
    const std::vector<CellRange> merges{CellRange(1, 2, 1, 3), CellRange(3, 4, 4, 5)};
    EXPECT_EQ(s.merges(), merges);
}
