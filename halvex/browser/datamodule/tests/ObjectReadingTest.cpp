/*
 * Checks what the browser's data module reads from a school test database: tree levels, tabs,
 * grids, parameters, single values and newly added objects. Except for the plain duration texts, a
 * test builds a TChildDM on the fixture's host connection and lets it fill the real tree model,
 * the module's own lists or a small recording sink. It then compares the resulting state with
 * direct queries and with the procedure calls logged by the test server. Empty answers and errors
 * are set per procedure through setBehaviour. The call log accumulates, so tests clear it just
 * before a step they want to count.
 */
#include "halvex/browser/tests/HostTestSupport.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/objectwindow/ObjectTreeModel.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "platform/fb/Transaction.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace velmor;
using namespace testsupport::school;

namespace {

// Counts begins and ends separately, so a busy state left open by an exception shows up as two
// unequal numbers.
struct RecordingBusy : IBusyIndicator
{
    int begun = 0, ended = 0;
    void BeginBusy() override { ++begun; }
    void EndBusy() override { ++ended; }
};

// Keeps appended rows in memory. Clears are counted as well, because an empty list alone cannot
// show whether the view was emptied or never touched.
struct RowList : IRowSink
{
    QList<QVariantList> rows;
    int clears = 0;
    void ClearRows() override
    {
        ++clears;
        rows.clear();
    }
    void AppendRow(const QVariantList& values) override { rows.append(values); }
};

struct ObjectReadingTest : ::testing::Test
{
    browsertest::HostOnFixture f;
    TAssociativeArray task;
    ObjectTreeModel tree;

    // Sets the ordinary level for every test; a test that needs another one calls setLevel before
    // it creates its module.
    ObjectReadingTest() { setLevel(kBrowserLevel); }
    void setLevel(int level) { task.SetValue(QStringLiteral("LEVEL_ID"), level); }
    // Builds a module whose tree starts at the given root, the school by default; VarNull() gives
    // a Null root. The user and the task are passed by address, so both belong to the fixture and
    // not to the module.
    std::unique_ptr<TChildDM> module(const QVariant& root = qlonglong(kSchool))
    {
        return std::make_unique<TChildDM>(&f.host->Connector().CurrentUser, &task, root);
    }
    fb::Transaction& trBase() { return f.host->Connector().trBase; }
    // Gives the expected child ids by calling the listing procedure directly. The explicit sort
    // makes a comparison with childIds check the order of the nodes as well as their presence.
    QList<qint64> listed(qint64 root)
    {
        QList<qint64> ids;
        for (const auto& row : f.school.rows(QStringLiteral("SELECT OBJ_ID FROM OBJECTS_LIST(:R, 1, 1) "
                                                            "ORDER BY TYPE_ORDER, SORT_ORDER, CAPTION, OBJ_ID"),
                                             {{"R", root}}))
            ids.append(row[0].toInt64());
        return ids;
    }
    // Reads the ids in display order. It dereferences Record without a check, unlike childOf, so
    // call it only on a node whose children have been loaded with records.
    static QList<qint64> childIds(const TObjectTreeNode* node)
    {
        QList<qint64> ids;
        for (int i = 0; i < node->ChildCount(); ++i)
            ids.append(node->Child(i)->Record->GetValue(QStringLiteral("OBJ_ID")).toLongLong());
        return ids;
    }
    // Finds a direct child only, without descending further. Children that have no record are
    // skipped, and the result is null when nothing matches.
    static TObjectTreeNode* childOf(const TObjectTreeNode* node, qint64 objId)
    {
        for (int i = 0; i < node->ChildCount(); ++i)
            if (node->Child(i)->Record && node->Child(i)->Record->GetValue(QStringLiteral("OBJ_ID")).toLongLong() == objId)
                return node->Child(i);
        return nullptr;
    }
    // A node of the record alone, as the window's tree would hold it.
    static std::unique_ptr<TObjectTreeNode> nodeOf(TAssociativeArray& record)
    {
        auto node = std::make_unique<TObjectTreeNode>();
        node->Record = &record;
        return node;
    }
};

} // namespace

