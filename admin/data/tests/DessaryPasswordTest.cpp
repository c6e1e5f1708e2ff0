// The program password (its stored forms, the login and the change dialog)
// and the single-copy check.

#include "admin/data/Change.h"
#include "admin/data/DMLogin.h"
#include "admin/data/Dessary.h"
#include "admin/users/MainData.h"

#include "platform/os/IniFile.h"
#include "testsupport/EnvGuard.h"
#include "testsupport/ScriptedPrompts.h"
#include "testsupport/TextFit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWidget>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

using os::ModalResult;
using testsupport::ScriptedPrompts;

namespace {

// The password tests keep their Adm.ini in a temporary folder and replace the modal loop of the
// login and change dialogs with a function that fills the fields and clicks the buttons. What the
// dialogs do is then judged by their result, by the scripted boxes and by the value left in the
// ini file. The runners are static and Adm is shared by the program, so both are put back after
// each test. The single-copy tests need none of this: they let several TSingleCopy objects in one
// process meet under one socket name.
class PasswordTest : public ::testing::Test
{
protected:
    PasswordTest()
    {
        ResetAdmState();
        Adm.AdmIniPath = QDir(dir.path()).filePath("Adm.ini");
    }
    ~PasswordTest() override
    {
        TDMLoginForm::setModalRunner(nullptr);
        TChangePWForm::setModalRunner(nullptr);
        ResetAdmState();
    }
    // Opens the file anew on each call, so it gives what was written to disk.
    QString stored() const { return os::IniFile(Adm.AdmIniPath).readString("Common", "Dessary"); }
    void store(const QString& value) const { os::IniFile(Adm.AdmIniPath).writeString("Common", "Dessary", value); }
    // Logs in typing each text in turn; the dialog's result.
    bool login(const QStringList& typed)
    {
        int shown = 0;
        // Stands in for the modal loop. A wrong text leaves the result unaccepted and the next one
        // is tried in the same dialog; when the texts run out, the login counts as cancelled.
        TDMLoginForm::setModalRunner([&](TDMLoginForm& form) {
            ++shown;
            for (const QString& text : typed) {
                form.mePassword->setText(text);
                form.bOKClick();
                if (form.result() == QDialog::Accepted)
                    return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        });
        const bool ok = CheckProgramPassword();
        // One dialog per login, however many attempts: a wrong password must not open a second
        // one.
        EXPECT_EQ(shown, 1);
        return ok;
    }

    QTemporaryDir dir;
};

TEST_F(PasswordTest, StoredForms)
{
    const QString hashed = HashProgramPassword("пароль");
    const QStringList parts = hashed.split('$');
    // An ASSERT, because the lines below index the four parts: scheme, iteration count, salt and
    // derived key, the last two in base64.
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0], "pbkdf2-sha256");
    EXPECT_EQ(parts[1], "100000");
    EXPECT_EQ(QByteArray::fromBase64(parts[2].toLatin1()).size(), 16);
    EXPECT_EQ(QByteArray::fromBase64(parts[3].toLatin1()).size(), 32);
    EXPECT_NE(HashProgramPassword("пароль"), hashed); // a new salt every time
    EXPECT_TRUE(MatchesProgramPassword(hashed, "пароль"));
    EXPECT_FALSE(MatchesProgramPassword(hashed, "Пароль"));
    EXPECT_FALSE(MatchesProgramPassword(hashed, ""));
    EXPECT_FALSE(MatchesProgramPassword("pbkdf2-sha256$100000$broken", "пароль"));
    // An empty password has an empty stored form, which the start treats as no password.
    EXPECT_EQ(HashProgramPassword(""), "");

    // The old form: bytes combined with the constant, undone the same way.
    const QString old = XorProgramPassword("пароль");
    EXPECT_NE(old, "пароль");
    EXPECT_EQ(XorProgramPassword(old), "пароль");
    EXPECT_TRUE(MatchesProgramPassword(old, "пароль"));
    EXPECT_FALSE(MatchesProgramPassword(old, "парол"));

