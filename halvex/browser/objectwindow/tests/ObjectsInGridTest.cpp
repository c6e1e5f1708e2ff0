// The embedded object grids on the school fixture: class 5А's pupils shown
// as a grid on the class's tab, offscreen, with the recording factory's stub
// windows and scripted message boxes.

#include "halvex/browser/tests/HostTestSupport.h"

#include "halvex/browser/tests/InputEvents.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/objectwindow/ObjectTreeModel.h"
#include "halvex/browser/objectwindow/ObjectsInGridWidget.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/tests/support/RecordingDialogs.h"
#include "testsupport/DrawnText.h"
#include "testsupport/ScriptedPrompts.h"
#include "testsupport/TextFit.h"
#include "platform/os/AccessKeys.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace velmor;
using namespace testsupport::school;
using browsertest::key;
using browsertest::wheel;

namespace {

const QString kVal = QStringLiteral("VAL");

// Holds one school database, one data module and one pane for a test. A test first changes the
// database, then calls show(), and only then uses grid(), cell() and the index helpers, which need
// dm. The order of the members matters: they are destroyed from the last to the first, so the pane
// goes before dm, and dm before the task and the host whose addresses it was given.
struct ObjectsInGridTest : ::testing::Test
{
    browsertest::HostOnFixture f;
    testsupport::ScriptedPrompts prompts;
    browsertest::RecordingDialogs dialogs;
    TAssociativeArray task;
    ObjectTreeModel tree;
    std::unique_ptr<TChildDM> dm;
    QScrollArea area;
    // The scroll area takes ownership in setWidget, so the tab is not deleted here.
    QWidget* tab = new QWidget;

    // Prepares the database but reads nothing yet, so a test can still change the grid's settings
    // or add pupils before show().
    ObjectsInGridTest()
    {
        task.SetValue(QStringLiteral("LEVEL_ID"), kBrowserLevel);
        // The pupils in a grid on the class's tab: surname (required,
        // coloured), first name, patronymic, birth date, sex (its list editable) and the
        // read-only file number.
        f.school.exec(QStringLiteral("INSERT INTO FX_TAB_GRID (TAB_ID, OWNER_TYPE_ID, TYPE_ID, SORT_ORDER) "
                                     "VALUES (2, 8, 10, 1)"));
        // Parameters 55 and 56 are missing from this list although the tests use their columns:
        // they are already in the grid on the fixture.
        f.school.exec(QStringLiteral("UPDATE FX_TYPE_PARAM SET IN_GRID = 1 WHERE TYPE_ID = 10 AND PARAM_ID IN (57, 88, %1)")
                          .arg(kPersonalFileNo));
        new QVBoxLayout(tab);
        area.setWidget(tab);
        // The tab follows the pane's width, which the tests that resize the area depend on.
        area.setWidgetResizable(true);
        area.resize(700, 300);
    }
    // A scripted answer nobody asked for fails the test, so scripting one also asserts that the
    // question appears.
    ~ObjectsInGridTest() override { EXPECT_TRUE(prompts.allAnswered()); }

    // Pastes set into the statement as SQL, for example "IS_SELECT = 1". The grid reads this row
    // while loading, so a change made after show() has no effect until the grids are read again.
    void gridRow(const QString& set) { f.school.exec(QStringLiteral("UPDATE FX_TAB_GRID SET ") + set + QStringLiteral(" WHERE TAB_ID = 2")); }

    // Reads the class's tab 2 and shows its grid.
    TObjectsInGridWidget* show()
    {
        // A second show() builds a new data module and the assignment destroys the old one, so
        // pointers into the earlier grid must not be kept.
        dm = std::make_unique<TChildDM>(&f.host->Connector().CurrentUser, &task, qlonglong(kStage));
        dm->LoadRoots(tree, 0);
        // The class is looked up by OBJ_ID rather than by position, so the order of the roots does
        // not matter.
        TObjectTreeNode* node = nullptr;
        for (int i = 0; i < tree.Root()->ChildCount(); ++i)
            if (tree.Root()->Child(i)->Record->GetValue(QStringLiteral("OBJ_ID")).toLongLong() == kClass5A)
                node = tree.Root()->Child(i);
        EXPECT_NE(node, nullptr);
        dm->SetFocusedNode(node);
        // The second argument is the tab, the same 2 that the constructor wrote into FX_TAB_GRID.
        dm->LoadTabGrids(node, 2);
        EXPECT_EQ(dm->Grids.GetCount(), 1);
        dm->Grids.ShowAll(2, tab);
        area.show();
        // Pending layout and paint events run now, so that sizes read by the tests are final.
        QApplication::processEvents();
        // The loading calls are forgotten. A count of 1 for OBJECT_GRID_VALS in a test therefore
        // means one further read, caused by the test's own action.
        f.school.clearCalls();
        return qobject_cast<TObjectsInGridWidget*>(grid().View()->Widget());
    }
    TObjectsInGrid& grid() { return *dm->Grids.GetGrid(0); }
    // Gives the position in Params. In an upright grid the parameter sits one model column further
    // on, because column 0 comes before the parameters; in a turned grid the position is the row
    // itself.
    int paramIndex(int paramId)
    {
        for (int i = 0; i < grid().Params.GetCount(); ++i)
            if (grid().Params.GetItem(i)->GetValue(QStringLiteral("PARAM_ID")).toInt() == paramId)
                return i;
        ADD_FAILURE() << "no column " << paramId;
        return -1;
    }
    // Gives the position in Rows, which is not the table's row once the view is sorted. The
    // records of one object share its OBJ_ID, so looking at the first is enough. A miss fails the
    // test and returns -1.
    int objectIndex(qint64 objId)
    {
        for (int k = 0; k < grid().ObjectCount(); ++k)
            if (grid().Rows.GetList(k)->GetItem(0)->GetValue(QStringLiteral("OBJ_ID")).toLongLong() == objId)
                return k;
        ADD_FAILURE() << "no object " << objId;
        return -1;
    }
    // The positions are looked up at each call, so build the cell anew after an append, a delete
    // or a fresh read instead of keeping it.
    TGridCell cell(qint64 objId, int paramId) { return {objectIndex(objId), paramIndex(paramId)}; }
    // Reads from the source model, past the sorting proxy, so the answer does not depend on the
    // sort order. It is static so that the free helper function below can call it too.
    static QString shown(TObjectsInGridWidget* w, const TGridCell& c)
    {
        return w->Model()->data(w->Model()->IndexOf(c)).toString();
    }
};

} // namespace