TEST_F(ObjectReadingTest, TheTopLevelAndABranchFillTheModel)
{
    auto dm = module();
    RecordingBusy busy;
    dm->BusyIndicator = &busy;
    dm->LoadRoots(tree, 0);

    const TObjectTreeNode* root = tree.Root();
    ASSERT_EQ(childIds(root), listed(kSchool));
    ASSERT_GT(root->ChildCount(), 3);
    // One record per top-level node: the child marks shown by expandable nodes add nothing to
    // NodeRecords.
    EXPECT_EQ(dm->NodeRecords.GetCount(), root->ChildCount());
    TObjectTreeNode* stage = childOf(root, kStage);
    ASSERT_NE(stage, nullptr);
    // The record belongs to the module's NodeRecords list and the node merely points to it, so the
    // module has to live as long as the nodes are read.
    EXPECT_EQ(stage->Record->OwnerList(), &dm->NodeRecords);
    EXPECT_EQ(stage->Text, stage->Record->GetValue(QStringLiteral("CAPTION")).toString());
    EXPECT_EQ(stage->Record->GetValue(QStringLiteral("TYPE_CAPTION")).toString(), "Ступень обучения");
    EXPECT_TRUE(stage->HasChildrenMark);
    EXPECT_TRUE(tree.hasChildren(tree.IndexOf(stage))); // before its children are read
    EXPECT_EQ(stage->Text2, "");
    EXPECT_EQ(tree.data(tree.IndexOf(stage)).toString(), stage->Text);
    EXPECT_EQ(tree.data(tree.IndexOf(stage), ObjectTreeModel::RecordRole).value<void*>(), stage->Record);

    // The branch: one insertion of all children after the placeholder went.
    QSignalSpy inserted(&tree, &QAbstractItemModel::rowsInserted);
    // Both spies start after LoadRoots, so they count only the signals of the branch read.
    QSignalSpy expanded(&tree, &ObjectTreeModel::ExpandedChanged);
    dm->LoadBranch(tree, stage, 0);
    EXPECT_EQ(childIds(stage), listed(kStage));
    ASSERT_EQ(inserted.size(), 2); // the placeholder, then all children at once
    // The arguments of rowsInserted are parent, first and last, so one signal spanning 0 to
    // ChildCount() - 1 covers the whole branch.
    EXPECT_EQ(inserted[1][1].toInt(), 0);
    EXPECT_EQ(inserted[1][2].toInt(), stage->ChildCount() - 1);
    EXPECT_EQ(expanded.size(), 2); // expanded while reading, then as it was
    EXPECT_FALSE(stage->Expanded);
    // The indicator was attached before LoadRoots, so a count of one also shows that reading the
    // top level does not raise it.
    EXPECT_EQ(busy.begun, 1);
    EXPECT_EQ(busy.ended, 1);

    // Reading it again releases the old children's records.
    const int records = dm->NodeRecords.GetCount();
    dm->LoadBranch(tree, stage, 0);
    EXPECT_EQ(dm->NodeRecords.GetCount(), records);
    EXPECT_EQ(childIds(stage), listed(kStage));
}

TEST_F(ObjectReadingTest, AFailingBranchEndsTheBusyStateAndKeepsTheExpandedState)
{
    auto dm = module();
    RecordingBusy busy;
    dm->BusyIndicator = &busy;
    dm->LoadRoots(tree, 0);
    TObjectTreeNode* stage = childOf(tree.Root(), kStage);
    // The error is switched on only after LoadRoots, because the top level is read through the
    // same OBJECTS_LIST procedure.
    f.school.setBehaviour(QStringLiteral("OBJECTS_LIST"), QStringLiteral("raise"), QStringLiteral("Отказ"));
    // Reading a branch expands the node for a while, so both starting states are tried: resetting
    // it to one fixed value would pass for one of them and fail for the other.
    for (const bool wasExpanded : {false, true}) {
        tree.SetExpanded(stage, wasExpanded);
        EXPECT_THROW(dm->LoadBranch(tree, stage, 0), std::exception);
        EXPECT_EQ(stage->Expanded, wasExpanded);
    }
    // Two failing reads give two begins, and each must have its own end although the exception
    // leaves LoadBranch early.
    EXPECT_EQ(busy.begun, 2);
    EXPECT_EQ(busy.ended, 2);

    // A node without record is left alone.
    auto bare = std::make_unique<TObjectTreeNode>();
    // OBJECTS_LIST still raises here, so returning without an exception shows that the missing
    // record is noticed before any query, and the unchanged count shows that it is noticed before
    // the busy state begins.
    dm->LoadBranch(tree, tree.AppendChild(tree.Root(), std::move(bare)), 0);
    EXPECT_EQ(busy.begun, 2);
}

TEST_F(ObjectReadingTest, AnEmptyRootUnderTheSimpleMenuGetsOneObject)
{
    // No top-level object is left under a Null root.
    f.school.exec(QStringLiteral("UPDATE LINKS SET DATE_DEL = CURRENT_TIMESTAMP WHERE PARENT_ID IS NULL"));
    f.host->UserSettings().SimpleMenu = true;
    // The first addable type is answered with no row and skipped.
    f.school.setBehaviour(QStringLiteral("OBJECT_ADD"), QStringLiteral("empty"), {}, 1);
    auto dm = module(VarNull());
    f.school.clearCalls();
    dm->LoadRoots(tree, 0);

    const auto adds = f.school.calls(QStringLiteral("OBJECT_ADD"));
    // LoadRoots tries the addable types in turn until one gives a row: type 2 gets the empty
    // answer, then type 112 succeeds and no third type is tried.
    ASSERT_EQ(adds.size(), 2);
    EXPECT_EQ(adds[0].arg(QStringLiteral("TYPE_ID")).toInt64(), 2);
    EXPECT_EQ(adds[1].arg(QStringLiteral("TYPE_ID")).toInt64(), 112);
    EXPECT_TRUE(adds[1].arg(QStringLiteral("PARENT_ID")).isNull());
    // The first listing finds the root empty; the second one reads the level again after the
    // object was added.
    EXPECT_EQ(f.school.calls(QStringLiteral("OBJECTS_LIST")).size(), 2);
    ASSERT_EQ(tree.Root()->ChildCount(), 1);
    EXPECT_EQ(tree.Root()->Child(0)->Record->GetValue(QStringLiteral("TYPE_ID")).toLongLong(), 112);

    // A server error propagates.
    f.school.exec(QStringLiteral("UPDATE LINKS SET DATE_DEL = CURRENT_TIMESTAMP WHERE PARENT_ID IS NULL"));
    f.school.setBehaviour(QStringLiteral("OBJECT_ADD"), QStringLiteral("raise"), QStringLiteral("Отказ"));
    EXPECT_THROW(dm->LoadRoots(tree, 0), std::exception);
}

