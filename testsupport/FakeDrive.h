#pragma once

#include "platform/os/DriveInfo.h"

#include <QList>
#include <QString>

namespace testsupport {

// A drive-information double for tests. While it lives it replaces
// os::driveInfo(). Folders "mounted" on it behave as small disks: the free room
// is the capacity minus the bytes of the files in the folder, so writing a part
// really fills the disk. swapDisk() takes the disk out (its files move to a
// fresh folder, returned) and puts an empty one of the same size in its place;
// takeOut() leaves the folder a plain one on the disk beneath. Every disk has
// a device id and a volume of its own, and its folder is its mount point. Paths outside every mounted folder go to the real
// disks.
class FakeDrive : public os::DriveInfo
{
public:
    FakeDrive();
    ~FakeDrive() override;

    FakeDrive(const FakeDrive&) = delete;
    FakeDrive& operator=(const FakeDrive&) = delete;

    // Makes `folder` (which must exist) a disk of `capacity` bytes.
    void mount(const QString& folder, qint64 capacity, bool removable = true);
    // Queries of the disk fail (-1, "device not ready") while set.
    void setNotReady(const QString& folder, bool notReady);
    // Moves the disk's files to a new folder under `shelf` and returns it. The
    // disk put in is another device unless `device` says it is the same one
    // again (as when the user presses OK without changing disks), or another
    // disk that the system gives the old one's device number.
    enum class Device { New, Same, SameNumber };
    QString swapDisk(const QString& folder, const QString& shelf, Device device = Device::New);
    // Moves the disk's files to a new folder under `shelf` and returns it; the
    // folder is no disk of this double any more.
    QString takeOut(const QString& folder, const QString& shelf);

    // How many free-room queries the disk answered.
    int queries(const QString& folder) const;

    qint64 freeBytes(const QString& path) const override;
    bool isRemovable(const QString& path) const override;
    qint64 deviceId(const QString& path) const override;
    QString mountPoint(const QString& path) const override;
    QString volumeId(const QString& path) const override;

private:
    struct Disk
    {
        QString folder; // absolute, no trailing separator
        qint64 capacity = 0;
        bool removable = true;
        bool notReady = false;
        qint64 device = 0;
        qint64 volume = 0;
        int swaps = 0;
        mutable int queries = 0;
    };
    const Disk* diskOf(const QString& path) const;
    Disk& disk(const QString& folder);
    QString moveFiles(Disk& d, const QString& shelf);

    QList<Disk> m_disks;
    qint64 m_lastDevice;
    qint64 m_lastVolume = 0;
};

} // namespace testsupport
