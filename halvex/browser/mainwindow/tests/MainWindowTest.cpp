/*
 * Tests the main window on a host fixture: task windows and their captions, status bar widths,
 * broadcasts, message boxes, tiling and cascading, and the lock. A stub factory supplies modules
 * and windows that record what the main window hands them and can fail at two chosen points. Modal
 * boxes are either answered by scripted prompts, or really shown and driven by a handler armed
 * beforehand, because the call that opens the box does not return until it is closed.
 */
#include "halvex/browser/tests/HostTestSupport.h"

#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/LockFormUnit.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/mainwindow/MainUnit.h"
#include "halvex/browser/mainwindow/StatusBarPanels.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/base/MessageBoxForm.h"
#include "platform/os/Application.h"
#include "platform/os/KeyboardLanguage.h"
#include "testsupport/ModalDriver.h"
#include "testsupport/ScriptedPrompts.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace velmor;

namespace {

// The counter is shared by all modules, so a test sets it to zero before it counts. It shows both
// a leak (0) and a double release (2).
struct StubModule : ITaskDataModule
{
    static inline int destroyed = 0;
    IObjectWindow* owner = nullptr;
    ~StubModule() override { ++destroyed; }
    void SetOwnerForm(IObjectWindow* window) override { owner = window; }
};

// Where the stub windows write their calls; null means no recording. A test points it at a local
// list and must set it back to null before that list goes away.
QStringList* g_log = nullptr;

// An object window that takes over its module and keeps the last settings it was given. Fail picks
// where it throws: inside the constructor, when no window exists yet, or in SetToolbarsVisible,
// when the window is complete and has to be disposed of by its opener.
class StubWindow : public QWidget, public IObjectWindow
{
public:
    enum class Fail { None, WhileLoading, OnToolbars };

    // The module is moved out of the caller's pointer, which is null from then on. If the
    // constructor throws later, the finished member m_module is still destroyed but ~StubWindow
    // does not run, so the module is released here and nowhere else.
    StubWindow(std::unique_ptr<ITaskDataModule>& module, const QString& caption, Fail fail)
        : m_module(std::move(module))
        , m_name(caption)
        , m_fail(fail)
    {
        // A red icon of its own lets the icon test tell a window that kept its icon from one that
        // was given another.
        QPixmap own(16, 16);
        own.fill(Qt::red);
        setWindowIcon(QIcon(own));
        // The window took the module, then its roots fail to load.
        if (fail == Fail::WhileLoading)
            throw os::Exception(QStringLiteral("Ошибка чтения корней"));
    }
    ~StubWindow() override
    {
        // Takes the window off the main window's books before its memory goes; the global may be
        // null by then.
        if (MainMDIForm)
            MainMDIForm->UnregisterChild(this);
    }
    QWidget* Form() override { return this; }
    ITaskDataModule* DataModule() const override { return m_module.get(); }
    std::optional<QList<TTreeNodeInfo>> FocusedNodePath() const override { return std::nullopt; }
    void RefreshBranch(const QVariant& objId) override { log(QStringLiteral("refresh ") + objId.toString()); }
    void RemoveObjectNode(const TAssociativeArray&) override { log(QStringLiteral("remove")); }
    void InsertObjectNode(const TAssociativeArray&, const TAssociativeArray&) override { log(QStringLiteral("insert")); }
    void UpdateFocusedSummary() override { log(QStringLiteral("summary")); }
    void RefreshCurrentTab() override {}
    void SetToolbarsVisible(bool visible) override
    {
        // Throws before the value is stored, so toolbars keeps its old state.
        if (m_fail == Fail::OnToolbars)
            throw os::Exception(QStringLiteral("Ошибка панели"));
        toolbars = visible;
    }
    void SetBarButtonSize(int size) override { barSize = size; }
    void SetTabsLook(int look) override { tabsLook = look; }

