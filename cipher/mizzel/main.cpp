// Mizzel, the string cipher tool.
#include "Application.h"
#include "MizzelMainForm.h"

int main(int argc, char** argv)
{
    os::Application app(argc, argv);
    TTMizzelMainForm form;
    form.show();
    return app.exec();
}
