// The desktop lock and the program itself on a private X server. This binary
// has its own main(): the X server must be up before the application object
// connects to it.
#include "platform/os/DesktopLock.h"
#include "platform/os/KeyboardLanguage.h"
#include "platform/os/X11KeyboardGrab.h"

#include "testing/client/tests/ScratchRegistry.h"
#include "testing/db/Global.h"
#include "platform/os/Application.h"
#include "testing/client/formula/AutoSizeEdit.h"
#include "testing/client/formula/FAnswerEdit.h"
#include "testing/client/formula/FAnswerSimpleEdit.h"
#include "testing/client/formula/Fraction.h"
#include "testing/client/run/QuestFrames.h"
#include "testing/client/run/RunTest.h"
#include "testing/client/startup/SelTest.h"
#include "testing/client/startup/SelUser.h"
#include "testing/client/startup/TarnelGlobals.h"
#include "testing/fixture/DmStatFixture.h"
#include "testing/fixture/SmallCourse.h"
#include "testsupport/QuietDesktop.h"
#include "testsupport/ScratchXServer.h"
#include "testsupport/ScriptedPrompts.h"


#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// After the X headers: it includes them too.
#include "testsupport/XClient.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

using testsupport::OtherClient;

testsupport::ScratchXServer* g_server = nullptr;

#define SKIP_WITHOUT_X11()                                                                         \
    if (!g_server || !g_server->running() || !os::X11KeyboardGrab::available())                    \
    GTEST_SKIP() << "no private X server (is the xvfb package installed?)"

// A desktop lock with a stand-in for Keshal's filter (the real one takes a
// block that the keyboard filter's own tests use at the same time), and
// another client of the same server.
struct LockedDesktop
{
    OtherClient other{g_server->name()};
    int hookCalls = 0;
    std::unique_ptr<os::DesktopLock> lock = os::makeDesktopLock([this] {
        ++hookCalls;
        return true;
    });

    // Locks and waits until the backdrop is on the screen.
    bool lockAndShow()
    {
        lock->lock();
        return other.connected() && lock->backdrop() && QTest::qWaitForWindowExposed(lock->backdrop());
    }
};

bool waitForGrab(OtherClient& other, int expected)
{
    return QTest::qWaitFor([&] { return other.grabKeyboard() == expected; }, 5000);
}

TEST(KeyboardLanguageX11, FollowsTheLayoutOfTheCurrentGroup)
{
    SKIP_WITHOUT_X11();
    QProcess layouts;
    layouts.start(QStringLiteral("setxkbmap"),
                  {QStringLiteral("-display"), QString::fromLatin1(g_server->name()), QStringLiteral("-layout"),
                   QStringLiteral("us,ru")});
    if (!layouts.waitForFinished(10000) || layouts.exitCode() != 0)
        GTEST_SKIP() << "setxkbmap could not set the layouts";
    OtherClient other(g_server->name());
    ASSERT_TRUE(other.connected());
    other.lockGroup(1);
    EXPECT_EQ(os::keyboardLanguage().language(), QStringLiteral("ru"));
    other.lockGroup(0);
    EXPECT_EQ(os::keyboardLanguage().language(), QStringLiteral("en"));
}

TEST(DesktopLockX11, BackdropCoversTheScreenAndKeepsTheKeyboardFromOthers)
{
    SKIP_WITHOUT_X11();
    LockedDesktop desktop;
    ASSERT_TRUE(desktop.lockAndShow());
    auto& [other, hookCalls, lock] = desktop;
    QWidget* backdrop = lock->backdrop();
    EXPECT_EQ(hookCalls, 1);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_TRUE(backdrop->geometry().contains(screen)) << backdrop->geometry().width() << "x"
                                                       << backdrop->geometry().height();
    EXPECT_GE(backdrop->minimumWidth(), screen.width());
    EXPECT_TRUE(backdrop->isEnabled());
    EXPECT_TRUE(waitForGrab(other, AlreadyGrabbed));

    lock->unlock();
    EXPECT_EQ(lock->backdrop(), nullptr);
    EXPECT_EQ(other.grabKeyboard(), GrabSuccess);

    // A lock that goes without an unlock lets the keyboard go too.
    lock->lock();
    EXPECT_TRUE(waitForGrab(other, AlreadyGrabbed));
    lock.reset();
    EXPECT_EQ(other.grabKeyboard(), GrabSuccess);
}

