// The timetable copy dialogs on the school fixture: the template lists they
// offer, what they check, the week start warning, and the copy their OK runs
// (kept open with the input when the server makes nothing).

#include "halvex/exchange/editors/ListPopupFormUnit.h"
#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/records/RecordListField.h"
#include "halvex/records/tests/RecordsTestSupport.h"
#include "halvex/records/timetables/ScheduleCopyFormUnit.h"
#include "halvex/records/timetables/SchedulerWeekCopingFormUnit.h"
#include "halvex/base/VelmorResources.h"

#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>

using namespace velmor;
using namespace testsupport::school;
using recordstest::RecordsOnFixture;

namespace {

// Used both to focus the timetable and as the text expected in the box, since the one template
// offered is that same timetable.
const QString kTemplateCaption = QStringLiteral("Основное расписание");

// The template copies under the timetable (their ids and links).
QList<fb::Row> copiesUnder(const testsupport::SchoolFixture& school, qint64 typeId)
{
    // The tests read the columns by position: 0 is the object id, 1 the link id. The join gives a
    // row for each link not marked deleted, so a size of one also means that the copy hangs under
    // the timetable only once.
    return school.rows(QStringLiteral("SELECT O.OBJ_ID, L.LINK_ID FROM OBJECTS O JOIN LINKS L ON L.OBJ_ID = O.OBJ_ID "
                                      "WHERE O.TYPE_ID = :T AND L.PARENT_ID = :P AND L.DATE_DEL IS NULL"),
                       {{QStringLiteral("T"), fb::Value(typeId)}, {QStringLiteral("P"), fb::Value(kTimetable)}});
}

} // namespace

class ScheduleCopy : public RecordsOnFixture
{
protected:
    void SetUp() override
    {
        RecordsOnFixture::SetUp();
        // The focused timetable is what the dialogs take as the place of the copy; the tests find
        // its id again in the list queries and in the copy calls.
        Focus(kSchool, kTimetable, kTemplateCaption);
    }

    // Picks the only template the list offers, through the popup.
    static void ChooseTemplate(TScheduleCopyDialog& form)
    {
        // Goes through the real drop-down, so the list query runs and can be checked in the call
        // log. The failure test sets the value with Choose instead.
        TRecordListField* box = form.cbScheduler;
        box->DropDown();
        // Each ASSERT guards the next step: the popup is used only once the box is open, and a
        // node is chosen only if the key was found.
        ASSERT_TRUE(box->IsDroppedDown());
        TListPopupForm* popup = box->ListPopup();
        ASSERT_EQ(popup->VisibleRowCount(), 1);
        const QModelIndex node = popup->NodeOfKey(qlonglong(kTimetable));
        ASSERT_TRUE(node.isValid());
        popup->ChooseNode(node);
    }
};

// The template copy opened in the screen's corner: both copy dialogs open
// centred on their owner's window, wide enough for their captions.
TEST_F(ScheduleCopy, BothDialogsOpenCentredOnTheirOwner)
{
    // Inside the screen, so that Qt needs not shift the dialog into it.
    QWidget owner;
    owner.setGeometry(90, 60, 620, 480);
    owner.show();
    // Held by their common base, so the same checks run over both dialogs.
    std::unique_ptr<TScheduleCopyDialog> dialogs[] = {std::make_unique<TScheduleCopyForm>(&owner, *dm),
                                                      std::make_unique<TSchedulerWeekCopingForm>(&owner, *dm)};
    for (auto& form : dialogs) {
        Record(*form);
        form->show();
        // Both centres are taken with the window frame. The horizontal and vertical distances are
        // added and may reach 4 pixels, which leaves room for rounding: 2 and 2 passes, 3 and 2
        // does not.
        const QPoint off = form->frameGeometry().center() - owner.frameGeometry().center();
        EXPECT_LE(off.manhattanLength(), 4) << form->windowTitle().toStdString() << ": " << off.x() << "," << off.y();
        // A dialog narrower than its layout's wish would cut its captions.
        EXPECT_GE(form->width(), form->layout()->totalSizeHint().width()) << form->windowTitle().toStdString();
        form->close();
    }
}

