// The window manager's close of a window a dialog blocks, on a private X
// server: the test starts this binary again there, on Qt's X11 plugin,
// where the probe sends the close as a window manager does.

#include "platform/os/BlockedClose.h"

#include "testsupport/ScratchXServer.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr char kProbe[] = "KESTROVA_BLOCKED_CLOSE_PROBE";

// What a window manager sends when the user clicks a window's close box.
void sendWindowManagersClose(QWidget& window)
{
    xcb_connection_t* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : 0;
        std::free(reply);
        return value;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window.windowHandle()->winId());
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

} // namespace

// Started by the test below on its private X server. Qt alone drops the
// close of the blocked main window; the watch hands it to its owner once;
// with nothing blocking it, the close is Qt's and the window closes.
TEST(BlockedCloseProbe, TheWatchHearsTheCloseQtDrops)
{
    if (!qEnvironmentVariableIsSet(kProbe))
        GTEST_SKIP() << "run by BlockedClose.AWindowManagersCloseOfABlockedWindowReachesItsOwner";
    QMainWindow main;
    main.resize(300, 200);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));

    for (const bool watching : {false, true}) {
        SCOPED_TRACE(watching ? "watched" : "Qt alone");
        QDialog dialog(&main);
        dialog.resize(200, 100);
        int asked = 0;
        std::unique_ptr<os::BlockedCloseWatch> watch;
        if (watching)
            watch = std::make_unique<os::BlockedCloseWatch>(main, [&] {
                ++asked;
                dialog.done(7);
            });
        QTimer::singleShot(0, &dialog, [&] {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            sendWindowManagersClose(main);
            // Qt alone: what it did with the close shows within a second.
            QTimer::singleShot(watching ? 15000 : 1000, &dialog, [&] { dialog.done(0); });
        });
        EXPECT_EQ(dialog.exec(), watching ? 7 : 0);
        EXPECT_EQ(asked, watching ? 1 : 0);
        EXPECT_TRUE(main.isVisible());
    }

    int asked = 0;
    const os::BlockedCloseWatch watch(main, [&] { ++asked; });
    sendWindowManagersClose(main);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !main.isVisible(); }, 15000));
    EXPECT_EQ(asked, 0);
}

TEST(BlockedClose, AWindowManagersCloseOfABlockedWindowReachesItsOwner)
{
    testsupport::ScratchXServer server;
    SKIP_WITHOUT_XVFB(server);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(server.name()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QString::fromLatin1(kProbe), QStringLiteral("1"));
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=BlockedCloseProbe.*")});
    ASSERT_TRUE(probe.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(probe.readAll());
    EXPECT_EQ(probe.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}
