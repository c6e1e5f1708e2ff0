/*
 * Checks the message boxes, the password prompt and ProcessModalForm, in two ways. With
 * RealPrompts the true Qt dialogs come up; since such a call blocks until its dialog closes, the
 * code that acts on the dialog is handed to onNextModal beforehand, and it has to close the dialog
 * for the call to return. With ScriptedPrompts the answers are queued before the calls, and the
 * requests are read afterwards from shown(). Values seen inside a dialog are copied to locals of
 * the test and mostly compared once the call is back.
 */
#include "common/WaitDialog.h"
#include "common/mDialogs.h"
#include "platform/os/QtPrompts.h"
#include "testsupport/ModalDriver.h"
#include "testsupport/ScriptedPrompts.h"

#include "platform/os/Exceptions.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using os::Button;
using os::ModalResult;

namespace {

// The real Qt dialogs for one test, whatever another test installed.
class RealPrompts
{
public:
    // The prompts keep a pointer to m_real, so this object has to outlive every box the test
    // shows.
    RealPrompts() { os::setPrompts(&m_real); }
    // The body runs before the members are destroyed, so the pointer is withdrawn while m_real
    // still exists.
    ~RealPrompts() { os::setPrompts(nullptr); }

private:
    os::QtPrompts m_real;
};

// focusWidget() gives the child that has or would get the focus within the window, so the answer
// does not depend on the window being active. The name is empty when no child has it.
QString focusedButtonOf(QWidget* modal)
{
    QWidget* f = modal->focusWidget();
    return f ? f->objectName() : QString();
}

} // namespace

TEST(mDialogs, EnterAnswersTheButtonThatStartsWithTheFocus)
{
    RealPrompts real;
    struct Case
    {
        const char* what;
        std::function<ModalResult()> show;
        const char* focused;
        ModalResult answer;
    };
    // The second argument of SureMsg chooses between Yes and No. In the other calls the focus goes
    // to No if there is one, else to Cancel, else to the single OK: Yes, No and Cancel together
    // start on No.
    const Case cases[] = {
        {"SureMsg plain", [] { return SureMsg(QStringLiteral("Удалить?"), true) ? ModalResult::Yes : ModalResult::No; },
         "Yes", ModalResult::Yes},
        {"SureMsg not plain", [] { return SureMsg(QStringLiteral("Удалить?"), false) ? ModalResult::Yes : ModalResult::No; },
         "No", ModalResult::No},
        {"Yes No Cancel",
         [] { return MessageDlgFocNoCancel(QStringLiteral("?"), os::MsgType::Confirmation,
                                           Button::Yes | Button::No | Button::Cancel, 0); },
         "No", ModalResult::No},
        {"OK Cancel",
         [] { return MessageDlgFocNoCancel(QStringLiteral("?"), os::MsgType::Warning, Button::OK | Button::Cancel, 0); },
         "Cancel", ModalResult::Cancel},
        {"OK only",
         [] { return MessageDlgFocNoCancel(QStringLiteral("?"), os::MsgType::Information, Button::OK, 0); },
         "OK", ModalResult::OK},
    };
    for (const Case& c : cases) {
        QString focused;
        // Has to be set before c.show(), which does not return until the box is answered.
        onNextModal([&](QWidget* modal) {
            focused = focusedButtonOf(modal);
            // The key goes to the box and not to a button, so the box itself has to turn Enter
            // into the focused button's answer.
            QTest::keyClick(modal, Qt::Key_Return);
        });
        EXPECT_EQ(c.show(), c.answer) << c.what;
        EXPECT_EQ(focused, QLatin1String(c.focused)) << c.what;
    }
}

TEST(mDialogs, EnterFollowsTheFocusAndEscapeAnswersNo)
{
    RealPrompts real;
    onNextModal([](QWidget* modal) {
        // The box opens on Yes; moving the focus to No must change what Enter answers.
        modal->findChild<QPushButton*>(QStringLiteral("No"))->setFocus();
        QTest::keyClick(modal, Qt::Key_Return);
    });
    EXPECT_FALSE(SureMsg(QStringLiteral("?"), true));
    // Here the focus stays on Yes, so false can come only from Escape itself.
    onNextModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    EXPECT_FALSE(SureMsg(QStringLiteral("?"), true));
}

