/*
 * Drives the filter editor: pick an object type, add condition rows, give each a parameter, an
 * operation and a value, then save. The value editor is replaced by scripted dialogs that record
 * what they were handed and write back prepared keys, so tests see both sides of that exchange.
 * What was saved is checked through the recorded calls of FILTER_ADD and FILTERVAL_ADD, through
 * the tables, or by loading the filter again. An operation is stored as its combo index plus one,
 * so index 8 arrives as 9. Further tests cover layout under larger fonts, saved filters, failures,
 * the modal run and the stored geometry.
 */
#include "halvex/lists/filters/FilterFormUnit.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/exchange/editors/PopupEdit.h"
#include "halvex/lists/filters/SelectParamPopupFormUnit.h"
#include "halvex/lists/tests/ListsDialogs.h"
#include "halvex/lists/tests/ModuleOnFixture.h"
#include "platform/os/IniFile.h"
#include "testsupport/ScriptedPrompts.h"
#include "testsupport/TextFit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

using namespace velmor;
using namespace testsupport::school;

namespace {

constexpr int kPupilType = 10;
// The name under which the dialog recorder scripts and counts the value editor.
const QString kListEditor = QStringLiteral("TEditListForm");

struct FilterFormTest : liststest::ModuleOnFixture
{
    testsupport::ScriptedPrompts prompts;
    // Held by pointer so that a test can drop it and put RecordingDialogs in its place.
    std::unique_ptr<liststest::ListsDialogs> dialogs = std::make_unique<liststest::ListsDialogs>();

    // The module's current type differs from kPupilType, so a test that needs the pupils'
    // parameters selects that type itself.
    FilterFormTest() { dm->CurrentTypeID = 2; }

    std::unique_ptr<TFilterForm> open(const QVariant& filterId = VarNull()) const
    {
        return std::make_unique<TFilterForm>(nullptr, filterId, dm.get(), "Школа");
    }
    // Sets the combo and then calls the handler by hand, so the type change runs whether or not
    // the combo's own signal would start it. A failed ASSERT leaves just this helper; the test
    // itself goes on.
    static void selectType(TFilterForm& w, int typeId)
    {
        const int index = w.ObjectTypes().IndexOfValue("TYPE_ID", typeId);
        ASSERT_GE(index, 0);
        w.cbFilterObject->setCurrentIndex(index);
        w.cbFilterObjectChanged(index);
    }
    // Picks a parameter in the row's drop-down as the user does.
    static void pick(TFilterForm& w, TFilterConditionRow* row, const QString& paramId)
    {
        row->edParam->DropDown();
        const int at = w.Picker()->FindRow(paramId);
        ASSERT_GE(at, 0) << paramId.toStdString();
        w.Picker()->ChooseNode(at);
        // Choosing a node may already have closed the drop-down, so it is closed here only if it
        // is still open.
        if (row->edParam->IsDroppedDown())
            row->edParam->CloseUp();
    }
    // The scripted list editor answers OK with these keys.
    void editorWrites(std::initializer_list<std::pair<const char*, QVariant>> keys)
    {
        TAssociativeArray& writes = dialogs->EditorWrites(kListEditor);
        // Keys of an earlier script would otherwise be written again: after {VAL, LISTVAL_ID} for
        // one row, a plain {VAL} for the next would still carry the old list id.
        writes.Clear();
        for (const auto& [k, v] : keys)
            writes.SetValue(k, v);
        dialogs->ScriptResult(kListEditor, 1);
    }
    // Reads the recorded calls, not the table, as pairs of value and operation in the order of
    // sending. A null value becomes an empty string, and calls pile up until clearCalls.
    QList<std::pair<QString, qint64>> storedValues() const
    {
        QList<std::pair<QString, qint64>> out;
        for (const auto& call : f.school.calls("FILTERVAL_ADD"))
            out.append({call.arg("VAL").isNull() ? QString() : call.arg("VAL").toString(),
                        call.arg("OPERATOR").toInt64()});
        return out;
    }
};

} // namespace

