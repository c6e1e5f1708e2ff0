/*
 * Brings up the wait dialog and the progress dialog through their Create and Free functions and
 * checks the effects around them: form pointers, texts, window flags, the cursor and the enabled
 * state of the active window. Forms and cursor are state of the whole process, so the fixture
 * clears them after each test. Tests about the disabled window bring up an ActiveWindow first and
 * make sure that it is active, because the dialog has to find it so when it is created.
 */
#include "common/ProcDialog.h"
#include "common/WaitDialog.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

// Matched by meta-object class name, so className must be spelt as the class is declared. Hidden
// windows are left out: a dialog that was only hidden does not count.
int visibleOfKind(const char* className)
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits(className))
            ++n;
    return n;
}

// A main window of the program that is active when a dialog comes up.
class ActiveWindow
{
public:
    ActiveWindow()
    {
        m_window.resize(300, 200);
        m_window.show();
        m_window.activateWindow();
        // The wait can time out, and an ASSERT cannot stand in a constructor, so the outcome is
        // kept for the test to assert through isActive().
        m_active = QTest::qWaitForWindowActive(&m_window);
    }
    QWidget* operator->() { return &m_window; }
    QWidget* get() { return &m_window; }
    bool isActive() const { return m_active; }

private:
    QWidget m_window;
    bool m_active = false;
};

class BusyDialogTest : public ::testing::Test
{
protected:
    // Runs even when an ASSERT ended the test early, so a dialog left up does not reach the next
    // test.
    void TearDown() override
    {
        // Each dialog puts back the cursor it found: close in reverse order.
        FreeProcessDialog();
        FreeWaitDialog();
        // Comes after both dialogs are gone, since closing one sets the cursor again.
        os::setScreenCursor(os::Cursor::Default);
    }
};

} // namespace

TEST_F(BusyDialogTest, FreeWithoutADialogDoesNothing)
{
    FreeWaitDialog();
    FreeProcessDialog();
    EXPECT_EQ(WaitDialogForm(), nullptr);
    EXPECT_EQ(ProcDialogForm(), nullptr);
    EXPECT_EQ(os::screenCursor(), os::Cursor::Default);
}

TEST_F(BusyDialogTest, WaitDialogTextAndCursor)
{
    // An empty text picks the default first line and the SQLWait cursor; a text of the caller's
    // own, as further down, brings HourGlass instead.
    CreateWaitDialog(QString());
    ASSERT_NE(WaitDialogForm(), nullptr);
    EXPECT_TRUE(WaitDialogForm()->isVisible());
    EXPECT_TRUE(WaitDialogForm()->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(WaitDialogForm()->Label1->text(), QStringLiteral("Собираются статистические данные."));
    EXPECT_EQ(WaitDialogForm()->Label2->text(), QStringLiteral("Пожалуйста, подождите..."));
    EXPECT_EQ(os::screenCursor(), os::Cursor::SQLWait);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    FreeWaitDialog();
    EXPECT_EQ(WaitDialogForm(), nullptr);
    EXPECT_EQ(os::screenCursor(), os::Cursor::Default);
    // Back at Default there is no override cursor left at all, not an override with an arrow.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // Starts from a cursor other than Default, to tell putting back what was there from a plain
    // reset.
    os::setScreenCursor(os::Cursor::HandPoint);
    CreateWaitDialog(QStringLiteral("Соединение с базой данных..."));
    EXPECT_EQ(WaitDialogForm()->Label1->text(), QStringLiteral("Соединение с базой данных..."));
    EXPECT_EQ(os::screenCursor(), os::Cursor::HourGlass);
    FreeWaitDialog();
    EXPECT_EQ(os::screenCursor(), os::Cursor::HandPoint); // what was there before
    os::setScreenCursor(os::Cursor::Default);
}

// The tests' guard of users' texts reads the wait dialog's lines as they are
// painted: the system's English there fails the test.
TEST_F(BusyDialogTest, TheTestsGuardReadsTheWaitDialogsText)
{
    // An ASSERT inside leaves only the lambda; the dialog then still up is closed by TearDown.
    const auto showWait = [](const QString& text) {
        CreateWaitDialog(text);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(WaitDialogForm()));
        // repaint() paints at once, where update() would only queue it and the dialog would be
        // freed unpainted.
        WaitDialogForm()->repaint();
        FreeWaitDialog();
    };
    showWait(QStringLiteral("Импорт курса «Алгебра 7» из файла algebra7.dat..."));
    // Passes only if showWait reports exactly one non-fatal failure whose message holds "a wait
    // window".
    EXPECT_NONFATAL_FAILURE(showWait(QStringLiteral("Reading data from the server...")), "a wait window");
}

