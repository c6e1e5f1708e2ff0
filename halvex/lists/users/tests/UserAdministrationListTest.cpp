// The non-staff users and their account dialog offscreen on the school
// fixture: "admin" (USER_ID 1), "petrov" (blocked) and "old" (deleted).

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/exchange/editors/PopupEdit.h"
#include "halvex/exchange/pickers/RecordTableModel.h"
#include "halvex/lists/tests/ModuleOnFixture.h"
#include "halvex/lists/users/UserAdministrationListUnit.h"
#include "halvex/lists/users/UserFreelanceAdministrUnit.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTest>
#include <QLineEdit>
#include <QPushButton>

using namespace velmor;
using namespace testsupport::school;

namespace {

// Adds a lookup by login and a count of list reads to the module fixture. Message boxes are
// answered from the script.
struct NonStaffOnFixture : liststest::ModuleOnFixture
{
    testsupport::ScriptedPrompts prompts;

    // Gives a negative row when the login is not in the list, which the deletion test uses to see
    // that the user is gone.
    static int rowOf(const TUserAdministrationListForm& list, const char* login)
    {
        return list.Users().IndexOfValue(QStringLiteral("USER_NAME"), QString::fromLatin1(login));
    }
    // Counts the reads since the calls were last cleared, so a test clears them after the list has
    // made its first read.
    int listReads() const { return int(f.school.calls(QStringLiteral("USERADM_USERS_LIST")).size()); }
};

TEST_F(NonStaffOnFixture, TheFirstAccountIsNeitherEditedNorDeletedAndMarksShow)
{
    TUserAdministrationListForm list(nullptr, *dm);
    ASSERT_EQ(list.Users().GetCount(), 3);
    int opened = 0;
    // Replaces the account dialog with a stub that counts its openings and returns a chosen
    // result, so the list is tested without a second window.
    list.OpenAccount = [&](QWidget*, int) {
        ++opened;
        return TUserAccountForm::mrCancel;
    };
    list.FocusRow(rowOf(list, "admin"));
    EXPECT_FALSE(list.btnEdit->isEnabled());
    EXPECT_FALSE(list.btnDel->isEnabled());
    // The handlers are called directly, past the disabled buttons: the first account has to be
    // refused by the code behind them too.
    list.btnEditClick();
    list.btnDelClick();
    EXPECT_EQ(opened, 0);

    list.FocusRow(rowOf(list, "petrov"));
    EXPECT_TRUE(list.btnEdit->isEnabled());
    EXPECT_TRUE(list.btnDel->isEnabled());
    // The two marks are independent: a blocked user is silver but not struck out, while the
    // deleted one is both.
    EXPECT_TRUE(list.RowSilver(rowOf(list, "petrov")));
    EXPECT_FALSE(list.RowStruckOut(rowOf(list, "petrov")));
    EXPECT_TRUE(list.RowStruckOut(rowOf(list, "old")));
    EXPECT_TRUE(list.RowSilver(rowOf(list, "old")));
    EXPECT_FALSE(list.RowSilver(rowOf(list, "admin")));

    // Cancelling the dialog reads nothing again; OK does.
    f.school.clearCalls();
    list.btnEditClick();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(listReads(), 0);
    // With the stub answering OK, adding a user must read the list exactly once more.
    list.OpenAccount = [&](QWidget*, int) { return TUserAccountForm::mrOk; };
    list.btnAddClick();
    EXPECT_EQ(listReads(), 1);
}

// The list showed "admin" selected with its buttons off: nothing is selected
// until the user picks a row, and a picked row's buttons follow it.
TEST_F(NonStaffOnFixture, NoRowIsSelectedUntilTheUserPicksOne)
{
    TUserAdministrationListForm list(nullptr, *dm);
    list.show();
    list.activateWindow();
    // Showing and activating the window work through queued events. They are handled first, so
    // that a selection they might cause would be seen by the checks below.
    QApplication::processEvents();
    EXPECT_FALSE(list.grUserFL->selectionModel()->hasSelection());
    EXPECT_FALSE(list.btnEdit->isEnabled());
    EXPECT_FALSE(list.btnDel->isEnabled());

    // Sends a real mouse click to the middle of the cell. The rectangle is in viewport
    // coordinates, so the click has to go to the viewport and not to the table.
    const auto click = [&](const char* login) {
        const QRect cell = list.grUserFL->visualRect(list.grUserFL->model()->index(rowOf(list, login), 0));
        QTest::mouseClick(list.grUserFL->viewport(), Qt::LeftButton, {}, cell.center());
    };
    click("petrov");
    EXPECT_TRUE(list.grUserFL->selectionModel()->isRowSelected(rowOf(list, "petrov")));
    EXPECT_TRUE(list.btnEdit->isEnabled());
    EXPECT_TRUE(list.btnDel->isEnabled());
    // Moving from an editable row to "admin" checks that the buttons are switched off again, not
    // just on.
    click("admin");
    EXPECT_TRUE(list.grUserFL->selectionModel()->isRowSelected(rowOf(list, "admin")));
    EXPECT_FALSE(list.btnEdit->isEnabled());
    EXPECT_FALSE(list.btnDel->isEnabled());
    list.close();
}

// "Удалить" asks by the person's name and removes the account; the
// operator's own account is refused without the question.
TEST_F(NonStaffOnFixture, DeletingAsksFirstAndNeverTakesTheOperatorsOwnAccount)
{
    TUserAdministrationListForm list(nullptr, *dm);
    list.FocusRow(rowOf(list, "petrov"));
    ASSERT_TRUE(list.btnDel->isEnabled());
    // The USER_ID of "petrov", so the focused row is now the operator's own account. Just the
    // refusal is queued, as no question may be asked first.
    dm->UserID = qlonglong(3);
    prompts.answerMessage(os::ModalResult::OK, OwnAccountRefusal(TOwnAccountChange::Delete));
    list.btnDel->click();
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_TRUE(f.school.calls(QStringLiteral("USERADM_DEL")).isEmpty());

    dm->UserID = qlonglong(kAdminUser);
    // The question names the person by last, first and middle name, not by the login "petrov".
    const QString question = QStringLiteral("Удалить пользователя \"Петров Сергей Иванович\"?");
    prompts.answerMessage(os::ModalResult::No, question);
    list.btnDel->click();
    EXPECT_TRUE(f.school.calls(QStringLiteral("USERADM_DEL")).isEmpty());
    // After "No" all three rows are still there; after "Yes" one call has gone out and two rows
    // are left.
    EXPECT_EQ(list.Users().GetCount(), 3);
    prompts.answerMessage(os::ModalResult::Yes, question);
    list.btnDel->click();
    EXPECT_TRUE(prompts.allAnswered());
    const auto deleted = f.school.calls(QStringLiteral("USERADM_DEL"));
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted.at(0).arg(QStringLiteral("USER_ID")).toInt64(), 3);
    EXPECT_EQ(list.Users().GetCount(), 2);
    EXPECT_LT(rowOf(list, "petrov"), 0);
}

