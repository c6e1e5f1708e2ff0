/*
 * Exercises the client library check both ways: one test expects the library to load in this
 * process, the other sets a library name that cannot be found and expects an error box followed by
 * exit code 0. The failing path ends the process, so it runs in a child that is judged by its exit
 * code and its stderr alone.
 */
#include "testing/db/FBCheck.h"

#include "platform/os/Prompts.h"

#include "platform/fb/ClientLibrary.h"
#include "testsupport/ScriptedPrompts.h"

#include <cstdio>

#include <gtest/gtest.h>

namespace {

// Prints every message box to stderr, where the death test reads it.
class PrintingPrompts : public os::Prompts
{
public:
    os::ModalResult message(const os::MessageRequest& request) override
    {
        testsupport::expectUsersText(request.text);
        std::fprintf(stderr, "BOX[%d]:%s\n", static_cast<int>(request.type), request.text.toUtf8().constData());
        return os::ModalResult::OK;
    }
    bool password(const QString&, const QString&, QString&, int) override { return false; }
    bool input(const QString&, const QString&, QString&) override { return false; }
    QString openFile(const os::FileRequest&) override { return {}; }
    QString saveFile(const os::FileRequest&) override { return {}; }
    QString chooseFolder(const QString&, const QString&, QWidget*) override { return {}; }
};

} // namespace

TEST(FBCheck, ClientLibraryOfThisMachineLoads)
{
    EXPECT_TRUE(ClientLibraryLoads());
}

TEST(FBCheckDeathTest, MissingClientLibraryEndsTheProgramAfterTheErrorBox)
{
    // The threadsafe style runs the test binary again for the child, so the library name set there
    // stays out of this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // If FBCheck returned, the child would exit with 3 instead of 0. The pattern also pins the box
    // type, printed as 1.
    EXPECT_EXIT(
        {
            fb::ClientLibrary::setLibraryName(QStringLiteral("libkestrova-no-such-client.so.9"));
            PrintingPrompts prompts;
            os::setPrompts(&prompts);
            FBCheck();
            std::fprintf(stderr, "still running\n");
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "BOX\\[1\\]:.*libfbclient\\.so\\.2\\.");
}
