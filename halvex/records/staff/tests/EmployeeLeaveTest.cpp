// Release from a post and dismissal on the school fixture: what the
// dialogs check, what they send to the procedures, and what a failing
// procedure leaves behind.

#include "halvex/exchange/editors/ListPopupFormUnit.h"
#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/records/RecordListField.h"
#include "halvex/records/staff/EmployeeLeaveFormUnit.h"
#include "halvex/records/staff/EmployeeLeaveVacancyFormUnit.h"
#include "halvex/records/tests/RecordsTestSupport.h"
#include "halvex/base/VelmorResources.h"

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QTreeView>
#include <QPushButton>

using namespace velmor;
using namespace testsupport::school;
using recordstest::RecordsOnFixture;

namespace {

// Both names are used to script a procedure to fail and to list the calls it received, so the text
// must match the procedure the dialog runs. A misspelt name would make the checks for an empty
// call list pass for nothing.
const QString kVacancyLeave = QStringLiteral("TESSERAN_EMPLOYEE_VACANCY_LEAVE");
const QString kLeave = QStringLiteral("TESSERAN_EMPLOYEE_LEAVE");

// Gives a Null argument its own marker, so a test can tell Null from an empty string: a reason
// left out reads "<null>", an empty destination reads "". Dates come back in ISO form, so
// 01.09.2031 typed in the box is compared as 2031-09-01.
QString argText(const testsupport::FixtureCall& call, const char* name)
{
    const fb::Value v = call.arg(QString::fromLatin1(name));
    return v.isNull() ? QStringLiteral("<null>") : v.toString();
}

} // namespace

// Every test starts with worker 1 focused under the staff, who holds two current posts,
// mathematics and deputy head. With two posts a test can release one and check that the other is
// untouched.
class ReleaseFromPost : public RecordsOnFixture
{
protected:
    void SetUp() override
    {
        RecordsOnFixture::SetUp();
        Focus(kStaff, kWorker1, QStringLiteral("Соколова Елена Викторовна"));
    }

    // Everything but the post and the basis.
    static void FillDatesAndOrder(TEmployeeLeaveVacancyForm& form)
    {
        // Tests that need another release date call this first and then overwrite the box. The
        // order date is a week before the release, so the two cannot be mistaken for each other
        // when the arguments are compared.
        form.edLeaveDate->setText(QStringLiteral("01.09.2031")); // a future release passes
        form.edLeaveOrderNumber->setText(QStringLiteral("   ")); // blanks count as a number
        form.edLeaveOrderDate->setText(QStringLiteral("25.08.2031"));
    }

    // Reads the table rather than the dialog, so it shows what was really written. It is false for
    // a released post and also for an id with no row, so a false result means a release only where
    // the post is known to exist.
    bool PostCurrent(qint64 movementId) const
    {
        return f.school
                   .value(QStringLiteral(
                              "SELECT COUNT(*) FROM FX_POST_ASSIGNMENT WHERE MOVEMENT_ID = :ID "
                              "AND LEAVE_DATE IS NULL"),
                          {{QStringLiteral("ID"), fb::Value(movementId)}})
                   .toInt64() == 1;
    }
};