// Goes from the incomplete dialog to the finished copy on one form, so each step relies on the
// values typed in the step before.
TEST_F(ScheduleCopy, TheTemplateCopyNeedsATemplateAndANameAndMakesTheCopy)
{
    auto form = Make<TScheduleCopyForm>();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Сделать копию шаблона расписания"));
    EXPECT_EQ(form->btnOK->text(), QStringLiteral("Скопировать"));
    // The query text is ready as soon as the form is made, with the timetable's id already put in,
    // before the list is opened.
    EXPECT_EQ(form->Param(0).GetValue(QStringLiteral("RUN_SQL")).toString(),
              QStringLiteral("SELECT * FROM TESSERAN_TYPE_LEVEL(%1,59) ORDER BY OBJ_CAPTION")
                  .arg(kTimetable));

    // A name typed first leaves the template red, and OK says so in words.
    form->edDescription->setText(QStringLiteral("Расписание II полугодия"));
    // The timer's handler is called directly, so the test need not wait for a tick.
    form->ValidationTimerTimer();
    EXPECT_TRUE(form->lciScheduler->HasMandatoryLook());
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(
            os::ModalResult::OK,
            QStringLiteral("Поле \"Расписание (шаблон)\" не заполнено. Заполните его."));
        form->btnOK->click();
        EXPECT_NE(form->result(), TRecordDialog::mrOk);
        // The check stops OK before the server is reached, so no copy exists that would have to be
        // undone.
        EXPECT_TRUE(f.school.calls(QStringLiteral("SCHEDULE_COPY")).isEmpty());
    }
    EXPECT_FALSE(form->lciDescription->HasMandatoryLook());

    ChooseTemplate(*form);
    const auto lists = f.school.calls(QStringLiteral("TESSERAN_TYPE_LEVEL"));
    // One call in a log that was never cleared: making the form runs no list query, and opening
    // the drop-down runs it once.
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists[0].arg(QStringLiteral("OBJ_ID")).toInt64(), kTimetable);
    EXPECT_EQ(lists[0].arg(QStringLiteral("TYPE_ID")).toInt64(), 59);
    EXPECT_EQ(form->cbScheduler->text(), kTemplateCaption);
    EXPECT_EQ(form->GetTemplateID(), QVariant(qlonglong(kTimetable)));
    // Marks and button follow the validation, so it has to run again after the choice before they
    // can be checked.
    form->ValidationTimerTimer();
    EXPECT_TRUE(form->btnOK->isEnabled());
    EXPECT_FALSE(form->lciScheduler->HasMandatoryLook());

    form->btnOK->click();
    EXPECT_EQ(form->result(), TRecordDialog::mrOk);
    const auto copies = f.school.calls(QStringLiteral("SCHEDULE_COPY"));
    ASSERT_EQ(copies.size(), 1);
    // Both ids are the same here because the template chosen is the focused timetable itself; the
    // two arguments still have to be filled separately.
    EXPECT_EQ(copies[0].arg(QStringLiteral("RASP_ID")).toInt64(), kTimetable);
    EXPECT_EQ(copies[0].arg(QStringLiteral("SCHEDULE_TEMPLATE_ID")).toInt64(), kTimetable);
    EXPECT_EQ(copies[0].arg(QStringLiteral("COPY_DESCRIPTION")).toString(), QStringLiteral("Расписание II полугодия"));
    const auto made = copiesUnder(f.school, 59);
    ASSERT_EQ(made.size(), 1);
    // The ids the form hands out are compared with the rows really made, not with the arguments of
    // the call.
    EXPECT_EQ(form->GetCopyID().toLongLong(), made[0][0].toInt64());
    EXPECT_EQ(form->GetLinkID().toLongLong(), made[0][1].toInt64());
    EXPECT_TRUE(calls->isEmpty());
}

