// The list and text editor offscreen: each kind's look, the OK button's
// rules for list values, what OK writes, the identifier check and the mask
// error, over the school fixture's lists (30 "Пол", the tagged tree 3120 and
// the RUN_SQL parameters 3121 to 3124).

#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/exchange/editors/EditListFormUnit.h"
#include "halvex/exchange/editors/ListPopupFormUnit.h"
#include "halvex/exchange/editors/PopupEdit.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace velmor;
using namespace testsupport::school;

namespace {

// Runs TEditListForm against parameter records: a test fills a TAssociativeArray, hands it over
// with SetParameter, edits the text or picks from the drop-down, then clicks OK. The form writes
// into that same record, so outcomes are read back from the record and from result(). Whether OK
// is enabled is judged after the timer handler has run, which okEnabled calls directly. The
// fixture points the geometry settings at a temporary file before a form exists and clears the
// name afterwards. IsValidUid is a plain function and is tested without form or fixture.
constexpr qint64 kClass1A = 4294969102;

// The last two of twelve characters must equal the sum of the first ten digits, written with two
// digits. For 1234567890 the sum is 45, so 123456789045 passes and 123456789046 fails. Ten nines
// give 90, the largest possible sum, so two places are enough; ten zeros give 00.
TEST(IsValidUid, TenDigitsFollowedByTheirSum)
{
    struct Case
    {
        QString text;
        bool valid;
    };
    // The refused texts each break one rule: 11 or 13 characters, a wrong sum, a Latin letter
    // among the digits or in the sum, a space, a Cyrillic letter in place of the 6, and no text at
    // all.
    const Case cases[] = {
        {"123456789045", true}, {"000000000000", true},  {"999999999990", true},
        {"12345678904", false}, {"1234567890450", false}, {"123456789046", false},
        {"a23456789045", false}, {"12345678904a", false}, {"1234567890 45", false},
        {"12345б789045", false}, {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidUid(c.text), c.valid) << c.text.toStdString();
}

struct EditListOnFixture : ::testing::Test
{
    browsertest::HostOnFixture f;
    QTemporaryDir iniDir;

    EditListOnFixture() { SetGeometryFileName(iniDir.filePath(QStringLiteral("tesseran.ini"))); }
    // The destructor body runs before the members are destroyed, so the file name is cleared while
    // the temporary folder still exists.
    ~EditListOnFixture() override { SetGeometryFileName({}); }

    // Null variants stand for a parameter without a list, a value or a list key. LISTVAL_ID is
    // what ties the text in VAL to an entry of the list LIST_ID.
    std::unique_ptr<TAssociativeArray> record(int kind, const QVariant& listId, const QVariant& val,
                                              const QVariant& listvalId)
    {
        auto r = std::make_unique<TAssociativeArray>();
        r->SetValue(QStringLiteral("PARAM_TYPE"), kind);
        r->SetValue(QStringLiteral("PARAM_CAPTION"), QStringLiteral("Значение"));
        r->SetValue(QStringLiteral("LIST_ID"), listId);
        r->SetValue(QStringLiteral("VAL"), val);
        r->SetValue(QStringLiteral("LISTVAL_ID"), listvalId);
        return r;
    }
    // The kind and the query text are read from the fixture's FX_PARAM row, so the test follows
    // what the database holds for that parameter. LIST_ID is set to 3120 whatever the parameter,
    // and there is no LISTVAL_ID.
    std::unique_ptr<TAssociativeArray> queryParam(int paramId, const QVariant& val)
    {
        const fb::Value kind = f.school.value(QStringLiteral("SELECT PARAM_TYPE FROM FX_PARAM WHERE PARAM_ID = ?"),
                                              fb::Params::positional({fb::Value(qint64(paramId))}));
        const fb::Value sql = f.school.value(QStringLiteral("SELECT RUN_SQL FROM FX_PARAM WHERE PARAM_ID = ?"),
                                             fb::Params::positional({fb::Value(qint64(paramId))}));
        auto r = record(kind.toVariant().toInt(), 3120, val, VarNull());
        r->SetValue(QStringLiteral("RUN_SQL"), sql.toVariant());
        return r;
    }

    // Opens the drop-down and picks the value of that key.
    static void pick(TEditListForm& form, const QVariant& key)
    {
        form.edListVal->DropDown();
        // An ASSERT that fails leaves just this helper, not the calling test, which goes on with
        // its own checks. Without the check, ChooseNode would work on a drop-down that did not
        // open.
        ASSERT_TRUE(form.edListVal->IsDroppedDown());
        form.Popup()->ChooseNode(form.Popup()->NodeOfKey(key));
        ASSERT_FALSE(form.edListVal->IsDroppedDown());
    }
    static bool okEnabled(TEditListForm& form)
    {
        // Calling the timer handler here brings the button up to date with the last edit, without
        // waiting for a real timer event.
        form.EventTimerTimer();
        return form.btnOk->isEnabled();
    }
};

TEST_F(EditListOnFixture, EachKindGetsItsEdit)
{
    struct Case
    {
        const char* what;
        // A function rather than a finished record: it runs inside the loop, after SCOPED_TRACE,
        // so a failure while reading the fixture is reported under its case.
        std::function<std::unique_ptr<TAssociativeArray>()> make;
        QString title;
        QString caption;
        QString text;
        bool readOnly;
        bool popup;
        bool ok;
    };
    // OK starts enabled in two different ways. The stored key 42 is not in list 3120, so the form
    // shows the first entry, 1а класс, and that already differs from the record. The free text
    // kinds 7 and 8 start enabled with their text as stored. A list value that is present, or
    // absent with nothing shown in its place, leaves OK disabled.
    const Case cases[] = {
        {"6, stored value missing: the first value, a change",
         [&] { return record(6, 3120, QStringLiteral("старое"), 42); }, QStringLiteral("Выберите значение"),
         QStringLiteral("Значение (значение из списка):"), QStringLiteral("1а класс"), true, true, true},
        {"6, no value", [&] { return record(6, 30, VarNull(), VarNull()); }, QStringLiteral("Выберите значение"),
         QStringLiteral("Значение (значение из списка):"), QString(), true, true, false},
        {"6, a value", [&] { return record(6, 30, QStringLiteral("Мужской"), kMale); },
         QStringLiteral("Выберите значение"), QStringLiteral("Значение (значение из списка):"),
         QStringLiteral("Мужской"), true, true, false},
        {"7", [&] { return record(7, 3100, QStringLiteral("свой текст"), VarNull()); },
         QStringLiteral("Выберите значение"), QStringLiteral("Значение (строка или значение из списка):"),
         QStringLiteral("свой текст"), false, true, true},
        {"8", [&] { return record(8, VarNull(), QStringLiteral("текст"), VarNull()); },
         QStringLiteral("Введите значение"), QStringLiteral("Значение (строка):"), QStringLiteral("текст"), false,
         false, true},
        {"9, one column", [&] { return queryParam(3121, QStringLiteral("1б класс")); },
         QStringLiteral("Выберите значение"), QStringLiteral("Значение (значение из списка):"),
         QStringLiteral("1б класс"), true, true, true},
        {"9, two columns", [&] { return queryParam(3122, QStringLiteral("1б класс")); },
         QStringLiteral("Выберите значение"), QStringLiteral("Значение (значение из списка):"),
         QStringLiteral("1б класс"), true, false, true},
        {"13, keyed by ID", [&] { return queryParam(3124, QStringLiteral("старый класс")); },
         QStringLiteral("Выберите значение"), QStringLiteral("Значение (значение из списка):"), QString(), true,
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = c.make();
        TEditListForm form;
        form.SetParameter(r.get());
        EXPECT_EQ(form.windowTitle(), c.title);
        EXPECT_EQ(form.GetCaptionText(), c.caption);
        EXPECT_EQ(form.edListVal->text(), c.text);
        EXPECT_EQ(form.edListVal->isReadOnly(), c.readOnly);
        EXPECT_EQ(form.edListVal->HasPopup(), c.popup);
        // Buttons and popup are separate things: the two-column query has no popup of this sort
        // but still shows its buttons, and just the plain text case "8" has none. The label is
        // compared as a QString because comparing the char pointers would not compare the text.
        EXPECT_EQ(form.edListVal->ButtonsVisible(), QString::fromLatin1(c.what) != QStringLiteral("8"));
        EXPECT_EQ(okEnabled(form), c.ok);
        EXPECT_EQ(form.width(), 500);
    }
}

TEST_F(EditListOnFixture, AListValueNeedsAPickOfAnotherValue)
{
    // Without a value: OK waits for a pick.
    auto empty = record(6, 30, VarNull(), VarNull());
    TEditListForm first;
    first.SetParameter(empty.get());
    EXPECT_FALSE(okEnabled(first));
    pick(first, kFemale);
    EXPECT_TRUE(okEnabled(first));
    EXPECT_EQ(first.edListVal->text(), QStringLiteral("Женский"));

    // With one: picking it again changes nothing, another one does.
    auto male = record(6, 30, QStringLiteral("Мужской"), kMale);
    TEditListForm form;
    form.SetParameter(male.get());
    // Going through the drop-down is not enough by itself: choosing the entry the record already
    // holds leaves OK disabled. The next pick, on the same form, shows that the first one did not
    // block later changes.
    pick(form, kMale);
    EXPECT_FALSE(okEnabled(form));
    pick(form, kFemale);
    EXPECT_TRUE(okEnabled(form));
    form.btnOk->click();
    EXPECT_EQ(form.result(), TObjectParamEditorForm::mrOk);
    EXPECT_EQ(male->GetValue(QStringLiteral("VAL")).toString(), QStringLiteral("Женский"));
    // Text and key have to change together, otherwise the record would name one entry and point to
    // another.
    EXPECT_EQ(male->GetValue(QStringLiteral("LISTVAL_ID")).toLongLong(), kFemale);

    // A deleted value offered back counts as a choice at once.
    auto deleted = record(6, 30, VarNull(), VarNull());
    // VAL and LISTVAL_ID stay null here, so the text shown comes from the DEL_ pair, and OK is
    // enabled without a pick.
    deleted->SetValue(QStringLiteral("DEL_VAL"), QStringLiteral("Женский"));
    deleted->SetValue(QStringLiteral("DEL_LISTVAL_ID"), kFemale);
    TEditListForm restore;
    restore.SetParameter(deleted.get());
    EXPECT_EQ(restore.edListVal->text(), QStringLiteral("Женский"));
    EXPECT_TRUE(okEnabled(restore));
}

TEST_F(EditListOnFixture, TextKindsStoreTheTextAndAnEmptyTextAsksForDeletion)
{
    // Kind 7: a list value only changes the text; typed text is kept when
    // the drop-down closes without a choice.
    auto free = record(7, 3120, QStringLiteral("свой"), 77);
    TEditListForm form;
    form.SetParameter(free.get());
    form.edListVal->setText(QStringLiteral("набранный текст"));
    form.edListVal->DropDown();
    form.edListVal->CloseUp();
    EXPECT_EQ(form.edListVal->text(), QStringLiteral("набранный текст"));
    // This key is 4294967296 + 1806, beyond 32 bits, so looking up the node works only if the key
    // keeps its full 64-bit width.
    pick(form, kClass1A);
    EXPECT_EQ(form.edListVal->text(), QStringLiteral("1а класс"));
    form.btnOk->click();
    EXPECT_EQ(free->GetValue(QStringLiteral("VAL")).toString(), QStringLiteral("1а класс"));
    EXPECT_EQ(free->GetValue(QStringLiteral("LISTVAL_ID")).toLongLong(), 77);

    // Kind 8 emptied: DELETE_ME, the old value stays.
    auto text = record(8, VarNull(), QStringLiteral("старое"), VarNull());
    TEditListForm plain;
    plain.SetParameter(text.get());
    plain.edListVal->clear();
    QTest::keyClick(plain.edListVal, Qt::Key_Down); // no drop-down for text
    EXPECT_FALSE(plain.edListVal->IsDroppedDown());
    plain.btnOk->click();
    EXPECT_EQ(plain.result(), TObjectParamEditorForm::mrOk);
    // Deletion is asked for by a flag beside the old value and not by writing an empty VAL, so
    // whoever reads the record must look at DELETE_ME first.
    EXPECT_EQ(text->GetValue(QStringLiteral("DELETE_ME")).toInt(), 1);
    EXPECT_EQ(text->GetValue(QStringLiteral("VAL")).toString(), QStringLiteral("старое"));
}

TEST_F(EditListOnFixture, IdentifiersAndMasksGuardTheText)
{
    auto uid = record(8, VarNull(), VarNull(), VarNull());
    // The tag SUID switches the identifier check on for an ordinary text parameter. The record has
    // no value, and OK then follows the text: 11 digits are refused, and so are 12 characters that
    // end in letters.
    uid->SetValue(QStringLiteral("TAG"), QStringLiteral("SUID"));
    TEditListForm form;
    form.SetParameter(uid.get());
    for (const auto& [text, ok] : {std::pair{"12345678904", false}, {"123456789045", true}, {"1234567890ab", false}}) {
        form.edListVal->setText(QString::fromLatin1(text));
        EXPECT_EQ(okEnabled(form), ok) << text;
    }

    // A text the mask refuses: the error, and the dialog stays open.
    auto masked = record(8, VarNull(), VarNull(), VarNull());
    // The mask asks for three digits, and the two typed below fall short of it.
    masked->SetValue(QStringLiteral("EDIT_MASK"), QStringLiteral("REXP:[0-9]{3}"));
    TEditListForm digits;
    digits.SetParameter(masked.get());
    digits.edListVal->setText(QStringLiteral("12"));
    testsupport::ScriptedPrompts prompts;
    // The answer is queued before the click because the box appears while the click is being
    // handled.
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Значение задано неправильно."));
    digits.btnOk->click();
    EXPECT_TRUE(prompts.allAnswered());
    // Either outcome is accepted, the key being absent or holding null or an empty value, since
    // the record was built with a null VAL. What matters is that the refused 12 did not get in.
    EXPECT_FALSE(masked->HasKey(QStringLiteral("VAL")) && !VarIsNullOrEmpty(masked->GetValue(QStringLiteral("VAL"))));
    EXPECT_NE(digits.result(), TObjectParamEditorForm::mrOk);
}

TEST_F(EditListOnFixture, OnlyTheWidthCanChange)
{
    auto r = record(8, VarNull(), QStringLiteral("текст"), VarNull());
    TEditListForm form;
    form.SetParameter(r.get());
    form.show();
    // Measured after show(), so the height compared below is the one the shown form really has.
    const QSize shown = form.size();
    form.resize(shown.width() + 120, shown.height() + 80);
    // Of the 120 by 80 pixels asked for, the width is granted and the height is dropped.
    EXPECT_EQ(form.size(), QSize(shown.width() + 120, shown.height()));
    // The same rule asked directly: a width of 10 passes unchanged, while the height 900 is
    // replaced by the current one.
    EXPECT_EQ(form.FormCanResize(QSize(10, 900)), QSize(10, shown.height()));
    form.close();
}

} // namespace
