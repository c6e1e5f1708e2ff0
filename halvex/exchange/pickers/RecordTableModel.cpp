/*
 * Serves a flat table to Qt views from an owned list of records, with a second list telling which
 * key each column reads. Inserts, removals and full replacements are wrapped in Qt's begin and end
 * calls, so a view is told both before and after the data moves; swaps and in-place edits only
 * announce changed cells. The row lookup doubles as the range check for the methods that take a
 * row: a bad row gives null, and they then do nothing or return an empty value.
 */
#include "RecordTableModel.h"

#include "halvex/browser/datamodule/TesseranUtilsUnit.h"

namespace velmor {

TRecordTableModel::TRecordTableModel(QObject* parent) : QAbstractTableModel(parent) {}

TRecordTableModel::~TRecordTableModel() = default;

void TRecordTableModel::SetColumns(const QList<Column>& columns)
{
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

void TRecordTableModel::AddColumn(const Column& column)
{
    // The new column takes the old size as its index: with one column present, the insert is
    // announced as 1 to 1.
    const int at = int(m_columns.size());
    beginInsertColumns({}, at, at);
    m_columns.append(column);
    endInsertColumns();
}

TAssociativeArray* TRecordTableModel::Record(int row) const
{
    return row >= 0 && row < m_records.GetCount() ? m_records.GetItem(row) : nullptr;
}

void TRecordTableModel::Assign(const TAssociativeArrayList& records)
{
    beginResetModel();
    m_records.Assign(&records);
    endResetModel();
}

void TRecordTableModel::Clear()
{
    beginResetModel();
    m_records.Clear();
    endResetModel();
}

int TRecordTableModel::AppendCopy(const TAssociativeArray& record)
{
    const int row = m_records.GetCount();
    beginInsertRows({}, row, row);
    m_records.Add()->AddFrom(&record);
    endInsertRows();
    return row;
}

void TRecordTableModel::Remove(int row)
{
    if (!Record(row))
        return;
    beginRemoveRows({}, row, row);
    m_records.Delete(row);
    endRemoveRows();
}

void TRecordTableModel::Exchange(int a, int b)
{
    if (!Record(a) || !Record(b) || a == b)
        return;
    // Only the cells are reported as changed, so a view's current row and selection stay on their
    // row numbers and do not follow the records; a caller that wants the focus to follow must move
    // it.
    m_records.Exchange(a, b);
    RowChanged(a);
    RowChanged(b);
}

void TRecordTableModel::RowChanged(int row)
{
    // Without columns the last index would be column -1, so nothing is sent.
    if (Record(row) && !m_columns.isEmpty())
        emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

int TRecordTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_records.GetCount();
}

int TRecordTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TRecordTableModel::data(const QModelIndex& index, int role) const
{
    const TAssociativeArray* record = Record(index.row());
    if (!record || index.column() < 0 || index.column() >= m_columns.size())
        return {};
    const Column& column = m_columns.at(index.column());
    if (column.check) {
        if (role == Qt::CheckStateRole)
            return KeyInt(*record, column.key) == 1 ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return record->HasKey(column.key) ? VarKeyText(record->GetValue(column.key)) : QString();
    return {};
}

QVariant TRecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns.at(section).caption;
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TRecordTableModel::flags(const QModelIndex& index) const
{
    // Nothing is edited in the view: the windows store each change first.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace velmor