TEST_F(FilterFormTest, RowsOfferTheirKindsOperationsAndSaveThePositions)
{
    auto w = open();
    selectType(*w, kPupilType);
    w->btnAddClick();
    ASSERT_EQ(w->Rows().size(), 1u);
    TFilterConditionRow* first = w->Rows()[0];
    EXPECT_EQ(first->Param.GetValue("PARAM_ID").toLongLong(), 55)
        << "a new row starts with the first leaf";
    EXPECT_EQ(first->edParam->text(), "Основные сведения -> Фамилия");
    EXPECT_EQ(first->cbOperator->currentIndex(), 0);

    // A value, then another parameter: the operations are refilled and the value goes.
    editorWrites({{"VAL", "Иванов"}});
    w->EditConditionValue(first);
    EXPECT_EQ(first->edValue->text(), "Иванов");
    // The editor's caption line names the parameter ("Фамилия (строка):").
    EXPECT_EQ(dialogs->LastHanded.GetValue("PARAM_CAPTION").toString(), "Фамилия");
    EXPECT_FALSE(first->Param.HasKey("PARAM_CAPTION"));
    // The new parameter is of kind 13, which has four operations; the old text must vanish from
    // the box and from both Condition and Param, or it would be saved for the wrong parameter.
    pick(*w, first, "3108");
    EXPECT_EQ(first->Kind(), 13);
    QStringList ops;
    for (int i = 0; i < first->cbOperator->count(); ++i)
        ops.append(first->cbOperator->itemText(i));
    EXPECT_EQ(ops, (QStringList{"=", "<>", "пусто", "не пусто"}));
    EXPECT_TRUE(first->edValue->text().isEmpty());
    EXPECT_TRUE(first->Condition.GetValue("VAL").toString().isEmpty());
    EXPECT_TRUE(first->Param.GetValue("VAL").toString().isEmpty());
    // Index 2 is «пусто» for this kind and is stored as 3.
    first->cbOperator->setCurrentIndex(2);

    // A row whose operation box has no selection.
    w->btnAddClick();
    // With no selection the index is -1, so the stored operation is 0.
    w->Rows()[1]->cbOperator->setCurrentIndex(-1);

    w->btnOkClick();
    EXPECT_EQ(w->result(), TFilterForm::mrOk);
    const auto calls = f.school.calls("FILTERVAL_ADD");
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].arg("PARAM_ID").toInt64(), 3108);
    EXPECT_EQ(calls[0].arg("OPERATOR").toInt64(), 3);
    EXPECT_EQ(calls[1].arg("OPERATOR").toInt64(), 0);
    const auto header = f.school.calls("FILTER_ADD");
    ASSERT_EQ(header.size(), 1);
    // OK stores the filter as the current one, hence IS_LAST 1.
    EXPECT_EQ(header[0].arg("IS_LAST").toInt64(), 1);
    EXPECT_EQ(header[0].arg("TYPE_ID").toInt64(), kPupilType);

    // The module reads the current filter back.
    TAssociativeArray read;
    // The id alone goes in; GetFilter adds the rest of the header, such as IS_LAST, and fills the
    // conditions.
    read.SetValue("FILTER_ID", w->GetFilterID());
    TAssociativeArrayList conditions;
    dm->GetFilter(read, conditions);
    ASSERT_EQ(conditions.GetCount(), 2);
    EXPECT_EQ(conditions.GetItem(0)->GetValue("OPERATOR").toInt(), 3);
    EXPECT_EQ(read.GetValue("IS_LAST").toInt(), 1);
}

TEST_F(FilterFormTest, EveryRowEditsItsOwnConditionAfterADeletion)
{
    auto w = open();
    selectType(*w, kPupilType);
    for (const QString value : {"первый", "второй", "третий"}) {
        w->btnAddClick();
        editorWrites({{"VAL", value}});
        w->EditConditionValue(w->Rows().back());
    }
    // The QPointer turns null when the row object is destroyed, which tells real deletion from
    // mere removal from Rows().
    QPointer<TFilterConditionRow> second = w->Rows()[1];
    w->DeleteConditionRow(second);
    // No event loop runs in the test, so a deletion posted with deleteLater is carried out only by
    // sending these events by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
    ASSERT_EQ(w->Rows().size(), 2u);
    EXPECT_EQ(w->Rows()[0]->edValue->text(), "первый");
    EXPECT_EQ(w->Rows()[1]->edValue->text(), "третий");

    // The third row now sits at index 1. An edit bound to the old position would start from
    // another row's text or change the wrong condition.
    editorWrites({{"VAL", "третий!"}});
    w->EditConditionValue(w->Rows()[1]);
    EXPECT_EQ(dialogs->LastHanded.GetValue("VAL").toString(), "третий")
        << "the editor starts from the row's own value";
    EXPECT_EQ(w->Rows()[1]->Condition.GetValue("VAL").toString(), "третий!");
    EXPECT_EQ(w->Rows()[0]->Condition.GetValue("VAL").toString(), "первый");

    // After "Сбросить" a new row's editor starts empty.
    w->btnClearClick();
    EXPECT_TRUE(w->Rows().empty());
    w->btnAddClick();
    // The script still writes «третий!», but the check looks at what the editor was handed, and
    // that must be empty for a row added after the reset.
    w->EditConditionValue(w->Rows()[0]);
    EXPECT_TRUE(dialogs->LastHanded.GetValue("VAL").toString().isEmpty());
}