TEST_F(BusyDialogTest, ActiveWindowIsDisabledWhileUpAndKeepsItsEarlierState)
{
    // The false round shows that freeing a dialog puts back the earlier state and does not simply
    // enable the window.
    for (const bool enabledBefore : {true, false}) {
        ActiveWindow main;
        ASSERT_TRUE(main.isActive());
        main->setEnabled(enabledBefore);
        CreateWaitDialog(QStringLiteral("x"));
        EXPECT_FALSE(main->isEnabled());
        FreeWaitDialog();
        EXPECT_EQ(main->isEnabled(), enabledBefore);

        // The first dialog may have taken the activation, and the second one has to find the
        // window active again.
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
        CreateProcessDialog(QString());
        EXPECT_FALSE(main->isEnabled());
        FreeProcessDialog();
        EXPECT_EQ(main->isEnabled(), enabledBefore);
    }
}

TEST_F(BusyDialogTest, UserCannotCloseTheDialogs)
{
    CreateWaitDialog(QString());
    CreateProcessDialog(QStringLiteral("Копирование"));
    // close() returns false when the form refuses the close event, so nothing was hidden or
    // deleted.
    EXPECT_FALSE(WaitDialogForm()->close());
    EXPECT_FALSE(ProcDialogForm()->close());
    QTest::keyClick(WaitDialogForm(), Qt::Key_Escape);
    QTest::keyClick(ProcDialogForm(), Qt::Key_F4, Qt::AltModifier);
    // Lets queued events run first, so that a close put off by the key presses would show up
    // below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(WaitDialogForm()->isVisible());
    EXPECT_TRUE(ProcDialogForm()->isVisible());
}

TEST_F(BusyDialogTest, OneDialogOfAKindPerProcess)
{
    ActiveWindow main;
    ASSERT_TRUE(main.isActive());
    CreateWaitDialog(QStringLiteral("first"));
    // The QPointer turns null when its object is destroyed, which shows that the second create
    // deletes the first form and does not just hide it.
    QPointer<TWaitDialogForm> first = WaitDialogForm();
    CreateWaitDialog(QStringLiteral("second"));
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(WaitDialogForm()->Label1->text(), QStringLiteral("second"));
    EXPECT_EQ(visibleOfKind("TWaitDialogForm"), 1);
    CreateProcessDialog(QString());
    CreateProcessDialog(QString());
    EXPECT_EQ(visibleOfKind("TProcDialogForm"), 1);
    FreeProcessDialog();
    FreeWaitDialog();
    EXPECT_EQ(visibleOfKind("TWaitDialogForm"), 0);
    EXPECT_EQ(visibleOfKind("TProcDialogForm"), 0);
    // The second create finds the window already disabled by the first. Were that taken for the
    // earlier state, the window would stay disabled here.
    EXPECT_TRUE(main->isEnabled());
    EXPECT_EQ(os::screenCursor(), os::Cursor::Default);
}

TEST_F(BusyDialogTest, ProgressPositions)
{
    CreateProcessDialog(QString());
    TProcDialogForm* dlg = ProcDialogForm();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(dlg->Bevel1->isHidden());
    EXPECT_EQ(dlg->pb1->maximum(), 100);
    dlg->IncPosition();
    dlg->IncPosition();
    EXPECT_EQ(dlg->pb1->value(), 2);
    // A new maximum also rewinds the bar: the value goes from 2 to 0, MaxPosition then takes it to
    // 7 and ClearPosition back to 0.
    dlg->SetMax(7);
    EXPECT_EQ(dlg->pb1->maximum(), 7);
    EXPECT_EQ(dlg->pb1->value(), 0);
    dlg->MaxPosition();
    EXPECT_EQ(dlg->pb1->value(), 7);
    dlg->ClearPosition();
    EXPECT_EQ(dlg->pb1->value(), 0);
    EXPECT_EQ(os::screenCursor(), os::Cursor::SQLWait);
}

TEST_F(BusyDialogTest, CaptionedProgressDialogHasATitleBarButStaysInPlace)
{
    CreateProcessDialog(QStringLiteral("Восстановление базы"));
    TProcDialogForm* dlg = ProcDialogForm();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Восстановление базы"));
    EXPECT_FALSE(dlg->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(dlg->windowFlags().testFlag(Qt::WindowTitleHint));
    EXPECT_FALSE(dlg->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(dlg->Bevel1->isHidden());

    const QPoint place = dlg->pos();
    // The form is moved from code by 40 and 30 pixels and has to return to its place by itself;
    // the wait of up to a second allows for a return through the event loop.
    dlg->move(place + QPoint(40, 30));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg->pos() == place; }, 1000));
}

TEST_F(BusyDialogTest, WaitDialogTakesTheFocusBackFromTheProgramsOtherWindows)
{
    CreateWaitDialog(QString());
    QWidget other;
    other.show();
    other.activateWindow();
    // Activation passes through the window system, so the answer is polled for instead of read
    // once.
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activeWindow() == WaitDialogForm(); }, 1000));
}
