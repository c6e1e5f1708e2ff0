#pragma once

// Files that hold a database's data (backups, archives of them, data packets,
// exports, logs that name the data) are its users' alone: written owner-only
// whatever the umask, or for the database's group where that group is meant
// to share the database. The rights are given as the file is created (or, for
// a file that is there already, before a byte of the new content is written),
// never afterwards, so that no other account can open it while it holds data.

#include <QIODevice>
#include <QString>

#include <sys/types.h>

class QFileDevice;

namespace os {

// Owner: 0600 files, 0700 folders. group(g): 0660 files, 0770 folders of
// the group g.
struct DataSharing
{
    static const DataSharing Owner;
    static DataSharing group(gid_t id) { return {true, id}; }

    bool shared = false;
    gid_t groupId = gid_t(-1);

    friend bool operator==(const DataSharing&, const DataSharing&) = default;
};
inline constexpr DataSharing DataSharing::Owner{};

mode_t dataFileMode(DataSharing sharing);
mode_t dataFolderMode(DataSharing sharing);

// Data keeps the sharing of where it comes from or goes: the group of a file
// (a database, a backup) that its group may write when that is not the
// user's own group (a school's shared group), or of the folder of a name not
// there yet when the folder is set up for such a group (group-writable,
// set-group-ID); Owner otherwise, and for a name that is no file of this
// computer.
DataSharing dataSharingOf(const QString& path);

// Opens a QFile or a QSaveFile for writing with those rights; false when it
// does not open (the device's error string says why).
bool openDataFile(QFileDevice& file, QIODevice::OpenMode mode, DataSharing sharing = DataSharing::Owner);

// The same for a descriptor: open(2) of path with flags (O_CREAT is added) and
// the rights; -1 with errno set on failure.
int openDataFile(const QString& path, int flags, DataSharing sharing = DataSharing::Owner);

// Gives an existing file the rights, or makes it empty with them, so that a
// writer that keeps the rights of the file it finds (the engine's backup,
// libzip) writes its data under them. True when the file was made here.
bool prepareDataFile(const QString& path, DataSharing sharing, bool& made);

// Gives the rights to a file that another program wrote where no other
// account can reach it (a private temporary folder), before it moves out.
void giveDataRights(const QString& path, DataSharing sharing = DataSharing::Owner);

// Makes a folder and the missing ones above it, each made with the folder
// rights; folders that are there are left as they are.
bool makeDataFolder(const QString& path, DataSharing sharing = DataSharing::Owner);

} // namespace os
