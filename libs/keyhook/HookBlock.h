#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace keshal {

// The block's name for one user on one X display: "/KestrovaKBDHook-<uid>-<display>".
// On Windows the name is unique within a logon session; a user's X display
// is what comes closest, so two users (or two sessions of one user) never
// share a block, and a killed session leaves nothing in anyone's way. Names
// of one display (":0", ":0.0", "unix:0") give one block.
std::string hookBlockName(unsigned int uid, std::string_view display);

// The named block that makes the hook unique: a POSIX shared-memory object
// of 4 bytes. Holding it means holding an open-file-description lock on it,
// so the kernel frees it when the holder ends in any way, a crash included;
// a holder that ends normally also removes the name.
class HookBlock
{
public:
    // name: a shared-memory object name with its leading slash.
    explicit HookBlock(std::string name);
    ~HookBlock();
    HookBlock(const HookBlock&) = delete;
    HookBlock& operator=(const HookBlock&) = delete;

    // False when another holder lives (in this or any process) or the object
    // cannot be made.
    bool acquire();
    void release();
    bool held() const { return m_value != nullptr; }

    // The block's 4 bytes; only while held.
    std::int32_t* value() const { return m_value; }

private:
    bool mapValue(int fd);

    std::string m_name;
    int m_fd = -1;
    std::int32_t* m_value = nullptr;
};

} // namespace keshal