TEST(ObjectsInGridLayout, OnlyAVerticalAlignmentOf1TurnsTheGrid)
{
    TAssociativeArrayList params;
    TAssociativeArrayListList rows;
    // An invalid QVariant stands for a record without the field at all, unlike VarNull(), which is
    // a field holding null. Text is accepted as a number: "1" turns the grid, while "x" counts as
    // anything but 1.
    const QList<std::pair<QVariant, bool>> cases{{QVariant(), true},  {VarNull(), true}, {0, true},
                                                 {2, true},           {QStringLiteral("x"), true},
                                                 {1, false},          {QStringLiteral("1"), false}};
    for (const auto& [alignment, horizontal] : cases) {
        TAssociativeArray record;
        if (alignment.isValid())
            record.SetValue(QStringLiteral("IS_TAB_VERTICAL_ALIGNMENT"), alignment);
        // The constructor alone settles Horizontal, so neither an owner nor parameters or rows are
        // needed.
        EXPECT_EQ(TObjectsInGrid(nullptr, record, params, rows).Horizontal, horizontal) << alignment.toString().toStdString();
    }
}

TEST_F(ObjectsInGridTest, SelectionModeHasNoCellMenuAndItsEditButtonOpensThePicker)
{
    gridRow(QStringLiteral("IS_SELECT = 1"));
    auto* w = show();
    ASSERT_NE(w, nullptr);
    // There is no menu object at all in this mode, so code using CellMenu() has to allow for null.
    EXPECT_EQ(w->CellMenu(), nullptr);
    EXPECT_FALSE(w->Caption()->isVisible());
    EXPECT_TRUE(w->NavigatorButton(QStringLiteral("Edit"))->isVisible());
    EXPECT_FALSE(w->NavigatorButton(QStringLiteral("Append"))->isVisible());
    EXPECT_FALSE(w->NavigatorButton(QStringLiteral("Delete"))->isVisible());
    // One column: the pupil itself under the type's caption.
    ASSERT_EQ(grid().Params.GetCount(), 1);
    EXPECT_EQ(w->Model()->headerData(1, Qt::Horizontal).toString(), "Учащийся");

    w->NavigatorButton(QStringLiteral("Edit"))->click();
    EXPECT_EQ(dialogs.Created, QStringList{"TSelectObjectsForm"});
    EXPECT_EQ(dialogs.Destroyed(), QStringList{"TSelectObjectsForm"});
    // The picker has been deleted by the time click() returns, so the recorder has no live form to
    // give.
    EXPECT_EQ(dialogs.Last(QStringLiteral("TSelectObjectsForm")), nullptr);
    EXPECT_EQ(f.school.calls(QStringLiteral("OBJECT_GRID_VALS")).size(), 1); // read again
}

