#pragma once

// Keeps the program's windows on the screen while the desktop is locked,
// under an X11 window manager. A window manager offers its own ways out of a
// window: the title bar's buttons, its double click and wheel, the window
// menu, the window list, a switch of the virtual desktop. The guard asks the
// window manager not to offer what would take a window of the program away
// (each window it shows gets no minimise or close button and stays on top and
// on every desktop), and undoes at once what still happens: a window
// minimised, rolled up, put below another or sent to another desktop comes
// back, above the others and active, and the keyboard is taken again. A
// close that the window manager sends is dropped.
//
// EWMH leaves the allowed actions (_NET_WM_ALLOWED_ACTIONS) to the window
// manager; a client can only ask through its hints, which managers honour in
// part, hence the undoing.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QWidget;
class QWindow;

namespace os {

class X11WindowGuard : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    // Guards the backdrop and every window the program shows from now on
    // (the backdrop is hinted when it shows after this); regrab takes the
    // keyboard again once the windows are back.
    X11WindowGuard(QWidget& backdrop, std::function<void()> regrab);
    ~X11WindowGuard() override;
    X11WindowGuard(const X11WindowGuard&) = delete;
    X11WindowGuard& operator=(const X11WindowGuard&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    // Puts the hints on a window about to be mapped.
    void hint(QWidget& window);
    // Looks at the windows on the next turn of the event loop (once however
    // many events asked for it) and brings them back where something took
    // them away.
    void scheduleCheck();
    void check();
    bool ours(quint32 window) const;

    QPointer<QWidget> m_backdrop;
    std::function<void()> m_regrab;
    bool m_checkPending = false;
    // The stacking order and the active window (_NET_CLIENT_LIST_STACKING,
    // _NET_ACTIVE_WINDOW) before the last restore.
    std::vector<quint32> m_leftAsItWas;
};

} // namespace os
