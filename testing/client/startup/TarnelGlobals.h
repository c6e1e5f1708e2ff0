#pragma once

// What the windows of the testing client's main loop share: the restricted
// mode, the chosen pupil and the backdrop that is their parent.

#include <QString>

class QWidget;
namespace os {
class DesktopLock;
}

// True while the desktop is locked for this run of the program.
extern bool RestrictedMode;
// The pupil of the pass (ScBoyDic.ScBoyCode) and the name shown and stored.
extern int CurrentPupil;
extern QString CurrentPupilName;

// The parent of the loop's windows: the backdrop while the desktop is locked,
// else none.
QWidget* Backdrop();
// The lock whose backdrop that is; nullptr when there is none.
void SetBackdropSource(os::DesktopLock* Lock);