TEST_F(ReleaseFromPost, TheChosenPostIsReleasedWithoutAReason)
{
    auto form = Make<TEmployeeLeaveVacancyForm>();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Уволить с должности"));
    // With nothing entered the check fails and marks the post but not the reason. The reason is
    // therefore optional, and further down it reaches the procedure as Null.
    EXPECT_FALSE(form->Validate());
    EXPECT_TRUE(form->lciEmployeeVacancies->HasMandatoryLook());
    EXPECT_FALSE(form->lciLeaveReason->HasMandatoryLook());

    // The chooser's popup offers the employee's current posts with their
    // rates while it is open; a pick fills the field and the record.
    TRecordListField* chooser = form->cbEmployeeVacancies;
    TListPopupForm* popup = chooser->ListPopup();
    chooser->DropDown();
    ASSERT_TRUE(chooser->IsDroppedDown());
    // The two rows are the mathematics and the deputy post. Column 0 holds the post and column 3
    // its rate, and both headings are compared with the resource texts, not with literals.
    EXPECT_EQ(popup->VisibleRowCount(), 2);
    EXPECT_TRUE(popup->HeadersShown());
    const QAbstractItemModel* model = popup->trListVal->model();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(),
              GetResourceText(QStringLiteral("RES#EMPLOYEEACCEPTVAC")));
    EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString(),
              GetResourceText(QStringLiteral("RES#EMPLOYEEACCEPTRATE")));
    const QModelIndex deputy = popup->NodeOfKey(qlonglong(kWorker1DeputyPost));
    ASSERT_TRUE(deputy.isValid());
    // The key finds a node, and the step to column 3 stays in the same row, so 0.5 is the rate of
    // the deputy post itself and not of whichever row comes first.
    EXPECT_EQ(deputy.siblingAtColumn(3).data().toString(), QStringLiteral("0.5"));
    const auto listCalls = f.school.calls(QStringLiteral("TESSERAN_EMPLOYEE_VACANCY_LIST"));
    // One opening of the popup must run one query. LIST_TYPE 1 asks for the current posts; the
    // posts window sends 2 for the previous ones.
    ASSERT_EQ(listCalls.size(), 1);
    EXPECT_EQ(listCalls[0].arg(QStringLiteral("EMPLOYEE_ID")).toInt64(), kWorker1);
    EXPECT_EQ(listCalls[0].arg(QStringLiteral("LIST_TYPE")).toInt64(), 1);
    // A pick does three things at once: it closes the popup, shows the title in the field and
    // stores the key as LISTVAL_ID in the form's record. That key is the movement id that OK later
    // sends as MOVEMENT_ID.
    popup->ChooseNode(deputy);
    EXPECT_FALSE(chooser->IsDroppedDown());
    EXPECT_EQ(chooser->text(), QStringLiteral("Заместитель директора"));
    EXPECT_EQ(form->Param(TEmployeeLeaveVacancyForm::kVacancy).GetValue(QStringLiteral("LISTVAL_ID")),
              QVariant(qlonglong(kWorker1DeputyPost)));
    // The extra columns go when the popup closes (the basis shares it).
    EXPECT_FALSE(popup->HeadersShown());

    FillDatesAndOrder(*form);
    // The post, both dates and the number are in place by now, so the one thing still holding the
    // check back is the basis, and the mark has to appear there.
    EXPECT_FALSE(form->Validate());
    EXPECT_TRUE(form->lciLeaveBasement->HasMandatoryLook());
    form->cbLeaveBasement->Choose(qlonglong(kBasisOrder), QStringLiteral("Приказ руководителя"));
    // The timer's handler is called directly, so the check runs at once and the test does not wait
    // for a real interval. Besides checking the input, it brings the OK button and the marks up to
    // date.
    form->ValidationTimerTimer();
    EXPECT_TRUE(form->btnOK->isEnabled());
    EXPECT_FALSE(form->lciEmployeeVacancies->HasMandatoryLook());

    form->btnOK->click();
    EXPECT_EQ(form->result(), TRecordDialog::mrOk);
    const auto leaves = f.school.calls(kVacancyLeave);
    // Exactly one call is expected, and its arguments show how each box is passed on: the dates as
    // dates, the three blanks untrimmed, the untouched reason as Null and the basis as its key.
    ASSERT_EQ(leaves.size(), 1);
    EXPECT_EQ(leaves[0].arg(QStringLiteral("MOVEMENT_ID")).toInt64(), kWorker1DeputyPost);
    EXPECT_EQ(argText(leaves[0], "LEAVEDATE"), QStringLiteral("2031-09-01"));
    EXPECT_EQ(argText(leaves[0], "LEAVEORDERNUMBER"), QStringLiteral("   "));
    EXPECT_EQ(argText(leaves[0], "LEAVEORDERDATE"), QStringLiteral("2031-08-25"));
    EXPECT_EQ(argText(leaves[0], "LEAVEREASON"), QStringLiteral("<null>"));
    EXPECT_EQ(leaves[0].arg(QStringLiteral("LEAVEBASEMENT")).toInt64(), kBasisOrder);
    // The deputy post is closed and the mathematics post stays open, so the release went by the
    // chosen movement and not by the employee.
    EXPECT_FALSE(PostCurrent(kWorker1DeputyPost));
    EXPECT_TRUE(PostCurrent(kWorker1MathPost));
    // The dispatcher refreshes the tab; the dialog itself nothing.
    EXPECT_TRUE(calls->isEmpty());
}