    // The starting values differ from those the tests hand over (false, 1 and 3), so a setter that
    // was not called shows up.
    bool toolbars = true;
    int barSize = -1;
    int tabsLook = -1;
    ITaskDataModule* module() const { return m_module.get(); }

private:
    void log(const QString& what)
    {
        // An entry reads like "A: refresh 7": the caption the window was created with, then the
        // call.
        if (g_log)
            g_log->append(m_name + QStringLiteral(": ") + what);
    }
    std::unique_ptr<ITaskDataModule> m_module;
    QString m_name;
    Fail m_fail;
};

// Keeps the root id it was last asked for and builds windows that fail as set in fail, so a test
// changes the outcome without another factory.
struct StubFactory : ITaskWindowFactory
{
    StubWindow::Fail fail = StubWindow::Fail::None;
    QVariant lastRoot;
    QSize size; // the size the windows are made for (none: the widget's own)
    std::unique_ptr<ITaskDataModule> CreateDataModule(QWidget*, const TAssociativeArray&, const TAssociativeArray&,
                                                      const QVariant& rootId) override
    {
        lastRoot = rootId;
        return std::make_unique<StubModule>();
    }
    IObjectWindow* CreateWindow(QWidget*, std::unique_ptr<ITaskDataModule>& module, const QString& caption,
                                int) override
    {
        auto* window = new StubWindow(module, caption, fail);
        // A default QSize is -1 by -1 and not valid, so without a size set the widget is left
        // alone.
        if (size.isValid())
            window->resize(size);
        return window;
    }
};

// Encodes a 16x16 picture of one colour as ICO in memory, the form in which the icon test adds an
// entry to IconStreams.
QByteArray icoBytes(QColor color)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "ICO");
    return bytes;
}

// Members are initialised in the order they are declared: f has to come before w, which refers to
// the main window of f's host.
struct MainWindowTest : ::testing::Test
{
    browsertest::HostOnFixture f;
    StubFactory factory;
    TMainMDIForm& w = f.host->MainWindow();

    MainWindowTest() { w.SetTaskWindowFactory(&factory); }

    std::unique_ptr<TAssociativeArray> task(const QString& caption)
    {
        // Holds the caption alone; a test adds ROOT_ID or ICON16 when it needs them. The caller
        // owns the array and passes a plain pointer on.
        auto t = std::make_unique<TAssociativeArray>();
        t->SetValue(QStringLiteral("TASK_CAPTION"), caption);
        return t;
    }
    QMdiSubWindow* subOf(IObjectWindow* window)
    {
        // Finds the MDI frame around a task window by comparing widget pointers; null when no
        // frame holds it.
        for (QMdiSubWindow* s : w.MdiArea()->subWindowList())
            if (s->widget() == window->Form())
                return s;
        return nullptr;
    }
};

} // namespace

TEST(TaskCaptionTest, SuffixCountsEveryCaptionThatBeginsWithTheTaskCaption)
{
    // Letter case does not matter, and a caption that already has a suffix counts too: "Ученики"
    // and "Ученики [1]" make two, so the next is [2]. "Учен" is shorter than the task's caption
    // and does not count.
    const QString task = QStringLiteral("Ученики");
    EXPECT_EQ(TaskWindowCaption({}, task), task);
    EXPECT_EQ(TaskWindowCaption({QStringLiteral("ученики")}, task), "Ученики [1]");
    EXPECT_EQ(TaskWindowCaption({QStringLiteral("Ученики"), QStringLiteral("Ученики [1]")}, task), "Ученики [2]");
    EXPECT_EQ(TaskWindowCaption({QStringLiteral("Учен"), QStringLiteral("Кадры")}, task), task);
}

TEST(StatusBarTest, PanelZeroTakesWhatTheOthersLeave)
{
    TStatusBar bar;
    bar.resize(800, 20);
    AdjustStatusBarPanels(bar); // no panels: nothing
    // The 500 asked for is not kept: a lone panel 0 gets the full 800.
    bar.AddPanel(TStatusPanel::Style::Text, 500);
    AdjustStatusBarPanels(bar);
    EXPECT_EQ(bar.Panel(0)->Width(), 800);
    bar.AddPanel(TStatusPanel::Style::Text, 116);
    bar.AddPanel(TStatusPanel::Style::Text, 150);
    AdjustStatusBarPanels(bar);
    // Each other panel costs its width plus 4: 116 takes 120 and 150 takes 154, which leaves 526.
    EXPECT_EQ(bar.Panel(0)->Width(), 800 - 120 - 154);
    // Put in at index 1, the container pushes the text panels to the right and takes 100 + 4, so
    // panel 0 shrinks to 422.
    TStatusPanel* progress = bar.InsertPanel(1, TStatusPanel::Style::Container, 100);
    EXPECT_EQ(bar.Panel(1), progress);
    EXPECT_NE(progress->Container(), nullptr);
    AdjustStatusBarPanels(bar);
    EXPECT_EQ(bar.Panel(0)->Width(), 800 - 104 - 120 - 154);
}

