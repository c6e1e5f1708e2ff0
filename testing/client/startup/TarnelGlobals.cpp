/*
 * Defines the state the client's loop and windows share; g_lock only borrows the lock the start-up
 * owns.
 */
#include "TarnelGlobals.h"

#include "platform/os/DesktopLock.h"

bool RestrictedMode = false;
int CurrentPupil = 0;
QString CurrentPupilName;

namespace {
os::DesktopLock* g_lock = nullptr;
}

QWidget* Backdrop()
{
    return g_lock ? g_lock->backdrop() : nullptr;
}

void SetBackdropSource(os::DesktopLock* Lock)
{
    g_lock = Lock;
}
