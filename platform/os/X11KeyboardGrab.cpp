#include "X11KeyboardGrab.h"

#include "X11Connection.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

#include <cstdlib>

namespace os {

namespace {

// How soon a refused grab (the window not mapped yet, another client's grab)
// is tried again.
constexpr int RetryMs = 100;

} // namespace

bool X11KeyboardGrab::available()
{
    return x11Connection() != nullptr;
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
    qApp->installNativeEventFilter(this);
    if (!grab())
        m_retry.start();
}

X11KeyboardGrab::~X11KeyboardGrab()
{
    qApp->removeNativeEventFilter(this);
    qApp->removeEventFilter(this);
    if (xcb_connection_t* c = x11Connection(); c && m_grabbed) {
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        // A round trip: once the lock is undone, the keyboard is free for
        // everyone, not merely asked to be.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
}

bool X11KeyboardGrab::grab()
{
    xcb_connection_t* c = x11Connection();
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

void X11KeyboardGrab::takeAgain()
{
    if (!grab())
        m_retry.start();
}

bool X11KeyboardGrab::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !m_grabbed)
        return false;
    // The server ended the grab: the window was unmapped for a moment (a
    // window manager minimised it), or another grab of the program's own
    // ended. Its focus events say so; a popup's grab is the popup's until
    // it closes.
    const auto* event = static_cast<const xcb_focus_in_event_t*>(message);
    const uint8_t type = event->response_type & 0x7f;
    if ((type == XCB_FOCUS_IN || type == XCB_FOCUS_OUT) && event->mode == XCB_NOTIFY_MODE_UNGRAB &&
        !QApplication::activePopupWidget()) {
        m_grabbed = false;
        QTimer::singleShot(0, this, &X11KeyboardGrab::takeAgain);
    }
    return false;
}

bool X11KeyboardGrab::eventFilter(QObject* watched, QEvent* event)
{
    // Alt+Space opens the window manager's window menu: held from it by the
    // grab, it reaches none of the program's widgets either (a focused check
    // box or button would take it as a plain Space).
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && key->modifiers().testFlag(Qt::AltModifier))
            return true;
    }
    if (event->type() == QEvent::Hide && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->windowType() == Qt::Popup) {
        // Qt lets the grab go while the popup closes; take it again once that
        // is done.
        m_grabbed = false;
        QTimer::singleShot(0, this, &X11KeyboardGrab::takeAgain);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace os
