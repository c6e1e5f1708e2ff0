#pragma once

// X servers and clients for the keyboard filter's tests: a private Xvfb, so
// that no test ever grabs keys on a developer's desktop, and a second client
// that tries grabs of its own.
#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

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
    ScratchXServer(const ScratchXServer&) = delete;
    ScratchXServer& operator=(const ScratchXServer&) = delete;

    bool running() const { return !m_name.empty(); }
    const char* name() const { return m_name.c_str(); }

private:
    pid_t m_pid = -1;
    std::string m_name;
};

// Skips the test, saying why, where no private X server can start.
#define SKIP_WITHOUT_XVFB(server)                                                                  \
    if (!(server).running())                                                                       \
    GTEST_SKIP() << "Xvfb could not start a private X server (is the xvfb package installed?)"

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
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    bool connected() const { return m_dpy != nullptr; }
    Display* display() const { return m_dpy; }

    bool canGrab(KeySym keysym, unsigned int modifiers)
    {
        const bool ok = grab(XKeysymToKeycode(m_dpy, keysym), modifiers);
        XUngrabKey(m_dpy, XKeysymToKeycode(m_dpy, keysym), modifiers, DefaultRootWindow(m_dpy));
        XSync(m_dpy, False);
        return ok;
    }
    bool grab(int keycode, unsigned int modifiers)
    {
        refusals() = 0;
        XErrorHandler previous = XSetErrorHandler(countRefusals);
        XGrabKey(m_dpy, keycode, modifiers, DefaultRootWindow(m_dpy), False, GrabModeAsync,
                 GrabModeAsync);
        XSync(m_dpy, False);
        XSetErrorHandler(previous);
        return refusals() == 0;
    }

private:
    static int& refusals()
    {
        static int count = 0;
        return count;
    }
    static int countRefusals(Display*, XErrorEvent* error)
    {
        if (error->error_code == BadAccess)
            ++refusals();
        return 0;
    }

    Display* m_dpy;
};
