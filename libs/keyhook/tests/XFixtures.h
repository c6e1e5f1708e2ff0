#pragma once

// X servers and clients for the keyboard filter's tests: a private Xvfb, so
// that no test ever grabs keys on a developer's desktop, and a second client
// that tries grabs of its own.
#include "testsupport/ScratchXServer.h"

// gtest before the X headers: X.h defines None, a type name of gtest's.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

using testsupport::ScratchXServer;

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
