#include "X11KeyboardGrab.h"

#include <QEvent>
#include <QGuiApplication>
#include <qguiapplication_platform.h>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

namespace os {

namespace {

xcb_connection_t* connection()
{
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        return x11->connection();
    return nullptr;
}

// How soon a refused grab (the window not mapped yet, another client's grab)
// is tried again.
constexpr int RetryMs = 100;

} // namespace

bool X11KeyboardGrab::available()
{
    return connection() != nullptr;
}

X11KeyboardGrab::X11KeyboardGrab(QWidget& window)
    : m_window(&window)
{
    m_retry.setInterval(RetryMs);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        if (grab())
            m_retry.stop();
    });
    qApp->installEventFilter(this);
    if (!grab())
        m_retry.start();
}

X11KeyboardGrab::~X11KeyboardGrab()
{
    qApp->removeEventFilter(this);
    if (xcb_connection_t* c = connection(); c && m_grabbed) {
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        // A round trip: once the lock is undone, the keyboard is free for
        // everyone, not merely asked to be.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
}

bool X11KeyboardGrab::grab()
{
    xcb_connection_t* c = connection();
    if (!c || !m_window)
        return false;
    const auto window = static_cast<xcb_window_t>(m_window->winId());
    const xcb_grab_keyboard_cookie_t cookie =
        xcb_grab_keyboard(c, 1, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(c, cookie, nullptr);
    m_grabbed = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    return m_grabbed;
}

bool X11KeyboardGrab::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Hide && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->windowType() == Qt::Popup) {
        // Qt lets the grab go while the popup closes; take it again once that
        // is done.
        m_grabbed = false;
        QTimer::singleShot(0, this, [this] {
            if (!grab())
                m_retry.start();
        });
    }
    return QObject::eventFilter(watched, event);
}

} // namespace os
