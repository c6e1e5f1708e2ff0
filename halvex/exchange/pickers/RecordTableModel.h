#pragma once

// A table over a list of the framework's records: row i is record i and each
// column shows one key of it. The model owns the list; every change goes
// through the model, so a view and its records never fall out of step.

#include "halvex/base/VelmorUtils.h"

#include <QAbstractTableModel>
#include <QList>

namespace velmor {

class TRecordTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    struct Column
    {
        QString key;
        QString caption;
        bool check = false; // a check box: checked when the key holds 1
    };

    explicit TRecordTableModel(QObject* parent = nullptr);
    ~TRecordTableModel() override;

    void SetColumns(const QList<Column>& columns);
    void AddColumn(const Column& column);
    const QList<Column>& Columns() const { return m_columns; }

    const TAssociativeArrayList& Records() const { return m_records; }
    // None out of range.
    TAssociativeArray* Record(int row) const;
    int Count() const { return m_records.GetCount(); }

    // Every record replaced by copies of the list's.
    void Assign(const TAssociativeArrayList& records);
    void Clear();
    // Appends a copy of the record; its row.
    int AppendCopy(const TAssociativeArray& record);
    void Remove(int row);
    void Exchange(int a, int b);
    // The record of the row changed in place.
    void RowChanged(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<Column> m_columns;
    TAssociativeArrayList m_records;
};

} // namespace velmor
