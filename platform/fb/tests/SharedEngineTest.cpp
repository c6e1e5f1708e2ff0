#include "platform/fb/Database.h"
#include "platform/fb/EngineRoot.h"
#include "platform/fb/OpenFailure.h"
#include "platform/fb/Services.h"
#include "platform/fb/Transaction.h"
#include "platform/fb/UserText.h"
#include "testsupport/TempDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/time.h>
#include <unistd.h>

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
        // The refusal is the suite's own, said in Russian, with no engine's text labelled as the server's.
        const QString said = QString::fromUtf8(refused);
        EXPECT_TRUE(said.contains(QStringLiteral("открыт программой, которая работает с другой папкой блокировок")))
            << refused.constData();
        EXPECT_FALSE(refused.contains("Firebird")) << refused.constData();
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

// scripts/fb-tool holds the lock-folder mark as the programs do: a tool of
// another lock folder on the same root is refused while a program has the
// file, writing nothing, and while such a tool runs, this process is refused.
TEST(SharedEngineTest, FbToolHoldsTheLockFolderMarkAsTheProgramsDo)
{
    testsupport::TempDatabase tmp(QStringLiteral("CREATE TABLE T (ID INTEGER);"));
    QTemporaryDir otherLock;
    QProcessEnvironment other = QProcessEnvironment::systemEnvironment();
    other.insert(QStringLiteral("FIREBIRD_LOCK"), otherLock.path());
    other.insert(QStringLiteral("BUILD_DIR"), QStringLiteral(KESTROVA_BUILD_DIR));
    const auto startTool = [&](QProcess& tool) {
        tool.setProcessEnvironment(other);
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(QStringLiteral(KESTROVA_SOURCE_DIR "/scripts/fb-tool"),
                   {QStringLiteral("isql-fb"), QStringLiteral("-q"), tmp.path()});
        ASSERT_TRUE(tool.waitForStarted());
    };
    const auto count = [&] {
        auto db = tmp.connect();
        fb::Transaction tr(*db);
        tr.start();
        return tr.queryValue(QStringLiteral("SELECT COUNT(*) FROM T")).toInt();
    };
    {
        auto own = tmp.connect();
        QProcess refused;
        startTool(refused);
        refused.write("INSERT INTO T VALUES (1); COMMIT;\n");
        refused.closeWriteChannel();
        ASSERT_TRUE(refused.waitForFinished(60000));
        const QString said = QString::fromUtf8(refused.readAll());
        EXPECT_NE(refused.exitCode(), 0);
        EXPECT_TRUE(said.contains(QStringLiteral("открыт программой, которая работает с другой папкой блокировок")))
            << said.toStdString();
    }
    EXPECT_EQ(count(), 0);

    QProcess holder;
    startTool(holder);
    holder.write("INSERT INTO T VALUES (2); COMMIT; SELECT 'HELD' FROM RDB$DATABASE;\n");
    QByteArray out;
    while (!out.contains("HELD") && holder.waitForReadyRead(60000))
        out += holder.readAll();
    ASSERT_TRUE(out.contains("HELD")) << out.constData();
    try {
        tmp.connect();
        ADD_FAILURE() << "opened a file that a tool of another lock folder holds";
    } catch (const fb::OpenError& e) {
        EXPECT_TRUE(e.hasStatusCode(fb::status::AlreadyOpened));
    }
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(60000));
    EXPECT_EQ(holder.exitCode(), 0);
    EXPECT_EQ(count(), 1);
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

namespace {

// A child that writes its row and keeps the file open until it is told to read.
class Sharer
{
public:
    Sharer(const QString& database, int id, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
    {
        m_child.setProcessEnvironment(env);
        m_child.start(QStringLiteral(KESTROVA_SIGNAL_CHILD), {database, QStringLiteral("--share"), QString::number(id)});
    }
    QByteArray wrote() { return nextLine(m_child); }
    QByteArray read()
    {
        m_child.write("read\n");
        const QByteArray line = nextLine(m_child);
        m_child.waitForFinished(60000);
        return line;
    }
    QByteArray rest() { return m_child.readAll(); }

private:
    QProcess m_child;
};

QProcessEnvironment withLockFolder(const QString& folder)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD_LOCK"), folder);
    return env;
}

} // namespace

