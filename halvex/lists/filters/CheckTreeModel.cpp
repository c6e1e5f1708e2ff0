/*
 * Shows a flat list of records as a tree with ticks. A parallel array of nodes holds each row's
 * parent, its place among its siblings and its children, and a model index carries the row number
 * as its internal id, so indexes and rows convert without a search. Load builds both arrays
 * together, and the rest relies on their equal length. Ticks live in the records: a click passes
 * one down a single level, while group ticks are worked out from the bottom up.
 */
#include "CheckTreeModel.h"

#include <QHash>

#include <algorithm>

namespace velmor {

CheckTreeModel::CheckTreeModel(Columns columns, QObject* parent)
    : QAbstractItemModel(parent), m_columns(std::move(columns))
{
}

CheckTreeModel::~CheckTreeModel() = default;

void CheckTreeModel::Load(const TAssociativeArrayList& rows)
{
    beginResetModel();
    m_rows.Assign(&rows);
    m_nodes = QVector<Node>(m_rows.GetCount());
    m_top.clear();
    QHash<QString, int> byKey;
    for (int i = 0; i < m_rows.GetCount(); ++i) {
        const TAssociativeArray& r = *m_rows.GetItem(i);
        const QVariant parentKey = r.GetValue(m_columns.parent);
        // Only rows already passed are in byKey, so a parent's number is always lower than its
        // child's and no cycle can form. With rows A, B under A and C under an unknown Z, the top
        // level is A and C, and B is child 0 of A.
        const auto found =
            VarIsNullOrEmpty(parentKey) ? byKey.cend() : byKey.constFind(VarKeyText(parentKey));
        Node& node = m_nodes[i];
        if (found != byKey.cend()) {
            node.parent = *found;
            node.position = int(m_nodes[*found].children.size());
            m_nodes[*found].children.append(i);
        } else {
            node.position = int(m_top.size());
            m_top.append(i);
        }
        const QString key = VarKeyText(r.GetValue(m_columns.key));
        // Of rows with the same key the first keeps it and gets the children, which agrees with
        // FindKey.
        if (!byKey.contains(key))
            byKey.insert(key, i);
    }
    // The quiet form, because the reset already tells the views to read everything anew.
    RecomputeGroupsQuietly();
    endResetModel();
}

void CheckTreeModel::Clear()
{
    Load(TAssociativeArrayList());
}

bool CheckTreeModel::IsChecked(int row) const
{
    if (row < 0 || row >= m_rows.GetCount())
        return false;
    const QVariant v = m_rows.GetItem(row)->GetValue(m_columns.checked);
    return !VarIsNullOrEmpty(v) && v.toInt() == 1;
}

bool CheckTreeModel::HasChildren(int row) const
{
    return row >= 0 && row < m_nodes.size() && !m_nodes[row].children.isEmpty();
}

void CheckTreeModel::store(int row, bool checked)
{
    m_rows.GetItem(row)->SetValue(m_columns.checked, checked ? 1 : 0);
}

void CheckTreeModel::SetChecked(int row, bool checked)
{
    if (row < 0 || row >= m_rows.GetCount())
        return;
    store(row, checked);
    const QModelIndex at = IndexOfRow(row);
    emit dataChanged(at, at, {Qt::CheckStateRole});
    for (const int child : m_nodes[row].children) {
        // A sub-group is skipped together with all that lies under it.
        if (HasChildren(child))
            continue;
        store(child, checked);
        const QModelIndex c = IndexOfRow(child);
        emit dataChanged(c, c, {Qt::CheckStateRole});
    }
}

void CheckTreeModel::CheckAll(bool checked)
{
    for (int i = 0; i < m_rows.GetCount(); ++i)
        store(i, checked);
    changedAll();
}

void CheckTreeModel::Invert()
{
    for (int i = 0; i < m_rows.GetCount(); ++i)
        store(i, !IsChecked(i));
    // The flip alone leaves groups wrong: an unticked group with ticks 1 and 0 becomes ticked over
    // 0 and 1, and this unticks it again.
    RecomputeGroupsQuietly();
    changedAll();
}

void CheckTreeModel::RecomputeGroups()
{
    RecomputeGroupsQuietly();
    changedAll();
}

void CheckTreeModel::RecomputeGroupsQuietly()
{
    // Children come after their parents: from the end, a sub-group is done
    // before the group that holds it.
    for (int i = m_rows.GetCount() - 1; i >= 0; --i) {
        const QVector<int>& children = m_nodes[i].children;
        // Without this every leaf would end up ticked, as all_of is true for an empty list.
        if (children.isEmpty())
            continue;
        store(i, std::all_of(children.cbegin(), children.cend(),
                             [this](int c) { return IsChecked(c); }));
    }
}

void CheckTreeModel::changedAll()
{
    // Row by row: a reset would collapse the view.
    for (int i = 0; i < m_rows.GetCount(); ++i) {
        const QModelIndex at = IndexOfRow(i);
        emit dataChanged(at, at, {Qt::CheckStateRole});
    }
}

QModelIndex CheckTreeModel::IndexOfRow(int row) const
{
    if (row < 0 || row >= m_nodes.size())
        return {};
    // Qt wants the place among the siblings here, not the row number, which travels as the id.
    return createIndex(m_nodes[row].position, 0, quintptr(row));
}

int CheckTreeModel::RowOf(const QModelIndex& index) const
{
    // The id of another model's index would mean nothing here, so such an index counts as none.
    return index.isValid() && index.model() == this ? int(index.internalId()) : -1;
}

int CheckTreeModel::FindKey(const QString& key) const
{
    for (int i = 0; i < m_rows.GetCount(); ++i)
        if (VarKeyText(m_rows.GetItem(i)->GetValue(m_columns.key)) == key)
            return i;
    return -1;
}

QModelIndex CheckTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || (parent.isValid() && parent.column() != 0))
        return {};
    // An invalid parent gives row -1, for which childrenOf returns the top level.
    const QVector<int>& children = childrenOf(RowOf(parent));
    if (row < 0 || row >= children.size())
        return {};
    return createIndex(row, 0, quintptr(children[row]));
}

QModelIndex CheckTreeModel::parent(const QModelIndex& child) const
{
    const int row = RowOf(child);
    // A top-level row has parent -1, which IndexOfRow turns into the invalid index Qt expects.
    return row < 0 ? QModelIndex() : IndexOfRow(m_nodes[row].parent);
}

int CheckTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(childrenOf(RowOf(parent)).size());
}

int CheckTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant CheckTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole && !m_headerCaption.isEmpty())
        return m_headerCaption;
    return QAbstractItemModel::headerData(section, orientation, role);
}

QVariant CheckTreeModel::data(const QModelIndex& index, int role) const
{
    const int row = RowOf(index);
    if (row < 0)
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return m_rows.GetItem(row)->GetValue(m_columns.caption).toString();
    if (role == Qt::CheckStateRole)
        return IsChecked(row) ? Qt::Checked : Qt::Unchecked;
    return {};
}

bool CheckTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const int row = RowOf(index);
    if (row < 0 || role != Qt::CheckStateRole)
        return false;
    // Qt::Checked is 2 while the record keeps 1, hence the comparison; a partial tick counts as
    // unticked.
    SetChecked(row, value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags CheckTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

} // namespace velmor
