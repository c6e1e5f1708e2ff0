// Mizzel, the string cipher tool.
#include "MizzelMainForm.h"
#include "platform/os/Application.h"

int main(int argc, char** argv)
{
    os::Application app(argc, argv);
    TTMizzelMainForm form;
    form.show();
    return app.exec();
}
