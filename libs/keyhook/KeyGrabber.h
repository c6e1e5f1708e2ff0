#pragma once

#include <thread>

namespace keshal {

// The X11 side of the keyboard filter: passive grabs on every root window for
// the combinations that isSwallowed() keeps away from the desktop. The X
// server then delivers those keys to our own connection, where a reader
// thread drops them; every other key reaches the focused window as before.
class KeyGrabber
{
public:
    enum class Result {
        NoDisplay, // no X server to talk to: nothing grabbed
        Grabbed,   // at least one combination is ours
        Refused,   // other clients hold every combination already
    };

    KeyGrabber() = default;
    ~KeyGrabber();
    KeyGrabber(const KeyGrabber&) = delete;
    KeyGrabber& operator=(const KeyGrabber&) = delete;

    // displayName: an X display name, or nullptr for $DISPLAY.
    Result start(const char* displayName = nullptr);
    // Ungrabs and closes the connection; also done by the destructor.
    void stop();
    bool active() const { return m_display != nullptr; }

private:
    void readLoop();

    void* m_display = nullptr; // Display*, kept out of this header
    int m_wakeup[2] = {-1, -1};
    std::thread m_reader;
};

} // namespace keshal