// A lock folder named before anything has made it: the programs that name it
// open one database together, as with a folder that is there.
TEST(SharedEngineTest, ProgramsOfALockFolderNotMadeYetShareTheDatabase)
{
    testsupport::TempDatabase tmp(QStringLiteral("CREATE TABLE T (ID INTEGER);"));
    QTemporaryDir parent;
    const QString lock = parent.filePath(QStringLiteral("fresh"));
    ASSERT_FALSE(QFile::exists(lock));
    Sharer first(tmp.path(), 1, withLockFolder(lock));
    ASSERT_EQ(first.wrote(), "wrote") << first.rest().constData();
    Sharer second(tmp.path(), 2, withLockFolder(lock));
    ASSERT_EQ(second.wrote(), "wrote") << second.rest().constData();
    EXPECT_EQ(first.read(), "read 1,2");
    EXPECT_EQ(second.read(), "read 1,2");
    EXPECT_TRUE(QFileInfo(lock).isDir());
}

// The service manager's backup reads a database, a restore with replace
// writes over it: while a program of another lock folder has the file open,
// both are refused with the text of a held file, and the file stays whole.
TEST(SharedEngineTest, ServicesRefuseADatabaseAProgramOfAnotherLockFolderHolds)
{
    testsupport::TempDatabase tmp(QStringLiteral("CREATE TABLE T (ID INTEGER);"));
    const QString backup = tmp.dir() + QStringLiteral("/t.fbk");
    fb::Services({}).backup(tmp.path(), backup);
    QTemporaryDir otherLock;
    Sharer holder(tmp.path(), 4, withLockFolder(otherLock.path()));
    ASSERT_EQ(holder.wrote(), "wrote") << holder.rest().constData();
    QFile file(tmp.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray held = file.readAll();

    const QString copy = tmp.dir() + QStringLiteral("/copy.fbk");
    try {
        fb::Services({}).backup(tmp.path(), copy);
        ADD_FAILURE() << "backed up a file a program of another lock folder holds";
    } catch (const fb::Error& e) {
        EXPECT_TRUE(e.hasStatusCode(fb::status::AlreadyOpened));
        EXPECT_TRUE(e.message().contains(QStringLiteral("Файл открыт программой, которая работает с другой папкой "
                                                        "блокировок")))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("Закройте ту программу")));
        EXPECT_FALSE(e.message().contains(QStringLiteral("Сообщение Firebird"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(tmp.path()));
    }
    EXPECT_FALSE(QFile::exists(copy));
    try {
        fb::Services({}).restore(backup, tmp.path(), true);
        ADD_FAILURE() << "restored over a file a program of another lock folder holds";
    } catch (const fb::Error& e) {
        EXPECT_TRUE(e.hasStatusCode(fb::status::AlreadyOpened));
        EXPECT_TRUE(e.message().contains(QStringLiteral("открыта другой программой"))) << e.message().toStdString();
    }
    file.seek(0);
    EXPECT_EQ(file.readAll(), held);
    EXPECT_EQ(holder.read(), "read 4");
}

// A backup as the first database action of a program started with no
// FIREBIRD_LOCK (from a desktop menu): its mark stands for the user's lock
// folder, which its engine takes, so the backup goes through beside a
// program of that folder that holds the file, and that program goes on.
TEST(SharedEngineTest, ABackupAsTheFirstActionGoesBesideAHolderOfTheSameFolder)
{
    testsupport::TempDatabase tmp(QStringLiteral("CREATE TABLE T (ID INTEGER); INSERT INTO T VALUES (5);"));
    QTemporaryDir dir;
    const QString runtime = dir.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment desktop = QProcessEnvironment::systemEnvironment();
    desktop.remove(QStringLiteral("FIREBIRD_LOCK"));
    desktop.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    Sharer holder(tmp.path(), 6, withLockFolder(runtime + QStringLiteral("/kestrova-firebird")));
    ASSERT_EQ(holder.wrote(), "wrote") << holder.rest().constData();

    QProcess child;
    child.setProcessEnvironment(desktop);
    const QString backup = dir.filePath(QStringLiteral("t.fbk"));
    child.start(QStringLiteral(KESTROVA_SIGNAL_CHILD), {tmp.path(), QStringLiteral("--backup"), backup});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray out = child.readAllStandardOutput();
    EXPECT_TRUE(out.startsWith("backed up")) << out.constData();
    EXPECT_GT(QFileInfo(backup).size(), 0);
    EXPECT_EQ(holder.read(), "read 5,6");
}

// A restore as the first thing a program does, started with no engine
// folders in its environment: the restore's child gets the folders the
// program's own engine would take, not the engine's defaults.
TEST(SharedEngineTest, ARestoreAsTheFirstActionGivesItsChildTheUsersFolders)
{
    testsupport::TempDatabase tmp(QStringLiteral("CREATE TABLE T (ID INTEGER); INSERT INTO T VALUES (5);"));
    const QString backup = tmp.dir() + QStringLiteral("/t.fbk");
    fb::Services({}).backup(tmp.path(), backup);
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("fbsvcmgr"));
    ASSERT_FALSE(tool.isEmpty());
    QTemporaryDir dir;
    const QString runtime = dir.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The service tool as the program finds it, writing down its environment first.
    const QString seen = dir.filePath(QStringLiteral("seen"));
    QFile wrapper(dir.filePath(QStringLiteral("fbsvcmgr")));
    ASSERT_TRUE(wrapper.open(QIODevice::WriteOnly));
    wrapper.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n%s\\n' \"$FIREBIRD_LOCK\" \"$FIREBIRD\" > '%1'\nexec '%2' \"$@\"\n")
                      .arg(seen, tool)
                      .toUtf8());
    wrapper.close();
    wrapper.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("FIREBIRD_LOCK"));
    env.remove(QStringLiteral("FIREBIRD"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("PATH"), dir.path() + u':' + env.value(QStringLiteral("PATH")));
    QProcess child;
    child.setProcessEnvironment(env);
    const QString restored = dir.filePath(QStringLiteral("restored.fdb"));
    child.start(QStringLiteral(KESTROVA_SIGNAL_CHILD),
                {restored, QStringLiteral("--restore"), backup, dir.filePath(QStringLiteral("own"))});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray out = child.readAllStandardOutput();
    EXPECT_TRUE(out.contains("restored")) << out.constData();
    QFile file(seen);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(QFile::decodeName(lines[0]), runtime + QStringLiteral("/kestrova-firebird"));
    EXPECT_TRUE(QFile::decodeName(lines[1]).startsWith(runtime + QStringLiteral("/kestrova-firebird-root/root-")))
        << lines[1].constData();
}