TEST_F(FilterFormTest, AltDownOpensTheValueEditorAndDownDoesNot)
{
    auto w = open();
    selectType(*w, kPupilType);
    w->btnAddClick();
    QLineEdit* value = w->Rows()[0]->edValue;
    dialogs->ScriptResult(kListEditor, 2);
    // Plain Down goes first because Created keeps its entries: after Alt+Down the editor's name
    // would be there already and the negative check would mean nothing.
    QTest::keyClick(value, Qt::Key_Down);
    EXPECT_FALSE(dialogs->Created.contains(kListEditor));
    QTest::keyClick(value, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(dialogs->Created.count(kListEditor), 1);
}

TEST_F(FilterFormTest, ADateByMaskIsStoredWithUnderscoresAfterEveryEdit)
{
    auto w = open();
    selectType(*w, kPupilType);
    w->btnAddClick();
    TFilterConditionRow* row = w->Rows()[0];
    // Parameter 89 is a date of kind 4. Under «по маске» the editor is handed kind 8 and an edit
    // mask, and the row must be back at kind 4 afterwards.
    pick(*w, row, "89");
    row->cbOperator->setCurrentIndex(8);
    ASSERT_EQ(row->cbOperator->currentText(), "по маске");

    editorWrites({{"REAL_VAL", "  .05.2010"}});
    w->EditConditionValue(row);
    EXPECT_EQ(dialogs->LastHanded.GetValue("PARAM_TYPE").toInt(), 8);
    EXPECT_EQ(dialogs->LastHanded.GetValue("EDIT_MASK").toString(), "!99.99.9999;1;?");
    EXPECT_EQ(row->edValue->text(), "??.05.2010");
    EXPECT_EQ(row->Kind(), 4);

    editorWrites({{"REAL_VAL", "01.  .2011"}});
    w->EditConditionValue(row);
    EXPECT_EQ(dialogs->LastHanded.GetValue("VAL").toString(), "  .05.2010")
        << "the second edit starts from the first";
    EXPECT_EQ(row->edValue->text(), "01.??.2011");

    w->btnOkClick();
    ASSERT_EQ(storedValues().size(), 1);
    EXPECT_EQ(storedValues()[0], (std::pair<QString, qint64>{"2011-__-01", 9}));

    // Shown again from the store.
    auto again = open(w->GetFilterID());
    ASSERT_EQ(again->Rows().size(), 1u);
    EXPECT_EQ(again->Rows()[0]->edValue->text(), "01.??.2011");
}

// A condition that compares with nothing is refused in words before the
// server, the window kept open on it; «пусто» needs no value.
TEST_F(FilterFormTest, AConditionWithoutAValueIsRefusedBeforeTheServer)
{
    auto w = open();
    selectType(*w, kPupilType);
    w->btnAddClick();
    TFilterConditionRow* row = w->Rows()[0];
    // The date parameter matters: a row left on the text parameter 55 without a value does reach
    // FILTERVAL_ADD, as the failed save test relies on.
    pick(*w, row, "89");
    row->cbOperator->setCurrentIndex(0);
    f.school.clearCalls();
    // The expected text begins with the parameter's name before its closing quote, so the message
    // has to say which condition is meant.
    prompts.answerMessage(os::ModalResult::OK,
                          "Дата рождения\". Укажите значение или выберите условие «пусто» или «не пусто».");
    w->btnOkClick();
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_TRUE(f.school.calls("FILTER_ADD").isEmpty());
    EXPECT_TRUE(storedValues().isEmpty());
    EXPECT_NE(w->result(), TFilterForm::mrOk);

    // «пусто» is index 6 for a date but index 2 for kind 13, so the text is checked before relying
    // on the number.
    row->cbOperator->setCurrentIndex(6);
    ASSERT_EQ(row->cbOperator->currentText(), "пусто");
    // Pressed again in the same window on the same row, which shows that the refusal lost nothing.
    w->btnOkClick();
    EXPECT_EQ(storedValues().size(), 1);
    EXPECT_EQ(w->result(), TFilterForm::mrOk);
}

TEST_F(FilterFormTest, Kind17IsEditedAsAListOrATextAndStays17AlsoWhenTheEditorFails)
{
    auto w = open();
    selectType(*w, kPupilType);
    w->btnAddClick();
    TFilterConditionRow* row = w->Rows()[0];
    pick(*w, row, "3110");
    ASSERT_EQ(row->Kind(), 17);

    // Both a text and a list id are written back, so the save at the end can show which of the two
    // kind 17 stores.
    editorWrites({{"VAL", "A-1"}, {"LISTVAL_ID", 57}});
    w->EditConditionValue(row);
    EXPECT_EQ(dialogs->LastHanded.GetValue("PARAM_TYPE").toInt(), 8)
        << "without a list: the text editor's kind";
    EXPECT_EQ(row->Kind(), 17);

    // The list is put into Param by hand to reach the other branch, where the editor is handed
    // kind 6 instead of 8.
    row->Param.SetValue("LIST_ID", 30);
    w->EditConditionValue(row);
    EXPECT_EQ(dialogs->LastHanded.GetValue("PARAM_TYPE").toInt(), 6);
    EXPECT_EQ(row->Kind(), 17);

    // The kind is replaced only for the time of the editor, so it has to be restored on the error
    // path as well.
    dialogs->ScriptResult(kListEditor, browsertest::RecordedWindow::kFails);
    prompts.answerMessage(os::ModalResult::OK, "не открылось");
    w->EditConditionValue(row);
    EXPECT_EQ(row->Kind(), 17);

    // Kind 17 stores its text, not the list value.
    w->btnOkClick();
    // value(0) yields an empty pair if nothing was stored, so the test fails here instead of
    // indexing past the end.
    EXPECT_EQ(storedValues().value(0).first, "A-1");
}

// What reaches FILTERVAL_ADD: a list value by its whole 64-bit id also under
// "по маске", and a typed text with a quote and the server's wildcard
// characters exactly as typed under "=".
TEST_F(FilterFormTest, ConditionsReachTheServerWithTheirWholeListValueAndTheTypedText)
{
    auto w = open();
    selectType(*w, kPupilType);
    w->btnAddClick();
    TFilterConditionRow* listed = w->Rows()[0];
    pick(*w, listed, "3104");
    ASSERT_EQ(listed->Kind(), 7);
    listed->cbOperator->setCurrentIndex(8);
    ASSERT_EQ(listed->cbOperator->currentText(), "по маске");
    // The editor returns a caption and an id; the id must be sent as text with operation 9, and
    // the caption must not be.
    editorWrites({{"VAL", "Основная"}, {"LISTVAL_ID", kHealthGroup1}});
    w->EditConditionValue(listed);

    w->btnAddClick();
    TFilterConditionRow* typed = w->Rows()[1];
    ASSERT_EQ(typed->Param.GetValue("PARAM_ID").toLongLong(), 55);
    editorWrites({{"VAL", "О'Нил 5%_а"}});
    w->EditConditionValue(typed);

    w->btnOkClick();
    EXPECT_EQ(storedValues(), (QList<std::pair<QString, qint64>>{{QString::number(kHealthGroup1), 9},
                                                                 {"О'Нил 5%_а", 1}}));
}

// A stored condition on a parameter the pupil's tree no longer has: the row
// names that parameter, marked, and the filter still goes out on it.
TEST_F(FilterFormTest, AConditionWhoseParameterLeftTheTreeShowsItsOwnParameterMarked)
{
    // Written straight into the tables, because the picker could not offer this parameter. The
    // fixed id 7003 is what the window opens by.
    f.school.exec("INSERT INTO FX_FILTER (FILTER_ID, USER_ID, LEVEL_ID, TYPE_ID, FILTER_NAME, IS_LAST, "
                  "LOGICAL_OPERATOR) VALUES (7003, :U, :L, 10, 'Старый', 0, 1)",
                  {{"U", kAdminUser}, {"L", kBrowserLevel}});
    f.school.exec("INSERT INTO FX_FILTERVAL (ID, FILTER_ID, PARAM_ID, VAL, OPERATOR) "
                  "VALUES (7004, 7003, :P, 'Конкурс', 1)",
                  {{"P", kAuctionName}});
    auto w = open(7003);
    ASSERT_EQ(w->Rows().size(), 1u);
    TFilterConditionRow* row = w->Rows()[0];
    EXPECT_EQ(row->edParam->text(), "Наименование конкурса (параметр больше не доступен)");
    EXPECT_FALSE(row->edParam->toolTip().isEmpty());
    EXPECT_EQ(row->edValue->text(), "Конкурс");

    w->btnOkClick();
    const auto calls = f.school.calls("FILTERVAL_ADD");
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].arg("PARAM_ID").toInt64(), kAuctionName);
    EXPECT_EQ(calls[0].arg("VAL").toString(), "Конкурс");

    // The current filter read back shows it the same way; another
    // parameter picked for the row is then shown and kept.
    ASSERT_EQ(w->Rows().size(), 1u);
    // Fetched again, since the row seen before OK may have been replaced when the filter was read
    // back.
    row = w->Rows()[0];
    EXPECT_EQ(row->edParam->text(), "Наименование конкурса (параметр больше не доступен)");
    pick(*w, row, "55");
    EXPECT_EQ(row->edParam->text(), "Основные сведения -> Фамилия");
    EXPECT_TRUE(row->edParam->toolTip().isEmpty());
    EXPECT_EQ(row->Param.GetValue("PARAM_ID").toLongLong(), 55);
}

