// Halvex, the synchronisation of the school's data into the environment database.
#include "MainUnt.h"
#include "PwdUnit.h"
#include "platform/os/Application.h"

int main(int argc, char** argv)
{
    os::Application app(argc, argv);
    os::setApplicationTitle(QStringLiteral("Синхронизация данных"));
    TMainForm form;
    TPwdForm pwdForm;
    TPwdPrompts prompts(pwdForm);
    os::setPrompts(&prompts);
    form.show();
    const int result = app.exec();
    os::setPrompts(nullptr);
    return result;
}
