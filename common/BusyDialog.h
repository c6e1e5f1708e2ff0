#pragma once

#include "platform/os/ScreenCursor.h"

#include <QPointer>
#include <QWidget>

#include <functional>

// What the wait and the progress dialog share: a small window that tells the
// user the program is busy. While it is up the window that was active is
// disabled, the screen cursor shows work, and the user can neither close it
// nor keep the focus away from it within the program.
class BusyDialog : public QWidget
{
    Q_OBJECT

public:
    explicit BusyDialog(QWidget* parent = nullptr);
    ~BusyDialog() override;

    bool mayClose() const { return m_mayClose; }

    // The one dialog of a kind in a process, with what it changed while up.
    struct Slot
    {
        QPointer<BusyDialog> dialog;
        QPointer<QWidget> activeWindow;
        bool activeWasEnabled = true;
    };
    // Shows a new dialog in the slot (closing one still there first) and
    // sets the screen cursor; prepare() runs before it is shown.
    static void showIn(Slot& slot, BusyDialog* dialog, os::Cursor cursor,
                       const std::function<void()>& prepare);
    // Closes the slot's dialog and puts back what it changed; nothing when empty.
    static void freeIn(Slot& slot);

protected:
    void closeEvent(QCloseEvent* event) override;
    void centreOnScreen();

private:
    void reclaimFocus();

    bool m_mayClose = false;
    os::Cursor m_savedCursor = os::Cursor::Default;
};
