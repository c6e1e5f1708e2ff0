// The reference-list editor offscreen over the school fixture's lists 3150
// (every value at SORT_ORDER 0) and 3151 (places 3, 4, 5 and 7; "Дельта"
// deleted, "Гамма" from another database): numbering on opening, adding,
// the order with its refusals, the deleted mark and the value editor.

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/browser/tests/support/RecordingDialogs.h"
#include "halvex/exchange/pickers/ListEditorFormUnit.h"
#include "halvex/exchange/pickers/RecordTableModel.h"
#include "testsupport/ScriptedPrompts.h"
#include "testsupport/TextFit.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace velmor;
using namespace testsupport::school;

namespace {

// Drives the list editor through its handlers and through real clicks, then compares what it shows
// with what LISTVALS holds and with the LISTVAL_ADD calls the fixture recorded. Each test opens a
// list through open(), which empties the call log once the form is built, so the counts cover what
// the test did afterwards. Messages and the value editor's answers are scripted before the press
// that brings them up. shown() and stored() give rows in the same text form, so both sides compare
// as plain string lists.
constexpr int kZeroList = 3150;
constexpr int kOrderedList = 3151;
// These ids lie above the 32-bit range (4294967296 + 1915 and up), so an id cut to 32 bits on its
// way would miss its row: "Альфа" would become 1915.
constexpr qint64 kAlpha = 4294969211;
constexpr qint64 kDelta = 4294969212;
constexpr qint64 kGamma = 4294969213;
constexpr qint64 kBeta = 4294969214;

// Members are destroyed in reverse order, so the data module goes first, before the task and the
// host whose addresses it was given. Keep dm declared below both.
struct ListEditorOnFixture : ::testing::Test
{
    browsertest::HostOnFixture f;
    browsertest::RecordingDialogs dialogs;
    testsupport::ScriptedPrompts prompts;
    TAssociativeArray task;
    std::unique_ptr<TChildDM> dm;

    ListEditorOnFixture()
    {
        // Set before the data module is built, which takes the task by address and may read the
        // level at once.
        task.SetValue(QStringLiteral("LEVEL_ID"), kBrowserLevel);
        dm = std::make_unique<TChildDM>(&f.host->Connector().CurrentUser, &task, qlonglong(kSchool));
    }

