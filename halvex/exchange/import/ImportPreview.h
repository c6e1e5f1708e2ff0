#pragma once

// The import wizard's previews: a sheet's cells between the found bounds
// (only the cells that hold a value are kept, so far-apart cells cost no
// memory), and the nested preview of an object XML file as a tree view in
// which every detail level shows its own header row.

#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/exchange/import/XMLImportObjectTree.h"

#include <QAbstractTableModel>
#include <QTreeView>

#include <memory>
#include <utility>
#include <vector>

namespace velmor {

// A row's filled cells by rising column.
using TSheetPreviewRow = std::vector<std::pair<int, QVariant>>;

// A sheet's filled cells gathered as a scan meets them, row after row and
// each row's by rising column, for a preview to take as they are.
class TSheetCells
{
public:
    void Add(int col, int row, const QVariant& value);

private:
    friend class TSheetPreviewModel;
    int m_firstRow = -1;
    std::vector<TSheetPreviewRow> m_rows; // from the first row given
};

// One sheet: the found range (all -1 when nothing was found), the cells,
// and the chosen bounds that grey out what is not imported. Column 0 holds
// the sheet's row numbers.
class TSheetPreviewModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TSheetPreviewModel(QObject* parent = nullptr);
    ~TSheetPreviewModel() override;

    // Empties the preview and takes the range, and the cells gathered
    // within it (others are dropped).
    void Reset(int firstCol, int lastCol, int firstRow, int lastRow, TSheetCells cells = {});
    // The formats a cell is shown in: those of the check page, so that a
    // number or a date reads the same on both pages.
    void SetFormats(const TFormatSettings& formats) { m_formats = formats; }
    // A sheet cell inside the range (others are dropped).
    void SetCell(int col, int row, const QVariant& value);
    // The value at a preview row and column (column 0: the row number);
    // Null outside the preview or for an empty cell.
    QVariant Value(int previewRow, int previewCol) const;
    int FoundFirstCol() const { return m_firstCol; }
    int FoundLastCol() const { return m_lastCol; }
    int FoundFirstRow() const { return m_firstRow; }
    int FoundLastRow() const { return m_lastRow; }
    int CellCount() const { return static_cast<int>(m_cellCount); }

    // The chosen bounds, and whether the first chosen row holds names.
    void SetChosen(int firstCol, int lastCol, int firstRow, int lastRow, bool firstRowNames);
    // The sheet column of a preview column is outside the chosen columns.
    bool ColumnGreyed(int previewCol) const;
    bool RowFocusable(int previewRow) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    using Row = TSheetPreviewRow;
    const QVariant* find(int col, int row) const;

    int m_firstCol = -1, m_lastCol = -1, m_firstRow = -1, m_lastRow = -1;
    int m_chosenFirstCol = -1, m_chosenLastCol = -1, m_chosenFirstRow = -1, m_chosenLastRow = -1;
    bool m_firstRowNames = false;
    std::vector<Row> m_rows; // from the first found row
    size_t m_cellCount = 0;
    TFormatSettings m_formats;
};

// The tree view of an object XML preview. Its root level is the top view's.
// Every row is kept as the plain values it was given (an object's row reads
// its parameters' values from the object); the view asks for the cells of
// the rows it draws, so a file of many objects makes no item per cell.
// Under a master row its detail shows a header row first.
class TImportPreviewTree : public QTreeView
{
    Q_OBJECT
public:
    explicit TImportPreviewTree(QWidget* parent = nullptr);
    ~TImportPreviewTree() override;

    // Empties the tree: no rows, no levels below the root, no columns.
    void Clear();
    IImportGridLevel& RootLevel();
    IImportGridView& TopView();
    // The rows as the view shows them (a tick is set through Qt::CheckStateRole).
    QAbstractItemModel* Model() const;

    class PreviewLevel;
    class PreviewView;
    class PreviewModel;

private:
    PreviewModel* m_model;
    std::unique_ptr<PreviewLevel> m_root;
    std::unique_ptr<PreviewView> m_top;
    friend class PreviewView;
    friend class PreviewModel;
};

} // namespace velmor
