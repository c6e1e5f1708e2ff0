/*
 * Checks that os::SiteSecrets gives its built-in values until the site's environment variables
 * replace them.
 */
#include "platform/os/SiteSecrets.h"

#include "testsupport/EnvGuard.h"

#include <gtest/gtest.h>

TEST(SiteSecrets, BuiltInValuesUnlessTheSiteSetsThem)
{
    {
        // The inner scope ends these guards before the second pair sets the same variables.
        testsupport::EnvGuard key(os::SiteSecrets::ProgramKeyVariable, QByteArray());
        testsupport::EnvGuard password(os::SiteSecrets::SysdbaPasswordVariable, "");
        EXPECT_EQ(os::SiteSecrets::programKey(), os::SiteSecrets::defaultProgramKey());
        EXPECT_EQ(os::SiteSecrets::programKey().size(), 49);
        EXPECT_EQ(os::SiteSecrets::sysdbaPassword(), QStringLiteral("quintabel"));
    }
    // Set as UTF-8 bytes, so the Cyrillic text matches only if it is decoded as UTF-8.
    testsupport::EnvGuard key(os::SiteSecrets::ProgramKeyVariable, QStringLiteral("ключ сайта").toUtf8());
    testsupport::EnvGuard password(os::SiteSecrets::SysdbaPasswordVariable, "s1te");
    EXPECT_EQ(os::SiteSecrets::programKey(), QStringLiteral("ключ сайта"));
    EXPECT_EQ(os::SiteSecrets::sysdbaPassword(), QStringLiteral("s1te"));
}
