#include "KeyGrabber.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using keshal::KeyGrabber;

namespace {

// A private X server (Xvfb) on a display number it picks itself.
class ScratchXServer
{
public:
    ScratchXServer()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                   "640x480x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(fds[1]);
        std::string number;
        pollfd pfd{fds[0], POLLIN, 0};
        char ch = 0;
        while (poll(&pfd, 1, 15000) > 0 && read(fds[0], &ch, 1) == 1 && ch != '\n')
            number += ch;
        ::close(fds[0]);
        if (!number.empty())
            m_name = ":" + number;
    }
    ~ScratchXServer()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool running() const { return !m_name.empty(); }
    const char* name() const { return m_name.c_str(); }

private:
    pid_t m_pid = -1;
    std::string m_name;
};

int g_refusals = 0;
int countRefusals(Display*, XErrorEvent* error)
{
    if (error->error_code == BadAccess)
        ++g_refusals;
    return 0;
}

// Another client of the same server: can it grab a combination on the root window?
class OtherClient
{
public:
    explicit OtherClient(const char* name) : m_dpy(XOpenDisplay(name)) {}
    ~OtherClient()
    {
        if (m_dpy)
            XCloseDisplay(m_dpy);
    }
    bool connected() const { return m_dpy != nullptr; }

    bool canGrab(KeySym keysym, unsigned int modifiers)
    {
        const bool ok = grab(XKeysymToKeycode(m_dpy, keysym), modifiers);
        XUngrabKey(m_dpy, XKeysymToKeycode(m_dpy, keysym), modifiers, DefaultRootWindow(m_dpy));
        XSync(m_dpy, False);
        return ok;
    }
    bool grab(int keycode, unsigned int modifiers)
    {
        g_refusals = 0;
        XErrorHandler previous = XSetErrorHandler(countRefusals);
        XGrabKey(m_dpy, keycode, modifiers, DefaultRootWindow(m_dpy), False, GrabModeAsync,
                 GrabModeAsync);
        XSync(m_dpy, False);
        XSetErrorHandler(previous);
        return g_refusals == 0;
    }

private:
    Display* m_dpy;
};

} // namespace

TEST(KeyGrabber, HoldsTheFilteredCombinationsUntilStopped)
{
    ScratchXServer server;
    if (!server.running())
        GTEST_SKIP() << "Xvfb is not available";
    OtherClient other(server.name());
    ASSERT_TRUE(other.connected());

    KeyGrabber grabber;
    ASSERT_EQ(grabber.start(server.name()), KeyGrabber::Result::Grabbed);

    // Xvfb's default map: Alt on Mod1, NumLock on Mod2.
    EXPECT_FALSE(other.canGrab(XK_Tab, Mod1Mask));
    EXPECT_FALSE(other.canGrab(XK_Tab, Mod1Mask | ShiftMask | Mod2Mask));
    EXPECT_FALSE(other.canGrab(XK_Escape, ControlMask));
    EXPECT_FALSE(other.canGrab(XK_Escape, Mod1Mask | LockMask));
    EXPECT_FALSE(other.canGrab(XK_Super_L, 0));
    EXPECT_FALSE(other.canGrab(XK_Super_R, ControlMask | Mod1Mask));

    EXPECT_TRUE(other.canGrab(XK_Tab, 0));
    EXPECT_TRUE(other.canGrab(XK_Escape, 0));
    EXPECT_TRUE(other.canGrab(XK_F4, Mod1Mask));
    EXPECT_TRUE(other.canGrab(XK_Delete, ControlMask | Mod1Mask));

    grabber.stop();
    EXPECT_FALSE(grabber.active());
    EXPECT_TRUE(other.canGrab(XK_Tab, Mod1Mask));
    EXPECT_TRUE(other.canGrab(XK_Super_L, 0));
}

TEST(KeyGrabber, RefusedWhenAnotherClientHoldsEveryKey)
{
    ScratchXServer server;
    if (!server.running())
        GTEST_SKIP() << "Xvfb is not available";
    OtherClient other(server.name());
    ASSERT_TRUE(other.connected());
    ASSERT_TRUE(other.grab(AnyKey, AnyModifier));

    KeyGrabber grabber;
    EXPECT_EQ(grabber.start(server.name()), KeyGrabber::Result::Refused);
    EXPECT_FALSE(grabber.active());
}

TEST(KeyGrabber, NoDisplay)
{
    KeyGrabber grabber;
    EXPECT_EQ(grabber.start("unix:/nonexistent-kestrova-display"), KeyGrabber::Result::NoDisplay);
    EXPECT_FALSE(grabber.active());
}