TEST(DesktopLockX11, ModalDialogStaysAboveAndGetsRealKeys)
{
    SKIP_WITHOUT_X11();
    LockedDesktop desktop;
    ASSERT_TRUE(desktop.lockAndShow());
    auto& [other, hookCalls, lock] = desktop;

    QDialog dialog(lock->backdrop());
    auto* edit = new QLineEdit(&dialog);
    (new QVBoxLayout(&dialog))->addWidget(edit);
    QString typed;
    bool above = false;
    QTimer::singleShot(0, &dialog, [&] {
        if (!QTest::qWaitForWindowExposed(&dialog)) {
            dialog.reject();
            return;
        }
        dialog.activateWindow();
        edit->setFocus();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == edit; }, 5000));
        const QList<Window> order = other.stacking();
        above = order.indexOf(static_cast<Window>(dialog.winId())) >
                order.indexOf(static_cast<Window>(lock->backdrop()->winId()));
        for (const KeySym key : {XK_o, XK_k})
            other.typeKey(key);
        EXPECT_TRUE(QTest::qWaitFor([&] { return edit->text().size() == 2; }, 5000));
        typed = edit->text();
        dialog.accept();
    });
    EXPECT_EQ(os::execModal(dialog), QDialog::Accepted);
    EXPECT_TRUE(above);
    EXPECT_EQ(typed, QStringLiteral("ok"));
    EXPECT_EQ(other.grabKeyboard(), AlreadyGrabbed);
}

class TestChoiceX11 : public dmtest::DmStatTest
{
protected:
    TestChoiceX11() : DmStatTest(dmtest::Template::Course) {}
    ScratchRegistry registry;
};

TEST_F(TestChoiceX11, GrabIsTakenAgainAfterADropDownClosed)
{
    SKIP_WITHOUT_X11();
    connect();
    db.exec("INSERT INTO BaseDict (BID, BName, BCode) VALUES (-2, 'Астрономия', 'ASTR')");
    db.exec("INSERT INTO Tarnel (TID, BaseID, TName, TType) VALUES (-104, -2, 'Звёзды', 0)");
    LockedDesktop desktop;
    ASSERT_TRUE(desktop.lockAndShow());
    auto& [other, hookCalls, lock] = desktop;

    {
        // The form goes before its parent, the backdrop, as in the program.
        TSelTestForm form(lock->backdrop());
        form.Prepare();
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_TRUE(waitForGrab(other, AlreadyGrabbed));
        for (int round = 0; round < 2; ++round) {
            form.cbBase->showPopup();
            QWidget* popup = form.cbBase->view()->window();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
            form.cbBase->hidePopup();
            ASSERT_TRUE(QTest::qWaitFor([popup] { return !popup->isVisible(); }, 5000));
            QTest::qWait(200);
            EXPECT_EQ(other.grabKeyboard(), AlreadyGrabbed) << "round " << round;
        }
    }
    lock->unlock();
    EXPECT_EQ(other.grabKeyboard(), GrabSuccess);
}

// The boxes the run window opens, on a display without a window manager:
// each is drawn (not a black rectangle) and answers real keys. The run is
// stored, so "Закрыть" shows only once it is finished and then ends the window.
class RunWindowX11 : public dmtest::DmStatTest
{
protected:
    RunWindowX11() : DmStatTest(dmtest::Template::Course) {}
    ScratchRegistry registry;
};