TEST_F(ObjectsInGridTest, ReadOnlyColumnsAreGreyAndEmptyRequiredValuesRed)
{
    // Added before show(), since the grid would not notice a row written to the database later.
    const qint64 pupil4 = f.school.addObject(kClass5A, 10); // no surname
    auto* w = show();
    // The blue byte is the highest and the red one the lowest, so 0x0000FF is red and not blue.
    const QColor grey = ColorFromBGR(0x808080), red = ColorFromBGR(0x0000FF);
    TObjectsInGridModel& m = *w->Model();
    EXPECT_TRUE(grid().Horizontal);
    // The model's column is the parameter's position plus one.
    EXPECT_EQ(m.headerData(paramIndex(kPersonalFileNo) + 1, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(), grey);
    EXPECT_FALSE(m.headerData(paramIndex(56) + 1, Qt::Horizontal, Qt::ForegroundRole).isValid());
    EXPECT_EQ(m.headerData(paramIndex(55) + 1, Qt::Horizontal).toString(), "Фамилия");
    EXPECT_EQ(m.data(m.IndexOf(cell(pupil4, 55)), Qt::BackgroundRole).value<QColor>(), red);
    // A filled required value has the parameter's own colours.
    EXPECT_EQ(m.data(m.IndexOf(cell(kPupil1, 55)), Qt::BackgroundRole).value<QColor>(), ColorFromBGR(15794175));
    EXPECT_EQ(m.data(m.IndexOf(cell(kPupil1, 55)), Qt::ForegroundRole).value<QColor>(), ColorFromBGR(255));
    // The new pupil has no first name either, but that parameter is not required, so its empty
    // cell stays uncoloured.
    EXPECT_FALSE(m.data(m.IndexOf(cell(pupil4, 56)), Qt::BackgroundRole).isValid());

    // Turned: the captions carry the marks.
    gridRow(QStringLiteral("IS_TAB_VERTICAL_ALIGNMENT = 1"));
    // The setting is read on loading, so the old grids are dropped and the tab is read again.
    dm->Grids.Clear();
    w = show();
    EXPECT_FALSE(grid().Horizontal);
    TObjectsInGridModel& v = *w->Model();
    EXPECT_TRUE(w->Table()->horizontalHeader()->isHidden());
    // Each parameter is now a row, with its caption in column 0 and the objects from column 1 on.
    EXPECT_EQ(v.data(v.index(paramIndex(kPersonalFileNo), 0)).toString(), "Номер личного дела");
    EXPECT_EQ(v.data(v.index(paramIndex(kPersonalFileNo), 0), Qt::ForegroundRole).value<QColor>(), grey);
    EXPECT_EQ(v.data(v.index(paramIndex(55), 0), Qt::ForegroundRole).value<QColor>(), red);
    EXPECT_NE(v.data(v.index(paramIndex(56), 0), Qt::ForegroundRole).value<QColor>(), red);
    // The same empty surname was red in the upright grid. Here its cell keeps the parameter's own
    // background and the red moves to the caption.
    EXPECT_EQ(v.data(v.IndexOf(cell(pupil4, 55)), Qt::BackgroundRole).value<QColor>(), ColorFromBGR(15794175));
    EXPECT_FALSE(v.flags(v.index(0, 0)) & Qt::ItemIsSelectable);
}

// A pupil's surname is red; focused, it sits on the selection's blue. What
// the grid draws there reads at 4.5:1 at the least, and so does a selected
// value without a colour of its own.
TEST_F(ObjectsInGridTest, SelectedValuesReadOnTheSelection)
{
    auto* w = show();
    QTableView* t = w->Table();
    // Smoothed letters would blend with the background at their edges and blur the measured text
    // colour.
    testsupport::drawTextUnsmoothed(t);
    t->setFocus();
    // 55 brings its own red text and 56 has no colour, so both ways of choosing the text colour
    // are drawn.
    for (const int param : {55, 56}) {
        SCOPED_TRACE(param);
        // The table shows the proxy, so a model index has to be mapped before the view can use it.
        const QModelIndex at = w->Proxy()->mapFromSource(w->Model()->IndexOf(cell(kPupil1, param)));
        ASSERT_TRUE(at.isValid());
        t->setCurrentIndex(at);
        t->selectionModel()->select(at, QItemSelectionModel::ClearAndSelect);
        ASSERT_FALSE(at.data().toString().isEmpty());
        const QImage drawn = t->viewport()->grab().toImage();
        // Inside the cell, clear of its grid lines and focus frame.
        const testsupport::DrawnText text = testsupport::drawnText(drawn, t->visualRect(at).adjusted(3, 3, -3, -3));
        // Without enough ink the contrast below would be measured on an empty cell and mean
        // nothing.
        EXPECT_GT(text.inkPixels, 10) << "the value is drawn";
        EXPECT_GE(text.contrast(), 4.5) << text.ink.name().toStdString() << " on " << text.background.name().toStdString();
    }
}

TEST_F(ObjectsInGridTest, KeysWheelAndTheFocusState)
{
    auto* w = show();
    QTableView* t = w->Table();
    const int rows = w->Proxy()->rowCount();
    ASSERT_EQ(rows, 3);
    EXPECT_EQ(t->currentIndex().row(), 0); // the first row is focused on filling

    // Entering sets the grid's type and the focused parameter; moving the
    // focus the parameter; leaving clears both.
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    // Sent straight to the table, so the result does not depend on the window system making the
    // window active.
    QApplication::sendEvent(t, &in);
    EXPECT_EQ(dm->FocusedGridTypeID.toInt(), 10);
    EXPECT_EQ(dm->FocusedParamID.toInt(), 55);
    t->setCurrentIndex(w->Proxy()->index(0, paramIndex(56) + 1));
    EXPECT_EQ(dm->FocusedParamID.toInt(), 56);

    // One wheel notch moves the focus by one row, and a negative delta moves it down.
    wheel(t, -120);
    EXPECT_EQ(t->currentIndex().row(), 1);
    wheel(t, 120);
    EXPECT_EQ(t->currentIndex().row(), 0);
    key(t, Qt::Key_Down);
    key(t, Qt::Key_Down);
    EXPECT_EQ(t->currentIndex().row(), 2);
    // Two steps led from row 0 to row 2, the last of three. A third neither moves the focus nor
    // adds an object, as the count below confirms.
    key(t, Qt::Key_Down); // the last row keeps the focus
    EXPECT_EQ(t->currentIndex().row(), 2);
    EXPECT_EQ(grid().ObjectCount(), 3);

    key(t, Qt::Key_F5);
    // F5 reads the values once and puts the focus back on the row where it was.
    EXPECT_EQ(f.school.calls(QStringLiteral("OBJECT_GRID_VALS")).size(), 1);
    EXPECT_EQ(t->currentIndex().row(), 2);

    // Locating: an equal value focuses its cell; a comparison that raises
    // (a number against the surnames) or no match leaves the focus.
    dm->Grids.LocateAll(QStringLiteral("OBJ_ID"), qlonglong(kPupil2));
    // FocusedCell counts objects in Rows order, so it is compared with objectIndex and not with a
    // table row.
    EXPECT_EQ(w->FocusedCell()->Object, objectIndex(kPupil2));
    const QModelIndex before = t->currentIndex();
    dm->Grids.LocateAll(kVal, 5);
    // The school exists in the database but is not among the pupils shown, so this is the case
    // without a match.
    dm->Grids.LocateAll(QStringLiteral("OBJ_ID"), qlonglong(kSchool));
    EXPECT_EQ(t->currentIndex(), before);
    dm->Grids.LocateAll(kVal, QStringLiteral("Кузнецов"));
    // A value leads to its exact cell, parameter included, whereas an OBJ_ID is checked for the
    // object alone.
    EXPECT_EQ(*w->FocusedCell(), cell(kPupil3, 55));

    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(t, &out);
    EXPECT_TRUE(VarIsNull(dm->FocusedGridTypeID));
    EXPECT_TRUE(VarIsNull(dm->FocusedParamID));
}

TEST_F(ObjectsInGridTest, AppendAndDeleteFindTheObjectThroughTheSortedRows)
{
    auto* w = show();
    QTableView* t = w->Table();
    // Sorted by surname: Иванов, Кузнецов, Смирнова.
    t->sortByColumn(paramIndex(55) + 1, Qt::AscendingOrder);
    ASSERT_EQ(w->Proxy()->index(1, paramIndex(55) + 1).data().toString(), "Кузнецов");
    t->setCurrentIndex(w->Proxy()->index(1, 1));

    prompts.answerMessage(os::ModalResult::No, QStringLiteral("Вы действительно хотите удалить объект?"));
    w->NavigatorButton(QStringLiteral("Delete"))->click();
    // Answering No must not reach the database at all.
    EXPECT_TRUE(f.school.calls(QStringLiteral("OBJECT_DEL")).isEmpty());
    prompts.answerMessage(os::ModalResult::Yes, QStringLiteral("Вы действительно хотите удалить объект?"));
    w->NavigatorButton(QStringLiteral("Delete"))->click();
    ASSERT_EQ(f.school.calls(QStringLiteral("OBJECT_DEL")).size(), 1);
    // The recorded argument proves which pupil went; the row count alone would fit any of them.
    EXPECT_EQ(f.school.calls(QStringLiteral("OBJECT_DEL"))[0].arg(QStringLiteral("OBJ_ID")).toInt64(), kPupil3);
    EXPECT_EQ(w->Proxy()->rowCount(), 2);
    EXPECT_EQ(prompts.shown().last().message.caption, "Удаление объекта");

    w->NavigatorButton(QStringLiteral("Append"))->click();
    ASSERT_EQ(f.school.calls(QStringLiteral("OBJECT_ADD")).size(), 1);
    // The new object is placed under the focused class and gets the type of the grid, not one the
    // user picks.
    EXPECT_EQ(f.school.calls(QStringLiteral("OBJECT_ADD"))[0].arg(QStringLiteral("PARENT_ID")).toInt64(), kClass5A);
    EXPECT_EQ(f.school.calls(QStringLiteral("OBJECT_ADD"))[0].arg(QStringLiteral("TYPE_ID")).toInt64(), 10);
    // The delete and the append together cost a single new read of the values.
    EXPECT_EQ(f.school.calls(QStringLiteral("OBJECT_GRID_VALS")).size(), 1);
    EXPECT_EQ(w->Proxy()->rowCount(), 3);
}

// The keyboard does what the navigator's buttons do: Delete deletes the
// focused pupil after the question, Insert adds one and focuses him, and
// the cell menu offers both with their keys.
TEST_F(ObjectsInGridTest, InsertAndDeleteKeysAndTheCellMenuAddAndDeleteRows)
{
    auto* w = show();
    QTableView* t = w->Table();
    area.activateWindow();
    // The key presses below go to the window and not to the table, so the window must be active
    // for them to find the focused widget and the shortcuts.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
    t->setFocus();
    t->setCurrentIndex(w->Model()->IndexOf(cell(kPupil3, 55)));
    // Counts the links of an object whose DATE_DEL is still null, so a link marked as deleted no
    // longer counts.
    const auto liveLinks = [&](qint64 objId) {
        return f.school.value(QStringLiteral("SELECT COUNT(*) FROM LINKS WHERE OBJ_ID = %1 AND DATE_DEL IS NULL")
                                  .arg(objId))
            .toInt64();
    };
    ASSERT_EQ(liveLinks(kPupil3), 1);

    // Opening the menu brings the visible and enabled states up to date for the focused cell, so
    // it comes before they are checked.
    w->CellMenuPopup();
    const QAction* add = w->MenuAction(TObjectsInGridWidget::miAppend);
    const QAction* del = w->MenuAction(TObjectsInGridWidget::miDelete);
    EXPECT_TRUE(add->isVisible() && del->isVisible() && del->isEnabled());
    EXPECT_EQ(os::plainCaption(add->text()), QStringLiteral("Добавить"));
    EXPECT_EQ(os::plainCaption(del->text()), QStringLiteral("Удалить"));
    EXPECT_EQ(add->shortcut(), QKeySequence(Qt::Key_Insert));
    EXPECT_EQ(del->shortcut(), QKeySequence(Qt::Key_Delete));

    prompts.answerMessage(os::ModalResult::Yes, QStringLiteral("Вы действительно хотите удалить объект?"));
    QTest::keyClick(area.windowHandle(), Qt::Key_Delete);
    ASSERT_EQ(f.school.calls(QStringLiteral("OBJECT_DEL")).size(), 1);
    EXPECT_EQ(liveLinks(kPupil3), 0);
    EXPECT_EQ(w->Proxy()->rowCount(), 2);

    // The identifiers are noted before the insert, because the new one is not known in advance and
    // is recognised by not being among them.
    QList<qint64> before;
    for (int k = 0; k < grid().ObjectCount(); ++k)
        before << grid().Rows.GetList(k)->GetItem(0)->GetValue(QStringLiteral("OBJ_ID")).toLongLong();
    QTest::keyClick(area.windowHandle(), Qt::Key_Insert);
    ASSERT_EQ(f.school.calls(QStringLiteral("OBJECT_ADD")).size(), 1);
    ASSERT_EQ(w->Proxy()->rowCount(), 3);
    ASSERT_TRUE(w->FocusedCell());
    const qint64 added =
        grid().Rows.GetList(w->FocusedCell()->Object)->GetItem(0)->GetValue(QStringLiteral("OBJ_ID")).toLongLong();
    // Proves that the focus is on the added pupil and not on one who was there before.
    EXPECT_FALSE(before.contains(added)) << added;
    EXPECT_EQ(liveLinks(added), 1);
    // After the insert the keyboard still belongs to the table, so the user can go on typing
    // there.
    EXPECT_EQ(QApplication::focusWidget(), t);
}

// A grid's delete is one of the ways an employee goes: the class's
// employees in the grid, the class teacher with an account, who stays on
// the staff. Deleting him here would have taken his account: it is refused
// before the question, naming where he stays and the account.
TEST_F(ObjectsInGridTest, DeletingAnEmployeeFromAGridKeepsHisAccountWhileHeStaysElsewhere)
{
    // The same grid row now lists type 14 instead of the pupils; it must be changed before show().
    gridRow(QStringLiteral("TYPE_ID = 14"));
    // Type 14 needs a parameter of its own in the grid, since the constructor marked only those of
    // type 10.
    f.school.exec(QStringLiteral("UPDATE FX_TYPE_PARAM SET IN_GRID = 1 WHERE TYPE_ID = 14 AND PARAM_ID = 59"));
    f.school.exec(QStringLiteral("INSERT INTO FX_ACCOUNT (USER_ID, OBJ_ID, USER_TYPE, USER_NAME, PWD, IS_BLOCKED, "
                                 "MUST_CHANGE) VALUES (20, %1, 9, 'sidorova', '', 0, 0)")
                      .arg(kWorker2));
    auto* w = show();
    ASSERT_EQ(w->Proxy()->rowCount(), 1);
    w->Table()->setCurrentIndex(w->Proxy()->index(0, 1));
    // Only a message with OK is scripted, not the usual Yes or No question. The quoted text is a
    // part of the message, which has to name the account.
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("учётная запись \"sidorova\""));
    w->NavigatorButton(QStringLiteral("Delete"))->click();
    // One message in all means that no question came before or after the refusal.
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_EQ(prompts.shown()[0].message.caption, "Внимание!");
    EXPECT_TRUE(prompts.shown()[0].message.text.contains(QStringLiteral("не удалён")))
        << prompts.shown()[0].message.text.toStdString();
    // Said alike of a woman and a man.
    EXPECT_FALSE(prompts.shown()[0].message.text.contains(QStringLiteral(" он ")));
    // Both the account and the link to the class must survive: a refusal that came after a partial
    // delete would show here.
    EXPECT_EQ(f.school.value(QStringLiteral("SELECT COUNT(*) FROM FX_ACCOUNT WHERE USER_ID = 20")).toInt64(), 1);
    EXPECT_EQ(f.school.value(QStringLiteral("SELECT COUNT(*) FROM LINKS WHERE OBJ_ID = %1 AND PARENT_ID = %2 "
                                            "AND DATE_DEL IS NULL")
                                 .arg(kWorker2)
                                 .arg(kClass5A))
                  .toInt64(),
              1);
    EXPECT_EQ(w->Proxy()->rowCount(), 1);
}

