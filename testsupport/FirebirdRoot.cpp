#include "FirebirdRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace testsupport {

QString FirebirdRoot::systemLibDir()
{
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu/firebird/3.0", "/usr/lib/aarch64-linux-gnu/firebird/3.0",
                            "/usr/lib/firebird/3.0", "/opt/firebird"}) {
        if (QFileInfo::exists(QString::fromLatin1(dir) + QStringLiteral("/plugins")))
            return QString::fromLatin1(dir);
    }
    return QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0");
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
    const QString lib = systemLibDir();
    const QDir root(m_dir.path());
    for (const char* entry : {"plugins", "lib", "firebird.msg", "plugins.conf", "fbtrace.conf"}) {
        const QString target = lib + QLatin1Char('/') + QLatin1String(entry);
        if (QFileInfo::exists(target))
            QFile::link(target, root.filePath(QLatin1String(entry)));
    }
    // The character sets' module must really lie in the root: the engine looks
    // it up again by the name it was loaded from, and a link resolves to the
    // system's path, after which no character set but NONE is found.
    root.mkpath(QStringLiteral("intl"));
    const QDir intl(lib + QStringLiteral("/intl"));
    for (const QString& name : intl.entryList(QDir::Files)) {
        if (!QFile::copy(intl.filePath(name), root.filePath(QStringLiteral("intl/") + name)))
            throw std::runtime_error("cannot copy the character sets into a private Firebird root");
    }
    root.mkpath(QStringLiteral("lock"));
    root.mkpath(QStringLiteral("tmp"));
    QFile databases(root.filePath(QStringLiteral("databases.conf")));
    if (!databases.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write databases.conf of a private Firebird root");

    // The system's settings without the keys we set, then ours.
    QStringList ownKeys;
    for (const QString& line : configLines)
        ownKeys << line.section(QLatin1Char('='), 0, 0).trimmed().toLower();
    QByteArray config;
    QFile system(lib + QStringLiteral("/firebird.conf"));
    if (system.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : system.readAll().split('\n')) {
            const QString key = QString::fromUtf8(line).section(QLatin1Char('='), 0, 0).trimmed().toLower();
            if (!ownKeys.contains(key))
                config += line + '\n';
        }
    }
    config += "# private root of a test\n";
    for (const QString& line : configLines)
        config += line.toUtf8() + '\n';
    QFile conf(configFile());
    if (!conf.open(QIODevice::WriteOnly) || conf.write(config) != config.size())
        throw std::runtime_error("cannot write firebird.conf of a private Firebird root");
}

QString FirebirdRoot::configFile() const
{
    return m_dir.filePath(QStringLiteral("firebird.conf"));
}

QProcessEnvironment FirebirdRoot::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), m_dir.path());
    env.insert(QStringLiteral("FIREBIRD_LOCK"), m_dir.filePath(QStringLiteral("lock")));
    env.insert(QStringLiteral("FIREBIRD_TMP"), m_dir.filePath(QStringLiteral("tmp")));
    return env;
}

} // namespace testsupport
