#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace testsupport {

// Sets the process's umask for the life of the guard; 022 is what most
// desktops start programs with, which leaves new files readable by all.
class UmaskGuard
{
public:
    explicit UmaskGuard(mode_t mask = 022) : m_old(::umask(mask)) {}
    ~UmaskGuard() { ::umask(m_old); }
    UmaskGuard(const UmaskGuard&) = delete;
    UmaskGuard& operator=(const UmaskGuard&) = delete;

private:
    mode_t m_old;
};

// The rights of a file or folder (0644 and the like); -1 when it is not there.
inline int fileMode(const QString& path)
{
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace testsupport
