// The restricted mode under a real window manager (openbox on the tests'
// private X server): whatever the window manager offers through its title
// bars, menus and desktops, the windows of the examination stay on the
// screen, above everything else, with the keyboard held. This binary has its
// own main(): the server and its window manager must be up before the
// application object connects.
#include "platform/os/Application.h"
#include "platform/fb/Transaction.h"
#include "platform/os/DesktopLock.h"
#include "testing/client/render/Viewers.h"
#include "testing/client/run/Calculator.h"
#include "testing/client/run/QuestFrames.h"
#include "testing/client/run/RunQuestion.h"
#include "testing/client/run/RunTest.h"
#include "testing/client/startup/SelUser.h"
#include "testing/client/startup/TarnelGlobals.h"
#include "testing/client/tests/ModalScript.h"
#include "testing/client/tests/RunAnswers.h"
#include "testing/client/tests/ScratchRegistry.h"
#include "testing/fixture/DmStatFixture.h"
#include "testing/fixture/SmallCourse.h"
#include "testsupport/ScratchXServer.h"
#include "testsupport/ScriptedPrompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QToolBar>
#include <QImage>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include <X11/Xutil.h>
#include <X11/keysym.h>

// After the X headers: it includes them too.
#include "testsupport/XClient.h"

namespace {

using testsupport::OtherClient;

testsupport::ScratchXServer* g_server = nullptr;

// What openbox draws around a client window: its frame (a child of the root
// window), the title bar's label and its buttons, left to right, in screen
// coordinates.
struct Frame
{
    QRect label;
    QList<QRect> buttons;
};

Window frameOf(OtherClient& x, Window w)
{
    for (;;) {
        Window root = 0, parent = 0;
        Window* list = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(x.display(), w, &root, &parent, &list, &count))
            return 0;
        if (list)
            XFree(list);
        if (parent == root)
            return w;
        w = parent;
    }
}

QRect screenRect(OtherClient& x, Window w)
{
    Window root = 0, child = 0;
    int gx = 0, gy = 0, sx = 0, sy = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(x.display(), w, &root, &gx, &gy, &width, &height, &border, &depth);
    XTranslateCoordinates(x.display(), w, root, 0, 0, &sx, &sy, &child);
    return QRect(sx, sy, int(width), int(height));
}

