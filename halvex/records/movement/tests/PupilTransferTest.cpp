// Transfer, admission to a level and return on the school fixture: what
// each mode shows, which list its target popup reads, what it sends, and
// what a refused move leaves behind.

#include "PupilMovementTestSupport.h"
#include "halvex/exchange/editors/ListPopupFormUnit.h"
#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/records/RecordListField.h"
#include "halvex/records/movement/PupilMovement.h"
#include "halvex/records/movement/PupilTransferFormUnit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace velmor;
using namespace testsupport::school;
using recordstest::PupilMovementOnFixture;
using recordstest::argText;

namespace {

// Used both to count the logged calls and, in the refusal test, to make the procedure raise.
const QString kTransfer = QStringLiteral("TESSERAN_EDUCATION_TRANSFER");
const QString kEntering = QStringLiteral("TESSERAN_ENTERING_TRANSFER");

} // namespace

class PupilTransfer : public PupilMovementOnFixture
{
};

// Runs three modes on one school, so each pass first undoes what the previous one changed, then
// opens the form, fills it, confirms it and compares the calls sent.
TEST_F(PupilTransfer, EachModeShowsItsFieldsReadsItsTargetsAndCallsItsProcedure)
{
    // The two flags go straight to CreateWithMode. For admission the empty caption stands for
    // hidden reason, date and order fields, and reason 0 for none.
    const struct
    {
        const char* mode;
        bool first;
        bool returnMode;
        const char* reasonCaption; // empty: the reason is hidden
        const char* dateCaption;
        qint64 reason;
        const char* reasonText;
        const char* targetProc;
        const char* targetSql;
    } cases[] = {
        {"transfer", false, false, "Причина перевода:", "Дата перевода:", 807, "Переведён(а) в другой класс",
         "TESSERAN_TRANSFER_STAGE_LIST",
         "SELECT * FROM TESSERAN_TRANSFER_STAGE_LIST(4294967305) ORDER BY SORT_ORDER,OBJ_ID"},
        {"return", false, true, "Причина приёма:", "Дата приёма:", 806, "Прибыл(а)",
         "TESSERAN_TRANSFER_STAGE_LIST",
         "SELECT * FROM TESSERAN_TRANSFER_STAGE_LIST(4294967305) ORDER BY SORT_ORDER,OBJ_ID"},
        {"admission to a level", true, false, "", "", 0, "", "TESSERAN_ENTERING_CLASS_LIST",
         "SELECT * FROM TESSERAN_ENTERING_CLASS_LIST(4294967305) ORDER BY SORT_ORDER,OBJ_ID"},
    };
    // The long text of reason 806 is what the return mode must show as its hint, so it is set
    // before a form is created.
    f.school.exec(QStringLiteral("UPDATE LISTVALS SET VAL_LONG = 'Возвращение в школу' WHERE LISTVAL_ID = 806"));
    // This movement makes 1 September 2024 the last movement date for each pass; the clean-up in
    // the loop spares it by its id.
    AddMovement(4294975001, kPupil1, QDate(2024, 9, 1));
    // Both lists offer the same class, so the row alone would not show which one was read; the SQL
    // text and the count of procedure calls below do.
    AddTarget("TESSERAN_TRANSFER_STAGE_LIST", kClass5B, "5Б");
    AddTarget("TESSERAN_ENTERING_CLASS_LIST", kClass5B, "5Б");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // The previous pass moved the pupil to 5Б. Only the live link is set back, the same row
        // that ClassOf reads.
        f.school.exec(QStringLiteral("UPDATE LINKS SET PARENT_ID = :A WHERE OBJ_ID = :P AND DATE_DEL IS NULL"),
                      {{QStringLiteral("A"), fb::Value(kClass5A)}, {QStringLiteral("P"), fb::Value(kPupil1)}});
        // A later movement left over from an earlier pass would shift the last movement date and
        // break the check for 1 September.
        f.school.exec(QStringLiteral("DELETE FROM FX_PUPIL_MOVEMENT WHERE MOVEMENT_ID <> 4294975001"));
        // Both logs start empty, so the counts of 1 and the full list of window calls below belong
        // to this pass alone.
        f.school.clearCalls();
        calls->clear();
        auto form = TPupilTransferForm::CreateWithMode(nullptr, c.first, c.returnMode, *dm);
        Record(*form);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Перевод - Иванов Пётр (parent)"));
        // Tests the first character: an empty caption begins with the terminating zero.
        const bool reasonShown = *c.reasonCaption != 0;
        for (TLayoutItem* item :
             {form->lciTransferReason, form->lciActionDate, form->lciOrderNumber, form->lciOrderDate})
            EXPECT_EQ(item->isHidden(), !reasonShown) << item->objectName().toStdString();
        EXPECT_FALSE(form->lciClass->isHidden());
        // The mode presets the reason: 807 for a transfer, 806 for a return. A Null would read as
        // 0 here too.
        EXPECT_EQ(form->Param(TPupilTransferForm::kReason).GetValue("LISTVAL_ID").toLongLong(), c.reason);
        if (reasonShown) {
            EXPECT_EQ(form->lciTransferReason->Caption()->text(), QString::fromUtf8(c.reasonCaption));
            EXPECT_EQ(form->lciActionDate->Caption()->text(), QString::fromUtf8(c.dateCaption));
            EXPECT_EQ(form->cbTransferReason->text(), QString::fromUtf8(c.reasonText));
            EXPECT_EQ(form->Param(TPupilTransferForm::kReason).GetValue("VAL").toString(),
                      QString::fromUtf8(c.reasonText));
            // The last movement was read; the same day is refused.
            EXPECT_EQ(form->LastMovementDate(), QDate(2024, 9, 1));
            EXPECT_EQ(f.school.calls("TESSERAN_MOVEMENT_MAXDATE").size(), 1);
            // The day of the last movement itself, entered on purpose: the form must still refuse
            // it once the class is chosen.
            form->edActionDate->setText("01.09.2024");
            form->edOrderNumber->setText("12-у");
            form->edOrderDate->setText("30.08.2024");
        } else {
            // Admission shows no date, so it has no reason to ask for the last movement.
            EXPECT_TRUE(f.school.calls("TESSERAN_MOVEMENT_MAXDATE").isEmpty());
        }
        // The return's reason is fixed and explained; the transfer's can change.
        EXPECT_EQ(form->cbTransferReason->HasPopup(), !c.returnMode);
        EXPECT_EQ(form->lcgHint->isHidden(), !c.returnMode);
        if (c.returnMode) {
            EXPECT_EQ(form->Hint(), QStringLiteral("Возвращение в школу"));
        }

        // The class is still empty, which is enough to fail in each mode.
        EXPECT_FALSE(form->Validate());
        EXPECT_TRUE(form->lciClass->HasMandatoryLook());
        // The list's SQL is expected in RUN_SQL once the popup is open, and its procedure must
        // have been read exactly once.
        form->cbClass->DropDown();
        ASSERT_TRUE(form->cbClass->IsDroppedDown());
        EXPECT_EQ(form->Param(TPupilTransferForm::kTarget).GetValue("RUN_SQL").toString(),
                  QString::fromUtf8(c.targetSql));
        EXPECT_EQ(f.school.calls(QString::fromLatin1(c.targetProc)).size(), 1);
        TListPopupForm* popup = form->cbClass->ListPopup();
        EXPECT_EQ(popup->VisibleRowCount(), 1);
        // Rows are found by object id, not by position or caption.
        popup->ChooseNode(popup->NodeOfKey(qlonglong(kClass5B)));
        EXPECT_EQ(form->cbClass->text(), QStringLiteral("5Б"));
        if (reasonShown) {
            // With the class chosen only the date is left to refuse. 2 September is the first day
            // after the last movement, so it is the earliest that passes.
            EXPECT_FALSE(form->Validate());
            EXPECT_TRUE(form->lciActionDate->HasMandatoryLook());
            form->edActionDate->setText("02.09.2024");
        }
        // Runs the timer's handler directly, so the test needn't wait for the OK button to follow
        // the boxes.
        form->ValidationTimerTimer();
        ASSERT_TRUE(form->btnOK->isEnabled());

        form->btnOK->click();
        EXPECT_EQ(form->result(), TRecordDialog::mrOk);
        const qint64 user = dm->Connector().GetUserID().toLongLong();
        // Admission must use its own procedure and leave the transfer procedure uncalled; the
        // other two modes the reverse.
        if (c.first) {
            EXPECT_TRUE(f.school.calls(kTransfer).isEmpty());
            const auto sent = f.school.calls(kEntering);
            ASSERT_EQ(sent.size(), 1);
            EXPECT_EQ(sent[0].arg("PUPIL_ID").toInt64(), kPupil1);
            EXPECT_EQ(sent[0].arg("CLASS_ID").toInt64(), kClass5B);
            EXPECT_EQ(sent[0].arg("USER_ID").toInt64(), user);
        } else {
            EXPECT_TRUE(f.school.calls(kEntering).isEmpty());
            const auto sent = f.school.calls(kTransfer);
            ASSERT_EQ(sent.size(), 1);
            EXPECT_EQ(sent[0].arg("PUPIL_ID").toInt64(), kPupil1);
            EXPECT_EQ(sent[0].arg("CLASS_ID").toInt64(), kClass5B);
            EXPECT_EQ(argText(sent[0], "ACTION_DATE"), QStringLiteral("2024-09-02"));
            // The reason's list value id travels as the action type, which is how the server tells
            // 807 from 806.
            EXPECT_EQ(sent[0].arg("ACTION_TYPE").toInt64(), c.reason);
            EXPECT_EQ(argText(sent[0], "ORDER_NUMBER"), QStringLiteral("12-у"));
            EXPECT_EQ(argText(sent[0], "ORDER_DATE"), QStringLiteral("2024-08-30"));
            EXPECT_EQ(sent[0].arg("USER_ID").toInt64(), user);
        }
        // Reads the live link, not the form. In the calls below 4294967303 is 5А, 4294967304 is 5Б
        // and 4294967305 the pupil.
        EXPECT_EQ(ClassOf(kPupil1), kClass5B);
        // The pupil leaves every window's old class, both classes reload
        // and the window selects the pupil there, else the target, else the
        // class he left (this tree has none of them).
        EXPECT_EQ(*calls, (QStringList{QStringLiteral("RemoveNodeInChildren(4294967305)"),
                                       QStringLiteral("RefreshBranchInChildren(4294967303)"),
                                       QStringLiteral("RefreshBranchInChildren(4294967304)"),
                                       QStringLiteral("FocusObject(4294967305)"),
                                       QStringLiteral("GoToObject(OBJ_ID=4294967305)"),
                                       QStringLiteral("FocusObject(4294967305)"),
                                       QStringLiteral("FocusObject(4294967304)"),
                                       QStringLiteral("FocusObject(4294967303)")}));
    }
}