// The path of a picked parameter shows whole in its row at the larger
// desktop font: its column, and the window with it, widen for it while the
// window stays on the screen.
TEST_F(FilterFormTest, APickedParametersPathShowsWhole)
{
    // Set before the window is built, so that its columns are measured with the larger font from
    // the start.
    const textfit::DesktopFont font(11);
    auto w = open();
    w->show();
    selectType(*w, kPupilType);
    w->btnAddClick();
    TFilterConditionRow* row = w->Rows().back();
    pick(*w, row, "55");
    ASSERT_EQ(row->edParam->text(), "Основные сведения -> Фамилия");
    // Lets pending layout and resize events run; geometry read before that could be out of date.
    QCoreApplication::processEvents();
    textfit::Options fields;
    // Leaves out the title and the popups, so the check is about the window's own fields.
    fields.checkTitle = false;
    fields.openPopups = false;
    fields.lineEditChars = 0;
    EXPECT_TRUE(textfit::showsWhole(w.get(), fields));
    EXPECT_TRUE(textfit::whole(textfit::findOffScreen(w.get())));

    // The longest path the picker offers, too long for its column beside
    // the others on this screen: it takes the row, the operation and the
    // value going below it in their columns; a short one puts them back.
    const auto operationInItsColumn = [&] {
        return row->cbOperator->mapTo(w.get(), QPoint(0, 0)).x()
               == w->FilterHeader->mapTo(w.get(), QPoint(0, 0)).x() + w->FilterHeader->sectionPosition(2);
    };
    row->edParam->DropDown();
    TSelectParamPopupForm& picker = *w->Picker();
    int longest = 0;
    // Compares paths by number of characters, starting from row 0 as the longest so far.
    for (int r = 1; r < picker.Rows().GetCount(); ++r)
        if (picker.GetNodePath(r).size() > picker.GetNodePath(longest).size())
            longest = r;
    picker.ChooseNode(longest);
    if (row->edParam->IsDroppedDown())
        row->edParam->CloseUp();
    QCoreApplication::processEvents();
    // If the path fitted beside the others, the checks below would say nothing about a wrapped
    // row, so the test stops here.
    ASSERT_TRUE(row->Wrapped()) << "the path fits beside the others: " << row->edParam->text().toStdString();
    EXPECT_GT(row->cbOperator->mapTo(w.get(), QPoint(0, 0)).y(), row->edParam->mapTo(w.get(), QPoint(0, 0)).y());
    EXPECT_TRUE(operationInItsColumn());
    EXPECT_TRUE(textfit::showsWhole(w.get(), fields));
    EXPECT_TRUE(textfit::whole(textfit::findOffScreen(w.get())));
    pick(*w, row, "55");
    QCoreApplication::processEvents();
    EXPECT_FALSE(row->Wrapped());
    // Equal heights mean that the operation is beside the parameter again and not below it.
    EXPECT_EQ(row->cbOperator->mapTo(w.get(), QPoint(0, 0)).y(), row->edParam->mapTo(w.get(), QPoint(0, 0)).y());
    EXPECT_TRUE(operationInItsColumn());
    EXPECT_TRUE(textfit::showsWhole(w.get(), fields));
}

