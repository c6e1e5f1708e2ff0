// Passwords, the login dialog and the rights of the current user.

#include "AdmTestSupport.h"

#include "admin/users/ACommon.h"
#include "admin/users/Actions.h"
#include "admin/users/Login.h"
#include "cipher/Crypt.h"
#include "common/mFuncs.h"
#include "platform/os/Registry.h"
#include "testsupport/ScriptedPrompts.h"
#include "testsupport/TextFit.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using admtest::AdmTest;
using os::ModalResult;

namespace {

// CheckPassword accepts a stored password in plain or encrypted form. The third argument is 0 both
// here and in EncryptPassword, so the two sides agree.
TEST(Passwords, CheckPassword)
{
    ResetAdmState();
    const QString secret = EncryptPassword("Тайна1", 0);
    ASSERT_TRUE(secret.startsWith("<|-"));
    struct Case
    {
        // The typed text is a UTF-8 literal and is converted at the call; the stored one is a
        // QString because some cases encrypt it at run time.
        const char* typed;
        QString stored;
        bool matches;
    };
    // Comparison is exact in letter case for both forms. An empty password matches an empty stored
    // one, plain or encrypted, and nothing else: "x" against "" fails, and so does "" against
    // "plain". Cutting two characters off the encrypted text must give a plain false, not an
    // exception.
    const Case cases[] = {
        {"plain", "plain", true},      {"Plain", "plain", false},    {"", "", true},
        {"x", "", false},              {"", "plain", false},         {"Тайна1", secret, true},
        {"тайна1", secret, false},     {"", EncryptPassword("", 0), true},
        {"Тайна1", secret.left(secret.size() - 2), false}, // damaged
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckPassword(QString::fromUtf8(c.typed), c.stored, 0), c.matches) << c.typed;

    // In debug mode a damaged text's error is shown.
    Adm.DebugMode = true;
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::OK, "Сохранённый пароль повреждён");
    EXPECT_FALSE(CheckPassword("Тайна1", secret.left(secret.size() - 2), 0));
    // Adm is shared by the whole program, so the flag is put back for the tests that follow.
    Adm.DebugMode = false;
}

class RightsTest : public AdmTest
{
protected:
    RightsTest()
    {
        Adm.ProgramID = "Corrant";
        db.exec("INSERT INTO UserDict (UserID, UserName) VALUES (3, 'Завуч')");
        db.exec("INSERT INTO UserDict (UserID, UserName) VALUES (7, 'Учитель')");
        // Resources: 100 with an explicit right of user 3, 200 view by
        // default, 300 without grantable rights, 400 not installed.
        db.exec("INSERT INTO ResDict (ResID, ResName, AAction, DefAction, Exist) VALUES (100, 'А', 'VIUD', 'V', '1')");
        db.exec("INSERT INTO ResDict (ResID, ResName, AAction, DefAction, Exist) VALUES (200, 'Б', 'VIUD', 'V', '1')");
        db.exec("INSERT INTO ResDict (ResID, ResName, AAction, DefAction, Exist) VALUES (300, 'В', '', 'V', '1')");
        db.exec("INSERT INTO ResDict (ResID, ResName, AAction, DefAction, Exist) VALUES (400, 'Г', 'VIUD', 'V', NULL)");
        // Users 3 and 7 hold different letters for resource 100, IU and D, so the result tells
        // whose row was read.
        db.exec("INSERT INTO AccDict (UserID, ResID, AAction, AddInfo) VALUES (3, 100, 'IU', NULL)");
        // This is the only AddInfo text in the fixture: field names, one to a line. The lists
        // checked in the shared-user test must come from here.
        db.exec("INSERT INTO AccDict (UserID, ResID, AAction, AddInfo) VALUES (3, 2000000, 'V', 'Fio\r\nBirthday\r\n')");
        db.exec("INSERT INTO AccDict (UserID, ResID, AAction) VALUES (7, 100, 'D')");
    }
    // A derived destructor runs before that of AdmTest, so the action set is freed while
    // everything the base class owns still exists.
    ~RightsTest() override { FreeActionSet(); }
};

