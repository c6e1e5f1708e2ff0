/*
 * Builds a temporary Firebird root folder and the environment that points a child process at it.
 * The constructor does all the work on disk; the other methods only derive paths, settings and
 * variables.
 */
#include "FirebirdRoot.h"

#include "platform/fb/EngineRoot.h"

#include <QDir>

#include <stdexcept>

namespace testsupport {

QString FirebirdRoot::systemLibDir()
{
    return fb::EngineRoot::systemDir();
}

QStringList FirebirdRoot::udfConfig(const QString& udfDir)
{
    return {QStringLiteral("UdfAccess = Restrict %1").arg(udfDir)};
}

FirebirdRoot::FirebirdRoot(const QStringList& configLines)
    : m_dir(QDir::tempPath() + QStringLiteral("/kestrova-fbroot-XXXXXX"))
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a private Firebird root");
    fb::EngineRoot::build(m_dir.path(), configLines);
    const QDir root(m_dir.path());
    root.mkpath(QStringLiteral("lock"));
    root.mkpath(QStringLiteral("tmp"));
}

QString FirebirdRoot::configFile() const
{
    return m_dir.filePath(QStringLiteral("firebird.conf"));
}

QProcessEnvironment FirebirdRoot::environment() const
{
    // Starts from the test's own environment, so PATH and the like survive; insert() replaces a
    // FIREBIRD value already set there, such as one for a shared root.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), m_dir.path());
    env.insert(QStringLiteral("FIREBIRD_LOCK"), m_dir.filePath(QStringLiteral("lock")));
    env.insert(QStringLiteral("FIREBIRD_TMP"), m_dir.filePath(QStringLiteral("tmp")));
    return env;
}

} // namespace testsupport
