#include "Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace os {

QString Paths::programFile()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    // Without an application object (shared libraries, tools) ask the kernel.
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    return QString::fromLocal8Bit(buf, n);
}

QString Paths::programDir()
{
    return QFileInfo(programFile()).absolutePath();
}

QString Paths::systemDir()
{
    const QString env = qEnvironmentVariable("KESTROVA_SYSDIR");
    const QString dir = env.isEmpty() ? QStringLiteral("/etc/kestrova") : env;
    return QDir::cleanPath(dir);
}

QString Paths::tempDir()
{
    return QDir::cleanPath(QDir::tempPath());
}

QString Paths::userConfigDir()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/kestrova"));
}

QString findFileAnyCase(const QString& folder, const QString& fileName)
{
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return {};
    if (QFileInfo(dir.filePath(fileName)).isFile())
        return dir.absoluteFilePath(fileName);
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden);
    for (const QString& f : files)
        if (f.compare(fileName, Qt::CaseInsensitive) == 0)
            return dir.absoluteFilePath(f);
    return {};
}

} // namespace os
