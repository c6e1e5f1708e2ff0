/*
 * Checks how the program's folders follow from the environment, the running executable and the
 * effective user. Variables are set through a scoped EnvGuard before a path is asked for. The
 * system folder is asked for under two settings in one process, so an answer kept from the first
 * call would fail the second.
 */
#include "platform/os/Paths.h"
#include "testsupport/EnvGuard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using testsupport::EnvGuard;

TEST(Paths, SystemDirIsEtcUnlessTheEnvironmentNamesAnother)
{
    {
        EnvGuard env("KESTROVA_SYSDIR", QByteArray());
        EXPECT_EQ(os::Paths::systemDir(), QStringLiteral("/etc/kestrova"));
    }
    {
        EnvGuard env("KESTROVA_SYSDIR", "/tmp/some//where/");
        EXPECT_EQ(os::Paths::systemDir(), QStringLiteral("/tmp/some/where"));
    }
}

TEST(Paths, UserConfigDirFollowsXdg)
{
    EnvGuard env("XDG_CONFIG_HOME", "/tmp/cfg-home");
    EXPECT_EQ(os::Paths::userConfigDir(), QStringLiteral("/tmp/cfg-home/kestrova"));
}

TEST(Paths, ProgramFileIsTheRunningExecutable)
{
    EXPECT_EQ(os::Paths::programFile(), QCoreApplication::applicationFilePath());
    // The added slash keeps a folder that merely shares the prefix from passing: "/opt/app2/x"
    // does not start with "/opt/app/".
    EXPECT_TRUE(os::Paths::programFile().startsWith(os::Paths::programDir() + QLatin1Char('/')));
}

// The user's own folder of the temporary folder: made owner-only; a name
// another account took first, a link, or a folder open to others is passed
// over for a folder of a new name, the user's alone as well.
TEST(Paths, PrivateTempDirIsTheUsersAloneWhoeverTookTheNameFirst)
{
    QTemporaryDir tmp;
    EnvGuard env("TMPDIR", tmp.path().toLocal8Bit());
    const QString usual = tmp.filePath(QStringLiteral("kestrova-%1").arg(::geteuid()));
    const auto isPrivate = [](const QString& path) {
        struct stat st{};
        // lstat looks at the link itself, so a link to a private folder does not count as one.
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode)
               && st.st_uid == ::geteuid() && (st.st_mode & 0777) == 0700;
    };
    EXPECT_EQ(os::Paths::privateTempDir(), usual);
    EXPECT_TRUE(isPrivate(usual));
    EXPECT_EQ(os::Paths::privateTempDir(), usual); // found again as it is

    struct Case
    {
        const char* name;
        // An ASSERT in here leaves only the lambda; the loop below still goes on to its checks.
        std::function<void()> take;
    };
    const QString elsewhere = tmp.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    std::vector<Case> cases = {
        {"a link to another folder", [&] { ASSERT_TRUE(QFile::link(elsewhere, usual)); }},
        {"a folder others may enter",
         [&] {
             ASSERT_TRUE(QDir().mkpath(usual));
             // Set explicitly, because the umask narrows the mode a new folder gets.
             ASSERT_EQ(::chmod(QFile::encodeName(usual).constData(), 0777), 0);
         }},
    };
    if (::geteuid() == 0) // another account's folder takes root to make
        cases.push_back({"another account's folder", [&] {
                             ASSERT_TRUE(QDir().mkpath(usual));
                             // With the mode already right, only the owner gives a reason to pass
                             // this folder over.
                             ASSERT_EQ(::chmod(QFile::encodeName(usual).constData(), 0700), 0);
                             ASSERT_EQ(::chown(QFile::encodeName(usual).constData(), 65534, 65534), 0);
                         }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away a link without touching its target, but fails on a folder, which the next
        // line clears. The first round starts with the real folder made above.
        QFile::remove(usual);
        QDir(usual).removeRecursively();
        c.take();
        const QString own = os::Paths::privateTempDir();
        EXPECT_NE(own, usual);
        EXPECT_TRUE(own.startsWith(usual + QLatin1Char('-'))) << own.toStdString();
        EXPECT_TRUE(isPrivate(own));
        // Nothing may have been created through the link.
        EXPECT_TRUE(QDir(elsewhere).isEmpty());
    }
}
