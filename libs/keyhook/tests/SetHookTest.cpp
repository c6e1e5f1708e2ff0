// The exported SetHook in processes of their own, as the testing client loads
// it, against private X servers.
#include "libs/keyhook/HookBlock.h"

// Qt before the X headers (XFixtures.h brings them too): they define Status
// and Bool, names of Qt's.
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include "XFixtures.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstring>
#include <vector>

#include <grp.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Other users for the per-user blocks: nobody and one below it.
constexpr unsigned int kOtherUid = 65534;
constexpr unsigned int kThirdUid = 65533;

class Probe
{
public:
    // display: the DISPLAY of the probe, nullptr for none. uid: run as that
    // user (needs root), -1 for ours.
    Probe(int calls, const char* display, long uid = -1)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        if (display)
            env.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(display));
        m_process.setProcessEnvironment(env);
        if (uid >= 0) {
            m_process.setChildProcessModifier([uid] {
                const auto id = static_cast<uid_t>(uid);
                if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0)
                    _exit(3);
            });
        }
        m_process.start(QStringLiteral(KESHAL_PROBE),
                        {QStringLiteral(KESHAL_LIBRARY), QString::number(calls)});
    }
    ~Probe()
    {
        if (m_process.state() != QProcess::NotRunning)
            end();
    }

    // The probe's line of answers: it comes when the probe has loaded the
    // library and called it, which on a loaded machine (or under a faked
    // clock) may take seconds; a probe that ends without one gives none.
    QString results()
    {
        QDeadlineTimer deadline(60000);
        while (!m_process.canReadLine() && m_process.state() != QProcess::NotRunning && !deadline.hasExpired())
            m_process.waitForReadyRead(static_cast<int>(qMin<qint64>(deadline.remainingTime(), 1000)));
        return QString::fromLatin1(m_process.readLine()).trimmed();
    }
    qint64 pid() const { return m_process.processId(); }
    // Ends normally: the library unloads and lets go of the block.
    void end()
    {
        m_process.closeWriteChannel();
        m_process.waitForFinished(10000);
    }
    // SIGKILL: nothing of the library runs any more.
    void crash()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }

private:
    QProcess m_process;
};

QString blockFile(const char* display, unsigned int uid = getuid())
{
    return QStringLiteral("/dev/shm")
           + QString::fromStdString(keshal::hookBlockName(uid, display));
}

qint32 blockValue(const QString& file)
{
    QFile block(file);
    if (!block.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = block.readAll();
    if (bytes.size() != 4)
        return -1;
    qint32 value = 0;
    std::memcpy(&value, bytes.constData(), 4);
    return value;
}

} // namespace

TEST(SetHook, BlockNamePerUserAndDisplay)
{
    using keshal::hookBlockName;
    EXPECT_EQ(hookBlockName(1000, ":0"), "/KestrovaKBDHook-1000-:0");
    // One display, however it is written.
    EXPECT_EQ(hookBlockName(1000, ":0.1"), "/KestrovaKBDHook-1000-:0");
    EXPECT_EQ(hookBlockName(1000, "unix:0"), "/KestrovaKBDHook-1000-:0");
    EXPECT_NE(hookBlockName(1001, ":0"), hookBlockName(1000, ":0"));
    EXPECT_NE(hookBlockName(1000, ":1"), hookBlockName(1000, ":0"));
    EXPECT_NE(hookBlockName(1000, "host:0"), hookBlockName(1000, ":0"));
    // A socket path keeps the name to its one leading slash.
    EXPECT_EQ(hookBlockName(0, "/tmp/launch-x/org.x:0"), "/KestrovaKBDHook-0-_tmp_launch-x_org.x:0");
}

TEST(SetHook, OneHolderAtATimeReleasedWhenTheHolderEnds)
{
    ScratchXServer server;
    SKIP_WITHOUT_XVFB(server);
    const QString block = blockFile(server.name());

    Probe first(2, server.name());
    ASSERT_EQ(first.results(), QStringLiteral("1 0")) << "a second call in the same process fails";
    EXPECT_EQ(blockValue(block), first.pid());

    Probe second(1, server.name());
    EXPECT_EQ(second.results(), QStringLiteral("0")) << "another process while the first lives";
    second.end();

    first.crash();
    Probe third(1, server.name());
    EXPECT_EQ(third.results(), QStringLiteral("1")) << "the killed holder let go";
    EXPECT_EQ(blockValue(block), third.pid());

    third.end();
    EXPECT_FALSE(QFile::exists(block)) << "a holder that ends removes the block";
    Probe fourth(1, server.name());
    EXPECT_EQ(fourth.results(), QStringLiteral("1"));
}

TEST(SetHook, FalseWhenNothingIsFiltered)
{
    ScratchXServer server;
    SKIP_WITHOUT_XVFB(server);
    OtherClient other(server.name());
    ASSERT_TRUE(other.connected());
    ASSERT_TRUE(other.grab(AnyKey, AnyModifier));

    const char* unopenable = "unix:/nonexistent-kestrova-display";
    const struct
    {
        const char* display;
        const char* why;
    } cases[] = {
        {nullptr, "no DISPLAY"},
        {unopenable, "a display that does not open"},
        {server.name(), "another client holds every combination"},
    };
    for (const auto& c : cases) {
        Probe probe(1, c.display);
        EXPECT_EQ(probe.results(), QStringLiteral("0")) << c.why;
        if (c.display) {
            EXPECT_FALSE(QFile::exists(blockFile(c.display))) << c.why << ": the block is released";
        }
    }

    // The block left free: once the other client lets go, the hook installs.
    XUngrabKey(other.display(), AnyKey, AnyModifier, DefaultRootWindow(other.display()));
    XSync(other.display(), False);
    Probe probe(1, server.name());
    EXPECT_EQ(probe.results(), QStringLiteral("1"));
}

