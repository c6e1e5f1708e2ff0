// Departure and the cancel of the last movement on the school fixture:
// which boxes the kind and the destination show and require, what goes to
// TESSERAN_EDUCATION_LEAVE, and what the cancel tells and refreshes.

#include "PupilMovementTestSupport.h"
#include "halvex/exchange/editors/ListPopupFormUnit.h"
#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/exchange/editors/OUListPopupFormUnit.h"
#include "halvex/exchange/editors/PopupEdit.h"
#include "halvex/records/RecordListField.h"
#include "halvex/records/movement/PupilLeaveFormUnit.h"
#include "halvex/records/movement/PupilMovement.h"

#include <QLineEdit>
#include <QPushButton>

using namespace velmor;
using namespace testsupport::school;
using recordstest::argText;
using recordstest::PupilMovementOnFixture;

namespace {

const QString kLeave = QStringLiteral("TESSERAN_EDUCATION_LEAVE");
const QString kRevert = QStringLiteral("TESSERAN_PUPIL_REVERT");
// Too large for 32 bits: 4294968410 is 4294967296 + 1114, so a key cut to an int on its way to the
// server would arrive as 1114 and fail the comparisons below.
constexpr qint64 kNoDocuments = 4294968410; // list 3
constexpr qint64 kRestored = 4294968402;    // list 122, neither 811 nor 812

} // namespace

class PupilLeave : public PupilMovementOnFixture
{
protected:
    // The base goes first because the movement row is added to the school data it prepares. That
    // row gives every test of this class a last movement on 1 September 2024, and its id is the
    // one the table test spares when it cleans up between cases.
    void SetUp() override
    {
        PupilMovementOnFixture::SetUp();
        AddMovement(4294975001, kPupil1, QDate(2024, 9, 1));
    }
    // The leave date is one day after the movement from SetUp, the earliest date the form takes.
    // The order date lies before that movement and is still accepted, so the two dates are not
    // held to the same limit.
    static void FillDatesAndOrder(TPupilLeaveForm& form)
    {
        form.edLeaveDate->setText("02.09.2024");
        form.edOrderNumber->setText("31-в");
        form.edOrderDate->setText("30.08.2024");
    }
    // Names come out in the fixed order of the list below, not in the order the boxes were shown,
    // so expected lists must keep that order. isHidden reads the item's own state; in Qt isVisible
    // would also depend on whether the window itself is shown.
    QStringList Shown(const TPupilLeaveForm& form) const
    {
        QStringList names;
        for (TLayoutItem* item : {form.lciLeaveFor, form.lciLeaveToOUName, form.lciLeaveToOU,
                                  form.lciComingFromOUType, form.lciLeaveToClassType, form.lciHaveDocument})
            if (!item->isHidden())
                names.append(item->objectName());
        return names;
    }
};