// The window's pixels as the X server holds them; a null image when the
// window cannot be read.
QImage serverImage(Display* Dpy, QWidget* W)
{
    XImage* image = XGetImage(Dpy, static_cast<Window>(W->winId()), 0, 0, static_cast<unsigned>(W->width()),
                              static_cast<unsigned>(W->height()), AllPlanes, ZPixmap);
    if (!image)
        return {};
    QImage result(image->width, image->height, QImage::Format_RGB32);
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            result.setPixel(x, y, static_cast<QRgb>(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return result;
}

// The share of the window's pixels on the server that are the window colour
// of its palette; -1 when the window cannot be read.
double windowColourShare(Display* Dpy, QWidget* W)
{
    const QImage image = serverImage(Dpy, W);
    if (image.isNull())
        return -1;
    const QRgb window = W->palette().color(QPalette::Window).rgb() & 0xFFFFFF;
    long same = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            same += (image.pixel(x, y) & 0xFFFFFF) == window;
    return double(same) / (double(image.width()) * image.height());
}

// What is drawn in a part of a picture: the number of pixels that are not
// the background and the darkest grey level among them (255 when none).
struct Ink
{
    int pixels = 0;
    int darkest = 255;
};

Ink inkIn(const QImage& Image, const QRect& Area, QRgb Background)
{
    Ink ink;
    const QRect r = Area.intersected(Image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = Image.pixel(x, y);
            if ((p & 0xFFFFFF) == (Background & 0xFFFFFF))
                continue;
            ++ink.pixels;
            ink.darkest = qMin(ink.darkest, qMax(qRed(p), qMax(qGreen(p), qBlue(p))));
        }
    return ink;
}

TEST_F(RunWindowX11, BoxesOfTheRunWindowAreDrawnAndAnswerKeys)
{
    SKIP_WITHOUT_X11();
    connect();
    Display* dpy = XOpenDisplay(g_server->name());
    ASSERT_NE(dpy, nullptr);
    CurrentPupil = smallcourse::kPupilIvanov;
    RestrictedMode = false;

    // Each box the run opens, in order: its text and the button that answers it.
    const std::pair<QString, const char*> expected[] = {
        {QStringLiteral("Время выполнения теста ограничено."), "OK"},
        {QStringLiteral("Завершить выполнение и сохранить результат?"), "Yes"},
        {QStringLiteral("Набрано баллов:"), "OK"},
    };
    int next = 0;
    bool finishClicked = false;
    bool closeClicked = false;
    QTimer poll;
    poll.setInterval(50);
    // Clicks go through zero-time timers: the boxes they open run their own
    // event loops, in which this timer must go on.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (box->property("answered").toBool())
                return;
            box->setProperty("answered", true);
            const int index = next++;
            if (index >= int(std::size(expected))) {
                ADD_FAILURE() << "one box too many: " << box->text().toStdString();
                QTimer::singleShot(0, box, [box] { box->reject(); });
                return;
            }
            EXPECT_TRUE(box->text().contains(expected[index].first)) << box->text().toStdString();
            double share = 0;
            const bool drawn = QTest::qWaitForWindowExposed(box) && QTest::qWaitFor([&] {
                share = windowColourShare(dpy, box);
                return share > 0.5;
            }, 5000);
            EXPECT_TRUE(drawn) << box->text().toStdString() << ": " << share * 100
                               << "% of the box in its window colour";
            auto* button = box->findChild<QPushButton*>(QString::fromLatin1(expected[index].second));
            EXPECT_NE(button, nullptr) << expected[index].second;
            QTimer::singleShot(0, box, [box, button] {
                if (!button) {
                    box->reject();
                    return;
                }
                button->setFocus();
                QTest::keyClick(button, Qt::Key_Space);
            });
            return;
        }
        auto* form = qobject_cast<TRunTestForm*>(modal);
        if (!form || !form->isVisible())
            return;
        if (!finishClicked && next == 1) {
            finishClicked = true;
            EXPECT_FALSE(form->bClose->isVisible()) << "a stored run has no close button before it is finished";
            QTimer::singleShot(0, form, [form] { QTest::mouseClick(form->bAccept, Qt::LeftButton); });
        } else if (!closeClicked && next == 3 && form->bClose->isVisible()) {
            closeClicked = true;
            QTimer::singleShot(0, form, [form] { QTest::mouseClick(form->bClose, Qt::LeftButton); });
        }
    });
    poll.start();
    ExecuteTest(smallcourse::kTestFixed, 1, true);
    poll.stop();
    EXPECT_EQ(next, 3);
    EXPECT_TRUE(closeClicked);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    XCloseDisplay(dpy);
}

