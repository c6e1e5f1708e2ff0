#pragma once

// Which key events the restricted mode keeps away from every window. The
// decision is written in the terms of Windows' low-level keyboard events, so it
// reads the same as the filter the testing client has always had; the X11 side
// (KeyGrabber) derives its grabs from it instead of keeping a list of its own.

#include <cstdint>
#include <vector>

namespace keshal {

constexpr int HC_ACTION = 0;

constexpr std::uint32_t VK_TAB = 0x09;
constexpr std::uint32_t VK_ESCAPE = 0x1B;
constexpr std::uint32_t VK_DELETE = 0x2E;
constexpr std::uint32_t VK_LWIN = 0x5B;
constexpr std::uint32_t VK_RWIN = 0x5C;
constexpr std::uint32_t VK_F4 = 0x73;

constexpr std::uint32_t LLKHF_ALTDOWN = 0x20;

struct KeyEvent
{
    std::uint32_t vkCode = 0;
    std::uint32_t flags = 0; // LLKHF_* bits of the event
    bool ctrlDown = false;   // Ctrl held when the event arrives
};

// True when the event is swallowed: Ctrl+Esc, Alt+Tab, Alt+Esc and either
// Windows (Super) key with any modifiers. Key-down and key-up are alike;
// events with a code other than HC_ACTION always pass.
bool isSwallowed(int code, const KeyEvent& event);

// One passive grab: an X keysym and the exact modifier state it is grabbed with.
struct KeyGrab
{
    unsigned long keysym = 0;
    unsigned int modifiers = 0;

    friend bool operator==(const KeyGrab&, const KeyGrab&) = default;
};

// Every key and modifier state the X server must hand to us rather than to
// the focused window. X matches a grab only on the exact modifier state, so
// each combination is listed with every state of the other modifier bits
// (NumLock, CapsLock, Shift, ...). controlMask and altMask are the X modifier
// bits that carry Ctrl and Alt on the running server.
std::vector<KeyGrab> grabPlan(unsigned int controlMask, unsigned int altMask);

} // namespace keshal