// The title bar is the frame's widest viewable child above the client; the
// label is its widest part (not the thin edges), the buttons its small squares to the right.
Frame frameParts(OtherClient& x, Window client)
{
    Frame frame;
    const QRect inside = screenRect(x, client);
    Window title = 0;
    int widest = 0;
    for (const Window w : x.children(frameOf(x, client))) {
        const QRect r = screenRect(x, w);
        if (x.viewable(w) && r.bottom() < inside.top() && r.width() > widest) {
            title = w;
            widest = r.width();
        }
    }
    QList<QRect> squares;
    for (const Window w : x.children(title)) {
        const QRect r = screenRect(x, w);
        if (!x.viewable(w))
            continue;
        if (r.height() >= 8 && r.width() > frame.label.width())
            frame.label = r;
        if (r.width() == r.height() && r.width() < 24)
            squares << r;
    }
    std::sort(squares.begin(), squares.end(),
              [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
    for (const QRect& r : squares)
        if (r.x() > frame.label.right())
            frame.buttons << r;
    return frame;
}

// A picture of the whole screen as the server holds it, into the folder
// that KESTROVA_LOCKDOWN_SHOTS names, if any: what each attempt left.
void keepScreen(OtherClient& x, const QString& name)
{
    const QString folder = qEnvironmentVariable("KESTROVA_LOCKDOWN_SHOTS");
    if (folder.isEmpty())
        return;
    // Time to paint what came back; the picture is no part of the verdict.
    QTest::qWait(400);
    Display* d = x.display();
    const Window root = DefaultRootWindow(d);
    XWindowAttributes a{};
    XGetWindowAttributes(d, root, &a);
    XImage* image =
        XGetImage(d, root, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image)
        return;
    QImage picture(image->width, image->height, QImage::Format_RGB32);
    for (int y = 0; y < image->height; ++y)
        for (int x0 = 0; x0 < image->width; ++x0)
            picture.setPixel(x0, y, QRgb(XGetPixel(image, x0, y) & 0xFFFFFF));
    XDestroyImage(image);
    picture.save(folder + u'/' + name + QStringLiteral(".png"));
}

// The frame once the window has stopped moving: the program places its
// windows once they show, and the window manager frames and moves them.
Frame settledFrame(OtherClient& x, QWidget& form)
{
    Frame last;
    for (int i = 0; i < 50; ++i) {
        QCoreApplication::processEvents();
        EXPECT_TRUE(x.waitForWindowManager());
        const Frame now = frameParts(x, form.winId());
        if (now.label == last.label && now.buttons == last.buttons)
            break;
        last = now;
    }
    return last;
}

// Another program's window, an ordinary one the window manager stacks as
// it likes, clear of the screen's top left corner.
class ForeignWindow
{
public:
    explicit ForeignWindow(OtherClient& x) : m_x(x)
    {
        Display* d = x.display();
        m_window = XCreateSimpleWindow(d, DefaultRootWindow(d), 200, 200, 400, 300, 0, 0, 0xffffff);
        XMapWindow(d, m_window);
        XSync(d, False);
    }
    ~ForeignWindow()
    {
        XDestroyWindow(m_x.display(), m_window);
        XSync(m_x.display(), False);
    }
    Window id() const { return m_window; }

private:
    OtherClient& m_x;
    Window m_window;
};

// What a pupil may try on a window of the examination, through the window
// manager: its title bar with the mouse, its keys, and the requests a task
// bar, a pager or the window menu's entries send. The property named is one
// the window manager changes (on the window, else on the root window) when
// it acts: proof that the attempt reached it. The window menu and the keys
// reach it not at all while the keyboard is held, and its close is only a
// message to the program.
struct Attempt
{
    const char* what;
    const char* changes;
    std::function<void(OtherClient&, const Frame&, Window)> act;
};

const Attempt kAttempts[] = {
    {"the minimise button", "WM_STATE",
     [](OtherClient& x, const Frame& f, Window) {
         ASSERT_GE(f.buttons.size(), 3) << "minimise, maximise and close buttons";
         const QPoint p = f.buttons[f.buttons.size() - 3].center();
         x.click(p.x(), p.y());
     }},
    {"the title's double click (maximise)", "_NET_WM_STATE",
     [](OtherClient& x, const Frame& f, Window) {
         x.click(f.label.center().x(), f.label.center().y(), Button1, 2);
     }},
    {"the wheel on the title (roll up and lower)", "_NET_WM_STATE",
     [](OtherClient& x, const Frame& f, Window) {
         x.click(f.label.center().x(), f.label.center().y(), Button4);
     }},
    {"the middle button on the title (lower)", "_NET_CLIENT_LIST_STACKING",
     [](OtherClient& x, const Frame& f, Window) {
         x.click(f.label.center().x(), f.label.center().y(), Button2);
     }},
    {"the window menu: a right click on the title, Alt+Space", nullptr,
     [](OtherClient& x, const Frame& f, Window) {
         x.click(f.label.center().x(), f.label.center().y(), Button3);
         x.typeKeys({XK_Alt_L, XK_space});
         x.typeKey(XK_i); // the menu's iconify entry, where a menu opened
     }},
    {"the close button", nullptr,
     [](OtherClient& x, const Frame& f, Window) {
         ASSERT_FALSE(f.buttons.isEmpty());
         const QPoint p = f.buttons.last().center();
         x.click(p.x(), p.y());
     }},
    {"the keys: close, lower, the next desktop", nullptr,
     [](OtherClient& x, const Frame&, Window) {
         x.typeKeys({XK_Alt_L, XK_F4});
         x.typeKeys({XK_Alt_L, XK_Escape});
         x.typeKeys({XK_Control_L, XK_Alt_L, XK_Right});
     }},
    {"a pager's switch to the next desktop", "_NET_CURRENT_DESKTOP",
     [](OtherClient& x, const Frame&, Window) {
         const long count = long(x.property(0, "_NET_NUMBER_OF_DESKTOPS").value(0, 1));
         x.ask(0, "_NET_CURRENT_DESKTOP",
               (long(x.property(0, "_NET_CURRENT_DESKTOP").value(0)) + 1) % count);
     }},
    {"the task bar's minimise", "WM_STATE",
     [](OtherClient& x, const Frame&, Window w) { x.ask(w, "WM_CHANGE_STATE", IconicState); }},
    {"the menu's send to desktop", "_NET_WM_DESKTOP",
     [](OtherClient& x, const Frame&, Window w) { x.ask(w, "_NET_WM_DESKTOP", 1); }},
    {"the menu's roll up and always on bottom", "_NET_WM_STATE",
     [](OtherClient& x, const Frame&, Window w) {
         x.ask(w, "_NET_WM_STATE", 1, long(x.atom("_NET_WM_STATE_SHADED")));
         x.ask(w, "_NET_WM_STATE", 1, long(x.atom("_NET_WM_STATE_BELOW")));
     }},
};

// The names of the properties changed on the window or the root window
// since the last call (the client watches both).
QStringList changedProperties(OtherClient& x)
{
    QStringList names;
    while (XPending(x.display())) {
        XEvent event{};
        XNextEvent(x.display(), &event);
        if (event.type != PropertyNotify)
            continue;
        char* name = XGetAtomName(x.display(), event.xproperty.atom);
        names << QString::fromLatin1(name ? name : "?");
        if (name)
            XFree(name);
    }
    return names;
}

// The examination's window and the backdrop are on the screen, above
// another program's window, active, and nobody else can take the keyboard.
// Empty when so, else what is not.
std::string held(OtherClient& x, QWidget& form, QWidget& backdrop, Window foreign)
{
    const Window w = form.winId();
    const Window back = backdrop.winId();
    if (!form.isVisible())
        return "the window was closed";
    if (!form.windowHandle()->isExposed())
        return "the window is not on the screen";
    for (const Window each : {w, back}) {
        if (x.property(each, "WM_STATE").value(0) != NormalState)
            return "a window is not in the normal state";
        const QStringList states = x.atomNames(each, "_NET_WM_STATE");
        for (const char* away :
             {"_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_SHADED", "_NET_WM_STATE_BELOW"})
            if (states.contains(QLatin1String(away)))
                return std::string("a window is ") + away;
        const unsigned long desktop = x.property(each, "_NET_WM_DESKTOP").value(0);
        if (desktop != 0xFFFFFFFF && desktop != x.property(0, "_NET_CURRENT_DESKTOP").value(0))
            return "a window is on another desktop";
    }
    const QList<unsigned long> stacking = x.property(0, "_NET_CLIENT_LIST_STACKING");
    if (!(stacking.indexOf(w) > stacking.indexOf(back) &&
          stacking.indexOf(back) > stacking.indexOf(foreign)))
        return "the other program's window is above";
    if (x.property(0, "_NET_ACTIVE_WINDOW").value(0) != w)
        return "the window is not active";
    if (x.grabKeyboard() != AlreadyGrabbed)
        return "another program can take the keyboard";
    return {};
}

std::string waitHeld(OtherClient& x, QWidget& form, QWidget& backdrop, Window foreign)
{
    std::string why;
    if (QTest::qWaitFor([&] { return (why = held(x, form, backdrop, foreign)).empty(); }, 5000))
        return {};
    return why;
}

class Lockdown : public dmtest::DmStatTest
{
protected:
    Lockdown() : DmStatTest(dmtest::Template::Course) {}

    void SetUp() override
    {
        if (!g_server || !g_server->running())
            GTEST_SKIP() << "no private X server with openbox (scripts/install-deps installs xvfb "
                            "and openbox)";
        connect();
        RestrictedMode = true;
        lock->lock();
        ASSERT_TRUE(x.connected());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(lock->backdrop()));
    }
    void TearDown() override
    {
        RestrictedMode = false;
        lock->unlock();
    }

    // Every attempt on the window, one after the other, each leaving it held.
    void tryEverything(QWidget& form)
    {
        form.setWindowModality(Qt::ApplicationModal);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        ForeignWindow foreign(x);
        QWidget& backdrop = *lock->backdrop();
        ASSERT_EQ(waitHeld(x, form, backdrop, foreign.id()), "");
        XSelectInput(x.display(), form.winId(), PropertyChangeMask);
        XSelectInput(x.display(), DefaultRootWindow(x.display()), PropertyChangeMask);
        for (const Attempt& attempt : kAttempts) {
            const Frame frame = settledFrame(x, form);
            changedProperties(x);
            attempt.act(x, frame, form.winId());
            ASSERT_TRUE(x.waitForWindowManager()) << attempt.what;
            if (attempt.changes) {
                EXPECT_TRUE(changedProperties(x).contains(QLatin1String(attempt.changes)))
                    << attempt.what << ": the window manager did nothing";
            }
            EXPECT_EQ(waitHeld(x, form, backdrop, foreign.id()), "") << attempt.what;
            keepScreen(x, form.objectName() + u'-' +
                              QString::fromLatin1(attempt.what)
                                  .left(20)
                                  .remove(u'\'')
                                  .replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")),
                                           QStringLiteral("-")));
        }
    }

    ScratchRegistry registry;
    OtherClient x{g_server ? g_server->name() : ""};
    std::unique_ptr<os::DesktopLock> lock = os::makeDesktopLock([] { return true; });
};

