// The date and time editor on a framework host (the connector's formats),
// and the date field it is built on.

#include "EditorTestSupport.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/exchange/editors/EditDateTimeFormEditUnit.h"
#include "halvex/exchange/editors/NullableTimeEdit.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCalendarWidget>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace velmor;
using editortest::Record;

namespace {

const QString kVal = QStringLiteral("VAL");

struct DateTimeEditorTest : ::testing::Test
{
    browsertest::HostOnFixture f;
    testsupport::ScriptedPrompts prompts;
    QTemporaryDir iniDir;

    DateTimeEditorTest() { SetGeometryFileName(iniDir.filePath(QStringLiteral("tesseran.ini"))); }
    ~DateTimeEditorTest() override
    {
        SetGeometryFileName({});
        EXPECT_TRUE(prompts.allAnswered());
    }

    std::unique_ptr<TEditDateTimeFormEdit> editor(TAssociativeArray& record)
    {
        auto form = std::make_unique<TEditDateTimeFormEdit>();
        form->SetParameter(record);
        return form;
    }
};

} // namespace

// The editor reads a typed date by the rule of every date box: a date in
// the interchange form is taken, anything else is refused in words naming
// the field, on the red line below it before OK and again at OK, and the
// editor stays on what was typed.
TEST_F(DateTimeEditorTest, ATypedDateIsTakenOrRefusedInWordsAndTheEditorStaysOnWhatWasTyped)
{
    struct Case
    {
        QString typed;
        QString shown;
        QString stored;  // empty: refused
        QString message; // the refusal, on the red line and at OK
    };
    const QString asked = QStringLiteral(" Введите дату в виде ДД.ММ.ГГГГ.");
    const Case cases[] = {
        {"31.12.1899", "31.12.1899", {},
         "В поле \"Дата рождения\" дата раньше 01.01.1900. Введите дату не раньше 01.01.1900 в виде ДД.ММ.ГГГГ."},
        {"01.01.1900", "01.01.1900", "01.01.1900", {}},
        {"1.1.1900", "1.1.1900", "01.01.1900", {}},
        {"2024-01-01", "01.01.2024", "01.01.2024", {}},
        {"31.02.2011", "31.02.2011", {},
         "\"31.02.2011\" не является датой для поля \"Дата рождения\": такого дня нет, в феврале 2011 года 28 дней."
             + asked},
        {"29.02.2023", "29.02.2023", {},
         "\"29.02.2023\" не является датой для поля \"Дата рождения\": такого дня нет, в феврале 2023 года 28 дней."
             + asked},
        {"1.1.24", "1.1.24", {},
         "\"1.1.24\" не является датой для поля \"Дата рождения\": год пишется четырьмя цифрами." + asked},
        {"", "", {}, "Поле \"Дата рождения\" не заполнено." + asked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        auto r = Record({{"PARAM_TYPE", 4}, {"PARAM_CAPTION", "Дата рождения"}, {"VAL", "12.03.2014"}});
        const auto form = editor(*r);
        EXPECT_EQ(form->DateEdit->text(), QStringLiteral("12.03.2014"));
        EXPECT_FALSE(form->lblRefusal->isVisibleTo(form.get()));
        form->DateEdit->clear();
        QTest::keyClicks(form->DateEdit, c.typed);
        ASSERT_EQ(form->DateEdit->text(), c.shown);
        // The field is not being typed in (the editor is not shown): each
        // text is an entered one, and the red line says why before OK.
        if (!c.typed.isEmpty()) {
            EXPECT_EQ(form->lblRefusal->isVisibleTo(form.get()), !c.message.isEmpty());
            EXPECT_EQ(form->lblRefusal->text(), c.message);
        }
        if (!c.message.isEmpty())
            prompts.answerMessage(os::ModalResult::OK, c.message);
        form->btnOkClick();
        if (c.message.isEmpty()) {
            EXPECT_EQ(form->result(), TObjectParamEditorForm::mrOk);
            EXPECT_EQ(r->GetValue(kVal).toString(), c.stored);
        } else {
            EXPECT_NE(form->result(), TObjectParamEditorForm::mrOk);
            EXPECT_EQ(form->DateEdit->text(), c.shown);
            EXPECT_EQ(form->lblRefusal->text(), c.message);
            EXPECT_EQ(r->GetValue(kVal).toString(), QStringLiteral("12.03.2014"));
            EXPECT_FALSE(r->HasKey(QStringLiteral("REAL_VAL")));
        }
    }
}

TEST_F(DateTimeEditorTest, EachKindShowsItsFieldsAndStoresInTheConnectorsFormats)
{
    TVelmorDMConnector& connector = f.host->Connector();

    // Kind 3: the deleted value in both fields; date, one blank, time.
    auto both = Record({{"PARAM_TYPE", 3},
                        {"PARAM_CAPTION", "Дата и время зачисления"},
                        {"VAL", "12.03.2014 08:30:00"},
                        {"DEL_VAL", "01.09.2013 09:15"}});
    auto form = editor(*both);
    EXPECT_EQ(form->GetCaptionText(), QStringLiteral("Дата и время зачисления (дата и время):"));
    EXPECT_FALSE(form->lciDate->isHidden());
    EXPECT_FALSE(form->lciTime->isHidden());
    EXPECT_EQ(form->DateEdit->date(), QDate(2013, 9, 1));
    EXPECT_EQ(form->TimeEdit->time(), QTime(9, 15));
    form->DateEdit->setDate(QDate(2013, 9, 2));
    form->TimeEdit->setTime(QTime(10, 5));
    form->btnOkClick();
    EXPECT_EQ(form->result(), TObjectParamEditorForm::mrOk);
    EXPECT_EQ(both->GetValue(kVal).toString(),
              connector.DateToText(QDate(2013, 9, 2)) + u' ' + connector.TimeToText(QTime(10, 5)));
    EXPECT_EQ(both->GetValue(kVal).toString(), QStringLiteral("02.09.2013 10:05:00"));

    // Kind 4 does not look at the deleted value.
    auto date = Record({{"PARAM_TYPE", 4}, {"PARAM_CAPTION", "Дата рождения"}, {"VAL", "12.03.2014"},
                        {"DEL_VAL", "01.09.2013"}});
    form = editor(*date);
    EXPECT_EQ(form->GetCaptionText(), QStringLiteral("Дата рождения (дата):"));
    EXPECT_TRUE(form->lciTime->isHidden());
    EXPECT_EQ(form->DateEdit->date(), QDate(2014, 3, 12));

    // Kind 5: no date field and no date test, whatever the date field holds.
    auto time = Record({{"PARAM_TYPE", 5}, {"PARAM_CAPTION", "Время прихода"}, {"VAL", "08:30:00"},
                        {"DEL_VAL", "09:00:00"}});
    form = editor(*time);
    EXPECT_EQ(form->GetCaptionText(), QStringLiteral("Время прихода (время):"));
    EXPECT_TRUE(form->lciDate->isHidden());
    EXPECT_EQ(form->TimeEdit->time(), QTime(8, 30));
    EXPECT_TRUE(form->DateEdit->text().isEmpty());
    form->TimeEdit->setTime(QTime(7, 45));
    form->btnOkClick();
    EXPECT_EQ(form->result(), TObjectParamEditorForm::mrOk);
    EXPECT_EQ(time->GetValue(kVal).toString(), connector.TimeToText(QTime(7, 45)));

    // A stored value that is no date leaves the field empty; OK stays off.
    auto broken = Record({{"PARAM_TYPE", 3}, {"PARAM_CAPTION", "Дата"}, {"VAL", "когда-то"}});
    form = editor(*broken);
    EXPECT_TRUE(form->DateEdit->text().isEmpty());
    EXPECT_FALSE(form->btnOk->isEnabled());
}

TEST(NullableDateEdit, TakesOnlyDateTextsMayStayEmptyAndOpensItsCalendarOnDown)
{
    NullableDateEdit edit;
    edit.setMinimumDate(QDate(1900, 1, 1));
    // Characters no date holds are shown as typed, never dropped: the text
    // is then no date, to be refused by name.
    QTest::keyClicks(&edit, QStringLiteral("1a2.03,.2020x9"));
    EXPECT_EQ(edit.text(), QStringLiteral("1a2.03,.2020x9"));
    EXPECT_FALSE(edit.hasDate());
    edit.clear();
    QTest::keyClicks(&edit, QStringLiteral("12.03.2020"));
    EXPECT_EQ(edit.date(), QDate(2020, 3, 12));
    edit.clear();
    EXPECT_FALSE(edit.hasDate());
    EXPECT_TRUE(edit.hasAcceptableInput());

    edit.setDate(QDate(2001, 5, 4));
    edit.show();
    QTest::keyClick(&edit, Qt::Key_Down);
    QCalendarWidget* calendar = edit.calendar();
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->selectedDate(), QDate(2001, 5, 4));
    EXPECT_EQ(calendar->minimumDate(), QDate(1900, 1, 1));
    emit calendar->clicked(QDate(2001, 6, 7));
    EXPECT_EQ(edit.text(), QStringLiteral("07.06.2001"));
    EXPECT_EQ(edit.calendar(), nullptr);
}

