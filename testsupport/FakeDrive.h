#pragma once

#include "DriveInfo.h"

#include <QList>
#include <QString>

namespace testsupport {

// A drive-information double for tests. While it lives it replaces
// os::driveInfo(). Folders "mounted" on it behave as small disks: the free room
// is the capacity minus the bytes of the files in the folder, so writing a part
// really fills the disk. swapDisk() takes the disk out (its files move to a
// fresh folder, returned) and puts an empty one of the same size in its place;
// takeOut() leaves the folder a plain one on the disk beneath. Every disk has
// a device id of its own. Paths outside every mounted folder go to the real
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
    // again (as when the user presses OK without changing disks).
    enum class Device { New, Same };
    QString swapDisk(const QString& folder, const QString& shelf, Device device = Device::New);
    // Moves the disk's files to a new folder under `shelf` and returns it; the
    // folder is no disk of this double any more.
    QString takeOut(const QString& folder, const QString& shelf);

    // How many free-room queries the disk answered.
    int queries(const QString& folder) const;

    qint64 freeBytes(const QString& path) const override;
    bool isRemovable(const QString& path) const override;
    qint64 deviceId(const QString& path) const override;

private:
    struct Disk
    {
        QString folder; // absolute, no trailing separator
        qint64 capacity = 0;
        bool removable = true;
        bool notReady = false;
        qint64 device = 0;
        int swaps = 0;
        mutable int queries = 0;
    };
    const Disk* diskOf(const QString& path) const;
    Disk& disk(const QString& folder);
    QString moveFiles(Disk& d, const QString& shelf);

    QList<Disk> m_disks;
    qint64 m_lastDevice;
};

} // namespace testsupport
