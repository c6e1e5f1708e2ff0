// The object window's tab bar: on a pane too narrow for its tabs in one row
// they go on over more rows, each whole and in sight, in reading order, and
// a click on a tab of a lower row chooses it.

#include "halvex/browser/objectwindow/RowTabBar.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

using velmor::TRowTabBar;

namespace {

// A pupil's tabs, in a pane of the given width.
struct Pane
{
    QWidget window;
    TRowTabBar* bar = nullptr;

    explicit Pane(int width)
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        bar = new TRowTabBar(&window);
        for (const char* caption : {"Основные сведения", "Документы", "Дополнительно", "Движение"})
            bar->addTab(QString::fromUtf8(caption));
        layout->addWidget(bar);
        layout->addStretch(1);
        window.resize(width, 300);
        window.show();
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST(RowTabBar, TabsThatDoNotFitGoOnOverRowsEachWholeAndInSight)
{
    Pane wide(1000);
    EXPECT_EQ(wide.bar->RowCount(), 1);
    const int oneRow = wide.bar->height();
    // Each tab's caption needs about 60 to 130 px: four tabs take more than
    // one row of 200.
    Pane narrow(200);
    TRowTabBar& bar = *narrow.bar;
    ASSERT_GT(bar.RowCount(), 1);
    EXPECT_EQ(bar.height(), oneRow * bar.RowCount()) << "the bar grows for its rows";
    QRect previous;
    for (int i = 0; i < bar.count(); ++i) {
        SCOPED_TRACE(bar.tabText(i).toStdString());
        const QRect tab = bar.shownTabRect(i);
        EXPECT_TRUE(bar.rect().contains(tab)) << "out of sight";
        EXPECT_GT(tab.width(), bar.fontMetrics().horizontalAdvance(bar.tabText(i))) << "cut";
        // Reading order: after the one before on its row, or first on the next.
        if (i > 0)
            EXPECT_TRUE((tab.top() == previous.top() && tab.left() > previous.right())
                        || (tab.top() > previous.top() && tab.left() == 0));
        previous = tab;
    }
    // A click on the last tab, on the lowest row, chooses it.
    const QRect last = bar.shownTabRect(bar.count() - 1);
    ASSERT_GT(last.top(), 0);
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, last.center());
    EXPECT_EQ(bar.currentIndex(), bar.count() - 1);
    // Widened again, one row.
    narrow.window.resize(1000, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar.RowCount(), 1);
    EXPECT_EQ(bar.height(), oneRow);
}

// On the left the tabs stand one under another as Qt's bar puts them.
TEST(RowTabBar, OnTheLeftTheTabsStandInOneColumn)
{
    Pane pane(200);
    pane.bar->setShape(QTabBar::RoundedWest);
    QCoreApplication::processEvents();
    EXPECT_EQ(pane.bar->RowCount(), 1);
    for (int i = 0; i < pane.bar->count(); ++i)
        EXPECT_EQ(pane.bar->shownTabRect(i), pane.bar->tabRect(i));
}