// Walks one departure as a user would, through the drop-downs and the OK button, checking after
// each step which box is still demanded, and then compares the sent arguments with what was
// picked.
TEST_F(PupilLeave, AnInstitutionInTheCityFillsItsKindFormAndDistrict)
{
    auto form = Make<TPupilLeaveForm>();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Выбытие - Иванов Пётр (parent)"));
    EXPECT_EQ(form->cbMoveType->text(), QStringLiteral("Выбыл(а)"));
    EXPECT_EQ(form->LastMovementDate(), QDate(2024, 9, 1));
    EXPECT_FALSE(form->IsOutIn());
    EXPECT_EQ(Shown(*form), (QStringList{"lciLeaveFor", "lciHaveDocument"}));

    // The kinds come from the pupil's own list, bound from the record.
    form->cbMoveType->DropDown();
    TListPopupForm* popup = form->cbMoveType->ListPopup();
    const auto kinds = f.school.calls(QStringLiteral("TESSERAN_EDUCATION_LEAVE_TYPES"));
    ASSERT_EQ(kinds.size(), 1);
    EXPECT_EQ(kinds[0].arg("PUPIL_ID").toInt64(), kPupil1);
    EXPECT_EQ(kinds[0].arg("LIST_ID").toInt64(), 122);
    EXPECT_EQ(kinds[0].arg("USER_ID").toInt64(), dm->Connector().GetUserID().toLongLong());
    EXPECT_TRUE(popup->NodeOfKey(811).isValid());
    EXPECT_FALSE(popup->NodeOfKey(807).isValid());
    // The qualified name runs PopupEdit's own CloseUp and bypasses any override in the box's
    // class, so the list is closed here without a kind being picked.
    form->cbMoveType->PopupEdit::CloseUp();

    FillDatesAndOrder(*form);
    // The boundary case: the departure must be later than the last movement, so 1 September is
    // refused and 2 September passes. The second Validate still fails, but now for the empty
    // destination and documents.
    form->edLeaveDate->setText("01.09.2024");
    EXPECT_FALSE(form->Validate());
    EXPECT_TRUE(form->lciLeaveDate->HasMandatoryLook()) << "the day of the last movement";
    form->edLeaveDate->setText("02.09.2024");
    EXPECT_FALSE(form->Validate());
    EXPECT_TRUE(form->lciLeaveFor->HasMandatoryLook());
    EXPECT_TRUE(form->lciHaveDocument->HasMandatoryLook());

    form->cbLeaveFor->DropDown();
    // Choosing through the popup node makes the box run its own change handling, so the extra
    // boxes appear without a call to LeaveForChanged. The other tests use Choose and call that
    // handler themselves.
    form->cbLeaveFor->ListPopup()->ChooseNode(form->cbLeaveFor->ListPopup()->NodeOfKey(904));
    EXPECT_EQ(Shown(*form), (QStringList{"lciLeaveFor", "lciLeaveToOUName", "lciLeaveToOU", "lciComingFromOUType",
                                         "lciLeaveToClassType", "lciHaveDocument"}));
    EXPECT_TRUE(form->InstitutionPopupEnabled());
    form->cbHaveDocument->Choose(qlonglong(kNoDocuments), QStringLiteral("Нет документов"));
    EXPECT_FALSE(form->Validate());
    EXPECT_TRUE(form->lciLeaveToOU->HasMandatoryLook()) << "the kind of a city institution";

    form->cbLeaveToOUName->DropDown();
    ASSERT_TRUE(form->cbLeaveToOUName->IsDroppedDown());
    // One pick fills four values: the name, the kind, the form of the institution and the
    // district. The district has no box among those Shown lists, so it is read from the form's
    // destination data.
    form->OUPopup->ChooseNode(form->OUPopup->NodeOfShortName(QStringLiteral("ГБОУ СОШ № 101")));
    EXPECT_EQ(form->cbLeaveToOUName->text(), QStringLiteral("ГБОУ СОШ № 101"));
    EXPECT_EQ(form->cbLeaveToOU->text(), QStringLiteral("Средняя общеобразовательная школа"));
    EXPECT_EQ(form->cbComingFromOUType->text(), QStringLiteral("Бюджетное учреждение регионального уровня"));
    EXPECT_EQ(form->Dest(TPupilLeaveForm::kLeaveToDistrict).GetValue("VAL").toString(), QStringLiteral("Район СПб"));
    form->cbLeaveToClassType->Choose(qlonglong(4294968411), QStringLiteral("Класс"));
    // Called directly so that the test need not wait for the timer to bring the OK button up to
    // date. The assertion matters because Qt ignores click() on a disabled button, and the checks
    // after it would then fail for an unclear reason.
    form->ValidationTimerTimer();
    ASSERT_TRUE(form->btnOK->isEnabled());

    form->btnOK->click();
    EXPECT_EQ(form->result(), TRecordDialog::mrOk);
    const auto sent = f.school.calls(kLeave);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].arg("PUPIL_ID").toInt64(), kPupil1);
    EXPECT_EQ(argText(sent[0], "ACTION_DATE"), QStringLiteral("2024-09-02"));
    EXPECT_EQ(sent[0].arg("ACTION_TYPE").toInt64(), 811);
    EXPECT_EQ(argText(sent[0], "ORDER_NUMBER"), QStringLiteral("31-в"));
    EXPECT_EQ(argText(sent[0], "ORDER_DATE"), QStringLiteral("2024-08-30"));
    EXPECT_EQ(sent[0].arg("LEAVE_FOR").toInt64(), 904);
    EXPECT_EQ(sent[0].arg("HAVE_DOC").toInt64(), kNoDocuments);
    // The test typed none of these three ids. 3145, 6 and 1026 came with the chosen institution
    // and stand behind the kind, form and district texts checked above.
    EXPECT_EQ(sent[0].arg("LEAVE_TO").toInt64(), 3145);
    EXPECT_EQ(sent[0].arg("LEAVE_TO_OU_TYPE").toInt64(), 6);
    EXPECT_EQ(argText(sent[0], "LEAVE_TO_OU_NAME"), QStringLiteral("ГБОУ СОШ № 101"));
    EXPECT_EQ(sent[0].arg("LEAVE_TO_DISTR").toInt64(), 1026);
    EXPECT_EQ(sent[0].arg("LEAVE_TO_CLASS").toInt64(), 4294968411);
    EXPECT_EQ(sent[0].arg("USER_ID").toInt64(), dm->Connector().GetUserID().toLongLong());
    // The class he left reads again, his new place is asked of the server
    // (here none: he stands nowhere) and the window selects the class.
    EXPECT_EQ(*calls, (QStringList{QStringLiteral("RemoveNodeInChildren(4294967305)"),
                                   QStringLiteral("RefreshBranchInChildren(4294967303)"),
                                   QStringLiteral("ParentOf(4294967305)"),
                                   QStringLiteral("FocusObject(4294967303)")}));
    EXPECT_EQ(ClassOf(kPupil1), 0) << "the pupil left every class";
}

