// HalvexHost, the host program of the school-management client framework:
// the main window with its task menu on the databases its ini names.
#include "HostProgram.h"
#include "halvex/base/MessageBoxForm.h"
#include "platform/os/Application.h"

int main(int argc, char** argv)
{
    os::Application app(argc, argv);
    velmor::FrameworkPrompts prompts;
    os::setPrompts(&prompts);
    const int result = halvexhost::RunHost(QApplication::arguments());
    os::setPrompts(nullptr);
    return result;
}
