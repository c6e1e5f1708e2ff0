// The data module's object reads: the tree and its branches, the focused
// node with its tabs, parameters, embedded grids, single values and the
// criteria reads; and the creation of an object.

#include "ChildDMUnit.h"

#include "ChildDMInternal.h"
#include "halvex/browser/objectwindow/ObjectTreeModel.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/base/RecordRows.h"
#include "halvex/base/VelmorResources.h"
#include "platform/fb/Query.h"

#include <QCollator>
#include <QLocale>
#include <QScopeGuard>

#include <algorithm>

namespace velmor {

using namespace childdm;

namespace {

const QString kTabId = QStringLiteral("TAB_ID");
const QString kTypeCaption = QStringLiteral("TYPE_CAPTION");
const QString kIsSelect = QStringLiteral("IS_SELECT");
const QString kSortOrder = QStringLiteral("SORT_ORDER");

// The two leading sort keys matter: sortCaptions only merges neighbouring nodes into a run, so
// rows of one type order and sort order must arrive side by side. The methods here bind only
// ROOT_ID themselves.
const QString kObjectsListSql = QStringLiteral(
    "SELECT * FROM OBJECTS_LIST(:ROOT_ID,:LEVEL_ID,:USER_ID) ORDER BY TYPE_ORDER, SORT_ORDER, CAPTION, OBJ_ID");
// Carries no ORDER BY of its own; LoadTabGrids appends one for grids whose IS_SELECT is 1.
const QString kGridValsSql = QStringLiteral("SELECT * FROM OBJECT_GRID_VALS(:OBJ_ID,:TYPE_ID,:LEVEL_ID,:IS_SELECT)");

// In these two modes the node loaders read the weights before the nodes, and LoadRoots asks for
// the whole tree to be expanded.
bool criteriaMode(int mode)
{
    return mode == 1 || mode == 2;
}

// The conversion flag counts as much as the number: the text "abc" converts to 0 with ok false, so
// it does not pass as 0. Null and empty values are turned away before the conversion.
bool isInt(const QVariant& v, qint64 n)
{
    bool ok = false;
    return !VarIsNullOrEmpty(v) && v.toLongLong(&ok) == n && ok;
}

// The server orders a branch by its own collation, in which "Ё" comes
// before "А" and "ё" after "я": within each run of one type order and sort
// order the server gave, the captions go in Russian alphabetical order
// ("Ё" with "Е"); captions that compare equal keep the server's order.
void sortCaptions(std::vector<std::unique_ptr<TObjectTreeNode>>& nodes)
{
    // Two absent or Null keys count as equal, while a Null next to a number ends the run. A
    // comparison that fails also ends it, because same() reports it as unequal.
    const auto sameRun = [](const TObjectTreeNode& a, const TObjectTreeNode& b) {
        for (const QString& key : {QStringLiteral("TYPE_ORDER"), kSortOrder}) {
            const QVariant x = keyOrNull(*a.Record, key), y = keyOrNull(*b.Record, key);
            if (VarIsNullOrEmpty(x) != VarIsNullOrEmpty(y) || (!VarIsNullOrEmpty(x) && !same(x, y)))
                return false;
        }
        return true;
    };
    // The locale is named outright, so the order does not depend on the language settings of the
    // user's machine.
    const QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    // Each pass handles one run and then jumps to its end. With sort orders 1, 1, 2 under one type
    // order, the first pass sorts nodes 0 and 1 and the second takes node 2 alone. Since end
    // starts at begin + 1, the loop always advances.
    for (size_t begin = 0; begin < nodes.size();) {
        size_t end = begin + 1;
        while (end < nodes.size() && sameRun(*nodes[begin], *nodes[end]))
            ++end;
        std::stable_sort(nodes.begin() + qsizetype(begin), nodes.begin() + qsizetype(end),
                         [&](const auto& a, const auto& b) { return collator.compare(a->Text, b->Text) < 0; });
        begin = end;
    }
}

} // namespace

IBusyIndicator::~IBusyIndicator() = default;
IRowSink::~IRowSink() = default;

// ---- the tree ----

QString TChildDM::WeightText(const TAssociativeArray& record) const
{
    // Weights must already hold the values of the branch being read, so LoadWeights has to run
    // before readNodes. An object without a weight gets an empty text; a weight that reads as 25
    // gives "25% ", trailing space included.
    const QVariant key = record.GetValue(kObjId);
    if (!Weights.HasKey(key))
        return {};
    return Connector().VarToText(Weights.GetValue(key)) + QStringLiteral("% ");
}

// Reads the children of rootId into NodeRecords and builds one detached node per record for the
// caller to append. The nodes only point at the records, so NodeRecords must not be cleared while
// such nodes are still in use.
std::vector<std::unique_ptr<TObjectTreeNode>> TChildDM::readNodes(const QVariant& rootId, int mode)
{
    std::vector<std::unique_ptr<TObjectTreeNode>> nodes;
    // Marks where this read's records begin, as other branches' records are already in the list.
    // With 10 records present and 3 rows read, the nodes are built from indexes 10 to 12.
    const int first = NodeRecords.GetCount();
    try {
        RunInDiscipline(Connector().trBase, TDiscipline::PlainRead, [&] {
            auto q = NewQuery(kObjectsListSql);
            q->setParam(QStringLiteral("ROOT_ID"), fb::Value::fromVariant(rootId));
            q->execute();
            RowsToRecords(*q, NodeRecords);
        });
    } catch (...) {
        // A read that fails halfway takes back only the records it added. No node points at them
        // yet, and the records of branches already shown stay where they are.
        while (NodeRecords.GetCount() > first)
            NodeRecords.Delete(NodeRecords.GetCount() - 1);
        throw;
    }
    nodes.reserve(size_t(NodeRecords.GetCount() - first));
    for (int i = first; i < NodeRecords.GetCount(); ++i) {
        TAssociativeArray* record = NodeRecords.GetItem(i);
        // The type's caption is not taken from the row but looked up by TYPE_ID and stored in the
        // record beside the row's columns.
        record->SetValue(kTypeCaption, GetTypeCaption(record->GetValue(kTypeId)));
        auto node = std::make_unique<TObjectTreeNode>();
        node->Record = record;
        node->Text = VarKeyText(record->GetValue(QStringLiteral("CAPTION")));
        if (criteriaMode(mode))
            node->Text2 = WeightText(*record);
        // A Null or missing HAS_CHILD gives no mark, as does 0; only a number above 0 does.
        node->HasChildrenMark = intIs(*record, QStringLiteral("HAS_CHILD"), [](qint64 n) { return n > 0; });
        nodes.push_back(std::move(node));
    }
    // Only the nodes are reordered. NodeRecords keeps the server's order, so a node's position and
    // its record's index can differ.
    sortCaptions(nodes);
    return nodes;
}

void TChildDM::LoadRoots(ObjectTreeModel& tree, int mode)
{
    loadRoots(tree, mode, true);
}

// mayCreate is true on the first pass and false on the pass that follows a creation, which limits
// the recursion to one level.
void TChildDM::loadRoots(ObjectTreeModel& tree, int mode, bool mayCreate)
{
    // The tree goes first because its nodes point at records in NodeRecords; the other way round
    // they would briefly point at deleted ones.
    tree.Clear();
    NodeRecords.Clear();
    // Has to come before readNodes, which builds each node's weight text from Weights.
    if (criteriaMode(mode))
        LoadWeights(RootID, 0);
    tree.AppendChildren(tree.Root(), readNodes(RootID, mode));
    // An empty root gets one object of the first addable type the server
    // creates, and the tree is read once more; a server that does not list
    // what it created leaves the tree empty rather than looping. A read-only
    // task shows it empty.
    if (tree.Root()->ChildCount() == 0 && mayCreate && simpleMenuOn() && !IsReadOnly()) {
        // Null stands for the absent parent here: the types wanted are those that can be added at
        // the root.
        LoadAddableTypes(VarNull());
        for (int i = 0; i < AddableTypes.GetCount(); ++i) {
            if (!flagIs1(*AddableTypes.GetItem(i), QStringLiteral("IS_ADD")))
                continue;
            // A null result means the server returned no row for this type, and the next addable
            // type is tried; an exception ends the whole load. The returned record is not used,
            // since the second pass clears NodeRecords and reads the new object from the server.
            if (AddObject(nullptr, *AddableTypes.GetItem(i))) {
                loadRoots(tree, mode, false);
                return;
            }
        }
    }
    // With no node to take the focus, listeners are told explicitly that nothing is focused. After
    // a successful creation this point is reached only in the nested call, so the notice is not
    // sent twice.
    if (tree.Root()->ChildCount() == 0)
        tree.NotifyFocusedNodeChanged(nullptr, nullptr);
    if (criteriaMode(mode))
        tree.RequestFullExpand();
}

// Replaces a node's children with a fresh read, showing a placeholder child while the read runs.
// The node's own record must exist, as its OBJ_ID is the root of the read.
void TChildDM::LoadBranch(ObjectTreeModel& tree, TObjectTreeNode* node, int mode)
{
    if (!node || !node->Record)
        return;
    // A child's record is NodeRecords' (delete takes it out of the list) or
    // the tree's own.
    tree.RemoveChildren(node, [](TAssociativeArray* record) { delete record; });
    // The placeholder has no record, so methods that check node->Record, such as SetFocusedNode,
    // treat it as no object.
    auto placeholder = std::make_unique<TObjectTreeNode>();
    placeholder->Text = QStringLiteral("Чтение данных из БД...");
    TObjectTreeNode* placeholderNode = tree.AppendChild(node, std::move(placeholder));

    // The state is taken before the node is opened to show the placeholder. The guard puts it back
    // on every way out, so a node that was collapsed ends collapsed even if the read throws.
    const bool wasExpanded = node->Expanded;
    tree.SetExpanded(node, true);
    const auto restoreExpanded = qScopeGuard([&] { tree.SetExpanded(node, wasExpanded); });
    // A local copy of the pointer makes sure that EndBusy goes to the same indicator that received
    // BeginBusy, even if the member is changed during the read.
    IBusyIndicator* busy = BusyIndicator;
    if (busy)
        busy->BeginBusy();
    // Created after BeginBusy, so EndBusy runs only once BeginBusy has succeeded. Guards run in
    // reverse order: the busy state ends first, then the expansion is restored.
    const auto endBusy = qScopeGuard([busy] {
        if (busy)
            busy->EndBusy();
    });

    // LoadWeights empties Weights first, so from here on it holds this branch's weights and no
    // longer those of the branch read before.
    if (criteriaMode(mode))
        LoadWeights(node->Record->GetValue(kObjId), 0);
    auto children = readNodes(node->Record->GetValue(kObjId), mode);
    // The placeholder stays until the new nodes are ready and goes before they are appended, so it
    // never stands among real children.
    tree.RemoveNode(placeholderNode);
    tree.AppendChildren(node, std::move(children));
}

// Lists the focused object's children of one fitting type as rows for the view. It relies on
// FocusedObjID and CurrentTypeID, so SetFocusedNode must have run for the object first.
void TChildDM::GetChildObjects(IRowSink& view)
{
    view.ClearRows();
    RunInDiscipline(Connector().trBase, TDiscipline::PlainRead, [&] {
        auto q = NewQuery(kObjectsListSql);
        q->setParam(QStringLiteral("ROOT_ID"), fb::Value::fromVariant(FocusedObjID));
        q->execute();
        // The column positions are looked up once for the result rather than again for every row.
        const int typeCol = q->columnIndex(kTypeId), objCol = q->columnIndex(kObjId),
                  captionCol = q->columnIndex(QStringLiteral("CAPTION"));
        while (q->next()) {
            const QVariant type = q->field(typeCol).toVariant();
            // Only two pairs pass: under type 111 the children of type 2, and under type 112 those
            // of type 111. For any other focused type the view stays empty, although the query
            // still runs.
            if ((isInt(CurrentTypeID, 111) && isInt(type, 2)) || (isInt(CurrentTypeID, 112) && isInt(type, 111)))
                view.AppendRow({true, q->field(captionCol).toString(), q->field(objCol).toVariant(), type});
        }
    });
}

// Moves the focus state to the node and brings Tabs in line with its type. Tabs depend on the type
// alone, so they come from TreeCache when that type is already loaded there.
void TChildDM::SetFocusedNode(const TObjectTreeNode* node)
{
    // Without an object both type ids become Null too, so the next focused object is not taken for
    // one of the type shown before.
    if (!node || !node->Record) {
        FocusedRecord.Clear();
        for (QVariant* v : {&FocusedObjID, &FocusedParentID, &FocusedParentTypeID, &FocusedCaption, &FocusedTag,
                            &PreviousTypeID, &CurrentTypeID})
            *v = VarNull();
        Tabs.Clear();
        return;
    }
    const TAssociativeArray& record = *node->Record;
    const TObjectTreeNode* parent = node->Parent();
    FocusedParentRecord.Clear();
    if (parent && parent->Record)
        FocusedParentRecord.AddFrom(parent->Record);
    FocusedRecord.Clear();
    FocusedRecord.AddFrom(&record);
    FocusedParentID = record.GetValue(kParentId);
    FocusedParentTypeID = record.GetValue(QStringLiteral("PARENT_TYPE_ID"));
    FocusedObjID = record.GetValue(kObjId);
    FocusedCaption = record.GetValue(QStringLiteral("CAPTION"));
    FocusedTag = record.GetValue(QStringLiteral("TAG"));
    // Must precede the next assignment. LoadTabGrids compares the two ids later to decide whether
    // the existing grids can be kept.
    PreviousTypeID = CurrentTypeID;
    CurrentTypeID = record.GetValue(kTypeId);

    if (TreeCache.Has(CurrentTypeID) && TreeCache.GetOrAdd(CurrentTypeID).Loaded) {
        TreeCache.GetOrAdd(CurrentTypeID).FetchTabs(&Tabs);
        return;
    }
    // When the type has not changed, Tabs already holds its tabs; no query is made and the list is
    // simply stored in the cache below.
    if (!same(CurrentTypeID, PreviousTypeID)) {
        Tabs.Clear();
        RunInDiscipline(Connector().trBase, TDiscipline::PlainRead, [&] {
            auto q = NewQuery(QStringLiteral("SELECT * FROM OBJECT_TABS_LIST(:TYPE_ID,:LEVEL_ID,:USER_ID)"));
            q->setParam(kTypeId, fb::Value::fromVariant(CurrentTypeID));
            q->execute();
            TAssociativeArrayList rows;
            RowsToRecords(*q, rows);
            for (int i = 0; i < rows.GetCount(); ++i) {
                TAssociativeArray* tab = Tabs.Add();
                tab->SetValue(kTypeId, CurrentTypeID);
                tab->AddFrom(rows.GetItem(i));
            }
        });
    }
    TreeCache.GetOrAdd(CurrentTypeID).StoreTabs(&Tabs);
}

// Makes the previous state equal to the current one. A following LoadTabGrids for the same tab
// then finds type and tab unchanged, keeps the grids and reads only their values.
void TChildDM::KeepTabState()
{
    PreviousTypeID = CurrentTypeID;
    PreviousTabID = CurrentTabID;
}

// Rereads one object's caption and colour and returns the new text. An empty result can mean no
// record, no OBJ_ID, no row from the server, or a caption that is itself empty.
QString TChildDM::RefreshNodeCaption(ObjectTreeModel& tree, TObjectTreeNode* node)
{
    if (!node || !node->Record)
        return {};
    TAssociativeArray& record = *node->Record;
    const QVariant objId = record.GetValue(kObjId);
    if (!objId.isValid() || VarIsNull(objId))
        return {};
    bool found = false;
    TAssociativeArray row;
    RunInDiscipline(Connector().trBase, TDiscipline::PlainRead, [&] {
        auto q = NewQuery(QStringLiteral("SELECT * FROM OBJECT_CAPTION_GET(:OBJ_ID)"));
        q->setParam(kObjId, fb::Value::fromVariant(objId));
        q->execute();
        // The assignment inside the condition is intended: found carries the outcome out of the
        // lambda, and the record is changed only after the read has ended.
        if ((found = q->next()))
            RowToRecord(*q, row);
        q->close();
    });
    if (!found)
        return {};
    const QVariant caption = row.GetValue(QStringLiteral("CAPTION"));
    record.SetValue(QStringLiteral("CAPTION"), caption);
    record.SetValue(QStringLiteral("COLOR"), row.GetValue(QStringLiteral("COLOR")));
    node->Text = VarKeyText(caption);
    // The tree is told only after both the record and the node's text are new, so a repaint reads
    // matching values.
    tree.NodeChanged(node);
    if (tree.FocusedNode() == node)
        FocusedCaption = caption;
    return node->Text;
}

// ---- parameters ----

void TChildDM::LoadParams(const TObjectTreeNode* node, const QVariant& tabId, TAssociativeArrayList* list)
{
    // Without a record both ids are Null, and LoadObjectParams then just empties the list.
    const bool hasRecord = node && node->Record;
    LoadObjectParams(hasRecord ? node->Record->GetValue(kTypeId) : VarNull(),
                     hasRecord ? node->Record->GetValue(kObjId) : VarNull(), tabId, list);
}

void TChildDM::LoadObjectParams(const QVariant& typeId, const QVariant& objId, const QVariant& tabId,
                                TAssociativeArrayList* list)
{
    // A null list means the module's own Params, the only list FindParamRecord searches. The
    // target is emptied before the check of the ids, so old parameters never survive a call
    // without an object or type.
    TAssociativeArrayList& target = list ? *list : Params;
    target.Clear();
    if (VarIsNull(typeId) && VarIsNull(objId))
        return;
    // The type is sent only when there is no object. With object 5 of type 7 the server gets
    // OBJ_ID 5 and a Null TYPE_ID; with no object it gets TYPE_ID 7.
    ReadRows(QStringLiteral("SELECT * FROM OBJECT_PARAMS_LIST(:USER_ID,:OBJ_ID,:LEVEL_ID,:TAB_ID,:TYPE_ID)"),
             {{kObjId, objId}, {kTabId, tabId}, {kTypeId, VarIsNull(objId) ? typeId : VarNull()}}, target,
             TDiscipline::PlainRead);
    const QString val = QStringLiteral("VAL");
    for (int i = 0; i < target.GetCount(); ++i) {
        TAssociativeArray& r = *target.GetItem(i);
        const QVariant v = r.GetValue(val);
        // For parameters of type 19 with DO_FUNC from 2 to 4, the stored number is replaced by its
        // text from SeniorityToText. Empty values are left alone, because toInt would turn them
        // into 0 and show a value nobody entered.
        if (isInt(r.GetValue(QStringLiteral("PARAM_TYPE")), 19)
            && intIs(r, QStringLiteral("DO_FUNC"), [](qint64 n) { return n >= 2 && n <= 4; })
            && !VarIsNullOrEmpty(v) && !VarKeyText(v).isEmpty())
            r.SetValue(val, SeniorityToText(VarKeyText(v).trimmed().toInt()));
        // Each record gets the caller's ids, including the type that was held back from the query,
        // so that later reads such as ReadStoredValue find the OBJ_ID they need in the record.
        r.SetValue(kObjId, objId);
        r.SetValue(kTypeId, typeId);
    }
}

// Returns the first match and throws when there is none, so callers need no null check. The
// pointer goes into Params and is good only until Params is loaded again.
TAssociativeArray* TChildDM::FindParamRecord(const QVariant& paramId)
{
    for (int i = 0; i < Params.GetCount(); ++i)
        if (KeyEquals(*Params.GetItem(i), QStringLiteral("PARAM_ID"), paramId))
            return Params.GetItem(i);
    throw os::Exception(QStringLiteral("Таблица не содержит параметр с PARAM_ID = ") + VarKeyText(paramId));
}

// A Null type leaves the list empty without asking the server.
void TChildDM::GetLevelParams(const QVariant& typeId, TAssociativeArrayList& list)
{
    list.Clear();
    if (VarIsNull(typeId))
        return;
    ReadRows(QStringLiteral("SELECT * FROM LPARAMS_LIST(:LEVEL_ID,:TYPE_ID,:LANG_CODE,:USER_ID)"), {{kTypeId, typeId}},
             list, TDiscipline::PlainRead);
    for (int i = 0; i < list.GetCount(); ++i)
        list.GetItem(i)->SetValue(kTypeId, typeId);
}

// ---- embedded grids ----

void TChildDM::readGridValues(const QString& sql, const QList<std::pair<QString, QVariant>>& params, int columnCount,
                              const QVariant& parentId, TAssociativeArrayListList& values)
{
    // The server returns a flat list of cells, which is cut into rows of columnCount; it must
    // therefore list the cells row by row. Six cells with 3 columns give two rows, and a seventh
    // would start a third. With columnCount 0 the count never matches after the first cell, so
    // everything lands in a single row.
    values.Clear();
    TAssociativeArrayList cells;
    ReadRows(sql, params, cells, TDiscipline::PlainRead);
    TAssociativeArrayList* row = nullptr;
    for (int i = 0; i < cells.GetCount(); ++i) {
        if (!row || row->GetCount() == columnCount)
            row = values.AddList();
        TAssociativeArray* cell = row->Add();
        cell->AddFrom(cells.GetItem(i));
        // An invalid parentId leaves PARENT_ID as it was read; LoadObjectGrid passes one for that
        // purpose.
        if (parentId.isValid())
            cell->SetValue(kParentId, parentId);
    }
}

void TChildDM::readGridColumns(const QVariant& typeId, const QVariant& isSelect, TAssociativeArrayList& columns)
{
    ReadRows(QStringLiteral("SELECT * FROM OBJECT_GRID_PARAMS(:USER_ID,:TYPE_ID,:LEVEL_ID,:IS_SELECT)"),
             {{kTypeId, typeId}, {kIsSelect, isSelect}}, columns, TDiscipline::PlainRead);
}

// Fills Grids for one tab of the node in one of two ways: with type and tab unchanged it keeps the
// grids and reads only values, otherwise it rebuilds them from cached or freshly read layouts.
// SetFocusedNode must run first, since the type ids come from there.
void TChildDM::LoadTabGrids(const TObjectTreeNode* node, const QVariant& tabId)
{
    if (!node || !node->Record)
        return;
    // The old tab id has to be saved before the new one is set, as the check below compares the
    // two.
    PreviousTabID = CurrentTabID;
    CurrentTabID = tabId;
    const QVariant objId = node->Record->GetValue(kObjId);
    const auto readValues = [&](const TAssociativeArray& gridRow, int columnCount, TAssociativeArrayListList& values) {
        const QVariant isSelect = gridRow.GetValue(kIsSelect);
        // Values of a grid with IS_SELECT 1 are sorted by SORT_ORDER and VAL; for the others the
        // server's own order stands, as it alone says which cell belongs to which column.
        readGridValues(isInt(isSelect, 1) ? kGridValsSql + QStringLiteral("\nORDER BY SORT_ORDER,VAL") : kGridValsSql,
                       {{kObjId, objId}, {kTypeId, gridRow.GetValue(kTypeId)}, {kIsSelect, isSelect}}, columnCount,
                       objId, values);
    };

    if (same(CurrentTypeID, PreviousTypeID) && same(PreviousTabID, CurrentTabID)) {
        for (int i = 0; i < Grids.GetCount(); ++i) {
            TObjectsInGrid& grid = *Grids.GetGrid(i);
            grid.GridRecord.SetValue(kObjId, objId);
            TAssociativeArrayListList values;
            // A grid that belongs to another tab gets no read, and its rows are emptied, so values
            // of the former object do not stay behind.
            if (same(grid.GridRecord.GetValue(kTabId), tabId))
                readValues(grid.GridRecord, grid.Params.GetCount(), values);
            grid.SetRows(values);
        }
        return;
    }

    Grids.Clear();
    // Both flags are taken before anything is stored below. On a tab's first load they stay false
    // throughout, so the columns of each of its grids are read rather than looked up.
    const bool typeCached = TreeCache.Has(CurrentTypeID) && TreeCache.GetOrAdd(CurrentTypeID).Loaded;
    const bool tabCached = typeCached && TreeCache.GetOrAdd(CurrentTypeID).Tabs.Has(tabId);
    TAssociativeArrayList gridRows;
    if (tabCached && TreeCache.GetOrAdd(CurrentTypeID).Tabs.GetOrAdd(tabId).Grids.Loaded) {
        TreeCache.GetOrAdd(CurrentTypeID).Tabs.GetOrAdd(tabId).Grids.Fetch(&gridRows);
    } else {
        TAssociativeArrayList rows;
        ReadRows(QStringLiteral("SELECT * FROM OBJECT_GRIDS_LIST(:USER_ID,:TYPE_ID,:LEVEL_ID,:TAB_ID)"),
                 {{kTypeId, node->Record->GetValue(kTypeId)}, {kTabId, tabId}}, rows, TDiscipline::PlainRead);
        for (int i = 0; i < rows.GetCount(); ++i) {
            TAssociativeArray* gridRow = gridRows.Add();
            // The tab id is stored with the grid because the reuse path above compares it with the
            // requested tab.
            gridRow->SetValue(kTabId, tabId);
            gridRow->AddFrom(rows.GetItem(i));
        }
        TreeCache.GetOrAdd(CurrentTypeID).Tabs.GetOrAdd(tabId).Grids.Store(&gridRows);
    }
    for (int i = 0; i < gridRows.GetCount(); ++i) {
        TAssociativeArray& gridRow = *gridRows.GetItem(i);
        // Set on every load: the layout is shared by all objects of the type, while the object id
        // belongs to this one.
        gridRow.SetValue(kObjId, objId);
        const QVariant sortOrder = gridRow.GetValue(kSortOrder);
        TAssociativeArrayList columns;
        // Within a tab the cached columns are kept by the grid's SORT_ORDER, so grids of one tab
        // are told apart by that value.
        if (tabCached && TreeCache.GetOrAdd(CurrentTypeID).Tabs.GetOrAdd(tabId).Grids.GetOrAdd(sortOrder).ColumnsLoaded) {
            columns.Assign(&TreeCache.GetOrAdd(CurrentTypeID).Tabs.GetOrAdd(tabId).Grids.GetOrAdd(sortOrder).Columns);
        } else {
            readGridColumns(gridRow.GetValue(kTypeId), gridRow.GetValue(kIsSelect), columns);
            TreeCache.GetOrAdd(CurrentTypeID).Tabs.GetOrAdd(tabId).Grids.GetOrAdd(sortOrder).SetColumns(columns);
        }
        TAssociativeArrayListList values;
        readValues(gridRow, columns.GetCount(), values);
        // A grid without columns is left out of Grids, though its empty column list has been
        // cached, which spares a later query.
        if (columns.GetCount() > 0)
            Grids.AddGrid(gridRow, columns, values);
    }
}

// Rereads the values of one existing grid. The number of cells per row comes from grid.Params, so
// the columns must already be loaded.
void TChildDM::LoadGridRows(const TAssociativeArray* objectRecord, TObjectsInGrid& grid)
{
    if (!objectRecord)
        return;
    const QVariant objId = objectRecord->GetValue(kObjId);
    readGridValues(kGridValsSql,
                   {{kObjId, objId},
                    {kTypeId, grid.GridRecord.GetValue(kTypeId)},
                    {kIsSelect, grid.GridRecord.GetValue(kIsSelect)}},
                   grid.Params.GetCount(), objId, grid.Rows);
}

void TChildDM::LoadObjectGrid(const QVariant& objId, const QVariant& typeId, TAssociativeArrayList& columns,
                              TAssociativeArrayListList& values)
{
    // The same flags go into both statements, so that the columns and the cells describe the same
    // set; a difference would shift the cells against their columns.
    const QList<std::pair<QString, QVariant>> flags{
        {kTypeId, typeId}, {kIsSelect, QVariant::fromValue(qint16(0))}, {QStringLiteral("IS_WRITABLE"), QVariant::fromValue(qint16(1))}};
    ReadRows(QStringLiteral("SELECT * FROM OBJECT_GRID_PARAMS(:USER_ID,:TYPE_ID,:LEVEL_ID,:IS_SELECT,:IS_WRITABLE)"),
             flags, columns, TDiscipline::PlainRead);
    // Runs after the columns are read, because their count decides where each row of cells ends.
    readGridValues(QStringLiteral("SELECT * FROM OBJECT_GRID_VALS(:OBJ_ID,:TYPE_ID,:LEVEL_ID,:IS_SELECT,:IS_WRITABLE)"),
                   QList<std::pair<QString, QVariant>>{{kObjId, objId}} + flags, columns.GetCount(), QVariant(),
                   values);
}

// Does both reads in the caller's transaction. The two halves can also be called separately, for
// instance to read a type's columns once and then the values of several objects.
void TChildDM::LoadObjectGrid(fb::Transaction& tr, const QVariant& objId, const QVariant& typeId,
                              TAssociativeArrayList& columns, TAssociativeArrayListList& values)
{
    LoadObjectGridColumns(tr, typeId, columns);
    LoadObjectGridValues(tr, objId, typeId, columns.GetCount(), values);
}

void TChildDM::LoadObjectGridColumns(fb::Transaction& tr, const QVariant& typeId, TAssociativeArrayList& columns)
{
    readRowsIn(tr, QStringLiteral("SELECT * FROM OBJECT_GRID_PARAMS(:USER_ID,:TYPE_ID,:LEVEL_ID,:IS_SELECT,:IS_WRITABLE)"),
               {{kTypeId, typeId},
                {kIsSelect, QVariant::fromValue(qint16(0))},
                {QStringLiteral("IS_WRITABLE"), QVariant::fromValue(qint16(1))}},
               columns);
}

// columnCount must be the number of columns LoadObjectGridColumns gave for the same type, because
// both use the same IS_SELECT and IS_WRITABLE values.
void TChildDM::LoadObjectGridValues(fb::Transaction& tr, const QVariant& objId, const QVariant& typeId,
                                    int columnCount, TAssociativeArrayListList& values)
{
    values.Clear();
    TAssociativeArrayList cells;
    readRowsIn(tr, QStringLiteral("SELECT * FROM OBJECT_GRID_VALS(:OBJ_ID,:TYPE_ID,:LEVEL_ID,:IS_SELECT,:IS_WRITABLE)"),
               {{kObjId, objId},
                {kTypeId, typeId},
                {kIsSelect, QVariant::fromValue(qint16(0))},
                {QStringLiteral("IS_WRITABLE"), QVariant::fromValue(qint16(1))}},
               cells);
    // Cuts the cells into rows as readGridValues does: with 4 columns, cells 0 to 3 form the first
    // row and cell 4 opens the second.
    TAssociativeArrayList* row = nullptr;
    for (int i = 0; i < cells.GetCount(); ++i) {
        if (!row || row->GetCount() == columnCount)
            row = values.AddList();
        row->Add()->AddFrom(cells.GetItem(i));
    }
}

// ---- single values ----

QVariant TChildDM::GetIntParamValue(const QVariant& objId, const QVariant& paramId)
{
    return GetParamValueColumn(objId, paramId, QStringLiteral("I"));
}

// Brings a parameter record back to what the database holds, using the record's own OBJ_ID and
// PARAM_ID.
void TChildDM::ReadStoredValue(TAssociativeArray& record)
{
    QVariant text, id;
    RunInDiscipline(Connector().trBase, TDiscipline::PlainRead, [&] {
        auto q = NewQuery(QStringLiteral("SELECT V, I FROM VAL_GET(:OBJ_ID,:PARAM_ID,0)"));
        q->setParam(kObjId, fb::Value::fromVariant(record.GetValue(kObjId)));
        q->setParam(QStringLiteral("PARAM_ID"), fb::Value::fromVariant(record.GetValue(QStringLiteral("PARAM_ID"))));
        q->execute();
        // Without a row both variables stay unset, so VAL becomes an empty text and LISTVAL_ID,
        // where it is written at all, becomes Null.
        if (q->next()) {
            text = q->field(0).toVariant();
            id = q->field(1).toVariant();
        }
        q->close();
    });
    // VAL is never left Null: a missing value is stored as an empty text.
    record.SetValue(QStringLiteral("VAL"), VarIsNullOrEmpty(text) ? QVariant(QString()) : text);
    const auto kind = KeyInt(record, QStringLiteral("PARAM_TYPE"));
    // A file's cell keeps its document's id there.
    if (kind != 11 && kind != 12)
        record.SetValue(QStringLiteral("LISTVAL_ID"), VarIsNullOrEmpty(id) ? VarNull() : id);
}

// Null can mean three things here: no row, no such column in the result, or a value that is Null
// itself. Callers cannot tell them apart.
QVariant TChildDM::GetParamValueColumn(const QVariant& objId, const QVariant& paramId, const QString& column)
{
    QVariant value = VarNull();
    RunInDiscipline(Connector().trBase, TDiscipline::PlainRead, [&] {
        auto q = NewQuery(QStringLiteral("SELECT * FROM VAL_GET(:OBJ_ID,:PARAM_ID,0)"));
        setParams(*q, {{kObjId, objId}, {QStringLiteral("PARAM_ID"), paramId}});
        q->execute();
        if (q->next() && q->columnIndex(column) >= 0)
            value = ValueToVariant(q->value(q->columnIndex(column)), q->column(q->columnIndex(column)));
        q->close();
    });
    return value;
}

// Gives Null when the server returns no row for the parameter.
QVariant TChildDM::GetParamType(const QVariant& paramId)
{
    QVariant type = VarNull();
    RunInDiscipline(Connector().trBase, TDiscipline::PlainRead, [&] {
        auto q = NewQuery(QStringLiteral("SELECT PARAM_TYPE FROM PARAM_GET(:PARAM_ID)"));
        setParams(*q, {{QStringLiteral("PARAM_ID"), paramId}});
        q->execute();
        if (q->next())
            type = ValueToVariant(q->value(0), q->column(0));
        q->close();
    });
    return type;
}

void TChildDM::GetReportParentValue(const QVariant& objId, const QVariant& typeId, const QVariant& paramId,
                                    QString& text, QVariant& value)
{
    // Both results are reset first, so without a row the caller gets an empty text and Null
    // instead of its earlier values.
    text.clear();
    value = VarNull();
    RunInDiscipline(Connector().trBase, TDiscipline::PlainRead, [&] {
        auto q = NewQuery(QStringLiteral("SELECT * FROM BUILD_REP_PARENT_VAL(:TYPE_ID,:OBJ_ID,:PARAM_ID)"));
        setParams(*q, {{kTypeId, typeId}, {kObjId, objId}, {QStringLiteral("PARAM_ID"), paramId}});
        q->execute();
        if (q->next()) {
            text = q->field(QStringLiteral("V")).toString();
            const int i = q->columnIndex(QStringLiteral("I"));
            value = ValueToVariant(q->value(i), q->column(i));
        }
        q->close();
    });
}

QString TChildDM::GetParamChangeInfo(const QVariant& objId, const QVariant& paramId)
{
    QVariant fio = VarNull();
    RunInDiscipline(Connector().trBase, TDiscipline::Write, [&] {
        auto q = NewQuery(QStringLiteral("SELECT * FROM OBJECT_PARAM_USER_GET(:OBJ_ID,:PARAM_ID)"));
        setParams(*q, {{kObjId, objId}, {QStringLiteral("PARAM_ID"), paramId}});
        fio = firstColumn(*q, QStringLiteral("FIO"));
    });
    // The heading and the answer are separated by a single carriage return. A Null name, whether
    // from a missing row or an empty column, gives the "no information" text.
    return GetResourceText(QStringLiteral("RES#INFORMATION_CAPTION")) + QChar(u'\r')
        + (VarIsNull(fio) ? GetResourceText(QStringLiteral("RES#NO_INFORMATION")) : fio.toString());
}

void TChildDM::LoadDeletedValue(TAssociativeArray& record)
{
    const QString existsKey = QStringLiteral("IS_EXISTS");
    // Only a record that says IS_EXISTS is 0 is looked up. A missing or Null flag does not count
    // as 0, and the record stays unchanged.
    if (!record.HasKey(existsKey) || !isInt(record.GetValue(existsKey), 0))
        return;
    TAssociativeArray row;
    bool found = false;
    RunInDiscipline(Connector().trBase, TDiscipline::Write, [&] {
        auto q = NewQuery(QStringLiteral("SELECT * FROM VAL_GET(:OBJ_ID,:PARAM_ID,:IS_DEL)"));
        // IS_DEL 1 asks for the deleted value, where ReadStoredValue and GetParamValueColumn pass
        // 0 in the same place.
        setParams(*q, {{kObjId, record.GetValue(kObjId)},
                       {QStringLiteral("PARAM_ID"), record.GetValue(QStringLiteral("PARAM_ID"))},
                       {QStringLiteral("IS_DEL"), QVariant::fromValue(qint16(1))}});
        q->execute();
        if ((found = q->next()))
            RowToRecord(*q, row);
        q->close();
    });
    if (!found)
        return;
    // The result goes under keys of its own, so the record's VAL and LISTVAL_ID are not
    // overwritten.
    record.SetValue(QStringLiteral("DEL_VAL"), row.GetValue(QStringLiteral("V")));
    record.SetValue(QStringLiteral("DEL_LISTVAL_ID"), row.GetValue(QStringLiteral("I")));
}

// The result is never a null pointer: without a row the caller gets a record with no keys set.
std::unique_ptr<TAssociativeArray> TChildDM::GetObjectTab(const QVariant& linkId)
{
    auto record = std::make_unique<TAssociativeArray>();
    RunInDiscipline(Connector().trBase, TDiscipline::WriteAfterRollback, [&] {
        auto q = NewQuery(QStringLiteral("SELECT * FROM OBJECT_TAB_GET(:LINK_ID)"));
        setParams(*q, {{QStringLiteral("LINK_ID"), linkId}});
        q->execute();
        // The values are matched by position, not by column name, so this order must follow the
        // procedure's output columns. Further columns are ignored, and if several rows come back
        // the last one stands.
        const QStringList keys{QStringLiteral("LINK_ID"), kParentId, kObjId, kTabId};
        while (q->next())
            for (int i = 0; i < keys.size() && i < q->columnCount(); ++i)
                record->SetValue(keys[i], ValueToVariant(q->value(i), q->column(i)));
    });
    return record;
}

void TChildDM::GetObjectPath(const QVariant& rootObjId, const TAssociativeArray& objectRecord,
                             TAssociativeArrayList& list)
{
    // An object record may lack OBJ_ID or LINK_ID; the missing one is sent as Null.
    ReadRows(QStringLiteral("SELECT * FROM FILTER_OBJECT_PARENTS_GET(:OBJ_ID,:LINK_ID,:ROOT_OBJ_ID,:LEVEL_ID)"),
             {{kObjId, keyOrNull(objectRecord, kObjId)},
              {QStringLiteral("LINK_ID"), keyOrNull(objectRecord, QStringLiteral("LINK_ID"))},
              {QStringLiteral("ROOT_OBJ_ID"), rootObjId}},
             list, TDiscipline::WriteAfterRollback);
}

// ---- criteria ----

void TChildDM::LoadWeights(const QVariant& objId, int nesting)
{
    // Emptied before the read, so after a failure there are no weights rather than those of
    // another branch.
    Weights.Clear();
    TAssociativeArrayList rows;
    // A Null object stands for the root. The nesting is sent as a 16-bit number and must fit that
    // range; the calls in the tree reads pass 0.
    ReadRows(QStringLiteral("SELECT * FROM BUILD_KR_WEIGHT_GET(:OBJ_ID,:NESTING)"),
             {{kObjId, VarIsNull(objId) ? RootID : objId}, {QStringLiteral("NESTING"), QVariant::fromValue(qint16(nesting))}}, rows,
             TDiscipline::PlainRead);
    for (int i = 0; i < rows.GetCount(); ++i)
        Weights.SetValue(VarKeyText(rows.GetItem(i)->GetValue(kObjId)), rows.GetItem(i)->GetValue(QStringLiteral("VAL")));
}

QString TChildDM::GetCriterionCaption()
{
    // The text is meant to be appended to another. A row with the value 5 and the caption Q gives
    // ". [5] [Q]"; without a row only ". " remains.
    QString caption = QStringLiteral(". ");
    RunInDiscipline(Connector().trBase, TDiscipline::PlainRead, [&] {
        auto q = NewQuery(QStringLiteral("SELECT FIRST 1 * FROM BUILD_CRITERIAN_CAPTION_GET(:OBJ_ID)"));
        setParams(*q, {{kObjId, RootID}});
        q->execute();
        if (q->next())
            caption += QStringLiteral("[") + q->field(QStringLiteral("PARAM_VAL")).toString() + QStringLiteral("] [")
                + q->field(QStringLiteral("OBJECT_CAPTION")).toString() + QStringLiteral("]");
        q->close();
    });
    return caption;
}

// ---- creating ----

TAssociativeArray* TChildDM::AddObject(const TAssociativeArray* parent, const TAssociativeArray& typeRecord)
{
    // Checked before any statement runs, so a read-only task fails with a message and nothing is
    // sent to the server.
    if (IsReadOnly())
        throw os::Exception(ReadOnlyText());
    const QVariant parentId = parent ? parent->GetValue(kObjId) : VarNull();
    const QVariant parentTypeId = parent ? keyOrNull(*parent, kTypeId) : VarNull();
    TAssociativeArray row;
    bool found = false;
    RunInDiscipline(Connector().trBase, TDiscipline::Write, [&] {
        auto q = NewQuery(QStringLiteral("SELECT * FROM OBJECT_ADD(:PARENT_ID,:TYPE_ID,:REASON_ID,:LISTVAL_ID,:USER_ID,"
                                         ":COST,:LEVEL_ID,:DATE_INS)"));
        setParams(*q, {{kParentId, parentId}, {kTypeId, typeRecord.GetValue(kTypeId)}, {QStringLiteral("COST"), 0}});
        // DATE_INS is bound only when the type record carries the key, even if its value there is
        // Null.
        if (typeRecord.HasKey(QStringLiteral("DATE_INS")))
            setParams(*q, {{QStringLiteral("DATE_INS"), typeRecord.GetValue(QStringLiteral("DATE_INS"))}});
        q->execute();
        if ((found = q->next())) {
            RowToRecord(*q, row);
            // Fetched to the end: a failure after the row rolls it back.
            while (q->next()) {
            }
        }
        q->close();
    });
    if (!found)
        return nullptr;
    // The record is added only after the transaction block has ended without an exception, so a
    // failed creation leaves nothing in NodeRecords. The list owns the record; the caller gets a
    // pointer and no tree node is made.
    TAssociativeArray* record = NodeRecords.Add();
    record->AddFrom(&row);
    record->SetValue(kTypeCaption, GetTypeCaption(record->GetValue(kTypeId)));
    // The parent's type comes from the parent record at hand, as SetFocusedNode later reads it
    // from this key. It is Null for an object at the root.
    record->SetValue(QStringLiteral("PARENT_TYPE_ID"), parentTypeId);
    return record;
}

// Creates the object inside the caller's transaction, whose outcome stays with the caller.
// NodeRecords is not touched, and the row holds only the server's columns, without the type
// caption and parent type the other overload adds. When false is returned the row is unchanged.
bool TChildDM::AddObject(fb::Transaction& tr, const TAssociativeArray* parent, const TAssociativeArray& typeRecord,
                         TAssociativeArray& row)
{
    if (IsReadOnly())
        throw os::Exception(ReadOnlyText());
    // Declared before q and kept to the end of the method, because the query that q refers to may
    // be owned by it.
    std::unique_ptr<fb::Query> holder;
    fb::Query& q = runQuery(tr, QStringLiteral("SELECT * FROM OBJECT_ADD(:PARENT_ID,:TYPE_ID,:REASON_ID,:LISTVAL_ID,"
                                               ":USER_ID,:COST,:LEVEL_ID,:DATE_INS)"),
                            holder);
    setParams(q, {{kParentId, parent ? parent->GetValue(kObjId) : VarNull()},
                  {kTypeId, typeRecord.GetValue(kTypeId)},
                  {QStringLiteral("COST"), 0}});
    if (typeRecord.HasKey(QStringLiteral("DATE_INS")))
        setParams(q, {{QStringLiteral("DATE_INS"), typeRecord.GetValue(QStringLiteral("DATE_INS"))}});
    q.execute();
    const bool found = q.next();
    if (found) {
        RowToRecord(q, row);
        // Reading on to the end lets an error raised after the first row surface here, before the
        // caller is told that the object was created.
        while (q.next()) {
        }
    }
    q.close();
    return found;
}

} // namespace velmor