// Follows reason 812 through the form: it brings its own hint and target list and lifts the demand
// for a class.
TEST_F(PupilTransfer, TheNextLevelOffersItsOwnTargetsAndMayLeaveTheClassOpen)
{
    f.school.exec(QStringLiteral("UPDATE LISTVALS SET VAL_LONG = 'Окончил(а) ступень' WHERE LISTVAL_ID = 812"));
    // The class is offered but never chosen, so the empty target below is not due to an empty
    // list.
    AddTarget("TESSERAN_EDUCATION_FLEVELS_LIST", kClass5B, "5Б");
    // SetUp focused the first pupil, so both the focus and the focused record's OBJ_ID have to be
    // moved to the second.
    Focus(kClass5A, kPupil2, QStringLiteral("Смирнова Анна"));
    dm->FocusedRecord.SetValue(QStringLiteral("OBJ_ID"), qlonglong(kPupil2));
    auto form = TPupilTransferForm::CreateWithMode(nullptr, false, false, *dm);
    Record(*form);
    // Without movements any date after 1 January 1900 passes.
    EXPECT_EQ(form->LastMovementDate(), QDate(1900, 1, 1));
    EXPECT_TRUE(form->lcgHint->isHidden());

    // Only the reasons tagged for a transfer are offered.
    form->cbTransferReason->DropDown();
    TListPopupForm* popup = form->cbTransferReason->ListPopup();
    // Two reasons remain in the list, and 811 is not one of them.
    EXPECT_EQ(popup->VisibleRowCount(), 2);
    EXPECT_FALSE(popup->NodeOfKey(811).isValid());
    // Choosing the reason must update the hint at once; the target list follows when it is next
    // opened.
    popup->ChooseNode(popup->NodeOfKey(812));
    EXPECT_EQ(form->Param(TPupilTransferForm::kReason).GetValue("LISTVAL_ID").toLongLong(), 812);
    EXPECT_EQ(form->Hint(), QStringLiteral("Окончил(а) ступень"));
    EXPECT_FALSE(form->lcgHint->isHidden());

    form->cbClass->DropDown();
    EXPECT_EQ(form->Param(TPupilTransferForm::kTarget).GetValue("RUN_SQL").toString(),
              QStringLiteral("SELECT * FROM TESSERAN_EDUCATION_FLEVELS_LIST(4294967306)"));
    // The qualified name picks the member of PopupEdit. Nothing is chosen, so the class stays
    // empty.
    form->cbClass->PopupEdit::CloseUp();
    // The earliest day that passes, one after the 1 January 1900 that stands in when there are no
    // movements.
    form->edActionDate->setText("02.01.1900");
    form->edOrderNumber->setText("7");
    form->edOrderDate->setText("01.01.1900");
    ASSERT_TRUE(form->Validate()) << "an empty target passes with reason 812";
    form->btnOkClick();
    EXPECT_EQ(form->result(), TRecordDialog::mrOk);
    const auto sent = f.school.calls(kTransfer);
    ASSERT_EQ(sent.size(), 1);
    // An open class must arrive as Null, not as 0, which would be an id.
    EXPECT_TRUE(sent[0].arg("CLASS_ID").isNull());
    EXPECT_EQ(sent[0].arg("ACTION_TYPE").toInt64(), 812);
    // Without a class his new place is asked of the server.
    EXPECT_EQ(calls->value(1), QStringLiteral("RefreshBranchInChildren(4294967303)"));
    // The old class is still reloaded first; only then is the pupil's parent looked up.
    EXPECT_EQ(calls->value(2), QStringLiteral("ParentOf(4294967306)"));
    EXPECT_FALSE(calls->contains(QStringLiteral("RefreshBranchInChildren(Null)")));
}

