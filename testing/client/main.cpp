// Tarnel, the testing client.
#include "Application.h"
#include "Data.h"
#include "Global.h"
#include "QtSoundPlayer.h"
#include "TarnelStartup.h"

// Keshal (libkeshal.so) ships no header; Tarnel links it and does not start
// without it.
extern "C" bool SetHook();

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