TEST_F(FilterFormTest, SavedFiltersAreNamedKeptOverwrittenAndDeletedOnlyWhenSaved)
{
    auto w = open();
    selectType(*w, kPupilType);
    EXPECT_FALSE(w->btnFilterDelete->isEnabled()) << "the current filter";
    w->btnAddClick();

    // This text is not taken as a name: the filter gets the generated one, numbered 0 as no such
    // filter is stored yet.
    w->cbFilters->setEditText("<...>");
    w->btnFilterSaveAsClick();
    EXPECT_EQ(w->Header().GetValue("FILTER_NAME").toString(), "Новый экранный список 0");
    const QVariant first = w->GetFilterID();
    EXPECT_TRUE(w->btnFilterDelete->isEnabled());

    w->cbFilters->setEditText("Отличники");
    w->btnFilterSaveAsClick();
    const QVariant second = w->GetFilterID();
    EXPECT_NE(second.toLongLong(), first.toLongLong());
    EXPECT_EQ(w->cbFilters->count(), 2);

    // «Отличники» was stored with one condition and now has two. Saving under the same name must
    // leave two rows in FX_FILTERVAL; three would mean that the old one was kept.
    w->btnAddClick();
    w->btnFilterSaveAsClick();
    EXPECT_EQ(w->GetFilterID().toLongLong(), second.toLongLong()) << "its own name overwrites";
    EXPECT_EQ(f.school
                  .value("SELECT COUNT(*) FROM FX_FILTERVAL WHERE FILTER_ID = :ID",
                         {{"ID", second.toLongLong()}})
                  .toInt64(),
              2);

    // Deletes the second filter, the one loaded now; the first must remain in the list and in the
    // table.
    w->btnFilterDeleteClick();
    EXPECT_EQ(w->cbFilters->count(), 1);
    EXPECT_EQ(f.school
                  .value("SELECT COUNT(*) FROM FX_FILTER WHERE FILTER_ID = :ID",
                         {{"ID", first.toLongLong()}})
                  .toInt64(),
              1);
}