TEST_F(MainWindowTest, MenusAndStatusBarOfTheMainWindow)
{
    // The text panels only: no panel of lock keys whose state the program
    // cannot read.
    EXPECT_EQ(w.StatusBar()->PanelCount(), 2);
    for (int i = 0; i < w.StatusBar()->PanelCount(); ++i)
        EXPECT_EQ(w.StatusBar()->Panel(i)->Text(), QString()) << i;
    EXPECT_EQ(w.miCopySeniorityRecord->objectName(), "miCopySeniorityRecord");
    EXPECT_EQ(w.miCopySeniorityRecord->text(), "Копировать &запись стажа");
    EXPECT_EQ(w.miPasteSeniorityRecord->title(), "&Вставить запись стажа");
    EXPECT_FALSE(w.miProgramSettings->isVisible());
    EXPECT_EQ(w.miLockProgram->shortcut(), QKeySequence(Qt::ALT | Qt::Key_M));
    EXPECT_EQ(w.findChild<QMenu*>(QStringLiteral("miTasks"))->title(), "&Приложения");

    w.StatusBar()->resize(900, 20);
    w.StatusBar()->InsertPanel(1, TStatusPanel::Style::Container, 200);
    // With no panel named, the call still lays the bar out again: the inserted 200 + 4 and the
    // text panel's 150 + 4 leave 542.
    w.ProgressPanelDone(nullptr);
    EXPECT_EQ(w.StatusBar()->Panel(0)->Width(), 900 - 204 - 154);
}

TEST_F(MainWindowTest, ATaskOpenedThreeTimesGetsTheSuffixesAndTheBarSettings)
{
    // None of the three is the stub's starting value, so the checks in the loop prove that the
    // main window passed its settings to each new window.
    w.BarButtonSize = 1;
    w.TabsLook = 3;
    w.ToolbarsVisible = false;
    auto t = task(QStringLiteral("Ученики"));
    t->SetValue(QStringLiteral("ROOT_ID"), qlonglong(testsupport::school::kSchool));
    QStringList captions;
    for (int i = 0; i < 3; ++i) {
        IObjectWindow* win = w.OpenTaskWindow(t.get(), 0);
        ASSERT_NE(win, nullptr);
        captions << subOf(win)->windowTitle();
        auto* stub = static_cast<StubWindow*>(win);
        // The casts hold because the factory makes no other kinds of window and module. The module
        // must have been told which window owns it.
        EXPECT_EQ(static_cast<StubModule*>(stub->module())->owner, win);
        EXPECT_FALSE(stub->toolbars);
        EXPECT_EQ(stub->barSize, 1);
        EXPECT_EQ(stub->tabsLook, 3);
    }
    EXPECT_EQ(captions, (QStringList{"Ученики", "Ученики [1]", "Ученики [2]"}));
    EXPECT_EQ(factory.lastRoot.toLongLong(), testsupport::school::kSchool);
    EXPECT_EQ(w.ChildWindows.size(), 3);

    // The comma operator opens the window first and then yields lastRoot, so this checks that a
    // task without ROOT_ID asks for a Null root. The extra parentheses keep it one macro argument.
    EXPECT_TRUE(VarIsNull((w.OpenTaskWindow(task(QStringLiteral("Кадры")).get(), 0), factory.lastRoot)));
    EXPECT_EQ(w.OpenTaskWindow(nullptr, 0), nullptr);
}

