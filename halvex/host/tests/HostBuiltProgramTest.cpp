// The built program on a private X server, as a user starts it on the demo
// school: the login window comes up with the ini's user filled in, the
// password is typed on the keyboard, and the school's tree shows.

#include "HostOnDemoSchool.h"
#include "halvex/host/HostProgram.h"
#include "testsupport/ScratchXServer.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>

// After Qt's headers: X's macros clash with their names.
#include "testsupport/XClient.h"

using hosttest::HostOnDemoSchool;

TEST_F(HostOnDemoSchool, TheBuiltProgramAsksForThePasswordAndEndsWithZeroOnceTheSchoolShows)
{
    testsupport::ScratchXServer server("1024x768");
    SKIP_WITHOUT_XVFB(server);
    testsupport::OtherClient keyboard(server.name());
    ASSERT_TRUE(keyboard.connected());
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(server.name()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("KESTROVA_REGISTRY_FILE"), dir.filePath(QStringLiteral("registry.json")));
    host.setProcessEnvironment(env);
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.start(QStringLiteral(HALVEX_HOST), {QStringLiteral("/ini=") + ini, halvexhost::ExitWhenShownSwitch});
    ASSERT_TRUE(host.waitForStarted(10000));
    Window login = 0;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (login = keyboard.findTitled(QStringLiteral("Вход в программу"))) != 0; },
                                120000));
    if (login) {
        // The ini's user is filled in; the password field has the focus.
        // The keys go to the window once the server gives it the keyboard.
        keyboard.focus(login);
        EXPECT_TRUE(QTest::qWaitFor([&] { return keyboard.hasFocus(login); }, 10000));
        keyboard.typeText(QStringLiteral("123456\n"));
    }
    const bool ended = host.waitForFinished(300000);
    EXPECT_TRUE(ended);
    if (!ended) {
        host.kill();
        host.waitForFinished(5000);
    }
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0) << host.readAll().toStdString();
}
