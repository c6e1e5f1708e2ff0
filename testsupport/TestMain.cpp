// The main() of every test binary: the suite's application object (offscreen
// in tests) so that widget tests, the prompts and the handling of exceptions
// from event handlers work as in the programs, then GoogleTest.
#include "Application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    os::Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
