#pragma once

#include <csignal>
#include <stdexcept>
#include <sys/resource.h>

namespace testsupport {

// While it lives, no file of this process may grow past `bytes` (a full disk,
// for a moment): a write beyond fails with EFBIG instead of the signal that
// would end the process. The old limit and signal handler come back after.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        if (getrlimit(RLIMIT_FSIZE, &m_old) != 0)
            throw std::runtime_error("getrlimit(RLIMIT_FSIZE) failed");
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit cut = m_old;
        cut.rlim_cur = bytes;
        if (setrlimit(RLIMIT_FSIZE, &cut) != 0) {
            std::signal(SIGXFSZ, m_oldHandler);
            throw std::runtime_error("setrlimit(RLIMIT_FSIZE) failed");
        }
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
};

} // namespace testsupport
