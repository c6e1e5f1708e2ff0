// Every date box of the movement, staff and timetable dialogs, found in each
// dialog as it opens, takes the typed and pasted dates of the suite's one
// table as a user enters them, and the dialog reads from it the date the box
// shows (or none, for a text that is no date); the dialogs that store a
// record store that date after OK, or refuse OK naming the box.

#include "halvex/base/VelmorSysUtils.h"
#include "halvex/exchange/editors/ListPopupFormUnit.h"
#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/exchange/editors/tests/TypedDateEntry.h"
#include "halvex/records/RecordDialog.h"
#include "halvex/records/RecordListField.h"
#include "halvex/records/movement/PupilAcceptFormUnit.h"
#include "halvex/records/movement/PupilLeaveFormUnit.h"
#include "halvex/records/movement/PupilTransferFormUnit.h"
#include "halvex/records/staff/EmployeeAcceptFormUnit.h"
#include "halvex/records/staff/EmployeeLeaveFormUnit.h"
#include "halvex/records/staff/EmployeeLeaveVacancyFormUnit.h"
#include "halvex/records/staff/EmployeeSeniorityAddFormUnit.h"
#include "halvex/records/staff/EmployeeSeniorityFormUnit.h"
#include "halvex/records/tests/RecordsTestSupport.h"
#include "halvex/records/timetables/SchedulerWeekCopingFormUnit.h"
#include "testsupport/ScriptedPrompts.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTest>

#include <functional>

using namespace velmor;
using namespace testsupport::school;

namespace {

class TypedDatesInDialogs : public recordstest::RecordsOnFixture
{
protected:
    void SetUp() override
    {
        RecordsOnFixture::SetUp();
        // Every date of the table lies before today, so that no dialog
        // refuses a date for lying ahead.
        SetTodayProvider([] { return QDate(2040, 1, 1); });
    }

    testsupport::ScriptedPrompts prompts;
    // The seniority dialogs keep the window's list of periods by reference:
    // it must outlive them, as the window's own list does.
    TAssociativeArrayList noPeriods;
};

} // namespace

TEST_F(TypedDatesInDialogs, EveryDateBoxOfEveryDialogReadsWhatItShows)
{
    struct Dialog
    {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> open;
        qsizetype boxes; // how many date boxes the dialog holds
        // The box's changes are not reported while a date is entered (the week
        // copy's weekday warning as the box is left, which its own tests drive).
        bool quiet = false;
    };
    const Dialog dialogs[] = {
        {"pupil admission",
         [this]() -> std::unique_ptr<QWidget> {
             Focus(kStage, kClass5A, QStringLiteral("5А"));
             return Make<TPupilAcceptForm>();
         },
         5},
        {"pupil transfer",
         [this]() -> std::unique_ptr<QWidget> {
             Focus(kClass5A, kPupil2, QStringLiteral("Смирнова Анна"));
             auto form = TPupilTransferForm::CreateWithMode(nullptr, false, false, *dm);
             Record(*form);
             return form;
         },
         2},
        {"pupil departure",
         [this]() -> std::unique_ptr<QWidget> {
             Focus(kClass5A, kPupil2, QStringLiteral("Смирнова Анна"));
             return Make<TPupilLeaveForm>();
         },
         2},
        {"hiring",
         [this]() -> std::unique_ptr<QWidget> {
             Focus(kSchool, kStaff, QStringLiteral("Сотрудники"));
             auto form = TEmployeeAcceptForm::CreateForHire(nullptr, *dm);
             Record(*form);
             return form;
         },
         4},
        {"release from a post",
         [this]() -> std::unique_ptr<QWidget> {
             Focus(kStaff, kWorker1, QStringLiteral("Соколова Елена Викторовна"));
             return Make<TEmployeeLeaveVacancyForm>();
         },
         2},
        {"dismissal",
         [this]() -> std::unique_ptr<QWidget> {
             Focus(kStaff, kWorker1, QStringLiteral("Соколова Елена Викторовна"));
             return Make<TEmployeeLeaveForm>();
         },
         2},
        {"seniority",
         [this]() -> std::unique_ptr<QWidget> {
             Focus(kStaff, kWorker1, QStringLiteral("Соколова Елена Викторовна"));
             return TEmployeeSeniorityForm::CreateWithDM(nullptr, *dm);
         },
         1},
        {"seniority period",
         [this]() -> std::unique_ptr<QWidget> {
             Focus(kStaff, kWorker1, QStringLiteral("Соколова Елена Викторовна"));
             return std::make_unique<TEmployeeSeniorityAddForm>(nullptr, noPeriods, *dm);
         },
         2},
        {"week copy",
         [this]() -> std::unique_ptr<QWidget> {
             Focus(kSchool, kTimetable, QStringLiteral("Основное расписание"));
             return Make<TSchedulerWeekCopingForm>();
         },
         1, true},
    };
    for (const Dialog& dialog : dialogs) {
        SCOPED_TRACE(dialog.name);
        const std::unique_ptr<QWidget> window = dialog.open();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        const QList<NullableDateEdit*> boxes = window->findChildren<NullableDateEdit*>();
        EXPECT_EQ(boxes.size(), dialog.boxes);
        for (NullableDateEdit* box : boxes) {
            if (!box->isVisibleTo(window.get()) || !box->isEnabled()) {
                ADD_FAILURE() << box->objectName().toStdString() << " cannot be reached as the dialog opens";
                continue;
            }
            for (const datetest::TypedDate& in : datetest::TypedDates()) {
                SCOPED_TRACE(box->objectName().toStdString() + ", " + datetest::entryName(in.how) + " "
                             + in.keys.toStdString());
                {
                    const QSignalBlocker quiet(dialog.quiet ? box : nullptr);
                    datetest::Enter(*box, in);
                }
                EXPECT_EQ(box->text(), in.shown);
                EXPECT_EQ(DialogDate(*box), in.date);
            }
        }
        EXPECT_TRUE(prompts.allAnswered());
        window->hide();
    }
}