TEST_F(ObjectsInGridTest, DeletingWithTheCaptionColumnFocusedDoesNothing)
{
    gridRow(QStringLiteral("IS_TAB_VERTICAL_ALIGNMENT = 1"));
    auto* w = show();
    QTableView* t = w->Table();
    t->setCurrentIndex(w->Proxy()->index(0, 0));
    // Column 0 holds captions and belongs to no object, so there is no focused cell and nothing to
    // delete.
    EXPECT_FALSE(w->FocusedCell());
    w->NavigatorButton(QStringLiteral("Delete"))->click(); // no question either
    EXPECT_TRUE(f.school.calls(QStringLiteral("OBJECT_DEL")).isEmpty());
    // The keys do not bring the focus back to the captions.
    t->setCurrentIndex(w->Proxy()->index(0, 1));
    key(t, Qt::Key_Left);
    // Left from the first object stays at column 1, as the caption column is closed to the keys.
    EXPECT_EQ(t->currentIndex().column(), 1);

    // In a turned grid an object's column is its position plus one, after the captions.
    t->setCurrentIndex(w->Proxy()->index(0, objectIndex(kPupil2) + 1));
    prompts.answerMessage(os::ModalResult::Yes);
    w->NavigatorButton(QStringLiteral("Delete"))->click();
    ASSERT_EQ(f.school.calls(QStringLiteral("OBJECT_DEL")).size(), 1);
    EXPECT_EQ(f.school.calls(QStringLiteral("OBJECT_DEL"))[0].arg(QStringLiteral("OBJ_ID")).toInt64(), kPupil2);
    // Three columns are the captions and the two pupils left.
    EXPECT_EQ(w->Model()->columnCount(), 3);
}