// Each case builds a fresh form and picks in a set order: documents, first destination, kind,
// second destination. The order is the point, since a later choice has to hide and empty what an
// earlier one filled in.
TEST_F(PupilLeave, TheKindAndTheDestinationDecideWhatShowsWhatIsRequiredAndWhatIsSent)
{
    const struct
    {
        const char* what;
        // No row and a row with 0 must both read as an unset flag; an empty optional compared with
        // 1 is false, so one expectation in the loop covers both.
        std::optional<int> outIn;     // the pupil's flag row (none: no row)
        qint64 kind;
        std::optional<qint64> before; // a destination chosen before the kind
        std::optional<qint64> after;  // a destination chosen after it
        bool documents;               // "Подтверждающие документы:" chosen first
        QStringList shown;
        bool valid;
        // Compared as text, with "<null>" for an argument sent as Null. The empty strings of the
        // first case are not compared, because an invalid form ends its round before anything is
        // sent.
        const char* leaveFor; // logged LEAVE_FOR, LEAVE_TO, HAVE_DOC
        const char* leaveTo;
        const char* haveDoc;
    } cases[] = {
        {"811 requires where and the documents", {}, 811, {}, {}, false,
         {"lciLeaveFor", "lciHaveDocument"}, false, "", "", ""},
        {"812 without the flag hides the destination and keeps the documents", 0, 812, 904, {}, true,
         {}, true, "<null>", "<null>", "4294968410"},
        {"812 with the flag keeps the destination", 1, 812, 904, {}, false,
         {"lciLeaveFor", "lciLeaveToOUName", "lciLeaveToOU", "lciComingFromOUType", "lciLeaveToClassType",
          "lciHaveDocument"},
         true, "904", "3145", "<null>"},
        {"906 shows the name and class type only", {}, 811, 904, 906, true,
         {"lciLeaveFor", "lciLeaveToOUName", "lciLeaveToClassType", "lciHaveDocument"}, true, "906", "<null>",
         "4294968410"},
        {"another kind sends empty boxes as Null", {}, kRestored, {}, {}, false,
         {"lciLeaveFor", "lciHaveDocument"}, true, "<null>", "<null>", "<null>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        f.school.exec(QStringLiteral("DELETE FROM FX_PUPIL_OUT_IN"));
        if (c.outIn)
            f.school.addRow(QStringLiteral("FX_PUPIL_OUT_IN"),
                            {{QStringLiteral("PUPIL_ID"), kPupil1}, {QStringLiteral("IS_OUT_IN"), *c.outIn}});
        // The log is emptied so that the single call expected further down belongs to this case
        // and not to an earlier one.
        f.school.clearCalls();
        auto form = Make<TPupilLeaveForm>();
        EXPECT_EQ(form->IsOutIn(), c.outIn == 1);
        FillDatesAndOrder(*form);
        if (c.documents)
            form->cbHaveDocument->Choose(qlonglong(kNoDocuments), QStringLiteral("Нет документов"));
        if (c.before) {
            form->cbLeaveFor->Choose(qlonglong(*c.before), QStringLiteral("куда"));
            form->LeaveForChanged();
            // A kind picked by hand, which a later destination may clear.
            form->cbLeaveToOU->Choose(qlonglong(3145), QStringLiteral("Средняя общеобразовательная школа"));
        }
        // The kind comes after the first destination so that it acts on filled boxes. With 812 and
        // flag 0, 904 and 3145 are already in place and must both go out as Null, while the
        // documents key 4294968410 survives; with flag 1 both stay.
        form->cbMoveType->Choose(qlonglong(c.kind), QStringLiteral("вид"));
        form->MoveTypeChanged();
        if (c.after) {
            // Replacing 904 by 906 hides the box for the kind of institution. The 3145 picked by
            // hand must go with it, so LEAVE_FOR is sent as 906 and LEAVE_TO as Null.
            form->cbLeaveFor->Choose(qlonglong(*c.after), QStringLiteral("куда"));
            form->LeaveForChanged();
        }
        EXPECT_EQ(Shown(*form), c.shown);
        EXPECT_EQ(form->Validate(), c.valid);
        if (!c.valid)
            continue;
        // A hidden box must also be empty, or a value the user can no longer see would be sent. Of
        // the valid cases, 812 with the flag is the one that reaches the first branch.
        if (!form->lciLeaveToOU->isHidden()) {
            EXPECT_EQ(form->cbLeaveToOU->text(), QStringLiteral("Средняя общеобразовательная школа"));
        } else {
            EXPECT_TRUE(form->cbLeaveToOU->text().isEmpty());
        }
        form->btnOkClick();
        EXPECT_EQ(form->result(), TRecordDialog::mrOk);
        const auto sent = f.school.calls(kLeave);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].arg("ACTION_TYPE").toInt64(), c.kind);
        EXPECT_EQ(argText(sent[0], "LEAVE_FOR"), QString::fromLatin1(c.leaveFor));
        EXPECT_EQ(argText(sent[0], "HAVE_DOC"), QString::fromLatin1(c.haveDoc));
        EXPECT_EQ(argText(sent[0], "LEAVE_TO"), QString::fromLatin1(c.leaveTo));
        // The pupil back in the class for the next case.
        f.school.exec(QStringLiteral("UPDATE LINKS SET DATE_DEL = NULL WHERE OBJ_ID = :P"),
                      {{QStringLiteral("P"), fb::Value(kPupil1)}});
        // Leaves the movement from SetUp as the last one. A departure row of 2 September left
        // behind would make the next case's leave date equal to the last movement, and that form
        // would be refused.
        f.school.exec(QStringLiteral("DELETE FROM FX_PUPIL_MOVEMENT WHERE MOVEMENT_ID <> 4294975001"));
    }
}

