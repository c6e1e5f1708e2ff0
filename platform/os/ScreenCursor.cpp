/*
 * Maps the program's cursor numbers to Qt shapes and shows them through Qt's stack of override
 * cursors. setScreenCursor() keeps at most one level of its own on that stack, tracked by
 * g_pushed, while showDatabaseWait() adds and removes a level per call, so its calls must be
 * paired.
 */
#include "ScreenCursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QThread>

namespace os {

namespace {

Cursor g_cursor = Cursor::Default;
// Whether the one override-cursor level that stands for the screen cursor is ours.
bool g_pushed = false;

Qt::CursorShape shapeOf(Cursor c)
{
    switch (c) {
    case Cursor::Default:
    case Cursor::Arrow: return Qt::ArrowCursor;
    case Cursor::Cross: return Qt::CrossCursor;
    case Cursor::IBeam: return Qt::IBeamCursor;
    case Cursor::SizeNESW: return Qt::SizeBDiagCursor;
    case Cursor::SizeNS: return Qt::SizeVerCursor;
    case Cursor::SizeNWSE: return Qt::SizeFDiagCursor;
    case Cursor::SizeWE: return Qt::SizeHorCursor;
    case Cursor::UpArrow: return Qt::UpArrowCursor;
    case Cursor::HourGlass: return Qt::WaitCursor;
    case Cursor::Drag:
    case Cursor::MultiDrag: return Qt::DragCopyCursor;
    case Cursor::HSplit: return Qt::SplitHCursor;
    case Cursor::VSplit: return Qt::SplitVCursor;
    // The database-wait cursor: busy, yet distinct from the hourglass.
    case Cursor::SQLWait:
    case Cursor::AppStart: return Qt::BusyCursor;
    case Cursor::No: return Qt::ForbiddenCursor;
    case Cursor::Help: return Qt::WhatsThisCursor;
    case Cursor::HandPoint: return Qt::PointingHandCursor;
    case Cursor::SizeAll: return Qt::SizeAllCursor;
    }
    // Cursor is an int underneath, so a number cast from elsewhere may match no case; it gets the
    // arrow.
    return Qt::ArrowCursor;
}

} // namespace

Cursor screenCursor()
{
    return g_cursor;
}

void setScreenCursor(Cursor cursor)
{
    g_cursor = cursor;
    // Without an application object the value is only recorded, for screenCursor() to return.
    if (!qGuiApp)
        return;
    if (cursor == Cursor::Default) {
        if (g_pushed)
            QGuiApplication::restoreOverrideCursor();
        g_pushed = false;
    } else if (g_pushed) {
        // Replaces the shape in place; a second push would need a second restore.
        QGuiApplication::changeOverrideCursor(QCursor(shapeOf(cursor)));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(shapeOf(cursor)));
        g_pushed = true;
    }
}

void showDatabaseWait(bool running)
{
    // Override cursors belong to the GUI thread, so calls from other threads do nothing.
    if (!qGuiApp || QThread::currentThread() != qGuiApp->thread())
        return;
    if (running)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

} // namespace os