TEST_F(MainWindowTest, IconAndMaximizedState)
{
    // The one stream has index 0. ICON16 of -1 or 5 points at no stream and leaves the window its
    // red icon; 0 gives it the blue one.
    f.host->MainData().IconStreams.push_back(icoBytes(Qt::blue));
    w.NewChildMaximized = true;
    const auto open = [&](int icon16) {
        auto t = task(QStringLiteral("Задача"));
        t->SetValue(QStringLiteral("ICON16"), icon16);
        return static_cast<StubWindow*>(w.OpenTaskWindow(t.get(), 0));
    };
    StubWindow* own = open(-1);
    StubWindow* beyond = open(5);
    StubWindow* loaded = open(0);
    const QRgb ownColour = own->windowIcon().pixmap(16, 16).toImage().pixel(4, 4);
    EXPECT_EQ(ownColour, QColor(Qt::red).rgb());
    EXPECT_EQ(beyond->windowIcon().pixmap(16, 16).toImage().pixel(4, 4), ownColour);
    EXPECT_EQ(loaded->windowIcon().pixmap(16, 16).toImage().pixel(4, 4), QColor(Qt::blue).rgb());
    EXPECT_TRUE(subOf(loaded)->isMaximized());
}

TEST_F(MainWindowTest, FailingWindowShowsOneErrorAndFreesTheModuleOnce)
{
    // One round for each point of failure. Either way the caller gets null, one error box owned by
    // the main window, a module destroyed exactly once, and no frame or list entry left behind.
    for (StubWindow::Fail fail : {StubWindow::Fail::WhileLoading, StubWindow::Fail::OnToolbars}) {
        factory.fail = fail;
        StubModule::destroyed = 0;
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Ошибка"));
        EXPECT_EQ(w.OpenTaskWindow(task(QStringLiteral("Ученики")).get(), 0), nullptr);
        EXPECT_EQ(StubModule::destroyed, 1);
        ASSERT_EQ(prompts.shown().size(), 1);
        EXPECT_EQ(prompts.shown()[0].message.caption, "Ошибка");
        EXPECT_EQ(prompts.shown()[0].message.type, os::MsgType::Error);
        EXPECT_EQ(prompts.shown()[0].message.owner, &w);
        EXPECT_TRUE(w.MdiArea()->subWindowList().isEmpty());
        EXPECT_TRUE(w.ChildWindows.isEmpty());
    }
}

TEST_F(MainWindowTest, BroadcastsRunLastWindowFirst)
{
    QStringList log;
    g_log = &log;
    for (const char* name : {"A", "B", "C"})
        w.OpenTaskWindow(task(QString::fromLatin1(name)).get(), 0);
    TAssociativeArray rec;
    w.RefreshBranchInChildren(7);
    w.RemoveNodeInChildren(rec);
    w.AddNodeInChildren(rec, rec);
    // Recording stops before the check, so later calls of these windows, such as those at
    // teardown, do not reach the local list.
    g_log = nullptr;
    EXPECT_EQ(log, (QStringList{"C: refresh 7", "B: refresh 7", "A: refresh 7", "C: remove", "B: remove",
                                "A: remove", "C: insert", "B: insert", "A: insert"}));

    log.clear();
    g_log = &log;
    // ChildWindows is in the order of opening, so index 1 is B; the summary must reach the active
    // window and no other.
    w.MdiArea()->setActiveSubWindow(subOf(w.ChildWindows.at(1)));
    w.UpdateActiveChildSummary();
    g_log = nullptr;
    EXPECT_EQ(log, QStringList{"B: summary"});
}

