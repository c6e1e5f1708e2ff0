// User administration as a user reaches it from the browser on a copy of the
// demo school: the director's account and class-journal access from the
// employee's bar, the users' information and the non-staff users from the
// school's bar.

#include "HostOnDemoSchool.h"
#include "HostWindowSteps.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/objectwindow/ObjectTreeModel.h"
#include "halvex/browser/tests/support/ShownColumns.h"
#include "halvex/exchange/pickers/RecordTableModel.h"
#include "halvex/host/HostProgram.h"
#include "halvex/lists/users/EmptyTextGrid.h"
#include "halvex/lists/users/UserAdmCJAccessUnit.h"
#include "halvex/lists/users/UserAdmLogsUnit.h"
#include "halvex/lists/users/UserAdministrationListUnit.h"
#include "halvex/lists/users/UserAdministrationUnit.h"
#include "testsupport/ModalDriver.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace testsupport::school;
using hosttest::barButton;
using hosttest::barCaptions;
using hosttest::HostOnDemoSchool;

namespace {

// The director among the staff focused, each node on the way expanded.
void focusDirector(velmor::TMDIChildForm& w)
{
    // Starts from the staff folder and matches only the start of the text, so the surname is
    // enough to find her node.
    velmor::TObjectTreeNode* director =
        hosttest::nodeAt(w, hosttest::nodeOf(w, {kSchool, kStaff}), {QStringLiteral("Белова")});
    // A failed ASSERT returns from this helper only, so the tests wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_NE(director, nullptr);
    w.FocusNode(director);
}

} // namespace

TEST_F(HostOnDemoSchool, TheDirectorsAccountOpensFromTheEmployeesBar)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    ASSERT_NO_FATAL_FAILURE(focusDirector(*w));
    QToolButton* account = barButton(*w, QStringLiteral("Учётная запись"));
    ASSERT_NE(account, nullptr) << barCaptions(*w);

    // Declared outside the handler and filled by reference, so the checks run on copies after the
    // dialog has closed.
    QString title, login;
    QStringList ticked;
    // Set up before the click, because the dialog runs its own loop and the click returns only
    // once the dialog is closed.
    onNextModal([&](QWidget* modal) {
        auto* form = dynamic_cast<velmor::TUserAdministrationForm*>(modal);
        ASSERT_NE(form, nullptr);
        title = form->windowTitle();
        login = form->edLogin->text();
        // Gathers the names of the ticked levels only; a record whose IS_CHECKED is not 1 is left
        // out.
        for (int i = 0; i < form->Apps().Count(); ++i)
            if (form->Apps().Record(i)->GetValue(QStringLiteral("IS_CHECKED")).toInt() == 1)
                ticked << form->Apps().Record(i)->GetValue(QStringLiteral("LEVEL_NAME")).toString();
        // Leaves through Cancel, which lets the click below return.
        form->btnCancel->click();
    });
    account->click();
    // Compared by its start, so whatever follows the surname is free to differ; the two spaces
    // before the dash belong to the expected title.
    EXPECT_TRUE(title.startsWith(QStringLiteral("Администрирование пользователя  - Белова"))) << title.toStdString();
    EXPECT_EQ(login, QStringLiteral("belova"));
    EXPECT_TRUE(ticked.contains(QStringLiteral("Классный журнал"))) << ticked.join(u'|').toStdString();
}

// "Сотрудники" holds the director, whose account "belova" the operator
// works under: deleting the folder took her employee and left the account
// pointing to nothing, with no account named. The delete is refused,
// naming the account and its employee, and nothing goes.
TEST_F(HostOnDemoSchool, DeletingTheStaffFolderIsRefusedWhileItHoldsTheOperatorsOwnEmployee)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    // The empty tab name leaves the object on the page it opens with.
    hosttest::focusObject(*w, {kSchool, kStaff}, {});
    // The action is enabled for this folder, so the refusal has to come from running the delete
    // and not from a greyed command.
    ASSERT_TRUE(w->actDelete->isEnabled());
    {
        // Lives in its own block, so the scripted prompts are gone before the tree is walked
        // again.
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Нельзя удалить свою учётную запись"));
        w->actDelete->trigger();
        // Exactly one message: the refusal is the only thing shown, with no question about the
        // delete before or after it. The ASSERT also guards the reads of the first entry below.
        ASSERT_EQ(prompts.shown().size(), 1);
        const QString text = prompts.shown()[0].message.text;
        EXPECT_TRUE(text.contains(QStringLiteral("\"belova\""))) << text.toStdString();
        // The closing quote is left out on purpose of the match, so the employee's name may go on
        // after the first name.
        EXPECT_TRUE(text.contains(QStringLiteral("сотруднику \"Белова Ольга"))) << text.toStdString();
        EXPECT_EQ(prompts.shown()[0].message.caption, QStringLiteral("Внимание!"));
    }
    // Walks the tree again from the top, so a folder that had gone would be missed here; focusing
    // the director then shows that her node is there too.
    ASSERT_NE(hosttest::nodeOf(*w, {kSchool, kStaff}), nullptr);
    ASSERT_NO_FATAL_FAILURE(focusDirector(*w));
    // Asks the module directly which accounts a delete would take while the director is focused.
    // One entry, "belova", shows that her account is still tied to her employee after the refusal.
    const velmor::TChildDM::TAccountsOfDelete accounts =
        w->Module()->AccountsOfDelete(w->Module()->FocusedObjID, qlonglong(kStaff), false);
    ASSERT_EQ(accounts.Taken.size(), 1);
    EXPECT_EQ(accounts.Taken[0].Login, QStringLiteral("belova"));
}

