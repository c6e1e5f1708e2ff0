#include "platform/fb/Fb.h"
#include "testsupport/TempDatabase.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

namespace {

// Whether the child ends within `ms`; one that stays up is killed.
bool endsWithin(QProcess& child, int ms)
{
    if (child.waitForFinished(ms))
        return true;
    child.kill();
    child.waitForFinished();
    return false;
}

} // namespace

TEST(SignalsTest, ProgramThatUsedTheClientLibraryEndsOnTerminationSignals)
{
    QTemporaryDir dir;
    for (const int signo : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signo);
        QProcess child;
        child.start(QStringLiteral(KESTROVA_SIGNAL_CHILD), {dir.filePath(QStringLiteral("missing.fdb"))});
        ASSERT_TRUE(child.waitForStarted(10000));
        while (!child.canReadLine() && child.waitForReadyRead(30000)) {
        }
        ASSERT_EQ(child.readLine().trimmed(), QByteArray("ready"));
        ::kill(static_cast<pid_t>(child.processId()), signo);
        ASSERT_TRUE(endsWithin(child, 15000)) << "the program stayed up";
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);
    }
}

// The embedded engine's exit code may crash a program that made a service
// backup; such programs end through endProcess: their exit code stands, and
// nothing they committed is lost, on an attachment left open neither.
TEST(SignalsTest, AProgramEndedAfterABackupKeepsItsExitCodeAndAllItWrote)
{
    testsupport::TempDatabase tmp(QStringLiteral("CREATE TABLE T (ID INTEGER);"));
    const QString backup = tmp.dir() + QStringLiteral("/copy.fbk");
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QStringLiteral(KESTROVA_SIGNAL_CHILD), {tmp.path(), QStringLiteral("--backup-and-end"), backup});
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 5);

    const auto ids = [&](const QString& path) {
        fb::ConnectParams p = tmp.params();
        p.databaseName = path;
        fb::Database db(p);
        db.connect();
        fb::Transaction tr(db);
        tr.start();
        return tr.queryValue(QStringLiteral("SELECT LIST(ID, ',') FROM (SELECT ID FROM T ORDER BY ID)")).toString();
    };
    EXPECT_EQ(ids(tmp.path()), QStringLiteral("7,8"));
    const QString restored = tmp.dir() + QStringLiteral("/restored.fdb");
    fb::Services({}).restore(backup, restored, false);
    EXPECT_EQ(ids(restored), QStringLiteral("7"));
}

// A library may end the process with exit() while attachments are open
// (Xlib does when the display goes away). The engine's exit code then may
// never return: the program stays, spinning, with the engine's lock table
// held. With an attachment open the process ends at once with the code it
// was given, running no exit handler that was there before the attachment
// (the engine's own are among them); with none open, exit() runs them all.
// What was committed stays either way.
TEST(SignalsTest, AnExitWithAnAttachmentOpenLeavesTheExitHandlersOut)
{
    const struct
    {
        const char* mode;
        int code;
        bool handlersRun;
    } cases[] = {{"--exit-open", 3, false}, {"--exit-closed", 4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        testsupport::TempDatabase tmp(QStringLiteral("CREATE TABLE T (ID INTEGER);"));
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral(KESTROVA_SIGNAL_CHILD),
                    {tmp.path(), QString::fromLatin1(c.mode), QString::number(c.code)});
        ASSERT_TRUE(endsWithin(child, 30000)) << "the program stayed up";
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), c.code);
        EXPECT_EQ(child.readAll().contains("exit handlers ran"), c.handlersRun);

        fb::Database db(tmp.params());
        db.connect();
        fb::Transaction tr(db);
        tr.start();
        EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT LIST(ID, ',') FROM T")).toString(), QStringLiteral("9"));
    }
}
