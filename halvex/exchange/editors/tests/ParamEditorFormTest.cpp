// The editor dialog's shared steps (OK, the timer, the hint, the stored
// position) and the numeric editor, offscreen.

#include "EditorTestSupport.h"
#include "halvex/exchange/editors/EditIntFormUnit.h"
#include "halvex/exchange/editors/ParamEditorSteps.h"
#include "platform/os/IniFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace velmor;
using editortest::Record;

namespace {

const QString kVal = QStringLiteral("VAL");

struct ParamEditorFormTest : ::testing::Test
{
    editortest::EditorResources resources;
    testsupport::ScriptedPrompts prompts;

    ~ParamEditorFormTest() override { EXPECT_TRUE(prompts.allAnswered()); }
};

// A numeric editor on a record.
std::unique_ptr<TEditIntForm> intEditor(TAssociativeArray& record)
{
    auto form = std::make_unique<TEditIntForm>();
    form->SetParameter(record);
    return form;
}

} // namespace

TEST(ParamEditorSteps, OkWritesTheTrimmedValueAndAnEmptyOneAsksForDeletion)
{
    struct Case
    {
        QVariant edited;
        QString val;
        bool deleteMe;
    };
    const Case cases[] = {
        {"4.75", "4.75", false},
        {"  4.75 \t", "4.75", false},
        {"\r\n Иванов\x01", "Иванов", false},
        {"a  b", "a  b", false}, // only the ends
        {"   ", "старое", true},
        {"\t\n", "старое", true},
        {"", "старое", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edited.toString().toStdString());
        auto r = Record({{"VAL", c.edited}});
        FinishEditedValue(*r, QStringLiteral("старое"));
        EXPECT_EQ(r->GetValue(QStringLiteral("REAL_VAL")), c.edited);
        EXPECT_EQ(r->GetValue(kVal).toString(), c.val);
        EXPECT_EQ(r->HasKey(QStringLiteral("DELETE_ME")), c.deleteMe);
        if (c.deleteMe) {
            EXPECT_EQ(r->GetValue(QStringLiteral("DELETE_ME")).toInt(), 1);
        }
    }

    // CHANGED, whatever it holds, enables OK.
    EXPECT_FALSE(ParamEditorOkEnabled(*Record({}), false));
    EXPECT_TRUE(ParamEditorOkEnabled(*Record({}), true));
    for (const QVariant& changed : {QVariant(false), QVariant(0), QVariant(), QVariant(QString())})
        EXPECT_TRUE(ParamEditorOkEnabled(*Record({{"CHANGED", changed}}), false));
}

TEST(ParamEditorSteps, NumericTextAndDefaultMasks)
{
    EXPECT_EQ(NumericEditorText(2, QStringLiteral("12,5")), QStringLiteral("12.5"));
    EXPECT_EQ(NumericEditorText(2, QStringLiteral("1,2,3")), QStringLiteral("1.2,3"));
    EXPECT_EQ(NumericEditorText(1, QStringLiteral("12,5")), QStringLiteral("12,5"));
    EXPECT_EQ(DefaultNumericMask(1), QStringLiteral("\\d{1,10}"));
    EXPECT_EQ(DefaultNumericMask(2), QStringLiteral("(\\d{1,10}\\.{1}\\d{0,6}|\\d{1,10})"));
}