    // Only the first 255 characters count, in both forms.
    const QString longText = QString(255, 'a') + 'b';
    for (const QString& form : {HashProgramPassword(longText), XorProgramPassword(longText)}) {
        EXPECT_TRUE(MatchesProgramPassword(form, longText.left(255)));
        EXPECT_TRUE(MatchesProgramPassword(form, QString(255, 'a') + 'c'));
        EXPECT_FALSE(MatchesProgramPassword(form, QString(254, 'a')));
    }
}

TEST_F(PasswordTest, NoPasswordStartsWithoutADialog)
{
    // Fails the test if a dialog is asked for at all.
    TDMLoginForm::setModalRunner([](TDMLoginForm&) {
        ADD_FAILURE() << "login dialog shown";
        return int(QDialog::Rejected);
    });
    EXPECT_TRUE(CheckProgramPassword()); // no Adm.ini
    store("");
    EXPECT_TRUE(CheckProgramPassword()); // an empty value
}

TEST_F(PasswordTest, WrongPasswordKeepsTheDialogAndCancelEnds)
{
    store(HashProgramPassword("secret"));
    {
        ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK, "Пароль неверен.\rПовторите ввод.");
        // The first text differs only in the case of a letter. It costs the one box scripted
        // above, and the second text is accepted in the same dialog.
        EXPECT_TRUE(login({"Secret", "secret"}));
    }
    ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::OK, "Пароль неверен.");
    EXPECT_FALSE(login({"wrong"}));
}

TEST_F(PasswordTest, ALongPasswordIsComparedByItsFirst255Characters)
{
    // The stored password ends in 'y' and the typed one in 'x', at position 256, which neither
    // side takes into account.
    store(HashProgramPassword(QString(255, 'x') + 'y'));
    ScriptedPrompts none;
    EXPECT_TRUE(login({QString(256, 'x')})); // the edit keeps 255 of them
}

TEST_F(PasswordTest, OldFormLogsInAndIsRewrittenHashed)
{
    store(XorProgramPassword("пароль"));
    ScriptedPrompts none;
    EXPECT_TRUE(login({"пароль"}));
    // The successful login itself replaced the stored value, as the typed password is known only
    // at that moment.
    EXPECT_TRUE(IsHashedProgramPassword(stored()));
    EXPECT_TRUE(MatchesProgramPassword(stored(), "пароль"));
    EXPECT_TRUE(login({"пароль"})); // the hashed form logs in too
}

TEST_F(PasswordTest, ChangeStoresTheNewPasswordHashed)
{
    store(HashProgramPassword("old"));
    TChangePWForm::setModalRunner([](TChangePWForm& form) {
        form.ePassword->setText("new");
        form.eConfirm->setText("neW");
        form.bOkClick();
        // A result of 0 means that the click on OK neither accepted nor closed the dialog, so the
        // confirmation can be corrected in place.
        EXPECT_EQ(form.result(), 0); // still open
        form.eConfirm->setText("new");
        form.bOkClick();
        return form.result();
    });
    {
        ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK, "Новый пароль не подтвержден.\rПовторите ввод.");
        ChangeProgramPassword();
    }
    EXPECT_TRUE(IsHashedProgramPassword(stored()));
    EXPECT_TRUE(MatchesProgramPassword(stored(), "new"));
    EXPECT_FALSE(MatchesProgramPassword(stored(), "old"));

    // An empty password removes it.
    TChangePWForm::setModalRunner([](TChangePWForm& form) {
        // Both fields of the new dialog are empty and so agree, which needs no box.
        form.bOkClick();
        return form.result();
    });
    ChangeProgramPassword();
    EXPECT_EQ(stored(), "");
    // readString would give an empty text for a missing key as well; this shows that the key
    // stays, with an empty value.
    EXPECT_TRUE(os::IniFile(Adm.AdmIniPath).valueExists("Common", "Dessary"));

    // A file that cannot be written: the box, and the dialog closes.
    Adm.AdmIniPath = QDir(dir.path()).filePath("missing/Adm.ini");
    TChangePWForm::setModalRunner([](TChangePWForm& form) {
        form.ePassword->setText("p");
        form.eConfirm->setText("p");
        form.bOkClick();
        // Accepted in spite of the failure: the user gets the box once and is not kept in the
        // dialog.
        EXPECT_EQ(form.result(), int(QDialog::Accepted));
        return form.result();
    });
    ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::OK, "Ошибка при сохранении нового пароля!");
    ChangeProgramPassword();
}

