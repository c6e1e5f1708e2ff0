// Windows kept on the screen after they open: one that its program makes
// larger, one the user has put partly past the edge, frameless ones, and
// places on two monitors side by side ("two-screens:" tests: a 1024x768 on
// the left and an 800x600 on its right).

#include "platform/os/ScreenPlace.h"
#include "platform/os/TitleFit.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// A title bar and borders.
const QMargins kFrame(4, 30, 4, 4);

QRect area()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

void settle(QWidget& window)
{
    window.show();
    QCoreApplication::processEvents();
}

} // namespace

TEST(WindowFitTest, AWindowThatGrowsPastTheEdgeIsFittedAgain)
{
    const struct
    {
        const char* what;
        QSize grown;
    } cases[] = {
        {"a record dialog fitting its height", {300, area().height() - 200}},
        {"a list field widening the dialog", {area().width() - 50, 200}},
        {"larger than the screen", {area().width() * 2, area().height() * 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDialog dialog;
        dialog.setGeometry(200, 250, 300, 200);
        settle(dialog);
        ASSERT_EQ(dialog.geometry(), QRect(200, 250, 300, 200));
        dialog.resize(c.grown);
        const QRect frame = dialog.frameGeometry();
        EXPECT_TRUE(area().contains(frame)) << frame.x() << ',' << frame.y() << ' ' << frame.width() << 'x'
                                            << frame.height();
        const QMargins margins = dialog.windowHandle()->frameMargins();
        EXPECT_EQ(dialog.size(), c.grown.boundedTo(area().marginsRemoved(margins).size()));
    }
}

TEST(WindowFitTest, AWindowTheUserPutPastTheEdgeStaysThere)
{
    QDialog dialog;
    dialog.setGeometry(200, 200, 300, 200);
    settle(dialog);
    // Dragged half past the right edge.
    const QPoint dragged(area().right() - 150, 200);
    dialog.move(dragged);
    QCoreApplication::processEvents();
    dialog.showMinimized();
    QCoreApplication::processEvents();
    dialog.showNormal();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.pos(), dragged) << "restored from the task bar";
    dialog.resize(320, 220);
    EXPECT_EQ(dialog.pos(), dragged) << "grown where the user put it";
}

TEST(WindowFitTest, AFramelessWindowIsGivenNoTitleBar)
{
    // A wait box at the top of the screen, a popup as large as the screen.
    for (const QRect& place : {QRect(0, 0, 200, 100), area()}) {
        QDialog box(nullptr, Qt::Dialog | Qt::FramelessWindowHint);
        box.setGeometry(place);
        settle(box);
        EXPECT_EQ(box.geometry(), place);
        box.resize(place.width(), place.height() + 50);
        EXPECT_EQ(box.geometry(), QRect(place.x(), 0, place.width(), std::min(area().height(), place.height() + 50)));
    }
}

// Two monitors: the left one 1024x768 and primary, the right one 800x600.
class TwoScreens : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::screens().size(), 2) << "run with testsupport/screens/two-screens.json";
        right = QGuiApplication::screens().at(1)->availableGeometry();
        ASSERT_EQ(right, QRect(1024, 0, 800, 600));
    }

    QRect right;
};

TEST_F(TwoScreens, APlaceOnEitherOrBothMonitorsIsKept)
{
    for (const QRect& place : {QRect(1100, 100, 400, 300), QRect(900, 100, 400, 300), QRect(100, 500, 400, 200)}) {
        EXPECT_EQ(os::placeOnScreen(place, kFrame), place);
        QDialog dialog;
        dialog.setGeometry(place);
        settle(dialog);
        EXPECT_EQ(dialog.geometry(), place) << "opened at " << place.x() << ',' << place.y();
    }
}

TEST_F(TwoScreens, APlacePastTheSecondMonitorsEdgeIsFittedOntoIt)
{
    // Past the right monitor's bottom, its middle on no screen: it stays on
    // the right monitor, not taken to the primary one.
    const QRect below(1300, 400, 300, 500);
    EXPECT_EQ(os::placeOnScreen(below, kFrame), QRect(1300, right.bottom() - 4 - 500 + 1, 300, 500));

    QDialog dialog;
    dialog.setGeometry(1300, 100, 300, 200);
    settle(dialog);
    dialog.resize(300, 700);
    const QRect frame = dialog.frameGeometry();
    EXPECT_TRUE(right.contains(frame)) << frame.x() << ',' << frame.y() << ' ' << frame.width() << 'x'
                                       << frame.height();
    EXPECT_EQ(dialog.geometry().x(), 1300);
}