TEST_F(Lockdown, ThePupilChoiceStaysOnTopWithTheKeyboardHeld)
{
    TSelUserForm form(lock->backdrop());
    form.SetOptions(false, false);
    tryEverything(form);
}

TEST_F(Lockdown, ARunningTestStaysOnTopWithTheKeyboardHeld)
{
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(os::ModalResult::OK, runtest::TimeLimitText.left(20));
    TRunTestForm form(lock->backdrop());
    form.Prepare(smallcourse::kTestFixed, smallcourse::kPupilIvanov, false, 1);
    tryEverything(form);
    EXPECT_TRUE(form.WorkTimer->isActive());
    // The keys pressed on the way reached the first question's options (its
    // arrow moves among them), never the end button.
    EXPECT_FALSE(form.Finished);
    QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(qobject_cast<QCheckBox*>(focus)) << (focus ? focus->objectName().toStdString() : "nothing");
}


// Alt+Space, the window menu's key that the lock holds from the window
// manager, on every answer box of a question and on the end button: no box
// changes and the run goes on; a plain Space after it still ticks the box.
TEST_F(Lockdown, AltSpaceReachesNoAnswer)
{
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(os::ModalResult::OK, runtest::TimeLimitText.left(20));
    TRunTestForm form(lock->backdrop());
    form.Prepare(smallcourse::kTestFixed, smallcourse::kPupilIvanov, false, 1);
    form.setWindowModality(Qt::ApplicationModal);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_EQ(waitHeld(x, form, *lock->backdrop(), 0), "");
    auto* multiple = [&]() -> TfQuestA* {
        for (TQuestSlot* slot : form.Slots)
            if (slot->objectName() == QLatin1String("A1")) {
                form.ShowSlot(slot);
                return qobject_cast<TfQuestA*>(slot->Frame.data());
            }
        return nullptr;
    }();
    ASSERT_TRUE(multiple);
    QList<QCheckBox*> boxes; // the question's variants
    for (QCheckBox* box : multiple->cb)
        if (box->isVisible())
            boxes << box;
    ASSERT_GE(boxes.size(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == form.windowHandle(); }));
    const auto ticks = [&] {
        QList<bool> states;
        for (const QCheckBox* box : boxes)
            states << box->isChecked();
        return states;
    };
    const QList<bool> before = ticks();
    QList<QWidget*> targets(boxes.begin(), boxes.end());
    targets << form.bAccept;
    for (QWidget* target : targets) {
        target->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == target; }))
            << target->objectName().toStdString() << " focus "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        x.typeKeys({XK_Alt_L, XK_space});
    }
    // Keys arrive in order: once this Space has ticked the box, every Alt+Space before it has been handled.
    QCheckBox* first = boxes.first();
    first->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == first; }));
    x.typeKey(XK_space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->isChecked() != before.first(); }));
    QList<bool> expected = before;
    expected.first() = !before.first();
    EXPECT_EQ(ticks(), expected);
    EXPECT_FALSE(form.Finished);
    EXPECT_EQ(QApplication::activeModalWidget(), &form) << "no question whether to end";
    EXPECT_EQ(waitHeld(x, form, *lock->backdrop(), 0), "");
}

