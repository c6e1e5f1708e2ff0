/*
 * Checks that a workbook keeps its sheets in a one-based order and that cells refer to shared
 * formats by index. Both tests insert sheets first and then address them by position, so each
 * expected index depends on the insertions, copies and removals before it.
 */
#include "platform/office/Workbook.h"

#include <gtest/gtest.h>

using namespace office;

TEST(Workbook, SheetsInsertCopyRemoveAndFindByName)
{
    Workbook wb;
    EXPECT_EQ(wb.insertSheet(1, QStringLiteral("Лист1")), 1);
    // A position past the end is brought back to it: 99 with one sheet present gives 2.
    EXPECT_EQ(wb.insertSheet(99, QStringLiteral("Лист2")), 2);
    EXPECT_EQ(wb.insertSheet(1, QStringLiteral("Первый")), 1);
    wb.sheet(2).setValue(1, 1, 42);
    EXPECT_EQ(wb.copySheet(2, 4, QStringLiteral("Копия")), 4);
    wb.sheet(2).setValue(1, 1, 1);
    EXPECT_EQ(wb.sheet(4).value(1, 1).toInt(), 42);
    // The lookup ignores case, and 0, below the first valid position, means not found.
    EXPECT_EQ(wb.indexOfSheet(QStringLiteral("лист2")), 3);
    EXPECT_EQ(wb.indexOfSheet(QStringLiteral("нет")), 0);
    wb.removeSheet(1);
    EXPECT_EQ(wb.sheetCount(), 3);
    EXPECT_EQ(wb.sheet(1).name(), "Лист1");
}

TEST(Workbook, FormatsAreSharedAndChangedPerCell)
{
    Workbook wb;
    wb.insertSheet(1, QStringLiteral("s"));
    Sheet& s = wb.sheet(1);
    wb.changeFormat(s, CellRange(1, 1, 3, 1), [](CellFormat& f) { f.bold = true; });
    wb.changeFormat(s, CellRange(2, 1, 2, 2),
                    [](CellFormat& f) { f.fillColor = QColor(0xFF3366); });
    EXPECT_EQ(s.format(1, 1), s.format(3, 1));
    EXPECT_TRUE(wb.cellFormat(s, 2, 1).bold);
    EXPECT_EQ(wb.cellFormat(s, 2, 1).fillColor, QColor(0xFF3366));
    EXPECT_FALSE(wb.cellFormat(s, 2, 2).bold);
    EXPECT_EQ(wb.cellFormat(s, 2, 2).fillColor, QColor(0xFF3366));
    // Four formats: the default at index 0, bold, bold with fill, and fill alone.
    EXPECT_EQ(wb.formatCount(), 4);
    EXPECT_EQ(s.format(5, 5), 0);

    // A copied workbook is its own.
    Workbook copy = wb;
    copy.changeFormat(copy.sheet(1), CellRange::single(1, 1),
                      [](CellFormat& f) { f.bold = false; });
    EXPECT_TRUE(wb.cellFormat(wb.sheet(1), 1, 1).bold);
    EXPECT_FALSE(copy.cellFormat(copy.sheet(1), 1, 1).bold);
}
