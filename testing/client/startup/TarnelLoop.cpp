#include "TarnelLoop.h"

#include "TarnelGlobals.h"

#include "platform/os/DesktopLock.h"
#include "platform/os/Exceptions.h"

bool DecideRestrictedMode(bool RestrictSwitch, const std::function<int()>& RestrictPreference)
{
    return RestrictSwitch || RestrictPreference() == 1;
}

TTarnelLoop::TTarnelLoop(TTarnelSteps Steps, bool OneTest, std::function<bool()> Terminating)
    : m_steps(std::move(Steps)), m_oneTest(OneTest), m_terminating(std::move(Terminating))
{
}

void TTarnelLoop::Run(os::DesktopLock* Lock)
{
    struct Unlock
    {
        os::DesktopLock* lock;
        ~Unlock()
        {
            if (lock)
                lock->unlock();
        }
    } unlock{nullptr};
    if (Lock) {
        // A lock that fails half-way is still undone.
        unlock.lock = Lock;
        Lock->lock();
    }
    while (!m_terminating() && Pass()) {
    }
}

bool TTarnelLoop::Pass()
{
    if (!m_steps.SelectPupil(CurrentPupil, CurrentPupilName))
        return false;
    if (!m_steps.SelectTest(TestID))
        return true; // back to the pupil choice, whatever "/OneTest" says
    try {
        m_steps.RunTest(TestID);
    } catch (const os::EAbort&) {
        // A refused or cancelled run: the loop goes on.
    }
    return !m_oneTest;
}
