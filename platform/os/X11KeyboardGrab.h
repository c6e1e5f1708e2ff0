#pragma once

// An active grab of the whole keyboard for one window of the program, on the
// X11 connection Qt uses. With owner events on, keys for the program's own
// windows reach them as before, while the window manager and every other
// client get none, and another client's grab is refused.
//
// QWidget::grabKeyboard would not do: it sends every key to the grabbing
// widget. And Qt's X11 plugin releases the client's grab whenever a popup of
// the program (a combo box's list, a menu) closes, so the grab is taken
// again once such a popup is gone, and whenever the server ends it (the
// window unmapped for a moment). The window manager's key the grab holds
// from it, Alt+Space, reaches no widget of the program either.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

namespace os {

class X11KeyboardGrab : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    // True when the application runs on X11.
    static bool available();

    // Grabs for the window (retrying while it is not yet viewable) until
    // destroyed; the grab ends with the object on every path.
    explicit X11KeyboardGrab(QWidget& window);
    ~X11KeyboardGrab() override;

    bool grabbed() const { return m_grabbed; }
    // Takes the grab again (retrying until it is had) after something may
    // have ended it: a popup closed, the window unmapped for a moment.
    void takeAgain();

    bool eventFilter(QObject* watched, QEvent* event) override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    bool grab();

    QPointer<QWidget> m_window;
    QTimer m_retry;
    bool m_grabbed = false;
};

} // namespace os