TEST_F(ObjectReadingTest, AnEmptyRootThatStaysEmptyTellsTheWindowNothingIsFocused)
{
    // Class 5Б has no child; an object created without parent is not under it.
    auto dm = module(qlonglong(kClass5B));
    // The spy outlives both passes and is cleared in each, so the count below belongs to one
    // LoadRoots call.
    QSignalSpy focus(&tree, &ObjectTreeModel::FocusedNodeChanged);
    for (const bool simpleMenu : {true, false}) {
        f.host->UserSettings().SimpleMenu = simpleMenu;
        f.school.clearCalls();
        focus.clear();
        dm->LoadRoots(tree, 0);
        EXPECT_EQ(tree.Root()->ChildCount(), 0);
        // With the simple menu one object is added, but not under this class, so the second
        // listing is empty as well: one add and two listings. LoadRoots stops there instead of
        // adding again. Without the simple menu there is just the first listing and no add.
        EXPECT_EQ(f.school.calls(QStringLiteral("OBJECT_ADD")).size(), simpleMenu ? 1 : 0);
        EXPECT_EQ(f.school.calls(QStringLiteral("OBJECTS_LIST")).size(), simpleMenu ? 2 : 1);
        // The signal comes even though there is no node on either side of the change; an empty
        // tree would otherwise give the window no notice at all.
        ASSERT_EQ(focus.size(), 1);
        EXPECT_EQ(focus[0][0].value<TObjectTreeNode*>(), nullptr);
        EXPECT_EQ(focus[0][1].value<TObjectTreeNode*>(), nullptr);
    }
}

TEST_F(ObjectReadingTest, CriteriaModesShowTheWeightsAndExpandEveryLevel)
{
    // The level goes into the shared task array before the module is created from it.
    setLevel(kCriteriaLevel);
    auto dm = module(qlonglong(kAuction));
    QSignalSpy fullExpand(&tree, &ObjectTreeModel::FullExpandRequested);
    dm->LoadRoots(tree, 1);
    // The mode argument 1 makes LoadRoots ask for full expansion once, after which the branches
    // can be read with the same mode.
    EXPECT_EQ(fullExpand.size(), 1);
    TObjectTreeNode* lot = childOf(tree.Root(), kLot);
    ASSERT_NE(lot, nullptr);
    dm->LoadBranch(tree, lot, 1);
    // The trailing blank belongs to the weight text, so the comparison has to include it.
    EXPECT_EQ(childOf(lot, kCriterion1)->Text2, "60% ");
    EXPECT_EQ(childOf(lot, kCriterion2)->Text2, "40% ");
    EXPECT_EQ(childOf(lot, kOffer)->Text2, ""); // no weight
    const auto weights = f.school.calls(QStringLiteral("BUILD_KR_WEIGHT_GET"));
    // Weights are fetched once per level read, for the parent of that level: first the auction as
    // root, then the lot. They are not fetched separately for each child.
    ASSERT_EQ(weights.size(), 2);
    EXPECT_EQ(weights[0].arg(QStringLiteral("OBJ_ID")).toInt64(), kAuction);
    EXPECT_EQ(weights[1].arg(QStringLiteral("OBJ_ID")).toInt64(), kLot);
    EXPECT_EQ(weights[1].arg(QStringLiteral("NESTING")).toInt(), 0);

    // Mode 0 loads the same root without asking for expansion, so the count stays at the one from
    // the first load.
    dm->LoadRoots(tree, 0);
    EXPECT_EQ(fullExpand.size(), 1);
}

