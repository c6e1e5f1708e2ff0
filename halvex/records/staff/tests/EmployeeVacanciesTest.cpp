// The posts window on the school fixture: the two lists and their buttons,
// the focus after a reload, a move whose second dialog is cancelled, the
// questions answered No, cancelling a dismissal under the staff, a failing
// cancel, and what closing reports.

#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/records/RecordListField.h"
#include "halvex/records/staff/EmployeeAcceptFormUnit.h"
#include "halvex/records/staff/EmployeeLeaveVacancyFormUnit.h"
#include "halvex/records/staff/EmployeeVacanciesFormUnit.h"
#include "halvex/records/tests/RecordsTestSupport.h"
#include "halvex/browser/tests/WindowTestSupport.h"
#include "testsupport/TextFit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTreeView>

using namespace velmor;
using namespace testsupport::school;
using recordstest::RecordsOnFixture;

namespace {

using Window = TEmployeeVacanciesForm;

// Reads column 0 from top to bottom, so comparisons with it check the order of the rows as well as
// their number. A list without rows gives an empty result.
QStringList captions(const Window& w)
{
    QStringList texts;
    for (int r = 0; r < w.Model->rowCount(); ++r)
        texts << w.Model->index(r, 0).data().toString();
    return texts;
}

} // namespace

// The window's two outside contacts are replaced here: the dialogs it opens go to a function, and
// its requests to the browser go to a recorder. The tests can then run a whole move or
// cancellation without a modal loop.
class EmployeePosts : public RecordsOnFixture
{
protected:
    void SetUp() override
    {
        RecordsOnFixture::SetUp();
        Focus(kStaff, kWorker1, QStringLiteral("Соколова Елена Викторовна"));
        // The window is opened from the data module alone, so the parent's type and the OBJ_ID of
        // the focused record are put there as well as the focus.
        dm->FocusedParentTypeID = qlonglong(84);
        dm->FocusedRecord.SetValue(QStringLiteral("OBJ_ID"), qlonglong(kWorker1));
    }

    std::unique_ptr<Window> Open()
    {
        auto w = Window::CreateWithDM(nullptr, *dm);
        auto browser = std::make_unique<recordstest::RecordingBrowserCalls>(calls);
        // The pointer is taken before the move, after which the local owner is empty. The window
        // owns the recorder from then on, and a later Open points this field at the newer window's
        // recorder.
        recorded = browser.get();
        w->SetBrowserCalls(std::move(browser));
        return w;
    }

    // The release dialog filled and accepted; the hiring dialog cancelled
    // (or accepted when asked).
    std::function<int(TRecordDialog&)> Dialogs(bool acceptPost = false)
    {
        // Runs in place of showing a dialog and returns its result. It captures the fixture, so a
        // window must not call it after the test has ended.
        return [this, acceptPost](TRecordDialog& d) {
            Record(d);
            // Noted before anything is filled in, so the list shows which dialogs were opened and
            // in what order, including those that are then cancelled.
            opened << QString::fromLatin1(d.metaObject()->className());
            if (auto* release = dynamic_cast<TEmployeeLeaveVacancyForm*>(&d)) {
                release->edLeaveDate->setText(QStringLiteral("01.12.2026"));
                release->edLeaveOrderNumber->setText(QStringLiteral("90-к"));
                release->edLeaveOrderDate->setText(QStringLiteral("30.11.2026"));
                release->cbLeaveBasement->Choose(kBasisOrder,
                                                 QStringLiteral("Приказ руководителя"));
                // The timer's check takes the boxes' values.
                EXPECT_TRUE(release->Validate());
                release->btnOKClick();
                return d.result();
            }
            // Whatever is not a release dialog is cancelled unless the test asked for acceptance.
            // When it did, the dialog has to be the hiring one, as the fields below belong to it.
            if (!acceptPost)
                return int(TRecordDialog::mrCancel);
            auto* post = dynamic_cast<TEmployeeAcceptForm*>(&d);
            post->edRateCount->setText(QStringLiteral("0.5"));
            // Choose is given only a key and a title, so the available rate is put into the record
            // by hand. The 0.5 typed above stays within this 1.
            post->Param(TEmployeeAcceptForm::rVacancy)
                .SetValue(QStringLiteral("AVAILABLERATECOUNT"), 1);
            post->cbVacancy->Choose(qlonglong(4294971105), QStringLiteral("Учитель истории"));
            post->cbAcceptCondition->Choose(qlonglong(4294968413),
                                            QStringLiteral("Бессрочный трудовой договор"));
            post->edAcceptData->setText(QStringLiteral("01.12.2026"));
            post->edOrderData->setText(QStringLiteral("30.11.2026"));
            post->edOrderNumber->setText(QStringLiteral("91-к"));
            post->btnAcceptClick();
            return d.result();
        };
    }

