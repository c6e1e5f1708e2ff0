/*
 * Works out the suite's folders from the running executable, the environment and Qt, and finds
 * files regardless of letter case. The only state kept here is the fallback private folder,
 * guarded by a mutex, so a changed KESTROVA_SYSDIR or XDG_CONFIG_HOME shows in the next call. Only
 * privateTempDir creates anything on disk.
 */
#include "Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <QMutex>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace os {

QString Paths::programFile()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    // Without an application object (shared libraries, tools) ask the kernel.
    char buf[4096];
    // readlink writes no terminating zero, so the length n marks the end of the name.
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

namespace {

// A real folder of this user that no other account may enter.
bool isOwnPrivateFolder(const QByteArray& path)
{
    // lstat does not follow a link, so a link fails S_ISDIR. The mask 077 refuses any group or
    // other permission: 0700 passes, 0750 does not.
    struct stat st{};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
           && (st.st_mode & 077) == 0;
}

} // namespace

QString Paths::privateTempDir()
{
    static QMutex mutex;
    static QString made; // the folder this process made for itself
    const QMutexLocker lock(&mutex);
    const QString usual = tempDir() + QStringLiteral("/kestrova-%1").arg(::geteuid());
    // The result of mkdir is ignored, as the folder may exist from an earlier run; the check that
    // follows decides.
    const QByteArray name = QFile::encodeName(usual);
    (void)::mkdir(name.constData(), 0700);
    if (isOwnPrivateFolder(name))
        return usual;
    // Checked again on each call: a folder deleted meanwhile is replaced by a new one.
    if (!made.isEmpty() && isOwnPrivateFolder(QFile::encodeName(made)))
        return made;
    // mkdtemp overwrites the X's in place, so pattern then holds the real name.
    QByteArray pattern = name + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return {};
    made = QFile::decodeName(pattern);
    return made;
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
    // An exact match wins over names that differ only in case.
    if (QFileInfo(dir.filePath(fileName)).isFile())
        return dir.absoluteFilePath(fileName);
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden);
    for (const QString& f : files)
        if (f.compare(fileName, Qt::CaseInsensitive) == 0)
            return dir.absoluteFilePath(f);
    return {};
}

} // namespace os
