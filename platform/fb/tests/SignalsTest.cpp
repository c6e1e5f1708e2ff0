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