    // Counts the calls since the fixture last cleared its list, so a test that wants the effect of
    // one click clears the list just before it.
    qint64 CallCount(const char* proc) const
    {
        return f.school.calls(QString::fromLatin1(proc)).size();
    }

    // Not owned, and null until Open is called. Through it a test sets what the browser answers.
    recordstest::RecordingBrowserCalls* recorded = nullptr;
    QStringList opened;
};

TEST_F(EmployeePosts, TheTwoListsAndTheirButtons)
{
    auto w = Open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Список должностей - Соколова Елена Викторовна"));
    // Both posts are current on opening, and the first row has the focus without any click. The
    // order matters, as later tests pick the deputy post by row 1.
    EXPECT_EQ(captions(*w), (QStringList{"Учитель математики", "Заместитель директора"}));
    EXPECT_EQ(w->Model->index(1, 1).data().toString(), QStringLiteral("0.5"));
    EXPECT_EQ(w->Model->index(1, 2).data().toString(), QStringLiteral("Дополнительная"));
    EXPECT_EQ(w->FocusedRow(), 0);
    EXPECT_TRUE(w->btnDel->isEnabled());
    EXPECT_FALSE(w->lgButtons1->isHidden());
    EXPECT_TRUE(w->lgButtons2->isHidden());

    // The previous posts: LIST_TYPE 2, only the cancel and delete buttons.
    f.school.exec(
        QStringLiteral(
            "UPDATE FX_POST_ASSIGNMENT SET LEAVE_DATE = '31.05.2026' WHERE MOVEMENT_ID = :M"),
        {{"M", fb::Value(kWorker1DeputyPost)}});
    // The table was changed behind the window's back and the calls made on opening are dropped.
    // The single list call found below must therefore come from the change of tab.
    f.school.clearCalls();
    w->TabControl->setCurrentIndex(1);
    const auto lists = f.school.calls(QStringLiteral("TESSERAN_EMPLOYEE_VACANCY_LIST"));
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists[0].arg(QStringLiteral("LIST_TYPE")).toInt64(), 2);
    EXPECT_EQ(captions(*w), (QStringList{"Заместитель директора"}));
    EXPECT_TRUE(w->lgButtons1->isHidden());
    EXPECT_FALSE(w->lgButtons2->isHidden());

    // One current post left: it cannot be released here.
    w->TabControl->setCurrentIndex(0);
    // Going back reads the list again: two posts were shown on opening and one is left now. With a
    // single row the release button is off while the edit button stays on.
    EXPECT_EQ(captions(*w), (QStringList{"Учитель математики"}));
    EXPECT_FALSE(w->btnDel->isEnabled());
    EXPECT_TRUE(w->btnEdit->isEnabled());
}

// At the larger desktop font each tab's buttons show whole beside
// "Закрыть": a row of them too wide for the screen goes on below, and the
// window grows for the other tab's.
TEST_F(EmployeePosts, EachTabsButtonsShowWholeAtTheLargerFont)
{
    // Set before the window is created, so the window is laid out with the larger font from the
    // start.
    const textfit::DesktopFont font(11);
    auto w = Open();
    w->show();
    textfit::Options options;
    options.checkTitle = false;
    options.openPopups = false;
    options.lineEditChars = 0;
    // The second tab comes first, so the first is measured after the window has already been
    // fitted to the other one. That catches a size that suits only the tab shown last.
    for (const int tab : {1, 0}) {
        SCOPED_TRACE(tab);
        w->TabControl->setCurrentIndex(tab);
        // Qt delivers layout changes as posted events. Without this the texts would be measured in
        // the positions they had before the tab changed.
        QCoreApplication::processEvents();
        EXPECT_TRUE(textfit::whole(textfit::findCutTexts(w.get(), options) + textfit::findOffScreen(w.get())));
    }
}

