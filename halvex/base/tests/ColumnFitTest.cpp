#include "halvex/base/ColumnFit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>

using namespace velmor;

// The last column takes the room the others leave while it is enough for its
// text, keeps the width its text needs when it is not, and the grid then
// scrolls sideways; the grid follows its resizes both ways.
TEST(ColumnFitTest, TheLastColumnStretchesOrStaysWholeAndScrolls)
{
    QTableWidget grid(1, 3);
    grid.setHorizontalHeaderLabels({QStringLiteral("Запуск"), QStringLiteral("ФИО"), QStringLiteral("Задача")});
    const QString longest = QStringLiteral("Электронный классный журнал и расписание");
    grid.setItem(0, 2, new QTableWidgetItem(longest));
    grid.horizontalHeader()->setStretchLastSection(true);
    grid.horizontalHeader()->resizeSection(0, 150);
    grid.horizontalHeader()->resizeSection(1, 150);
    const int needed = static_cast<QAbstractItemView&>(grid).sizeHintForColumn(2);
    ASSERT_GT(needed, grid.fontMetrics().horizontalAdvance(longest));

    const auto shownAt = [&](int width) {
        grid.resize(width, 200);
        grid.show();
        QCoreApplication::processEvents();
    };
    KeepLastColumnWhole(grid);
    shownAt(300 + needed + 200);
    EXPECT_TRUE(grid.horizontalHeader()->stretchLastSection());
    EXPECT_GT(grid.columnWidth(2), needed);
    EXPECT_EQ(grid.horizontalScrollBar()->maximum(), 0);

    shownAt(400);
    EXPECT_FALSE(grid.horizontalHeader()->stretchLastSection());
    EXPECT_EQ(grid.columnWidth(2), needed);
    EXPECT_GT(grid.horizontalScrollBar()->maximum(), 0);

    shownAt(300 + needed + 200);
    EXPECT_TRUE(grid.horizontalHeader()->stretchLastSection());
    EXPECT_GT(grid.columnWidth(2), needed);
}
