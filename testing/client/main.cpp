// Tarnel, the testing client.
#include "Application.h"
#include "Data.h"
#include "Global.h"
#include "Keshal.h"
#include "QtSoundPlayer.h"
#include "TarnelStartup.h"

int main(int argc, char** argv)
{
    os::Application app(argc, argv);
    RegisterQtSoundPlayer();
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