TEST_F(ReleaseFromPost, AFixedPostNeedsNoChooserAndNamesThePost)
{
    // The caller supplies the movement id and the title here. The title goes into the window
    // caption, and the id takes the place of a pick in the chooser.
    auto form = TEmployeeLeaveVacancyForm::CreateForPost(nullptr, *dm, qlonglong(kWorker1MathPost),
                                                         QStringLiteral("Учитель математики"));
    Record(*form);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Увольнение с должности Учитель математики"));
    EXPECT_TRUE(form->lciEmployeeVacancies->isHidden());
    FillDatesAndOrder(*form);
    form->cbLeaveReason->Choose(qlonglong(kReasonOwnWish),
                                QStringLiteral("По собственному желанию"));
    form->cbLeaveBasement->Choose(qlonglong(kBasisOrder), QStringLiteral("Приказ руководителя"));
    // No post was picked, yet the check passes: the hidden chooser must not count as an empty
    // mandatory field when the post is fixed.
    ASSERT_TRUE(form->Validate());
    form->btnOKClick();
    EXPECT_EQ(form->result(), TRecordDialog::mrOk);
    const auto leaves = f.school.calls(kVacancyLeave);
    ASSERT_EQ(leaves.size(), 1);
    EXPECT_EQ(leaves[0].arg(QStringLiteral("MOVEMENT_ID")).toInt64(), kWorker1MathPost);
    // The counterpart of the Null checked in the previous test: once a reason is chosen, its key
    // is what the procedure receives.
    EXPECT_EQ(leaves[0].arg(QStringLiteral("LEAVEREASON")).toInt64(), kReasonOwnWish);
}

