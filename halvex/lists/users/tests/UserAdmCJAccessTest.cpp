// Class-journal access offscreen on the school fixture: "ivanova" (employee
// 1) has the class journal and 5Б/Математика set; employee 2 has no account.

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/exchange/editors/PopupEdit.h"
#include "halvex/exchange/pickers/RecordTableModel.h"
#include "halvex/lists/tests/ModuleOnFixture.h"
#include "halvex/lists/users/EmptyTextGrid.h"
#include "halvex/lists/users/UserAdmCJAccessUnit.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>

using namespace velmor;
using namespace testsupport::school;

namespace {

// Subject keys in ascending order, the order in which stored() returns them within a class. The
// expected lists below rely on it.
constexpr qint64 kRussian = 9001;
constexpr qint64 kMaths = 9002;
constexpr qint64 kHistory = 9003;

// Opens the access window for an employee and reads back what the database holds. Calls made while
// the window opens stay in the record here, so call counts cover the whole test.
struct CJAccessOnFixture : liststest::ModuleOnFixture
{
    testsupport::ScriptedPrompts prompts;

    std::unique_ptr<TUserAdmCJAccessForm> open(qint64 employee)
    {
        dm->FocusedObjID = employee;
        dm->FocusedCaption = QStringLiteral("Сотрудник");
        return TUserAdmCJAccessForm::CreateWithDM(nullptr, *dm);
    }
    // "class:subject" of the account's access as stored.
    QStringList stored() const
    {
        // Reads the rows of USER_ID 2, the account of "ivanova", whichever employee the window was
        // opened for.
        QStringList list;
        for (const fb::Row& r : f.school.rows(QStringLiteral(
                 "SELECT CLASS_ID, SUBJECT_ID FROM FX_CJ_ACCESS WHERE USER_ID = 2 ORDER BY CLASS_ID, SUBJECT_ID")))
            list << r[0].toString() + u':' + r[1].toString();
        return list;
    }
    static QString pair(qint64 classId, qint64 subject) { return QStringLiteral("%1:%2").arg(classId).arg(subject); }
    static void tick(TUserAdmCJAccessForm& form, qint64 subject, int checked)
    {
        // Looks the subject up by key; if it is not in the grid, the helper stops here and does
        // not pass on a negative row.
        const int row = form.Subjects().Records().IndexOfValue(QStringLiteral("SUBJECT_ID"), subject);
        ASSERT_GE(row, 0);
        // Goes through the grid's own change handler, so the OK button reacts as it does to a tick
        // by the user.
        form.grAppTableView1Column2PropertiesChange(row, checked);
    }
    static QStringList texts(const TRecordTableModel& model)
    {
        QStringList list;
        for (int i = 0; i < model.rowCount(); ++i)
            list << model.index(i, 0).data().toString();
        return list;
    }
};

// A save first clears the chosen class and then writes its ticked subjects, leaving other classes
// alone. The stored 5Б/Математика row is there to show the latter.
TEST_F(CJAccessOnFixture, SavingAClassReplacesItsSubjectsByTheTickedOnes)
{
    auto form = open(kWorker1);
    EXPECT_TRUE(form->HasJournal());
    EXPECT_EQ(texts(form->Access()), QStringList{QStringLiteral("5Б - Математика")});
    form->ChooseClass(kClass5A, QStringLiteral("5А"));
    ASSERT_EQ(form->Subjects().Count(), 3);
    // OK depends on unsaved ticks: off after a class is chosen, on after ticking, and off again
    // once the save has gone through.
    EXPECT_FALSE(form->btnOk->isEnabled());
    tick(*form, kRussian, 1);
    tick(*form, kHistory, 1);
    EXPECT_TRUE(form->btnOk->isEnabled());
    form->btnOkClick();
    EXPECT_EQ(stored(), (QStringList{pair(kClass5A, kRussian), pair(kClass5A, kHistory), pair(kClass5B, kMaths)}));
    // Two subjects were ticked but one clearing call is expected: the class is cleared once, not
    // before each subject.
    EXPECT_EQ(f.school.calls(QStringLiteral("USERADM_CJ_ACCESS_CLEAR")).size(), 1);
    EXPECT_EQ(texts(form->Access()).size(), 3);
    EXPECT_FALSE(form->btnOk->isEnabled());

    // A failure part-way leaves the class as it was.
    tick(*form, kRussian, 0);
    tick(*form, kMaths, 1);
    // Математика and История are now ticked, so the save has two subjects to write. The error has
    // to bring back the class's earlier rows, which the save had already cleared.
    f.school.setBehaviour(QStringLiteral("USERADM_CJ_ACCESS_SET"), QStringLiteral("raise"), QStringLiteral("Сбой"), 2);
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Сбой"));
    form->btnOkClick();
    EXPECT_EQ(stored(), (QStringList{pair(kClass5A, kRussian), pair(kClass5A, kHistory), pair(kClass5B, kMaths)}));
    f.school.clearBehaviours();

    // Everything unticked removes the class's access.
    for (qint64 subject : {kRussian, kMaths, kHistory})
        tick(*form, subject, 0);
    // With no subject ticked there is nothing to write after the clearing, so 5А loses its rows
    // and 5Б keeps its one.
    form->btnOkClick();
    EXPECT_EQ(stored(), QStringList{pair(kClass5B, kMaths)});
}

TEST_F(CJAccessOnFixture, RemovingARowRereadsTheSubjectsOfTheChosenClassOnly)
{
    // Added before the window is opened, so that its access list starts with one row for each of
    // two classes, 5А and 5Б.
    f.school.exec(QStringLiteral("INSERT INTO FX_CJ_ACCESS (USER_ID, CLASS_ID, SUBJECT_ID) VALUES (2, ?, ?)"),
                  fb::Params::positional({fb::Value(kClass5A), fb::Value(kMaths)}));
    auto form = open(kWorker1);
    form->ChooseClass(kClass5A, QStringLiteral("5А"));
    // Selects the row through the view's selection model, since the delete button is enabled by
    // the selection.
    const auto focus = [&](qint64 classId) {
        const int row = form->Access().Records().IndexOfValue(QStringLiteral("CLASS_ID"), classId);
        form->vAccessLeft->selectionModel()->setCurrentIndex(form->Access().index(row, 0),
                                                             QItemSelectionModel::ClearAndSelect);
        EXPECT_TRUE(form->btnDelete->isEnabled());
    };
    // Another class: the subject grid keeps its unsaved tick.
    tick(*form, kHistory, 1);
    focus(kClass5B);
    form->btnDeleteClick();
    EXPECT_EQ(stored(), QStringList{pair(kClass5A, kMaths)});
    EXPECT_EQ(form->Access().Count(), 1);
    // Record 2 is История, the third subject. Its tick was not saved, so it would be lost if
    // removing the 5Б row read the subjects again.
    EXPECT_EQ(KeyInt(*form->Subjects().Record(2), QStringLiteral("IS_CHECKED")), 1);

    // The chosen class: read again, the removed subject unticked.
    focus(kClass5A);
    form->btnDeleteClick();
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_EQ(form->Access().Count(), 0);
    // Every subject is checked, not just the removed one: reading the class again also drops the
    // unsaved tick on История.
    for (int i = 0; i < form->Subjects().Count(); ++i)
        EXPECT_EQ(KeyInt(*form->Subjects().Record(i), QStringLiteral("IS_CHECKED")), 0);
}

TEST_F(CJAccessOnFixture, AFailedRemovalIsReportedAndKeepsTheRow)
{
    auto form = open(kWorker1);
    form->vAccessLeft->selectionModel()->setCurrentIndex(form->Access().index(0, 0),
                                                         QItemSelectionModel::ClearAndSelect);
    // Removal uses the same procedure as a save, so this is the call to refuse. The row must stay
    // in the list as well as in the database.
    f.school.setBehaviour(QStringLiteral("USERADM_CJ_ACCESS_SET"), QStringLiteral("raise"), QStringLiteral("Занято"));
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Занято"));
    form->btnDeleteClick();
    EXPECT_EQ(form->Access().Count(), 1);
    EXPECT_EQ(stored(), QStringList{pair(kClass5B, kMaths)});
}

TEST_F(CJAccessOnFixture, WithoutAnAccountBothWarningsShowInOrder)
{
    auto form = open(kWorker2);
    // Both answers are queued before FormShow, which brings up the warnings: first the missing
    // account, then the missing class journal. The editors must be off as well.
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Для сотрудника не создан пользователь"));
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("\"Классный журнал\""));
    form->FormShow();
    EXPECT_FALSE(form->cbClass->isEnabled());
    EXPECT_FALSE(form->btnOk->isEnabled());
    EXPECT_EQ(form->Access().Count(), 0);
    EXPECT_EQ(form->grDefaultAccess->rowCount(), 0);
    EXPECT_EQ(form->grDefaultAccess->EmptyText(), QStringLiteral("Нет данных"));
}

} // namespace
