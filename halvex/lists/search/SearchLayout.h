#pragma once

// How the search result window turns the server's answer into its grid:
// the column rows of SEARCH_COLUMNS_LIST give the bands and typed columns,
// and the flat result cells of SEARCH_APPLY are placed into a matrix of
// one column per column row and one row per object of the deepest type,
// an owner's cells repeated on the rows of its descendants. Nothing here
// touches a widget.

#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/lists/grid/GridValueType.h"
#include "halvex/base/VelmorUtils.h"

#include <QString>
#include <QVariant>

#include <vector>

namespace velmor {

// The grid's fixed items before the data columns: data column k is item
// kFirstDataItem + k.
enum : int
{
    kSearchItemRowNumber = 0, // "№ п/п"
    kSearchItemRowIndex = 1,  // the row's number in the matrix, never shown
    kFirstDataItem = 2
};

struct TSearchBand
{
    QString Caption;
    int BandNum = 0;    // the server's BAND_NUM
    bool Upper = false; // below the last band: grey header text
};

struct TSearchColumn
{
    int Band = 0; // index into TSearchColumns::Bands
    QString Caption;
    TGridValueType Type = TGridValueType::String;
    QString FooterFormat; // "0" or "0.00"; empty: no sum
    int ParamType = 0;
    int SearchOrder = 0;
    bool GreyHeader = false; // read only (EDIT_TYPE below 1)
    bool Upper = false;      // of an upper type: grey text, takes no focus
    bool Count = false;      // shows a count
    QVariant BkgColor;       // the cells' background, BGR; Null: none
};

struct TSearchColumns
{
    std::vector<TSearchBand> Bands; // the type bands, left to right
    std::vector<TSearchColumn> Columns;
    int RowCount = 0;     // MAX_ROW_COUNT of the last column row
    int LastBand = 0;     // BAND_NUM of the last column row
    int DeepestOrder = 0; // SEARCH_ORDER of the last column row
    // A "count" column clears both.
    bool GoToAllowed = true;
    bool EditAllowed = true;
};

// The bands and columns of the column rows, in their order.
TSearchColumns buildSearchColumns(const TAssociativeArrayList& columnRows);

// The grid type of a column row's kind: 1, or 17 with TAG "INTEGER",
// integers; 2 numbers; 3 to 5 dates and times; other kinds texts.
TGridValueType SearchColumnType(int paramType, const QString& tag);

// Where the cells went: the index of the cell shown at (column, row), -1
// for an empty place.
struct TSearchPlacement
{
    int ColumnCount = 0;
    int RowCount = 0;
    std::vector<int> Cells; // column by column
    // A column had more cells than rows: placing stopped there, the cells
    // placed before stay.
    bool WrongRowCount = false;

    int At(int column, int row) const
    {
        return Cells[size_t(column) * size_t(RowCount) + size_t(row)];
    }
};

// The cells placed from the last to the first: each column's cells of the
// deepest type fill it from the bottom row upwards; a cell of an upper type
// goes to every row whose cell in the last column of the next deeper type
// has a PARENT_ID equal to the cell's OBJ_ID (rows without such a
// descendant stay empty). A cell whose COL_NUM names no column is passed
// over. Linear in the number of cells and rows.
TSearchPlacement placeCells(const TAssociativeArrayList& cells, int columnCount, int rowCount,
                            int deepestOrder);

// The values of the cells of number columns read from their text in the
// host's number format; a text that is no number leaves the cell Null. Each
// cell is converted once, however often it is shown.
void ConvertNumberCells(TAssociativeArrayList& cells, const TSearchColumns& columns,
                        const TFormatSettings& formats);

// The message of a column with more cells than rows.
QString WrongRowCountText();

} // namespace velmor