TEST_F(ReleaseFromPost, AnIncompleteInputMarksItsFieldAndKeepsOkDisabled)
{
    // Each row spoils one input, leaves the rest valid and names the layout item that must be
    // marked. The date 31.12.1899 is the last day below the limit of 1900. The empty number fails,
    // although a number made of blanks passes elsewhere.
    const struct
    {
        const char* what;
        const char* leaveDate;
        const char* orderNumber;
        bool basis;
        const char* markedItem;
    } cases[] = {
        {"no basis", "01.09.2031", "12-к", false, "lciLeaveBasement"},
        {"half-typed date", "01.09.20", "12-к", true, "lciLeaveDate"},
        {"date before 1900", "31.12.1899", "12-к", true, "lciLeaveDate"},
        {"no order number", "01.09.2031", "", true, "lciLeaveOrderNumber"},
    };
    for (const auto& c : cases) {
        // A new form for each row keeps the marks and values of the previous case out of this one.
        auto form = Make<TEmployeeLeaveVacancyForm>();
        // The post is always chosen, so the chooser can never be the marked item and the mark must
        // come from the row's own error.
        form->cbEmployeeVacancies->Choose(qlonglong(kWorker1MathPost),
                                          QStringLiteral("Учитель математики"));
        form->edLeaveDate->setText(QString::fromUtf8(c.leaveDate));
        form->edLeaveOrderNumber->setText(QString::fromUtf8(c.orderNumber));
        form->edLeaveOrderDate->setText(QStringLiteral("25.08.2031"));
        if (c.basis)
            form->cbLeaveBasement->Choose(qlonglong(kBasisOrder),
                                          QStringLiteral("Приказ руководителя"));
        form->ValidationTimerTimer();
        QStringList marked;
        // All layout items of the form are gathered, at any depth, and the whole list is compared
        // with one name. A second mark anywhere fails the case as surely as a missing one.
        for (TLayoutItem* item : form->findChildren<TLayoutItem*>())
            if (item->HasMandatoryLook())
                marked << item->objectName();
        EXPECT_EQ(marked, QStringList{QString::fromLatin1(c.markedItem)}) << c.what;
        // OK says in words which box is wrong, and releases nothing.
        const auto* item = form->findChild<TLayoutItem*>(QString::fromLatin1(c.markedItem));
        ASSERT_NE(item, nullptr);
        // The script has to be in place before the click, since the click raises the message. The
        // expected text contains the caption of the marked item in quotes, so the message must
        // name the same box as the mark.
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::OK,
                              QStringLiteral("\"%1\"").arg(item->CaptionText()));
        form->btnOK->click();
        EXPECT_TRUE(prompts.allAnswered()) << c.what;
        EXPECT_NE(form->result(), TRecordDialog::mrOk) << c.what;
        // The same database serves all rows, so an empty call list also confirms that no earlier
        // case released anything.
        EXPECT_TRUE(f.school.calls(kVacancyLeave).isEmpty()) << c.what;
    }
}

