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
