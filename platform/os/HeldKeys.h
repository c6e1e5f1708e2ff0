#pragma once

// Keys the X server sends to a window that a modal window blocks are dropped
// by Qt before any widget or event filter hears of them. When a program
// opens a modal window on a key, the window manager gives the new window the
// keyboard some milliseconds after Qt has blocked the old one, and keys typed
// fast in between are lost. The hold keeps every key the X server sends the
// program from Hold() on and, once the new window has the focus, sends them
// to it again in the order typed, with any key typed until they are back.
// On other platforms it does nothing.

#include <QAbstractNativeEventFilter>

#include <array>
#include <vector>

class QWidget;

namespace os {

class HeldKeys : public QAbstractNativeEventFilter
{
public:
    HeldKeys();
    ~HeldKeys() override;
    HeldKeys(const HeldKeys&) = delete;
    HeldKeys& operator=(const HeldKeys&) = delete;

    // From now on every key is kept.
    void Hold();
    // The kept keys go to the window of the widget, in order, and so does
    // every key that comes before they are back; then keys go where the X
    // server sends them.
    void SendTo(const QWidget& widget);
    // The kept keys are dropped; keys go where the X server sends them.
    void Drop();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    using Event = std::array<char, 32>;
    void send(Event event);

    std::vector<Event> m_held;
    bool m_holding = false;
    int m_onTheWay = 0;
    unsigned int m_target = 0;
    bool m_installed = false;
};

} // namespace os
