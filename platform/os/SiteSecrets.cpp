/*
 * Looks up each secret in the environment on every call and caches nothing, so a variable changed
 * within the process counts from the next call.
 */
#include "SiteSecrets.h"

#include <QtGlobal>

namespace os {

namespace {

QString fromEnvironment(const char* name, const QString& fallback)
{
    const QString value = qEnvironmentVariable(name);
    // An unset variable gives a null string, which isEmpty also accepts.
    return value.isEmpty() ? fallback : value;
}

} // namespace

QString SiteSecrets::defaultProgramKey()
{
    return QStringLiteral("Rb4%Zq;Wn7!eT(8|pX#2)kV@u5_Lc&9{Gy,3]Mf.6~Jd+0jsж");
}

QString SiteSecrets::defaultSysdbaPassword()
{
    // From DefaultSysdbaPassword.txt.
    return QStringLiteral(SUITE_DEFAULT_SYSDBA_PASSWORD);
}

QString SiteSecrets::programKey()
{
    return fromEnvironment(ProgramKeyVariable, defaultProgramKey());
}

QString SiteSecrets::sysdbaPassword()
{
    return fromEnvironment(SysdbaPasswordVariable, defaultSysdbaPassword());
}

} // namespace os
