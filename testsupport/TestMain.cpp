// The main() of every test binary: the suite's application object (offscreen
// in tests) so that widget tests, the prompts and the handling of exceptions
// from event handlers work as in the programs, then GoogleTest. The desktop's
// opener is the tests' quiet stand-in, and the settings the code under test
// and the programs it starts keep (window places, the registry store, the
// user's configuration) go to a folder of the test run's own.
#include "QuietDesktop.h"
#include "ScriptedPrompts.h"
#include "platform/os/Application.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

#ifdef SUITE_SANITIZER_DIR

// The sanitizer runtimes' settings for the test binaries: reports from inside
// the libraries the suite uses are suppressed (the files list them), anything
// else fails the test.
#define SUITE_ASAN_OPTIONS "detect_leaks=1:suppressions=" SUITE_SANITIZER_DIR "/asan.supp"
#define SUITE_LSAN_OPTIONS "suppressions=" SUITE_SANITIZER_DIR "/lsan.supp:print_suppressions=0"
#define SUITE_UBSAN_OPTIONS "suppressions=" SUITE_SANITIZER_DIR "/ubsan.supp:print_stacktrace=1:halt_on_error=1"
#define SUITE_TSAN_OPTIONS "suppressions=" SUITE_SANITIZER_DIR "/tsan.supp:detect_deadlocks=0"
extern "C" const char* __asan_default_options() { return SUITE_ASAN_OPTIONS; }
extern "C" const char* __lsan_default_options() { return SUITE_LSAN_OPTIONS; }
extern "C" const char* __ubsan_default_options() { return SUITE_UBSAN_OPTIONS; }
extern "C" const char* __tsan_default_options() { return SUITE_TSAN_OPTIONS; }

// The programs the tests start read the same settings from the environment.
static void passSanitizerOptionsOn()
{
    ::setenv("ASAN_OPTIONS", SUITE_ASAN_OPTIONS, 0);
    ::setenv("LSAN_OPTIONS", SUITE_LSAN_OPTIONS, 0);
    ::setenv("UBSAN_OPTIONS", SUITE_UBSAN_OPTIONS, 0);
    ::setenv("TSAN_OPTIONS", SUITE_TSAN_OPTIONS, 0);
}
#else
static void passSanitizerOptionsOn() {}
#endif

int main(int argc, char** argv)
{
    passSanitizerOptionsOn();
    testsupport::quietDesktop();
    // Never the folder of the programs that ./run starts, never the user's own.
    QTemporaryDir settings(QDir::tempPath() + QStringLiteral("/kestrova-test-settings-XXXXXX"));
    if (settings.isValid()) {
        ::setenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()).constData(), 1);
        ::setenv("KESTROVA_GEOMETRY_FILE", QFile::encodeName(settings.filePath(QStringLiteral("tesseran.ini"))).constData(), 1);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    os::Application app(argc, argv);
    testsupport::watchMessageBoxes();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
