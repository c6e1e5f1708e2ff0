// Keshal: the keyboard filter of the testing client's restricted mode.

#include "HookBlock.h"
#include "Keshal.h"
#include "KeyGrabber.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <optional>

namespace {

// Lives as long as the library: the grabs end and the block goes when the
// library is unloaded or the process ends. There is no export to remove the
// filter earlier.
struct HookState
{
    std::mutex mutex;
    std::optional<keshal::HookBlock> block;
    keshal::KeyGrabber grabber;

    ~HookState()
    {
        grabber.stop();
        block.reset();
    }
};

HookState g_state;

} // namespace

KESHAL_EXPORT bool SetHook()
{
    std::lock_guard lock(g_state.mutex);
    if (g_state.block && g_state.block->held())
        return false;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return false;
    g_state.block.emplace(keshal::hookBlockName(getuid(), display));
    if (!g_state.block->acquire()) {
        g_state.block.reset();
        return false;
    }
    if (g_state.grabber.start(display) != keshal::KeyGrabber::Result::Grabbed) {
        g_state.block.reset();
        return false;
    }
    // Where the original kept the hook handle: the holder, for whoever looks.
    *g_state.block->value() = static_cast<std::int32_t>(getpid());
    return true;
}