TEST(SetHook, EveryUserAndDisplayHasItsOwnBlock)
{
    ScratchXServer first;
    SKIP_WITHOUT_XVFB(first);
    ScratchXServer second;
    SKIP_WITHOUT_XVFB(second);

    Probe holder(1, first.name());
    ASSERT_EQ(holder.results(), QStringLiteral("1"));
    Probe otherDisplay(1, second.name());
    EXPECT_EQ(otherDisplay.results(), QStringLiteral("1")) << "a second session of the same user";

    otherDisplay.end();

    if (geteuid() != 0)
        GTEST_SKIP() << "other users' holders need root to change the user id";
    Probe otherUser(1, second.name(), kOtherUid);
    EXPECT_EQ(otherUser.results(), QStringLiteral("1")) << "another user's session beside ours";
    EXPECT_EQ(blockValue(blockFile(second.name(), kOtherUid)), otherUser.pid());

    // A killed session leaves its block behind, in no other user's way.
    otherUser.crash();
    Probe thirdUser(1, second.name(), kThirdUid);
    EXPECT_EQ(thirdUser.results(), QStringLiteral("1")) << "a user after another user's killed session";
    thirdUser.end();
    QFile::remove(blockFile(second.name(), kOtherUid));
}

namespace {

// A window of our own that has the keyboard focus and records the keys that reach it.
class FocusWindow
{
public:
    explicit FocusWindow(Display* dpy) : m_dpy(dpy)
    {
        m_window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 200, 200, 0, 0, 0);
        XSelectInput(dpy, m_window, KeyPressMask | StructureNotifyMask);
        XMapWindow(dpy, m_window);
        XEvent event;
        do
            XNextEvent(dpy, &event);
        while (event.type != MapNotify);
        XSetInputFocus(dpy, m_window, RevertToParent, CurrentTime);
        XSync(dpy, False);
    }

    // Presses the modifiers, taps the key, lets the modifiers go.
    void send(const std::vector<KeySym>& modifiers, KeySym key)
    {
        for (const KeySym m : modifiers)
            XTestFakeKeyEvent(m_dpy, XKeysymToKeycode(m_dpy, m), True, CurrentTime);
        XTestFakeKeyEvent(m_dpy, XKeysymToKeycode(m_dpy, key), True, CurrentTime);
        XTestFakeKeyEvent(m_dpy, XKeysymToKeycode(m_dpy, key), False, CurrentTime);
        for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m)
            XTestFakeKeyEvent(m_dpy, XKeysymToKeycode(m_dpy, *m), False, CurrentTime);
        XSync(m_dpy, False);
    }

    // The keys (other than modifiers) pressed in the window up to and with a
    // plain Esc sent last: events arrive in order, so whatever came through
    // before it has arrived by then.
    std::vector<KeySym> keysUpToEscape()
    {
        send({}, XK_Escape);
        std::vector<KeySym> keys;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (XPending(m_dpy) == 0) {
                pollfd pfd{ConnectionNumber(m_dpy), POLLIN, 0};
                poll(&pfd, 1, 100);
                continue;
            }
            XEvent event;
            XNextEvent(m_dpy, &event);
            if (event.type != KeyPress)
                continue;
            const KeySym sym = XLookupKeysym(&event.xkey, 0);
            if (sym == XK_Alt_L || sym == XK_Control_L || sym == XK_Shift_L)
                continue;
            keys.push_back(sym);
            if (sym == XK_Escape && (event.xkey.state & (ControlMask | Mod1Mask)) == 0)
                return keys;
        }
        return keys;
    }

private:
    Display* m_dpy;
    Window m_window = 0;
};

} // namespace

TEST(SetHook, FilteredCombinationsNeverReachTheFocusedWindow)
{
    ScratchXServer server;
    SKIP_WITHOUT_XVFB(server);
    OtherClient client(server.name());
    ASSERT_TRUE(client.connected());
    Display* dpy = client.display();
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(dpy, &event, &error, &major, &minor))
        GTEST_SKIP() << "the private X server has no XTEST extension";
    FocusWindow window(dpy);

    const auto sendFiltered = [&] {
        window.send({XK_Alt_L}, XK_Tab);
        window.send({XK_Control_L}, XK_Escape);
        window.send({XK_Alt_L}, XK_Escape);
        window.send({}, XK_Super_L);
        window.send({XK_Control_L, XK_Shift_L}, XK_Super_R);
    };

    {
        Probe holder(1, server.name());
        ASSERT_EQ(holder.results(), QStringLiteral("1"));
        sendFiltered();
        window.send({XK_Alt_L}, XK_F4);
        EXPECT_EQ(window.keysUpToEscape(), (std::vector<KeySym>{XK_F4, XK_Escape}))
            << "only Alt+F4 and the plain Esc pass";
    }

    // The holder has ended: every combination reaches the window again.
    sendFiltered();
    EXPECT_EQ(window.keysUpToEscape(),
              (std::vector<KeySym>{XK_Tab, XK_Escape, XK_Escape, XK_Super_L, XK_Super_R, XK_Escape}));
}
