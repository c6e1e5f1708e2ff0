// Corrant, the user manager.
#include "Corrant.h"

#include <Application.h>

int main(int argc, char** argv)
{
    os::Application app(argc, argv);
    return CorrantMain();
}