TEST_F(ReleaseFromPost, AFailingProcedureKeepsEveryValueAndCommitsNothing)
{
    auto form = Make<TEmployeeLeaveVacancyForm>();
    FillDatesAndOrder(*form);
    form->cbEmployeeVacancies->Choose(qlonglong(kWorker1MathPost),
                                      QStringLiteral("Учитель математики"));
    form->cbLeaveBasement->Choose(qlonglong(kBasisOrder), QStringLiteral("Приказ руководителя"));
    // The input is accepted before the failure is scripted, so what goes wrong afterwards can come
    // only from the procedure.
    ASSERT_TRUE(form->Validate());
    f.school.setBehaviour(kVacancyLeave, QStringLiteral("raise"),
                          QStringLiteral("Дата увольнения раньше приёма"));

    testsupport::ScriptedPrompts prompts;
    // No text is expected here. The message is examined afterwards through the list of shown
    // prompts, which also gives its caption and type and proves that it appeared once.
    prompts.answerMessage(os::ModalResult::OK);
    form->btnOKClick();
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_EQ(prompts.shown()[0].message.text, QStringLiteral("Дата увольнения раньше приёма"));
    EXPECT_EQ(prompts.shown()[0].message.caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(prompts.shown()[0].message.type, os::MsgType::Error);
    EXPECT_NE(form->result(), TRecordDialog::mrOk);
    EXPECT_EQ(form->edLeaveDate->text(), QStringLiteral("01.09.2031"));
    EXPECT_EQ(form->cbEmployeeVacancies->text(), QStringLiteral("Учитель математики"));
    EXPECT_EQ(form->cbLeaveBasement->text(), QStringLiteral("Приказ руководителя"));
    // The post is still open in the table, so the failed call left no partial release behind.
    EXPECT_TRUE(PostCurrent(kWorker1MathPost));

    // A retry once the cause is gone goes through.
    f.school.clearBehaviours();
    // Nothing is entered again between the two clicks. The second can succeed only because the
    // dialog kept its values and stayed usable after the error.
    form->btnOKClick();
    EXPECT_EQ(form->result(), TRecordDialog::mrOk);
    EXPECT_FALSE(PostCurrent(kWorker1MathPost));
}

// The math post was taken on 01.09.2020: a release dated before it is
// refused with both dates named and reaches no procedure; its first day
// passes. The posts window's fixed post is checked alike.
TEST_F(ReleaseFromPost, AReleaseBeforeThePostBeganIsRefusedWithBothDates)
{
    // Builds the same valid release of the mathematics post in two ways: with the id given at
    // creation, or with the post picked in the chooser. Callers then change the date alone, so
    // both ways can be held to one expectation.
    const auto open = [this](bool fixed) {
        auto form = fixed ? TEmployeeLeaveVacancyForm::CreateForPost(nullptr, *dm, qlonglong(kWorker1MathPost),
                                                                     QStringLiteral("Учитель математики"))
                          : Make<TEmployeeLeaveVacancyForm>();
        if (fixed)
            Record(*form);
        else
            form->cbEmployeeVacancies->Choose(qlonglong(kWorker1MathPost), QStringLiteral("Учитель математики"));
        FillDatesAndOrder(*form);
        form->cbLeaveBasement->Choose(qlonglong(kBasisOrder), QStringLiteral("Приказ руководителя"));
        return form;
    };
    for (const bool fixed : {false, true}) {
        SCOPED_TRACE(fixed ? "fixed post" : "chosen post");
        auto form = open(fixed);
        form->edLeaveDate->setText(QStringLiteral("31.08.2020"));
        // The check of the boxes accepts 31.08.2020, since it is a complete date after 1900. The
        // comparison with the first day of the post comes later, in the OK handler, which is why
        // the refusal is a message and not a mark.
        ASSERT_TRUE(form->Validate());
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::OK,
                              QStringLiteral("Дата освобождения от должности 31.08.2020 раньше даты приёма на эту "
                                             "должность 01.09.2020."));
        form->btnOKClick();
        EXPECT_TRUE(prompts.allAnswered());
        EXPECT_NE(form->result(), TRecordDialog::mrOk);
        EXPECT_TRUE(f.school.calls(kVacancyLeave).isEmpty());
        // The refusal leaves the post open, which the second pass relies on, as it tries to
        // release the same one.
        EXPECT_TRUE(PostCurrent(kWorker1MathPost));
        EXPECT_EQ(form->edLeaveDate->text(), QStringLiteral("31.08.2020"));
    }
    // The limit itself: 01.09.2020 is not earlier than 01.09.2020 and passes. This comes after the
    // loop because it really closes the post that both refusals need open.
    auto form = open(false);
    form->edLeaveDate->setText(QStringLiteral("01.09.2020"));
    ASSERT_TRUE(form->Validate());
    form->btnOKClick();
    EXPECT_EQ(form->result(), TRecordDialog::mrOk);
    EXPECT_FALSE(PostCurrent(kWorker1MathPost));
}

// Dismissal takes the employee out of the staff as a whole, so these tests watch the link to the
// staff and the refresh of the tree rather than a single post.
class Dismissal : public RecordsOnFixture
{
protected:
    void SetUp() override
    {
        RecordsOnFixture::SetUp();
        // Today is fixed at 15.05.2024, so the cases for yesterday, today and tomorrow give the
        // same result whenever the tests are run.
        SetTodayProvider([] { return QDate(2024, 5, 15); });
        Focus(kStaff, kWorker2, QStringLiteral("Морозов Андрей"));
    }

    // Everything except the date is valid, so the date alone decides whether the form passes. The
    // form is returned unchecked: a test runs Validate or the timer's handler before it presses
    // OK.
    std::unique_ptr<TEmployeeLeaveForm> Filled(const QString& leaveDate)
    {
        auto form = Make<TEmployeeLeaveForm>();
        form->edLeaveDate->setText(leaveDate);
        form->edLeaveOrderNumber->setText(QStringLiteral("45-к"));
        form->edLeaveOrderDate->setText(
            QStringLiteral("20.05.2024")); // an order date after today passes
        form->cbLeaveBasement->Choose(qlonglong(kBasisOrder),
                                      QStringLiteral("Приказ руководителя"));
        return form;
    }

