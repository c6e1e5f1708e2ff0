#pragma once

// The testing client's main loop, without any window of its own: pupil
// choice, test choice and test run, pass after pass, inside the desktop lock
// of the restricted mode. The three steps and the lock come from the caller,
// so the loop is the same in the program and in tests.

#include <QString>

#include <functional>

namespace os {
class DesktopLock;
}

struct TTarnelSteps
{
    // The pupil choice: False when cancelled.
    std::function<bool(int& Pupil, QString& PupilName)> SelectPupil;
    // The test choice: False when cancelled.
    std::function<bool(int& TestID)> SelectTest;
    // The run of the chosen test; a silent abort is a refused run.
    std::function<void(int TestID)> RunTest;
};

// The restricted mode: on with the switch, else exactly when the preference
// is 1. The preference is not read when the switch is present.
bool DecideRestrictedMode(bool RestrictSwitch, const std::function<int()>& RestrictPreference);

class TTarnelLoop
{
public:
    // OneTest: the loop ends after one test run. Terminating: asked before
    // each pass whether the application was told to end.
    TTarnelLoop(TTarnelSteps Steps, bool OneTest, std::function<bool()> Terminating);

    // Locks the desktop when a lock is given, runs the passes and unlocks on
    // every way out. A silent abort from a run is swallowed; any other
    // failure reaches the caller after the unlock.
    void Run(os::DesktopLock* Lock);

    // The test of the last pass; the pupil goes to CurrentPupil and
    // CurrentPupilName (TarnelGlobals.h), where the windows read it.
    int TestID = 0;

private:
    // One pass; False when the loop ends.
    bool Pass();

    TTarnelSteps m_steps;
    bool m_oneTest;
    std::function<bool()> m_terminating;
};