// The formula frame is built once the run window is on the screen, as the
// pupil scrolls to it. Its parts are drawn there: "a =" and the fixed
// denominator in the read-only colour (black), the fraction bar, and the
// numerator typed on the keyboard in the editable colour (grey).
TEST_F(RunWindowX11, FormulaFrameBuiltOnTheScreenShowsItsPartsAndTheTypedText)
{
    SKIP_WITHOUT_X11();
    connect();
    db.exec("INSERT INTO Tarnel (TID, BaseID, TName, TType, FixedOrder) VALUES (-105, -1, 'Формула', 0, 1)");
    db.exec("INSERT INTO jx_TestQuestion (TestID, QuestionID, JX_Order) VALUES (-105, -103, 1)");
    Display* dpy = XOpenDisplay(g_server->name());
    ASSERT_NE(dpy, nullptr);
    OtherClient keyboard(g_server->name());
    ASSERT_TRUE(keyboard.connected());
    RestrictedMode = false;

    TRunTestForm form;
    form.Prepare(-105, 0, false, 1);
    ASSERT_EQ(form.Slots.size(), 1);
    TQuestSlot* slot = form.Slots[0];
    EXPECT_EQ(slot->Frame, nullptr) << "built before the window is shown";
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.ShowSlot(slot);
    auto* frame = qobject_cast<TfQuestF*>(slot->Frame);
    ASSERT_NE(frame, nullptr);
    TFAnswerEdit* edit = frame->AnswerEdit;
    const QList<TFAnswerSimpleEdit*> parts = edit->findChildren<TFAnswerSimpleEdit*>();
    auto* fraction = edit->findChild<TFraction*>();
    ASSERT_NE(fraction, nullptr);
    ASSERT_GE(parts.size(), 3); // "a =", the numerator and the denominator at least
    for (TFAnswerSimpleEdit* part : parts)
        EXPECT_TRUE(part->isVisible()) << part->Text().toStdString();
    EXPECT_TRUE(fraction->isVisible());

    form.activateWindow();
    edit->SetFocus();
    TFAnswerSimpleEdit* numerator = fraction->NumeratorPart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == numerator->Edit(); }, 5000));
    keyboard.typeKey(XK_v);
    ASSERT_TRUE(QTest::qWaitFor([&] { return numerator->Text() == QStringLiteral("v"); }, 5000));

    // The parts' places in the window, and what the server shows there once
    // the typed letter is painted.
    const auto place = [&](QWidget* W) { return QRect(W->mapTo(&form, QPoint(0, 0)), W->size()); };
    const QRgb background = edit->BkColor().rgb();
    Ink typed;
    QImage image;
    const bool painted = QTest::qWaitFor([&] {
        image = serverImage(dpy, &form);
        typed = inkIn(image, place(numerator), background);
        return typed.pixels > 0;
    }, 5000);
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(painted) << "the typed letter";
    EXPECT_GT(typed.pixels, 5) << "the typed letter";
    // The pupil's own text in dark grey, a shade apart from the given text.
    EXPECT_NEAR(typed.darkest, 80, 25) << "the typed letter in dark grey";
    const Ink fixed = inkIn(image, place(fraction->DenominatorPart()), background);
    EXPECT_GT(fixed.pixels, 5) << "the fixed denominator";
    EXPECT_LT(fixed.darkest, 60) << "the fixed denominator in black";
    auto* lead = qobject_cast<TFAnswerSimpleEdit*>(edit->Children().value(0));
    ASSERT_NE(lead, nullptr);
    const Ink left = inkIn(image, place(lead), background);
    EXPECT_GT(left.pixels, 5) << lead->Text().toStdString();
    EXPECT_LT(left.darkest, 60) << lead->Text().toStdString();
    const QRect bar(fraction->mapTo(&form, QPoint(0, numerator->y() + numerator->height() + 2)),
                    QSize(fraction->width(), 1));
    EXPECT_GE(inkIn(image, bar, background).pixels, fraction->width() / 2) << "the fraction bar";
    form.reject();
    XCloseDisplay(dpy);
}

// Tarnel itself on the course template: it starts, shows the pupil choice
// and ends cleanly on SIGTERM.
TEST_F(TestChoiceX11, TarnelStartsAndShowsThePupilChoice)
{
    SKIP_WITHOUT_X11();
    OtherClient other(g_server->name());
    ASSERT_TRUE(other.connected());
    QProcess tarnel;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(g_server->name()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("KESTROVA_SYSDIR"), db.dir());
    env.insert(QStringLiteral("KESTROVA_REGISTRY_FILE"), registry.file(QStringLiteral("tarnel.json")));
    tarnel.setProcessEnvironment(env);
    tarnel.setProcessChannelMode(QProcess::ForwardedChannels);
    tarnel.start(QStringLiteral(TARNEL_PROGRAM), {QStringLiteral("/DBName=") + db.path()});
    ASSERT_TRUE(tarnel.waitForStarted(10000));
    const bool shown = QTest::qWaitFor([&] { return other.findTitled(QStringLiteral("Выбор учащегося")) != 0; },
                                       60000);
    EXPECT_TRUE(shown);
    tarnel.terminate();
    EXPECT_TRUE(tarnel.waitForFinished(30000));
    EXPECT_EQ(tarnel.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tarnel.exitCode(), 0);
    if (tarnel.state() != QProcess::NotRunning) {
        tarnel.kill();
        tarnel.waitForFinished(5000);
    }
}

