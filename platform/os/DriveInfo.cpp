#include "DriveInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

namespace os {

DriveInfo::~DriveInfo() = default;

namespace {
DriveInfo* g_replacement = nullptr;

QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(QDir::toNativeSeparators(path));
}
} // namespace

qint64 SystemDriveInfo::freeBytes(const QString& path) const
{
    if (path.isEmpty())
        return -1;
    struct statvfs st;
    if (::statvfs(nativePath(path).constData(), &st) != 0)
        return -1;
    // f_bavail leaves out the blocks reserved for root, like the Windows
    // "free bytes available to the caller" figure.
    return static_cast<qint64>(st.f_bavail) * static_cast<qint64>(st.f_frsize);
}

bool SystemDriveInfo::isRemovable(const QString& path) const
{
    struct stat st;
    if (path.isEmpty() || ::stat(nativePath(path).constData(), &st) != 0)
        return false;
    // /sys/dev/block/<major>:<minor> leads to the device of the mount; a
    // partition has no attribute of its own, its disk (the parent) carries it.
    // File systems without a block device (tmpfs, overlay, network) are fixed.
    const QString link = QStringLiteral("/sys/dev/block/%1:%2")
                             .arg(major(st.st_dev))
                             .arg(minor(st.st_dev));
    QString device = QFileInfo(link).canonicalFilePath();
    if (device.isEmpty())
        return false;
    if (QFileInfo::exists(device + QStringLiteral("/partition")))
        device = QFileInfo(device).path();
    QFile attr(device + QStringLiteral("/removable"));
    if (!attr.open(QIODevice::ReadOnly))
        return false;
    return attr.readAll().trimmed() == "1";
}

qint64 SystemDriveInfo::deviceId(const QString& path) const
{
    struct stat st;
    if (path.isEmpty() || ::stat(nativePath(path).constData(), &st) != 0)
        return -1;
    return static_cast<qint64>(st.st_dev);
}

QString SystemDriveInfo::mountPoint(const QString& path) const
{
    QString current = QFileInfo(path).canonicalFilePath();
    struct stat st;
    if (current.isEmpty() || ::stat(QFile::encodeName(current).constData(), &st) != 0)
        return {};
    while (current != QLatin1String("/")) {
        const QString parent = QFileInfo(current).path();
        struct stat up;
        if (::stat(QFile::encodeName(parent).constData(), &up) != 0 || up.st_dev != st.st_dev)
            break;
        current = parent;
    }
    return current;
}

QString SystemDriveInfo::volumeId(const QString& path) const
{
    struct stat st;
    if (path.isEmpty() || ::stat(nativePath(path).constData(), &st) != 0)
        return {};
    QString id = QStringLiteral("%1:%2").arg(major(st.st_dev)).arg(minor(st.st_dev));
    // The device number alone comes back for the next card in the same reader.
    const QDir uuids(QStringLiteral("/dev/disk/by-uuid"));
    for (const QString& name : uuids.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        struct stat node;
        if (::stat(QFile::encodeName(uuids.filePath(name)).constData(), &node) == 0 && S_ISBLK(node.st_mode)
            && node.st_rdev == st.st_dev) {
            id += QStringLiteral(" uuid ") + name;
            break;
        }
    }
    // Lines of mountinfo: "id parent major:minor root mount-point ..."; the
    // last mount at the point is the one in place.
    const QString mount = mountPoint(path);
    QFile info(QStringLiteral("/proc/self/mountinfo"));
    QByteArray mountId;
    if (!mount.isEmpty() && info.open(QIODevice::ReadOnly)) {
        const QByteArray wanted = QFile::encodeName(mount).replace(' ', "\\040");
        for (const QByteArray& line : info.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() > 4 && fields[4] == wanted)
                mountId = fields[0];
        }
    }
    if (!mountId.isEmpty())
        id += QStringLiteral(" mount ") + QString::fromLatin1(mountId);
    struct statvfs vfs;
    if (::statvfs(nativePath(path).constData(), &vfs) == 0)
        id += QStringLiteral(" fsid %1").arg(static_cast<qulonglong>(vfs.f_fsid));
    return id;
}

DriveInfo& driveInfo()
{
    if (g_replacement)
        return *g_replacement;
    static SystemDriveInfo real;
    return real;
}

void setDriveInfo(DriveInfo* replacement)
{
    g_replacement = replacement;
}

} // namespace os
