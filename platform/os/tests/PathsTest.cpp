#include "platform/os/Paths.h"
#include "testsupport/EnvGuard.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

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
    EXPECT_TRUE(os::Paths::programFile().startsWith(os::Paths::programDir() + QLatin1Char('/')));
}