TEST_F(MainWindowTest, MessageBoxFallsBackToTheMainWindowAndEscapedExceptions)
{
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("проверка"));
    // No owner is given, so the box has to fall back to the main window.
    ShowMessageBox(nullptr, QStringLiteral("проверка"), QStringLiteral("x"), 3, 0);
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_EQ(prompts.shown()[0].message.owner, &w);

    // A silent abort escaping a slot shows nothing; another failure the error box.
    QTimer::singleShot(0, [] { throw os::EAbort(); });
    // The zero timer fires in here, so the exception leaves a slot run by the event loop and not
    // the test's own code. The count staying at 1 shows that the abort was silent.
    QCoreApplication::processEvents();
    EXPECT_EQ(prompts.shown().size(), 1);
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Сбой"));
    QTimer::singleShot(0, [] { throw os::Exception(QStringLiteral("Сбой")); });
    QCoreApplication::processEvents();
    ASSERT_EQ(prompts.shown().size(), 2);
    EXPECT_EQ(prompts.shown()[1].message.caption.toStdString(), "Ошибка")
        << prompts.shown()[1].message.text.toStdString();
}

TEST_F(MainWindowTest, WindowMenuTilesBothWaysAndTheHelpMenuAnswers)
{
    w.NewChildMaximized = false;
    w.resize(900, 700);
    w.show();
    QList<QMdiSubWindow*> subs;
    for (int i = 0; i < 2; ++i)
        subs << subOf(w.OpenTaskWindow(task(QStringLiteral("Задача")).get(), 0));
    // Tiling has to bring a maximized window back to normal, or its geometry could not match the
    // band expected below.
    subs[1]->showMaximized();
    const QSize area = w.MdiArea()->viewport()->size();
    ASSERT_GT(area.width(), 100);
    // Vertical bands side by side, horizontal bands one above another.
    w.miTaleVertica->trigger();
    // The second band takes the remainder, so no pixel is lost on an odd size: a width of 901
    // splits into 450 and 451.
    EXPECT_EQ(subs[0]->geometry(), QRect(0, 0, area.width() / 2, area.height()));
    EXPECT_EQ(subs[1]->geometry(), QRect(area.width() / 2, 0, area.width() - area.width() / 2, area.height()));
    w.miTaleHorizont->trigger();
    EXPECT_EQ(subs[0]->geometry(), QRect(0, 0, area.width(), area.height() / 2));
    EXPECT_EQ(subs[1]->geometry(), QRect(0, area.height() / 2, area.width(), area.height() - area.height() / 2));

    // Help without a help file says so.
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Справка не найдена: "));
        w.miAppHelp->trigger();
        EXPECT_TRUE(prompts.allAnswered());
    }
    // "О программе" names the program on a line of its own, its purpose on
    // another, in the box the user sees.
    FrameworkPrompts framework;
    // The framework's prompts open a real message box, whose label can be measured; scripted
    // prompts would show none. The object is local, so it has to be taken out again before the
    // test ends.
    os::setPrompts(&framework);
    QStringList lines;
    int lineHeight = 0, labelHeight = 0;
    // Armed before the trigger, which blocks until the box closes. What the checks need is copied
    // out here, while the box still exists, and the click on OK lets the trigger return.
    onNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<TMessageBoxForm*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("О программе"));
        lines = box->messageLabel()->text().split(u'\n');
        lineHeight = box->messageLabel()->fontMetrics().height();
        labelHeight = box->messageLabel()->height();
        box->button(mrOk)->click();
    });
    w.miAbout->trigger();
    os::setPrompts(nullptr);
    // Stops the test here if too few lines came, because first() needs a list that is not empty.
    ASSERT_GE(lines.size(), 3) << lines.join(u'|').toStdString();
    EXPECT_EQ(lines.first(), os::applicationTitle());
    EXPECT_TRUE(lines.contains(QStringLiteral("Программа для работы с объектами школы: учащимися, классами, сотрудниками.")))
        << lines.join(u'|').toStdString();
    EXPECT_FALSE(lines.join(QString()).contains(u'\r'));
    EXPECT_GE(labelHeight, 3 * lineHeight) << "the lines stand one under another";
}