TEST_F(ObjectsInGridTest, EditingStoresShowsAndFitsTheHeight)
{
    auto* w = show();
    QTableView* t = w->Table();
    // The table is as high as its content and has nothing to scroll vertically; scrolling is left
    // to the pane around it.
    EXPECT_EQ(t->height(), w->ContentHeight());
    EXPECT_EQ(t->verticalScrollBar()->maximum(), 0);
    const int before = t->height();

    // Five characters and twelve times eighteen make 221, the last one a space, so the text is
    // long enough to wrap and also shows that the stored value is trimmed.
    const QString longName = QStringLiteral("Пётр ") + QString(QStringLiteral("очень длинное имя ")).repeated(12);
    dialogs.ScriptResult(QStringLiteral("TEditListForm"), 1);
    dialogs.EditorWrites(QStringLiteral("TEditListForm")).SetValue(kVal, longName);
    w->FocusCell(cell(kPupil1, 56));
    key(t, Qt::Key_Return);
    EXPECT_EQ(dialogs.Created, (QStringList{"VelmorFunctions", "TEditListForm"}));
    // The editor must be opened with the value the cell had, before it writes the new one.
    EXPECT_EQ(dialogs.LastHanded.GetValue(kVal).toString(), "Пётр");
    const auto stored = f.school.calls(QStringLiteral("VAL_ADD"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].arg(QStringLiteral("OBJ_ID")).toInt64(), kPupil1);
    EXPECT_EQ(stored[0].arg(QStringLiteral("PARAM_ID")).toInt64(), 56);
    EXPECT_EQ(shown(w, cell(kPupil1, 56)), longName.trimmed());
    // The shown text and the record behind it are checked apart, since updating one without the
    // other would leave the grid inconsistent.
    EXPECT_EQ(grid().ValueRecord(cell(kPupil1, 56))->GetValue(kVal).toString(), longName.trimmed());
    // The longer value raises its row, and the table has to grow with it without a new read.
    EXPECT_GT(t->height(), before);
    EXPECT_EQ(t->height(), w->ContentHeight());

    // Cancel stores nothing.
    dialogs.ScriptResult(QStringLiteral("TEditListForm"), 2);
    // The count stays at the 1 from the first edit.
    key(t, Qt::Key_Return);
    EXPECT_EQ(f.school.calls(QStringLiteral("VAL_ADD")).size(), 1);
}

