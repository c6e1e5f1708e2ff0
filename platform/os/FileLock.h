#pragma once

#include <QString>

namespace os {

// An exclusive flock() on a file, held for the life of the object; the kernel
// drops it when the holder dies, so no stale lock can block the others.
// Files that are replaced by a rename on every save (ini files) are locked on
// the file itself: a waiter that gets the lock on a file renamed away
// meanwhile takes the lock again on the file that now has the name, so every
// read-change-write starts from the latest contents.
class FileLock
{
public:
    // Creates the file with `mode` (less the umask) when it is missing.
    // Gives up after about ten seconds of waiting; check ok() and error().
    explicit FileLock(const QString& fileName, unsigned mode = 0666);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool ok() const { return m_fd >= 0; }
    QString error() const { return m_error; }
    // Why the file did not open (an errno value); 0 when another program
    // held the lock too long or nothing failed.
    int errorCode() const { return m_errorCode; }
    bool busy() const { return !ok() && m_errorCode == 0; }

private:
    int m_fd = -1;
    QString m_error;
    int m_errorCode = 0;
};

} // namespace os
