// The employee account dialog offscreen on the school fixture: employee 2
// has no account, employee 1 has "ivanova" (role 9, the class journal and
// application 50 on class 5А).

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/exchange/editors/ListPopupFormUnit.h"
#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/exchange/editors/PopupEdit.h"
#include "halvex/exchange/pickers/RecordTableModel.h"
#include "halvex/lists/tests/ModuleOnFixture.h"
#include "halvex/lists/users/UserActivitiesUnit.h"
#include "halvex/lists/users/UserAdministrationUnit.h"
#include "testsupport/ModalDriver.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace velmor;
using namespace testsupport::school;

namespace {

// Expected in the PWD argument whenever a test types this password: the typed text itself must not
// reach the procedure.
const QString kPasswordDigest = QStringLiteral("085a3db4990ed360a7673bff8a92e940"); // "Пароль"

// Opens the employee dialog on the fixture's data module and answers message boxes from a script.
// A test queues each answer before the action that brings up the box, with the text the box must
// show.
struct AccountOnFixture : liststest::ModuleOnFixture
{
    testsupport::ScriptedPrompts prompts;

    std::unique_ptr<TUserAdministrationForm> open(qint64 employee)
    {
        // The dialog takes its employee from the data module, not from an argument, so both focus
        // fields must be set before it is created. The caption becomes the end of the window
        // title.
        dm->FocusedObjID = employee;
        dm->FocusedCaption = QStringLiteral("Сотрудник");
        auto form = TUserAdministrationForm::CreateWithDM(nullptr, *dm);
        // Calls made while the dialog opens are forgotten, and so are those of a dialog opened
        // earlier in the same test. That is why a second save in one test is again expected as
        // exactly one call.
        f.school.clearCalls();
        return form;
    }
    // Chooses a value the way a user does, through the opened list, so that the key is stored
    // along with the text. The fatal assertion leaves just this helper; the calling test runs on.
    static void pick(PopupEdit& field, TListPopupForm& popup, const QVariant& key)
    {
        field.DropDown();
        ASSERT_TRUE(field.IsDroppedDown());
        popup.ChooseNode(popup.NodeOfKey(key));
    }
    // Finds the grid row by the application's key, so the tests do not depend on the order in
    // which the applications are listed.
    static int appRow(const TUserAccountForm& form, int levelId)
    {
        return form.Apps().Records().IndexOfValue(QStringLiteral("LEVEL_ID"), levelId);
    }
    // The account's rights as stored: "level:root".
    QStringList rights(qint64 userId) const
    {
        // A right without a root object leaves nothing after the colon: "46:" is application 46 as
        // a whole, while "50:" followed by a class key is application 50 on that class.
        QStringList list;
        for (const fb::Row& r : f.school.rows(
                 QStringLiteral("SELECT LEVEL_ID, ROOT_OBJ_ID FROM FX_ACCOUNT_APP WHERE USER_ID = ? ORDER BY LEVEL_ID"),
                 fb::Params::positional({fb::Value(userId)})))
            list << r[0].toString() + u':' + r[1].toString();
        return list;
    }
    qint64 accounts(qint64 employee) const
    {
        return f.school
            .value(QStringLiteral("SELECT COUNT(*) FROM FX_ACCOUNT WHERE OBJ_ID = ?"),
                   fb::Params::positional({fb::Value(employee)}))
            .toInt64();
    }
};

// Follows a new account from the empty dialog to the stored rights. The id is null until the
// server returns one, and that id must then appear in the record and in each call that grants a
// right.
TEST_F(AccountOnFixture, ANewAccountIsCreatedAndItsIdCarriesTheRights)
{
    auto form = open(kWorker2);
    EXPECT_TRUE(VarIsNull(form->Account().GetValue(QStringLiteral("USER_ID"))));
    EXPECT_TRUE(form->edLogin->isEnabled());
    EXPECT_FALSE(form->btnDelete->isEnabled());
    // The class editor is off while no application is ticked; it must be on once 46 and 50 are
    // ticked below, before a class can be picked.
    EXPECT_FALSE(form->cbClass->isEnabled());
    EXPECT_EQ(form->Apps().Count(), 4);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Администрирование пользователя  - Сотрудник"));

    form->edLogin->setText(QStringLiteral("sidorova"));
    form->edPassword->setText(QStringLiteral("Пароль"));
    pick(*form->cbUserType, *form->Popup(), 9);
    EXPECT_EQ(form->cbUserType->text(), QStringLiteral("Учитель"));
    form->grAppTableView1DataControllerRecordChanged(appRow(*form, 46), 1);
    form->grAppTableView1DataControllerRecordChanged(appRow(*form, 50), 1);
    EXPECT_TRUE(form->cbClass->isEnabled());
    pick(*form->cbClass, *form->Popup(), kClass5A);
    // The OK button follows the periodic check of the fields, so the test runs one tick by hand
    // instead of waiting for the timer.
    form->ValidationTimerTimer();
    ASSERT_TRUE(form->btnOk->isEnabled());
    form->btnOkClick();

    const auto add = f.school.calls(QStringLiteral("USERADM_ADD"));
    ASSERT_EQ(add.size(), 1);
    // A null id is what asks the procedure for a new account; the id it returns is read from the
    // record below.
    EXPECT_TRUE(add.at(0).arg(QStringLiteral("USER_ID")).isNull());
    EXPECT_EQ(add.at(0).arg(QStringLiteral("PWD")).toString(), kPasswordDigest);
    EXPECT_EQ(add.at(0).arg(QStringLiteral("OBJ_ID")).toInt64(), kWorker2);
    EXPECT_EQ(add.at(0).arg(QStringLiteral("USER_TYPE")).toInt64(), 9);
    EXPECT_TRUE(add.at(0).arg(QStringLiteral("EXP_DATE")).isNull());
    const qint64 id = form->Account().GetValue(QStringLiteral("USER_ID")).toLongLong();
    EXPECT_EQ(rights(id), (QStringList{QStringLiteral("46:"), QStringLiteral("50:%1").arg(kClass5A)}));
    for (const auto& c : f.school.calls(QStringLiteral("USERADM_APP_ADD")))
        EXPECT_EQ(c.arg(QStringLiteral("USER_ID")).toInt64(), id);
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

// Covers both outcomes for the password of an existing account: left alone it goes out empty, and
// typed over it goes out as a digest.
TEST_F(AccountOnFixture, TheStoredPasswordGoesOutEmptyAndANewOneAsItsDigestAtOnce)
{
    auto form = open(kWorker1);
    EXPECT_EQ(form->edLogin->text(), QStringLiteral("ivanova"));
    EXPECT_FALSE(form->edLogin->isEnabled());
    EXPECT_TRUE(form->cbClass->isEnabled());
    EXPECT_EQ(form->edPassword->echoMode(), QLineEdit::Password);
    // Nothing was edited, yet the account is sent in full: id 2 and the expiry date go out as they
    // were, and just the password is empty.
    form->btnOkClick();
    auto add = f.school.calls(QStringLiteral("USERADM_ADD"));
    ASSERT_EQ(add.size(), 1);
    EXPECT_EQ(add.at(0).arg(QStringLiteral("PWD")).toString(), QString());
    EXPECT_EQ(add.at(0).arg(QStringLiteral("USER_ID")).toInt64(), 2);
    EXPECT_EQ(add.at(0).arg(QStringLiteral("EXP_DATE")).toString(), QStringLiteral("2030-06-30"));
    // A save clears the rights and grants them again, so an unedited dialog has to end with the
    // same two rights it started with.
    EXPECT_EQ(rights(2), (QStringList{QStringLiteral("46:"), QStringLiteral("50:%1").arg(kClass5A)}));

    // A new password typed and saved before the next tick.
    auto again = open(kWorker1);
    // No tick is run between typing and saving, so the digest must be worked out during the save
    // and not depend on an earlier check.
    again->edPassword->setText(QStringLiteral("Пароль"));
    // An emptied date must arrive as null, which removes the expiry date checked above.
    again->edExpDate->setText(QString());
    again->grAppTableView1DataControllerRecordChanged(appRow(*again, 50), 0);
    again->btnOkClick();
    add = f.school.calls(QStringLiteral("USERADM_ADD"));
    ASSERT_EQ(add.size(), 1);
    EXPECT_EQ(add.at(0).arg(QStringLiteral("PWD")).toString(), kPasswordDigest);
    EXPECT_TRUE(add.at(0).arg(QStringLiteral("EXP_DATE")).isNull());
    EXPECT_EQ(rights(2), QStringList{QStringLiteral("46:")});
}

// Separates the two checks of the login: the button's check marks the field and holds OK back, and
// the save makes its own.
TEST_F(AccountOnFixture, ATakenLoginStopsSavingUntilTheLoginIsEdited)
{
    auto form = open(kWorker2);
    // The same login as employee 1's "ivanova" in capitals, so the check has to ignore case to
    // find it taken.
    form->edLogin->setText(QStringLiteral("IVANOVA"));
    form->edPassword->setText(QStringLiteral("123456"));
    pick(*form->cbUserType, *form->Popup(), 8);
    form->btnCheckLoginClick();
    EXPECT_EQ(form->lblLogin->text(), QStringLiteral("Имя пользователя: [ЗАНЯТО]"));
    form->ValidationTimerTimer();
    EXPECT_FALSE(form->btnOk->isEnabled());
    EXPECT_TRUE(form->IsMarked(TAccountField::Login));
    // The key handler drops the earlier verdict although the text is still "IVANOVA". OK is
    // therefore enabled again for a name that is taken, and it is left to the save to refuse it.
    form->edLoginKeyUp();
    EXPECT_EQ(form->lblLogin->text(), QStringLiteral("Имя пользователя:"));
    form->ValidationTimerTimer();
    EXPECT_TRUE(form->btnOk->isEnabled());

    // The save checks again and refuses.
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Пользователь с таким именем уже существует."));
    form->btnOkClick();
    EXPECT_TRUE(f.school.calls(QStringLiteral("USERADM_ADD")).isEmpty());
    EXPECT_NE(form->result(), QDialog::Accepted);

    // Every failing field is marked at once.
    auto fresh = open(kWorker2);
    fresh->ValidationTimerTimer();
    for (const TAccountField field : {TAccountField::Login, TAccountField::Password, TAccountField::Role})
        EXPECT_TRUE(fresh->IsMarked(field));
    EXPECT_FALSE(fresh->btnOk->isEnabled());
}

// Checks that a save is all or nothing, both for an account that exists and for one being created.
TEST_F(AccountOnFixture, AFailedSaveKeepsTheRightsTheDialogAndTheAccountsId)
{
    // The server refuses a right the operator may not grant: the account
    // written and the rights cleared before it are rolled back with it.
    auto form = open(kWorker1);
    // The refusal does not outlast the failed save: with the same setting further down, a second
    // save succeeds without the behaviour being cleared.
    f.school.setBehaviour(QStringLiteral("USERADM_APP_ADD"), QStringLiteral("raise"), QStringLiteral("Нет прав"), 1);
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Нет прав"));
    // This tick and the next change give the failed save something to undo: application 15 must be
    // absent from the rights, and MUST_CHANGE must still be 1.
    form->grAppTableView1DataControllerRecordChanged(appRow(*form, 15), 1);
    form->edChange->setChecked(false);
    form->btnOkClick();
    EXPECT_TRUE(prompts.allAnswered());
    // Both calls did reach the server before the refusal, so the unchanged rows below show a
    // rollback and not a save that stopped early.
    EXPECT_EQ(f.school.calls(QStringLiteral("USERADM_ADD")).size(), 1);
    EXPECT_EQ(f.school.calls(QStringLiteral("USERADM_APP_CLEAR")).size(), 1);
    EXPECT_EQ(rights(2), (QStringList{QStringLiteral("46:"), QStringLiteral("50:%1").arg(kClass5A)}));
    EXPECT_EQ(f.school.value(QStringLiteral("SELECT MUST_CHANGE FROM FX_ACCOUNT WHERE USER_ID = 2")).toInt64(), 1);
    EXPECT_NE(form->result(), QDialog::Accepted);

    // A new account's failed save leaves none; the next save makes one.
    auto fresh = open(kWorker2);
    fresh->edLogin->setText(QStringLiteral("sidorova"));
    fresh->edPassword->setText(QStringLiteral("Пароль"));
    pick(*fresh->cbUserType, *fresh->Popup(), 9);
    fresh->grAppTableView1DataControllerRecordChanged(appRow(*fresh, 46), 1);
    f.school.setBehaviour(QStringLiteral("USERADM_APP_ADD"), QStringLiteral("raise"), QStringLiteral("Нет прав"), 1);
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Нет прав"));
    fresh->btnOkClick();
    EXPECT_EQ(accounts(kWorker2), 0);
    // The record must not hold the id of the account that was rolled back. The next save then
    // sends null again and creates an account.
    EXPECT_TRUE(VarIsNull(fresh->Account().GetValue(QStringLiteral("USER_ID"))));
    fresh->btnOkClick();
    EXPECT_EQ(accounts(kWorker2), 1);
    EXPECT_EQ(fresh->result(), QDialog::Accepted);
}

// The operator's own account can be neither deleted nor blocked; another
// one is deleted after the question, and "Показать лог" shows its log.
TEST_F(AccountOnFixture, AnAccountIsDeletedAfterTheQuestionButNeverTheOperatorsOwn)
{
    // This is the USER_ID of "ivanova", while kWorker1 is her key as an employee: the refusal
    // rests on the account, not on the employee.
    dm->UserID = qlonglong(2);
    auto own = open(kWorker1);
    prompts.answerMessage(os::ModalResult::OK, OwnAccountRefusal(TOwnAccountChange::Delete));
    own->btnDelete->click();
    own->edBlocked->setChecked(true);
    prompts.answerMessage(os::ModalResult::OK, OwnAccountRefusal(TOwnAccountChange::Block));
    // Blocking oneself is not a field error: the check leaves OK enabled, and the refusal comes
    // when the button is clicked.
    own->ValidationTimerTimer();
    ASSERT_TRUE(own->btnOk->isEnabled());
    own->btnOk->click();
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_TRUE(f.school.calls(QStringLiteral("USERADM_DEL")).isEmpty());
    EXPECT_TRUE(f.school.calls(QStringLiteral("USERADM_ADD")).isEmpty());
    EXPECT_NE(own->result(), QDialog::Accepted);

    // With another operator, the same employee's account can be deleted.
    dm->UserID = qlonglong(kAdminUser);
    auto form = open(kWorker1);
    QStringList log;
    // The callback has to be set before the click, because the click does not return while the log
    // window is open. The callback closes the window itself with reject().
    onNextModal([&](QWidget* modal) {
        auto* activities = qobject_cast<TUserActivitiesForm*>(modal);
        ASSERT_NE(activities, nullptr);
        for (int row = 0; row < activities->grActivities->rowCount(); ++row)
            log << activities->grActivities->item(row, 0)->text() + u' ' + activities->grActivities->item(row, 2)->text();
        activities->reject();
    });
    form->btnReviewLog->click();
    // The log lists the latest entry first: 2 March stands before 1 March.
    EXPECT_EQ(log, (QStringList{QStringLiteral("02.03.2026 08:15 КАБИНЕТ-12"),
                                QStringLiteral("01.03.2026 09:00 КАБИНЕТ-12")}));
    EXPECT_EQ(f.school.calls(QStringLiteral("LOG_LIST")).value(0).arg(QStringLiteral("USER_ID")).toInt64(), 2);

    // The same question is answered twice: "No" must send nothing and leave the account, and "Yes"
    // must remove it together with its rights and close the dialog as accepted.
    prompts.answerMessage(os::ModalResult::No, QStringLiteral("Удалить пользователя \"ivanova\"?"));
    form->btnDelete->click();
    EXPECT_EQ(accounts(kWorker1), 1);
    EXPECT_TRUE(f.school.calls(QStringLiteral("USERADM_DEL")).isEmpty());
    prompts.answerMessage(os::ModalResult::Yes, QStringLiteral("Удалить пользователя \"ivanova\"?"));
    form->btnDelete->click();
    EXPECT_EQ(accounts(kWorker1), 0);
    EXPECT_TRUE(rights(2).isEmpty());
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

} // namespace