    // Counts the links that are not marked as deleted. It gives 1 while the employee belongs to
    // the staff and 0 once he is dismissed.
    qint64 LiveLinksUnderStaff(qint64 objId) const
    {
        return f.school
            .value(QStringLiteral(
                       "SELECT COUNT(*) FROM LINKS WHERE OBJ_ID = :ID AND PARENT_ID = :PARENT_ID "
                       "AND DATE_DEL IS NULL"),
                   {{QStringLiteral("ID"), fb::Value(objId)},
                    {QStringLiteral("PARENT_ID"), fb::Value(kStaff)}})
            .toInt64();
    }
};

TEST_F(Dismissal, TheDateMayBeTodayButNotTomorrow)
{
    // Against the fixed today of 15.05.2024, that day and the day before pass, 16.05.2024 is
    // refused, and so is 15.05.20, whose year is half typed.
    const std::pair<const char*, bool> cases[] = {
        {"15.05.2024", true}, {"14.05.2024", true}, {"16.05.2024", false}, {"15.05.20", false}};
    for (const auto& [date, accepted] : cases) {
        auto form = Filled(QString::fromLatin1(date));
        EXPECT_EQ(form->Validate(), accepted) << date;
        // The mark must be the exact opposite of the result, so a refused date is always shown and
        // an accepted one never stays marked.
        EXPECT_EQ(form->lciLeaveDate->HasMandatoryLook(), !accepted) << date;
    }
}