TEST_F(ObjectReadingTest, ChildObjectsOfARegionalBodyAreItsDistrictBodies)
{
    auto dm = module(VarNull());
    // The focus state is set by hand, as GetChildObjects works from these two fields and needs no
    // tree node.
    dm->FocusedObjID = qlonglong(kRegionalBody);
    dm->CurrentTypeID = qlonglong(112);
    RowList view;
    // A leftover row put in directly, without counting as a clear. The single row expected below
    // proves that it was removed before the new one was appended.
    view.rows.append(QVariantList{1});
    f.school.clearCalls();
    dm->GetChildObjects(view);
    EXPECT_EQ(f.school.calls(QStringLiteral("OBJECTS_LIST")).at(0).arg(QStringLiteral("ROOT_ID")).toInt64(),
              kRegionalBody);
    ASSERT_EQ(view.rows.size(), 1);
    // The columns of a row are a flag, the caption, the object id and the type id, in that order.
    EXPECT_EQ(view.rows[0][0].toBool(), true);
    EXPECT_EQ(view.rows[0][2].toLongLong(), kDistrictBody);
    EXPECT_EQ(view.rows[0][3].toLongLong(), 111);
    EXPECT_EQ(view.rows[0][1].toString(), dm->GetObjectCaption(qlonglong(kDistrictBody)));

    // Under a type that keeps nothing the view is only emptied.
    dm->FocusedObjID = qlonglong(kSchool);
    dm->CurrentTypeID = qlonglong(2);
    dm->GetChildObjects(view);
    EXPECT_TRUE(view.rows.isEmpty());
    // One clear per call: the second call empties the view even though it has nothing to put into
    // it.
    EXPECT_EQ(view.clears, 2);
}