// At 11 pt no word of a value or of a caption is cut, whatever the pane's
// width: given room, the columns share it to its edge; in a pane narrower
// than their words together, the grid scrolls sideways, its scroll bar
// within the grid's height. A value stored meanwhile widens its column.
void expectWordsWholeAtEveryWidth(ObjectsInGridTest& test)
{
    // Created before show(), so that the columns are measured in this font from the start.
    const textfit::DesktopFont font(11);
    auto* w = test.show();
    QTableView* t = w->Table();
    const QString document = QStringLiteral("Свидетельство о рождении");
    test.dialogs.ScriptResult(QStringLiteral("TEditListForm"), 1);
    test.dialogs.EditorWrites(QStringLiteral("TEditListForm")).SetValue(kVal, document);
    w->FocusCell(test.cell(kPupil1, 56));
    key(t, Qt::Key_Return);
    ASSERT_EQ(ObjectsInGridTest::shown(w, test.cell(kPupil1, 56)), document);
    const QModelIndex value = w->Proxy()->mapFromSource(w->Model()->IndexOf(test.cell(kPupil1, 56)));
    // The longest word sets the least width of the column: a value may wrap between words but not
    // inside one.
    const int word = QFontMetrics(t->font()).horizontalAdvance(QStringLiteral("Свидетельство"));

    // The return to 700 checks that columns narrowed for the small pane widen again.
    for (const int pane : {700, 240, 700}) {
        SCOPED_TRACE(testing::Message() << "pane " << pane);
        test.area.resize(pane, 400);
        QApplication::processEvents();
        // Only findings about the grid count. Those past the edge are left out, because at 240
        // some columns rightly lie outside the view until scrolled to.
        QStringList cut;
        for (const QString& line : textfit::findCutTexts(&test.area))
            if (line.contains(QStringLiteral("'Grid'")) && !line.contains(QStringLiteral("past the edge")))
                cut << line;
        EXPECT_TRUE(textfit::whole(cut));
        EXPECT_GT(t->visualRect(value).width(), word);
        EXPECT_EQ(t->height(), w->ContentHeight());
        if (pane < 300) {
            EXPECT_GT(t->visualRect(value).height(), t->fontMetrics().height()) << "the value wraps";
            // The columns keep the width their words need instead of shrinking to the room, and
            // this is what brings up the scroll bar.
            EXPECT_GT(w->ColumnsWidth(), w->ColumnRoom());
            EXPECT_TRUE(t->horizontalScrollBar()->isVisible());
            // The last column is scrolled to.
            const QModelIndex last = w->Proxy()->index(0, w->Proxy()->columnCount() - 1);
            t->scrollTo(last);
            EXPECT_GT(t->horizontalScrollBar()->value(), 0);
            // After scrolling, the last column's right edge lies within the view, so no part of it
            // stays out of reach.
            EXPECT_LE(t->visualRect(last).right(), t->viewport()->width());
        } else {
            // The shown columns fill the grid from edge to edge.
            EXPECT_EQ(t->horizontalHeader()->length(), w->ColumnRoom());
            EXPECT_EQ(w->ColumnsWidth(), w->ColumnRoom());
            EXPECT_FALSE(t->horizontalScrollBar()->isVisible());
        }
    }
}