TEST_F(ParamEditorFormTest, TheDefaultMasksKeepTheInputNumeric)
{
    struct Case
    {
        int kind;
        QString keys;
        QString text;
        bool accepted;
    };
    const Case cases[] = {
        {1, "1234567890", "1234567890", true},
        {1, "12345678901", "1234567890", true},
        {1, "-5", "5", true},
        {1, "12.5", "12.5", false}, // a whole number: the point stands, refused
        {1, "12,3", "12,3", false},
        {1, "1x2,", "12,", false},
        {2, "12", "12", true},
        {2, "12.5", "12.5", true},
        {2, "-12.5", "12.5", true},
        {2, "12.1234567", "12.123456", true},
        {2, "12,5", "12.5", true}, // the comma is the decimal point
        {2, "12345678901.5", "1234567890.5", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1: %2").arg(c.kind).arg(c.keys).toStdString());
        auto r = Record({{"PARAM_TYPE", c.kind}, {"PARAM_CAPTION", "Число"}, {"VAL", ""}});
        const auto form = intEditor(*r);
        QTest::keyClicks(form->EditValue, c.keys);
        EXPECT_EQ(form->EditText(), c.text);
        EXPECT_EQ(form->Mask().accepts(c.text), c.accepted);
        EXPECT_EQ(form->btnOk->isEnabled(), c.accepted);
        // A whole number with a separator says why OK is off.
        EXPECT_EQ(!form->lblWholeNumber->isHidden(), !c.accepted);
    }

    // The separator taken out again, the number is whole and OK comes on.
    auto r = Record({{"PARAM_TYPE", 1}, {"PARAM_CAPTION", "Число"}, {"VAL", ""}});
    const auto form = intEditor(*r);
    QTest::keyClicks(form->EditValue, QStringLiteral("12,3"));
    EXPECT_FALSE(form->btnOk->isEnabled());
    EXPECT_EQ(form->lblWholeNumber->text(), QStringLiteral("Введите целое число: запятая и точка здесь не допускаются."));
    QTest::keyClick(form->EditValue, Qt::Key_Left);
    QTest::keyClick(form->EditValue, Qt::Key_Backspace);
    EXPECT_EQ(form->EditText(), QStringLiteral("123"));
    EXPECT_TRUE(form->btnOk->isEnabled());
    EXPECT_TRUE(form->lblWholeNumber->isHidden());
}

TEST_F(ParamEditorFormTest, TheNumericEditorShowsItsCaptionAndTheStoredOrDeletedValue)
{
    auto fraction = Record({{"PARAM_TYPE", 2}, {"PARAM_CAPTION", "Средний балл"}, {"VAL", "12,5"}});
    auto form = intEditor(*fraction);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Введите значение"));
    EXPECT_EQ(form->GetCaptionText(), QStringLiteral("Средний балл (дробное число):"));
    EXPECT_EQ(form->EditValue->text(), QStringLiteral("12.5"));
    EXPECT_EQ(form->btnOk->text(), QStringLiteral("ОК"));
    EXPECT_EQ(form->btnCancel->text(), QStringLiteral("Отмена"));

    auto number =
        Record({{"PARAM_TYPE", 1}, {"PARAM_CAPTION", "Номер учреждения"}, {"VAL", ""}, {"DEL_VAL", "12"}});
    form = intEditor(*number);
    EXPECT_EQ(form->GetCaptionText(), QStringLiteral("Номер учреждения (целое число):"));
    EXPECT_EQ(form->EditValue->text(), QStringLiteral("12"));
    EXPECT_TRUE(form->btnOk->isEnabled());

    // The parameter's own mask stays: no default mask is put over it.
    auto signedNumber =
        Record({{"PARAM_TYPE", 1}, {"PARAM_CAPTION", "Сдвиг"}, {"VAL", ""}, {"EDIT_MASK", "REXP:-?\\d{1,3}"}});
    form = intEditor(*signedNumber);
    QTest::keyClicks(form->EditValue, QStringLiteral("-12345"));
    EXPECT_EQ(form->EditText(), QStringLiteral("-123"));
}

TEST_F(ParamEditorFormTest, OkStoresTheTrimmedTextAndAMaskViolationKeepsTheDialogOpen)
{
    auto r = Record({{"PARAM_TYPE", 2}, {"PARAM_CAPTION", "Средний балл"}, {"VAL", "4"}});
    auto form = intEditor(*r);
    form->EditValue->setText(QStringLiteral("4.75"));
    form->btnOkClick();
    EXPECT_EQ(form->result(), TObjectParamEditorForm::mrOk);
    EXPECT_EQ(r->GetValue(kVal).toString(), QStringLiteral("4.75"));
    EXPECT_EQ(r->GetValue(QStringLiteral("REAL_VAL")).toString(), QStringLiteral("4.75"));
    EXPECT_FALSE(r->HasKey(QStringLiteral("DELETE_ME")));

    // A stored text the mask refuses: one error box, the record and the
    // dialog as they were.
    auto wrong = Record({{"PARAM_TYPE", 2}, {"PARAM_CAPTION", "Средний балл"}, {"VAL", "1,2,3"}});
    form = intEditor(*wrong);
    EXPECT_EQ(form->EditValue->text(), QStringLiteral("1.2,3"));
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Неправильное значение параметра."));
    form->btnOkClick();
    EXPECT_EQ(prompts.messageTexts().size(), 1);
    EXPECT_EQ(form->result(), 0);
    EXPECT_EQ(wrong->GetValue(kVal).toString(), QStringLiteral("1,2,3"));
    EXPECT_FALSE(wrong->HasKey(QStringLiteral("REAL_VAL")));
}

TEST_F(ParamEditorFormTest, ATextTheDatabaseCannotHoldKeepsTheDialogOpenWithIt)
{
    // "Ω" has no byte in the database's code page: the error names it, the
    // dialog stays open with the text; without it OK goes through.
    auto r = Record({{"PARAM_TYPE", 1}, {"PARAM_CAPTION", "Шифр"}, {"VAL", "7"}, {"EDIT_MASK", "REXP:.*"}});
    auto form = intEditor(*r);
    form->EditValue->setText(QStringLiteral("7Ω"));
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("«Ω»"));
    form->btnOkClick();
    EXPECT_EQ(form->result(), 0);
    EXPECT_EQ(form->EditValue->text(), QStringLiteral("7Ω"));
    EXPECT_FALSE(r->HasKey(QStringLiteral("REAL_VAL")));
    // The record keeps its value through the refusal and a Cancel: the
    // caller's grid never shows the refused text, and the next opening
    // does not offer it as if it were stored.
    EXPECT_EQ(r->GetValue(kVal).toString(), QStringLiteral("7"));
    form->btnCancel->click();
    EXPECT_EQ(form->result(), TObjectParamEditorForm::mrCancel);
    EXPECT_EQ(r->GetValue(kVal).toString(), QStringLiteral("7"));
    form = intEditor(*r);
    EXPECT_EQ(form->EditValue->text(), QStringLiteral("7"));

    form->EditValue->setText(QStringLiteral("7Ω"));
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("«Ω»"));
    form->btnOkClick();
    EXPECT_EQ(r->GetValue(kVal).toString(), QStringLiteral("7"));
    form->EditValue->setText(QStringLiteral("7ё№"));
    form->btnOkClick();
    EXPECT_EQ(form->result(), TObjectParamEditorForm::mrOk);
    EXPECT_EQ(r->GetValue(kVal).toString(), QStringLiteral("7ё№"));
}

