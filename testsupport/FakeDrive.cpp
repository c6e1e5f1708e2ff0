/*
 * Answers drive queries from a list of made-up disks laid over ordinary folders, so that tests can
 * fill, swap, remove or disable them. A query makes its path absolute and looks for it with
 * diskOf(); a path under no disk goes to os::SystemDriveInfo. The calls that change a mounted disk
 * use disk() instead, which needs the mounted folder itself, not a path inside it. Device and
 * volume numbers come from two counters that only grow.
 */
#include "FakeDrive.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace testsupport {

namespace {
QString absolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The added slash keeps neighbours apart: /t/ab is not under /t/a, but /t/a/b is.
bool isUnder(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}
} // namespace

// Far above the ids the kernel gives real devices (major in the high bits of
// a small number), so that no fake disk shares one with a real disk.
constexpr qint64 kFirstFakeDevice = qint64(1) << 60;

FakeDrive::FakeDrive()
    : m_lastDevice(kFirstFakeDevice)
{
    os::setDriveInfo(this);
}

FakeDrive::~FakeDrive()
{
    os::setDriveInfo(nullptr);
}

void FakeDrive::mount(const QString& folder, qint64 capacity, bool removable)
{
    Disk d;
    d.folder = absolute(folder);
    d.capacity = capacity;
    d.removable = removable;
    d.device = ++m_lastDevice;
    d.volume = ++m_lastVolume;
    EXPECT_TRUE(QFileInfo(d.folder).isDir()) << "fake disk folder missing: " << d.folder.toStdString();
    m_disks.append(d);
}

void FakeDrive::setNotReady(const QString& folder, bool notReady)
{
    disk(folder).notReady = notReady;
}

QString FakeDrive::moveFiles(Disk& d, const QString& shelf)
{
    // Each disk counts its own swaps from 1, so two disks sharing a shelf would both ask for
    // disk1; the loop counts on until the name is unused.
    QString taken;
    do
        taken = QDir(shelf).filePath(QStringLiteral("disk%1").arg(++d.swaps));
    while (QFileInfo::exists(taken));
    QDir().mkpath(taken);
    const QStringList names = QDir(d.folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        EXPECT_TRUE(QFile::rename(QDir(d.folder).filePath(name), QDir(taken).filePath(name)));
    return taken;
}

QString FakeDrive::swapDisk(const QString& folder, const QString& shelf, Device device)
{
    Disk& d = disk(folder);
    const QString taken = moveFiles(d, shelf);
    // New changes both numbers, SameNumber only the volume, Same neither; so a swap under a reused
    // device number shows in volumeId() alone.
    if (device == Device::New)
        d.device = ++m_lastDevice;
    if (device != Device::Same)
        d.volume = ++m_lastVolume;
    return taken;
}

QString FakeDrive::takeOut(const QString& folder, const QString& shelf)
{
    Disk& d = disk(folder);
    const QString taken = moveFiles(d, shelf);
    // A copy, because removeIf() shifts and destroys list elements while the predicate runs, and d
    // refers to one of them.
    const QString path = d.folder;
    m_disks.removeIf([&](const Disk& x) { return x.folder == path; });
    return taken;
}

int FakeDrive::queries(const QString& folder) const
{
    const Disk* d = diskOf(folder);
    return d ? d->queries : 0;
}

qint64 FakeDrive::freeBytes(const QString& path) const
{
    const Disk* d = diskOf(path);
    if (!d)
        return os::SystemDriveInfo().freeBytes(path);
    ++d->queries;
    if (d->notReady)
        return -1;
    // Counted anew from the files on each call, subfolders included. A capacity of 1000 with 1200
    // bytes of files gives 0, not -200, as -1 stands for a failed query.
    qint64 used = 0;
    QDirIterator it(d->folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        used += it.fileInfo().size();
    }
    return qMax<qint64>(0, d->capacity - used);
}

bool FakeDrive::isRemovable(const QString& path) const
{
    const Disk* d = diskOf(path);
    return d ? d->removable : os::SystemDriveInfo().isRemovable(path);
}

qint64 FakeDrive::deviceId(const QString& path) const
{
    const Disk* d = diskOf(path);
    if (!d)
        return os::SystemDriveInfo().deviceId(path);
    return d->notReady ? -1 : d->device;
}

QString FakeDrive::mountPoint(const QString& path) const
{
    const Disk* d = diskOf(path);
    if (!d)
        return os::SystemDriveInfo().mountPoint(path);
    return d->notReady ? QString() : d->folder;
}

QString FakeDrive::volumeId(const QString& path) const
{
    const Disk* d = diskOf(path);
    if (!d)
        return os::SystemDriveInfo().volumeId(path);
    return d->notReady ? QString() : QStringLiteral("fake %1").arg(d->volume);
}

const FakeDrive::Disk* FakeDrive::diskOf(const QString& path) const
{
    const QString p = absolute(path);
    for (const Disk& d : m_disks)
        if (isUnder(p, d.folder))
            return &d;
    return nullptr;
}

FakeDrive::Disk& FakeDrive::disk(const QString& folder)
{
    const QString p = absolute(folder);
    for (Disk& d : m_disks)
        if (d.folder == p)
            return d;
    ADD_FAILURE() << "no fake disk mounted at " << p.toStdString();
    // The test failure is already recorded; the shared dummy only gives callers a valid reference
    // to go on with.
    static Disk none;
    return none;
}

} // namespace testsupport
