#pragma once

// The desktop lock of an examination: a full-screen backdrop that the
// program's windows stay above, the keyboard kept from the window manager
// where the platform allows it, and a keyboard filter of the caller.
//
// Windows also switched off fast task switching, the taskbar's Start button
// and the task manager; none of these has a counterpart here, so nothing of
// them is done or undone.

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

namespace os {

// A frameless window over the whole primary screen, at least the screen's
// size, in the colour of an application's workspace. It takes no input (no
// focus, the mouse passes through) without being disabled, because a
// disabled window would disable the windows that have it as their parent.
class TBackForm : public QWidget
{
    Q_OBJECT

public:
    TBackForm();
    ~TBackForm() override;

    // A picture in the middle; none unless a build assigns one.
    QLabel* BackImage = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

class DesktopLock
{
public:
    virtual ~DesktopLock();
    virtual void lock() = 0;
    virtual void unlock() = 0;
    // The backdrop while locked, else nullptr: the parent of the windows shown
    // meanwhile, so that the window manager keeps them above it.
    virtual QWidget* backdrop() const = 0;
};

// The keyboard filter the lock installs; its result is not looked at.
using KeyboardHook = std::function<bool()>;

// The lock for the platform the application runs on: under X11 the backdrop
// with an active keyboard grab, taken again after every popup of the program
// closes, and a guard that keeps the program's windows from the window
// manager's minimise, roll-up, lowering, desktop moves and close
// (X11WindowGuard.h); elsewhere (Wayland, offscreen) the backdrop alone. Both
// call the hook once the backdrop is up.
std::unique_ptr<DesktopLock> makeDesktopLock(KeyboardHook hook);

} // namespace os
