// Tarnel, the testing client.
#include "Application.h"
#include "Data.h"
#include "Global.h"
#include "Keshal.h"
#include "QtSoundPlayer.h"
#include "RunTest.h"
#include "TarnelStartup.h"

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
