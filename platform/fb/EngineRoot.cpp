#include "EngineRoot.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace fb {
namespace {

QDir systemIntl()
{
    return QDir(EngineRoot::systemDir() + QStringLiteral("/intl"));
}

// The system's settings without the keys of `lines`, then `lines`.
QByteArray configText(const QStringList& lines)
{
    QStringList ownKeys;
    for (const QString& line : lines)
        ownKeys << line.section(QLatin1Char('='), 0, 0).trimmed().toLower();
    QByteArray config;
    QFile system(EngineRoot::systemDir() + QStringLiteral("/firebird.conf"));
    if (system.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : system.readAll().split('\n')) {
            const QString key = QString::fromUtf8(line).section(QLatin1Char('='), 0, 0).trimmed().toLower();
            if (!ownKeys.contains(key))
                config += line + '\n';
        }
    }
    config += "# the settings of the Kestrova programs\n";
    for (const QString& line : lines)
        config += line.toUtf8() + '\n';
    return config;
}

const QString MakingPrefix = QStringLiteral("new-");

// A lock on a folder, held while this process makes a root in it: a folder
// nobody holds is no longer being made.
class FolderLock
{
public:
    explicit FolderLock(const QString& dir)
        : m_fd(::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    // Waits for nobody: false when another process holds it.
    bool take() { return m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0; }

private:
    int m_fd;
};

// Removes what a program killed while it made a root left under `base`: the
// half-made folders nobody holds that have not changed for a while (one just
// made is locked only a moment after it appears).
void removeStaleMakings(const QString& base)
{
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-60);
    const QFileInfoList made = QDir(base).entryInfoList({MakingPrefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot
                                                                                   | QDir::NoSymLinks | QDir::Hidden);
    for (const QFileInfo& dir : made) {
        if (dir.lastModified().toUTC() >= before)
            continue;
        FolderLock lock(dir.filePath());
        if (lock.take())
            QDir(dir.filePath()).removeRecursively();
    }
}

} // namespace

QString EngineRoot::systemDir()
{
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu/firebird/3.0", "/usr/lib/aarch64-linux-gnu/firebird/3.0",
                            "/usr/lib/firebird/3.0", "/opt/firebird"}) {
        if (QFileInfo::exists(QString::fromLatin1(dir) + QStringLiteral("/plugins")))
            return QString::fromLatin1(dir);
    }
    return QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0");
}

QStringList EngineRoot::sharedConfig()
{
    return {QStringLiteral("ServerMode = SuperClassic")};
}

void EngineRoot::build(const QString& dir, const QStringList& configLines)
{
    const QString lib = systemDir();
    const QDir root(dir);
    for (const char* entry : {"plugins", "lib", "firebird.msg", "plugins.conf", "fbtrace.conf"}) {
        const QString target = lib + QLatin1Char('/') + QLatin1String(entry);
        if (QFileInfo::exists(target) && !QFile::link(target, root.filePath(QLatin1String(entry))))
            throw std::runtime_error("cannot link " + std::string(entry) + " into a Firebird root");
    }
    root.mkpath(QStringLiteral("intl"));
    const QDir intl = systemIntl();
    for (const QString& name : intl.entryList(QDir::Files)) {
        if (!QFile::copy(intl.filePath(name), root.filePath(QStringLiteral("intl/") + name)))
            throw std::runtime_error("cannot copy the character sets into a Firebird root");
    }
    QFile databases(root.filePath(QStringLiteral("databases.conf")));
    if (!databases.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write databases.conf of a Firebird root");
    const QByteArray config = configText(configLines);
    QFile conf(root.filePath(QStringLiteral("firebird.conf")));
    if (!conf.open(QIODevice::WriteOnly) || conf.write(config) != config.size() || !conf.flush())
        throw std::runtime_error("cannot write firebird.conf of a Firebird root");
}

QString EngineRoot::ensureUnder(const QString& base, const QStringList& configLines)
{
    QCryptographicHash stamp(QCryptographicHash::Sha256);
    stamp.addData(systemDir().toUtf8());
    stamp.addData(configText(configLines));
    for (const QFileInfo& file : systemIntl().entryInfoList(QDir::Files)) {
        stamp.addData(file.fileName().toUtf8());
        stamp.addData(QByteArray::number(file.size()));
        stamp.addData(QByteArray::number(file.lastModified().toMSecsSinceEpoch()));
    }
    const QString root = base + QStringLiteral("/root-") + QString::fromLatin1(stamp.result().toHex().left(16));
    removeStaleMakings(base);
    if (QFileInfo::exists(root + QStringLiteral("/firebird.conf")))
        return root;

    // Made whole beside it and renamed into place, so that no program ever
    // starts on half a root; of two made at once the second one goes.
    QTemporaryDir made(base + u'/' + MakingPrefix + QStringLiteral("XXXXXX"));
    if (!made.isValid())
        return {};
    FolderLock making(made.path());
    making.take();
    try {
        build(made.path(), configLines);
    } catch (const std::runtime_error&) {
        return {};
    }
    if (std::rename(QFile::encodeName(made.path()).constData(), QFile::encodeName(root).constData()) == 0)
        made.setAutoRemove(false);
    return QFileInfo::exists(root + QStringLiteral("/firebird.conf")) ? root : QString();
}

} // namespace fb