TEST_F(FilterFormTest, AStoredParentTypeThatIsNotOfferedLeavesNotMatter)
{
    // Two filters that differ in parent type and logical operator: 7001 has parent 112, which the
    // combo does not offer, and operator 2 for "or"; 7002 has parent 8 and operator 1 for "and".
    f.school.exec(
        "INSERT INTO FX_FILTER (FILTER_ID, USER_ID, LEVEL_ID, TYPE_ID, FILTER_NAME, IS_LAST, "
        "LOGICAL_OPERATOR, PARENT_TYPE_ID) VALUES (7001, :U, :L, 10, 'Чужой родитель', 0, 2, 112)",
        {{"U", kAdminUser}, {"L", kBrowserLevel}});
    f.school.exec(
        "INSERT INTO FX_FILTER (FILTER_ID, USER_ID, LEVEL_ID, TYPE_ID, FILTER_NAME, IS_LAST, "
        "LOGICAL_OPERATOR, PARENT_TYPE_ID) VALUES (7002, :U, :L, 10, 'Класс', 0, 1, 8)",
        {{"U", kAdminUser}, {"L", kBrowserLevel}});
    auto w = open(7001);
    EXPECT_EQ(w->cbParentTypes->currentIndex(), 0);
    EXPECT_EQ(w->cbParentTypes->currentText(), "< не важно >");
    EXPECT_TRUE(w->rbOr->isChecked());
    // Loaded into the same window, so the fallback entry and the "or" of the first filter must
    // both be replaced.
    w->LoadFilter(7002);
    EXPECT_EQ(w->cbParentTypes->currentText(), "Класс");
    EXPECT_TRUE(w->rbAnd->isChecked());
}

TEST_F(FilterFormTest, AFailedSaveAfterOkEndsWithCancel)
{
    auto w = open();
    selectType(*w, kPupilType);
    w->btnAddClick();
    // The refusal comes while the conditions are being written, after OK has begun saving. The
    // window then closes with mrCancel, so its caller does not take the filter as applied, and no
    // transaction stays open.
    f.school.setBehaviour("FILTERVAL_ADD", "raise", "Отказ сервера");
    prompts.answerMessage(os::ModalResult::OK, "Отказ сервера");
    w->btnOkClick();
    EXPECT_EQ(w->result(), TFilterForm::mrCancel);
    EXPECT_FALSE(f.host->Connector().trBase.isActive());
}

