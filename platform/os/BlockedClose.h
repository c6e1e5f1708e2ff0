#pragma once

// The window manager's close of a window that a modal window blocks. Qt
// drops such a close before the window hears of it: the close box of a main
// window does nothing while one of its dialogs is up. The watch hears it
// (on X11, the window manager's WM_DELETE_WINDOW) and hands it to its
// owner, from the event loop, to decide: stop the dialog's work and close,
// ask, or leave it. A close of the window while nothing blocks it is Qt's,
// as ever.

#include <QAbstractNativeEventFilter>
#include <QPointer>

#include <functional>

class QWidget;

namespace os {

class BlockedCloseWatch : public QAbstractNativeEventFilter
{
public:
    BlockedCloseWatch(QWidget& window, std::function<void()> asked);
    ~BlockedCloseWatch() override;
    BlockedCloseWatch(const BlockedCloseWatch&) = delete;
    BlockedCloseWatch& operator=(const BlockedCloseWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QPointer<QWidget> m_window;
    std::function<void()> m_asked;
    quint32 m_protocols = 0;
    quint32 m_deleteWindow = 0;
};

} // namespace os