TEST_F(PupilLeave, AFreeInstitutionNameAndARefusedDeparture)
{
    testsupport::ScriptedPrompts prompts;
    auto form = Make<TPupilLeaveForm>();
    FillDatesAndOrder(*form);
    form->cbLeaveFor->Choose(qlonglong(906), QStringLiteral("В учреждение другого вида"));
    form->LeaveForChanged();
    EXPECT_FALSE(form->InstitutionPopupEnabled()) << "another kind of institution takes free text";
    form->cbLeaveToOUName->setText(QStringLiteral("Колледж связи"));
    form->cbHaveDocument->Choose(qlonglong(kNoDocuments), QStringLiteral("Нет документов"));
    ASSERT_TRUE(form->Validate());

    // The raise stays in force until clearBehaviours, so the first press of OK fails and the
    // second, on the same form, goes through.
    f.school.setBehaviour(kLeave, QStringLiteral("raise"), QStringLiteral("Выбытие уже оформлено"));
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Выбытие уже оформлено"));
    form->btnOkClick();
    EXPECT_EQ(prompts.shown().size(), 1);
    // After a refusal the dialog is not accepted, no browser node is touched, the pupil keeps his
    // class and the typed name is still there for another try.
    EXPECT_NE(form->result(), TRecordDialog::mrOk);
    EXPECT_TRUE(calls->isEmpty());
    EXPECT_EQ(ClassOf(kPupil1), kClass5A);
    EXPECT_EQ(form->cbLeaveToOUName->text(), QStringLiteral("Колледж связи"));

    f.school.clearBehaviours();
    form->btnOkClick();
    EXPECT_EQ(form->result(), TRecordDialog::mrOk);
    const auto sent = f.school.calls(kLeave);
    // The refused call is logged too, so the retry is the second entry. A typed name brings no
    // district with it, hence the Null.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(argText(sent[1], "LEAVE_TO_OU_NAME"), QStringLiteral("Колледж связи"));
    EXPECT_EQ(argText(sent[1], "LEAVE_TO_DISTR"), QStringLiteral("<null>"));
}