TEST_F(FilterFormTest, FieldSetupHidesTheEditorAndShowsItAgainAlsoAfterAFailure)
{
    // The fixture's recorder goes first, so that RecordingDialogs is the one that supplies the
    // windows from here on.
    dialogs.reset();
    browsertest::RecordingDialogs recording;
    recording.ScriptResult("TFilterFieldsForm", browsertest::RecordedWindow::kFails);
    auto w = open();
    selectType(*w, kPupilType);
    w->show();
    bool hiddenMeanwhile = false;
    // Asked for in advance to hook into it; the module keeps one such window, so the button click
    // later shows this same object.
    auto* fields = dynamic_cast<browsertest::RecordedWindow*>(dm->GetFilterFieldsForm());
    ASSERT_NE(fields, nullptr);
    // Sampled while the field window is up, because after the click the editor is visible again
    // and nothing would show that it had been hidden.
    fields->WhileShown = [&] { hiddenMeanwhile = !w->isVisible(); };
    prompts.answerMessage(os::ModalResult::OK, "не открылось");
    w->btnFilterFieldsSetupClick();
    EXPECT_TRUE(hiddenMeanwhile);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(fields->TypeId.toInt(), kPupilType);
    w->hide();
}

TEST_F(FilterFormTest, FieldSetupDuringTheModalRunComesBackToTheEditor)
{
    dialogs.reset();
    browsertest::RecordingDialogs recording;
    recording.ScriptResult("TFilterFieldsForm", 1);
    auto w = open();
    auto* fields = dynamic_cast<browsertest::RecordedWindow*>(dm->GetFilterFieldsForm());
    ASSERT_NE(fields, nullptr);
    bool hiddenMeanwhile = false;
    fields->WhileShown = [&] { hiddenMeanwhile = !w->isVisible(); };

    // The first modal run asks for the field set; the second one, after
    // it, is cancelled.
    int runs = 0;
    // ShowModal blocks the test, so the clicks have to come from a timer that fires inside its
    // event loop.
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Skips ticks that come before the editor is up or while it is hidden for the field
        // window.
        if (QApplication::activeModalWidget() != w.get() || !w->isVisible())
            return;
        // Counted before the click, so a tick that arrives while the click is still being handled
        // already sees the first request as made.
        if (++runs == 1)
            w->btnFilterFieldsSetup->click();
        else
            w->btnCancel->click();
    });
    timer.start();
    // Hiding a modal QDialog ends its run, so the editor has to start a second one. The caller
    // must see only the result of that last run.
    EXPECT_EQ(w->ShowModal(), TFilterForm::mrCancel);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(fields->Shown, 1);
    EXPECT_TRUE(hiddenMeanwhile);
}

TEST_F(FilterFormTest, TheSimplifiedInterfaceOffersOnlyTheListOfPupilsAndHidesTheGroups)
{
    // Set before the window opens, as its list of types is checked straight after construction.
    f.host->UserSettings().SimpleMenu = true;
    auto w = open();
    ASSERT_EQ(w->ObjectTypes().GetCount(), 1);
    EXPECT_EQ(w->ObjectTypes().GetItem(0)->GetValue("TYPE_ID").toInt(), 124);
    // The window is not shown, so isVisible would be false for any child; isHidden tells whether
    // the group itself was hidden.
    EXPECT_TRUE(w->grpTypes->isHidden());
    EXPECT_TRUE(w->grpOptions->isHidden());
    f.host->UserSettings().SimpleMenu = false;
}

