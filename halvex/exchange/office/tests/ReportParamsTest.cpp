// The report parameter editors and the parameters dialog offscreen, on the
// school fixture (list 30 "Пол", queries over RDB$DATABASE for the object
// lists).

#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/exchange/editors/ListPopupFormUnit.h"
#include "halvex/exchange/office/ReportParamsFormUnit.h"
#include "halvex/exchange/office/VelmorParamEditor.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace velmor;
using namespace testsupport::school;

namespace {

// Drives the report parameters dialog and its single editors offscreen, without building a report.
// A helper fills a parameter record, AddParamEditor or SetParam turns it into an editor, typed
// keys or setText change the field, and the result is read back through GetParam or CollectValues.
// The state of OK is worked out on a timer tick, so the tests run that tick by hand after a change
// and before they look at the button. List parameters get their rows either from a query in the
// record or from a list of the school fixture, which is why the tests share a fixture with a
// database host.
const QString kPupils = QStringLiteral("SELECT 1042 AS OBJ_ID, 'Иванов' AS OBJ_CAPTION FROM RDB$DATABASE "
                                       "UNION ALL SELECT 1043, 'Петров' FROM RDB$DATABASE");
// The false condition keeps the columns of the query above but yields no row, so the list is empty
// because there is nothing to offer and not because its query fails.
const QString kNoPupils = QStringLiteral("SELECT 1042 AS OBJ_ID, 'Иванов' AS OBJ_CAPTION FROM RDB$DATABASE "
                                         "WHERE 1 = 0");

// Holds the database host and a temporary folder for the geometry file. The destructor's body runs
// before the members go, so the geometry file name is reset while iniDir still exists.
struct ReportParamsOnFixture : ::testing::Test
{
    browsertest::HostOnFixture f;
    QTemporaryDir iniDir;

    // The members are built before this body runs, so the folder is there when its path is taken.
    // The name is set through a free function and outlives the form, hence the reset in the
    // destructor.
    ReportParamsOnFixture() { SetGeometryFileName(iniDir.filePath(QStringLiteral("tesseran.ini"))); }
    ~ReportParamsOnFixture() override { SetGeometryFileName({}); }

    // Fills the caller's record in place and returns that same record, so a call can stand inside
    // AddParamEditor or SetParam. VAL defaults to an empty text, while the other optional fields
    // default to null; a test that wants a null VAL has to pass it, as SEX does below.
    static TAssociativeArray& param(TAssociativeArray& r, int kind, const QString& name, const QVariant& val = QString(),
                                    const QVariant& listvalId = VarNull(), const QVariant& runSql = VarNull(),
                                    const QVariant& listId = VarNull())
    {
        r.SetValue(QStringLiteral("VAL"), val);
        r.SetValue(QStringLiteral("LISTVAL_ID"), listvalId);
        // The same id goes into every record made here, so parameters of one form differ by
        // PARAM_NAME and not by PARAM_ID.
        r.SetValue(QStringLiteral("PARAM_ID"), 913);
        r.SetValue(QStringLiteral("PARAM_TYPE"), kind);
        r.SetValue(QStringLiteral("RUN_SQL"), runSql);
        r.SetValue(QStringLiteral("LIST_ID"), listId);
        // The caption is the name in lower case, so that a test can tell which of the two was
        // used: PUPIL_ID has to appear as "pupil_id:" on its label.
        r.SetValue(QStringLiteral("PARAM_CAPTION"), name.toLower());
        r.SetValue(QStringLiteral("PARAM_NAME"), name);
        return r;
    }

