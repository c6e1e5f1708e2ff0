/*
 * Presents a tree of object nodes to Qt views in two columns. Parents own their children, under a
 * hidden root that stands for the invalid index, and an index carries a raw pointer to its node,
 * so it is good only while that node lives. Row changes run between Qt's begin and end calls and
 * leave each child's stored row equal to its position. The model also holds the focused node and
 * the expansion flags, with signals for their changes.
 */
#include "ObjectTreeModel.h"

#include "halvex/browser/mainwindow/MainDMUnit.h"

#include <QColor>

namespace velmor {

int TObjectTreeNode::Row() const
{
    return m_row;
}

bool TObjectTreeNode::IsWithin(const TObjectTreeNode* other) const
{
    // The walk starts at the node itself, so a node is within itself; removal relies on this to
    // notice that the removed node has the focus.
    for (const TObjectTreeNode* n = this; n; n = n->m_parent)
        if (n == other)
            return true;
    return false;
}

ObjectTreeModel::ObjectTreeModel(QObject* parent)
    : QAbstractItemModel(parent), m_root(std::make_unique<TObjectTreeNode>())
{
}

ObjectTreeModel::~ObjectTreeModel() = default;

TObjectTreeNode* ObjectTreeModel::NodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<TObjectTreeNode*>(index.internalPointer()) : m_root.get();
}

QModelIndex ObjectTreeModel::IndexOf(const TObjectTreeNode* node, int column) const
{
    if (!node || node == m_root.get())
        return {};
    return createIndex(node->m_row, column, const_cast<TObjectTreeNode*>(node));
}

// Rows before the start keep their numbers. After row 2 of five is erased, from is 2 and the nodes
// once at 3 and 4 become 2 and 3.
void ObjectTreeModel::renumber(TObjectTreeNode* parent, int from)
{
    for (size_t i = size_t(from); i < parent->m_children.size(); ++i)
        parent->m_children[i]->m_row = int(i);
}

void ObjectTreeModel::forgetFocusWithin(const TObjectTreeNode* node)
{
    if (m_focused && m_focused->IsWithin(node))
        m_focused = nullptr;
}

void ObjectTreeModel::Clear()
{
    beginResetModel();
    // The focus pointer owns nothing, so it is dropped before the nodes it may point to are
    // destroyed. No FocusedNodeChanged is sent here; listeners have the model reset to go by.
    m_focused = nullptr;
    m_root->m_children.clear();
    endResetModel();
}

void ObjectTreeModel::RemoveChildren(TObjectTreeNode* node, const std::function<void(TAssociativeArray*)>& release)
{
    if (node->m_children.empty())
        return;
    bool lostFocus = false;
    for (const auto& child : node->m_children)
        lostFocus = lostFocus || (m_focused && m_focused->IsWithin(child.get()));
    beginRemoveRows(IndexOf(node), 0, node->ChildCount() - 1);
    if (lostFocus)
        m_focused = nullptr;
    // Last first: records taken from the end of their list need no renumbering.
    for (auto it = node->m_children.rbegin(); it != node->m_children.rend(); ++it)
        if (release && (*it)->Record) {
            // The node lets go of its record before release gets it, so data() called meanwhile
            // finds null instead of a record on its way out. Only the direct children's records
            // are handed over.
            TAssociativeArray* record = (*it)->Record;
            (*it)->Record = nullptr;
            release(record);
        }
    node->m_children.clear();
    endRemoveRows();
    // Sent once the rows are gone and the model is consistent again; the previous node is given as
    // null because it no longer exists.
    if (lostFocus)
        emit FocusedNodeChanged(nullptr, nullptr);
}

void ObjectTreeModel::AppendChildren(TObjectTreeNode* parent, std::vector<std::unique_ptr<TObjectTreeNode>> children)
{
    if (children.empty())
        return;
    // Qt wants the first and last new row, both inclusive: with 3 children present and 2 arriving,
    // rows 3 and 4.
    const int first = parent->ChildCount();
    beginInsertRows(IndexOf(parent), first, first + int(children.size()) - 1);
    parent->m_children.reserve(parent->m_children.size() + children.size());
    for (auto& child : children) {
        child->m_parent = parent;
        child->m_row = parent->ChildCount();
        parent->m_children.push_back(std::move(child));
    }
    endInsertRows();
}