TEST_F(ObjectsInGridTest, NoWordIsCutAndTheGridScrollsSidewaysWhereItsWordsOutgrowThePane)
{
    expectWordsWholeAtEveryWidth(*this);
}

// Turned, the captions are a column of their own and each object another.
TEST_F(ObjectsInGridTest, NoWordIsCutInATurnedGridEither)
{
    // Set before the helper is called, because the helper calls show() itself.
    gridRow(QStringLiteral("IS_TAB_VERTICAL_ALIGNMENT = 1"));
    expectWordsWholeAtEveryWidth(*this);
}

TEST_F(ObjectsInGridTest, CopyPasteAndResetOnlyWhereTheyMayAct)
{
    auto* w = show();
    QTableView* t = w->Table();
    QClipboard* clipboard = QApplication::clipboard();

    // Copying: four fields; an empty value leaves the clipboard alone.
    w->FocusCell(cell(kPupil2, 55));
    key(t, Qt::Key_C, Qt::ControlModifier);
    // Split at the bars, the text gives four fields: 8, two empty ones and the value.
    EXPECT_EQ(clipboard->text(), "8|||Смирнова");
    w->FocusCell(cell(kPupil3, 57));
    ASSERT_EQ(shown(w, cell(kPupil3, 57)), "");
    key(t, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), "8|||Смирнова");

    // Deleting an empty value does nothing.
    w->MenuAction(TObjectsInGridWidget::miReset)->trigger();
    EXPECT_TRUE(f.school.calls(QStringLiteral("VAL_ADD")).isEmpty());

    // Pasting into a read-only cell changes nothing, whatever the menu said.
    clipboard->setText(QStringLiteral("1|||77"));
    w->FocusCell(cell(kPupil1, kPersonalFileNo));
    const QString fileNumber = shown(w, cell(kPupil1, kPersonalFileNo));
    // The key acts without the menu having been opened, so the paste itself must check for a
    // read-only cell and not rely on a disabled menu item.
    key(t, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(f.school.calls(QStringLiteral("VAL_ADD")).isEmpty());
    EXPECT_EQ(shown(w, cell(kPupil1, kPersonalFileNo)), fileNumber);
    // Into an editable one it stores.
    clipboard->setText(QStringLiteral("8|||Петровна"));
    w->FocusCell(cell(kPupil3, 57));
    key(t, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(f.school.calls(QStringLiteral("VAL_ADD")).size(), 1);
    EXPECT_EQ(shown(w, cell(kPupil3, 57)), "Петровна");

    // Deleting a filled value stores IS_DEL 1.
    f.school.clearCalls();
    w->MenuAction(TObjectsInGridWidget::miReset)->trigger();
    ASSERT_EQ(f.school.calls(QStringLiteral("VAL_ADD")).size(), 1);
    // Deleting a value is a VAL_ADD with a flag, not a call of its own, and the cell is empty at
    // once.
    EXPECT_EQ(f.school.calls(QStringLiteral("VAL_ADD"))[0].arg(QStringLiteral("IS_DEL")).toInt(), 1);
    EXPECT_EQ(shown(w, cell(kPupil3, 57)), "");
}

TEST_F(ObjectsInGridTest, MenuInformationAndTheListEditor)
{
    auto* w = show();
    ASSERT_NE(w->CellMenu(), nullptr);
    // The captions stand in the order of the MenuItem values, which serve as the index below; a
    // new menu item needs its caption at the same place.
    const QStringList captions{"Ввести значение", "Удалить значение", "Открыть документ", "Копировать значение",
                               "Вставить значение", "Информация", "Редактировать список", "Добавить", "Удалить"};
    for (int i = 0; i < TObjectsInGridWidget::MenuItemCount; ++i)
        EXPECT_EQ(w->MenuAction(TObjectsInGridWidget::MenuItem(i))->text(), captions[i]);
    EXPECT_EQ(w->MenuAction(TObjectsInGridWidget::miPaste)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_V));

    w->FocusCell(cell(kPupil1, kPersonalFileNo));
    // The states belong to the cell focused when the menu opens, so it is opened again after each
    // change of focus.
    w->CellMenuPopup();
    EXPECT_FALSE(w->MenuAction(TObjectsInGridWidget::miPaste)->isEnabled());
    // A read-only cell can still be copied from.
    EXPECT_TRUE(w->MenuAction(TObjectsInGridWidget::miCopy)->isEnabled());
    EXPECT_FALSE(w->MenuAction(TObjectsInGridWidget::miEditList)->isVisible());
    w->FocusCell(cell(kPupil1, 88));
    w->CellMenuPopup();
    EXPECT_TRUE(w->MenuAction(TObjectsInGridWidget::miPaste)->isEnabled());
    // The list editor is offered for 88, whose list may be edited, and hidden for the file number.
    EXPECT_TRUE(w->MenuAction(TObjectsInGridWidget::miEditList)->isVisible());
    w->MenuAction(TObjectsInGridWidget::miEditList)->trigger();
    EXPECT_EQ(dialogs.Created, QStringList{"TListEditorForm"});
    // The editor gets the list of the focused parameter, here 30, and not the parameter's own
    // number 88.
    EXPECT_EQ(dialogs.LastListId.toInt(), 30);
    EXPECT_EQ(dialogs.Destroyed(), QStringList{"TListEditorForm"});

    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Данные изменены пользователем:"));
    w->MenuAction(TObjectsInGridWidget::miInfo)->trigger();
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_EQ(prompts.shown()[0].message.type, os::MsgType::Information);
}

