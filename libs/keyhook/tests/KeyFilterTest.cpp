/*
 * Checks the swallow decision and the grab list derived from it, without an X server. A table
 * drives isSwallowed() directly; the other two tests build a plan from chosen modifier masks and
 * look up single combinations, some that must be listed and some that must stay out.
 */
#include "libs/keyhook/KeyFilter.h"

// gtest before the X headers: X.h defines None, a type name of gtest's.
#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/keysym.h>

#include <algorithm>

using namespace keshal;

namespace {

struct Case
{
    const char* name;
    int code;
    std::uint32_t vk;
    bool alt;
    bool ctrl;
    bool swallowed;
};

// The last two rows repeat swallowed keys with codes 3 and -1, so they fail if the check of the
// code is dropped.
constexpr Case kCases[] = {
    {"Ctrl+Esc", HC_ACTION, VK_ESCAPE, false, true, true},
    {"Ctrl+Alt+Esc", HC_ACTION, VK_ESCAPE, true, true, true},
    {"Alt+Tab", HC_ACTION, VK_TAB, true, false, true},
    {"Alt+Esc", HC_ACTION, VK_ESCAPE, true, false, true},
    {"left Windows key", HC_ACTION, VK_LWIN, false, false, true},
    {"right Windows key", HC_ACTION, VK_RWIN, false, false, true},
    {"Ctrl+Alt+right Windows key", HC_ACTION, VK_RWIN, true, true, true},
    {"plain Esc", HC_ACTION, VK_ESCAPE, false, false, false},
    {"plain Tab", HC_ACTION, VK_TAB, false, false, false},
    {"Ctrl+Tab", HC_ACTION, VK_TAB, false, true, false},
    {"Alt+F4", HC_ACTION, VK_F4, true, false, false},
    {"Ctrl+Alt+Del", HC_ACTION, VK_DELETE, true, true, false},
    {"Alt+Tab with a code other than HC_ACTION", 3, VK_TAB, true, false, false},
    {"Windows key with a code other than HC_ACTION", -1, VK_LWIN, false, false, false},
};

} // namespace

TEST(KeyFilter, DecisionTable)
{
    for (const Case& c : kCases) {
        KeyEvent event;
        event.vkCode = c.vk;
        event.flags = c.alt ? LLKHF_ALTDOWN : 0;
        event.ctrlDown = c.ctrl;
        EXPECT_EQ(isSwallowed(c.code, event), c.swallowed) << c.name;
    }
}

TEST(KeyFilter, GrabPlanCoversEveryStateOfTheOtherModifiers)
{
    // Alt on Mod1 as usual, Ctrl on Control; NumLock is Mod2, CapsLock is Lock.
    const auto plan = grabPlan(ControlMask, Mod1Mask);
    // Both fields must match exactly, since a state with one more modifier bit is a separate entry
    // in the plan.
    auto has = [&](unsigned long keysym, unsigned int modifiers) {
        return std::find(plan.begin(), plan.end(), KeyGrab{keysym, modifiers}) != plan.end();
    };
    EXPECT_TRUE(has(XK_Tab, Mod1Mask));
    EXPECT_TRUE(has(XK_Tab, Mod1Mask | ShiftMask));
    EXPECT_TRUE(has(XK_Tab, Mod1Mask | Mod2Mask | LockMask));
    EXPECT_TRUE(has(XK_Escape, ControlMask));
    EXPECT_TRUE(has(XK_Escape, ControlMask | ShiftMask | Mod2Mask));
    EXPECT_TRUE(has(XK_Escape, Mod1Mask));
    EXPECT_TRUE(has(XK_Super_L, 0));
    // Super needs no modifier, so all its 256 states are planned; this one is 1 + 64 + 16 = 81.
    EXPECT_TRUE(has(XK_Super_R, ShiftMask | Mod4Mask | Mod2Mask));

    EXPECT_FALSE(has(XK_Tab, 0));
    // State 4 + 16 = 20 lacks the Alt bit (8), and Ctrl alone does not make Tab swallowed.
    EXPECT_FALSE(has(XK_Tab, ControlMask | Mod2Mask));
    EXPECT_FALSE(has(XK_Escape, 0));
    EXPECT_FALSE(has(XK_Escape, Mod2Mask | ShiftMask));
    // F4 and Delete are in the key table, but isSwallowed() lets them pass in each state, so they
    // add no entry.
    EXPECT_FALSE(has(XK_F4, Mod1Mask));
    EXPECT_FALSE(has(XK_Delete, ControlMask | Mod1Mask));
}

TEST(KeyFilter, GrabPlanFollowsTheServersAltBit)
{
    // A layout with Alt on Mod5: Mod1 alone no longer means Alt.
    const auto plan = grabPlan(ControlMask, Mod5Mask);
    auto has = [&](unsigned long keysym, unsigned int modifiers) {
        return std::find(plan.begin(), plan.end(), KeyGrab{keysym, modifiers}) != plan.end();
    };
    EXPECT_TRUE(has(XK_Tab, Mod5Mask));
    // 8 & 128 is 0, so the event gets no LLKHF_ALTDOWN and Tab passes.
    EXPECT_FALSE(has(XK_Tab, Mod1Mask));
}
