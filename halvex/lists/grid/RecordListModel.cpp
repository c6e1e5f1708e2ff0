/*
 * Presents a borrowed list of records to Qt's views as a read-only grid. Counts, record lookup and
 * cell texts are read from the list at the moment of the call, with nothing cached, so the list
 * has to outlive its use here or be replaced through Reset. With no list set the grid keeps its
 * columns and captions but has no rows.
 */
#include "RecordListModel.h"


namespace velmor {

TRecordListModel::TRecordListModel(QList<TGridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns))
{
}

TRecordListModel::~TRecordListModel() = default;

void TRecordListModel::Reset(const TAssociativeArrayList* rows)
{
    // The reset signals go out even when the same pointer is passed again, which is how a changed
    // list reaches the views.
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

const TAssociativeArray* TRecordListModel::Record(int row) const
{
    return m_rows && row >= 0 && row < m_rows->GetCount() ? m_rows->GetItem(row) : nullptr;
}

int TRecordListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_rows ? 0 : m_rows->GetCount();
}

int TRecordListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TRecordListModel::data(const QModelIndex& index, int role) const
{
    const TAssociativeArray* record = Record(index.row());
    if (!record || index.column() < 0 || index.column() >= m_columns.size())
        return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const QVariant value = record->GetValue(m_columns[index.column()].Key);
    // Null becomes an empty text, while 1.5 shows as "1.5".
    return VarIsNull(value) ? QString() : value.toString();
}

QVariant TRecordListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_columns.size())
        return m_columns[section].Caption;
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TRecordListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace velmor