// A root left half made by a program killed while it made it goes at the next
// start; one another program is making now, or has just begun, stays.
TEST(SharedEngineTest, HalfMadeRootsOfKilledProgramsGo)
{
    QTemporaryDir base;
    const auto made = [&](const QString& name, qint64 ageSeconds) {
        const QString path = base.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path + QStringLiteral("/intl")));
        const struct timeval then[2] = {{::time(nullptr) - ageSeconds, 0}, {::time(nullptr) - ageSeconds, 0}};
        EXPECT_EQ(::utimes(QFile::encodeName(path).constData(), then), 0);
        return path;
    };
    const QString stale = made(QStringLiteral("new-Ab12Cd"), 3600);
    const QString fresh = made(QStringLiteral("new-Ef34Gh"), 0);
    const QString making = made(QStringLiteral("new-Ij56Kl"), 3600);
    const int fd = ::open(QFile::encodeName(making).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_FALSE(fb::EngineRoot::ensureUnder(base.path(), fb::EngineRoot::sharedConfig()).isEmpty());
    ::close(fd);
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(fresh));
    EXPECT_TRUE(QFile::exists(making));
}

// A single-user shutdown is refused while anyone else is attached, whatever
// the user or lock folder; while it holds, another user's attachment is refused as shut
// down, and the database opens again once it is back online.
TEST(SharedEngineTest, AShutdownForOneKeepsEveryoneElseOut)
{
    testsupport::TempDatabase tmp(QStringLiteral("CREATE TABLE T (ID INTEGER);"));
    fb::ConnectParams teacher = tmp.params();
    teacher.user = QStringLiteral("TEACHER");
    fb::Services services({});
    {
        fb::Database other(teacher);
        other.connect();
        try {
            services.shutDownForOne(tmp.path());
            ADD_FAILURE() << "shut down under another user's attachment";
        } catch (const fb::Error& e) {
            EXPECT_TRUE(e.hasStatusCode(fb::status::ShutdownFailed)) << e.message().toStdString();
        }
    }
    {
        // Nor while a program of another lock folder, which the engine does not see, has it open.
        QTemporaryDir otherLock;
        Sharer holder(tmp.path(), 1, withLockFolder(otherLock.path()));
        ASSERT_EQ(holder.wrote(), "wrote") << holder.rest().constData();
        try {
            services.shutDownForOne(tmp.path());
            ADD_FAILURE() << "shut down under a program of another lock folder";
        } catch (const fb::Error& e) {
            EXPECT_TRUE(e.hasStatusCode(fb::status::AlreadyOpened)) << e.message().toStdString();
        }
        EXPECT_EQ(holder.read(), "read 1");
    }
    // Refused as shut down, with what to do: while the program that shut it
    // down holds it, wait; once that program is gone with the database still
    // shut, start the update again or ask the administrator.
    const auto refusal = [&] {
        fb::Database refused(teacher);
        try {
            refused.connect();
            ADD_FAILURE() << "another user attached to a database shut down for one";
        } catch (const fb::OpenError& e) {
            EXPECT_TRUE(e.hasStatusCode(fb::status::Shutdown)) << e.message().toStdString();
            return fb::openFailureText(e);
        }
        return QString();
    };
    services.shutDownForOne(tmp.path());
    QString said = refusal();
    EXPECT_TRUE(said.contains(QStringLiteral("закрыта для других программ на время её обновления или обслуживания")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Сейчас её держит программа этого компьютера: дождитесь"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("восстанавливают"))) << said.toStdString();
    {
        // A program of another lock folder, which the engine would let in as
        // the one attachment, is refused while the shutdown holds.
        QTemporaryDir otherLock;
        Sharer other(tmp.path(), 2, withLockFolder(otherLock.path()));
        const QString line = QString::fromUtf8(other.wrote());
        EXPECT_TRUE(line.contains(QStringLiteral("другой папкой блокировок"))) << line.toStdString();
    }
    services.bringOnline(tmp.path());
    fb::Database again(teacher);
    EXPECT_NO_THROW(again.connect());
    again.disconnect();

    { // shut down by a program that ended before it brought the database online
        fb::Services gone({});
        gone.shutDownForOne(tmp.path());
    }
    said = refusal();
    EXPECT_TRUE(said.contains(QStringLiteral("эта работа сейчас не идёт. Если обновление базы данных было прервано, "
                                             "запустите программу обновления снова")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("gfix -online"))) << said.toStdString();
    fb::Services({}).bringOnline(tmp.path());
    EXPECT_NO_THROW(again.connect());
}

// A database left shut down for one attachment by a program that ended
// before it brought it online (an update cut off in its script) lets in
// nobody who did not ask for it: SYSDBA, whom the engine would let in as the
// one attachment, is refused in words like everyone else, of this lock
// folder and of another one, and writes nothing. The attachment that takes
// such a database (the update runner's) gets in; once it is online again,
// every program opens it.
TEST(SharedEngineTest, ADatabaseLeftShutForOneLetsInOnlyTheOneThatTakesIt)
{
    testsupport::TempDatabase tmp(QStringLiteral("CREATE TABLE T (ID INTEGER);"));
    {
        fb::Services gone({});
        gone.shutDownForOne(tmp.path());
    }
    fb::Database sysdba(tmp.params());
    ASSERT_EQ(sysdba.params().user, QStringLiteral("SYSDBA"));
    try {
        sysdba.connect();
        ADD_FAILURE() << "SYSDBA let in to a database shut down for one";
    } catch (const fb::OpenError& e) {
        EXPECT_TRUE(e.hasStatusCode(fb::status::Shutdown)) << e.message().toStdString();
        const QString said = fb::openFailureText(e);
        EXPECT_TRUE(said.contains(QStringLiteral("закрыта для других программ на время её обновления или обслуживания")))
            << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("запустите программу обновления снова"))) << said.toStdString();
        EXPECT_FALSE(fb::holdsEngineText(said)) << said.toStdString();
        EXPECT_TRUE(e.details().contains(QStringLiteral("shutdown"))) << e.details().toStdString();
    }
    EXPECT_FALSE(sysdba.isConnected());
    EXPECT_FALSE(fb::isOpenInAProgram(tmp.path())) << "the refused attachment left its mark";
    for (const bool otherFolder : {false, true}) {
        SCOPED_TRACE(otherFolder ? "another lock folder" : "this lock folder");
        QTemporaryDir otherLock;
        Sharer program(tmp.path(), otherFolder ? 5 : 6,
                       otherFolder ? withLockFolder(otherLock.path()) : QProcessEnvironment::systemEnvironment());
        const QByteArray said = program.wrote();
        EXPECT_TRUE(said.contains("shutdown")) << said.constData();
        EXPECT_EQ(program.read(), "");
    }

    fb::Database runner(tmp.params());
    runner.setTakesShutDownForOne(true);
    ASSERT_NO_THROW(runner.connect());
    runner.disconnect();
    fb::Services({}).bringOnline(tmp.path());
    ASSERT_NO_THROW(sysdba.connect());
    fb::Transaction tr(sysdba);
    tr.start();
    EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 0);
    tr.commit();
}
