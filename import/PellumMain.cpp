// Pellum, the course import program.
#include "Application.h"
#include "AutoImport.h"
#include "BaseVerUpdate.h"
#include "Data.h"
#include "FBCheck.h"
#include "Global.h"
#include "PellumStartup.h"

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
        code = PellumStartup(pellum);
        if (code == 0)
            code = app.exec();
    } catch (...) {
        os::showException(std::current_exception());
        code = 1;
    }
    pellum.form.reset();
    pellum.dm.reset();
    FreeBaseUpdates();
    return code;
}
