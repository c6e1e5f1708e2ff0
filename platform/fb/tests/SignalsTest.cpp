#include "platform/fb/Fb.h"
#include "testsupport/TempDatabase.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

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
        const bool ended = child.waitForFinished(15000);
        if (!ended) {
            child.kill();
            child.waitForFinished();
        }
        ASSERT_TRUE(ended) << "the program stayed up";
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