TEST_F(ObjectsInGridTest, AFailedStoreShowsTheErrorAndTheStoredValueAgain)
{
    auto* w = show();
    // The database refuses the value with this text, which the message box then has to show.
    f.school.setBehaviour(QStringLiteral("VAL_ADD"), QStringLiteral("raise"), QStringLiteral("Значение не принято"));
    dialogs.ScriptResult(QStringLiteral("TEditListForm"), 1);
    dialogs.EditorWrites(QStringLiteral("TEditListForm")).SetValue(kVal, QStringLiteral("Павел"));
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Значение не принято"));
    w->FocusCell(cell(kPupil1, 56));
    w->EditFocused();
    // The failed call is recorded as well, and it is not tried again.
    EXPECT_EQ(f.school.calls(QStringLiteral("VAL_ADD")).size(), 1);
    // After the error the values are read again, so the cell goes back to what the database holds
    // and not to a copy kept aside.
    EXPECT_EQ(f.school.calls(QStringLiteral("OBJECT_GRID_VALS")).size(), 1);
    EXPECT_EQ(shown(w, cell(kPupil1, 56)), "Пётр");
    // The new read must not lose the user's place: the row is worked out afresh and still has the
    // focus.
    EXPECT_EQ(w->Table()->currentIndex().row(), w->Proxy()->mapFromSource(w->Model()->IndexOf(cell(kPupil1, 56))).row());
}
