// The object window's tab bar: on a pane too narrow for its tabs in one row
// they go on over more rows, each whole and in sight, in reading order, and
// a click on a tab of a lower row chooses it.

#include "halvex/browser/objectwindow/RowTabBar.h"

#include <gtest/gtest.h>

#include "testsupport/TextFit.h"

#include <QApplication>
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

namespace {

// What is wrong with where the tabs are shown and how they are drawn: one
// out of the bar's part in sight, two crossing, a caption drawn over (the
// walk's look at the bar).
QStringList tabsAmiss(TRowTabBar& bar)
{
    QStringList amiss;
    const QRect inSight = bar.rect().intersected(QRect(-bar.pos(), bar.parentWidget()->size()));
    for (int i = 0; i < bar.count(); ++i) {
        if (!inSight.contains(bar.shownTabRect(i)))
            amiss << bar.tabText(i) + QStringLiteral(" out of sight");
        for (int j = i + 1; j < bar.count(); ++j)
            if (bar.shownTabRect(i).intersects(bar.shownTabRect(j)))
                amiss << bar.tabText(i) + QStringLiteral(" over ") + bar.tabText(j);
    }
    return amiss + textfit::findCutTexts(bar.window());
}

} // namespace

// The chosen tab of an upper row, drawn as a style draws it down into the
// page, leaves the row under it whole, whichever tab is chosen; and when the
// desktop's font grows while the bar is shown, its rows and its height
// follow.
TEST(RowTabBar, EveryRowShowsWholeWhateverTheChosenTabAndAfterTheFontGrows)
{
    Pane pane(260);
    TRowTabBar& bar = *pane.bar;
    ASSERT_EQ(bar.RowCount(), 2);
    for (int chosen = 0; chosen < bar.count(); ++chosen) {
        bar.setCurrentIndex(chosen);
        EXPECT_TRUE(textfit::whole(tabsAmiss(bar))) << "chosen " << bar.tabText(chosen).toStdString();
    }
    bar.setCurrentIndex(0);
    const int rowsBefore = bar.RowCount();
    const int heightBefore = bar.height();
    {
        const textfit::DesktopFont font(14);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        EXPECT_GT(bar.RowCount(), rowsBefore);
        EXPECT_GT(bar.height(), heightBefore);
        EXPECT_EQ(bar.height(), bar.sizeHint().height()) << "the bar's height follows its rows";
        EXPECT_TRUE(textfit::whole(tabsAmiss(bar)));
    }
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(bar.RowCount(), rowsBefore);
    EXPECT_EQ(bar.height(), heightBefore);
    EXPECT_TRUE(textfit::whole(tabsAmiss(bar)));
}
