#pragma once

#include <QString>

namespace fb::detail {

// The embedded engine's processes coordinate through their lock folder
// alone: two in the shared mode that use different folders (another user's,
// or one started without XDG_RUNTIME_DIR) would both open a database and
// overwrite each other's pages. So each local attachment marks its file
// with a shared lock of a byte far beyond any data, at an offset that stands
// for its lock folder, and an attachment is refused while a byte of another
// folder is marked. The locks belong to the open file (OFD locks), never to
// the engine's own descriptors, and go when the mark is released or the
// process ends.
class LockFolderMark
{
public:
    // Marks the file of a local database name; does nothing for a server's
    // name or a file that cannot be opened (the engine then says why).
    // Throws Error with the engine's "already opened" code and
    // status::OtherLockFolder, its text the suite's own in Russian, when a
    // process of another lock folder has the file open.
    explicit LockFolderMark(const QString& databaseName);
    ~LockFolderMark();
    LockFolderMark(const LockFolderMark&) = delete;
    LockFolderMark& operator=(const LockFolderMark&) = delete;

private:
    int m_fd = -1;
};

// The refusal's own sentence: the file and this program's lock folder.
QString otherLockFolderText(const QString& databaseName);

// A database name that is a file of this computer opened by the embedded
// engine, not a server's "host:/path".
bool isLocal(const QString& name);

// True when a process of any lock folder, this one included, has marked the
// local file: a program of the suite has it open.
bool anyLockFolderMark(const QString& fileName);

} // namespace fb::detail