    // Calls the timer's handler directly instead of waiting for it. This also works for a form
    // that was not shown, whose timer does not run.
    static bool okEnabled(TReportParamsForm& form)
    {
        form.EventTimerTimer();
        return form.btnOK->isEnabled();
    }
};

// Keys are sent one at a time, so a refused character is dropped and the next one is still tried:
// "1a2" leaves "12" and not "1".
TEST_F(ReportParamsOnFixture, EditorsTakeWhatTheirKindAllows)
{
    // Typed keys against each editor's mask: what the field holds after.
    struct Case
    {
        const char* what;
        int kind;
        // For the kinds used here RUN_SQL carries a regular expression that the text must match;
        // for kind 13 in the other tests the same field carries a query.
        QVariant runSql;
        QString typed;
        QString held;
    };
    // Under [a-c]{1,3} the keys "1abcd" leave "abc": 1 is no allowed letter and d would be a
    // fourth one. Under [0-9]{2}-[0-9]{2} the keys "12345" leave "12", because after two digits
    // only the hyphen fits, so 3, 4 and 5 are each refused.
    const Case cases[] = {
        {"ten digits", 1, VarNull(), QStringLiteral("12345678901"), QStringLiteral("1234567890")},
        {"no letters in an integer", 1, VarNull(), QStringLiteral("1a2"), QStringLiteral("12")},
        {"a real number", 2, VarNull(), QStringLiteral("123.4567891"), QStringLiteral("123.456789")},
        {"a real number's own mask gives way", 2, QStringLiteral("[a-c]{1,3}"), QStringLiteral("1abcd"),
         QStringLiteral("abc")},
        {"an integer's too", 1, QStringLiteral("[0-9]{2}-[0-9]{2}"), QStringLiteral("12345"), QStringLiteral("12")},
        {"free text", 8, VarNull(), QStringLiteral("any text 1"), QStringLiteral("any text 1")},
        {"text under a mask", 8, QStringLiteral("[A-Z]+"), QStringLiteral("ABc"), QStringLiteral("AB")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new form for each case, so that Editor(0) is the editor of this case and its field
        // starts empty.
        TReportParamsForm form(nullptr, nullptr);
        TAssociativeArray r;
        form.AddParamEditor(param(r, c.kind, QStringLiteral("N"), QString(), VarNull(), c.runSql));
        // Fatal, because the next line takes the editor at index 0.
        ASSERT_EQ(form.EditorCount(), 1);
        auto* edit = qobject_cast<QLineEdit*>(form.Editor(0)->Control());
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(255, 255, 240));
        QTest::keyClicks(edit, c.typed);
        EXPECT_EQ(edit->text(), c.held);
    }
}

// Uses the editors on their own, without a form: SetParam loads a record into the field, and
// GetParam writes the field's state back and returns the record.
TEST_F(ReportParamsOnFixture, EditorsReadAndWriteTheirRecords)
{
    // A date that does not read leaves the editor empty and without value.
    TAssociativeArray garbage;
    TVelmorDateEditor date;
    date.SetParam(param(garbage, 4, QStringLiteral("D"), QStringLiteral("garbage")));
    EXPECT_EQ(date.text(), QString());
    EXPECT_FALSE(date.IsDataIntered());
    TAssociativeArray dated;
    // The same editor takes a second record, so the failed date before it must leave nothing
    // behind.
    date.SetParam(param(dated, 4, QStringLiteral("D"), QStringLiteral("01.09.2010")));
    EXPECT_TRUE(date.IsDataIntered());
    date.setText(QStringLiteral("02.09.2010"));
    EXPECT_EQ(date.GetParam().GetValue(QStringLiteral("VAL")).toString(), QStringLiteral("02.09.2010"));
    // The text has the shape of a date, but February has no 31st day, so the editor must check the
    // calendar and not just the digits.
    date.setText(QStringLiteral("31.02.2010"));
    EXPECT_FALSE(date.IsDataIntered());

    // A kind 13 list that offers nothing: read-only, no popup.
    TAssociativeArray none;
    TVelmorListParamEditor empty;
    empty.SetParam(param(none, 13, QStringLiteral("PUPIL_ID"), QString(), VarNull(), kNoPupils));
    EXPECT_TRUE(empty.isReadOnly());
    EXPECT_FALSE(empty.HasPopup());
    TAssociativeArray some;
    TVelmorListParamEditor pupils;
    pupils.SetParam(param(some, 13, QStringLiteral("PUPIL_ID"), QString(), VarNull(), kPupils));
    // The field is read-only with rows too, so only HasPopup tells a filled list from an empty
    // one.
    EXPECT_TRUE(pupils.isReadOnly());
    EXPECT_TRUE(pupils.HasPopup());

    // An emptied text editor asks for deletion and keeps the old VAL.
    TAssociativeArray old;
    TVelmorTextParamEditor text;
    text.SetParam(param(old, 8, QStringLiteral("T"), QStringLiteral("старое")));
    EXPECT_EQ(text.text(), QStringLiteral("старое"));
    text.clear();
    EXPECT_FALSE(text.IsDataIntered());
    const TAssociativeArray& written = text.GetParam();
    // GetParam marks the record through DELETE_ME instead of writing an empty VAL, so code that
    // reads the record has to look at the mark before it uses VAL.
    EXPECT_EQ(written.GetValue(QStringLiteral("DELETE_ME")).toInt(), 1);
    EXPECT_EQ(written.GetValue(QStringLiteral("VAL")).toString(), QStringLiteral("старое"));
}

// Covers the way from records to query values. A name ending in "_ID" gives two entries, the key
// under the full name and the text under the name without the ending: PUPIL_ID becomes 1042 and
// PUPIL becomes "Иванов".
TEST_F(ReportParamsOnFixture, ValuesGoToTheQueriesByParameterName)
{
    TReportParamsForm form(nullptr, nullptr);
    TAssociativeArray pupil, sex, form7, date, number, real, unknown;
    form.AddParamEditor(param(pupil, 13, QStringLiteral("PUPIL_ID"), QStringLiteral("Иванов"), 1042, kPupils));
    form.AddParamEditor(param(sex, 6, QStringLiteral("SEX"), VarNull(), VarNull(), VarNull(), 30));
    form.AddParamEditor(param(form7, 7, QStringLiteral("FORM"), QStringLiteral("5А"), VarNull(), VarNull(), 30));
    form.AddParamEditor(param(date, 4, QStringLiteral("DATE_FROM")));
    form.AddParamEditor(param(number, 1, QStringLiteral("N")));
    form.AddParamEditor(param(real, 2, QStringLiteral("R")));
    // Kind 9 gets no editor but stays among the parameters, hence six editors for seven records.
    // It is added last, so the editor indexes below still match the order of adding.
    form.AddParamEditor(param(unknown, 9, QStringLiteral("ONLY_CHOSEN")));
    EXPECT_EQ(form.EditorCount(), 6);
    EXPECT_EQ(form.Params().GetCount(), 7);
    // Each editor under its caption.
    const QList<QLabel*> captions = form.lcgParams->findChildren<QLabel*>();
    ASSERT_EQ(captions.size(), 6);
    EXPECT_EQ(captions.first()->text(), QStringLiteral("pupil_id:"));

    // Two editors start with a value, PUPIL_ID and FORM; the other four are empty and keep OK off.
    EXPECT_FALSE(okEnabled(form));
    auto* sexEdit = static_cast<TVelmorListParamEditor*>(form.Editor(1));
    // The popup is opened and a node chosen by its key, the way a user picks, instead of writing
    // the text into the field.
    sexEdit->DropDown();
    sexEdit->ListPopup()->ChooseNode(sexEdit->ListPopup()->NodeOfKey(kFemale));
    EXPECT_EQ(sexEdit->text(), QStringLiteral("Женский"));
    static_cast<QLineEdit*>(form.Editor(3)->Control())->setText(QStringLiteral("01.09.2010"));
    static_cast<QLineEdit*>(form.Editor(4)->Control())->setText(QStringLiteral("42"));
    static_cast<QLineEdit*>(form.Editor(5)->Control())->setText(QStringLiteral("2.5"));
    EXPECT_TRUE(okEnabled(form));

    TAssociativeArray values;
    // An entry that was there before shows that CollectValues adds to the array and does not empty
    // it first.
    values.SetValue(QStringLiteral("KEPT"), 1);
    form.CollectValues(values);
    EXPECT_EQ(values.GetValue(QStringLiteral("PUPIL_ID")).toLongLong(), 1042);
    EXPECT_EQ(values.GetValue(QStringLiteral("PUPIL")).toString(), QStringLiteral("Иванов"));
    // Names without "_ID" hand over the text only.
    EXPECT_EQ(values.GetValue(QStringLiteral("SEX")).toString(), QStringLiteral("Женский"));
    EXPECT_EQ(values.GetValue(QStringLiteral("FORM")).toString(), QStringLiteral("5А"));
    EXPECT_FALSE(values.HasKey(QStringLiteral("FORM_ID")));
    const QVariant d = values.GetValue(QStringLiteral("DATE_FROM"));
    // The date goes out as a QDate and not as the text that was typed, so a query gets a real date
    // value.
    EXPECT_EQ(d.typeId(), QMetaType::QDate);
    EXPECT_EQ(d.toDate(), QDate(2010, 9, 1));
    EXPECT_EQ(values.GetValue(QStringLiteral("N")).toString(), QStringLiteral("42"));
    EXPECT_EQ(values.GetValue(QStringLiteral("R")).toString(), QStringLiteral("2.5"));
    EXPECT_FALSE(values.HasKey(QStringLiteral("ONLY_CHOSEN")));
    EXPECT_EQ(values.GetValue(QStringLiteral("KEPT")).toInt(), 1);

    // Clearing any editor, the list editor too, disables OK at the next tick.
    for (int i = 0; i < form.EditorCount(); ++i) {
        SCOPED_TRACE(i);
        auto* edit = static_cast<QLineEdit*>(form.Editor(i)->Control());
        const QString before = edit->text();
        edit->setText(QString());
        EXPECT_FALSE(okEnabled(form));
        // Only the text is put back, without choosing from the popup again, and that is enough for
        // the list editors to count as filled.
        edit->setText(before);
        EXPECT_TRUE(okEnabled(form));
    }
}

// A text the mask only begins is no value: OK stays off, a press on it
// does not close the dialog, and the whole value is what the report gets.
TEST_F(ReportParamsOnFixture, AnIncompleteMaskedValueKeepsOkOff)
{
    TReportParamsForm form(nullptr, nullptr);
    TAssociativeArray code;
    form.AddParamEditor(param(code, 1, QStringLiteral("CODE"), QString(), VarNull(), QStringLiteral("[0-9]{2}-[0-9]{2}")));
    // The form must be visible here, or the later check that the refused press left it open would
    // mean nothing.
    form.show();
    auto* edit = static_cast<QLineEdit*>(form.Editor(0)->Control());
    QTest::keyClicks(edit, QStringLiteral("12-3"));
    EXPECT_EQ(edit->text(), QStringLiteral("12-3"));
    EXPECT_FALSE(form.Editor(0)->IsDataIntered());
    EXPECT_FALSE(okEnabled(form));
    // Enabled a moment ago, refused at the press.
    form.btnOK->setEnabled(true);
    // click() does nothing on a disabled button, which is why the button was switched on by hand.
    // The press must check the values itself, since the last tick may be older than the last
    // change.
    form.btnOK->click();
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.btnOK->isEnabled());