TEST_F(EmployeePosts, TheFocusAfterAReloadStaysInTheRows)
{
    auto w = Open();
    // The focus is on the last row, the very one about to disappear. After the reload row 1 no
    // longer exists, and the focus must move to row 0.
    w->grVacanciesList->setCurrentIndex(w->Model->index(1, 0));
    f.school.exec(
        QStringLiteral(
            "UPDATE FX_POST_ASSIGNMENT SET LEAVE_DATE = '31.05.2026' WHERE MOVEMENT_ID = :M"),
        {{"M", fb::Value(kWorker1DeputyPost)}});
    w->ReloadList();
    EXPECT_EQ(w->FocusedRow(), 0);
    f.school.exec(
        QStringLiteral(
            "UPDATE FX_POST_ASSIGNMENT SET LEAVE_DATE = '31.05.2026' WHERE EMPLOYEE_ID = :E"),
        {{"E", fb::Value(kWorker1)}});
    w->ReloadList();
    // With no rows left there is nothing to focus: the row is -1 and the edit button is off, so it
    // cannot act on a missing post.
    EXPECT_EQ(w->FocusedRow(), -1);
    EXPECT_FALSE(w->btnEdit->isEnabled());
}

TEST_F(EmployeePosts, AMoveWhoseNewPostIsCancelledStillChangesAndCloseSaysSo)
{
    auto w = Open();
    w->RunDialog = Dialogs();
    // Row 1 is the deputy post, so that is what the move releases. The expected titles further
    // down depend on it.
    w->grVacanciesList->setCurrentIndex(w->Model->index(1, 0));
    w->btnMoveClick();
    EXPECT_EQ(opened,
              (QStringList{"velmor::TEmployeeLeaveVacancyForm", "velmor::TEmployeeAcceptForm"}));
    // The release was written before the hiring dialog was cancelled, and it is not undone. The
    // window must therefore count as changed, and its list must already lack the released post.
    EXPECT_TRUE(w->Changed());
    EXPECT_EQ(captions(*w), (QStringList{"Учитель математики"}));
    w->show();
    w->btnCloseClick();
    EXPECT_EQ(w->result(), TRecordDialog::mrOk);

    // Unchanged, Escape gives Cancel; after a change the close box gives OK
    // as "Закрыть" does, so that the browser rebuilds the employee's tab.
    auto unchanged = Open();
    unchanged->show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers the key before it returns, so the result can be read on the next line.
    QApplication::sendEvent(unchanged.get(), &escape);
    EXPECT_EQ(unchanged->result(), TRecordDialog::mrCancel);
    auto boxClosed = Open();
    // Here the hiring dialog is accepted. Adding a post opens no release dialog, so the change
    // comes from the new post alone.
    boxClosed->RunDialog = Dialogs(true);
    boxClosed->btnAddClick();
    EXPECT_TRUE(boxClosed->Changed());
    // The deputy's post was released by the move above.
    EXPECT_EQ(captions(*boxClosed), (QStringList{"Учитель математики", "Учитель истории"}));
    boxClosed->show();
    boxClosed->close();
    EXPECT_EQ(boxClosed->result(), TRecordDialog::mrOk);
}