TEST_F(HostOnDemoSchool, TheSchoolsBarShowsTheUsersAndTheNonStaffUsers)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    hosttest::focusObject(*w, {kSchool}, {});
    QToolButton* logs = barButton(*w, QStringLiteral("Информация о пользователях"));
    // Both buttons are looked up while the school is focused and before either dialog opens.
    QToolButton* nonStaff = barButton(*w, QStringLiteral("Внештатные пользователи"));
    ASSERT_NE(logs, nullptr) << barCaptions(*w);
    ASSERT_NE(nonStaff, nullptr);

    // Starts at -1, so a handler that never ran can't be taken for an empty grid or for the
    // expected 2.
    int connected = -1;
    onNextModal([&](QWidget* modal) {
        auto* form = dynamic_cast<velmor::TUserAdmLogsForm*>(modal);
        ASSERT_NE(form, nullptr);
        connected = form->grConnected->rowCount();
        // Checked while the dialog is still open, since the columns are measured on the shown
        // grids.
        for (const QTableWidget* grid : {form->grConnected, form->grLog, form->grRoles})
            browsertest::expectColumnsShowTheirTexts(*grid, *grid->horizontalHeader());
        form->reject();
    });
    logs->click();
    // The demo's open connection and the director's own, which the login wrote.
    EXPECT_EQ(connected, 2);

    // Filled in the order of the form's list; the comparison below covers that order as well as
    // the names.
    QStringList logins;
    onNextModal([&](QWidget* modal) {
        auto* form = dynamic_cast<velmor::TUserAdministrationListForm*>(modal);
        ASSERT_NE(form, nullptr);
        for (int i = 0; i < form->Users().GetCount(); ++i)
            logins << form->Users().GetItem(i)->GetValue(QStringLiteral("USER_NAME")).toString();
        form->btnClose->click();
    });
    nonStaff->click();
    // The whole list is compared, so an extra user fails the test too: "belova", who is on the
    // staff, must not appear among these four.
    EXPECT_EQ(logins, (QStringList{QStringLiteral("admin"), QStringLiteral("petrov"), QStringLiteral("old"),
                                   QStringLiteral("orlova")}));
}

TEST_F(HostOnDemoSchool, TheDirectorsClassJournalAccessOpensFromTheEmployeesBar)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    ASSERT_NO_FATAL_FAILURE(focusDirector(*w));
    QToolButton* access = barButton(*w, QStringLiteral("Доступ к журналам"));
    ASSERT_NE(access, nullptr) << barCaptions(*w);

    // These start out empty, false or 0, each different from what is expected below, so a handler
    // that did not run fails the test.
    QString title, login;
    bool journal = false;
    QStringList granted, ticked;
    int subjects = 0;
    onNextModal([&](QWidget* modal) {
        auto* form = dynamic_cast<velmor::TUserAdmCJAccessForm*>(modal);
        ASSERT_NE(form, nullptr);
        title = form->windowTitle();
        // Taken from the user's record behind the form, where the account test reads the login
        // from the edit field.
        login = form->User().GetValue(QStringLiteral("USER_NAME")).toString();
        journal = form->HasJournal();
        for (int i = 0; i < form->Access().rowCount(); ++i)
            granted << form->Access().Record(i)->GetValue(QStringLiteral("TEXT")).toString();
        // The class of the first granted row: its subjects, two of them ticked.
        if (form->Access().rowCount() > 0) {
            // Choosing the class comes before the subjects are read, as their number and ticks are
            // those of the chosen class. The check above keeps Record(0) from being asked of an
            // empty list.
            form->ChooseClass(form->Access().Record(0)->GetValue(QStringLiteral("CLASS_ID")), QStringLiteral("1А"));
            subjects = form->Subjects().rowCount();
            for (int i = 0; i < subjects; ++i)
                if (form->Subjects().Record(i)->GetValue(QStringLiteral("IS_CHECKED")).toInt() == 1)
                    ticked << form->Subjects().Record(i)->GetValue(QStringLiteral("SUBJECT_CAPTION")).toString();
        }
        // Closes the dialog by its own exit button, after which the click on the bar button
        // returns.
        form->btnExit->click();
    });
    access->click();
    EXPECT_TRUE(title.contains(QStringLiteral("для пользователя - Белова"))) << title.toStdString();
    EXPECT_EQ(login, QStringLiteral("belova"));
    EXPECT_TRUE(journal);
    // Each granted row reads as class, dash, subject, so the two rows here stand for two subjects
    // of one class.
    EXPECT_EQ(granted, (QStringList{QStringLiteral("1А - Русский язык"), QStringLiteral("1А - Математика")}))
        << granted.join(u'|').toStdString();
    // The class lists all four of its subjects, granted or not. The two ticked ones must be the
    // same as in the granted rows: "1А - Математика" there is a ticked "Математика" here.
    EXPECT_EQ(subjects, 4);
    EXPECT_EQ(ticked, (QStringList{QStringLiteral("Русский язык"), QStringLiteral("Математика")}));
}
