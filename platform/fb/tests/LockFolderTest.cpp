/*
 * Checks which lock folder a program uses when an ordinary user starts it, and whether it can then
 * open an embedded database. The test, running as root, creates the database and gives it to
 * another user, then starts a child program under that user once for each environment in a table.
 * The child reports on standard output: first whether it connected, last the lock folder it used.
 * Folders and their rights have to be ready before the child starts, since it cannot change what
 * root owns.
 */
#include "platform/fb/Database.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kUser = 2003; // in no group, the firebird group least of all

// A failed ASSERT leaves just this helper, not the calling test, which goes on after it.
void giveTo(const QString& path, uid_t uid, mode_t mode)
{
    const QByteArray p = QFile::encodeName(path);
    ASSERT_EQ(::chown(p.constData(), uid, uid), 0) << p.constData();
    ASSERT_EQ(::chmod(p.constData(), mode), 0) << p.constData();
}

} // namespace

// A program started straight from a desktop menu has no FIREBIRD_LOCK, and the
// engine's default lock folder is closed to users outside the firebird group.
TEST(LockFolderTest, AProgramStartedByAnOrdinaryUserOpensAnEmbeddedDatabase)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "running the program as another user needs root";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // QTemporaryDir makes the folder for its owner alone; without 0755 the child could not reach
    // the database inside it.
    giveTo(dir.path(), 0, 0755);
    fb::ConnectParams params;
    params.databaseName = dir.filePath(QStringLiteral("school.fdb"));
    fb::Database::create(params, 8192, false);
    giveTo(params.databaseName, kUser, 0600);
    const QString runtime = dir.filePath(QStringLiteral("run"));
    const QString temp = dir.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(runtime) && QDir().mkpath(temp));
    giveTo(runtime, kUser, 0700);
    // Writable by everyone with the sticky bit, as a shared temporary folder usually is.
    giveTo(temp, 0, 01777);

    const struct
    {
        const char* what;
        QString runtimeDir; // XDG_RUNTIME_DIR, empty: unset
        QString lock;       // FIREBIRD_LOCK, empty: unset
        QString used;       // the lock folder the program uses
        bool connects;
    } cases[] = {
        {"runtime folder", runtime, {}, runtime + QStringLiteral("/kestrova-firebird"), true},
        {"no runtime folder", {}, {}, temp + QStringLiteral("/kestrova-firebird-%1").arg(kUser), true},
        {"a lock folder set is kept", runtime, QStringLiteral("/tmp/firebird"), QStringLiteral("/tmp/firebird"),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("FIREBIRD_LOCK"));
        env.remove(QStringLiteral("FIREBIRD")); // this process's root is its user's
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.insert(QStringLiteral("TMPDIR"), temp);
        env.insert(QStringLiteral("HOME"), runtime);
        if (!c.runtimeDir.isEmpty())
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), c.runtimeDir);
        if (!c.lock.isEmpty())
            env.insert(QStringLiteral("FIREBIRD_LOCK"), c.lock);
        QProcess child;
        child.setProcessEnvironment(env);
        // Runs in the child before the program is loaded. The groups go first and the user last,
        // because after setuid the process may no longer change its groups. A failure ends it with
        // 3, which the exit code check reports.
        child.setChildProcessModifier([] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kUser) != 0 || ::setuid(kUser) != 0)
                ::_exit(3);
        });
        child.start(QStringLiteral(KESTROVA_SIGNAL_CHILD), {params.databaseName, QStringLiteral("--once")});
        ASSERT_TRUE(child.waitForFinished(60000));
        ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().constData();
        const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
        ASSERT_GE(lines.size(), 2); // the error may take several lines
        EXPECT_EQ(lines.first() == "connected", c.connects) << lines.first().constData();
        EXPECT_EQ(QFile::decodeName(lines.last()), c.used);
        if (c.connects) {
            // The folder must belong to the child's user and be closed to all others.
            struct stat st{};
            ASSERT_EQ(::stat(QFile::encodeName(c.used).constData(), &st), 0);
            EXPECT_EQ(st.st_uid, kUser);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        }
    }
}
