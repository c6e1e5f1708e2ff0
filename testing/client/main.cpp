// Tarnel, the testing client.
#include "testing/client/run/QtSoundPlayer.h"
#include "testing/client/run/RunTest.h"
#include "testing/client/startup/TarnelStartup.h"
#include "libs/keyhook/Keshal.h"
#include "platform/os/Application.h"
#include "testing/db/Data.h"
#include "testing/db/Global.h"

// Installs the sound player, the test runner, the desktop lock and the handler that frees
// tarnel.dm, all before TarnelStartup runs. An exception from startup is shown and gives exit code
// 1.
int main(int argc, char** argv)
{
    os::Application app(argc, argv);
    RegisterQtSoundPlayer();
    ExecuteTestStep = ExecuteTest;
    TTarnel tarnel;
    tarnel.MakeDesktopLock = [] { return os::makeDesktopLock(&SetHook); };
    SetFreeDataHandler([&tarnel] { tarnel.dm.reset(); });
    try {
        TarnelStartup(tarnel);
    } catch (...) {
        os::showException(std::current_exception());
        return 1;
    }
    return 0;
}