    std::unique_ptr<TListEditorForm> open(int listId)
    {
        auto form = TListEditorForm::CreateForList(nullptr, listId, *dm);
        // Opening can itself store places for values that have none; those calls are dropped here
        // so that stores() starts from zero. This also wipes the counts of an editor opened
        // earlier, so read them before opening another.
        f.school.clearCalls();
        return form;
    }
    // "VAL:SORT_ORDER" of the rows as the editor holds them.
    static QStringList shown(const TListEditorForm& form)
    {
        QStringList rows;
        for (int i = 0; i < form.Values().GetCount(); ++i) {
            const TAssociativeArray& r = *form.Values().GetItem(i);
            rows << r.GetValue(QStringLiteral("VAL")).toString() + u':'
                        + r.GetValue(QStringLiteral("SORT_ORDER")).toString();
        }
        return rows;
    }
    // The same of the database, in its order.
    QStringList stored(int listId) const
    {
        QStringList rows;
        // LISTVAL_ID breaks ties, so rows with equal places still come in a fixed order.
        for (const fb::Row& r : f.school.rows(
                 QStringLiteral("SELECT VAL, SORT_ORDER FROM LISTVALS WHERE LIST_ID = ? ORDER BY SORT_ORDER, LISTVAL_ID"),
                 fb::Params::positional({fb::Value(qint64(listId))})))
            rows << r[0].toString() + u':' + r[1].toString();
        return rows;
    }
    // Reads the place from the table and not from the editor, so a change made on one side alone
    // is noticed.
    qint64 storedOrder(qint64 listvalId) const
    {
        return f.school
            .value(QStringLiteral("SELECT SORT_ORDER FROM LISTVALS WHERE LISTVAL_ID = ?"),
                   fb::Params::positional({fb::Value(listvalId)}))
            .toInt64();
    }
    // Counts calls since the last open(). Exchanging two neighbours makes two, and so does adding
    // a value.
    int stores() const { return int(f.school.calls(QStringLiteral("LISTVAL_ADD")).size()); }
};

TEST_F(ListEditorOnFixture, ValuesWithoutAPlaceAreNumberedInListOrderAndAnExchangeOfThemSticks)
{
    auto form = open(kZeroList);
    // Numbered 1 to 3 in the order the rows came (the server leaves equal
    // places in any order).
    const QStringList first = shown(*form);
    ASSERT_EQ(first.size(), 3);
    // The check is on the place alone, because which of the equal values comes first is not fixed.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(first.at(i).endsWith(QStringLiteral(":%1").arg(i + 1))) << first.at(i).toStdString();
    EXPECT_EQ(stored(kZeroList), first);
    EXPECT_EQ(form->FocusedRow(), 0);

    // The focus is on row 0, so the values at places 1 and 2 change places and the third stays:
    // A:1, B:2, C:3 becomes B:1, A:2, C:3.
    form->btnDownClick();
    // Takes the text before the first colon, so the names in this list must not hold one.
    const auto name = [](const QString& row) { return row.section(u':', 0, 0); };
    const QStringList exchanged = {name(first.at(1)) + QStringLiteral(":1"), name(first.at(0)) + QStringLiteral(":2"),
                                   first.at(2)};
    EXPECT_EQ(shown(*form), exchanged);
    EXPECT_EQ(form->FocusedRow(), 1);
    // One store for each of the two exchanged rows; the numbering done on opening is not in this
    // count.
    EXPECT_EQ(stores(), 2);

    // A new editor reads the same order and has nothing left to number.
    auto again = open(kZeroList);
    EXPECT_EQ(shown(*again), exchanged);
    EXPECT_EQ(stored(kZeroList), exchanged);
}

TEST_F(ListEditorOnFixture, AddingStoresAPlaceholderThatTheReloadPutsLast)
{
    auto form = open(kOrderedList);
    EXPECT_EQ(shown(*form), (QStringList{"Альфа:3", "Дельта:4", "Гамма:5", "Бета:7"}));
    // Any row but the first and the new one would do: the last check shows that the reload after
    // adding keeps the focus here.
    form->FocusRow(1);
    form->btnAddClick();

    const auto calls = f.school.calls(QStringLiteral("LISTVAL_ADD"));
    ASSERT_EQ(calls.size(), 2); // the new value, then its place
    EXPECT_TRUE(calls.at(0).arg(QStringLiteral("LISTVAL_ID")).isNull());
    EXPECT_EQ(calls.at(0).arg(QStringLiteral("LIST_ID")).toInt64(), kOrderedList);
    EXPECT_EQ(calls.at(0).arg(QStringLiteral("VAL")).toString(), QStringLiteral("<..>"));
    EXPECT_EQ(calls.at(0).arg(QStringLiteral("SORT_ORDER")).toInt64(), 0);
    // Compared as a number, so the decimals in the text of the cost do not matter.
    EXPECT_EQ(calls.at(0).arg(QStringLiteral("COST")).toString().toDouble(), 0.0);
    // The place follows the largest one in the list, 7 + 1 = 8. Counting rows would give 5, which
    // "Гамма" already has.
    EXPECT_EQ(calls.at(1).arg(QStringLiteral("SORT_ORDER")).toInt64(), 8);
    EXPECT_EQ(shown(*form).last(), QStringLiteral("<..>:8"));
    EXPECT_EQ(stored(kOrderedList).last(), QStringLiteral("<..>:8"));
    EXPECT_EQ(form->FocusedRow(), 1);
}

TEST_F(ListEditorOnFixture, TheArrowsFollowTheFocusedRow)
{
    auto form = open(kOrderedList);
    struct Case
    {
        int row;
        bool up, down;
    };
    // No focus switches both arrows off, the first row switches off up, the last switches off
    // down, and a row between them leaves both on.
    for (const Case& c : {Case{-1, false, false}, Case{0, false, true}, Case{2, true, true}, Case{3, true, false}}) {
        SCOPED_TRACE(c.row);
        form->FocusRow(c.row);
        EXPECT_EQ(form->btnUp->isEnabled(), c.up);
        EXPECT_EQ(form->btnDown->isEnabled(), c.down);
    }
    // Through the buttons' own handlers nothing moves past either end.
    form->FocusRow(0);
    // Called directly because the button is disabled here and a click on it would do nothing; the
    // handler has to stop at the end of the list by itself.
    form->btnUpClick();
    form->FocusRow(3);
    form->btnDownClick();
    EXPECT_EQ(stores(), 0);
    EXPECT_EQ(shown(*form), (QStringList{"Альфа:3", "Дельта:4", "Гамма:5", "Бета:7"}));

    // Up stores both rows; the order survives a reload.
    form->FocusRow(1);
    // A click on the button itself, so its connection to the handler and its enabled state are
    // covered too.
    form->btnUp->click();
    // Has to stand before the next open(), which empties the call log.
    EXPECT_EQ(stores(), 2);
    EXPECT_EQ(form->FocusedRow(), 0);
    EXPECT_EQ(shown(*open(kOrderedList)), (QStringList{"Дельта:3", "Альфа:4", "Гамма:5", "Бета:7"}));
}

TEST_F(ListEditorOnFixture, AnExchangeWithAValueOfAnotherDatabaseStoresNothing)
{
    auto form = open(kOrderedList);
    form->FocusRow(1);
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Объект создан в другой базе данных"));
    form->btnDownClick(); // "Дельта" with "Гамма"
    // Zero calls, not one: the refusal comes before the first store, so "Дельта" is not written at
    // 5 while "Гамма" keeps that place.
    EXPECT_EQ(stores(), 0);
    EXPECT_EQ(form->FocusedRow(), 1);
    EXPECT_EQ(shown(*form), (QStringList{"Альфа:3", "Дельта:4", "Гамма:5", "Бета:7"}));
    EXPECT_EQ(storedOrder(kDelta), 4);
    EXPECT_EQ(storedOrder(kGamma), 5);
    EXPECT_EQ(prompts.shown().size(), 1);
}

TEST_F(ListEditorOnFixture, WhenTheSecondStoreFailsTheFirstValueGoesBackToItsPlace)
{
    auto form = open(kOrderedList);
    // A row in this table makes the fixture refuse writes to that id, so the store of "Альфа"
    // succeeds and the one of "Дельта" fails.
    f.school.exec(QStringLiteral("INSERT INTO FX_FAIL_WRITE (ID) VALUES (?)"),
                  fb::Params::positional({fb::Value(kDelta)}));
    form->FocusRow(0);
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("не записано"));
    form->btnDownClick(); // "Альфа" stored at 4, then "Дельта" refused
    EXPECT_EQ(prompts.shown().size(), 1);
    // "Альфа" had already been stored at 4. Without its way back to 3, both values would stand at
    // 4 and their order would be lost.
    EXPECT_EQ(storedOrder(kAlpha), 3);
    EXPECT_EQ(storedOrder(kDelta), 4);
    EXPECT_EQ(shown(*form), (QStringList{"Альфа:3", "Дельта:4", "Гамма:5", "Бета:7"}));
    EXPECT_EQ(form->FocusedRow(), 0);
}