TEST_F(ParamEditorFormTest, TheTimerHintAndANoneRecord)
{
    auto r = Record({{"PARAM_TYPE", 1}, {"PARAM_CAPTION", "Номер"}, {"VAL", ""}});
    auto form = intEditor(*r);
    EXPECT_FALSE(form->btnOk->isEnabled());
    EXPECT_TRUE(form->EventTimer->isActive());
    EXPECT_EQ(form->EventTimer->interval(), 100);
    QTest::keyClicks(form->EditValue, QStringLiteral("7"));
    form->EventTimerTimer();
    EXPECT_TRUE(form->btnOk->isEnabled());
    form->EditValue->clear();
    form->EventTimerTimer();
    EXPECT_FALSE(form->btnOk->isEnabled());
    r->SetValue(QStringLiteral("CHANGED"), false);
    form->EventTimerTimer();
    EXPECT_TRUE(form->btnOk->isEnabled());

    // The hint box shows a text and hides for an empty one as for none.
    for (const auto& [hint, shown] : {std::pair<QVariant, bool>{QStringLiteral("Баллы за год"), true},
                                      {QString(), false}, {QVariant(), false}}) {
        auto h = Record({{"PARAM_TYPE", 1}, {"PARAM_CAPTION", "Номер"}, {"VAL", "1"}});
        if (hint.isValid())
            h->SetValue(QStringLiteral("HINT_CAPTION"), hint);
        form = intEditor(*h);
        EXPECT_EQ(!form->HintGroup->isHidden(), shown);
        if (shown) {
            EXPECT_EQ(form->HintMemo->toPlainText(), hint.toString());
        }
    }

    // None: the designed captions, nothing loaded, no timer.
    form = std::make_unique<TEditIntForm>();
    form->btnOk->setText(QStringLiteral("designed"));
    form->SetParameter(nullptr);
    EXPECT_EQ(form->btnOk->text(), QStringLiteral("designed"));
    EXPECT_TRUE(form->GetCaptionText().isEmpty());
    EXPECT_FALSE(form->EventTimer->isActive());
    form->btnOkClick(); // nothing to write into
    EXPECT_EQ(form->result(), 0);
}