// Digits take the separators of any format of digit fields; a box reached by
// the program's focus is typed anew, and in a full box a digit replaces the
// one at the cursor, stepping over a separator.
TEST(NullableDateEdit, DigitsTakeTheFormatsSeparatorsAndAFullBoxIsTypedOver)
{
    const std::pair<QString, QString> formats[] = {{"MM/dd/yyyy", "12/31/2027"}, {"yyyy-MM-dd", "2027-12-31"}};
    for (const auto& [format, shown] : formats) {
        NullableDateEdit edit;
        edit.setDisplayFormat(format);
        QTest::keyClicks(&edit, format.startsWith(u'y') ? QStringLiteral("20271231") : QStringLiteral("12312027"));
        EXPECT_EQ(edit.text(), shown);
        EXPECT_EQ(edit.date(), QDate(2027, 12, 31));
    }

    NullableDateEdit edit;
    edit.setDate(QDate(2026, 12, 16));
    edit.show();
    edit.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));
    edit.setFocus();
    EXPECT_EQ(edit.selectedText(), QStringLiteral("16.12.2026"));
    edit.setCursorPosition(0);
    QTest::keyClicks(&edit, QStringLiteral("05"));
    EXPECT_EQ(edit.text(), QStringLiteral("05.12.2026"));
    QTest::keyClicks(&edit, QStringLiteral("0"));
    EXPECT_EQ(edit.text(), QStringLiteral("05.02.2026"));
    EXPECT_EQ(edit.date(), QDate(2026, 2, 5));

    // The drop-down button opens the calendar on the box's date.
    edit.addCalendarButton();
    auto* button = edit.findChild<QAction*>(QStringLiteral("actCalendar"));
    ASSERT_NE(button, nullptr);
    button->trigger();
    ASSERT_NE(edit.calendar(), nullptr);
    EXPECT_EQ(edit.calendar()->selectedDate(), QDate(2026, 2, 5));
}

TEST(NullableTimeEdit, TakesHoursAndMinutesOrNothing)
{
    struct Case
    {
        QString typed;
        QString shown;
        QTime time; // null: no time
    };
    const Case cases[] = {
        {"", "", {}},
        {"0745", "07:45", QTime(7, 45)},
        {"7:05", "7:05", QTime(7, 5)},
        {"12:3", "12:3", {}},
        {"1a2:3x0", "12:30", QTime(12, 30)},
        {"25:00", "25:00", {}},
        {"12:30:15", "12:30", QTime(12, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        NullableTimeEdit edit;
        QTest::keyClicks(&edit, c.typed);
        EXPECT_EQ(edit.text(), c.shown);
        EXPECT_EQ(edit.time(), c.time);
        EXPECT_EQ(edit.hasTime(), c.time.isValid());
    }
    NullableTimeEdit edit;
    edit.setTime(QTime(9, 5));
    EXPECT_EQ(edit.text(), QStringLiteral("09:05"));
    edit.setTime({});
    EXPECT_TRUE(edit.text().isEmpty());
}