TEST(mDialogs, BoxesCarryTheWindowsCaptionsAndButtonTexts)
{
    RealPrompts real;
    struct Case
    {
        std::function<void()> show;
        QString title;
        QStringList buttons;
    };
    // The texts carry a lone CR, to see it turned into a line break; the ampersands in the button
    // texts mark the access keys.
    const Case cases[] = {
        {[] { Info(QStringLiteral("a\rb")); }, QStringLiteral("Информация"), {QStringLiteral("OK")}},
        {[] { Err(QStringLiteral("a\rb")); }, QStringLiteral("Ошибка"), {QStringLiteral("OK")}},
        {[] { Warning(QStringLiteral("a\rb")); }, QStringLiteral("Предупреждение"), {QStringLiteral("OK")}},
        {[] { SureMsg(QStringLiteral("a\rb"), true); }, QStringLiteral("Подтверждение"),
         {QStringLiteral("&Да"), QStringLiteral("&Нет")}},
    };
    for (const Case& c : cases) {
        QString title, text;
        QStringList buttons;
        onNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            // A failed ASSERT in a lambda returns from the lambda only, not from the test.
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            text = box->text();
            for (QAbstractButton* b : box->buttons())
                buttons << b->text();
            // Both lists are sorted, because the order of the buttons is not what is checked here.
            buttons.sort();
            // Escape ends the boxes with OK alone as well as the one with Yes and No, so one
            // handler serves all the cases.
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        c.show();
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(text, QStringLiteral("a\nb")); // a lone CR breaks the line
        QStringList expected = c.buttons;
        expected.sort();
        EXPECT_EQ(buttons, expected) << c.title.toStdString();
    }
}

TEST(mDialogs, RoutinesAskThePromptsForTheRightBox)
{
    testsupport::ScriptedPrompts prompts;
    // Answers are queued in the order of the calls below, each with the text its box is expected
    // to show.
    prompts.answerMessage(ModalResult::OK, QStringLiteral("i"))
        .answerMessage(ModalResult::OK, QStringLiteral("e"))
        .answerMessage(ModalResult::OK, QStringLiteral("w"))
        .answerMessage(ModalResult::Yes, AreYouSure)
        .answerMessage(ModalResult::No, AreYouSure);
    Info(QStringLiteral("i"));
    Err(QStringLiteral("e"));
    Warning(QStringLiteral("w"));
    // The answer decides the result and the argument only the starting focus: false asks for No,
    // true names no button, as the last checks show.
    EXPECT_TRUE(Sure(false));
    EXPECT_FALSE(Sure(true));
    const auto& shown = prompts.shown();
    // An ASSERT, since the entries are indexed next and a shorter list would be read past its end.
    ASSERT_EQ(shown.size(), 5);
    EXPECT_EQ(shown[0].message.type, os::MsgType::Information);
    EXPECT_EQ(shown[1].message.type, os::MsgType::Error);
    EXPECT_EQ(shown[2].message.type, os::MsgType::Warning);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(shown[i].message.buttons, os::Buttons(Button::OK));
    EXPECT_EQ(shown[3].message.type, os::MsgType::Confirmation);
    EXPECT_EQ(shown[3].message.buttons, Button::Yes | Button::No);
    EXPECT_EQ(shown[3].message.focus, Button::No);
    EXPECT_EQ(shown[4].message.focus, Button::None);
}