TEST_F(ScheduleCopy, TheWeekDialogChecksItsDateAndNoteAndWarnsOncePerDayThatIsNoMonday)
{
    // The default locale belongs to the whole process, so the old one is remembered and set back
    // at the end for the tests that follow.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    auto form = Make<TSchedulerWeekCopingForm>();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Недельная выписка из расписания"));
    EXPECT_EQ(form->btnOK->text(), QStringLiteral("OK"));
    EXPECT_EQ(form->Param(0).GetValue(QStringLiteral("RUN_SQL")).toString(),
              QStringLiteral("SELECT * FROM TESSERAN_TYPE_NOT_LINKED_LIST(3,59,%1) ORDER BY OBJ_CAPTION")
                  .arg(kTimetable));
    ChooseTemplate(*form);
    const auto lists = f.school.calls(QStringLiteral("TESSERAN_TYPE_NOT_LINKED_LIST"));
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists[0].arg(QStringLiteral("MODE")).toInt64(), 3);
    EXPECT_EQ(lists[0].arg(QStringLiteral("OBJ_ID")).toInt64(), kTimetable);

    // dateRed and valid are kept apart because a missing note makes the form invalid without
    // marking the date.
    struct Case
    {
        const char* date;
        const char* note;
        bool valid;
        bool dateRed;
        const char* stored; // record 1's VAL, none: Null
    };
    // "1.9.2025" is completed to "01.09.2025", while "1.9.20" is not read as a date with a short
    // year. In the row without a note the date is still stored, though the form as a whole is not
    // valid.
    const Case cases[] = {
        {"", "Неделя 1", false, true, nullptr},
        {"31.02.2025", "Неделя 1", false, true, nullptr}, // no date
        {"1.9.20", "Неделя 1", false, true, nullptr},     // half typed
        {"1.9.2025", "Неделя 1", true, false, "01.09.2025"}, // day and month of one digit
        {"01.09.2025", "", false, false, "01.09.2025"},   // no note
        {"01.09.2025", "Неделя 1", true, false, "01.09.2025"},
    };
    // All rows run on one form, so each verdict must come from the present texts. The valid date
    // is a Monday, so no warning appears before the prompts are scripted below.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        form->edWeekFromDate->setText(QString::fromUtf8(c.date));
        form->edDescription->setText(QString::fromUtf8(c.note));
        EXPECT_EQ(form->Validate(), c.valid);
        EXPECT_EQ(form->lciWeekFromDate->HasMandatoryLook(), c.dateRed);
        EXPECT_EQ(form->lciDescription->HasMandatoryLook(), QString::fromUtf8(c.note).isEmpty());
        const QVariant stored = form->Param(1).GetValue(QStringLiteral("VAL"));
        if (c.stored)
            EXPECT_EQ(stored.toString(), QString::fromUtf8(c.stored));
        else
            EXPECT_TRUE(VarIsNull(stored));
        // The date the form gives out and the value in record 1 have to agree: both are null or
        // both are set.
        EXPECT_EQ(form->GetWeekStartDate().isNull(), c.stored == nullptr);
    }

    // Wednesday 3 September 2025: one warning naming the day, however often
    // the date is typed again; a half-typed date warns nothing.
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(os::ModalResult::OK);
    // The first text warns. The second is incomplete and stays silent, and the third is the day
    // already warned about, so the one scripted answer is enough.
    for (const char* text : {"03.09.2025", "03.09.202", "03.09.2025"})
        form->edWeekFromDate->setText(QString::fromLatin1(text));
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_EQ(prompts.shown()[0].message.text,
              QStringLiteral("Неделя начнётся в среду, 03.09.2025. Рекомендуем начинать учебную неделю с "
                             "понедельника."));
    EXPECT_EQ(prompts.shown()[0].message.caption, QStringLiteral("Предупреждение"));
    EXPECT_EQ(prompts.shown()[0].message.type, os::MsgType::Warning);
    // A week that starts on a Wednesday is only advised against: the date stays in the box and OK
    // stays enabled.
    form->ValidationTimerTimer();
    EXPECT_TRUE(form->btnOK->isEnabled());
    EXPECT_EQ(form->edWeekFromDate->text(), QStringLiteral("03.09.2025"));

    // A Tuesday typed over the date from the box's start, digit by digit
    // over dates of other days (13.09.2025 on the way): the one warning
    // comes when the box is left, never between two keys.
    form->show();
    form->activateWindow();
    // Without an active window Qt gives the box no focus events, and leaving it could not bring
    // the warning.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->edWeekFromDate->setFocus();
    form->edWeekFromDate->setCursorPosition(0);
    // The digits replace what is there and pass over the dots. From 03.09.2025 the first key gives
    // 13.09.2025 and the second 16.09.2025; the other six write the same month and year again.
    QTest::keyClicks(form->edWeekFromDate, QStringLiteral("16092025"));
    EXPECT_EQ(form->edWeekFromDate->text(), QStringLiteral("16.09.2025"));
    EXPECT_EQ(prompts.shown().size(), 1);
    // The answer has to be scripted before the focus moves, because the warning appears inside
    // that call. The expected text is the weekday, which shows that the final date is named and
    // not the one on the way.
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("вторник"));
    form->edDescription->setFocus();
    EXPECT_EQ(prompts.shown().size(), 2);
    // No further answer is scripted: the Wednesday has had its warning and is expected to come
    // back without another.
    form->edWeekFromDate->setText(QStringLiteral("03.09.2025"));

    form->btnOK->click();
    EXPECT_EQ(form->result(), TRecordDialog::mrOk);
    const auto weeks = f.school.calls(QStringLiteral("SCHEDULE_COPY_ADD"));
    ASSERT_EQ(weeks.size(), 1);
    EXPECT_EQ(weeks[0].arg(QStringLiteral("PERIOD_ID")).toInt64(), kTimetable);
    EXPECT_EQ(weeks[0].arg(QStringLiteral("SCHEDULE_TEMPLATE_ID")).toInt64(), kTimetable);
    // Only the start of the text is compared, so a time after the date does not matter.
    EXPECT_TRUE(weeks[0].arg(QStringLiteral("WEEK_START_DATE")).toString().startsWith(QStringLiteral("2025-09-03")))
        << weeks[0].arg(QStringLiteral("WEEK_START_DATE")).toString().toStdString();
    EXPECT_EQ(weeks[0].arg(QStringLiteral("COPY_DESCRIPTION")).toString(), QStringLiteral("Неделя 1"));
    // Week copies are looked up under type 63, whereas the template copy is found under 59.
    const auto made = copiesUnder(f.school, 63);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(form->GetCopyID().toLongLong(), made[0][0].toInt64());
    QLocale::setDefault(before);
}

