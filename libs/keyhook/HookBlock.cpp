#include "HookBlock.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace keshal {

namespace {

constexpr int kBlockSize = 4;

// A holder that ends removes the name before it lets go of the lock, so a
// rival may lock an object that no longer has the name; it then starts over.
// Each round means that another holder came and went in between.
constexpr int kAttempts = 16;

bool sameObject(int fd, const std::string& name)
{
    const int again = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (again < 0)
        return false;
    struct stat a {}, b {};
    const bool same = fstat(fd, &a) == 0 && fstat(again, &b) == 0 && a.st_dev == b.st_dev
                      && a.st_ino == b.st_ino;
    ::close(again);
    return same;
}

} // namespace

std::string hookBlockName(unsigned int uid, std::string_view display)
{
    // The screen number does not make another display.
    const std::size_t colon = display.rfind(':');
    if (colon != std::string_view::npos) {
        const std::size_t dot = display.find('.', colon);
        if (dot != std::string_view::npos)
            display = display.substr(0, dot);
    }
    if (display.substr(0, 5) == "unix:")
        display.remove_prefix(4);
    std::string name = "/KestrovaKBDHook-" + std::to_string(uid) + '-';
    // A shared-memory name has one slash, the leading one.
    for (const char ch : display)
        name += ch == '/' ? '_' : ch;
    return name;
}

HookBlock::HookBlock(std::string name) : m_name(std::move(name)) {}

HookBlock::~HookBlock()
{
    release();
}

bool HookBlock::acquire()
{
    if (held())
        return false;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const int fd = shm_open(m_name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return false; // also another user's block
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        // An open-file-description lock, not a process lock: a second open in
        // the same process must be refused as well.
        if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
            ::close(fd);
            return false;
        }
        if (!sameObject(fd, m_name)) {
            ::close(fd);
            continue;
        }
        if (mapValue(fd))
            return true;
        ::close(fd);
        return false;
    }
    return false;
}

bool HookBlock::mapValue(int fd)
{
    if (ftruncate(fd, kBlockSize) != 0)
        return false;
    void* view = mmap(nullptr, kBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED)
        return false;
    m_fd = fd;
    m_value = static_cast<std::int32_t*>(view);
    *m_value = 0;
    return true;
}

void HookBlock::release()
{
    if (!held())
        return;
    // The name goes while the lock is still ours (see kAttempts).
    shm_unlink(m_name.c_str());
    munmap(m_value, kBlockSize);
    m_value = nullptr;
    ::close(m_fd);
    m_fd = -1;
}

} // namespace keshal
