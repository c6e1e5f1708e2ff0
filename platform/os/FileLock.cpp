/*
 * Takes an exclusive flock() by polling and keeps the open descriptor as the lock, which the
 * destructor's close releases. Once locked, the name must still lead to the same file, or the loop
 * opens it anew. On failure m_fd stays -1 and m_error holds the text.
 */
#include "FileLock.h"

#include "FileErrors.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

constexpr int kWaitMs = 10000;
constexpr int kStepMs = 5;

bool sameFile(int fd, const QByteArray& name)
{
    // Device and inode together identify a file; a name that is gone counts as different, so the
    // caller opens it again.
    struct stat open{}, named{};
    return ::fstat(fd, &open) == 0 && ::stat(name.constData(), &named) == 0 && open.st_dev == named.st_dev
        && open.st_ino == named.st_ino;
}

} // namespace

FileLock::FileLock(const QString& fileName, unsigned mode)
{
    const QByteArray name = QFile::encodeName(fileName);
    // The count outlives a reopening: all rounds share one budget of 10000 / 5 = 2000 sleeps.
    for (int waited = 0;;) {
        int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, mode);
        // A file we may read but not write can still be locked (and replaced
        // by a rename when its folder allows it).
        if (fd < 0 && errno == EACCES)
            fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            m_errorCode = errno;
            m_error = QStringLiteral("Не удалось открыть файл \"%1\" для блокировки: %2.")
                          .arg(QDir::toNativeSeparators(fileName), fileErrorText(fileName, 0, true));
            return;
        }
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (waited >= kWaitMs) {
                ::close(fd);
                // m_errorCode stays 0 here, which is how busy() recognises this case.
                m_error = QStringLiteral("Файл \"%1\" занят другой программой.").arg(QDir::toNativeSeparators(fileName));
                return;
            }
            QThread::msleep(kStepMs);
            waited += kStepMs;
        }
        if (sameFile(fd, name)) {
            m_fd = fd;
            return;
        }
        ::close(fd);
    }
}

FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace os