// A copy procedure that raises or makes nothing: one message, the dialog
// open with its values, nothing made.
TEST_F(ScheduleCopy, AFailedCopyKeepsTheDialogOpenWithItsInput)
{
    struct Case
    {
        const char* mode;
        QString message;
    };
    // A call that raises shows its own text. One that returns no row has none to show, so the
    // general save error stands in.
    const Case cases[] = {
        {"raise", QStringLiteral("Шаблон занят")},
        {"empty", GetResourceText(QStringLiteral("RES#SAVEOBJERROR"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        for (const bool week : {false, true}) {
            SCOPED_TRACE(week);
            // The text is passed in both modes, yet for "empty" the resource message is expected.
            // The behaviour is armed anew for each dialog, because each makes its own call.
            f.school.setBehaviour(week ? QStringLiteral("SCHEDULE_COPY_ADD") : QStringLiteral("SCHEDULE_COPY"),
                                  QString::fromLatin1(c.mode), QStringLiteral("Шаблон занят"), 1);
            std::unique_ptr<TScheduleCopyDialog> form;
            if (week) {
                // The date box exists only on the week form, so the form is filled through its own
                // type before it moves into the base pointer. The date is a Monday and brings no
                // warning before the prompts are scripted.
                auto w = Make<TSchedulerWeekCopingForm>();
                w->edWeekFromDate->setText(QStringLiteral("01.09.2025"));
                form = std::move(w);
            } else {
                form = Make<TScheduleCopyForm>();
            }
            form->edDescription->setText(QStringLiteral("Копия"));
            // Sets key and caption directly, without opening the list, so the list query plays no
            // part in this test.
            form->cbScheduler->Choose(qlonglong(kTimetable), kTemplateCaption);
            testsupport::ScriptedPrompts prompts;
            prompts.answerMessage(os::ModalResult::OK);
            form->btnOkClick();
            // Exactly one message: the failure must not be reported once by the call and again by
            // the dialog.
            ASSERT_EQ(prompts.shown().size(), 1);
            EXPECT_EQ(prompts.shown()[0].message.text, c.message);
            EXPECT_EQ(prompts.shown()[0].message.caption, GetResourceText(QStringLiteral("RES#ERRORCAPTION")));
            EXPECT_NE(form->result(), TRecordDialog::mrOk);
            EXPECT_EQ(form->edDescription->text(), QStringLiteral("Копия"));
            EXPECT_EQ(form->GetTemplateID(), QVariant(qlonglong(kTimetable)));
            // With no copy made, the form must not hand out an id, and the database is asked as
            // well for the type this dialog would have made.
            EXPECT_TRUE(VarIsNull(form->GetCopyID()));
            EXPECT_TRUE(copiesUnder(f.school, week ? 63 : 59).isEmpty());
        }
    }
}
