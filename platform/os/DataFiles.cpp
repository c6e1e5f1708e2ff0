#include "DataFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace os {
namespace {

// A file system without rights of its own (a FAT memory stick) refuses the
// change or ignores it: its mount options decide, and the file is written
// all the same. A file of another user that ours may write keeps its rights.
void giveRights(int fd, DataSharing sharing)
{
    if (sharing.shared)
        (void)::fchown(fd, uid_t(-1), sharing.groupId);
    (void)::fchmod(fd, dataFileMode(sharing));
}

} // namespace

mode_t dataFileMode(DataSharing sharing)
{
    return sharing.shared ? 0660 : 0600;
}

mode_t dataFolderMode(DataSharing sharing)
{
    return sharing.shared ? 0770 : 0700;
}

DataSharing dataSharingOf(const QString& path)
{
    struct stat st{};
    const QString file = QFileInfo::exists(path) ? path : QFileInfo(path).absolutePath();
    if (path.isEmpty() || ::stat(QFile::encodeName(file).constData(), &st) != 0)
        return DataSharing::Owner;
    // A folder is a group's when it hands its group on to what is made in
    // it (set-group-ID), as folders set up for sharing do; /tmp is no group's.
    const bool groupsOwn = (st.st_mode & S_IWGRP) && st.st_gid != ::getgid()
                           && (S_ISREG(st.st_mode) || (S_ISDIR(st.st_mode) && (st.st_mode & S_ISGID)));
    return groupsOwn ? DataSharing::group(st.st_gid) : DataSharing::Owner;
}

bool openDataFile(QFileDevice& file, QIODevice::OpenMode mode, DataSharing sharing)
{
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (sharing.shared)
        permissions |= QFileDevice::ReadGroup | QFileDevice::WriteGroup;
    // A QSaveFile's temporary file is made with the rights of the file it
    // replaces; the change below comes before anything is written to it.
    auto* plain = qobject_cast<QFile*>(&file);
    if (!(plain ? plain->open(mode, permissions) : file.open(mode)))
        return false;
    giveRights(file.handle(), sharing);
    return true;
}

int openDataFile(const QString& path, int flags, DataSharing sharing)
{
    const mode_t rights = dataFileMode(sharing);
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CREAT, rights);
    if (fd < 0)
        return -1;
    giveRights(fd, sharing);
    return fd;
}

bool prepareDataFile(const QString& path, DataSharing sharing, bool& made)
{
    made = !QFileInfo::exists(path);
    const int fd = openDataFile(path, O_WRONLY | O_CLOEXEC | O_NOFOLLOW, sharing);
    if (fd < 0) {
        made = false;
        return false;
    }
    ::close(fd);
    return true;
}

void giveDataRights(const QString& path, DataSharing sharing)
{
    const QByteArray name = QFile::encodeName(path);
    if (sharing.shared)
        (void)::chown(name.constData(), uid_t(-1), sharing.groupId);
    (void)::chmod(name.constData(), dataFileMode(sharing));
}

bool makeDataFolder(const QString& path, DataSharing sharing)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(clean).isDir())
        return true;
    const QString parent = QFileInfo(clean).path();
    if (parent != clean && !makeDataFolder(parent, sharing))
        return false;
    const QByteArray name = QFile::encodeName(clean);
    const mode_t rights = dataFolderMode(sharing);
    if (::mkdir(name.constData(), rights) != 0)
        return errno == EEXIST && QFileInfo(clean).isDir();
    if (!sharing.shared)
        return true;
    // The umask may have taken the group's rights: a folder of the group,
    // which hands the group on to what is made in it.
    (void)::chown(name.constData(), uid_t(-1), sharing.groupId);
    return ::chmod(name.constData(), rights | S_ISGID) == 0;
}

} // namespace os