// A non-staff operator cannot lock himself out from his account dialog.
TEST_F(NonStaffOnFixture, TheOperatorCanNeitherBlockNorMarkHisOwnAccountDeleted)
{
    TUserAdministrationListForm list(nullptr, *dm);
    dm->UserID = qlonglong(3);
    TUserFreelanceAdministrForm own(nullptr, rowOf(list, "petrov"), *dm, list.Users());
    // The fixture has this account blocked already, so the first OK is refused without any edit:
    // the state being saved counts, not whether it was changed.
    ASSERT_TRUE(own.edBlocked->isChecked());
    own.ValidationTimerTimer();
    ASSERT_TRUE(own.btnOk->isEnabled());
    prompts.answerMessage(os::ModalResult::OK, OwnAccountRefusal(TOwnAccountChange::Block));
    own.btnOk->click();
    // The block is lifted before the deleted mark is set, so the second refusal can come from the
    // mark alone.
    own.edBlocked->setChecked(false);
    own.edDel->setChecked(true);
    prompts.answerMessage(os::ModalResult::OK, OwnAccountRefusal(TOwnAccountChange::MarkDeleted));
    own.btnOk->click();
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_TRUE(f.school.calls(QStringLiteral("USERADM_ADD_USER")).isEmpty());
    own.edDel->setChecked(false);
    own.btnOk->click();
    // Exactly one call: with both boxes clear the save goes through, and neither refused attempt
    // had sent anything.
    EXPECT_EQ(f.school.calls(QStringLiteral("USERADM_ADD_USER")).size(), 1);
    EXPECT_EQ(own.result(), QDialog::Accepted);
}