TEST_F(RightsTest, RightsOfASharedUser)
{
    // The fixture's UserDict has no ParentID column; the test adds it and points user 7 at user 3.
    // From then on user 7 works with user 3's rights.
    db.exec("ALTER TABLE UserDict ADD ParentID INTEGER");
    db.exec("UPDATE UserDict SET ParentID = 3 WHERE UserID = 7");
    Adm.CurrentUserID = 7;
    TAdmActionSet set;
    EXPECT_EQ(set.effectiveUserID(), 3);
    struct Case
    {
        int user, resource;
        const char* letters;
    };
    // The letters have fixed places, V I U D, with an underscore for a missing right, so 'IU'
    // reads "_IU_". User 0 gets everything, even resource 300, where nothing can be granted. User
    // -1 has no rows and gets the default "V___" on resource 100.
    const Case cases[] = {
        {7, 100, "_IU_"},   // user 3's row, not user 7's
        {7, 200, "V___"},   // the default
        {7, 300, "____"},   // nothing grantable
        {7, 400, "____"},   // not installed
        {7, 500, "____"},   // unknown below 1000000
        {7, 2000000, "V___"}, {7, 3000000, "VIUD"}, {7, 10500, "VIUD"},
        {0, 300, "VIUD"},   {-1, 100, "V___"},    {-1, 10500, "VIUD"},
    };
    for (const Case& c : cases) {
        // One action set serves all the cases: GetRights must follow the current user at each
        // call, not the one present when the set was built.
        Adm.CurrentUserID = c.user;
        EXPECT_EQ(RightsToLetters(set.GetRights(c.resource)), c.letters) << c.user << "/" << c.resource;
    }
    // The loop ends on user -1, so user 7 is restored before the field lists are read.
    Adm.CurrentUserID = 7;
    QStringList lines;
    set.GetTableFieldLists(1, lines);
    EXPECT_EQ(lines, (QStringList{";FIO", ";BIRTHDAY"}));
    // The list still holds the two lines from table 1, so an empty result shows that the call
    // clears it first.
    set.GetTableFieldLists(2, lines);
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_TRUE(set.editFlag().isOpen());
    EXPECT_TRUE(set.editFlag().protectedEdit());
}

TEST_F(RightsTest, LettersAndProgramRights)
{
    // Only the upper-case letters V, I, U and D count: in "DxVi" the x and the small i are
    // skipped, leaving Delete and View.
    EXPECT_EQ(LettersToRights("DxVi"), TAdmAction::Delete | TAdmAction::View);
    EXPECT_EQ(RightsToLetters(LettersToRights("DUIV")), "VIUD");

    Adm.CurrentUserID = 7;
    TAdmActionSet set;
    EXPECT_EQ(set.GetProgramRights(), TAdmRights()); // no PROGRESID row
    // The program now stands for resource 100, so its rights are those of user 7 there. No
    // ParentID is set in this test, so the user's own row 'D' applies and gives "___D". The set
    // was built before the insert and still sees the new row.
    db.exec("INSERT INTO ProgResID (ProgID, ResID) VALUES ('Corrant', 100)");
    EXPECT_EQ(RightsToLetters(set.GetProgramRights("CORRANT")), "___D");
    EXPECT_EQ(RightsToLetters(set.GetProgramRights("corrant")), "___D");
    EXPECT_EQ(set.GetProgramRights("x' OR '1'='1"), TAdmRights());
    Adm.CurrentUserID = -1;
    // User -1 may view even a program that has no row, where user 7 got no rights at all.
    EXPECT_EQ(set.GetProgramRights("NoSuchProgram"), TAdmRights(TAdmAction::View));
}

// The login with its dialog driven by the test.
class LoginTest : public AdmTest
{
protected:
    LoginTest() : registryFile(registryDir.filePath("registry.json"))
    {
        // LastUser is read and written in a file of the temporary directory, so each test starts
        // with an empty store and leaves nothing behind.
        os::Registry::setDefaultStoreFile(registryFile);
        Adm.ProgramID = "Corrant";
        db.exec("INSERT INTO UserDict (UserID, UserName, UserPass) VALUES (0, 'Администратор', :P)",
                {{"P", EncryptPassword("admin", 0)}});
        db.exec("INSERT INTO UserDict (UserID, UserName, UserPass) VALUES (5, 'Без пароля', NULL)");
        // The three users cover the kinds of stored password: encrypted for 0, none for 5, plain
        // text for 7.
        db.exec("INSERT INTO UserDict (UserID, UserName, UserPass) VALUES (7, 'Учитель', 'Secret')");
    }
    ~LoginTest() override
    {
        // The runner set by answer() holds a pointer to this fixture, so it must be removed before
        // the fixture goes.
        TLoginForm::setModalRunner(nullptr);
        os::Registry::setDefaultStoreFile({});
    }

    // Each showing of the dialog: note the chosen user, type the password and press OK.
    void answer(QStringList passwords)
    {
        // The lambda is mutable and owns its copy of the list, so each showing uses up the next
        // password. Once the list is empty the next showing is cancelled, which also keeps a
        // repeated dialog from running forever.
        TLoginForm::setModalRunner([this, passwords](TLoginForm& form) mutable {
            chosen << form.cbUser->currentText();
            if (passwords.isEmpty())
                return int(QDialog::Rejected);
            form.etPass->setText(passwords.takeFirst());
            form.bOK->click();
            return form.result();
        });
    }

    // registryDir has to stay declared before registryFile: members are initialised in this order,
    // and the path is built from the directory.
    QTemporaryDir registryDir;
    QString registryFile;
    QStringList chosen;
};

