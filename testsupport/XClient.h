#pragma once

// A second client of the tests' private X server: another program that tries
// to take the keyboard, a keyboard and a mouse through XTEST, a pager that
// asks the window manager for things, and xprop to read what windows hold.
// It ends its window (and the server its resources) with its connection.
// Include it after Qt's headers: X's macros clash with their names.

#include <QList>
#include <QString>
#include <QStringList>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <unistd.h>

namespace testsupport {

class OtherClient
{
public:
    explicit OtherClient(const char* display) : m_dpy(XOpenDisplay(display)) {}
    ~OtherClient()
    {
        if (m_dpy)
            XCloseDisplay(m_dpy);
    }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    bool connected() const { return m_dpy != nullptr; }
    Display* display() const { return m_dpy; }

    // The result of XGrabKeyboard on the root window (GrabSuccess,
    // AlreadyGrabbed...); a successful grab is let go at once.
    int grabKeyboard()
    {
        const int result = XGrabKeyboard(m_dpy, DefaultRootWindow(m_dpy), False, GrabModeAsync,
                                         GrabModeAsync, CurrentTime);
        if (result == GrabSuccess)
            XUngrabKeyboard(m_dpy, CurrentTime);
        XSync(m_dpy, False);
        return result;
    }

    // Whether this client may grab the combination on the root window (no
    // other holds it); a grab it gets is let go at once.
    bool canGrab(KeySym keysym, unsigned int modifiers)
    {
        const bool ok = grab(XKeysymToKeycode(m_dpy, keysym), modifiers);
        XUngrabKey(m_dpy, XKeysymToKeycode(m_dpy, keysym), modifiers, DefaultRootWindow(m_dpy));
        XSync(m_dpy, False);
        return ok;
    }
    // Grabs the key with the modifiers on the root window; false when the
    // server refuses it (another client holds it).
    bool grab(int keycode, unsigned int modifiers)
    {
        refusals() = 0;
        XErrorHandler previous = XSetErrorHandler(countRefusals);
        XGrabKey(m_dpy, keycode, modifiers, DefaultRootWindow(m_dpy), False, GrabModeAsync, GrabModeAsync);
        XSync(m_dpy, False);
        XSetErrorHandler(previous);
        return refusals() == 0;
    }

    void typeKey(KeySym key) { typeKeys({key}); }

    // The text's characters typed one after another (Latin letters, digits,
    // "." and a line end as Return).
    void typeText(const QString& text)
    {
        for (const QChar c : text) {
            if (c == u'\n')
                typeKey(XK_Return);
            else if (c == u'.')
                typeKey(XK_period);
            else
                typeKey(XStringToKeysym(QString(c).toLatin1().constData()));
        }
    }

    // Gives the window the keyboard's focus, as a window manager would.
    void focus(Window w)
    {
        XSetInputFocus(m_dpy, w, RevertToParent, CurrentTime);
        XSync(m_dpy, False);
    }

    // Whether the server sends the keyboard's keys to the window.
    bool hasFocus(Window w)
    {
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(m_dpy, &focused, &revert);
        return focused == w;
    }

    // A combination: the keys pressed in order and let go in reverse.
    void typeKeys(const QList<KeySym>& keys)
    {
        for (const KeySym key : keys)
            XTestFakeKeyEvent(m_dpy, XKeysymToKeycode(m_dpy, key), True, CurrentTime);
        for (auto key = keys.rbegin(); key != keys.rend(); ++key)
            XTestFakeKeyEvent(m_dpy, XKeysymToKeycode(m_dpy, *key), False, CurrentTime);
        XSync(m_dpy, False);
    }

    // The mouse moved to the point of the screen and the button clicked
    // there as often as asked (4 and 5 are the wheel's steps).
    void click(int x, int y, unsigned int button = Button1, int times = 1)
    {
        XTestFakeMotionEvent(m_dpy, -1, x, y, CurrentTime);
        for (int i = 0; i < times; ++i) {
            XTestFakeButtonEvent(m_dpy, button, True, CurrentTime);
            XTestFakeButtonEvent(m_dpy, button, False, CurrentTime);
        }
        XSync(m_dpy, False);
    }