// ---- the placed forms under a window manager ----

// The probe runs in a child process on a server the test started: it opens
// the run window, the test choice and the pupil choice one after the other,
// as starts of Tarnel would, prints where each stood once the window manager
// had framed and placed it, moves it by the distance the second variable
// gives (as the user would drag it) and closes it, which stores its
// placement in the registry file the first variable names.
const char* const kProbeVariable = "KESTROVA_PLACEMENT_PROBE";
const char* const kProbeMoveVariable = "KESTROVA_PLACEMENT_MOVE";
const char* const kProbeTests = "PlacementProbe.*";

class PlacementProbe : public dmtest::DmStatTest
{
protected:
    PlacementProbe() : DmStatTest(dmtest::Template::Course) {}
};

TEST_F(PlacementProbe, OpensAndClosesThePlacedForms)
{
    os::Registry::setDefaultStoreFile(qEnvironmentVariable(kProbeVariable));
    connect();
    const QStringList move = qEnvironmentVariable(kProbeMoveVariable).split(u',');
    const QPoint by = move.size() == 2 ? QPoint(move[0].toInt(), move[1].toInt()) : QPoint();
    const auto print = [](const char* what, TPlacedForm& form) {
        const QRect g = form.geometry();
        std::printf("%s %s %d %d %d %d\n", what, qPrintable(form.PlacementKey()), g.x(), g.y(), g.width(),
                    g.height());
        std::fflush(stdout);
    };
    const auto probe = [&](TPlacedForm& form) {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QTest::qWait(700); // the window manager's own moves and frame
        print("PLACED", form);
        if (!by.isNull()) {
            const QPoint to = form.geometry().topLeft() + by;
            form.setGeometry(QRect(to, form.size()));
            QTest::qWaitFor([&] { return form.geometry().topLeft() == to; }, 3000);
            print("LEFT", form);
        }
        form.reject();
    };
    {
        TRunTestForm run;
        probe(run);
    }
    {
        TSelTestForm tests;
        probe(tests);
    }
    {
        TSelUserForm pupils;
        probe(pupils);
    }
    os::Registry::setDefaultStoreFile({});
}

using Placements = std::map<QString, QRect>;

struct Probed
{
    Placements placed; // where each form opened
    Placements left;   // where the user left it
};

// The probe on a new server of that size under openbox, with the registry
// file, each form moved by the distance given.
Probed probeUnderOpenbox(const std::string& size, const QString& registryFile, const QPoint& move = {})
{
    testsupport::ScratchXServer server(size, testsupport::ScratchXServer::WindowManager::Openbox);
    if (!server.running())
        return {};
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(server.name()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QString::fromLatin1(kProbeVariable), registryFile);
    if (!move.isNull())
        env.insert(QString::fromLatin1(kProbeMoveVariable), QStringLiteral("%1,%2").arg(move.x()).arg(move.y()));
    probe.setProcessEnvironment(env);
    probe.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + QString::fromLatin1(kProbeTests)});
    if (!probe.waitForFinished(120000)) {
        probe.kill();
        probe.waitForFinished(5000);
    }
    const QByteArray output = probe.readAllStandardOutput();
    EXPECT_EQ(probe.exitCode(), 0) << output.toStdString() << probe.readAllStandardError().toStdString();
    Probed probed;
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> words = line.trimmed().split(' ');
        if (words.size() != 6 || (words[0] != "PLACED" && words[0] != "LEFT"))
            continue;
        (words[0] == "LEFT" ? probed.left : probed.placed)[QString::fromLatin1(words[1])] =
            QRect(words[2].toInt(), words[3].toInt(), words[4].toInt(), words[5].toInt());
    }
    return probed;
}

std::string shown(const Placements& placed)
{
    std::string text;
    for (const auto& [form, r] : placed)
        text += QStringLiteral("%1 %2,%3 %4x%5; ")
                    .arg(form)
                    .arg(r.x())
                    .arg(r.y())
                    .arg(r.width())
                    .arg(r.height())
                    .toStdString();
    return text;
}

bool openboxThere()
{
    return !QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty();
}

