// The built program on a private X server, as a user starts it on the demo
// school: the login window comes up with the ini's user filled in, the
// password is typed on the keyboard, and the school's tree shows.

#include "HostOnDemoSchool.h"
#include "halvex/host/HostProgram.h"
#include "testsupport/ScratchXServer.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>

// After Qt's headers: X's macros clash with their names.
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using hosttest::HostOnDemoSchool;

namespace {

// A client of the private server that finds a window by its title and
// types on the keyboard into it.
class Keyboard
{
public:
    explicit Keyboard(const char* display) : m_dpy(XOpenDisplay(display)) {}
    ~Keyboard()
    {
        if (m_dpy)
            XCloseDisplay(m_dpy);
    }
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    bool connected() const { return m_dpy != nullptr; }

    // A viewable top-level window of that title, or 0.
    Window findTitled(const QString& title)
    {
        const Atom name = XInternAtom(m_dpy, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom(m_dpy, "UTF8_STRING", False);
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (!XQueryTree(m_dpy, DefaultRootWindow(m_dpy), &root, &parent, &children, &count))
            return 0;
        for (unsigned int i = 0; i < count && !found; ++i) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(m_dpy, children[i], name, 0, 256, False, utf8, &type, &format, &items, &after,
                                   &data) != Success
                || !data)
                continue;
            const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(items));
            XFree(data);
            XWindowAttributes attributes;
            if (text == title && XGetWindowAttributes(m_dpy, children[i], &attributes)
                && attributes.map_state == IsViewable)
                found = children[i];
        }
        XFree(children);
        return found;
    }

    void focus(Window w)
    {
        XSetInputFocus(m_dpy, w, RevertToParent, CurrentTime);
        XSync(m_dpy, False);
    }

    void type(const QString& text)
    {
        for (const QChar c : text)
            key(XStringToKeysym(QString(c).toLatin1().constData()));
        key(XK_Return);
    }

private:
    void key(KeySym sym)
    {
        const KeyCode code = XKeysymToKeycode(m_dpy, sym);
        XTestFakeKeyEvent(m_dpy, code, True, CurrentTime);
        XTestFakeKeyEvent(m_dpy, code, False, CurrentTime);
        XSync(m_dpy, False);
    }

    Display* m_dpy;
};

} // namespace

TEST_F(HostOnDemoSchool, TheBuiltProgramAsksForThePasswordAndEndsWithZeroOnceTheSchoolShows)
{
    testsupport::ScratchXServer server("1024x768");
    SKIP_WITHOUT_XVFB(server);
    Keyboard keyboard(server.name());
    ASSERT_TRUE(keyboard.connected());
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(server.name()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("KESTROVA_REGISTRY_FILE"), dir.filePath(QStringLiteral("registry.json")));
    host.setProcessEnvironment(env);
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.start(QStringLiteral(HALVEX_HOST), {QStringLiteral("/ini=") + ini, halvexhost::ExitWhenShownSwitch});
    ASSERT_TRUE(host.waitForStarted(10000));
    Window login = 0;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (login = keyboard.findTitled(QStringLiteral("Вход в программу"))) != 0; },
                                120000));
    if (login) {
        // The ini's user is filled in; the password field has the focus.
        keyboard.focus(login);
        QTest::qWait(200);
        keyboard.type(QStringLiteral("123456"));
    }
    const bool ended = host.waitForFinished(300000);
    EXPECT_TRUE(ended);
    if (!ended) {
        host.kill();
        host.waitForFinished(5000);
    }
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0) << host.readAll().toStdString();
}