TEST(mDialogs, PasswordPromptConfirmedCancelledAndLimited)
{
    RealPrompts real;

    // The value passed in is also the starting text of the field.
    QString value = QStringLiteral("old");
    // Shows afterwards that the handler ran; had no dialog come up, the checks inside it would
    // have been skipped without a word.
    QLineEdit* seen = nullptr;
    onNextModal([&](QWidget* modal) {
        auto* edit = modal->findChild<QLineEdit*>();
        seen = edit;
        EXPECT_EQ(modal->windowTitle(), QStringLiteral("Вход"));
        EXPECT_EQ(modal->findChild<QLabel*>()->text(), QStringLiteral("Пароль:"));
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        EXPECT_EQ(edit->selectedText(), QStringLiteral("old"));
        QTest::keyClicks(edit, QStringLiteral("new")); // replaces the selected text
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_TRUE(InputPassword(QStringLiteral("Вход"), QStringLiteral("Пароль:"), value));
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(value, QStringLiteral("new"));

    // Text typed before a cancel must not reach the caller: value stays "new" though "typed" stood
    // in the field.
    onNextModal([](QWidget* modal) {
        QTest::keyClicks(modal->findChild<QLineEdit*>(), QStringLiteral("typed"));
        modal->findChild<QPushButton*>(QStringLiteral("Cancel"))->click();
    });
    EXPECT_FALSE(InputPassword(QStringLiteral("Вход"), QStringLiteral("Пароль:"), value));
    EXPECT_EQ(value, QStringLiteral("new"));

    // Closing the window counts as a cancel, with the same untouched value.
    onNextModal([](QWidget* modal) {
        QTest::keyClicks(modal->findChild<QLineEdit*>(), QStringLiteral("typed"));
        modal->close();
    });
    EXPECT_FALSE(InputPassword(QStringLiteral("Вход"), QStringLiteral("Пароль:"), value));
    EXPECT_EQ(value, QStringLiteral("new"));

    // Of the 300 characters typed the field keeps 255, and it is this cut text that is confirmed.
    // Enter goes to the dialog here and not to the field, and still confirms.
    onNextModal([](QWidget* modal) {
        QTest::keyClicks(modal->findChild<QLineEdit*>(), QString(300, QLatin1Char('x')));
        QTest::keyClick(modal, Qt::Key_Return);
    });
    EXPECT_TRUE(InputPassword(QStringLiteral("Вход"), QStringLiteral("Пароль:"), value));
    EXPECT_EQ(value, QString(255, QLatin1Char('x')));
}

TEST(mDialogs, PasswordPromptLayoutKeepsItsProportions)
{
    RealPrompts real;
    QString value;
    onNextModal([](QWidget* modal) {
        auto* ok = modal->findChild<QPushButton*>(QStringLiteral("OK"));
        auto* cancel = modal->findChild<QPushButton*>(QStringLiteral("Cancel"));
        auto* edit = modal->findChild<QLineEdit*>();
        EXPECT_EQ(ok->text(), QStringLiteral("OK"));
        EXPECT_EQ(cancel->text(), QStringLiteral("Отмена"));
        EXPECT_TRUE(ok->isDefault());
        EXPECT_EQ(ok->size(), cancel->size());
        EXPECT_EQ(ok->y(), cancel->y());
        // 180 x 63 units: the buttons sit in the lower part, centred, inside.
        EXPECT_GT(ok->y(), edit->geometry().bottom());
        EXPECT_LE(cancel->geometry().bottom(), modal->height());
        // The margin left of OK has to equal the margin right of Cancel, within 2 pixels for
        // rounding: in a window 360 wide with OK at 60, Cancel has to end at about 300.
        EXPECT_NEAR(ok->x(), modal->width() - cancel->x() - cancel->width(), 2);
        EXPECT_NEAR(edit->x(), modal->width() - edit->x() - edit->width(), 2);
        EXPECT_EQ(edit->maxLength(), 255);
        // Nothing is typed or confirmed; the close only lets InputPassword return.
        modal->close();
    });
    InputPassword(QStringLiteral("c"), QStringLiteral("p"), value);
}

namespace {

// Forms built and not yet destroyed. The two classes below count it up and down, and the tests set
// it to 0 first, so 0 at the end means the form was freed.
int g_formsAlive = 0;

// Fails while it is being shown, before the user could do anything in it.
class FailingShowForm : public QDialog
{
public:
    explicit FailingShowForm(QWidget* parent)
        : QDialog(parent)
    {
        ++g_formsAlive;
    }
    ~FailingShowForm() override { --g_formsAlive; }

protected:
    // Throws on every show, so a form of this class never gets to work as a dialog.
    void showEvent(QShowEvent*) override { throw os::Exception(QStringLiteral("нет данных")); }
};

// Opens normally and fails only when its button is clicked, that is, while the modal loop is
// already running.
class FailingClickForm : public QDialog
{
public:
    explicit FailingClickForm(QWidget* parent)
        : QDialog(parent)
    {
        ++g_formsAlive;
        button = new QPushButton(this);
        // The exception leaves the slot and passes into the delivery of the click event, where it
        // has to be caught for the form to go on.
        connect(button, &QPushButton::clicked, this, [] { throw os::Exception(QStringLiteral("сбой кнопки")); });
    }
    ~FailingClickForm() override { --g_formsAlive; }
    QPushButton* button;
};

} // namespace

TEST(mDialogs, ProcessModalFormFreesTheFormWhenShowingFails)
{
    g_formsAlive = 0;
    try {
        ProcessModalForm<FailingShowForm>();
        // Reached only when nothing was thrown; without it a swallowed failure would pass the
        // test.
        ADD_FAILURE() << "the failure did not reach the caller";
    } catch (const os::Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("нет данных"));
    }
    EXPECT_EQ(g_formsAlive, 0);
    // A form that was shown halfway must not stay behind as the modal one, or it would block input
    // to the other windows.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(mDialogs, ProcessModalFormShowsAFailureInsideTheFormAndGoesOn)
{
    // As the Windows message loop: the error box, and the form stays up.
    testsupport::ScriptedPrompts prompts;
    // The exception says the same without the full stop, so the box is expected to add one.
    prompts.answerMessage(ModalResult::OK, QStringLiteral("сбой кнопки."));
    bool stillOpenAfterBox = false;
    onNextModal([&](QWidget* modal) {
        // The class has no Q_OBJECT, so qobject_cast cannot name it; the cast holds because the
        // only modal opened here is this form.
        auto* form = static_cast<FailingClickForm*>(modal);
        // Through the event loop's delivery, as a user's click comes.
        QTest::mouseClick(form->button, Qt::LeftButton);
        // Read after the click has been delivered and its box answered, so it tells whether the
        // form outlived the failure.
        stillOpenAfterBox = form->isVisible();
        // Ends the modal loop; without it ProcessModalForm would not return.
        form->accept();
    });
    g_formsAlive = 0;
    ProcessModalForm<FailingClickForm>();
    EXPECT_TRUE(stillOpenAfterBox);
    EXPECT_EQ(g_formsAlive, 0);
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_EQ(prompts.shown()[0].message.type, os::MsgType::Error);
}

TEST(mDialogs, EveryBoxClosesTheWaitDialogFirst)
{
    // One entry for each routine that puts up a box, the password prompt included, since it takes
    // another kind of answer.
    const std::pair<const char*, std::function<void()>> boxes[] = {
        {"Info", [] { Info(QStringLiteral("i")); }},
        {"Err", [] { Err(QStringLiteral("e")); }},
        {"Warning", [] { Warning(QStringLiteral("w")); }},
        {"SureMsg", [] { SureMsg(QStringLiteral("?"), false); }},
        {"InputPassword", [] { QString v; InputPassword(QStringLiteral("c"), QStringLiteral("p"), v); }},
    };
    for (const auto& [what, show] : boxes) {
        testsupport::ScriptedPrompts prompts;
        // Starts as true, so that a box which never asks the prompts fails the check too.
        bool waitShown = true;
        // Runs at the moment the box is asked for; by then the wait dialog has to be gone already,
        // not only after the answer.
        prompts.onNext([&] { waitShown = WaitDialogForm() != nullptr; });
        // Compares the characters; comparing the two char pointers would not be reliable.
        if (QString::fromLatin1(what) == QLatin1String("InputPassword"))
            prompts.answerPassword(QStringLiteral("x"));
        else
            prompts.answerMessage(ModalResult::OK);
        CreateWaitDialog(QStringLiteral("Подготовка теста"));
        ASSERT_NE(WaitDialogForm(), nullptr);
        show();
        EXPECT_FALSE(waitShown) << what;
        FreeWaitDialog(); // nothing left to close
    }
}
