/*
 * Listens to raw X11 events for a request to close one window and passes it to a callback when
 * another window blocks that one. The constructor looks up the two atoms and installs the filter,
 * nativeEventFilter tests events against them, and the destructor takes the filter out again.
 * Without an X11 connection both atoms stay 0 and the filter lets events through.
 */
#include "BlockedClose.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <qguiapplication_platform.h>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace os {

namespace {

quint32 atom(xcb_connection_t* c, const char* name)
{
    // The 1 asks only for an atom that already exists, so an unknown name gives 0 and is not
    // created. The reply belongs to the caller, hence the free().
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, quint16(std::strlen(name)), name), nullptr);
    const quint32 value = reply ? reply->atom : 0;
    std::free(reply);
    return value;
}

} // namespace

BlockedCloseWatch::BlockedCloseWatch(QWidget& window, std::function<void()> asked)
    : m_window(&window)
    , m_asked(std::move(asked))
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (xcb_connection_t* c = x11 ? x11->connection() : nullptr) {
        m_protocols = atom(c, "WM_PROTOCOLS");
        m_deleteWindow = atom(c, "WM_DELETE_WINDOW");
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
}

BlockedCloseWatch::~BlockedCloseWatch()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool BlockedCloseWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !m_window || !m_deleteWindow)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client, as a window manager's message is; it is
    // masked off before the types are compared.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* sent = static_cast<const xcb_client_message_event_t*>(message);
    QWindow* handle = m_window->windowHandle();
    if (sent->format != 32 || sent->type != m_protocols || sent->data.data32[0] != m_deleteWindow || !handle
        || sent->window != xcb_window_t(handle->winId()))
        return false;
    // Only a blocked window's close is ours: Qt would drop it.
    QWindow* modal = QGuiApplication::modalWindow();
    if (!modal || modal == handle)
        return false;
    // The owner may ask in a box: never inside the X connection's reading.
    QTimer::singleShot(0, m_window, [asked = m_asked] { asked(); });
    // True ends the event's handling here, so Qt does not see it.
    return true;
}

} // namespace os
