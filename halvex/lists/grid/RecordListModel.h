#pragma once

// A read-only table over a list of records: each column shows one key of
// the records under its caption. The list stays the caller's; Reset after
// it changed. Views over it show "Нет данных" while it is empty
// (ShowNoDataText).

#include "halvex/base/NoDataText.h"
#include "halvex/base/VelmorUtils.h"

#include <QAbstractTableModel>
#include <QList>

class QAbstractItemView;
class QPainter;

namespace velmor {

struct TGridColumn
{
    QString Caption;
    QString Key;
};

class TRecordListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TRecordListModel(QList<TGridColumn> columns, QObject* parent = nullptr);
    ~TRecordListModel() override;

    // The rows shown (none: no rows); the list is not owned.
    void Reset(const TAssociativeArrayList* rows);
    const TAssociativeArrayList* Rows() const { return m_rows; }
    const QList<TGridColumn>& Columns() const { return m_columns; }
    // The record of a row (none outside the list).
    const TAssociativeArray* Record(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<TGridColumn> m_columns;
    const TAssociativeArrayList* m_rows = nullptr;
};

} // namespace velmor