TEST_F(EmployeePosts, CancellingADismissalUnderTheStaff)
{
    f.school.exec(
        QStringLiteral(
            "UPDATE FX_POST_ASSIGNMENT SET LEAVE_DATE = '31.05.2026' WHERE MOVEMENT_ID = :M"),
        {{"M", fb::Value(kWorker1DeputyPost)}});
    auto w = Open();
    // These are the recorder's answers: the school as the first root, and a node for the employee.
    // Only the address of the node is stored, so it has to outlive the clicks below.
    recorded->firstRoot = qlonglong(kSchool);
    TAssociativeArray node;
    recorded->nodes.insert(kWorker1, &node);
    w->TabControl->setCurrentIndex(1);
    ASSERT_EQ(w->FocusedRow(), 0);

    // No to either question calls nothing.
    {
        // The answers are used in the order they are scripted, first for the cancellation and then
        // for the deletion. The block ends the script, so each stage has its own prompts.
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::No, QStringLiteral("Отменить увольнение?"));
        prompts.answerMessage(os::ModalResult::No, QStringLiteral("Удалить текущую запись?"));
        w->btnCancelDeleteClick();
        w->btnRealDeleteClick();
        EXPECT_TRUE(prompts.allAnswered());
    }
    EXPECT_EQ(CallCount("TESSERAN_EMPLOYEE_CANCEL_LEAVE"), 0);
    EXPECT_EQ(CallCount("OBJECT_DEL"), 0);
    EXPECT_FALSE(w->Changed());

    // A raising procedure: shown once, nothing reloaded or changed.
    f.school.setBehaviour(QStringLiteral("TESSERAN_EMPLOYEE_CANCEL_LEAVE"), QStringLiteral("raise"),
                          QStringLiteral("Нельзя отменить"), 1);
    // Cleared before the failing attempt, so a count of zero list calls proves that the error did
    // not lead to a reload.
    f.school.clearCalls();
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::Yes);
        prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Нельзя отменить"));
        w->btnCancelDeleteClick();
        EXPECT_TRUE(prompts.allAnswered());
    }
    EXPECT_EQ(CallCount("TESSERAN_EMPLOYEE_VACANCY_LIST"), 0);
    EXPECT_FALSE(w->Changed());
    // The browser is told nothing after a failure, so the tree keeps matching the unchanged data.
    EXPECT_TRUE(calls->isEmpty());

    {
        // The failure was scripted for one call, so the same button now succeeds without any
        // clean-up. This also shows that the window is still usable after the error.
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::Yes);
        prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Увольнение отменено"));
        w->btnCancelDeleteClick();
        EXPECT_TRUE(prompts.allAnswered());
    }
    EXPECT_TRUE(w->Changed());
    EXPECT_EQ(captions(*w), QStringList());
    const QString id = QString::number(kWorker1);
    // The order counts: the employee's old node is removed, the root is asked for, its branch is
    // read again, and only then is the employee focused, since the refresh would replace a node
    // focused earlier.
    EXPECT_EQ(*calls, (QStringList{"RemoveNodeInChildren(" + id + ")", "FirstRootObjId()",
                                   "RefreshBranch(" + QString::number(kSchool) + ")",
                                   "FocusObject(" + id + ")"}));
    // Both posts are current again. The mathematics post was never closed, so the cancellation
    // reopened the deputy one and added no row.
    EXPECT_EQ(
        f.school
            .value(QStringLiteral("SELECT COUNT(*) FROM FX_POST_ASSIGNMENT WHERE EMPLOYEE_ID = :E "
                                  "AND LEAVE_DATE IS NULL"),
                   {{"E", fb::Value(kWorker1)}})
            .toInt64(),
        2);
}

TEST_F(EmployeePosts, DeletingARecordEnteredInError)
{
    f.school.exec(
        QStringLiteral(
            "UPDATE FX_POST_ASSIGNMENT SET LEAVE_DATE = '31.05.2026' WHERE EMPLOYEE_ID = :E"),
        {{"E", fb::Value(kWorker1)}});
    auto w = Open();
    w->TabControl->setCurrentIndex(1);
    ASSERT_EQ(captions(*w), (QStringList{"Учитель математики", "Заместитель директора"}));
    // The second row is chosen on purpose: a deletion that always took the first would remove the
    // mathematics post and be caught by the ids below.
    w->grVacanciesList->setCurrentIndex(w->Model->index(1, 0));
    f.school.clearCalls();
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::Yes, QStringLiteral("Удалить текущую запись?"));
        prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Запись удалена"));
        w->btnRealDeleteClick();
        EXPECT_TRUE(prompts.allAnswered());
    }
    const auto deletes = f.school.calls(QStringLiteral("OBJECT_DEL"));
    ASSERT_EQ(deletes.size(), 1);
    // The post is the object and the employee its parent, both taken from the window and the
    // focused row.
    EXPECT_EQ(deletes[0].arg(QStringLiteral("OBJ_ID")).toInt64(), kWorker1DeputyPost);
    EXPECT_EQ(deletes[0].arg(QStringLiteral("PARENT_ID")).toInt64(), kWorker1);
    EXPECT_TRUE(w->Changed());
    EXPECT_EQ(captions(*w), (QStringList{"Учитель математики"}));

    // An employee from another database: refused, nothing deleted.
    f.school.exec(QStringLiteral("UPDATE OBJECTS SET IS_REPL = 1 WHERE OBJ_ID = :E"),
                  {{"E", fb::Value(kWorker1)}});
    // Drops the successful deletion above from the list, so that the emptiness checked below
    // speaks for the second attempt alone.
    f.school.clearCalls();
    {
        testsupport::ScriptedPrompts prompts;
        // The question still comes first and the refusal follows the Yes. The window was open
        // before the employee was marked, so the mark must be read at the time of the click.
        prompts.answerMessage(os::ModalResult::Yes, QStringLiteral("Удалить текущую запись?"));
        prompts.answerMessage(
            os::ModalResult::OK,
            QStringLiteral("Объект создан в другой базе данных, редактирование запрещено."));
        w->btnRealDeleteClick();
        EXPECT_TRUE(prompts.allAnswered());
    }
    EXPECT_TRUE(f.school.calls(QStringLiteral("OBJECT_DEL")).isEmpty());
    EXPECT_EQ(captions(*w), (QStringList{"Учитель математики"}));
}