namespace {

constexpr qint64 kHistoryVacancy = 4294971105; // 3 rates, all free
constexpr qint64 kPermanentContract = 4294968413; // "Бессрочный трудовой договор"
constexpr qint64 kGeneralSeniority = 4294968419; // "Общий стаж"

// A dialog filled as a user fills it, every box but the one under test
// right, and where each date box's date goes when OK stores it.
struct StoringBox
{
    const char* box;
    // The date the dialog sent for the box after OK (none: no such value).
    std::function<QDate(TRecordDialog&)> stored;
    // The box takes the date (a real date may still not fit, as a birth date
    // by the age it gives); OK then names the box.
    std::function<bool(const QDate&)> takes = [](const QDate&) { return true; };
};

struct StoringDialog
{
    const char* name;
    std::function<std::unique_ptr<TRecordDialog>()> open; // filled, every check passing
    std::vector<StoringBox> boxes;
    // Puts back what a stored record changed, so that the dialog opens alike
    // again (a released post, a dismissed employee).
    std::function<void()> reset = [] {};
};

// A date argument of a call ("2025-09-01 …") or a VAL of the dialogs' form.
QDate dateOf(const QString& text)
{
    const QDate iso = QDate::fromString(text.left(10), Qt::ISODate);
    return iso.isValid() ? iso : QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
}

} // namespace

