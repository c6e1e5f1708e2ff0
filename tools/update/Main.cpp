// Upvane, the database update runner.
#include "BaseUpdateUnit.h"
#include "platform/os/Application.h"
#include "testing/db/FBCheck.h"

int main(int argc, char** argv)
{
    os::Application app(argc, argv);
    FBCheck();
    os::setApplicationTitle(upvane::Title);
    try {
        TMainForm form;
        if (!form.LocateDatabase())
            return 1; // the user was told why
        form.show();
        return app.exec();
    } catch (...) {
        os::showException(std::current_exception());
        return 1;
    }
}
