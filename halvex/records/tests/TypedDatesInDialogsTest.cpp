// Every date box of the movement, staff and timetable dialogs, found in each
// dialog as it opens, takes the typed and pasted dates of the suite's one
// table as a user enters them, and the dialog reads from it the date the box
// shows (or none, for a text that is no date).

#include "halvex/base/VelmorSysUtils.h"
#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/exchange/editors/tests/TypedDateEntry.h"
#include "halvex/records/RecordDialog.h"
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
             return std::make_unique<TEmployeeSeniorityAddForm>(nullptr, TAssociativeArrayList(), *dm);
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