TEST_F(ParamEditorFormTest, PositionIsSharedAndOnlyANamedEditorKeepsItsWidth)
{
    const QString named = TObjectParamEditorForm::PositionSection() + QStringLiteral(" (Numeric editor)");
    {
        // A width without a height is not applied.
        os::IniFile ini(resources.iniPath());
        ini.writeInteger(named, QStringLiteral("Width"), 500);
    }
    auto r = Record({{"PARAM_TYPE", 1}, {"PARAM_CAPTION", "Номер"}, {"VAL", "1"}});
    auto form = intEditor(*r);
    form->FormShow();
    EXPECT_EQ(form->width(), TObjectParamEditorForm::kDefaultWidth);
    {
        // Both present: the width, never the height; the position from X and Y.
        os::IniFile ini(resources.iniPath());
        ini.writeInteger(named, QStringLiteral("Height"), 10);
        ini.writeInteger(TObjectParamEditorForm::PositionSection(), QStringLiteral("X"), 40);
        ini.writeInteger(TObjectParamEditorForm::PositionSection(), QStringLiteral("Y"), 30);
    }
    form = intEditor(*r);
    form->show();
    EXPECT_EQ(form->width(), 500);
    EXPECT_GT(form->height(), 10);
    // The place stored is the client area's, inside the window's frame.
    EXPECT_EQ(form->geometry().topLeft(), QPoint(40, 30));

    // Closing keeps the place; the named editor its width and height too.
    form->setGeometry(QRect(QPoint(70, 60), form->size()));
    form->resize(420, form->height());
    form->done(TObjectParamEditorForm::mrCancel);
    {
        const os::IniFile ini(resources.iniPath());
        EXPECT_EQ(ini.readInteger(TObjectParamEditorForm::PositionSection(), QStringLiteral("X"), 0), 70);
        EXPECT_EQ(ini.readInteger(named, QStringLiteral("Width"), 0), 420);
        EXPECT_EQ(ini.readInteger(named, QStringLiteral("Height"), 0), form->height());
    }

    // An editor without a name writes only X and Y.
    QFile::remove(resources.iniPath());
    TObjectParamEditorForm unnamed;
    unnamed.SetParameter(*r);
    unnamed.show();
    unnamed.done(TObjectParamEditorForm::mrCancel);
    const os::IniFile ini(resources.iniPath());
    EXPECT_EQ(ini.readSections(), QStringList{TObjectParamEditorForm::PositionSection()});
    EXPECT_EQ(ini.readSection(TObjectParamEditorForm::PositionSection()),
              (QStringList{QStringLiteral("X"), QStringLiteral("Y")}));
}