// Fills a form that passes its checks, lets the server refuse, and makes sure neither the database
// nor the boxes changed.
TEST_F(PupilTransfer, ARefusedMoveKeepsTheDialogOpenWithItsValues)
{
    testsupport::ScriptedPrompts prompts;
    AddMovement(4294975001, kPupil1, QDate(2024, 9, 1));
    auto form = TPupilTransferForm::CreateWithMode(nullptr, false, false, *dm);
    Record(*form);
    // Sets id and caption directly, without opening the popup.
    form->cbClass->Choose(qlonglong(kClass5B), QStringLiteral("5Б"));
    form->edActionDate->setText("02.09.2024");
    form->edOrderNumber->setText("12-у");
    form->edOrderDate->setText("30.08.2024");
    ASSERT_TRUE(form->Validate());
    // The procedure raises this text, and the scripted prompt expects the same words, so the
    // server's message must reach the user.
    f.school.setBehaviour(kTransfer, QStringLiteral("raise"), QStringLiteral("Перевод в этот класс невозможен"));
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Перевод в этот класс невозможен"));
    form->btnOkClick();
    EXPECT_EQ(prompts.shown().size(), 1);
    EXPECT_NE(form->result(), TRecordDialog::mrOk);
    // No window was told to reload or move its selection, since nothing was moved.
    EXPECT_TRUE(calls->isEmpty());
    EXPECT_EQ(ClassOf(kPupil1), kClass5A);
    // The one movement is the row added at the start of the test.
    EXPECT_EQ(f.school.value(QStringLiteral("SELECT COUNT(*) FROM FX_PUPIL_MOVEMENT")).toInt64(), 1);
    EXPECT_EQ(form->cbClass->text(), QStringLiteral("5Б"));
    EXPECT_EQ(form->edOrderNumber->text(), QStringLiteral("12-у"));
}

