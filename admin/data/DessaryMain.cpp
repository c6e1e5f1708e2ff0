// Dessary, the data manager.
#include "Dessary.h"

#include "platform/fb/ClientLibrary.h"
#include "platform/os/Application.h"

int main(int argc, char** argv)
{
    int code = 0;
    {
        os::Application app(argc, argv);
        code = DessaryMain();
    }
    // Its backups leave the embedded engine in a state whose exit code may
    // crash: the program's windows, services and attachments are closed by now.
    fb::ClientLibrary::endProcess(code);
}
