#pragma once

// One sheet of the workbook model: its cells, merged ranges, row heights,
// column widths and manual row breaks, and the edits of whole blocks.
// Sizes are hundredths of a millimetre; 0 is the default size.

#include "CellTypes.h"

#include <functional>
#include <optional>

namespace office {

struct FindOptions
{
    bool caseSensitive = false;
    bool wholeCell = false;
    bool backward = false;
    bool wrap = true; // past the last (first) cell go on from the other end
};

class Sheet
{
public:
    explicit Sheet(const QString& name = QString());

    // The part (.xlsx) or table name (.ods) of the workbook's source package
    // this sheet was read from; empty for a sheet of our own. The writer
    // takes from there what the model does not hold (page setup, pictures).
    QString sourcePart;

    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }

    // The last row and column that hold a cell (with content or a format);
    // 0 for an empty sheet.
    int usedRows() const { return int(m_rows.size()); }
    int usedColumns() const;
    // The same for one row: no cell right of it.
    int usedColumns(int row) const;

    // The cells of a formula the file read keeps no result for, in row
    // order: a formula cell without a value, and the cells marked so by a
    // reader that does not keep the formula's text (.xls). Marks are as
    // read: edits of rows and columns do not move them.
    std::vector<CellRef> formulasWithoutResult() const;
    void markFormulaWithoutResult(int col, int row);

    const Cell* cell(int col, int row) const;
    Cell& cellAt(int col, int row); // made when missing
    // Room for the row's cells up to the column, made in one go.
    void reserveRow(int row, int cols);

    QVariant value(int col, int row) const;
    void setValue(int col, int row, const QVariant& value); // clears the formula
    void setFormula(int col, int row, const QString& formula, const QVariant& value);
    int format(int col, int row) const;
    void setFormat(int col, int row, int format);

    int rowHeight(int row) const;
    void setRowHeight(int row, int height);
    int columnWidth(int col) const;
    void setColumnWidth(int col, int width);
    bool hasRowBreak(int row) const;
    void setRowBreak(int row, bool on);
    std::vector<int> rowBreaks() const;

    const std::vector<CellRange>& merges() const { return m_merges; }
    // Merges the range; merged ranges it overlaps go. A single cell merges nothing.
    void merge(const CellRange& range);
    void unmerge(const CellRange& range); // every merged range that overlaps it
    std::optional<CellRange> mergeAt(int col, int row) const;

    // Inserts `count` rows of cells below the row segment (its columns
    // only: the cells below in those columns move down) and gives them the
    // segment's formats and single-row merges. Row heights and breaks go
    // with the rows: those below move down, the new rows take the segment
    // row's height. Formulas refer to the moved cells where they went, and
    // a range that ends on the segment's row takes in the new rows.
    void insertRowsCopying(const CellRange& segment, int count);
    // The same to the right of a column segment (its rows only); column
    // widths go with the columns, the new ones take the segment column's.
    void insertColumnsCopying(const CellRange& segment, int count);

    // Removes whole rows; the rows below move up with their heights and
    // breaks, merged ranges shrink or go.
    void removeRows(int row, int count);

    // Empties the cells of the range; their formats stay.
    void clearValues(const CellRange& range);
    CellBlock copy(const CellRange& range) const;
    // The block with its upper left corner at (col, row): values, formulas,
    // formats and merges; merged ranges the block's area overlaps go first.
    void paste(const CellBlock& block, int col, int row);
    // A copy, then the range emptied of values, formats and merges.
    CellBlock cut(const CellRange& range);

    // The cell text a search looks at.
    using CellText = std::function<QString(const Cell&)>;
    // The first cell in row order (or backwards) after `after` whose text
    // contains `what` (or is it, with wholeCell); without `after` the search
    // starts at the first (last) cell. With wrap the cell `after` comes last.
    std::optional<CellRef> find(const QString& what, const FindOptions& options,
                                const CellText& textOf,
                                std::optional<CellRef> after = std::nullopt) const;

private:
    struct Row
    {
        std::vector<Cell> cells;
        int height = 0;
        bool rowBreak = false;
    };
    Row& rowAt(int row);

    QString m_name;
    std::vector<Row> m_rows;
    std::vector<int> m_widths;
    std::vector<CellRange> m_merges;
    std::vector<CellRef> m_markedFormulas;
};

} // namespace office