TEST_F(LoginTest, AWrongPasswordKeepsTheDialogAndStillStoresTheUser)
{
    WriteAdmRegInt("Corrant", "LastUser", 7);
    // The stored password is "Secret", so the first try fails on letter case alone. The dialog
    // comes up twice, both times on the same user.
    answer({"secret", "Secret"});
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::OK, "Неверный пароль.");
    ASSERT_TRUE(DoLogin());
    EXPECT_EQ(chosen, (QStringList{"Учитель", "Учитель"}));
    EXPECT_EQ(Adm.CurrentUserID, 7);
    EXPECT_EQ(Adm.CurrentUserName, "Учитель");

    // Cancelled after a wrong password: LastUser is written all the same.
    WriteAdmRegInt("Corrant", "LastUser", 5);
    chosen.clear();
    TLoginForm::setModalRunner([this](TLoginForm& form) {
        chosen << form.cbUser->currentText();
        // The first showing picks user 0 with a wrong password; the second is cancelled.
        if (chosen.size() > 1)
            return int(QDialog::Rejected);
        form.selectUser(0);
        form.etPass->setText("wrong");
        form.bOK->click();
        return form.result();
    });
    prompts.answerMessage(ModalResult::OK, "Неверный пароль.");
    EXPECT_FALSE(DoLogin());
    // The stored 5 has become 0, the user of the failed try. The default -1 would show a missing
    // value.
    EXPECT_EQ(ReadAdmRegInt("Corrant", "LastUser", -1), 0);
}

TEST_F(LoginTest, TheUserSwitchOnlyPreselects)
{
    struct Case
    {
        const char* value;
        bool dialog;
        const char* chosen; // the user the dialog starts on
    };
    // User 5 has no password, yet as the last user he still gets the dialog; only naming him in
    // the switch lets him in without it.
    const Case cases[] = {
        {"5", false, ""},                // no password: in at once
        {"7", true, "Учитель"},          // a password: the dialog on that user
        {"0", true, "Администратор"},
        {"x", true, "Без пароля"},       // no such id: the last user
        {"99", true, "Без пароля"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        WriteAdmRegInt("Corrant", "LastUser", 5);
        chosen.clear();
        // No user has id -7, so finding 5 afterwards proves that the login set it.
        Adm.CurrentUserID = -7;
        ScopedCmdLineParams switches({QStringLiteral("/User=") + c.value});
        // With no passwords the dialog notes its preselected user and is cancelled at once, so
        // DoLogin succeeds only where no dialog appears.
        answer({});
        EXPECT_EQ(DoLogin(), !c.dialog);
        if (c.dialog)
            EXPECT_EQ(chosen, QStringList{QString::fromUtf8(c.chosen)});
        else
            EXPECT_EQ(Adm.CurrentUserID, 5);
    }

    // The password given, the preselected user is in.
    ScopedCmdLineParams switches({"/User=0"});
    answer({"admin"});
    ASSERT_TRUE(DoLogin());
    EXPECT_EQ(Adm.CurrentUserID, 0);
}

// The dialog opens where the first keys belong: on the password when the
// user is already chosen, so that a typed password and Enter log in; on the
// user's list when none is.
TEST_F(LoginTest, TheDialogOpensOnThePasswordOfTheChosenUser)
{
    struct Case
    {
        int lastUser;
        const char* focused;
    };
    // User 99 does not exist, so nobody is chosen and the focus belongs on the list.
    for (const Case c : {Case{7, "etPass"}, Case{99, "cbUser"}}) {
        SCOPED_TRACE(c.lastUser);
        WriteAdmRegInt("Corrant", "LastUser", c.lastUser);
        QString focused;
        TLoginForm::setModalRunner([&focused](TLoginForm& form) {
            form.show();
            form.activateWindow();
            // Focus is settled only in an active window, so it is read after the wait.
            if (!QTest::qWaitForWindowActive(&form))
                return int(QDialog::Rejected);
            focused = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
            if (focused != QLatin1String("etPass"))
                return int(QDialog::Rejected);
            // The keys go to the window and not to the field, so they reach the password only
            // through the focus. QByteArray leaves out the closing zero that looping over the bare
            // literal would also send.
            for (const char key : QByteArray("Secret"))
                QTest::keyClick(form.windowHandle(), key);
            QTest::keyClick(form.windowHandle(), Qt::Key_Return);
            return form.result();
        });
        Adm.CurrentUserID = -1;
        EXPECT_EQ(DoLogin(), c.lastUser == 7);
        EXPECT_EQ(focused, QString::fromLatin1(c.focused));
        if (c.lastUser == 7)
            EXPECT_EQ(Adm.CurrentUserID, 7);
    }
}

// The login at its opening size shows its caption with the database's name,
// its labels and the longest user name whole.
TEST_F(LoginTest, TheDialogShowsItsTextsWhole)
{
    Adm.BaseCaption = QStringLiteral("Демонстрационная школа");
    db.exec("INSERT INTO UserDict (UserID, UserName, UserPass) VALUES (9, 'Заместитель директора по учебной работе', NULL)");
    // The runner replaces this entry. If the dialog never came up, it would stay and be reported
    // as a cut text.
    QStringList cut{QStringLiteral("not shown")};
    TLoginForm::setModalRunner([&cut](TLoginForm& form) {
        form.selectUser(9);
        // The form is shown before measuring, so that the texts are checked at the size the user
        // really sees.
        form.show();
        cut = textfit::findCutTexts(&form);
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(DoLogin());
    EXPECT_TRUE(textfit::whole(cut));
}

} // namespace
