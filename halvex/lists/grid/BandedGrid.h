#pragma once

// A banded grid: typed columns grouped in bands under a band header row,
// rows that keep the order they were added in while the view shows them
// sorted, a running-number column that always counts 1 … N from the top,
// leading bands frozen at the left and an optional footer row of column
// sums. The filtered lists and the search results are built on it.

#include "BandedHeaderView.h"
#include "GridValueType.h"

#include <QAbstractTableModel>
#include <QSet>
#include <QTableView>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <vector>

namespace velmor {

struct TBandedColumn
{
    QString Caption;
    TGridValueType Type = TGridValueType::String;
    int Band = 0;         // -1: placed in no band, never shown
    bool Sortable = true;
    int Width = -1;       // -1: fitted to the content
    // Not empty: the footer shows the column's sum in this format ("0",
    // "0.00": as many decimals as the format has after its point).
    QString FooterFormat;
    bool GreyHeader = false; // the caption written in grey
    // False: the column's cells never become the current cell; a click on
    // one makes its row current in the column that was.
    bool Focusable = true;
};

class TBandedGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TBandedGridModel(QObject* parent = nullptr);
    ~TBandedGridModel() override;

    // Bands and columns; the records go. A column's band is an index into
    // the band list; the columns of one band follow each other.
    void SetLayout(const QList<QString>& bandCaptions, const QList<TBandedColumn>& columns);
    const QList<TBandedColumn>& Columns() const { return m_columns; }
    const QList<QString>& BandCaptions() const { return m_bandCaptions; }
    // The header's bands: each spans its run of columns (columns in no band
    // are counted into the run they sit in; the view hides them).
    TGridBands Bands() const;
    // Bands whose caption is written in grey, until the next layout.
    void SetGreyBands(const QSet<int>& bands);
    bool ColumnFocusable(int column) const;

    // The column whose cells show the row's display position + 1 (-1: none).
    void SetRowNumberColumn(int column);
    int RowNumberColumn() const { return m_rowNumberColumn; }

    // Between BeginUpdate and EndUpdate the views are told nothing; EndUpdate
    // resets them once.
    void BeginUpdate();
    void EndUpdate();

    int RecordCount() const { return int(m_records.size()); }
    // Appends an empty record at the end of the display order; its index.
    int AppendRecord();
    void ClearRecords();
    // False when the value does not fit the column (the cell is left Null).
    bool SetValue(int record, int column, const QVariant& value);
    QVariant Value(int record, int column) const;

    // Display order: the record shown in a row, and the row of a record.
    int RecordAt(int row) const;
    int RowOf(int record) const;
    // Stable sort of the display order by a sortable column (Null first
    // when ascending); the record indexes stay.
    void Sort(int column, Qt::SortOrder order);
    int SortColumn() const { return m_sortColumn; }
    Qt::SortOrder SortOrder() const { return m_sortOrder; }

    // A cell's value as the grid shows it.
    QString DisplayText(int record, int column) const;
    // The footer's text of a column: empty without a footer format.
    QString FooterText(int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void SortingChanged();

private:
    void notify(const std::function<void()>& change);

    QList<QString> m_bandCaptions;
    QSet<int> m_greyBands;
    QList<TBandedColumn> m_columns;
    std::vector<std::vector<QVariant>> m_records;
    std::vector<int> m_order; // row -> record
    std::vector<int> m_rowOf; // record -> row
    int m_rowNumberColumn = -1;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    int m_updating = 0;
};

// The table view of a TBandedGridModel: band header, columns in no band
// hidden, sorting by a click on a sortable column's caption, and the
// leading bands frozen at the left when asked.
class TBandedGridView : public QTableView
{
    Q_OBJECT

public:
    explicit TBandedGridView(QWidget* parent = nullptr);
    ~TBandedGridView() override;

    void SetGridModel(TBandedGridModel* model);
    TBandedGridModel* GridModel() const { return m_model; }
    TBandedHeaderView* BandedHeader() const { return m_header; }

    // The first n bands stay at the left while the rest scrolls.
    void SetFrozenBands(int n);
    int FrozenBands() const { return m_frozenBands; }
    // The width of the frozen part (0 without frozen bands).
    int FrozenWidth() const;
    QTableView* FrozenView() const { return m_frozen; }

    // Columns share the view's width (true) or keep their own widths.
    void SetAutoWidth(bool on);
    // Every shown column fitted to its content (its caption included).
    void FitColumns();

    // The record of the current row, -1 without one.
    int FocusedRecord() const;
    // Makes the record's row current.
    void FocusRecord(int record);
    // The records of the selected rows, in the order they were selected.
    QList<int> SelectedRecords() const;

signals:
    void FocusedRecordChanged(int record);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // A cell of a column that takes no focus hands the focus on to its row's
    // cell in the column focused before, or in the first that takes it.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void updateGeometries() override;

private:
    void syncColumns();
    void updateFrozen();
    // The first shown column that takes the focus; -1 for none.
    int firstFocusableColumn() const;
    void headerClicked(int column);

    TBandedGridModel* m_model = nullptr;
    TBandedHeaderView* m_header;
    QTableView* m_frozen = nullptr;
    TBandedHeaderView* m_frozenHeader = nullptr;
    int m_frozenBands = 0;
    bool m_autoWidth = false;
    QList<int> m_selectionOrder;
    QSet<int> m_selected;
};

// The footer row under a grid view: each column's footer text in line
// with the column, following its width and the horizontal scrolling.
class TGridFooter : public QWidget
{
    Q_OBJECT

public:
    explicit TGridFooter(TBandedGridView& view, QWidget* parent = nullptr);
    ~TGridFooter() override;

    QSize sizeHint() const override;
    // Where a column's footer text is drawn (empty for a hidden column).
    QRect ColumnRect(int column) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TBandedGridView& m_view;
};

// A view with its footer below it (the footer hidden until asked for).
class TBandedGrid : public QWidget
{
    Q_OBJECT

public:
    explicit TBandedGrid(QWidget* parent = nullptr);
    ~TBandedGrid() override;

    TBandedGridView* View() const { return m_view; }
    TBandedGridModel* Model() const { return m_model; }
    TGridFooter* Footer() const { return m_footer; }
    void SetFooterVisible(bool visible);

private:
    TBandedGridModel* m_model;
    TBandedGridView* m_view;
    TGridFooter* m_footer;
};

} // namespace velmor
