/*
 * Presents the records of a DataSet as a Qt table and carries edits made in a view back to it. No
 * values are stored here: reads go straight to the dataset, and only the list of visible field
 * indexes is kept, rebuilt at each reset. The dataset's signals drive Qt's begin and end notices,
 * so its change and the views' picture of it stay in step. Calls that move, edit, post or cancel
 * run through guarded(), which turns an exception into a false result.
 */
#include "DataSetModel.h"

#include "DataSet.h"
#include "platform/os/Application.h"

namespace fb {

DataSetModel::DataSetModel(DataSet* dataSet, QObject* parent)
    : QAbstractTableModel(parent), m_dataSet(dataSet)
{
    connect(dataSet, &DataSet::aboutToReset, this, [this] {
        // A second aboutToReset before resetDone must not begin another model reset; the flag
        // keeps Qt's begin and end calls paired.
        if (!m_resetting) {
            m_resetting = true;
            beginResetModel();
        }
    });
    connect(dataSet, &DataSet::resetDone, this, [this] {
        // Rebuilt before endResetModel, because views ask for the new column count as soon as the
        // reset ends.
        rebuildColumns();
        if (m_resetting) {
            m_resetting = false;
            endResetModel();
        }
    });
    connect(dataSet, &DataSet::aboutToInsertRow, this, [this](int row) { beginInsertRows({}, row, row); });
    connect(dataSet, &DataSet::rowInserted, this, [this](int) { endInsertRows(); });
    connect(dataSet, &DataSet::aboutToRemoveRow, this, [this](int row) { beginRemoveRows({}, row, row); });
    connect(dataSet, &DataSet::rowRemoved, this, [this](int) { endRemoveRows(); });
    connect(dataSet, &DataSet::rowChanged, this, [this](int row) {
        if (row >= 0 && !m_columns.isEmpty())
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    connect(dataSet, &DataSet::currentChanged, this, &DataSetModel::currentRowChanged);
    // The dataset may already be open, in which case no reset signal is due to fill the columns.
    rebuildColumns();
}

DataSetModel::~DataSetModel() = default;

void DataSetModel::setReadOnly(bool readOnly)
{
    if (m_readOnly == readOnly)
        return;
    m_readOnly = readOnly;
    // The flags of the cells depend on the setting, so the whole table is announced as changed; an
    // empty table has no valid corner indexes.
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// Maps columns to fields: with fields 0, 1, 2 and field 1 hidden the list is 0, 2, so column 1
// shows field 2. A closed dataset leaves no columns.
void DataSetModel::rebuildColumns()
{
    m_columns.clear();
    if (!m_dataSet || !m_dataSet->isOpen())
        return;
    for (int f = 0; f < m_dataSet->fieldCount(); ++f) {
        if (m_dataSet->fieldInfoAt(f).visible)
            m_columns.append(f);
    }
}

int DataSetModel::fieldOfColumn(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns.at(column) : -1;
}

int DataSetModel::columnOfField(const QString& name) const
{
    if (!m_dataSet)
        return -1;
    // An unknown name gives field -1, which is never in the list, so it yields -1 just as a hidden
    // field does.
    return static_cast<int>(m_columns.indexOf(m_dataSet->fieldIndex(name)));
}

int DataSetModel::currentRow() const
{
    return m_dataSet ? m_dataSet->recNo() : -1;
}

bool DataSetModel::setCurrentRow(int row)
{
    return guarded([&] { m_dataSet->moveTo(row); });
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_dataSet || !m_dataSet->isOpen() || m_resetting)
        return 0;
    return m_dataSet->recordCount();
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid() || m_resetting)
        return 0;
    return static_cast<int>(m_columns.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    const int field = fieldOfColumn(index.column());
    // rowCount() is 0 for a missing or closed dataset and during a reset, so this test also
    // protects the dataset calls below.
    if (!index.isValid() || field < 0 || index.row() >= rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_dataSet->text(index.row(), field, true);
    case Qt::EditRole:
        return m_dataSet->text(index.row(), field, false);
    case FieldNameRole:
        return m_dataSet->fieldName(field);
    case MaxLengthRole:
        return m_dataSet->fieldInfoAt(field).size;
    default:
        return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    const int field = fieldOfColumn(section);
    if (field < 0)
        return {};
    const QString label = m_dataSet->fieldInfoAt(field).label;
    return label.isEmpty() ? m_dataSet->fieldName(field) : label;
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    const int field = fieldOfColumn(index.column());
    if (field < 0 || m_readOnly || !m_dataSet->canModify() || m_dataSet->isCalcField(field)
        || m_dataSet->fieldInfoAt(field).readOnly)
        return result;
    return result | Qt::ItemIsEditable;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const int field = fieldOfColumn(index.column());
    if (role != Qt::EditRole || field < 0 || !(flags(index) & Qt::ItemIsEditable))
        return false;
    return guarded([&] {
        // Moving first settles a pending edit elsewhere: with record 2 modified, a change in row 5
        // posts record 2, then edits record 5. If that post throws, the new value is not stored.
        if (index.row() != m_dataSet->recNo())
            m_dataSet->moveTo(index.row());
        if (!m_dataSet->isEditing())
            m_dataSet->edit();
        m_dataSet->setValue(field, Value::fromVariant(value));
    });
}

bool DataSetModel::submit()
{
    // With nothing open there is nothing to post, which counts as success.
    if (!m_dataSet || !m_dataSet->isOpen())
        return true;
    return guarded([&] { m_dataSet->checkBrowseMode(); });
}

void DataSetModel::revert()
{
    if (m_dataSet && m_dataSet->isOpen())
        guarded([&] { m_dataSet->cancel(); });
}

bool DataSetModel::guarded(const std::function<void()>& action)
{
    if (!m_dataSet)
        return false;
    try {
        action();
        return true;
    } catch (...) {
        os::handleEventException(std::current_exception());
        return false;
    }
}

} // namespace fb