// A second window opened half outside the area, and Qt's cascade made every
// window about 340 by 470.
TEST_F(MainWindowTest, NewWindowsOpenInsideTheAreaAndTheCascadeKeepsTheirSizes)
{
    w.NewChildMaximized = false;
    // As large as the screen lets it be (a window never opens past it).
    w.resize(1024, 768);
    w.show();
    QCoreApplication::processEvents();
    const QRect area = w.MdiArea()->viewport()->rect();
    // The first window is 700 wide, and the later checks expect it uncut and the second one offset
    // from it, so a smaller area would make them meaningless.
    ASSERT_GT(area.width(), 700);
    QList<QMdiSubWindow*> subs;
    for (const QSize size : {QSize(700, 450), QSize(600, 400), QSize(1011, 637), QSize(300, 200)}) {
        factory.size = size;
        subs << subOf(w.OpenTaskWindow(task(QStringLiteral("Задача")).get(), 0));
        QMdiSubWindow* sub = subs.last();
        ASSERT_NE(sub, nullptr);
        EXPECT_TRUE(area.contains(sub->geometry())) << subs.size() << ": " << sub->x() << "," << sub->y();
        // A size larger than the area is cut to it: 1011x637 on an area of 1000x600 would open as
        // 1000x600.
        EXPECT_EQ(sub->size(), size.boundedTo(area.size())) << subs.size();
    }
    // One below and to the right of the other while they fit.
    EXPECT_GT(subs[1]->x(), subs[0]->x());
    EXPECT_GT(subs[1]->y(), subs[0]->y());

    // Taken before the second window is maximized, so the cascade is compared with the normal
    // sizes.
    QList<QSize> sizes;
    for (QMdiSubWindow* sub : subs)
        sizes << sub->size();
    // The active window is maximized as well: the cascade must return it to normal size and still
    // leave it active.
    subs[1]->showMaximized();
    w.MdiArea()->setActiveSubWindow(subs[1]);
    w.miCascade->trigger();
    QList<QPoint> places;
    for (int i = 0; i < subs.size(); ++i) {
        QMdiSubWindow* sub = subs[i];
        EXPECT_FALSE(sub->isMaximized()) << i;
        // A window may lose just the part that would cross the area's right or lower edge. With an
        // area 1000 wide, one 1000 wide placed at x 60 becomes 940.
        EXPECT_TRUE(area.contains(sub->geometry())) << i;
        // Kept, or cut at the area's edge only.
        EXPECT_EQ(sub->width(), std::min(sizes[i].width(), area.width() - sub->x())) << i;
        EXPECT_EQ(sub->height(), std::min(sizes[i].height(), area.height() - sub->y())) << i;
        EXPECT_FALSE(places.contains(sub->pos())) << i;
        places << sub->pos();
    }
    // The first window sits where it fits whole and the last is small enough to fit at its offset,
    // so neither may be cut.
    EXPECT_EQ(sizes[0], subs[0]->size());
    EXPECT_EQ(sizes[3], subs[3]->size());
    // The active window stays active, in front of the others.
    EXPECT_EQ(w.MdiArea()->activeSubWindow(), subs[1]);
    // StackingOrder lists the windows from the bottom to the top, so the last one is in front.
    EXPECT_EQ(w.MdiArea()->subWindowList(QMdiArea::StackingOrder).last(), subs[1]);
}