TEST_F(ObjectReadingTest, FocusTabsAndGridsComeFromTheCacheOnRevisit)
{
    auto dm = module(qlonglong(kClass5A));
    dm->LoadRoots(tree, 0);
    TObjectTreeNode* pupil = childOf(tree.Root(), kPupil1);
    ASSERT_NE(pupil, nullptr);
    // Three grid columns of the identity document while the window first reads them.
    f.school.exec(QStringLiteral("UPDATE FX_TYPE_PARAM SET IN_GRID = 0 WHERE TYPE_ID = 79 AND PARAM_ID = 560"));

    f.school.clearCalls();
    dm->SetFocusedNode(pupil);
    EXPECT_EQ(dm->FocusedObjID.toLongLong(), kPupil1);
    EXPECT_EQ(dm->FocusedParentID.toLongLong(), kClass5A);
    EXPECT_EQ(dm->CurrentTypeID.toLongLong(), 10);
    EXPECT_TRUE(dm->FocusedRecord.IsEqual(*pupil->Record));
    EXPECT_EQ(dm->FocusedParentRecord.Count(), 0); // a top-level node
    ASSERT_EQ(dm->Tabs.GetCount(), 4);
    EXPECT_EQ(dm->Tabs.GetItem(3)->GetValue(QStringLiteral("TAB_ID")).toInt(), kMovementTab);
    EXPECT_EQ(dm->Tabs.GetItem(3)->GetValue(QStringLiteral("TAB_CAPTION")).toString(), "Движение");
    EXPECT_EQ(dm->Tabs.GetItem(1)->GetValue(QStringLiteral("TAB_ID")).toInt(), 4);
    EXPECT_EQ(dm->Tabs.GetItem(1)->GetValue(QStringLiteral("TYPE_ID")).toInt(), 10);
    dm->LoadTabGrids(pupil, 4);
    ASSERT_EQ(dm->Grids.GetCount(), 1);
    // This pointer is valid until another tab is loaded, which is why it is fetched again further
    // down.
    TObjectsInGrid* grid = dm->Grids.GetGrid(0);
    EXPECT_EQ(grid->Params.GetCount(), 3);
    EXPECT_EQ(grid->GridRecord.GetValue(QStringLiteral("OBJ_ID")).toLongLong(), kPupil1);
    EXPECT_EQ(grid->GridRecord.GetValue(QStringLiteral("TAB_ID")).toInt(), 4);
    ASSERT_EQ(grid->Rows.GetCount(), 1);
    EXPECT_EQ(grid->Rows.GetList(0)->GetItem(0)->GetValue(QStringLiteral("OBJ_ID")).toLongLong(), kIdentityDoc);
    EXPECT_TRUE(grid->Horizontal);
    // Tab 3 has no grids, so loading it empties the list, and going back to tab 4 has to build the
    // grid again.
    dm->LoadTabGrids(pupil, 3);
    EXPECT_EQ(dm->Grids.GetCount(), 0);
    dm->LoadTabGrids(pupil, 4);
    ASSERT_EQ(dm->Grids.GetCount(), 1);
    // From here on the log shows only what a revisit still asks of the server.
    f.school.clearCalls();

    // The server now gives seven cells per document (the seed's four and
    // three names); the window keeps its three columns and cuts the cells
    // into rows of 3, 3 and 1.
    f.school.exec(QStringLiteral("UPDATE FX_TYPE_PARAM SET IN_GRID = 1 WHERE TYPE_ID = 79 AND PARAM_ID <= 560"));
    for (int p : {55, 56, 57})
        f.school.exec(QStringLiteral("INSERT INTO FX_TYPE_PARAM (TYPE_ID, PARAM_ID, TAB_ID, SORT_ORDER, IN_GRID) "
                                     "VALUES (79, :P, 7, :P, 1)"),
                      {{"P", p}});
    TObjectTreeNode* worker = childOf(tree.Root(), kWorker2);
    ASSERT_NE(worker, nullptr);
    // Focusing an object of another type in between shows that the data kept for the pupil's type
    // survives the change of focus.
    dm->SetFocusedNode(worker);
    dm->LoadTabGrids(worker, 6);
    dm->SetFocusedNode(pupil);
    dm->LoadTabGrids(pupil, 3);
    dm->LoadTabGrids(pupil, 4);
    // Only the employee's type was new.
    ASSERT_EQ(f.school.calls(QStringLiteral("OBJECT_TABS_LIST")).size(), 1);
    EXPECT_EQ(f.school.calls(QStringLiteral("OBJECT_TABS_LIST")).at(0).arg(QStringLiteral("TYPE_ID")).toInt(), 14);
    // The pupil's type was already known, so no grid list may be requested for type 10 again. The
    // loop checks whatever calls there are and does not require one.
    for (const auto& call : f.school.calls(QStringLiteral("OBJECT_GRIDS_LIST")))
        EXPECT_EQ(call.arg(QStringLiteral("TYPE_ID")).toInt(), 14);
    // The column list is not read again although the server's set has changed, so the grid stays
    // at three columns while the values arrive with seven cells.
    EXPECT_TRUE(f.school.calls(QStringLiteral("OBJECT_GRID_PARAMS")).isEmpty());
    ASSERT_EQ(dm->Grids.GetCount(), 1);
    grid = dm->Grids.GetGrid(0);
    ASSERT_EQ(grid->Rows.GetCount(), 3);
    EXPECT_EQ(grid->Rows.GetList(0)->GetCount(), 3);
    EXPECT_EQ(grid->Rows.GetList(1)->GetCount(), 3);
    EXPECT_EQ(grid->Rows.GetList(2)->GetCount(), 1);
    // The module writes PARENT_ID into every cell, including those in the short last row, and it
    // names the object whose grid is shown.
    for (int r = 0; r < grid->Rows.GetCount(); ++r)
        for (int c = 0; c < grid->Rows.GetList(r)->GetCount(); ++c)
            EXPECT_EQ(grid->Rows.GetList(r)->GetItem(c)->GetValue(QStringLiteral("PARENT_ID")).toLongLong(), kPupil1);

    // The same type and tab only refill the values, and tell the widget.
    int refills = 0;
    // The callback sits on this one grid object. If the reload built a new grid, the callback
    // would not fire, so the pointer comparison and the count below support each other.
    grid->OnRowsChanged = [&](TObjectsInGrid&) { ++refills; };
    f.school.clearCalls();
    // KeepTabState has to come before the reload of the same tab; the grid object then stays and
    // only its rows are replaced.
    dm->KeepTabState();
    dm->LoadTabGrids(pupil, 4);
    EXPECT_EQ(dm->Grids.GetGrid(0), grid);
    EXPECT_EQ(refills, 1);
    EXPECT_EQ(f.school.calls(QStringLiteral("OBJECT_GRID_VALS")).size(), 1);
    EXPECT_EQ(grid->Rows.GetCount(), 3);

    // The grid read of another program takes the server's seven columns and
    // adds no PARENT_ID.
    TAssociativeArrayList columns;
    TAssociativeArrayListList values;
    // Fills the lists passed in and ignores the columns kept for the tabs, so the same seven cells
    // form one row here instead of three.
    dm->LoadObjectGrid(qlonglong(kPupil1), 79, columns, values);
    EXPECT_EQ(columns.GetCount(), 7);
    ASSERT_EQ(values.GetCount(), 1);
    ASSERT_EQ(values.GetList(0)->GetCount(), 7);
    for (int c = 0; c < 7; ++c)
        EXPECT_FALSE(values.GetList(0)->GetItem(c)->HasKey(QStringLiteral("PARENT_ID")));
    const auto vals = f.school.calls(QStringLiteral("OBJECT_GRID_VALS")).last();
    EXPECT_EQ(vals.arg(QStringLiteral("IS_SELECT")).toInt(), 0);
    EXPECT_EQ(vals.arg(QStringLiteral("IS_WRITABLE")).toInt(), 1);

    // Losing the focus empties the focus state.
    dm->SetFocusedNode(nullptr);
    EXPECT_TRUE(VarIsNull(dm->FocusedObjID));
    EXPECT_TRUE(VarIsNull(dm->CurrentTypeID));
    EXPECT_EQ(dm->Tabs.GetCount(), 0);
    EXPECT_EQ(dm->FocusedRecord.Count(), 0);
}

