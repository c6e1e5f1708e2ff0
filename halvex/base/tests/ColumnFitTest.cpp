#include "halvex/base/ColumnFit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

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

// A dialog of a short list of long texts opens wide enough for its longest
// one, up to its screen; a text longer than the screen has room for wraps
// within its row, which grows for it and follows the column's width.
TEST(ColumnFitTest, AListsWindowWidensForItsTextsAndWrapsWhatTheScreenCannotHold)
{
    const int screen = QGuiApplication::primaryScreen()->availableGeometry().width();
    const QString shortText = QStringLiteral("Нет записи о прибытии");
    QString longText = QStringLiteral("Тип движения должен быть «Окончил(а)», а не «Выбыл(а)»");
    QWidget window;
    window.resize(300, 300);
    auto* layout = new QVBoxLayout(&window);
    auto* grid = new QTableWidget(2, 2, &window);
    layout->addWidget(grid);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setItem(0, 1, new QTableWidgetItem(shortText));
    grid->setItem(1, 1, new QTableWidgetItem(longText));
    grid->resizeColumnToContents(0);
    WidenWindowForRows(*grid);
    window.show();
    QCoreApplication::processEvents();
    const int needed = static_cast<QAbstractItemView*>(grid)->sizeHintForColumn(1);
    EXPECT_GE(grid->columnWidth(1), needed);
    EXPECT_LE(window.width(), screen);
    EXPECT_EQ(grid->rowHeight(0), grid->rowHeight(1));

    // Longer than the screen: the window as wide as the screen lets it be,
    // the row as high as its wrapped text.
    while (grid->fontMetrics().horizontalAdvance(longText) < 2 * screen)
        longText += QStringLiteral(" и ещё одно условие проверки");
    grid->item(1, 1)->setText(longText);
    WidenWindowForRows(*grid);
    QCoreApplication::processEvents();
    EXPECT_GE(window.width(), screen - 8);
    EXPECT_LE(window.width(), screen);
    const int lines = grid->rowHeight(1) / grid->fontMetrics().lineSpacing();
    EXPECT_GE(lines, 2);
    EXPECT_GT(grid->rowHeight(1), grid->rowHeight(0));
}

// A grid whose own code gives its columns their widths (a week of lessons
// widened for the font) widens its window to hold them as it shows, and
// again when they widen once it shows; beyond the screen it scrolls sideways.
TEST(ColumnFitTest, AWindowWidensForTheColumnsItsGridWasGiven)
{
    const int screen = QGuiApplication::primaryScreen()->availableGeometry().width();
    QWidget window;
    window.resize(300, 300);
    auto* layout = new QVBoxLayout(&window);
    auto* grid = new QTableWidget(3, 8, &window);
    layout->addWidget(grid);
    const auto giveColumns = [&](int width) {
        for (int c = 0; c < grid->columnCount(); ++c)
            grid->horizontalHeader()->resizeSection(c, width);
        WidenWindowForSections(*grid);
    };
    const auto columnsShowWhole = [&] {
        return grid->horizontalHeader()->length() <= grid->viewport()->width();
    };
    giveColumns(60);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_GT(window.width(), 8 * 60);
    EXPECT_TRUE(columnsShowWhole());

    giveColumns(70);
    QCoreApplication::processEvents();
    EXPECT_TRUE(columnsShowWhole());

    giveColumns(screen / 4);
    QCoreApplication::processEvents();
    EXPECT_LE(window.width(), screen);
    EXPECT_GE(window.width(), screen - 8);
    EXPECT_GT(grid->horizontalScrollBar()->maximum(), 0);
}