class RevertMovement : public PupilMovementOnFixture
{
protected:
    // The recorder writes into the fixture's calls list, which the tests compare afterwards.
    // Answers to the prompts must be queued before this call, as the question is asked inside it.
    void Revert()
    {
        recordstest::RecordingBrowserCalls browser(calls);
        RevertPupilMovement(*dm, nullptr, &browser);
    }
    testsupport::ScriptedPrompts prompts;
};

TEST_F(RevertMovement, NoCallsNothingAndAPupilWithoutDataStaysPut)
{
    prompts.answerMessage(os::ModalResult::No, QStringLiteral("Отменить последнее движение обучающегося"));
    Revert();
    EXPECT_TRUE(f.school.calls(kRevert).isEmpty());

    // Message indexes run through the whole test: 0 is the question answered No, 1 the question
    // answered Yes, 2 the refusal. No movement was added here, so the server is asked once and has
    // nothing to return the pupil to.
    prompts.answerMessage(os::ModalResult::Yes).answerMessage(os::ModalResult::OK, QStringLiteral("невозможна"));
    Revert();
    const auto sent = f.school.calls(kRevert);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].arg("PARENT_ID").toInt64(), kClass5A);
    EXPECT_EQ(sent[0].arg("OBJ_ID").toInt64(), kPupil1);
    EXPECT_EQ(prompts.messageTexts().value(2),
              QStringLiteral("Отмена последнего движения обучающегося невозможна. В предыдущей записи движения не "
                             "хватает данных."));
    EXPECT_EQ(prompts.shown().value(2).message.caption, QStringLiteral("Отмена последнего движения"));
    EXPECT_TRUE(calls->isEmpty());
    EXPECT_FALSE(dm->Connector().trBase.isActive());
}

TEST_F(RevertMovement, AReturnedPupilLeavesTheNodeAndTheClassReloads)
{
    // The last argument is the class the cancel returns the pupil to: he stands in 5A now, and
    // both the message and ClassOf must name 5B afterwards.
    AddMovement(4294975001, kPupil1, QDate(2024, 9, 1), kClass5B);
    prompts.answerMessage(os::ModalResult::Yes).answerMessage(os::ModalResult::OK);
    Revert();
    EXPECT_EQ(prompts.messageTexts().value(1), QStringLiteral("Обучающийся возвращён в 5Б."));
    // The window follows the pupil into the class, else selects it, else
    // the class he left (this tree has none of them).
    EXPECT_EQ(*calls, (QStringList{QStringLiteral("RemoveNodeInChildren(4294967305)"),
                                   QStringLiteral("RefreshBranchInChildren(4294967303)"),
                                   QStringLiteral("RefreshBranchInChildren(4294967304)"),
                                   QStringLiteral("FocusObject(4294967305)"),
                                   QStringLiteral("GoToObject(OBJ_ID=4294967305)"),
                                   QStringLiteral("FocusObject(4294967305)"),
                                   QStringLiteral("FocusObject(4294967304)"),
                                   QStringLiteral("FocusObject(4294967303)")}));
    EXPECT_EQ(ClassOf(kPupil1), kClass5B);
    EXPECT_FALSE(dm->Connector().trBase.isActive());
}

TEST_F(RevertMovement, AFailureIsRolledBackAndShownOnce)
{
    // The same row as in the successful cancel, so the raised error alone makes the difference.
    AddMovement(4294975001, kPupil1, QDate(2024, 9, 1), kClass5B);
    f.school.setBehaviour(kRevert, QStringLiteral("raise"), QStringLiteral("Отмена запрещена"));
    prompts.answerMessage(os::ModalResult::Yes).answerMessage(os::ModalResult::OK, QStringLiteral("Отмена запрещена"));
    Revert();
    // Two prompts are the question and one error message; a third would mean the failure was
    // reported twice.
    EXPECT_EQ(prompts.shown().size(), 2);
    EXPECT_TRUE(calls->isEmpty());
    EXPECT_FALSE(dm->Connector().trBase.isActive()) << "nothing is left open for the next operation";
    EXPECT_EQ(ClassOf(kPupil1), kClass5A);
}
