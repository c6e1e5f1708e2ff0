#pragma once

// The grid of the list windows that show the rows of one stored procedure
// in fixed columns (the movement journal, the search by surname): a plain
// read-only table the user may sort by any column, its dates shown as
// dates, and its quick export, which takes the columns shown and the rows
// in the order the procedure gave them, whatever the sort on the screen.

#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/lists/grid/RecordListModel.h"

#include <QSortFilterProxyModel>

class QTableView;

namespace velmor {

struct TFixedColumn
{
    QString Caption;
    QString Key;
    bool IsDate = false;
    int Width = 0; // 0: the view's own
};

class TFixedListModel : public TRecordListModel
{
    Q_OBJECT

public:
    explicit TFixedListModel(const QList<TFixedColumn>& columns, QObject* parent = nullptr);
    ~TFixedListModel() override;

    bool IsDate(int column) const { return column >= 0 && column < m_dates.size() && m_dates[column]; }
    // The value of a cell as the record holds it (a date as a date, Null as
    // no value); the sort compares these.
    QVariant Value(int row, int column) const;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<bool> m_dates;
};

// A view over the model through a sorting proxy: not editable, rows
// selected several at a time, no column moving, "Нет данных" while empty.
QTableView* MakeFixedListView(QWidget* parent, TFixedListModel* model, const QList<TFixedColumn>& columns,
                              const QString& name);
// The model row of the view's focused row, -1 without one.
int FocusedModelRow(const QTableView& view);
// The geometry a fixed-column list window keeps: maximized, and an editor
// mode that is written, never read.
TGeometryKeys FixedListGeometryKeys();
// The columns shown, in item order, and each row of the list in its order.
void QuickExportInRecordOrder(QWidget& window, const QTableView& view, const TFixedListModel& model);

} // namespace velmor