TEST_F(FilterFormTest, GeometryAndTheTwoColumnWidthsComeBack)
{
    {
        // The inner scope ends this IniFile before the window opens and reads the same settings.
        os::IniFile ini(iniPath());
        const QString s = TFilterForm::GeometrySection();
        ini.writeInteger(s, "X", 15);
        ini.writeInteger(s, "Y", 25);
        ini.writeInteger(s, "Width", 700);
        ini.writeInteger(s, "Height", 640);
        ini.writeInteger(s, "ColumnWidth[1]", 260);
        ini.writeInteger(s, "ColumnWidth[3]", 200);
    }
    auto w = open();
    EXPECT_EQ(w->pos(), QPoint(15, 25));
    EXPECT_EQ(w->size(), QSize(700, 640));
    EXPECT_EQ(w->FilterHeader->sectionSize(1), 260);
    EXPECT_EQ(w->FilterHeader->sectionSize(3), 200);

    selectType(*w, kPupilType);
    w->btnAddClick();
    // The edit is 10 pixels narrower than its column: 260 gives 250 here, and 240 gives 230 after
    // the resize.
    EXPECT_EQ(w->Rows()[0]->edParam->width(), 250);
    w->FilterHeader->resizeSection(3, 240);
    EXPECT_EQ(w->Rows()[0]->edValue->width(), 230);

    w->done(TFilterForm::mrCancel);
    os::IniFile ini(iniPath());
    // The default of 0 keeps a missing key from passing as the stored width.
    EXPECT_EQ(ini.readInteger(TFilterForm::GeometrySection(), "ColumnWidth[3]", 0), 240);
}

// A date typed and refused, then «Отмена»: the editor opened again shows
// the stored filter's date (none here), not the refused text.
TEST_F(FilterFormTest, ARefusedDateIsNotShownAgainAfterCancel)
{
    auto w = open();
    w->chbUseDate->setChecked(true);
    // February has no 31st, so OK refuses the text and the window stays as it is.
    w->deDate->setText(QStringLiteral("31.02.2027"));
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Дата на которую объекты были актуальными"));
    w->btnOkClick();
    // Makes sure that the refusal really came up; otherwise the empty date after Cancel would
    // prove nothing.
    ASSERT_TRUE(prompts.allAnswered());
    w->btnCancelClick();
    // The same window object is checked, so Cancel itself has to put back both the text and the
    // check box.
    EXPECT_EQ(w->deDate->text(), QString());
    EXPECT_FALSE(w->chbUseDate->isChecked());
}

// A row's parameter stays whole, never cut and never showing its end, while
// the user narrows the window step by step down to the least width it takes:
// the longest path the picker offers (it takes the row), one a little
// shorter and one that fits beside the other columns.
TEST_F(FilterFormTest, ARowsParameterStaysWholeAsTheWindowNarrows)
{
    textfit::Options fields;
    fields.checkTitle = false;
    fields.openPopups = false;
    fields.lineEditChars = 0;
    for (const int points : textfit::kDesktopFontPoints) {
        const textfit::DesktopFont font(points);
        auto w = open();
        w->show();
        selectType(*w, kPupilType);
        w->btnAddClick();
        TFilterConditionRow* row = w->Rows().back();
        row->edParam->DropDown();
        TSelectParamPopupForm& picker = *w->Picker();
        // Holds row numbers, sorted below by falling path length, so that index 0 is the longest
        // path.
        QList<int> byLength;
        for (int r = 0; r < picker.Rows().GetCount(); ++r)
            byLength.append(r);
        std::sort(byLength.begin(), byLength.end(),
                  [&](int a, int b) { return picker.GetNodePath(a).size() > picker.GetNodePath(b).size(); });
        // Rank 20 is read below, which takes at least 21 rows.
        ASSERT_GT(byLength.size(), 20);
        for (const int rank : {0, 3, 20}) {
            // The list is still open from above on the first pass but closed after each choice, so
            // later passes have to open it again.
            if (!row->edParam->IsDroppedDown())
                row->edParam->DropDown();
            picker.ChooseNode(byLength[rank]);
            if (row->edParam->IsDroppedDown())
                row->edParam->CloseUp();
            QCoreApplication::processEvents();
            // Adds the font size and the path to a failure message, which otherwise would not tell
            // which pass of the loops failed.
            SCOPED_TRACE(testing::Message() << points << " pt, '" << row->edParam->text().toStdString() << "'");
            // Goes down in steps of 7, for example 800, 793, 786, so that widths where the row
            // changes between one line and two are met on the way. Qt holds a resize at the
            // minimum width, so later steps may change nothing.
            for (int width = w->width(); width >= 400; width -= 7) {
                w->resize(width, w->height());
                QCoreApplication::processEvents();
                ASSERT_TRUE(textfit::showsWhole(w.get(), fields)) << "window " << w->width() << " px";
            }
            // Proves that the loop got down to the least width and did not stop above it.
            EXPECT_EQ(w->width(), w->minimumWidth());
            // Widened again, because the next path's loop starts from the present width and would
            // otherwise begin at the minimum.
            w->resize(800, w->height());
        }
    }
}
