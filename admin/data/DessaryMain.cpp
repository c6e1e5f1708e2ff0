// Dessary, the data manager.
#include "Dessary.h"

#include <Application.h>

int main(int argc, char** argv)
{
    os::Application app(argc, argv);
    return DessaryMain();
}