TEST_F(Dismissal, SendsTheEmployeeOfTheFocusedParentAndRefreshesItsBranch)
{
    auto form = Filled(QStringLiteral("15.05.2024"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Увольнение - Морозов Андрей"));
    form->ValidationTimerTimer();
    ASSERT_TRUE(form->btnOK->isEnabled());
    form->btnOK->click();
    EXPECT_EQ(form->result(), TRecordDialog::mrOk);
    const auto leaves = f.school.calls(kLeave);
    ASSERT_EQ(leaves.size(), 1);
    // SCHOOL_ID takes the focused parent, here the staff, and EMPLOYEE_ID the focused employee.
    // Neither is entered in the dialog.
    EXPECT_EQ(leaves[0].arg(QStringLiteral("SCHOOL_ID")).toInt64(), kStaff);
    EXPECT_EQ(leaves[0].arg(QStringLiteral("EMPLOYEE_ID")).toInt64(), kWorker2);
    EXPECT_EQ(argText(leaves[0], "LEAVEDATE"), QStringLiteral("2024-05-15"));
    EXPECT_EQ(argText(leaves[0], "LEAVEORDERDATE"), QStringLiteral("2024-05-20"));
    EXPECT_EQ(argText(leaves[0], "LEAVETARGET"), QString()); // empty, not Null
    EXPECT_EQ(argText(leaves[0], "LEAVEREASON"), QStringLiteral("<null>"));
    // The whole list is compared, so one refresh is required and any further call to the browser
    // fails the test. The release from a post leaves this list empty.
    EXPECT_EQ(*calls, QStringList{QStringLiteral("RefreshParentBranch(true)")});
    EXPECT_EQ(LiveLinksUnderStaff(kWorker2), 0);

    // The destination goes as typed.
    Focus(kStaff, kWorker1, QStringLiteral("Соколова Елена Викторовна"));
    // Worker 2 is already dismissed by now, so the second half uses worker 1. The date 14.05.2024
    // is later than the start of both her posts and is not refused.
    auto second = Filled(QStringLiteral("14.05.2024"));
    second->edLeaveTarget->setText(QStringLiteral("Гимназия № 3"));
    ASSERT_TRUE(second->Validate());
    second->btnOKClick();
    // The calls add up over the test: index 0 is the dismissal of worker 2, index 1 this one.
    EXPECT_EQ(argText(f.school.calls(kLeave).at(1), "LEAVETARGET"), QStringLiteral("Гимназия № 3"));
}

// The math post began on 01.09.2020, the deputy's on 01.09.2022: a
// dismissal is refused before the later of them, naming it and both dates,
// and reaches no procedure; that post's first day passes.
TEST_F(Dismissal, ADismissalBeforeAPostBeganIsRefusedWithBothDates)
{
    Focus(kStaff, kWorker1, QStringLiteral("Соколова Елена Викторовна"));
    // The first date lies between the two starts, after the mathematics post but before the deputy
    // one; the second lies before both. Either way the message must name the deputy post, because
    // its start is the later.
    for (const char* date : {"31.08.2022", "31.08.2020"}) {
        SCOPED_TRACE(date);
        auto form = Filled(QString::fromLatin1(date));
        // Both dates are in the past, so the boxes pass. The start of the posts is compared only
        // when OK is pressed.
        ASSERT_TRUE(form->Validate());
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::OK,
                              QStringLiteral("Дата увольнения %1 раньше даты приёма на должность "
                                             "\"Заместитель директора\" 01.09.2022. Укажите дату не раньше "
                                             "01.09.2022.")
                                  .arg(QString::fromLatin1(date)));
        form->btnOKClick();
        EXPECT_TRUE(prompts.allAnswered());
        EXPECT_NE(form->result(), TRecordDialog::mrOk);
        EXPECT_TRUE(f.school.calls(kLeave).isEmpty());
        EXPECT_TRUE(calls->isEmpty());
        EXPECT_EQ(LiveLinksUnderStaff(kWorker1), 1);
        EXPECT_EQ(form->edLeaveDate->text(), QString::fromLatin1(date));
    }
    // The first day of the later post is the earliest date that suits both. It is tried last
    // because it ends the link that the refusals expect to find live.
    auto form = Filled(QStringLiteral("01.09.2022"));
    ASSERT_TRUE(form->Validate());
    form->btnOKClick();
    EXPECT_EQ(form->result(), TRecordDialog::mrOk);
    // One call in the whole test: the accepted date sent it, and the two refused ones added
    // nothing.
    EXPECT_EQ(f.school.calls(kLeave).size(), 1);
    EXPECT_EQ(LiveLinksUnderStaff(kWorker1), 0);
}

TEST_F(Dismissal, AFailureIsShownOnceAndRefreshesNothing)
{
    auto form = Filled(QStringLiteral("15.05.2024"));
    ASSERT_TRUE(form->Validate());
    f.school.setBehaviour(kLeave, QStringLiteral("raise"), QStringLiteral("Сотрудник ведёт уроки"));
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Сотрудник ведёт уроки"));
    form->btnOKClick();
    // The count is checked separately, so a second message for the same failure, say from an outer
    // handler, would be noticed.
    EXPECT_EQ(prompts.shown().size(), 1);
    EXPECT_NE(form->result(), TRecordDialog::mrOk);
    EXPECT_TRUE(calls->isEmpty());
    // The link is still live and the browser was not asked to refresh, so the tree goes on showing
    // what the database holds.
    EXPECT_EQ(LiveLinksUnderStaff(kWorker2), 1);
    EXPECT_EQ(form->edLeaveOrderNumber->text(), QStringLiteral("45-к"));
}

TEST_F(Dismissal, EveryResourceKeyOfTheToolkitExists)
{
    // Looks up each key separately and prints it on failure, so the missing one is named. The text
    // itself is not compared, so an empty resource would pass.
    for (const char* key :
         {"RES#VACANCYFREECAPTION", "RES#EMPLOYEEACCEPTVAC", "RES#EMPLOYEEACCEPTRATE",
          "RES#EMPLOYEELEAVECAPTION", "RES#ERRORCAPTION"})
        EXPECT_NO_THROW(GetResourceText(QString::fromLatin1(key))) << key;
}