// Every date box of the dialogs that store a record, each date of the table
// entered as a user enters it, then OK: a date the box reads is the one the
// dialog stores; any other text keeps the dialog open, says in words which
// box holds it, and stores nothing.
TEST_F(TypedDatesInDialogs, EveryDateBoxOfEveryDialogStoresWhatItShowsOrOkNamesIt)
{
    const auto lastArg = [this](const char* proc, const char* arg) {
        const auto calls = f.school.calls(QString::fromLatin1(proc));
        return calls.isEmpty() ? QDate()
                               : dateOf(calls.back().arg(QString::fromLatin1(arg)).toString());
    };
    const auto valOf = [this](qint64 paramId) {
        for (const auto& call : f.school.calls(QStringLiteral("VAL_ADD")))
            if (call.arg(QStringLiteral("PARAM_ID")).toInt64() == paramId)
                return dateOf(call.arg(QStringLiteral("VAL")).toString());
        return QDate();
    };
    const auto paramOf = [](const TAssociativeArrayList& rows, int index) {
        return rows.GetItem(index)->GetValue(QStringLiteral("PARAM_ID")).toLongLong();
    };
    const auto accept = [&](int list, int index) {
        return [=](TRecordDialog& d) {
            auto& form = static_cast<TPupilAcceptForm&>(d);
            return valOf(paramOf(list == 0   ? form.Params
                                 : list == 1 ? form.Movement
                                             : form.Identity,
                                 index));
        };
    };
    const auto hire = [&](const char* arg) {
        return [=](TRecordDialog&) { return lastArg("TESSERAN_EMPLOYEE_ACCEPT", arg); };
    };
    const auto release = [&](const char* arg) {
        return [=](TRecordDialog&) { return lastArg("TESSERAN_EMPLOYEE_VACANCY_LEAVE", arg); };
    };
    const auto dismissal = [&](const char* arg) {
        return [=](TRecordDialog&) { return lastArg("TESSERAN_EMPLOYEE_LEAVE", arg); };
    };
    const auto seniority = [&](int index) {
        return [=](TRecordDialog& d) { return valOf(paramOf(d.Params, index)); };
    };

    const StoringDialog dialogs[] = {
        {"pupil admission",
         [this]() -> std::unique_ptr<TRecordDialog> {
             Focus(kStage, kClass5A, QStringLiteral("5А"));
             dm->FocusedParentTypeID = VarNull();
             auto form = Make<TPupilAcceptForm>();
             form->edLastName->setText(QStringLiteral("Петров"));
             form->edName->setText(QStringLiteral("Иван"));
             form->edDOB->setText(QStringLiteral("02.02.2016"));
             form->cbSex->Choose(kMale, QStringLiteral("Мужской"));
             form->cbComingFrom->Choose(qlonglong(4294968403),
                                        QStringLiteral("Не обучался(ась) ранее"));
             form->edAcceptData->setText(QStringLiteral("01.09.2026"));
             form->edOrderNumber->setText(QStringLiteral("15-у"));
             form->edOrderData->setText(QStringLiteral("30.08.2026"));
             form->cbPassType->Choose(kBirthCertificate,
                                      QStringLiteral("Свидетельство о рождении"));
             form->edPassNum->setText(QStringLiteral("123456"));
             return form;
         },
         {{"edDOB", accept(0, TPupilAcceptForm::pBirthDate)},
          {"edAcceptData", accept(1, 1)},
          {"edOrderData", accept(1, 3)},
          {"edPassDate1", accept(2, 3)},
          {"edPassDate2", accept(2, 4)}}},
        {"hiring",
         [this]() -> std::unique_ptr<TRecordDialog> {
             Focus(kSchool, kStaff, QStringLiteral("Сотрудники"));
             auto form = TEmployeeAcceptForm::CreateForHire(nullptr, *dm);
             Record(*form);
             form->edLastName->setText(QStringLiteral("Орлова"));
             form->edName->setText(QStringLiteral("Вера"));
             form->edDOB->setText(QStringLiteral("15.12.1990"));
             form->cbSex->Choose(kFemale, QStringLiteral("Женский"));
             form->cbVacancy->DropDown();
             TListPopupForm* popup = form->cbVacancy->ListPopup();
             popup->ChooseNode(popup->NodeOfKey(qlonglong(kHistoryVacancy)));
             form->cbAcceptCondition->Choose(qlonglong(kPermanentContract),
                                             QStringLiteral("Бессрочный трудовой договор"));
             form->edAcceptData->setText(QStringLiteral("01.09.2026"));
             form->edOrderData->setText(QStringLiteral("28.08.2026"));
             form->edOrderNumber->setText(QStringLiteral("12-к"));
             // Each hire takes a little of the post's three free rates.
             form->edRateCount->setText(QStringLiteral("0.05"));
             return form;
         },
         // Hired from 14 to 90 full years of age, on 01.01.2040.
         {{"edDOB", hire("DOB"),
           [](const QDate& d) { return d <= QDate(2026, 1, 1) && d > QDate(1949, 1, 1); }},
          {"edAcceptData", hire("ACCEPTEDDATE")},
          {"edOrderData", hire("ORDERDATE")},
          {"edContractTo", hire("CONTRACTTO")}}},
        {"release from a post",
         [this]() -> std::unique_ptr<TRecordDialog> {
             Focus(kStaff, kWorker1, QStringLiteral("Соколова Елена Викторовна"));
             auto form = Make<TEmployeeLeaveVacancyForm>();
             form->cbEmployeeVacancies->DropDown();
             TListPopupForm* popup = form->cbEmployeeVacancies->ListPopup();
             popup->ChooseNode(popup->NodeOfKey(qlonglong(kWorker1DeputyPost)));
             form->edLeaveDate->setText(QStringLiteral("01.09.2031"));
             form->edLeaveOrderNumber->setText(QStringLiteral("7-к"));
             form->edLeaveOrderDate->setText(QStringLiteral("25.08.2031"));
             form->cbLeaveBasement->Choose(qlonglong(kBasisOrder),
                                           QStringLiteral("Приказ руководителя"));
             return form;
         },
         {{"edLeaveDate", release("LEAVEDATE")}, {"edLeaveOrderDate", release("LEAVEORDERDATE")}},
         [this] {
             f.school.exec(QStringLiteral("UPDATE FX_POST_ASSIGNMENT SET LEAVE_DATE = NULL"));
         }},
        {"dismissal",
         [this]() -> std::unique_ptr<TRecordDialog> {
             Focus(kStaff, kWorker2, QStringLiteral("Морозов Андрей"));
             auto form = Make<TEmployeeLeaveForm>();
             form->edLeaveDate->setText(QStringLiteral("15.05.2024"));
             form->edLeaveOrderNumber->setText(QStringLiteral("45-к"));
             form->edLeaveOrderDate->setText(QStringLiteral("20.05.2024"));
             form->cbLeaveBasement->Choose(qlonglong(kBasisOrder),
                                           QStringLiteral("Приказ руководителя"));
             return form;
         },
         {{"edLeaveDate", dismissal("LEAVEDATE")},
          {"edLeaveOrderDate", dismissal("LEAVEORDERDATE")}},
         [this] {
             f.school.exec(QStringLiteral("UPDATE FX_POST_ASSIGNMENT SET LEAVE_DATE = NULL"));
             f.school.exec(QStringLiteral("UPDATE LINKS SET DATE_DEL = NULL WHERE OBJ_ID = :ID"),
                           {{QStringLiteral("ID"), fb::Value(kWorker2)}});
         }},
        {"seniority period",
         [this]() -> std::unique_ptr<TRecordDialog> {
             Focus(kStaff, kWorker1, QStringLiteral("Соколова Елена Викторовна"));
             auto form = TEmployeeSeniorityAddForm::CreateForAdd(nullptr, QString(), VarNull(),
                                                                 noPeriods, *dm);
             Record(*form);
             form->cbSeniorityType->Choose(qlonglong(kGeneralSeniority),
                                           QStringLiteral("Общий стаж"));
             form->edSeniorityFrom->setText(QStringLiteral("01.01.2000"));
             return form;
         },
         {{"edSeniorityFrom", seniority(TEmployeeSeniorityAddForm::kFrom)},
          {"edSeniorityTo", seniority(TEmployeeSeniorityAddForm::kTo)}}},
    };

    for (const StoringDialog& dialog : dialogs) {
        SCOPED_TRACE(dialog.name);
        for (const StoringBox& spec : dialog.boxes) {
            for (const datetest::TypedDate& in : datetest::TypedDates()) {
                SCOPED_TRACE(std::string(spec.box) + ", " + datetest::entryName(in.how) + " " +
                             in.keys.toStdString());
                const std::unique_ptr<TRecordDialog> form = dialog.open();
                form->show();
                form->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
                auto* box = form->findChild<NullableDateEdit*>(QString::fromLatin1(spec.box));
                ASSERT_NE(box, nullptr);
                datetest::Enter(*box, in);
                ASSERT_EQ(box->text(), in.shown);
                f.school.clearCalls();
                const bool stores = in.date.isValid() && spec.takes(in.date);
                const qsizetype shown = prompts.messageTexts().size();
                // The table, for the record: box, way in, text -> what is stored.
                const std::string row = std::string(dialog.name) + " / " + spec.box + " / "
                                        + datetest::entryName(in.how) + " \"" + in.keys.toStdString() + "\"";
                if (stores) {
                    form->btnOK->click();
                    EXPECT_EQ(prompts.messageTexts().size(), shown)
                        << prompts.messageTexts().last().toStdString();
                    EXPECT_EQ(form->result(), TRecordDialog::mrOk);
                    EXPECT_EQ(spec.stored(*form), in.date);
                    RecordProperty(row, "stored " + spec.stored(*form).toString(QStringLiteral("dd.MM.yyyy")).toStdString());
                    dialog.reset();
                } else {
                    // The box is named by its caption, in the dialog's words,
                    // above the buttons before OK and by OK alike.
                    const auto* item = qobject_cast<TLayoutItem*>(box->parentWidget());
                    ASSERT_NE(item, nullptr);
                    form->ValidationTimerTimer();
                    EXPECT_TRUE(form->lblRefusal->isVisible());
                    EXPECT_EQ(form->lblRefusal->text(), form->RefusalText());
                    EXPECT_TRUE(form->lblRefusal->text().contains(QStringLiteral("\"%1\"").arg(item->CaptionText())))
                        << form->lblRefusal->text().toStdString();
                    RecordProperty(row, "refused: " + form->lblRefusal->text().toStdString());
                    prompts.answerMessage(os::ModalResult::OK,
                                          QStringLiteral("\"%1\"").arg(item->CaptionText()));
                    form->btnOK->click();
                    EXPECT_TRUE(prompts.allAnswered());
                    EXPECT_NE(form->result(), TRecordDialog::mrOk);
                    EXPECT_TRUE(form->isVisible());
                    EXPECT_FALSE(spec.stored(*form).isValid());
                    EXPECT_TRUE(f.school.calls(QStringLiteral("OBJECT_ADD")).isEmpty());
                    EXPECT_EQ(form->focusWidget(), box);
                }
                form->hide();
            }
        }
    }
}