// A run on a small screen under a window manager, where the frames and the
// manager's placement fit the forms to the screen, stores nothing of that
// fit: on a large screen again each form opens as it did before, centred
// and at the size it is made for.
TEST(PlacedFormsUnderAWindowManager, AFitToASmallScreenIsNotTakenToALargeOne)
{
    if (!openboxThere())
        GTEST_SKIP() << "no openbox here (scripts/install-deps installs it)";
    ScratchRegistry fresh, used;
    const Placements before = probeUnderOpenbox("1280x1024", fresh.file(QStringLiteral("tarnel.json"))).placed;
    if (before.empty())
        GTEST_SKIP() << "no private X server with openbox";
    ASSERT_EQ(before.size(), 3u) << shown(before);
    const QString file = used.file(QStringLiteral("tarnel.json"));
    const Placements small = probeUnderOpenbox("640x480", file).placed;
    ASSERT_EQ(small.size(), 3u) << shown(small);
    for (const auto& [form, r] : small)
        EXPECT_TRUE(QRect(0, 0, 640, 480).contains(r)) << form.toStdString() << ": " << shown(small);
    const Placements after = probeUnderOpenbox("1280x1024", file).placed;
    EXPECT_EQ(shown(after), shown(before));
}

// A place the user left a form at comes back as it was, start after start:
// the frame the window manager adds is not taken into the place stored, so
// nothing creeps down or right.
TEST(PlacedFormsUnderAWindowManager, AStoredPlaceComesBackWithoutCreeping)
{
    if (!openboxThere())
        GTEST_SKIP() << "no openbox here (scripts/install-deps installs it)";
    ScratchRegistry registry;
    // The registry root of the probe, whose connection names the program.
    ProgCode = QStringLiteral("JX");
    ProgID = QStringLiteral("Tarnel");
    Placements expected = {{QStringLiteral("RunTestForm"), QRect(100, 80, 700, 500)},
                           {QStringLiteral("SelTestForm"), QRect(300, 260, 480, 360)},
                           {QStringLiteral("SelUserForm"), QRect(200, 150, 420, 330)}};
    for (const auto& [form, r] : expected) {
        const QString key = form + QStringLiteral("\\Placement");
        WriteRegInt(key, QStringLiteral("Left"), r.x());
        WriteRegInt(key, QStringLiteral("Top"), r.y());
        WriteRegInt(key, QStringLiteral("Width"), r.width());
        WriteRegInt(key, QStringLiteral("Height"), r.height());
    }
    // Opened where stored, moved by the user twice, then opened once more.
    const QPoint moves[] = {{37, 23}, {-15, 41}, {}};
    for (int start = 0; start < 3; ++start) {
        const Probed probed =
            probeUnderOpenbox("1280x1024", registry.file(QStringLiteral("registry.json")), moves[start]);
        if (probed.placed.empty())
            GTEST_SKIP() << "no private X server with openbox";
        // The pupil choice is centred on the screen each time it opens.
        const QString pupils = QStringLiteral("SelUserForm");
        if (probed.placed.count(pupils))
            expected[pupils].moveTopLeft(probed.placed.at(pupils).topLeft());
        EXPECT_EQ(shown(probed.placed), shown(expected)) << "start " << start;
        if (!moves[start].isNull()) {
            ASSERT_EQ(probed.left.size(), 3u) << shown(probed.left);
            expected = probed.left;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    testsupport::quietDesktop();
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::string(argv[i]).starts_with("--gtest_list_tests");
    // The probe runs alone, on the display of the test that started it.
    const bool probing = qEnvironmentVariableIsSet(kProbeVariable);
    std::unique_ptr<testsupport::ScratchXServer> server;
    if (!listing && !probing) {
        server = std::make_unique<testsupport::ScratchXServer>();
        g_server = server.get();
    }
    if (server && server->running()) {
        qputenv("DISPLAY", server->name());
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else if (!probing) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int code = 0;
    {
        os::Application app(argc, argv);
        testsupport::watchMessageBoxes();
        ::testing::InitGoogleTest(&argc, argv);
        // The probe is no test of its own: it runs only when a test starts it.
        if (!probing) {
            std::string filter = GTEST_FLAG_GET(filter);
            filter += filter.find('-') == std::string::npos ? "-" : ":";
            GTEST_FLAG_SET(filter, filter + kProbeTests);
        }
        code = RUN_ALL_TESTS();
    }
    return code;
}