TEST_F(ObjectReadingTest, ParametersWithTheirTypeAndSeniority)
{
    auto dm = module();
    const QString val = QStringLiteral("VAL");
    f.school.setValue(kWorker1, kTeachingSeniority, QStringLiteral("400"));
    f.school.clearCalls();
    dm->LoadObjectParams(qlonglong(14), qlonglong(kWorker1), VarNull());
    // The object is known, so its type is not sent, although the caller passed 14.
    EXPECT_TRUE(f.school.calls(QStringLiteral("OBJECT_PARAMS_LIST")).at(0).arg(QStringLiteral("TYPE_ID")).isNull());
    TAssociativeArray* seniority = dm->FindParamRecord(kTeachingSeniority);
    EXPECT_EQ(seniority->GetValue(val).toString(), SeniorityToText(400));
    // 400 days are one year of 360, one month of 30 and 10 days.
    EXPECT_EQ(seniority->GetValue(val).toString(), "1 г.1 м. 10 д. ");
    // The object and type ids passed by the caller are written into each parameter record that is
    // checked here.
    EXPECT_EQ(seniority->GetValue(QStringLiteral("OBJ_ID")).toLongLong(), kWorker1);
    EXPECT_EQ(seniority->GetValue(QStringLiteral("TYPE_ID")).toLongLong(), 14);

    // With DO_FUNC set to 1 the stored number is left as it is, so the record holds "400" and not
    // the duration text. The result goes to the list passed in.
    f.school.exec(QStringLiteral("UPDATE FX_PARAM SET DO_FUNC = 1 WHERE PARAM_ID = %1").arg(kTeachingSeniority));
    TAssociativeArrayList own;
    dm->LoadObjectParams(qlonglong(14), qlonglong(kWorker1), VarNull(), &own);
    EXPECT_EQ(own.GetItem(own.IndexOfValue(QStringLiteral("PARAM_ID"), kTeachingSeniority))->GetValue(val).toString(),
              "400");

    // A new object's parameters by its type.
    dm->LoadObjectParams(qlonglong(14), VarNull(), VarNull());
    // Without an object the type is the only key, so now it is sent.
    EXPECT_EQ(f.school.calls(QStringLiteral("OBJECT_PARAMS_LIST")).last().arg(QStringLiteral("TYPE_ID")).toInt64(), 14);
    EXPECT_GT(dm->Params.GetCount(), 0);
    // With neither object nor type the list is emptied, so no parameters of the previous object
    // remain.
    dm->LoadObjectParams(VarNull(), VarNull(), VarNull());
    EXPECT_EQ(dm->Params.GetCount(), 0);
    // The exception is caught by hand because its text matters too: it must name the missing
    // parameter id. ADD_FAILURE reports the case where nothing is thrown.
    try {
        dm->FindParamRecord(9999);
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "Таблица не содержит параметр с PARAM_ID = 9999");
    }
}

TEST_F(ObjectReadingTest, SeniorityTexts)
{
    // A year counts 360 days and a month 30: 395 is 360 + 30 + 5, and 59 is 30 + 29. Parts that
    // are zero are left out, and zero or negative input gives an empty text. The uneven blanks are
    // part of the result and are compared exactly.
    const QList<std::pair<int, QString>> cases{
        {0, ""}, {-400, ""}, {360, "1 г."}, {1800, "5 л. "}, {395, "1 г.1 м. 5 д. "}, {59, "1 м. 29 д. "}};
    for (const auto& [days, text] : cases)
        EXPECT_EQ(SeniorityToText(days), text) << days;
}

TEST_F(ObjectReadingTest, ChangeInfoDeletedValuesAndObjectTabs)
{
    auto dm = module();
    EXPECT_EQ(dm->GetParamChangeInfo(qlonglong(kPupil3), 57), "Данные изменены пользователем:\rпараметр не изменялся");
    EXPECT_EQ(dm->GetParamChangeInfo(qlonglong(kPupil1), 55), "Данные изменены пользователем:\rИванова Мария Петровна");

    // The surname of pupil 2 cleared: its last value comes back for IS_EXISTS 0 only.
    f.school.rows(QStringLiteral("SELECT * FROM VAL_ADD(55, :O, NULL, 2, 1, 1)"), {{"O", kPupil2}});
    f.school.clearCalls();
    // An invalid QVariant stands for a record without the key, so the loop covers the value 1,
    // Null and a missing IS_EXISTS.
    for (const QVariant& exists : {QVariant(1), VarNull(), QVariant()}) {
        TAssociativeArray r;
        r.SetValue(QStringLiteral("OBJ_ID"), qlonglong(kPupil2));
        r.SetValue(QStringLiteral("PARAM_ID"), 55);
        if (exists.isValid())
            r.SetValue(QStringLiteral("IS_EXISTS"), exists);
        dm->LoadDeletedValue(r);
        EXPECT_FALSE(r.HasKey(QStringLiteral("DEL_VAL")));
    }
    // The early return happens before the server is asked, not merely before DEL_VAL is stored.
    EXPECT_TRUE(f.school.calls(QStringLiteral("VAL_GET")).isEmpty());
    TAssociativeArray cleared;
    cleared.SetValue(QStringLiteral("OBJ_ID"), qlonglong(kPupil2));
    cleared.SetValue(QStringLiteral("PARAM_ID"), 55);
    cleared.SetValue(QStringLiteral("IS_EXISTS"), 0);
    dm->LoadDeletedValue(cleared);
    EXPECT_EQ(cleared.GetValue(QStringLiteral("DEL_VAL")).toString(), "Смирнова");
    EXPECT_EQ(f.school.calls(QStringLiteral("VAL_GET")).at(0).arg(QStringLiteral("IS_DEL")).toInt(), 1);

    // An unknown id gives an empty array and not a null pointer, so callers can read from the
    // result without a null check.
    const auto none = dm->GetObjectTab(qlonglong(12345));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->Count(), 0);
    // The lookup key is the id of the link, not of the object; the object comes back as OBJ_ID
    // along with its parent and tab.
    const auto doc = dm->GetObjectTab(qlonglong(linkOf(kIdentityDoc)));
    EXPECT_EQ(doc->GetValue(QStringLiteral("PARENT_ID")).toLongLong(), kPupil1);
    EXPECT_EQ(doc->GetValue(QStringLiteral("OBJ_ID")).toLongLong(), kIdentityDoc);
    EXPECT_EQ(doc->GetValue(QStringLiteral("TAB_ID")).toInt(), 4);
}

