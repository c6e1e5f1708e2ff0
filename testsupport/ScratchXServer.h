#pragma once

// A private X server (Xvfb) for tests that need a real X display: grabs,
// XTEST key events, the window stacking. No test ever touches a developer's
// own desktop.

#include <gtest/gtest.h>

#include <string>
#include <sys/types.h>

namespace testsupport {

// Xvfb on a display number it picks itself, ended with the object. The
// screen is 640x480 unless the test names another size ("1280x1024"); with a
// window manager (openbox) the windows get frames and are placed, moved and
// stacked as on a desktop.
class ScratchXServer
{
public:
    enum class WindowManager { None, Openbox };

    explicit ScratchXServer(const std::string& size = "640x480", WindowManager wm = WindowManager::None);
    ~ScratchXServer();
    ScratchXServer(const ScratchXServer&) = delete;
    ScratchXServer& operator=(const ScratchXServer&) = delete;

    // The server is up, and so is the window manager when one was asked for.
    bool running() const { return !m_name.empty(); }
    // The display name (":N"), for XOpenDisplay or $DISPLAY.
    const char* name() const { return m_name.c_str(); }

private:
    void startWindowManager();
    void stop();

    pid_t m_pid = -1;
    pid_t m_wmPid = -1;
    std::string m_name;
};

// The main() of a test binary whose tests need a window manager: the server
// and openbox on a screen of the size start before the application object
// connects, and Qt speaks to them through xcb; where no server starts (or
// the tests are only listed) the tests run offscreen. `server` names the
// running server while the tests run, none otherwise.
int runTestsUnderWindowManager(int argc, char** argv, const std::string& size, ScratchXServer*& server);

} // namespace testsupport

// Skips the test, saying why, where no private X server can start.
#define SKIP_WITHOUT_XVFB(server)                                                                  \
    if (!(server).running())                                                                       \
    GTEST_SKIP() << "Xvfb could not start a private X server (is the xvfb package installed?)"