TObjectTreeNode* ObjectTreeModel::AppendChild(TObjectTreeNode* parent, std::unique_ptr<TObjectTreeNode> child)
{
    TObjectTreeNode* node = child.get();
    InsertChild(parent, parent->ChildCount(), std::move(child));
    return node;
}

void ObjectTreeModel::InsertChild(TObjectTreeNode* parent, int row, std::unique_ptr<TObjectTreeNode> child)
{
    // Rows out of range are pulled in: -1 inserts first, anything past the end appends. The new
    // node's own m_row is set by renumber.
    row = qBound(0, row, parent->ChildCount());
    beginInsertRows(IndexOf(parent), row, row);
    child->m_parent = parent;
    parent->m_children.insert(parent->m_children.begin() + row, std::move(child));
    renumber(parent, row);
    endInsertRows();
}

void ObjectTreeModel::RemoveNode(TObjectTreeNode* node)
{
    if (!node || node == m_root.get())
        return;
    const bool lostFocus = m_focused && m_focused->IsWithin(node);
    // Parent and row are copied out because the erase destroys the node.
    TObjectTreeNode* parent = node->m_parent;
    const int row = node->m_row;
    beginRemoveRows(IndexOf(parent), row, row);
    forgetFocusWithin(node);
    parent->m_children.erase(parent->m_children.begin() + row);
    renumber(parent, row);
    endRemoveRows();
    if (lostFocus)
        emit FocusedNodeChanged(nullptr, nullptr);
}

void ObjectTreeModel::NodeChanged(TObjectTreeNode* node)
{
    if (!node || node == m_root.get())
        return;
    emit dataChanged(IndexOf(node, 0), IndexOf(node, 1));
}

void ObjectTreeModel::SetExpanded(TObjectTreeNode* node, bool expanded)
{
    // Setting the same state again emits nothing, so a view that answers the signal by calling
    // back here does not loop.
    if (!node || node == m_root.get() || node->Expanded == expanded)
        return;
    node->Expanded = expanded;
    emit ExpandedChanged(IndexOf(node), expanded);
}

void ObjectTreeModel::SetFocusedNode(TObjectTreeNode* node)
{
    if (node == m_root.get())
        node = nullptr;
    if (node == m_focused)
        return;
    TObjectTreeNode* previous = m_focused;
    m_focused = node;
    emit FocusedNodeChanged(previous, node);
}

QModelIndex ObjectTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const TObjectTreeNode* p = NodeOf(parent);
    if (row < 0 || row >= p->ChildCount() || column < 0 || column >= 2)
        return {};
    return createIndex(row, column, p->Child(row));
}

QModelIndex ObjectTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    return IndexOf(NodeOf(child)->m_parent);
}

int ObjectTreeModel::rowCount(const QModelIndex& parent) const
{
    // Only the first column has children. An invalid parent has column -1, passes this test and
    // gives the top-level rows.
    if (parent.column() > 0)
        return 0;
    return NodeOf(parent)->ChildCount();
}

int ObjectTreeModel::columnCount(const QModelIndex&) const
{
    return 2;
}

bool ObjectTreeModel::hasChildren(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return false;
    const TObjectTreeNode* node = NodeOf(parent);
    // A marked node reports children even while it has none in memory, so a view can offer to
    // expand it; rowCount still gives 0 until rows are added.
    return node->ChildCount() > 0 || node->HasChildrenMark;
}

QVariant ObjectTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const TObjectTreeNode* node = NodeOf(index);
    switch (role) {
    case Qt::DisplayRole:
        return index.column() == 0 ? node->Text : node->Text2;
    case RecordRole:
        return QVariant::fromValue(static_cast<void*>(node->Record));
    case Qt::ForegroundRole:
        // Without a record, a COLOR key or a valid colour, the empty result leaves the view its
        // default text colour.
        if (node->Record && node->Record->HasKey(QStringLiteral("COLOR"))) {
            const QColor colour = ColorFromVariant(node->Record->GetValue(QStringLiteral("COLOR")));
            if (colour.isValid())
                return colour;
        }
        return {};
    case Qt::TextAlignmentRole:
        return index.column() == 1 ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags ObjectTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace velmor
