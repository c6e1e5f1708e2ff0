/*
 * Takes the planned key combinations from the X server with passive grabs and discards their
 * events on a separate thread. start() finds which modifier bits carry Ctrl and Alt, requests what
 * grabPlan() lists on each screen's root window and counts the refusals before it launches
 * readLoop(). stop() wakes that thread through a pipe and joins it before using the connection
 * again, so only one thread at a time works on the Display. A non-null m_display marks the running
 * state.
 */
#include "KeyGrabber.h"

#include "KeyFilter.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace keshal {

namespace {

// Xlib reports a refused grab (another client holds it) through the
// process-wide error handler, so ours is in place only while grabbing.
std::mutex g_grabMutex;
std::atomic<int> g_refused{0};

// Counts BadAccess alone and lets other errors pass. Xlib ignores the return value; its default
// handler would end the process on a refused grab.
int countRefusals(Display*, XErrorEvent* error)
{
    if (error->error_code == BadAccess)
        ++g_refused;
    return 0;
}

Display* display(void* d)
{
    return static_cast<Display*>(d);
}

// The modifier bit that carries a key on this server (Alt is Mod1 on almost
// every layout, but the server's mapping is what counts).
unsigned int modifierMaskOf(Display* dpy, KeySym left, KeySym right, unsigned int fallback)
{
    XModifierKeymap* map = XGetModifierMapping(dpy);
    if (!map)
        return fallback;
    const KeyCode leftCode = XKeysymToKeycode(dpy, left);
    const KeyCode rightCode = XKeysymToKeycode(dpy, right);
    unsigned int mask = 0;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < map->max_keypermod; ++i) {
            const KeyCode code = map->modifiermap[modifier * map->max_keypermod + i];
            // An unused slot holds 0, and a keysym the keyboard lacks also gives keycode 0, so
            // without the zero check the two would match. Example: Alt_L found in row 3 sets 1 <<
            // 3 = 8, which is Mod1Mask.
            if (code != 0 && (code == leftCode || code == rightCode))
                mask |= 1u << modifier;
        }
    }
    XFreeModifiermap(map);
    return mask != 0 ? mask : fallback;
}

} // namespace

KeyGrabber::~KeyGrabber()
{
    stop();
}

KeyGrabber::Result KeyGrabber::start(const char* displayName)
{
    if (active())
        return Result::Grabbed;
    Display* dpy = XOpenDisplay(displayName);
    if (!dpy)
        return Result::NoDisplay;

    const unsigned int controlMask = modifierMaskOf(dpy, XK_Control_L, XK_Control_R, ControlMask);
    const unsigned int altMask = modifierMaskOf(dpy, XK_Alt_L, XK_Alt_R, Mod1Mask);
    const std::vector<KeyGrab> plan = grabPlan(controlMask, altMask);

    int requested = 0;
    int refused = 0;
    {
        std::lock_guard lock(g_grabMutex);
        g_refused = 0;
        XErrorHandler previous = XSetErrorHandler(countRefusals);
        for (int screen = 0; screen < ScreenCount(dpy); ++screen) {
            const Window root = RootWindow(dpy, screen);
            for (const KeyGrab& grab : plan) {
                const KeyCode code = XKeysymToKeycode(dpy, grab.keysym);
                if (code == 0)
                    continue; // the keyboard has no such key
                XGrabKey(dpy, code, grab.modifiers, root, False, GrabModeAsync, GrabModeAsync);
                ++requested;
            }
        }
        // XGrabKey only queues a request. This round trip brings in the refusals while our handler
        // is still installed and before g_refused is read.
        XSync(dpy, False);
        XSetErrorHandler(previous);
        refused = g_refused;
    }
    // Partial success is enough: of 832 requests, 831 refusals still give Grabbed, 832 give
    // Refused.
    if (requested == 0 || refused >= requested) {
        XCloseDisplay(dpy);
        return Result::Refused;
    }

    if (pipe2(m_wakeup, O_CLOEXEC) != 0) {
        // Closing the connection makes the server drop the grabs already granted.
        XCloseDisplay(dpy);
        return Result::Refused;
    }
    m_display = dpy;
    m_reader = std::thread([this] { readLoop(); });
    return Result::Grabbed;
}

void KeyGrabber::readLoop()
{
    Display* dpy = display(m_display);
    pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {m_wakeup[0], POLLIN, 0}};
    // Xlib's queue is emptied before each poll: events that an earlier call such as XSync already
    // read off the socket would not make the descriptor readable.
    for (;;) {
        // The grabbed keys arrive here and go no further: that is the swallowing.
        while (XPending(dpy) > 0) {
            XEvent event;
            XNextEvent(dpy, &event);
        }
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents != 0)
            return;
        if ((fds[0].revents & (POLLHUP | POLLERR)) != 0)
            return;
    }
}

void KeyGrabber::stop()
{
    if (!active())
        return;
    const char wake = 1;
    while (write(m_wakeup[1], &wake, 1) < 0 && errno == EINTR) {
    }
    m_reader.join();
    Display* dpy = display(m_display);
    for (int screen = 0; screen < ScreenCount(dpy); ++screen)
        XUngrabKey(dpy, AnyKey, AnyModifier, RootWindow(dpy, screen));
    XCloseDisplay(dpy); // flushes the ungrab
    m_display = nullptr;
    ::close(m_wakeup[0]);
    ::close(m_wakeup[1]);
    m_wakeup[0] = m_wakeup[1] = -1;
}

} // namespace keshal