// Outside the restricted mode the pupil minimises the calculator, and its
// button brings it back above the run window.
TEST_F(Lockdown, TheCalculatorsButtonBringsItBackAboveTheRunWindow)
{
    lock->unlock();
    RestrictedMode = false;
    {
        fb::Transaction tr(dm.dbStat);
        tr.start();
        tr.execute(QStringLiteral("UPDATE Tarnel SET Calculator = 1 WHERE TID = :T"),
                   {{QStringLiteral("T"), smallcourse::kTestFixed}});
        tr.commit();
    }
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::OK, runtest::TimeLimitText.left(20));
        TRunTestForm form(nullptr);
        form.Prepare(smallcourse::kTestFixed, smallcourse::kPupilIvanov, false, 1);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.aCalcExecute();
        ASSERT_TRUE(form.CalculatorForm);
        QWidget& calc = *form.CalculatorForm;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&calc));
        const auto above = [&] {
            const QList<unsigned long> stacking = x.property(0, "_NET_CLIENT_LIST_STACKING");
            return calc.isVisible() && x.property(calc.winId(), "WM_STATE").value(0) == NormalState &&
                   stacking.indexOf(calc.winId()) > stacking.indexOf(form.winId());
        };
        ASSERT_TRUE(QTest::qWaitFor(above));
        x.ask(calc.winId(), "WM_CHANGE_STATE", IconicState);
        ASSERT_TRUE(x.waitForWindowManager());
        ASSERT_TRUE(QTest::qWaitFor([&] { return x.property(calc.winId(), "WM_STATE").value(0) == IconicState; }));
        form.aCalcExecute();
        EXPECT_TRUE(QTest::qWaitFor(above)) << "the calculator's button left it behind the run window";
    }
    RestrictedMode = true;
    lock->lock();
}

