#include "SiteSecrets.h"

#include <gtest/gtest.h>

namespace {

// Sets an environment variable for one test and restores it afterwards.
class EnvGuard
{
public:
    explicit EnvGuard(const char* name) : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {}
    ~EnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

TEST(SiteSecrets, BuiltInValuesUnlessTheSiteSetsThem)
{
    EnvGuard key(os::SiteSecrets::ProgramKeyVariable);
    EnvGuard password(os::SiteSecrets::SysdbaPasswordVariable);

    qunsetenv(os::SiteSecrets::ProgramKeyVariable);
    qputenv(os::SiteSecrets::SysdbaPasswordVariable, "");
    EXPECT_EQ(os::SiteSecrets::programKey(), os::SiteSecrets::defaultProgramKey());
    EXPECT_EQ(os::SiteSecrets::programKey().size(), 49);
    EXPECT_EQ(os::SiteSecrets::sysdbaPassword(), QStringLiteral("quintabel"));

    qputenv(os::SiteSecrets::ProgramKeyVariable, QStringLiteral("ключ сайта").toUtf8());
    qputenv(os::SiteSecrets::SysdbaPasswordVariable, "s1te");
    EXPECT_EQ(os::SiteSecrets::programKey(), QStringLiteral("ключ сайта"));
    EXPECT_EQ(os::SiteSecrets::sysdbaPassword(), QStringLiteral("s1te"));
}
