#include "KeyFilter.h"

#include <X11/keysym.h>

namespace keshal {

bool isSwallowed(int code, const KeyEvent& event)
{
    if (code != HC_ACTION)
        return false;
    const bool altDown = (event.flags & LLKHF_ALTDOWN) != 0;
    if (event.ctrlDown && event.vkCode == VK_ESCAPE)
        return true;
    if (event.vkCode == VK_TAB && altDown)
        return true;
    if (event.vkCode == VK_ESCAPE && altDown)
        return true;
    return event.vkCode == VK_LWIN || event.vkCode == VK_RWIN;
}

namespace {

struct KeyName
{
    unsigned long keysym;
    std::uint32_t vkCode;
};

// The X keys that have a counterpart in the filter's terms. Keys the filter
// never swallows are listed too, so the filter alone decides.
constexpr KeyName kKeys[] = {
    {XK_Escape, VK_ESCAPE}, {XK_Tab, VK_TAB},   {XK_Super_L, VK_LWIN},
    {XK_Super_R, VK_RWIN},  {XK_F4, VK_F4},     {XK_Delete, VK_DELETE},
};

// Shift, Lock, Control and Mod1 to Mod5: the eight modifier bits of the core protocol.
constexpr unsigned int kModifierStates = 1u << 8;

} // namespace

std::vector<KeyGrab> grabPlan(unsigned int controlMask, unsigned int altMask)
{
    std::vector<KeyGrab> plan;
    for (const KeyName& key : kKeys) {
        for (unsigned int state = 0; state < kModifierStates; ++state) {
            KeyEvent event;
            event.vkCode = key.vkCode;
            event.ctrlDown = (state & controlMask) != 0;
            event.flags = (state & altMask) != 0 ? LLKHF_ALTDOWN : 0;
            if (isSwallowed(HC_ACTION, event))
                plan.push_back({key.keysym, state});
        }
    }
    return plan;
}

} // namespace keshal