// The login and the password change at their opening size show their texts
// whole.
TEST_F(PasswordTest, TheDialogsShowTheirTextsWhole)
{
    store(HashProgramPassword("old"));
    // A list that is not empty from the start: if the runner is never called, the check below
    // fails instead of passing on nothing.
    QStringList cut{QStringLiteral("not shown")};
    TDMLoginForm::setModalRunner([&](TDMLoginForm& form) {
        form.show();
        cut = textfit::findCutTexts(&form);
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(CheckProgramPassword());
    EXPECT_TRUE(textfit::whole(cut));
    cut = QStringList{QStringLiteral("not shown")};
    TChangePWForm::setModalRunner([&](TChangePWForm& form) {
        form.show();
        cut = textfit::findCutTexts(&form);
        return int(QDialog::Rejected);
    });
    ChangeProgramPassword();
    EXPECT_TRUE(textfit::whole(cut));
}

// The process id keeps test runs at the same time apart, and the suffix keeps the tests of one run
// apart.
QString uniqueName(const char* what)
{
    return QStringLiteral("dessary-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(what);
}

TEST(SingleCopy, ASecondStartBringsTheFirstForward)
{
    const QString name = uniqueName("forward");
    QWidget window;
    // Starts minimized, so that being brought forward makes a visible difference.
    window.showMinimized();
    TSingleCopy first(name);
    // The order a start follows: first look for a running copy, and listen only if there is none.
    EXPECT_FALSE(first.ActivateRunningCopy());
    ASSERT_TRUE(first.listen(&window));

    TSingleCopy second(name);
    EXPECT_TRUE(second.ActivateRunningCopy());
    // The test runs no event loop in between, so the window must be restored by the time the call
    // returns.
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
    // A second server under a live copy's name is refused.
    QWidget other;
    EXPECT_FALSE(second.listen(&other));
    // The refused attempt must not have taken the name from the first copy or removed its socket.
    EXPECT_TRUE(TSingleCopy(name).ActivateRunningCopy());
}

// A temporary folder deep enough to leave a socket address no room for the
// name: the copies still find each other.
TEST(SingleCopy, ATemporaryFolderWithALongPathStillKeepsOneCopy)
{
    QTemporaryDir base;
    QString deep = base.path();
    // A socket address on Linux holds 108 bytes of path, so a folder of 120 characters is too long
    // even before the name is added.
    for (int i = 0; deep.size() < 120; ++i)
        deep += QStringLiteral("/a-folder-with-a-long-name-%1").arg(i);
    ASSERT_TRUE(QDir().mkpath(deep));
    // Set before the copies are made, so that both work out their socket's place from the deep
    // folder.
    testsupport::EnvGuard tmp("TMPDIR", QFile::encodeName(deep));
    const QString name = uniqueName("deep");
    QWidget window;
    TSingleCopy first(name);
    ASSERT_TRUE(first.listen(&window));
    EXPECT_TRUE(TSingleCopy(name).ActivateRunningCopy());
}

TEST(SingleCopy, AStaleNameDoesNotStopTheStart)
{
    const QString name = uniqueName("stale");
    // What a crashed copy leaves: the socket's name with nobody listening.
    const QByteArray path = QFile::encodeName(TSingleCopy::SocketPath(name));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, which leaves room for the closing zero that the cleared structure supplies.
    ASSERT_LT(size_t(path.size()), sizeof(address.sun_path));
    memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // Binding creates the socket's file, and closing the descriptor does not remove it. As listen
    // is never called on it, a connection to it is refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(QFile::decodeName(path)));

    QWidget window;
    TSingleCopy first(name);
    // The file exists but nobody answers, which has to count as no running copy; listen must then
    // take the name over in spite of the file.
    EXPECT_FALSE(first.ActivateRunningCopy());
    EXPECT_TRUE(first.listen(&window));
    EXPECT_TRUE(TSingleCopy(name).ActivateRunningCopy());
}

} // namespace