TEST_F(MainWindowTest, TheLockHidesTheWindowsUntilTheUsersPasswordIsGiven)
{
    w.show();
    const QString password = f.host->Connector().dbBase.params().password;
    ASSERT_FALSE(password.isEmpty());
    // Answers the lock prompt: a wrong password and Escape keep it, the
    // connection's password opens it.
    QStringList seen;
    // Arms one answer for the next modal window, so it is called anew before each expected lock. A
    // window that is not the lock is noted and closed, which fails the comparison of seen instead
    // of leaving the test waiting.
    const auto answerLock = [&] {
        onNextModal([&](QWidget* modal) {
            auto* lock = qobject_cast<TLockForm*>(modal);
            if (!lock) {
                seen << QStringLiteral("not the lock");
                modal->close();
                return;
            }
            seen << (w.MdiArea()->isVisible() ? QStringLiteral("windows shown") : QStringLiteral("windows hidden"));
            lock->edPassword->setText(QStringLiteral("wrong"));
            lock->btUnlock->click();
            seen << lock->lbError->text();
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            // sendEvent delivers the key before it returns, so the visibility read next already
            // shows what Escape did.
            QCoreApplication::sendEvent(lock, &escape);
            seen << (lock->isVisible() ? QStringLiteral("still locked") : QStringLiteral("closed"));
            lock->edPassword->setText(password);
            lock->btUnlock->click();
        });
    };
    const QStringList locked{"windows hidden", "Неверный пароль.", "still locked"};

    answerLock();
    w.miLockProgram->trigger();
    EXPECT_EQ(seen, locked);
    EXPECT_FALSE(w.Locked());
    EXPECT_TRUE(w.MdiArea()->isVisible());

    // The idle lock takes its minutes from the user's settings; 0 never locks.
    seen.clear();
    answerLock();
    f.host->UserSettings().seBlockInterval->setValue(5);
    f.host->ApplyUserSettings();
    EXPECT_EQ(w.BlockInterval(), 5);
    // Five minutes are 300000 ms: at 299999 nothing may happen, at 300000 the lock must come.
    w.CheckIdle(5 * 60 * 1000 - 1);
    EXPECT_TRUE(seen.isEmpty()) << "locked before the interval";
    w.CheckIdle(5 * 60 * 1000);
    EXPECT_EQ(seen, locked);
    seen.clear();
    // An answer is armed although no lock is expected: should one appear after the 24 hours, it
    // would be opened and leave entries in seen, and the test would fail rather than hang.
    answerLock();
    w.SetBlockInterval(0);
    w.CheckIdle(24 * 60 * 60 * 1000);
    EXPECT_TRUE(seen.isEmpty()) << "locked without an interval";
    w.miLockProgram->trigger(); // the armed answer opens it again
    EXPECT_EQ(seen, locked);
}

// Locked over a dialog in its own loop and beside a separate window: none of
// them shows while the prompt is up, a Caps Lock hint shows under the
// password while it is on, and after the password every window is back, the
// dialog still waiting for its user.
TEST_F(MainWindowTest, TheLockHidesEveryWindowOfTheProgramAndGivesThemBack)
{
    struct CapsOn : os::KeyboardLanguage
    {
        QString language() override { return QStringLiteral("ru"); }
        bool capsLock() override { return true; }
    } capsOn;
    // Reports Caps Lock as on whatever the real keyboard says. The object is local, so the null
    // further down has to follow before the test returns.
    os::setKeyboardLanguage(&capsOn);
    w.show();
    // Without a parent it is a top-level window of its own, which hiding the main window would not
    // hide along with it.
    QWidget separate;
    separate.setWindowTitle(QStringLiteral("Поиск"));
    separate.show();
    QDialog dialog(&w);
    dialog.setWindowTitle(QStringLiteral("Диалог"));
    const QString password = f.host->Connector().dbBase.params().password;
    QStringList seen;
    // Two handlers are nested: the outer runs in the dialog's loop and arms the inner one before
    // it triggers the lock, whose loop then runs inside the dialog's. The trigger returns once the
    // password is accepted.
    onNextModal([&](QWidget* modal) {
        ASSERT_EQ(modal, &dialog);
        onNextModal([&](QWidget* next) {
            auto* lock = qobject_cast<TLockForm*>(next);
            ASSERT_NE(lock, nullptr);
            // Collects the titles of visible windows other than the prompt and the main window;
            // the list must stay empty.
            for (const QWidget* window : QApplication::topLevelWidgets())
                if (window->isVisible() && window != lock && window != &w)
                    seen << window->windowTitle();
            // The hint need not be there at once, so events are processed until it shows, for five
            // seconds at most.
            EXPECT_TRUE(QTest::qWaitFor([&] { return lock->lbCapsLock->isVisible(); }, 5000));
            lock->edPassword->setText(password);
            lock->btUnlock->click();
        });
        w.miLockProgram->trigger();
        // The lock is gone by now, and both windows must be back before the dialog is accepted.
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(separate.isVisible());
        dialog.accept();
    });
    // Accepted comes from the handler's accept(), so the lock did not end the dialog's own loop.
    EXPECT_EQ(os::execModal(dialog), QDialog::Accepted);
    os::setKeyboardLanguage(nullptr);
    EXPECT_EQ(seen, QStringList{});
    EXPECT_FALSE(w.Locked());
}
