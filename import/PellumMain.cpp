// Pellum, the course import program.
#include "AutoImport.h"
#include "PellumStartup.h"
#include "platform/os/Application.h"
#include "testing/db/BaseVerUpdate.h"
#include "testing/db/Data.h"
#include "testing/db/FBCheck.h"
#include "testing/db/Global.h"

int main(int argc, char** argv)
{
    os::Application app(argc, argv);
    FBCheck();
    TPellum pellum;
    SetFreeDataHandler([&pellum] {
        pellum.form.reset();
        pellum.dm.reset();
    });
    int code = 0;
    try {
        // A code other than 0 skips the event loop and becomes the exit code.
        code = PellumStartup(pellum);
        if (code == 0)
            code = app.exec();
    } catch (...) {
        // After an error the clean-up below still runs.
        os::showException(std::current_exception());
        code = 1;
    }
    // The form goes before the data module, the reverse of the order PellumStartup makes them in.
    pellum.form.reset();
    pellum.dm.reset();
    FreeBaseUpdates();
    return code;
}