// In a real browser window whose top node is the school: the refresh after
// the cancel reads the school's branch anew, the staff's closed, and the
// focus goes with it. The window
// keeps the employee it was opened for: his lists, the vacancies offered
// for a new post, and the tree focused on him again through the branches
// the refresh closed.
TEST(EmployeePostsInTheBrowser, AfterCancellingADismissalTheWindowKeepsItsEmployee)
{
    // This test has a real browser window and module, so it does not use the fixture class above
    // and records no calls; the results are read from the tree itself.
    browsertest::WindowOnFixture f(kBrowserLevel, VarNull());
    // The school alone at the top, as in a school's database.
    f.school.exec(QStringLiteral("UPDATE LINKS SET DATE_DEL = CURRENT_TIMESTAMP WHERE OBJ_ID = :R AND PARENT_ID IS NULL"),
                  {{"R", fb::Value(kRegionalBody)}});
    f.school.exec(
        QStringLiteral(
            "UPDATE FX_POST_ASSIGNMENT SET LEAVE_DATE = '31.05.2026' WHERE MOVEMENT_ID = :M"),
        {{"M", fb::Value(kWorker1DeputyPost)}});
    TMDIChildForm* browser = f.open();
    ASSERT_NE(browser, nullptr);
    TObjectTreeNode* school = f.childOf(browser->Tree().Root(), kSchool);
    ASSERT_NE(school, nullptr);
    // The tree is opened level by level, from the school to the staff to the employee, each node
    // being expanded before its child is looked up.
    browser->ExpandNode(school);
    TObjectTreeNode* staff = f.childOf(school, kStaff);
    ASSERT_NE(staff, nullptr);
    browser->ExpandNode(staff);
    browser->FocusNode(f.childOf(staff, kWorker1));
    // The window takes its employee from the module's focus, so a wrong focus here would make
    // every later check speak of someone else.
    ASSERT_EQ(browser->Module()->FocusedObjID.toLongLong(), kWorker1);

    auto w = Window::CreateWithDM(browser, *browser->Module());
    w->TabControl->setCurrentIndex(1);
    ASSERT_EQ(captions(*w), QStringList{QStringLiteral("Заместитель директора")});
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::Yes, QStringLiteral("Отменить увольнение?"));
        prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Увольнение отменено"));
        w->btnCancelDeleteClick();
        EXPECT_TRUE(prompts.allAnswered());
    }
    // The employee's former node lay in the branch that was read again, so this compares object
    // ids and not node pointers.
    EXPECT_EQ(f.objIdOf(browser->FocusedNode()), kWorker1);
    // The school is looked up again from the root, because the pointer taken before the refresh
    // may no longer belong to the tree.
    EXPECT_TRUE(f.childOf(browser->Tree().Root(), kSchool)->Expanded);
    EXPECT_EQ(captions(*w), QStringList());
    // The cancelled dismissal was the only row, so neither button has a record left to act on.
    EXPECT_FALSE(w->btnCancelDelete->isEnabled());
    EXPECT_FALSE(w->btnRealDelete->isEnabled());
    w->TabControl->setCurrentIndex(0);
    EXPECT_EQ(captions(*w), (QStringList{"Учитель математики", "Заместитель директора"}));

    // The vacancies offered are the employee's school's, whatever the tree
    // focuses meanwhile.
    browser->FocusNode(f.childOf(browser->Tree().Root(), kSchool));
    QString vacancies;
    // Keeps the query text of the vacancy list and cancels at once. The text is enough to see
    // whose vacancies would be offered, and nothing is written.
    w->RunDialog = [&](TRecordDialog& d) {
        if (auto* post = dynamic_cast<TEmployeeAcceptForm*>(&d))
            vacancies = post->Param(TEmployeeAcceptForm::rVacancy).GetValue(QStringLiteral("RUN_SQL")).toString();
        return int(TRecordDialog::mrCancel);
    };
    w->btnAddClick();
    // The query must carry both the staff and the employee the window was opened for. It is
    // printed on failure, so a wrong id can be seen directly.
    EXPECT_TRUE(vacancies.contains(QString::number(kStaff))) << vacancies.toStdString();
    EXPECT_TRUE(vacancies.contains(QString::number(kWorker1))) << vacancies.toStdString();
    EXPECT_EQ(captions(*w), (QStringList{"Учитель математики", "Заместитель директора"}));
    // The window was created on the browser and uses its module, so it is destroyed before the
    // browser is closed.
    w.reset();
    browsertest::WindowOnFixture::closeWindow(browser);
}
