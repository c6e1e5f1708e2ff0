// A suite program's start-up without a database: the application object,
// the switches, the program's own version for its caption, one message box.
#include "AutoClose.h"

#include "common/mDialogs.h"
#include "common/mFuncs.h"
#include "common/mVerInfo.h"
#include "platform/os/Application.h"

int main(int argc, char** argv)
{
    os::Application app(argc, argv);
    app.setApplicationDisplayName(QStringLiteral("Kestrova ") + GetFileVerStr(QString(), true));
    autoCloseFirstBox();
    if (!ExistCmdLineParam(QStringLiteral("/quiet")))
        Info(QStringLiteral("Программа запущена."));
    return 0;
}
