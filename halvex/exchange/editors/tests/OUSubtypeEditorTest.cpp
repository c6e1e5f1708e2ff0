// The institution subtype popup and editor offscreen: the kinds' table over
// its boundaries, the subtypes' text, and the editor for a kind of each
// sort (several subtypes, one, none, no table, typed).

#include "EditorTestSupport.h"
#include "halvex/exchange/editors/OUSubtypeEditorFormUnit.h"
#include "halvex/exchange/editors/OUSubtypePopupFormUnit.h"
#include "halvex/exchange/editors/PopupEdit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace velmor;
using editortest::Record;

namespace {

// Follows a kind code from the rule table to the stored record. The rule decides the hint, whether
// the field can be typed in, and whether the popup offers ticks, a single choice or nothing. The
// editor tests then walk the whole path: SetParameter loads VAL into the field, DropDown marks the
// matching rows, Enter or the accept button carries the marks back into the field, and OK writes
// the record. SetParameter has to come first, since the field, the popup and OK all work from the
// record it is given.
const QString kRequired = QStringLiteral("Подвид обязателен");
const QString kOptional = QStringLiteral("Подвид необязателен");

TEST(OUSubtypeRule, TheKindsTableOverItsBoundaries)
{
    using C = TOUSubtypeChoice;
    const QString none = OUSubtypeNotExpectedText();
    struct Case
    {
        int kind;
        C choice;
        int count;
        QString first;
        QString hint;
        bool typed;
    };
    // Most rows come in pairs on either side of a band's edge, such as 599 and 600, or 699 and
    // 700. None and NoTable both give an empty list and differ in the hint: None explains that no
    // subtype is expected, NoTable says nothing. Of the kinds listed, only 203 and 1603 have a
    // list and also accept typed text.
    const Case cases[] = {
        {99, C::NoTable, 0, {}, {}, false},
        {100, C::None, 0, {}, none, false},
        {202, C::None, 0, {}, none, false},
        {203, C::Single, 3,
         "с приоритетным осуществлением интеллектуального развития воспитанников и обучающихся",
         kRequired, true},
        {204, C::NoTable, 0, {}, {}, false},
        {299, C::NoTable, 0, {}, {}, false},
        {300, C::None, 0, {}, none, false},
        {599, C::None, 0, {}, none, false},
        {600, C::Multiple, 8, "для глухих детей", kOptional, false},
        {699, C::Multiple, 8, "для глухих детей", kOptional, false},
        {700, C::None, 0, {}, none, false},
        {799, C::None, 0, {}, none, false},
        {800, C::Single, 2, "открытого типа", kRequired, false},
        {899, C::Single, 2, "открытого типа", kRequired, false},
        {900, C::None, 0, {}, none, false},
        {1099, C::None, 0, {}, none, false},
        {1100, C::NoTable, 0, {}, {}, false},
        {1101, C::Single, 21, "дополнительного образования детей", kOptional, false},
        {1102, C::Single, 8, "детского (юношеского) творчества", kOptional, false},
        {1103, C::Single, 10, "детского творчества", kOptional, false},
        {1104, C::Single, 8, "юных натуралистов", kOptional, false},
        {1105, C::None, 0, {}, none, false},
        {1602, C::None, 0, {}, none, false},
        {1603, C::Single, 4, "повышения квалификации", kRequired, true},
        {1604, C::NoTable, 0, {}, {}, false},
        {-5, C::NoTable, 0, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const TOUSubtypeRule rule = OUSubtypeRule(c.kind);
        EXPECT_EQ(rule.Choice, c.choice);
        EXPECT_EQ(rule.Subtypes.size(), c.count);
        // value(0) gives an empty string for an empty list, where at(0) would be out of range, so
        // kinds without subtypes can share this check.
        EXPECT_EQ(rule.Subtypes.value(0), c.first);
        EXPECT_EQ(rule.Hint, c.hint);
        EXPECT_EQ(rule.Typed, c.typed);
    }
    // The first entry and the count do not show that the end of a list is right, so the last entry
    // of two lists is compared as well.
    EXPECT_EQ(OUSubtypeRule(1101).Subtypes.last(),
              QStringLiteral("детский оздоровительно-образовательный (профильный)"));
    EXPECT_EQ(OUSubtypeRule(650).Subtypes.last(), QStringLiteral("для умственно отсталых детей"));
}

TEST(OUSubtypeText, KindCodesAndTheSubtypesOfAText)
{
    // The code may come as an integer, a floating-point number or digits in a text. Null, an
    // invalid variant and a text that is no number all give 0.
    const std::pair<QVariant, int> kinds[] = {
        {650, 650},     {650.0, 650},    {QStringLiteral("1102"), 1102},
        {VarNull(), 0}, {QVariant(), 0}, {QStringLiteral("вид"), 0}};
    for (const auto& [cost, kind] : kinds)
        EXPECT_EQ(OUSubtypeKindCode(cost), kind) << VarKeyText(cost).toStdString();

    struct Case
    {
        QString text;
        QStringList subtypes;
    };
    // The separator is a comma followed by a space, so "а,б" stays one subtype. An empty text
    // gives an empty list, not a list with one empty entry. A separator at the end adds nothing,
    // but an empty entry in the middle is kept: "а, , б" gives three.
    const Case cases[] = {
        {"", {}},
        {"юных техников", {"юных техников"}},
        {"для глухих детей, для слепых детей", {"для глухих детей", "для слепых детей"}},
        {"для глухих детей, ", {"для глухих детей"}},
        {"а, , б", {"а", "", "б"}},
        {"а,б", {"а,б"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitOUSubtypes(c.text), c.subtypes) << c.text.toStdString();
        // Joining cannot restore a trailing separator: "для глухих детей, " splits into one entry
        // and joins back without the comma. The other texts must survive the round trip unchanged.
        if (!c.text.endsWith(QStringLiteral(", "))) {
            EXPECT_EQ(JoinOUSubtypes(c.subtypes), c.text);
        }
    }
}

struct OUSubtypeEditorTest : ::testing::Test
{
    editortest::EditorResources resources;

    // The OK button's state is brought up to date by the timer's handler. Calling it directly
    // gives the current state at once, without running an event loop until the timer fires.
    static bool okEnabled(TOUSubtypeEditorForm& form)
    {
        form.EventTimerTimer();
        return form.btnOk->isEnabled();
    }
    // sendEvent delivers the key before it returns and does not take ownership, so the event can
    // live on the stack. The widget gets the key whether or not it has the focus.
    static void press(QWidget* widget, Qt::Key key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
    // The rows come out in ascending order, whatever order they were marked in.
    static QList<int> marked(const TOUSubtypePopupForm& popup)
    {
        QList<int> rows;
        for (int r = 0; r < popup.RowCount(); ++r)
            if (popup.IsMarked(r))
                rows.append(r);
        return rows;
    }
};

TEST_F(OUSubtypeEditorTest, EachSortOfKindGetsItsField)
{
    struct Case
    {
        int kind;
        QString hint;
        QString text;
        bool readOnly;
        bool popup;
        bool dropsByItself;
        bool ok;
    };
    const QString stored = QStringLiteral("юных техников");
    // One kind for each sort: 650 takes several subtypes, 1101 one from the list, 203 one from the
    // list or typed, 150 none, and 250 has no table. Where a subtype is possible, the stored text
    // is shown. For 150 the field is empty and locked, yet OK is enabled, because there it serves
    // to remove the stored value.
    const Case cases[] = {
        {650, kOptional, stored, true, true, true, true},
        {1101, kOptional, stored, true, true, true, true},
        {203, kRequired, stored, false, true, false, true},
        {150, OUSubtypeNotExpectedText(), QString(), true, false, false, true},
        {250, QString(), stored, false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        auto r = Record({{"PARAM_CAPTION", QStringLiteral("Подвид учреждения")}, {"VAL", stored}});
        auto form = TOUSubtypeEditorForm::CreateForKind(nullptr, c.kind);
        form->SetParameter(r.get());
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Введите значение"));
        EXPECT_EQ(form->GetCaptionText(), QStringLiteral("Подвид учреждения"));
        // The form is never shown, so isVisible would be false for every kind. isHidden tells
        // whether the group itself was hidden.
        EXPECT_EQ(form->HintGroup->isHidden(), c.hint.isEmpty());
        EXPECT_EQ(form->HintMemo->toPlainText(), c.hint);
        // The record was built without this key, so finding it here means the editor put the
        // rule's hint into the record.
        EXPECT_EQ(r->HasKey(QStringLiteral("HINT_CAPTION")), !c.hint.isEmpty());
        EXPECT_EQ(form->EditValue->text(), c.text);
        EXPECT_EQ(form->EditValue->isReadOnly(), c.readOnly);
        EXPECT_EQ(form->EditValue->HasPopup(), c.popup);
        EXPECT_EQ(form->EditValue->ButtonsVisible(), c.popup);
        EXPECT_EQ(form->DropsDownByItself(), c.dropsByItself);
        EXPECT_EQ(okEnabled(*form), c.ok);
    }
}

TEST_F(OUSubtypeEditorTest, SeveralSubtypesAreTickedAndTakenWithSelect)
{
    const QString third = QStringLiteral("для слепых детей");
    const QString eighth = QStringLiteral("для умственно отсталых детей");
    auto r = Record(
        {{"PARAM_CAPTION", QStringLiteral("Подвид учреждения")}, {"VAL", third + ", " + eighth}});
    TOUSubtypeEditorForm form(nullptr, 650);
    form.SetParameter(r.get());
    form.EditValue->DropDown();
    TOUSubtypePopupForm& popup = *form.Popup();
    ASSERT_TRUE(form.EditValue->IsDroppedDown());
    EXPECT_EQ(popup.RowCount(), 8);
    EXPECT_TRUE(popup.IsMultiple());
    EXPECT_FALSE(popup.grListVals->isColumnHidden(0));
    EXPECT_FALSE(popup.ButtonPanel->isHidden());
    // Rows count from 0, so the third and eighth subtypes are rows 2 and 7. The focus goes to the
    // first marked one.
    EXPECT_EQ(marked(popup), (QList<int>{2, 7}));
    EXPECT_EQ(popup.FocusedRow(), 2);

    // Enter unmarks the focused row; "Выбрать" takes what stays marked.
    press(popup.grListVals, Qt::Key_Return);
    EXPECT_EQ(marked(popup), (QList<int>{7}));
    // With several subtypes Enter only toggles a mark, so the list has to stay open until the
    // accept button closes it.
    EXPECT_TRUE(form.EditValue->IsDroppedDown());
    popup.btnAccept->click();
    EXPECT_FALSE(form.EditValue->IsDroppedDown());
    EXPECT_EQ(form.EditValue->text(), eighth);

    // Two more ticked; the field lists them in the list's order.
    form.EditValue->DropDown();
    EXPECT_EQ(marked(popup), (QList<int>{7}));
    EXPECT_EQ(popup.FocusedRow(), 7);
    // Ticked from the bottom up on purpose: the field must still read rows 0, 4 and 7, which shows
    // that the text follows the list and not the order of ticking. Moving the focus marks nothing
    // in this mode; the Enter that follows does.
    for (const int row : {4, 0}) {
        popup.grListVals->setCurrentIndex(popup.grListVals->model()->index(row, 1));
        press(popup.grListVals, Qt::Key_Return);
    }
    popup.btnAccept->click();
    EXPECT_EQ(form.EditValue->text(),
              QStringLiteral("для глухих детей, для детей с тяжелыми нарушениями речи, ") + eighth);
    form.btnOk->click();
    EXPECT_EQ(form.result(), TObjectParamEditorForm::mrOk);
    EXPECT_EQ(r->GetValue(QStringLiteral("VAL")).toString(), form.EditValue->text());

    // Escape takes nothing.
    TOUSubtypeEditorForm other(nullptr, 650);
    auto r2 = Record({{"PARAM_CAPTION", QStringLiteral("Подвид")}, {"VAL", third}});
    other.SetParameter(r2.get());
    other.EditValue->DropDown();
    // This Enter takes the mark off the only stored subtype. The field keeps its text after
    // Escape, so marks stay inside the popup until they are accepted.
    press(other.Popup()->grListVals, Qt::Key_Return);
    press(other.Popup()->grListVals, Qt::Key_Escape);
    EXPECT_FALSE(other.EditValue->IsDroppedDown());
    EXPECT_EQ(other.EditValue->text(), third);
}

TEST_F(OUSubtypeEditorTest, TheTicksAndWholeTextsStayInSightOfANarrowList)
{
    // A drop-down of about 300 pixels: the texts wrap inside it, nothing
    // scrolls sideways, and clicks leave the ticks where they are.
    for (const int kind : {650, 1101}) {
        SCOPED_TRACE(kind);
        auto r = Record({{"PARAM_CAPTION", QStringLiteral("Подвид учреждения")}, {"VAL", QString()}});
        TOUSubtypeEditorForm form(nullptr, kind);
        form.SetParameter(r.get());
        // Set before DropDown, because the list is laid out for the width of the field at the
        // moment it opens.
        form.EditValue->resize(300, form.EditValue->height());
        form.EditValue->DropDown();
        ASSERT_TRUE(form.EditValue->IsDroppedDown());
        QTableView& list = *form.Popup()->grListVals;
        // The mark column exists only for the kind with several subtypes. For 1101 it is hidden
        // and counts as 0, so the text column alone has to fill the viewport below.
        const int mark = list.isColumnHidden(0) ? 0 : list.columnWidth(0);
        EXPECT_EQ(kind == 650, mark > 0);
        for (const int row : {1, 3, 1}) {
            // Item views take mouse events on their viewport, and visualRect is in the viewport's
            // coordinates, so the click has to be sent there. The text column is clicked because
            // making its cell current is what could scroll the marks out of sight.
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(list.model()->index(row, 1)).center());
            EXPECT_EQ(list.horizontalScrollBar()->value(), 0);
            EXPECT_EQ(list.columnViewportPosition(0), 0);
            EXPECT_EQ(mark + list.columnWidth(1), list.viewport()->width());
            // A click may take the row and close the list when only one subtype is allowed; the
            // remaining clicks would then have no open list to land on.
            if (!form.EditValue->IsDroppedDown())
                break;
        }
        for (int row = 0; row < list.model()->rowCount(); ++row) {
            const QString text = list.model()->index(row, 1).data().toString();
            const QFontMetrics fm(list.font());
            // One line of the text would not fit: it is wrapped, not cut.
            if (fm.horizontalAdvance(text) > list.columnWidth(1) - 8) {
                // For a text column of 260 pixels, a text wider than 252 must get a row at least
                // two lines high.
                EXPECT_GE(list.rowHeight(row), 2 * fm.height()) << text.toStdString();
            }
        }
    }
}

TEST_F(OUSubtypeEditorTest, OneSubtypeFollowsTheFocus)
{
    // A stored text that list E does not hold: nothing marked, the first
    // row focused; Enter takes it.
    auto r = Record(
        {{"PARAM_CAPTION", QStringLiteral("Подвид")}, {"VAL", QStringLiteral("юных космонавтов")}});
    TOUSubtypeEditorForm form(nullptr, 1102);
    form.SetParameter(r.get());
    form.EditValue->DropDown();
    TOUSubtypePopupForm& popup = *form.Popup();
    EXPECT_EQ(popup.RowCount(), 8);
    EXPECT_TRUE(popup.grListVals->isColumnHidden(0));
    EXPECT_TRUE(popup.ButtonPanel->isHidden());
    // Placing the focus on opening does not mark the row, although moving it later does. Otherwise
    // a stored text outside the list would seem to be replaced just by dropping down.
    EXPECT_TRUE(marked(popup).isEmpty());
    EXPECT_EQ(popup.FocusedRow(), 0);
    press(popup.grListVals, Qt::Key_Return);
    EXPECT_FALSE(form.EditValue->IsDroppedDown());
    EXPECT_EQ(form.EditValue->text(), QStringLiteral("детского (юношеского) творчества"));

    // Moving the focus moves the mark; Enter takes the row.
    form.EditValue->DropDown();
    // The field now holds the first subtype, so opening again finds and marks it.
    EXPECT_EQ(marked(popup), (QList<int>{0}));
    press(popup.grListVals, Qt::Key_Down);
    press(popup.grListVals, Qt::Key_Down);
    // Two steps down from row 0 leave a single mark on row 2: the mark moves with the focus and
    // does not add up as ticks do.
    EXPECT_EQ(marked(popup), (QList<int>{2}));
    press(popup.grListVals, Qt::Key_Return);
    EXPECT_EQ(form.EditValue->text(), QStringLiteral("учащейся молодежи"));
}

TEST_F(OUSubtypeEditorTest, NoTableOrNoSubtypes)
{
    // No table: an empty list, and OK wants some typed text.
    auto r = Record({{"PARAM_CAPTION", QStringLiteral("Подвид")}, {"VAL", QString()}});
    TOUSubtypeEditorForm noTable(nullptr, 250);
    noTable.SetParameter(r.get());
    noTable.EditValue->DropDown();
    EXPECT_EQ(noTable.Popup()->RowCount(), 0);
    EXPECT_EQ(noTable.Popup()->EmptyText(), QStringLiteral("Нет данных"));
    press(noTable.Popup()->grListVals, Qt::Key_Escape);
    // Without a table the user's own text is the only source of a value, so OK stays off while the
    // field is empty.
    EXPECT_FALSE(okEnabled(noTable));
    noTable.EditValue->insert(QStringLiteral("свой подвид"));
    EXPECT_TRUE(okEnabled(noTable));

    // No subtypes: OK removes the stored one.
    auto stored = Record(
        {{"PARAM_CAPTION", QStringLiteral("Подвид")}, {"VAL", QStringLiteral("юных техников")}});
    TOUSubtypeEditorForm none(nullptr, 150);
    none.SetParameter(stored.get());
    EXPECT_TRUE(okEnabled(none));
    none.btnOk->click();
    EXPECT_EQ(none.result(), TObjectParamEditorForm::mrOk);
    // Deletion is a flag next to the value: VAL keeps the old text, and DELETE_ME = 1 tells
    // whoever reads the record to remove it.
    EXPECT_EQ(stored->GetValue(QStringLiteral("DELETE_ME")).toInt(), 1);
    EXPECT_EQ(stored->GetValue(QStringLiteral("VAL")).toString(), QStringLiteral("юных техников"));
    // Its popup, were it opened, says why it is empty.
    TOUSubtypePopupForm popup;
    // The editor for kind 150 has no popup, so this one is filled directly to reach the text of
    // its empty list.
    popup.FillForKind(stored.get(), 150, nullptr);
    EXPECT_EQ(popup.RowCount(), 0);
    EXPECT_EQ(popup.EmptyText(), OUSubtypeNotExpectedText());
}

TEST_F(OUSubtypeEditorTest, ATypedSubtypeIsStoredAsTypedUnlessTheMaskRefusesIt)
{
    auto r = Record({{"PARAM_CAPTION", QStringLiteral("Подвид")}, {"VAL", QString()}});
    TOUSubtypeEditorForm form(nullptr, 1603);
    form.SetParameter(r.get());
    EXPECT_FALSE(okEnabled(form));
    form.EditValue->insert(QStringLiteral("курсы для взрослых"));
    EXPECT_TRUE(okEnabled(form));
    form.btnOk->click();
    EXPECT_EQ(form.result(), TObjectParamEditorForm::mrOk);
    EXPECT_EQ(r->GetValue(QStringLiteral("VAL")).toString(), QStringLiteral("курсы для взрослых"));

    auto masked = Record({{"PARAM_CAPTION", QStringLiteral("Подвид")},
                          {"VAL", QString()},
                          {"EDIT_MASK", QStringLiteral("REXP:[0-9]{3}")}});
    TOUSubtypeEditorForm digits(nullptr, 203);
    digits.SetParameter(masked.get());
    digits.EditValue->setText(QStringLiteral("12"));
    // The button only needs some text to be there. "12" is one digit short of the mask, but that
    // is found out on the click.
    EXPECT_TRUE(okEnabled(digits));
    testsupport::ScriptedPrompts prompts;
    // The answer has to be queued before the click, because the message box comes up inside it.
    // allAnswered then shows that the box really appeared.
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Значение задано неправильно."));
    digits.btnOk->click();
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_NE(digits.result(), TObjectParamEditorForm::mrOk);
    // The refused text never reaches the record: VAL is as empty as it was at the start, and the
    // dialog has not finished with OK.
    EXPECT_TRUE(masked->GetValue(QStringLiteral("VAL")).toString().isEmpty());
}

} // namespace