TEST_F(ObjectReadingTest, SingleValuesAndTheNodeCaption)
{
    auto dm = module();
    QString text;
    QVariant value;
    dm->GetReportParentValue(qlonglong(kPupil1), 8, 49, text, value);
    EXPECT_EQ(value.toLongLong(), kGeneralClass);
    EXPECT_FALSE(text.isEmpty());
    // The variables still hold the results of the call above, so this also checks that finding
    // nothing overwrites both of them.
    dm->GetReportParentValue(qlonglong(kPupil1), 2, 49, text, value);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(VarIsNull(value));
    EXPECT_EQ(dm->GetParamType(55).toInt(), 8);
    EXPECT_TRUE(VarIsNull(dm->GetParamType(9999)));
    EXPECT_EQ(dm->GetParamValueColumn(qlonglong(kPupil1), 55, QStringLiteral("V")).toString(), "Иванов");
    EXPECT_TRUE(VarIsNull(dm->GetIntParamValue(qlonglong(kPupil3), 57)));

    auto stageDm = module(qlonglong(kStage));
    stageDm->LoadRoots(tree, 0);
    TObjectTreeNode* stage = childOf(tree.Root(), kClass5B);
    ASSERT_NE(stage, nullptr);
    // The name changes in the database after the tree was loaded, which leaves the node with an
    // outdated caption for RefreshNodeCaption to replace.
    f.school.setValue(kClass5B, 48, QStringLiteral("5В"));
    tree.SetFocusedNode(stage);
    QSignalSpy changed(&tree, &QAbstractItemModel::dataChanged);
    // Moving the pointer destroys the first module but leaves the second one in place, so the
    // records its tree nodes point to remain valid.
    dm = std::move(stageDm);
    const QString caption = dm->RefreshNodeCaption(tree, stage);
    EXPECT_TRUE(caption.contains(QStringLiteral("5В"))) << caption.toStdString();
    EXPECT_EQ(caption, dm->GetObjectCaption(qlonglong(kClass5B)));
    // One refresh has to reach three places: the node's text, its record and, as this node has the
    // focus, the module's FocusedCaption. The view gets a single dataChanged.
    EXPECT_EQ(stage->Text, caption);
    EXPECT_EQ(stage->Record->GetValue(QStringLiteral("CAPTION")).toString(), caption);
    EXPECT_EQ(dm->FocusedCaption.toString(), caption);
    EXPECT_EQ(changed.size(), 1);
}

