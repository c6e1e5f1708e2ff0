#pragma once

#include <QString>

namespace os {

// What the suite asks of the disk that holds a path: the free room, whether
// the medium can be taken out and which device it is. Replaces the Windows drive queries (free bytes
// available to the caller, "device not ready", removable drive type); tests
// install a fake small disk through setDriveInfo().
class DriveInfo
{
public:
    virtual ~DriveInfo();

    // The bytes the current user may still write on the file system that holds
    // `path`, or -1 when it cannot be queried (the medium is missing or the path
    // does not exist): callers read -1 as "device not ready".
    virtual qint64 freeBytes(const QString& path) const = 0;
    // True when the file system that holds `path` lies on removable media.
    virtual bool isRemovable(const QString& path) const = 0;
    // The device of the file system that holds `path`, or -1 when the path
    // cannot be queried. Two paths with one id lie on the same disk: a folder
    // whose disk was taken out reads as the disk under its mount point.
    virtual qint64 deviceId(const QString& path) const = 0;
    // The folder where the file system that holds `path` is mounted ("/" for
    // the system's own), or empty when the path cannot be queried. A folder
    // whose disk was taken out lies on the file system beneath its mount point.
    virtual QString mountPoint(const QString& path) const = 0;
    // What tells one medium from another: it changes when the disk is changed,
    // also when the new one gets the device number of the old one (a card
    // reader, the same USB port). Empty when the path cannot be queried.
    virtual QString volumeId(const QString& path) const = 0;
};

// The real disks: statvfs() of the path for the free room, the kernel's
// "removable" attribute of the block device that holds the mount.
class SystemDriveInfo : public DriveInfo
{
public:
    qint64 freeBytes(const QString& path) const override;
    bool isRemovable(const QString& path) const override;
    qint64 deviceId(const QString& path) const override;
    QString mountPoint(const QString& path) const override;
    // The file system's UUID (a FAT disk's serial number) where the system
    // lists it, the mount's id and the device.
    QString volumeId(const QString& path) const override;
};

// The process's drive information: SystemDriveInfo unless replaced.
DriveInfo& driveInfo();
// Replaces it (not owned); nullptr restores the real disks.
void setDriveInfo(DriveInfo* replacement);

} // namespace os