// Needs no fixture: the SQL is built from the reason and the pupil's id alone.
TEST(PupilMovementRules, TheTargetListFollowsTheReason)
{
    const qlonglong pupil = 4294967305;
    // Reason 0 means no reason was given, which is the admission case.
    EXPECT_EQ(TransferTargetSql(0, pupil),
              QStringLiteral("SELECT * FROM TESSERAN_ENTERING_CLASS_LIST(4294967305) ORDER BY SORT_ORDER,OBJ_ID"));
    // The only one of the three lists without an ORDER BY of its own.
    EXPECT_EQ(TransferTargetSql(812, pupil),
              QStringLiteral("SELECT * FROM TESSERAN_EDUCATION_FLEVELS_LIST(4294967305)"));
    EXPECT_EQ(TransferTargetSql(806, pupil),
              QStringLiteral("SELECT * FROM TESSERAN_TRANSFER_STAGE_LIST(4294967305) ORDER BY SORT_ORDER,OBJ_ID"));
    // The pupil's id is written into the text, while LIST_ID and USER_ID stay named parameters to
    // be bound later.
    EXPECT_EQ(LeaveTypesSql(pupil),
              QStringLiteral("SELECT * FROM TESSERAN_EDUCATION_LEAVE_TYPES(4294967305,:LIST_ID,:USER_ID)"));
}