TEST_F(ObjectReadingTest, AddObjectKeepsTheRecordAndCommitsWithOrWithoutARow)
{
    auto dm = module();
    TAssociativeArray parent, type;
    parent.SetValue(QStringLiteral("OBJ_ID"), qlonglong(kClass5B));
    parent.SetValue(QStringLiteral("TYPE_ID"), 8);
    type.SetValue(QStringLiteral("TYPE_ID"), 10);
    // The new record combines the server's row with data of the parent and type, and joins
    // NodeRecords, so the caller must not delete it.
    TAssociativeArray* record = dm->AddObject(&parent, type);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->OwnerList(), &dm->NodeRecords);
    EXPECT_EQ(record->GetValue(QStringLiteral("TYPE_CAPTION")).toString(), "Учащийся");
    EXPECT_EQ(record->GetValue(QStringLiteral("PARENT_TYPE_ID")).toInt(), 8);
    EXPECT_EQ(record->GetValue(QStringLiteral("PARENT_ID")).toLongLong(), kClass5B);
    auto add = f.school.calls(QStringLiteral("OBJECT_ADD")).last();
    // The type record has no DATE_INS yet, and a missing date is sent as Null.
    EXPECT_TRUE(add.arg(QStringLiteral("DATE_INS")).isNull());
    EXPECT_EQ(add.arg(QStringLiteral("COST")).toString(), "0.00");
    EXPECT_EQ(f.school.value(QStringLiteral("SELECT COUNT(*) FROM OBJECTS WHERE OBJ_ID = :O"),
                             {{"O", record->GetValue(QStringLiteral("OBJ_ID")).toLongLong()}})
                  .toInt(),
              1);

    // The date stays in this record and is therefore sent by the later calls of this test as well.
    type.SetValue(QStringLiteral("DATE_INS"), QDateTime(QDate(2024, 9, 1), QTime(8, 0)));
    ASSERT_NE(dm->AddObject(&parent, type), nullptr);
    EXPECT_TRUE(f.school.calls(QStringLiteral("OBJECT_ADD")).last().arg(QStringLiteral("DATE_INS")).toString()
                    .startsWith(QStringLiteral("2024-09-01 08:00:00")));

    // No row: nothing kept, and pending work of trBase committed all the same.
    const int records = dm->NodeRecords.GetCount();
    f.school.setBehaviour(QStringLiteral("OBJECT_ADD"), QStringLiteral("empty"));
    // The test opens the transaction itself and leaves an insert pending in it; AddObject then
    // works in the same trBase.
    trBase().start();
    trBase().execute(QStringLiteral("INSERT INTO LISTVALS (LISTVAL_ID, LIST_ID, LANG_CODE, VAL) "
                                    "VALUES (NEXT VALUE FOR FX_ID_GEN, 30, 'ru', 'pending')"));
    EXPECT_EQ(dm->AddObject(&parent, type), nullptr);
    EXPECT_FALSE(trBase().isActive());
    // An inactive transaction alone could also mean a rollback; finding the row proves that it was
    // committed.
    EXPECT_EQ(f.school.value(QStringLiteral("SELECT COUNT(*) FROM LISTVALS WHERE VAL = 'pending'")).toInt(), 1);
    EXPECT_EQ(dm->NodeRecords.GetCount(), records);

    f.school.setBehaviour(QStringLiteral("OBJECT_ADD"), QStringLiteral("raise"), QStringLiteral("Отказ"));
    // A null parent is accepted as an argument, so the exception comes from the server. The
    // failure path must also end the transaction, or the next start would meet an active one.
    EXPECT_THROW(dm->AddObject(nullptr, type), std::exception);
    EXPECT_FALSE(trBase().isActive());
}

TEST_F(ObjectReadingTest, ARunsKeptStatementsArePreparedOnceAndCarryNoValueOver)
{
    auto dm = module();
    // The object statements this attachment holds prepared (the count's own
    // text must not match itself).
    auto prepared = [this] {
        // Firebird keeps the monitoring tables stable within a transaction, so each count opens a
        // new one to see the current statements. It uses the same attachment, since the query
        // filters on CURRENT_CONNECTION.
        fb::Transaction mon(f.host->Connector().dbBase);
        fb::TransactionGuard guard(mon);
        return mon.queryValue(QStringLiteral("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID = "
                                             "CURRENT_CONNECTION AND MON$SQL_TEXT CONTAINING 'FROM OBJECT' || '_ADD'"))
            .toInt();
    };
    TAssociativeArray parent, dated, undated, row;
    parent.SetValue(QStringLiteral("OBJ_ID"), qlonglong(kClass5B));
    dated.SetValue(QStringLiteral("TYPE_ID"), 10);
    dated.SetValue(QStringLiteral("DATE_INS"), QDateTime(QDate(2024, 9, 1), QTime(8, 0)));
    undated.SetValue(QStringLiteral("TYPE_ID"), 10);

    // Switches on the keeping of prepared statements for a run of many adds; the matching call
    // with false at the end releases them.
    dm->KeepRunStatements(true);
    trBase().start();
    // This overload works in the caller's transaction and fills the row passed in. It does not
    // commit, so the test does.
    ASSERT_TRUE(dm->AddObject(trBase(), &parent, dated, row));
    // The dated call comes first on purpose: a reused statement would send the old date again if
    // its parameter were not reset to Null.
    ASSERT_TRUE(dm->AddObject(trBase(), &parent, undated, row));
    EXPECT_EQ(prepared(), 1);
    trBase().commit();
    // The second call sent no date: the first one's stays with it.
    const auto adds = f.school.calls(QStringLiteral("OBJECT_ADD"));
    ASSERT_GE(adds.size(), 2);
    // Only the last two logged calls are examined, counted from the end, so earlier entries do not
    // matter.
    EXPECT_TRUE(adds.at(adds.size() - 2).arg(QStringLiteral("DATE_INS")).toString().startsWith(
        QStringLiteral("2024-09-01 08:00:00")));
    EXPECT_TRUE(adds.last().arg(QStringLiteral("DATE_INS")).isNull());

    // Kept across the run's transactions, gone when the run ends.
    trBase().start();
    ASSERT_TRUE(dm->AddObject(trBase(), &parent, undated, row));
    // The first transaction ended with a commit and this one with a rollback; the statement has to
    // survive both.
    trBase().rollback();
    EXPECT_EQ(prepared(), 1);
    dm->KeepRunStatements(false);
    EXPECT_EQ(prepared(), 0);
}