TEST_F(ListEditorOnFixture, TheDeletedMarkIsToggledOnEditableRowsOnly)
{
    auto form = open(kOrderedList);
    // The double-click below needs a laid-out view to find its cell.
    form->show();
    EXPECT_TRUE(form->grListValsTableView1CustomDrawCell(1));
    EXPECT_FALSE(form->grListValsTableView1CustomDrawCell(0));
    // A row past the end counts as not deleted and must not be looked up.
    EXPECT_FALSE(form->grListValsTableView1CustomDrawCell(99));
    EXPECT_TRUE(form->grListVals->isColumnHidden(TListEditorForm::colSortOrder));
    EXPECT_TRUE(form->grListVals->isColumnHidden(TListEditorForm::colTag));

    // A left double-click on "Удалено" of "Дельта": no longer deleted.
    QWidget* viewport = form->grListVals->viewport();
    // visualRect answers in viewport coordinates, so the click goes to the viewport and not to the
    // table view itself.
    const QRect cell = form->grListVals->visualRect(form->Model().index(1, TListEditorForm::colIsDel));
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(stores(), 1);
    const auto call = f.school.calls(QStringLiteral("LISTVAL_ADD")).at(0);
    EXPECT_EQ(call.arg(QStringLiteral("LISTVAL_ID")).toInt64(), kDelta);
    EXPECT_EQ(call.arg(QStringLiteral("IS_DEL")).toInt64(), 0);
    // A store carries the whole row, not just the changed mark. The full name and the tag, whose
    // column is hidden, have to come along unchanged.
    EXPECT_EQ(call.arg(QStringLiteral("VAL_LONG")).toString(), QStringLiteral("Удалённое значение"));
    EXPECT_EQ(call.arg(QStringLiteral("TAG")).toString(), QStringLiteral("D"));
    EXPECT_FALSE(form->grListValsTableView1CustomDrawCell(1));
    EXPECT_EQ(form->Model().index(1, TListEditorForm::colIsDel).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

    // "Альфа" becomes deleted.
    EXPECT_TRUE(form->grListValsTableView1CellDblClick(0, TListEditorForm::colIsDel));
    EXPECT_TRUE(form->grListValsTableView1CustomDrawCell(0));
    EXPECT_EQ(f.school.value(QStringLiteral("SELECT IS_DEL FROM LISTVALS WHERE LISTVAL_ID = ?"),
                             fb::Params::positional({fb::Value(kAlpha)}))
                  .toInt(),
              1);

    // "Гамма" belongs to another database: nothing, on any column.
    for (int column : {TListEditorForm::colIsDel, TListEditorForm::colVal})
        EXPECT_FALSE(form->grListValsTableView1CellDblClick(2, column));
    // Still the two stores of "Дельта" and "Альфа"; the refused row added none.
    EXPECT_EQ(stores(), 2);
    EXPECT_EQ(dialogs.Created.count(QStringLiteral("TEditListForm")), 0);
}

TEST_F(ListEditorOnFixture, NamesAreEditedInTheValueEditorAndStoredOnOkOnly)
{
    auto form = open(kOrderedList);
    const QString editor = QStringLiteral("TEditListForm");
    // What the scripted value editor leaves behind in both runs below; the result code decides
    // whether it is used.
    dialogs.EditorWrites(editor).SetValue(QStringLiteral("VAL"), QStringLiteral("Омега"));

    dialogs.ScriptResult(editor, 2);
    form->grListValsTableView1CellDblClick(3, TListEditorForm::colValLong);
    EXPECT_EQ(dialogs.LastHanded.GetValue(QStringLiteral("PARAM_TYPE")).toInt(), 8);
    EXPECT_EQ(dialogs.LastHanded.GetValue(QStringLiteral("EDIT_TYPE")).toInt(), 1);
    // The text is handed over under VAL even though the clicked column is VAL_LONG, so the handler
    // has to map it back to its column.
    EXPECT_EQ(dialogs.LastHanded.GetValue(QStringLiteral("VAL")).toString(), QStringLiteral("Значение бета"));
    // Result 2 drops the text and result 1, below, stores it.
    EXPECT_EQ(stores(), 0);
    EXPECT_EQ(form->Model().index(3, TListEditorForm::colValLong).data().toString(), QStringLiteral("Значение бета"));

    dialogs.ScriptResult(editor, 1);
    form->grListValsTableView1CellDblClick(3, TListEditorForm::colValLong);
    ASSERT_EQ(stores(), 1);
    const auto call = f.school.calls(QStringLiteral("LISTVAL_ADD")).at(0);
    EXPECT_EQ(call.arg(QStringLiteral("LISTVAL_ID")).toInt64(), kBeta);
    // The edited text went to VAL_LONG alone; the short name and the place 7 are sent as they
    // were.
    EXPECT_EQ(call.arg(QStringLiteral("VAL")).toString(), QStringLiteral("Бета"));
    EXPECT_EQ(call.arg(QStringLiteral("VAL_LONG")).toString(), QStringLiteral("Омега"));
    EXPECT_EQ(call.arg(QStringLiteral("SORT_ORDER")).toInt64(), 7);
    EXPECT_EQ(form->Model().index(3, TListEditorForm::colValLong).data().toString(), QStringLiteral("Омега"));
}

TEST_F(ListEditorOnFixture, AFailedStoreIsShownOnceAndChangesNoRow)
{
    auto form = open(kOrderedList);
    f.school.setBehaviour(QStringLiteral("LISTVAL_ADD"), QStringLiteral("raise"), QStringLiteral("Список закрыт"));
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Список закрыт"));
    // True means the click was taken, not that the store succeeded.
    EXPECT_TRUE(form->grListValsTableView1CellDblClick(0, TListEditorForm::colIsDel));
    EXPECT_EQ(prompts.shown().size(), 1);
    EXPECT_FALSE(form->grListValsTableView1CustomDrawCell(0));
    // The failed store must not leave its transaction open, or the next one would start inside it.
    EXPECT_FALSE(f.host->Connector().trBase.isActive());
}

// A value as long as a list value can be wraps at its column's width and its
// row grows to show it whole: as the editor opens, after the window is
// narrowed, and after the value editor stores a long full name.
TEST_F(ListEditorOnFixture, ALongValueWrapsWholeInItsGrowingRow)
{
    // The phrase has 71 characters; four times make 284, cut to 255.
    const QString longest =
        QStringLiteral("Гражданство иностранного государства по двойному договору о подданстве ").repeated(4).left(255).trimmed();
    // Written before the editor opens, since it reads the list then.
    f.school.exec(QStringLiteral("UPDATE LISTVALS SET VAL = ? WHERE LISTVAL_ID = ?"),
                  fb::Params::positional({fb::Value(longest), fb::Value(kAlpha)}));
    auto form = open(kOrderedList);
    form->resize(560, 400);
    form->show();
    // Layout and resize events must be handled first, or the row heights read below would be those
    // from before the resize.
    QCoreApplication::processEvents();
    textfit::Options cells;
    cells.checkTitle = false;
    EXPECT_TRUE(textfit::showsWhole(form.get(), cells));
    QTableView& grid = *form->grListVals;
    const int wide = grid.rowHeight(0);
    // More than two text lines high, so the value really wraps; the next row stays lower, so the
    // growth is its own and not a height common to the grid.
    EXPECT_GT(wide, 2 * grid.fontMetrics().height());
    EXPECT_LT(grid.rowHeight(1), wide);

    form->resize(480, 400);
    QCoreApplication::processEvents();
    EXPECT_TRUE(textfit::showsWhole(form.get(), cells));
    // A narrower column needs more lines for the same text, so the row has to grow again.
    EXPECT_GT(grid.rowHeight(0), wide);

    const QString editor = QStringLiteral("TEditListForm");
    dialogs.EditorWrites(editor).SetValue(QStringLiteral("VAL"), longest);
    dialogs.ScriptResult(editor, 1);
    form->grListValsTableView1CellDblClick(3, TListEditorForm::colValLong);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->Model().index(3, TListEditorForm::colValLong).data().toString(), longest);
    EXPECT_TRUE(textfit::showsWhole(form.get(), cells));
}

} // namespace