    // The top-level windows, bottom first.
    QList<Window> stacking() { return children(DefaultRootWindow(m_dpy)); }

    QList<Window> children(Window w)
    {
        Window root = 0, parent = 0;
        Window* list = nullptr;
        unsigned int count = 0;
        QList<Window> result;
        if (XQueryTree(m_dpy, w, &root, &parent, &list, &count)) {
            for (unsigned int i = 0; i < count; ++i)
                result << list[i];
            XFree(list);
        }
        return result;
    }

    // Switches the keyboard to the layout of the group, as the layout key would.
    void lockGroup(unsigned int group)
    {
        XkbLockGroup(m_dpy, XkbUseCoreKbd, group);
        XSync(m_dpy, False);
    }

    bool viewable(Window w)
    {
        XWindowAttributes a{};
        return XGetWindowAttributes(m_dpy, w, &a) && a.map_state == IsViewable;
    }

    // The window whose title (_NET_WM_NAME) is the text; 0 when none is mapped.
    Window findTitled(const QString& title)
    {
        const Atom name = XInternAtom(m_dpy, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom(m_dpy, "UTF8_STRING", False);
        for (const Window w : stacking()) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(m_dpy, w, name, 0, 256, False, utf8, &type, &format, &items,
                                   &after, &data) == Success &&
                data) {
                const QString text =
                    QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(items));
                XFree(data);
                if (text == title && viewable(w))
                    return w;
            }
        }
        return 0;
    }

    Atom atom(const char* name) { return XInternAtom(m_dpy, name, False); }

    // The 32-bit items of a window's property (0 for the root window); empty
    // when it has none.
    QList<unsigned long> property(Window w, const char* name)
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        QList<unsigned long> result;
        if (XGetWindowProperty(m_dpy, w ? w : DefaultRootWindow(m_dpy), atom(name), 0, 1024, False,
                               AnyPropertyType, &type, &format, &items, &after, &data) == Success &&
            data) {
            // Xlib hands 32-bit items over as longs, sign-extended.
            if (format == 32)
                for (unsigned long i = 0; i < items; ++i)
                    result << (reinterpret_cast<const unsigned long*>(data)[i] & 0xFFFFFFFFul);
            XFree(data);
        }
        return result;
    }

    // The names of the atoms a property lists (_NET_WM_STATE...).
    QStringList atomNames(Window w, const char* name)
    {
        QStringList names;
        for (const unsigned long a : property(w, name)) {
            char* text = XGetAtomName(m_dpy, Atom(a));
            names << QString::fromLatin1(text ? text : "?");
            if (text)
                XFree(text);
        }
        return names;
    }

    // A request to the window manager about a window (0: about the
    // desktop), as pagers and task bars send them; EWMH and ICCCM client
    // messages go to the root window.
    void ask(Window w, const char* type, long a, long b = 0, long c = 0)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w ? w : DefaultRootWindow(m_dpy);
        event.xclient.message_type = atom(type);
        event.xclient.format = 32;
        event.xclient.data.l[0] = a;
        event.xclient.data.l[1] = b;
        event.xclient.data.l[2] = c;
        event.xclient.data.l[3] = 2; // from a pager: the user asked
        XSendEvent(m_dpy, DefaultRootWindow(m_dpy), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSync(m_dpy, False);
    }

    // Returns once the window manager has handled everything sent to the
    // server before: it answers a request for a window's frame extents in
    // its turn.
    bool waitForWindowManager()
    {
        if (!m_probe)
            m_probe = XCreateSimpleWindow(m_dpy, DefaultRootWindow(m_dpy), 0, 0, 1, 1, 0, 0, 0);
        const Atom extents = atom("_NET_FRAME_EXTENTS");
        XDeleteProperty(m_dpy, m_probe, extents);
        ask(m_probe, "_NET_REQUEST_FRAME_EXTENTS", 0);
        for (int i = 0; i < 500; ++i) {
            if (!property(m_probe, "_NET_FRAME_EXTENTS").isEmpty())
                return true;
            usleep(10000);
        }
        return false;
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
    Window m_probe = 0;
};

} // namespace testsupport