TEST_F(NonStaffOnFixture, TheAccountDialogSendsTheNamesAndTheDeletedMark)
{
    TUserAdministrationListForm list(nullptr, *dm);
    const int old = rowOf(list, "old");
    auto dialog = TUserFreelanceAdministrForm::CreateForUser(nullptr, old, *dm, list.Users());
    EXPECT_TRUE(dialog->edDel->isChecked());
    EXPECT_EQ(dialog->edO->text(), QStringLiteral("Ильич"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Администрирование пользователя  - Старов Олег Ильич"));
    // Unticking the mark is the one edit here. The call must carry a null date for it, while the
    // id and the names come from the row unchanged.
    dialog->edDel->setChecked(false);
    f.school.clearCalls();
    dialog->btnOkClick();
    const auto calls = f.school.calls(QStringLiteral("USERADM_ADD_USER"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls.at(0).arg(QStringLiteral("DATE_DEL")).isNull());
    EXPECT_EQ(calls.at(0).arg(QStringLiteral("USER_ID")).toInt64(), 4);
    // The password field was left as it was filled from the row, so an empty password is sent.
    EXPECT_EQ(calls.at(0).arg(QStringLiteral("PWD")).toString(), QString());
    EXPECT_EQ(calls.at(0).arg(QStringLiteral("LAST_NAME")).toString(), QStringLiteral("Старов"));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(NonStaffOnFixture, ANewUserNeedsAllNamesAndAFreeLogin)
{
    TUserAdministrationListForm list(nullptr, *dm);
    // Row -1 opens the dialog without a user, so each required field has to be filled in by the
    // test.
    auto dialog = TUserFreelanceAdministrForm::CreateForUser(nullptr, -1, *dm, list.Users());
    dialog->edLogin->setText(QStringLiteral("petrov"));
    dialog->edPassword->setText(QStringLiteral("Пароль"));
    dialog->edF->setText(QStringLiteral("Новиков"));
    dialog->edI->setText(QStringLiteral("Игорь"));
    // Sets the role's text without choosing it from the list. That is enough here, because the
    // field check looks at the text.
    dialog->cbUserType->setText(QStringLiteral("Секретарь"));
    dialog->ValidationTimerTimer();
    EXPECT_FALSE(dialog->btnOk->isEnabled());
    EXPECT_TRUE(dialog->IsMarked(TAccountField::MiddleName));
    EXPECT_FALSE(dialog->IsMarked(TAccountField::LastName));

    dialog->edO->setText(QStringLiteral("Петрович"));
    dialog->ValidationTimerTimer();
    // All fields are filled, so OK is enabled although "petrov" is taken: nothing has checked the
    // login yet. The save does so, and refuses before the procedure is called.
    EXPECT_TRUE(dialog->btnOk->isEnabled());
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Пользователь с таким именем уже существует."));
    f.school.clearCalls();
    dialog->btnOkClick();
    EXPECT_TRUE(f.school.calls(QStringLiteral("USERADM_ADD_USER")).isEmpty());
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    // A refused save must leave what was typed, so the user can change the login and try again.
    EXPECT_EQ(dialog->edF->text(), QStringLiteral("Новиков"));

    // A failing save keeps the dialog open too.
    dialog->edLoginKeyUp();
    dialog->edLogin->setText(QStringLiteral("novikov"));
    f.school.setBehaviour(QStringLiteral("USERADM_ADD_USER"), QStringLiteral("raise"), QStringLiteral("Сбой"), 1);
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Сбой"));
    dialog->btnOkClick();
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    // The login is free this time and the error comes from the procedure itself; no account row
    // may be left behind.
    EXPECT_EQ(f.school.value(QStringLiteral("SELECT COUNT(*) FROM FX_ACCOUNT WHERE USER_NAME = 'novikov'")).toInt64(), 0);
}

} // namespace
