#pragma once

// The start-up of Tarnel, the testing client: connect and check the
// database, decide the restricted mode, lock the desktop, run the main loop
// and undo the lock on every way out.

#include "TarnelLoop.h"

#include "platform/os/DesktopLock.h"

#include <QString>

#include <functional>
#include <memory>

class TdmStat;

inline const QString TarnelTitle = QStringLiteral("Тестирование");

// How long a write of the program waits for a row another program holds
// before it says so: short, so that a window that cannot repaint meanwhile
// never looks hung. An hourglass shows every write for as long as it runs.
constexpr int TarnelLockTimeoutSeconds = 2;

// The test run. The test run window puts its ExecuteTest here; until then a
// run does nothing and the loop goes back to the pupil choice.
using TExecuteTest = std::function<void(int TestID, int Mode, bool Store)>;
extern TExecuteTest ExecuteTestStep;

// What the start-up makes and uses; main keeps it, so that a failed start-up
// (FreeDataAndHalt) can free the data module.
struct TTarnel
{
    TTarnel();
    ~TTarnel();

    std::unique_ptr<TdmStat> dm;
    // Makes the desktop lock when the restricted mode is on; the program's
    // passes Keshal's keyboard filter to os::makeDesktopLock.
    std::function<std::unique_ptr<os::DesktopLock>()> MakeDesktopLock;
    // The loop's steps; those left empty are the program's own windows
    // (SelectPupil, SelectTest and the run through ExecuteTestStep).
    TTarnelSteps Steps;
};

// Runs the program from the title to the end of the loop. A failed
// connection or check ends in FreeDataAndHalt with exit code 1; any failure of the loop but a
// silent abort reaches the caller after the desktop was unlocked.
void TarnelStartup(TTarnel& App);
