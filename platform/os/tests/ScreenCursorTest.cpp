// The busy cursor of a database write: on the windows' thread only, in
// pairs, over the screen cursor and back to it.

#include "platform/os/ScreenCursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QThread>

#include <gtest/gtest.h>

namespace {

Qt::CursorShape shown()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::BitmapCursor; // none
}

} // namespace

TEST(ScreenCursor, TheDatabaseWaitShowsOnTheWindowsThreadInPairs)
{
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    os::setScreenCursor(os::Cursor::HandPoint);
    os::showDatabaseWait(true);
    os::showDatabaseWait(true); // a write within a write
    EXPECT_EQ(shown(), Qt::WaitCursor);
    os::showDatabaseWait(false);
    EXPECT_EQ(shown(), Qt::WaitCursor);
    os::showDatabaseWait(false);
    EXPECT_EQ(shown(), Qt::PointingHandCursor);

    // Another thread's writes leave the windows' cursor alone.
    QThread* other = QThread::create([] { os::showDatabaseWait(true); });
    other->start();
    ASSERT_TRUE(other->wait(5000));
    delete other;
    EXPECT_EQ(shown(), Qt::PointingHandCursor);
    os::setScreenCursor(os::Cursor::Default);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
