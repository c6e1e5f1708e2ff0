// Keshal: the keyboard filter of the testing client's restricted mode.

#include "HookBlock.h"
#include "KeyGrabber.h"

#include <unistd.h>

#include <mutex>

#define KESHAL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Lives as long as the library: the grabs end and the block goes when the
// library is unloaded or the process ends. There is no export to remove the
// filter earlier.
struct HookState
{
    std::mutex mutex;
    keshal::HookBlock block{"/KestrovaKBDHook"};
    keshal::KeyGrabber grabber;

    ~HookState()
    {
        grabber.stop();
        block.release();
    }
};

HookState g_state;

} // namespace

// True when this call installed the filter. Without an X display the block is
// still taken, so the single-holder rule holds everywhere.
KESHAL_EXPORT bool SetHook()
{
    std::lock_guard lock(g_state.mutex);
    if (g_state.block.held())
        return false;
    if (!g_state.block.acquire())
        return false;
    if (g_state.grabber.start() == keshal::KeyGrabber::Result::Refused) {
        g_state.block.release();
        return false;
    }
    // Where the original kept the hook handle: the holder, for whoever looks.
    *g_state.block.value() = static_cast<std::int32_t>(getpid());
    return true;
}
