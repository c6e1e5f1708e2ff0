#include "platform/fb/Database.h"
#include "platform/fb/EngineRoot.h"
#include "platform/fb/OpenFailure.h"
#include "platform/fb/Transaction.h"
#include "testsupport/TempDatabase.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The next line the child writes, without its end; empty when none comes.
QByteArray nextLine(QProcess& child)
{
    while (!child.canReadLine()) {
        if (!child.waitForReadyRead(60000))
            return {};
    }
    return child.readLine().trimmed();
}

} // namespace

// Programs of the suite open one database at the same time: each writes its
// row while the others keep their attachments and a transaction open, and
// each reads the others' rows once they are committed.
TEST(SharedEngineTest, ProcessesWriteAndReadOneDatabaseAtOnce)
{
    testsupport::TempDatabase tmp(QStringLiteral("CREATE TABLE T (ID INTEGER);"));
    // This process holds the file too, with a transaction open.
    auto own = tmp.connect();
    fb::Transaction ownTr(*own);
    ownTr.start();
    ownTr.execute(QStringLiteral("INSERT INTO T VALUES (3)"));
    ownTr.commit();
    ownTr.start();

    std::unique_ptr<QProcess> children[2];
    for (int i = 0; i < 2; ++i) {
        children[i] = std::make_unique<QProcess>();
        children[i]->start(QStringLiteral(KESTROVA_SIGNAL_CHILD),
                           {tmp.path(), QStringLiteral("--share"), QString::number(i + 1)});
        ASSERT_EQ(nextLine(*children[i]), "wrote") << children[i]->readAll().constData();
    }
    // The others' attachments count among the attached users (the update
    // runner asks the others to leave first).
    EXPECT_EQ(own->attachedUserCount(), 3);
    for (auto& child : children)
        child->write("read\n");
    for (auto& child : children) {
        EXPECT_EQ(nextLine(*child), "read 1,2,3");
        ASSERT_TRUE(child->waitForFinished(60000));
        EXPECT_EQ(child->exitCode(), 0);
    }
    ownTr.commit();
    ownTr.start();
    EXPECT_EQ(ownTr.queryValue(QStringLiteral("SELECT LIST(ID, ',') FROM (SELECT ID FROM T ORDER BY ID)")).toString(),
              QStringLiteral("1,2,3"));
}

// Processes coordinate through their lock folder only: one that uses
// another folder is refused while the file is open here, with the code a
// file held by another engine gives, and opens it once it is free.
TEST(SharedEngineTest, AProcessOfAnotherLockFolderIsRefusedWhileTheFileIsOpen)
{
    testsupport::TempDatabase tmp(QStringLiteral("CREATE TABLE T (ID INTEGER);"));
    QTemporaryDir otherLock;
    QProcessEnvironment other = QProcessEnvironment::systemEnvironment();
    other.insert(QStringLiteral("FIREBIRD_LOCK"), otherLock.path());
    const auto attempt = [&](const QProcessEnvironment& env) {
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QStringLiteral(KESTROVA_SIGNAL_CHILD), {tmp.path(), QStringLiteral("--once")});
        EXPECT_TRUE(child.waitForFinished(60000));
        return child.readAllStandardOutput();
    };
    {
        auto own = tmp.connect();
        const QByteArray refused = attempt(other);
        EXPECT_TRUE(refused.contains("is open in a process that uses another lock folder")) << refused.constData();
        EXPECT_TRUE(attempt(QProcessEnvironment::systemEnvironment()).startsWith("connected\n"));

        // And the other way round: this process is refused while the other holds it.
        QProcess holder;
        holder.setProcessEnvironment(other);
        own->disconnect();
        holder.start(QStringLiteral(KESTROVA_SIGNAL_CHILD), {tmp.path(), QStringLiteral("--share"), QStringLiteral("1")});
        ASSERT_EQ(nextLine(holder), "wrote");
        fb::Database again(tmp.params());
        try {
            again.connect();
            ADD_FAILURE() << "opened a file a process of another lock folder holds";
        } catch (const fb::OpenError& e) {
            EXPECT_TRUE(e.hasStatusCode(fb::status::AlreadyOpened));
            EXPECT_EQ(e.databaseName(), tmp.path());
        }
        holder.write("read\n");
        EXPECT_EQ(nextLine(holder), "read 1");
        ASSERT_TRUE(holder.waitForFinished(60000));
    }
    EXPECT_TRUE(attempt(other).startsWith("connected\n"));
}

// The shared mode comes from a root of the user's own that every program
// finds again; the system's settings stay in it, the mode after them.
TEST(SharedEngineTest, TheUsersRootIsMadeOnceAndRunsTheSharedMode)
{
    QTemporaryDir base;
    const QString root = fb::EngineRoot::ensureUnder(base.path(), fb::EngineRoot::sharedConfig());
    ASSERT_FALSE(root.isEmpty());
    EXPECT_EQ(fb::EngineRoot::ensureUnder(base.path(), fb::EngineRoot::sharedConfig()), root);
    QFile conf(root + QStringLiteral("/firebird.conf"));
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    const QByteArray text = conf.readAll();
    EXPECT_TRUE(text.trimmed().endsWith("ServerMode = SuperClassic")) << text.right(200).constData();
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/intl/libfbintl.so")));
    // Other settings make a root of their own beside it.
    EXPECT_NE(fb::EngineRoot::ensureUnder(base.path(), {QStringLiteral("ServerMode = Classic")}), root);
}
