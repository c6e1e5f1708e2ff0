/*
 * Catches raw X11 key events ahead of Qt, keeps them while a hold is on, and later posts them
 * through the X server to another window. The calls go Hold() first, then SendTo() or Drop().
 * m_onTheWay counts posted events that have not come back yet; while it is above zero, newly typed
 * keys are posted too, so that they cannot overtake the earlier ones.
 */
#include "HeldKeys.h"

#include "X11Connection.h"

#include <QCoreApplication>
#include <QWidget>

#include <cstring>

namespace os {

HeldKeys::HeldKeys() = default;

HeldKeys::~HeldKeys()
{
    if (m_installed && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void HeldKeys::Hold()
{
    if (!x11Connection())
        return;
    if (!m_installed) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_installed = true;
    }
    m_holding = true;
}

void HeldKeys::SendTo(const QWidget& widget)
{
    if (!m_holding)
        return;
    m_holding = false;
    m_target = quint32(widget.window()->winId());
    const std::vector<Event> held = std::move(m_held);
    m_held.clear();
    for (const Event& event : held)
        send(event);
}

void HeldKeys::Drop()
{
    m_holding = false;
    m_held.clear();
    // Keys still in flight come back with the sent bit set, so the filter lets them through, and
    // its test for zero keeps the count from going negative.
    m_onTheWay = 0;
}

void HeldKeys::send(Event event)
{
    xcb_connection_t* c = x11Connection();
    if (!c || !m_target)
        return;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event.data());
    key->event = m_target;
    key->child = XCB_NONE;
    const uint32_t mask = (key->response_type & 0x7f) == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS
                                                                      : XCB_EVENT_MASK_KEY_RELEASE;
    xcb_send_event(c, 0, m_target, mask, event.data());
    xcb_flush(c);
    ++m_onTheWay;
}

bool HeldKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || (!m_holding && m_onTheWay == 0))
        return false;
    const auto* generic = static_cast<const xcb_generic_event_t*>(message);
    const int type = generic->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    // X sets the top bit of the type on events made by a send request; without this test the
    // filter would catch its own keys again.
    if (generic->response_type & 0x80) {
        // One sent again is back: Qt takes it as typed.
        if (m_onTheWay > 0)
            --m_onTheWay;
        return false;
    }
    Event event{};
    std::memcpy(event.data(), message, sizeof(xcb_key_press_event_t));
    if (m_holding)
        m_held.push_back(event);
    else
        send(event); // behind those still on the way
    return true;
}

} // namespace os