    // The fifth character completes the mask, "12-3" becoming "12-34", and the same field now
    // counts as filled.
    QTest::keyClicks(edit, QStringLiteral("4"));
    EXPECT_TRUE(okEnabled(form));
    form.btnOK->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    TAssociativeArray values;
    form.CollectValues(values);
    EXPECT_EQ(values.GetValue(QStringLiteral("CODE")).toString(), QStringLiteral("12-34"));
}

// Checks the dialog's size and its timer. Heights are compared with one another and with the
// font's line spacing instead of fixed numbers, because fonts differ between machines.
TEST_F(ReportParamsOnFixture, TheDialogFitsItsContent)
{
    // No parameters at all; only one of a kind without editor: OK at once.
    TReportParamsForm empty(nullptr, nullptr);
    EXPECT_FALSE(empty.HasParams());
    TReportParamsForm chosenOnly(nullptr, nullptr);
    TAssociativeArray r9;
    chosenOnly.AddParamEditor(param(r9, 9, QStringLiteral("X")));
    EXPECT_TRUE(chosenOnly.HasParams());
    EXPECT_EQ(chosenOnly.EditorCount(), 0);
    // There is no field to wait for, so the first tick already enables OK.
    EXPECT_TRUE(okEnabled(chosenOnly));

    TReportParamsForm form(nullptr, nullptr);
    form.SetCaption(QStringLiteral("Построить отчет: Список класса"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Построить отчет: Список класса"));
    form.SetHintText(QStringLiteral("Школа"));
    const int shortHint = form.height();
    form.SetHintText(QStringLiteral("Образовательное учреждение / ").repeated(20));
    const int longHint = form.height();
    // The repeated text is 580 characters long and must wrap, so the memo has to grow by more than
    // two lines for it to be readable.
    EXPECT_GT(longHint, shortHint + 2 * form.HintMemo->fontMetrics().lineSpacing());
    TAssociativeArray r;
    form.AddParamEditor(param(r, 8, QStringLiteral("T")));
    EXPECT_GT(form.height(), longHint);
    // No room below the buttons.
    form.show();
    EXPECT_LE(form.height() - form.btnOK->geometry().bottom(), 30);
    EXPECT_EQ(form.width(), 479);
    // Showing the form starts the timer and hiding it stops it, so a hidden dialog does not go on
    // checking its fields.
    EXPECT_TRUE(form.EventTimer->isActive());
    form.hide();
    EXPECT_FALSE(form.EventTimer->isActive());
}

// Keys typed one by one, as a keyboard with the Russian layout gives them.
void typeKeys(QWidget* w, const QString& text)
{
    // The key code is 0 and the letter travels in the event's text, which is what a line edit
    // inserts. sendEvent delivers before it returns, so an event on the stack is enough.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

// The dialog opens with its first field focused: the first keys typed go
// into it (a text, and a list's field alike).
TEST_F(ReportParamsOnFixture, TheFirstFieldTakesTheFirstKeys)
{
    for (const int kind : {8, 6}) {
        SCOPED_TRACE(kind);
        TReportParamsForm form(nullptr, nullptr);
        form.SetHintText(QStringLiteral("Школа"));
        TAssociativeArray first, second;
        form.AddParamEditor(param(first, kind, QStringLiteral("FIRST"), QString(), VarNull(), VarNull(), 30));
        form.AddParamEditor(param(second, 8, QStringLiteral("SECOND")));
        form.show();
        // Qt reports a focus widget only for an active window, so the test waits for activation
        // before it asks.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QWidget* field = form.Editor(0)->Control();
        // The focus may sit on a child of the editor's control, so an inner widget is accepted
        // too.
        EXPECT_TRUE(focused == field || field->isAncestorOf(focused))
            << focused->metaObject()->className() << " " << focused->objectName().toStdString();
        // Letters are typed only into the text field; for the list it is enough that the focus is
        // in it.
        if (kind == 8) {
            typeKeys(focused, QStringLiteral("Иванов"));
            EXPECT_EQ(static_cast<QLineEdit*>(field)->text(), QStringLiteral("Иванов"));
        }
    }
}

} // namespace

// OK stays grey while a value cannot be taken, and the dialog says why in
// words beside it: an impossible day is no date, an empty box is to be
// filled; a date takes the words away.
TEST_F(ReportParamsOnFixture, AGreyOkSaysWhy)
{
    TReportParamsForm form(nullptr, nullptr);
    TAssociativeArray start;
    param(start, 4, QStringLiteral("DATE_FROM"));
    // Replaces the lower-case caption set by param, and does so before the editor is made, because
    // the messages checked below quote this caption.
    start.SetValue(QStringLiteral("PARAM_CAPTION"), QStringLiteral("Дата начала"));
    form.AddParamEditor(start);
    form.show();
    auto* date = qobject_cast<QLineEdit*>(form.Editor(0)->Control());
    ASSERT_NE(date, nullptr);
    // The tick has to run before the label is read, as it sets both the button and the words
    // beside it.
    EXPECT_FALSE(okEnabled(form));
    EXPECT_EQ(form.lblRefusal->text(), QStringLiteral("Поле \"Дата начала\" не заполнено. Введите дату в виде ДД.ММ.ГГГГ."));
    // setText is not held back by a validator, so a day that does not exist reaches the field and
    // the message can be checked.
    date->setText(QStringLiteral("31.02.2027"));
    EXPECT_FALSE(okEnabled(form));
    EXPECT_TRUE(form.lblRefusal->isVisible());
    EXPECT_EQ(form.lblRefusal->text(),
              QStringLiteral("\"31.02.2027\" не является датой для поля \"Дата начала\": такого дня нет, в феврале 2027 "
                             "года 28 дней. Введите дату в виде ДД.ММ.ГГГГ."));
    // The button's tool tip repeats the label, so the reason can also be read on the grey button
    // itself.
    EXPECT_EQ(form.btnOK->toolTip(), form.lblRefusal->text());
    date->setText(QStringLiteral("28.02.2027"));
    EXPECT_TRUE(okEnabled(form));
    EXPECT_FALSE(form.lblRefusal->isVisible());
}