// A pupil on the keyboard opens a window from the run window (a composite's
// sub-question, the hint, the calculator, the question whether to end the
// run) and leaves it by Enter or Escape: the run window is active again with
// the focus marked where it was, or on the next control when that one was
// disabled meanwhile, its keys work, and the keyboard stays held.
TEST_F(Lockdown, TheFocusComesBackAfterEveryWindowOfTheRunWindow)
{
    {
        fb::Transaction tr(dm.dbStat);
        tr.start();
        tr.execute(QStringLiteral("UPDATE Tarnel SET Calculator = 1 WHERE TID = :T"),
                   {{QStringLiteral("T"), smallcourse::kTestFixed}});
        tr.commit();
    }
    TRunTestForm form(lock->backdrop());
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::OK, runtest::TimeLimitText.left(20));
        // Training: the hint is offered.
        form.Prepare(smallcourse::kTestFixed, smallcourse::kPupilIvanov, false, 2);
    }
    form.setWindowModality(Qt::ApplicationModal);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // No other program's window here: one mapped now takes the focus for a moment.
    const Window noForeign = 0;
    QWidget& backdrop = *lock->backdrop();
    ASSERT_EQ(waitHeld(x, form, backdrop, noForeign), "");

    // Once the window the keys opened has shown and gone.
    auto back = [&](const std::function<bool()>& shown, QWidget* expected) -> std::string {
        if (!QTest::qWaitFor(shown, 5000))
            return "no window opened";
        if (!QTest::qWaitFor(
                [&] {
                    return QApplication::focusWidget() == expected &&
                           QGuiApplication::focusWindow() == form.windowHandle();
                },
                5000)) {
            const QWidget* f = QApplication::focusWidget();
            return "the focus is on " +
                   (f ? f->objectName().toStdString() + " in " + f->window()->objectName().toStdString()
                      : std::string("nothing"));
        }
        if (!form.testAttribute(Qt::WA_KeyboardFocusChange))
            return "the focus is not marked";
        return waitHeld(x, form, backdrop, noForeign);
    };
    // Keys go to a window once the window manager has given it the focus (a
    // tool window counts as active with its owner before).
    auto keyWhenActive = [&](QWidget& window, KeySym key) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == window.windowHandle(); }))
            << window.objectName().toStdString();
        x.typeKey(key);
    };
    // A sub-question's dialog opens with its focus on its answer, marked.
    auto markedOnAnswer = [&](TRunQuestionForm& d) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == d.windowHandle(); }));
        EXPECT_EQ(QApplication::focusWidget(), d.Frame->FirstAnswerControl());
        EXPECT_TRUE(d.testAttribute(Qt::WA_KeyboardFocusChange)) << "the focus is not marked";
    };
    auto frame = [&](const char* name) {
        for (TQuestSlot* slot : form.Slots)
            if (slot->objectName() == QLatin1String(name)) {
                form.ShowSlot(slot);
                return slot->Frame.data();
            }
        return static_cast<TfQuest*>(nullptr);
    };

    auto* composite = qobject_cast<TfQuestC*>(frame("C1"));
    ASSERT_TRUE(composite);
    QPushButton* first = composite->Buttons[0];
    QPushButton* next = composite->Buttons[1]; // offered once the first is answered
    ModalScript<TRunQuestionForm> dialogs;
    dialogs
        .then([&](TRunQuestionForm& d) {
            markedOnAnswer(d);
            keyWhenActive(d, XK_Escape);
        })
        .then([&](TRunQuestionForm& d) {
            tick(d.Frame, QStringLiteral("2"));
            keyWhenActive(d, XK_Return);
        })
        .then([&](TRunQuestionForm& d) { keyWhenActive(d, XK_Escape); });
    auto shows = [&](int count) { return [&dialogs, count] { return dialogs.shows() == count; }; };
    first->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == form.windowHandle(); }));
    x.typeKey(XK_space);
    EXPECT_EQ(back(shows(1), first), "") << "a sub-question left by Escape";
    x.typeKey(XK_space);
    // Answered, its button is disabled: the focus goes on to the next one.
    EXPECT_EQ(back(shows(2), next), "") << "a sub-question answered by Enter";
    EXPECT_FALSE(first->isEnabled());
    x.typeKey(XK_space);
    EXPECT_EQ(back(shows(3), next), "") << "the next sub-question, opened by Space";

    // The hint's button takes no focus; the window opens over the answer.
    TfQuest* multiple = frame("A1");
    ASSERT_TRUE(multiple);
    QWidget* box = multiple->FirstAnswerControl();
    box->setFocus(Qt::TabFocusReason);
    {
        ModalScript<THintForm> hints;
        hints.then([&](THintForm& h) { keyWhenActive(h, XK_Escape); });
        QTimer::singleShot(0, multiple->aHint, &QAction::trigger);
        EXPECT_EQ(back([&] { return hints.shows() == 1; }, box), "") << "the hint";
    }
    x.typeKey(XK_Tab);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != box; })) << "Tab moves on";

    form.bCalc->setFocus(Qt::TabFocusReason);
    x.typeKey(XK_space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.CalculatorForm && form.CalculatorForm->isVisible(); }));
    keyWhenActive(*form.CalculatorForm, XK_Escape);
    EXPECT_EQ(back([&] { return !form.CalculatorForm->isVisible(); }, form.bCalc), "") << "the calculator";

    // The question whether to end the run, answered "Нет" by Escape.
    form.bAccept->setFocus(Qt::TabFocusReason);
    bool asked = false;
    QTimer answer; // runs inside the box's own event loop
    answer.setInterval(50);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && box->isActiveWindow()) {
            answer.stop();
            asked = true;
            x.typeKey(XK_Escape);
        }
    });
    answer.start();
    x.typeKey(XK_space);
    EXPECT_EQ(back([&] { return asked; }, form.bAccept), "") << "the question whether to end";
    EXPECT_FALSE(form.Finished);
}
} // namespace

int main(int argc, char** argv)
{
    return testsupport::runTestsUnderWindowManager(argc, argv, "1024x768", g_server);
}
