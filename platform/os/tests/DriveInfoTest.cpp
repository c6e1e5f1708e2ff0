/*
 * Checks SystemDriveInfo against QStorageInfo, a temporary folder and, where it is mounted, /proc.
 * Paths that do not exist must give -1, false or an empty string, not an error. The last test puts
 * FixedDrive in place through setDriveInfo, asks through driveInfo() and takes it out again.
 */
#include "platform/os/DriveInfo.h"

#include <QDir>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(DriveInfo, FreeRoomMatchesTheFileSystem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const qint64 free = os::SystemDriveInfo().freeBytes(dir.path());
    // Read right after the first figure, as whatever is written in between eats into the 64 MiB
    // allowed.
    const qint64 expected = QStorageInfo(dir.path()).bytesAvailable();
    ASSERT_GE(free, 0);
    // Other processes write meanwhile: allow a few MB of drift.
    EXPECT_NEAR(static_cast<double>(free), static_cast<double>(expected), 64.0 * 1024 * 1024);
    // A file's path reports the disk it lies on.
    QFile f(dir.filePath(QStringLiteral("x")));
    // The file has to exist before it is asked about, since a missing path gives -1.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_GE(os::SystemDriveInfo().freeBytes(f.fileName()), 0);
}

TEST(DriveInfo, DeviceIdTellsFileSystemsApart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    os::SystemDriveInfo real;
    const qint64 id = real.deviceId(dir.path());
    ASSERT_GE(id, 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    EXPECT_EQ(real.deviceId(dir.filePath(QStringLiteral("sub"))), id);
    // /proc is a file system of its own wherever it is mounted.
    if (QStorageInfo(QStringLiteral("/proc")).isValid()) {
        EXPECT_NE(real.deviceId(QStringLiteral("/proc")), id);
    }
}

TEST(DriveInfo, MountPointAndVolumeOfAFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    const QString sub = dir.filePath(QStringLiteral("sub"));
    os::SystemDriveInfo real;
    const QString mount = real.mountPoint(sub);
    ASSERT_FALSE(mount.isEmpty());
    // The root is compared apart, because adding a slash to "/" would give "//", which the path
    // does not start with. The canonical path is used as the temporary folder may be reached
    // through a link.
    EXPECT_TRUE(mount == QLatin1String("/") || QDir(sub).canonicalPath().startsWith(mount + u'/')) << mount.toStdString();
    EXPECT_EQ(real.mountPoint(dir.path()), mount);
    EXPECT_FALSE(real.volumeId(sub).isEmpty());
    EXPECT_EQ(real.volumeId(sub), real.volumeId(dir.path()));
    if (QStorageInfo(QStringLiteral("/proc")).isValid()) {
        EXPECT_EQ(real.mountPoint(QStringLiteral("/proc/self")), QStringLiteral("/proc"));
        EXPECT_NE(real.volumeId(QStringLiteral("/proc")), real.volumeId(sub));
    }
    EXPECT_TRUE(real.mountPoint(dir.filePath(QStringLiteral("no/such"))).isEmpty());
    EXPECT_TRUE(real.volumeId(dir.filePath(QStringLiteral("no/such"))).isEmpty());
}

TEST(DriveInfo, MissingPathIsNotReadyAndFixed)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("no/such/folder"));
    os::SystemDriveInfo real;
    EXPECT_EQ(real.freeBytes(missing), -1);
    // An empty path counts as missing and is not taken for the current folder.
    EXPECT_EQ(real.freeBytes(QString()), -1);
    EXPECT_FALSE(real.isRemovable(missing));
    EXPECT_EQ(real.deviceId(missing), -1);
    // Memory file systems have no block device behind them.
    if (QStorageInfo(QStringLiteral("/proc")).isValid()) {
        EXPECT_FALSE(real.isRemovable(QStringLiteral("/proc")));
    }
}

namespace {
// Gives the same answers for whatever path is asked, so a result shows whether the replacement was
// used.
struct FixedDrive : os::DriveInfo
{
    qint64 freeBytes(const QString&) const override { return 1234; }
    bool isRemovable(const QString&) const override { return true; }
    qint64 deviceId(const QString&) const override { return 7; }
    QString mountPoint(const QString&) const override { return QStringLiteral("/"); }
    QString volumeId(const QString&) const override { return QStringLiteral("7"); }
};
} // namespace

TEST(DriveInfo, ReplacementIsUsedUntilRemoved)
{
    FixedDrive fixed;
    // The object lives on the test's stack, so it must be taken out again before the test ends.
    os::setDriveInfo(&fixed);
    EXPECT_EQ(os::driveInfo().freeBytes(QStringLiteral("/")), 1234);
    // A null pointer brings the system's answers back. File systems count free room in whole
    // blocks, so 1234 is no figure they would give.
    os::setDriveInfo(nullptr);
    EXPECT_NE(os::driveInfo().freeBytes(QStringLiteral("/")), 1234);
}
