// The institution short name editor offscreen over the school fixture's
// table SCHOOL: OK follows a typed or picked change, what OK writes, and
// the plain text field without the connection dbBin.

#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/exchange/editors/EditOUListFormUnit.h"
#include "halvex/exchange/editors/OUListPopupFormUnit.h"
#include "halvex/exchange/editors/PopupEdit.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace velmor;

namespace {

// Checks TEditOUListForm, the editor of a short name that can be typed or taken from a drop-down
// of institutions. A test builds a text record tagged OU_SHORTNAME, passes it to the form, types
// or picks, and reads the outcome from the same record after OK. The enabled state of OK is read
// after the timer handler has been called by hand. With the connector's dbBin closed beforehand,
// the same form works as a plain text field. The geometry file name is set for the life of the
// fixture and cleared before its temporary folder goes.
struct EditOUListOnFixture : ::testing::Test
{
    browsertest::HostOnFixture f;
    QTemporaryDir iniDir;

    EditOUListOnFixture() { SetGeometryFileName(iniDir.filePath(QStringLiteral("tesseran.ini"))); }
    ~EditOUListOnFixture() override { SetGeometryFileName({}); }

    static std::unique_ptr<TAssociativeArray> record(const QString& val)
    {
        auto r = std::make_unique<TAssociativeArray>();
        r->SetValue(QStringLiteral("PARAM_TYPE"), 8);
        r->SetValue(QStringLiteral("PARAM_CAPTION"), QStringLiteral("Краткое наименование"));
        r->SetValue(QStringLiteral("TAG"), QStringLiteral("OU_SHORTNAME"));
        r->SetValue(QStringLiteral("VAL"), val);
        return r;
    }
    static bool okEnabled(TEditOUListForm& form)
    {
        form.EventTimerTimer();
        return form.btnOk->isEnabled();
    }
    static void pick(TEditOUListForm& form, const QString& shortName)
    {
        // The node is looked up after the drop-down has opened, and choosing it must close the
        // drop-down again. A failed ASSERT ends this helper but not the test that called it.
        form.edListVal->DropDown();
        ASSERT_TRUE(form.edListVal->IsDroppedDown());
        form.Popup()->ChooseNode(form.Popup()->NodeOfShortName(shortName));
        ASSERT_FALSE(form.edListVal->IsDroppedDown());
    }
};

TEST_F(EditOUListOnFixture, OkFollowsATypedOrPickedChange)
{
    auto r = record(QStringLiteral("ГБОУ СОШ № 101"));
    TEditOUListForm form;
    form.SetParameter(r.get());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Введите значение"));
    EXPECT_EQ(form.GetCaptionText(), QStringLiteral("Краткое наименование (строка):"));
    EXPECT_EQ(form.edListVal->text(), QStringLiteral("ГБОУ СОШ № 101"));
    EXPECT_TRUE(form.edListVal->HasPopup());
    EXPECT_EQ(form.width(), 500);
    // Unlike the free text kinds of the list editor, an untouched name leaves OK disabled.
    EXPECT_FALSE(okEnabled(form));

    // Real key events are used here, since setText alone would change the text without any key
    // reaching the field.
    QTest::keyClick(form.edListVal, Qt::Key_A);
    EXPECT_TRUE(okEnabled(form));
    form.edListVal->selectAll();
    QTest::keyClick(form.edListVal, Qt::Key_Backspace);
    // An empty field counts as nothing to save, even though it differs from the stored name.
    // Deleting is done with a blank instead, as the test of the emptied name shows.
    EXPECT_FALSE(okEnabled(form));

    // The institution already shown is no change.
    pick(form, QStringLiteral("ГБОУ СОШ № 101"));
    EXPECT_FALSE(okEnabled(form));

    // The field was emptied and then refilled by the previous pick, so this is the first choice
    // that really differs from the record.
    pick(form, QStringLiteral("ДДТ № 103"));
    EXPECT_EQ(form.edListVal->text(), QStringLiteral("ДДТ № 103"));
    EXPECT_TRUE(okEnabled(form));
    form.btnOk->click();
    EXPECT_EQ(form.result(), TObjectParamEditorForm::mrOk);
    EXPECT_EQ(r->GetValue(QStringLiteral("VAL")).toString(), QStringLiteral("ДДТ № 103"));
    EXPECT_FALSE(r->HasKey(QStringLiteral("DELETE_ME")));
}

TEST_F(EditOUListOnFixture, ANameNotInTheListIsShownAsStored)
{
    auto r = record(QStringLiteral("Школа, которой нет"));
    TEditOUListForm form;
    form.SetParameter(r.get());
    EXPECT_EQ(form.edListVal->text(), QStringLiteral("Школа, которой нет"));
    // The popup reports a change because the stored name matches none of its institutions, yet OK
    // stays disabled. The button therefore cannot be following IsChanged alone.
    EXPECT_TRUE(form.Popup()->IsChanged());
    EXPECT_FALSE(okEnabled(form));
    // Any pick now counts, the first institution too.
    pick(form, QStringLiteral("ГБОУ СОШ № 101"));
    EXPECT_TRUE(okEnabled(form));

    // A deleted earlier value is offered, and counts as a change.
    auto deleted = record(QString());
    // VAL is empty, so the name shown comes from DEL_VAL, and the form offers it for saving
    // without a key or a pick.
    deleted->SetValue(QStringLiteral("DEL_VAL"), QStringLiteral("ФГБОУ гимназия № 102"));
    TEditOUListForm restore;
    restore.SetParameter(deleted.get());
    EXPECT_EQ(restore.edListVal->text(), QStringLiteral("ФГБОУ гимназия № 102"));
    EXPECT_TRUE(okEnabled(restore));
}

TEST_F(EditOUListOnFixture, WithoutTheClassifierConnectionAPlainTextField)
{
    TVelmorDMConnector& c = f.host->Connector();
    // Both are taken away before the form is created, so it finds no connection from the start.
    // The reference leads to the host's own connector, not to a copy.
    c.eaBin.reset();
    c.dbBin.disconnect();
    auto r = record(QStringLiteral("ГБОУ СОШ № 101"));
    TEditOUListForm form;
    form.SetParameter(r.get());
    EXPECT_FALSE(form.edListVal->HasPopup());
    EXPECT_FALSE(form.edListVal->ButtonsVisible());
    EXPECT_EQ(form.edListVal->text(), QStringLiteral("ГБОУ СОШ № 101"));
    // Asking for the drop-down without a popup must do nothing and leave the field usable, since
    // typing goes on below.
    form.edListVal->DropDown();
    EXPECT_FALSE(form.edListVal->IsDroppedDown());

    form.edListVal->setText(QStringLiteral("Лицей № 5"));
    // setText sends no key event; the End key supplies one without altering the text.
    QTest::keyClick(form.edListVal, Qt::Key_End);
    EXPECT_TRUE(okEnabled(form));
    form.btnOk->click();
    EXPECT_EQ(r->GetValue(QStringLiteral("VAL")).toString(), QStringLiteral("Лицей № 5"));
}

TEST_F(EditOUListOnFixture, AnEmptiedNameIsDeletedAndAMaskGuardsTheText)
{
    auto r = record(QStringLiteral("ГБОУ СОШ № 101"));
    TEditOUListForm form;
    form.SetParameter(r.get());
    form.edListVal->selectAll();
    // With everything selected, the space replaces the whole name, leaving a text of one blank. OK
    // is enabled for it, and the save below turns it into DELETE_ME = 1 while VAL keeps the old
    // name.
    QTest::keyClick(form.edListVal, Qt::Key_Space);
    EXPECT_TRUE(okEnabled(form));
    form.btnOk->click();
    EXPECT_EQ(form.result(), TObjectParamEditorForm::mrOk);
    EXPECT_EQ(r->GetValue(QStringLiteral("DELETE_ME")).toInt(), 1);
    EXPECT_EQ(r->GetValue(QStringLiteral("VAL")).toString(), QStringLiteral("ГБОУ СОШ № 101"));

    auto masked = record(QString());
    masked->SetValue(QStringLiteral("EDIT_MASK"), QStringLiteral("REXP:[0-9]{3}"));
    TEditOUListForm digits;
    digits.SetParameter(masked.get());
    digits.edListVal->setText(QStringLiteral("12"));
    QTest::keyClick(digits.edListVal, Qt::Key_End);
    // The mask does not take part in enabling OK: 12 is a change, so the button opens. The
    // three-digit rule is applied at the click, which shows the error and leaves the dialog
    // without mrOk.
    EXPECT_TRUE(okEnabled(digits));
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Значение задано неправильно."));
    digits.btnOk->click();
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_NE(digits.result(), TObjectParamEditorForm::mrOk);
    EXPECT_TRUE(masked->GetValue(QStringLiteral("VAL")).toString().isEmpty());
}

} // namespace
