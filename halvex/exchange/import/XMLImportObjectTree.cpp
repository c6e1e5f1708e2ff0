/*
 * Keeps objects in a tree where lists own their nodes and a node holds its own child list, and
 * turns that tree into grid levels and rows. BuildGridLevels makes levels of objects and levels of
 * types by turns and leaves on the nodes the level that FillObjectsView later asks for, so it runs
 * first: without levels below the view, HasDetail is false and no object rows appear.
 * FillParamsView walks the same tree but writes into one view shared by the whole recursion. Grid
 * levels are borrowed pointers, while nodes die with their list.
 */
#include "XMLImportObjectTree.h"

#include <utility>

namespace velmor {

IImportGridLevel::~IImportGridLevel() = default;
IImportGridView::~IImportGridView() = default;

int IImportGridView::AppendObjectRow(TXMLImportObjectTree& object, int number)
{
    // The order has to match the columns BuildGridLevels adds to an object level: the hidden one
    // for the object, "#", "Грузить", then one per parameter. The values after the tick go by
    // position, not by parameter id.
    QVariantList values{QVariant::fromValue(&object), number, true};
    for (const TXMLImportParam& param : object.Params)
        values.append(param.Val);
    return AppendRow(values);
}

namespace {

const QString kParamId = QStringLiteral("PARAM_ID");
const QString kUseAsKey = QStringLiteral("USE_AS_KEY");

// Every node of the list and its nested lists, depth first in list order.
void forEachNode(const TXMLImportObjectTreeList& list, const std::function<void(TXMLImportObjectTree&)>& visit)
{
    for (int i = 0; i < list.Count(); ++i) {
        TXMLImportObjectTree* node = list.GetTree(i);
        visit(*node);
        forEachNode(node->Children, visit);
    }
}

// Every node at the depth below the list (0: the list's own nodes).
void forEachAtDepth(const TXMLImportObjectTreeList& list, int depth,
                    const std::function<void(TXMLImportObjectTree&)>& visit)
{
    for (int i = 0; i < list.Count(); ++i) {
        TXMLImportObjectTree* node = list.GetTree(i);
        if (depth == 0)
            visit(*node);
        else
            forEachAtDepth(node->Children, depth - 1, visit);
    }
}

} // namespace

void TXMLImportParam::FillRecord(TAssociativeArray& record) const
{
    record.SetValue(QStringLiteral("NAME"), Name);
    record.SetValue(kParamId, ParamId);
    record.SetValue(QStringLiteral("VAL"), Val);
    record.SetValue(QStringLiteral("LIST_ID"), ListId ? QVariant(*ListId) : VarNull());
    for (auto it = Extra.cbegin(); it != Extra.cend(); ++it)
        record.SetValue(it.key(), it.value());
    if (UseAsKey)
        record.SetValue(kUseAsKey, true);
}

// Children keeps a pointer back to this node. It stays right because nodes are neither copied nor
// moved: their lists hold them by unique_ptr.
TXMLImportObjectTree::TXMLImportObjectTree(const QVariant& typeKey, const QString& caption,
                                           TXMLImportObjectTreeList* ownerList)
    : TypeKey(typeKey)
    , Caption(caption)
    , OwnerList(ownerList)
    , Children(this)
{
}

TXMLImportObjectTree::~TXMLImportObjectTree() = default;

TXMLImportObjectTreeList::TXMLImportObjectTreeList(TXMLImportObjectTree* ownerTree)
    : OwnerTree(ownerTree)
{
}

TXMLImportObjectTreeList::~TXMLImportObjectTreeList() = default;

TXMLImportObjectTree* TXMLImportObjectTreeList::AddTree(const QVariant& typeKey, const QString& caption)
{
    // The node lives on the heap, so the returned pointer survives later AddTree calls that regrow
    // the vector. Clear, Assign or the end of the list makes it dangle.
    m_trees.push_back(std::make_unique<TXMLImportObjectTree>(typeKey, caption, this));
    return m_trees.back().get();
}

TXMLImportObjectTree* TXMLImportObjectTreeList::GetTree(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_trees[static_cast<size_t>(index)].get();
}

void TXMLImportObjectTreeList::Clear()
{
    m_trees.clear();
}

void TXMLImportObjectTreeList::Assign(const TXMLImportObjectTreeList& other)
{
    // Without this test Clear would destroy the nodes before they are copied. For the same reason
    // the source must not be a list nested inside this one.
    if (&other == this)
        return;
    Clear();
    for (const auto& source : other.m_trees) {
        auto copy = std::make_unique<TXMLImportObjectTree>(source->TypeKey, source->Caption, nullptr);
        copy->Load = source->Load;
        copy->Params = source->Params;
        copy->Children.Assign(source->Children);
        m_trees.push_back(std::move(copy));
    }
}

int TXMLImportObjectTreeList::GetTotalCount() const
{
    int total = 0;
    // Two nodes, the first with two leaf children, give 1 + 2 for the first and 1 + 0 for the
    // second, 4 in all.
    for (const auto& tree : m_trees)
        total += 1 + tree->Children.GetTotalCount();
    return total;
}

TXMLImportObjectTree* TXMLImportObjectTreeList::FindTree(const QVariant& typeKey) const
{
    for (const auto& tree : m_trees) {
        if (VarEquals(tree->TypeKey, typeKey))
            return tree.get();
        if (TXMLImportObjectTree* found = tree->Children.FindTree(typeKey))
            return found;
    }
    return nullptr;
}

void TXMLImportObjectTreeList::MarkKeyParams(const QVariant& typeKey, const TAssociativeArrayList& matches)
{
    forEachNode(*this, [&](TXMLImportObjectTree& node) {
        if (!VarEquals(node.TypeKey, typeKey))
            return;
        for (TXMLImportParam& param : node.Params) {
            const int m = matches.IndexOfValue(kParamId, param.ParamId);
            // A match whose USE_AS_KEY is false clears the mark; a parameter without a match
            // record keeps what it had.
            if (m >= 0)
                param.UseAsKey = matches.GetItem(m)->GetValue(kUseAsKey).toBool();
        }
    });
}

void TXMLImportObjectTreeList::SetGridLevel(const QVariant& typeKey, IImportGridLevel* level)
{
    forEachNode(*this, [&](TXMLImportObjectTree& node) {
        if (VarEquals(node.TypeKey, typeKey))
            node.GridLevel = level;
    });
}

void TXMLImportObjectTreeList::BuildGridLevels(IImportGridLevel& parentLevel, int depth,
                                               TXMLImportObjectTreeList& topList)
{
    // The types at this depth over the whole tree, ordered by their key
    // texts, with the number of their objects' children.
    TAssociativeArray childCounts;
    forEachAtDepth(topList, depth, [&](TXMLImportObjectTree& node) {
        // A type met before adds to its sum: two objects of one type with 2 and 3 children leave
        // 5. A type whose objects are all leaves still gets an entry, with 0.
        const QVariant before = childCounts.HasKey(node.TypeKey) ? childCounts.GetValue(node.TypeKey) : QVariant(0);
        childCounts.SetValue(node.TypeKey, before.toInt() + node.Children.Count());
    });

    for (int t = 0; t < childCounts.Count(); ++t) {
        const QVariant typeKey = childCounts.GetKey(t);
        IImportGridLevel* level = parentLevel.AddLevel();
        // FillObjectsView passes this level to Detail, which is how an object's row lands in its
        // own type's level and not in a sibling type's.
        topList.SetGridLevel(typeKey, level);
        if (const TXMLImportObjectTree* first = topList.FindTree(typeKey)) {
            level->AddColumn({QString(), 80, false, true, false});
            level->AddColumn({QStringLiteral("#"), 20, true, true, false});
            level->AddColumn({QStringLiteral("Грузить"), 50, true, false, true});
            for (const TXMLImportParam& param : first->Params)
                level->AddColumn({param.Name, 80, true, true, false});
        }
        // A type whose objects have no children gets no level below, so HasDetail is false for its
        // object rows and FillObjectsView stops there.
        if (childCounts.GetValueAt(t).toInt() <= 0)
            continue;
        IImportGridLevel* typesLevel = level->AddLevel();
        typesLevel->SetColumnsFitWidth();
        typesLevel->AddColumn({QStringLiteral("Тип объекта"), 80, true, true, false});
        // The next depth is counted over the whole tree: any node of the
        // type with children leads there, not only one under this list's
        // first parent of the type.
        TXMLImportObjectTree* parent = nullptr;
        forEachAtDepth(topList, depth, [&](TXMLImportObjectTree& node) {
            if (!parent && node.Children.Count() > 0 && VarEquals(node.TypeKey, typeKey))
                parent = &node;
        });
        if (parent)
            parent->Children.BuildGridLevels(*typesLevel, depth + 1, topList);
    }
}

void TXMLImportObjectTreeList::FillObjectsView(IImportGridView& view, const TImportStepProgress& stepProgress)
{
    // The nested type levels already have their column from BuildGridLevels, and a view filled a
    // second time must not get it twice.
    if (view.ColumnCount() == 0) {
        view.SetColumnsFitWidth();
        view.AddColumn({QStringLiteral("Тип объекта"), 80, true, true, false});
    }
    std::vector<std::pair<QVariant, int>> typeRows;
    const auto rowOfType = [&typeRows](const QVariant& typeKey) {
        for (const auto& [key, row] : typeRows)
            if (VarEquals(key, typeKey))
                return row;
        return -1;
    };
    // Type rows come first, in order of appearance, so that objects of one type share a row even
    // when the types are mixed: 10, 14, 10 give rows 0 and 1, and the third object goes under row
    // 0.
    for (const auto& tree : m_trees)
        if (rowOfType(tree->TypeKey) < 0)
            typeRows.emplace_back(tree->TypeKey, view.AppendRow({tree->Caption}));

    for (const auto& tree : m_trees) {
        const int row = rowOfType(tree->TypeKey);
        if (!view.HasDetail(row))
            continue;
        if (stepProgress)
            stepProgress(1);
        IImportGridView* detail = view.Detail(row, tree->GridLevel);
        view.Expand(row);
        if (!detail)
            continue;
        // The count is taken before the row is added, so the numbers start at 1 in each type's
        // detail.
        const int objectRow = detail->AppendObjectRow(*tree, detail->RowCount() + 1);
        if (!detail->HasDetail(objectRow))
            continue;
        detail->Expand(objectRow);
        if (IImportGridView* nested = detail->Detail(objectRow))
            tree->Children.FillObjectsView(*nested, stepProgress);
    }
}

void TXMLImportObjectTreeList::FillParamsView(const TLevelParamsReader& levelParams, IImportGridView& view)
{
    for (const auto& tree : m_trees) {
        bool listed = false;
        // Nested calls write to the same view, so comparing the type keys in column 1 keeps a type
        // from being listed twice, whatever the depth of its objects.
        for (int r = 0; r < view.RowCount() && !listed; ++r)
            listed = VarEquals(view.Value(r, 1), tree->TypeKey);
        if (tree->Load && !listed) {
            const int row = view.AppendRow({tree->Caption, tree->TypeKey});
            if (IImportGridView* detail = view.Detail(row)) {
                TAssociativeArrayList params;
                if (levelParams)
                    levelParams(tree->TypeKey, params);
                detail->BeginUpdate();
                for (const TXMLImportParam& param : tree->Params) {
                    const int i = params.IndexOfValue(kParamId, param.ParamId);
                    // A parameter missing from the level's list comes out unticked, and so does
                    // every one when no reader was given, since the list is then empty.
                    const bool key = i >= 0 && params.GetItem(i)->GetValue(QStringLiteral("IS_TREEVIEW")).toInt() == 1;
                    detail->AppendRow({key, param.Name, param.ParamId});
                }
                detail->EndUpdate();
                view.Expand(row);
            }
        }
        tree->Children.FillParamsView(levelParams, view);
    }
}

} // namespace velmor
