#pragma once

// How the filtered list turns the filter's result cells (one record per
// FILTER_APPLY3 row) into its grid: bands of object types, one typed
// column per field, one row per object found and each row's first cell,
// the cell that tells about the row's object. Nothing here touches a
// widget; the window places the values into its grid by CellPlaces.

#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/lists/grid/GridValueType.h"
#include "halvex/base/VelmorUtils.h"
#include "halvex/base/VelmorVariants.h"

#include <QHash>
#include <QVariant>

#include <vector>

namespace velmor {

// The grid's fixed items before the field columns; field column n (the
// n-th column of row 0) is item kFirstFieldItem + n.
enum : int
{
    kItemRowNumber = 0, // "№ п/п"
    kItemParent = 1,    // the parent's caption
    kItemRowNum = 2,    // ROW_NUM, never shown
    kItemFirstCol = 3,  // COL_NUM of the row's first cell, never shown
    kFirstFieldItem = 4
};

struct TFilterBand
{
    QVariant ChildTypeId = VarNull(); // Null: band 0, the row objects' own parameters
};

struct TFilterColumn
{
    int ColNum = 0;
    int Band = 0;
    QString Caption;
    int ParamType = 0;
    TGridValueType Type = TGridValueType::String;
};

struct TFilterRow
{
    int FirstCell = -1; // index into the cell list; -1: no cell, no object
    QString ParentCaption;
};

// Where a cell's value goes: its grid record and field column (-1: none).
struct TCellPlace
{
    int Row = -1;
    int Column = -1;
};

struct TFilterLayout
{
    QVariant TypeId; // the row objects' type (band 0's caption); Null without columns
    std::vector<TFilterBand> Bands{TFilterBand{}};
    std::vector<TFilterColumn> Columns;
    std::vector<TFilterRow> Rows; // grid record = ROW_NUM
    std::vector<TCellPlace> CellPlaces; // one per cell

    // The cell of (ROW_NUM, COL_NUM): its index in the cell list, -1 when
    // there is none (the first such cell when the server sent two).
    int FindCell(int row, int colNum) const;
    // The field column of a COL_NUM, -1 when row 0 has none.
    int ColumnOf(int colNum) const;

    QHash<qint64, int> CellIndex;
    QHash<int, int> ColumnIndex;
};

// The layout of the cells, in their order. Values are converted in place,
// as the grid will hold them: a real (kind 2) from its text in the host's
// number format, Null when empty or not a number; an empty integer (kinds 1
// and 17) Null. A kind-17 column is of integers when every value of its
// COL_NUM is empty or an integer, else of texts. Rows are appended up to
// each ROW_NUM, so a gap in the numbering leaves rows without a first cell.
TFilterLayout buildLayout(TAssociativeArrayList& cells, const TFormatSettings& formats = {});

// The grid type of a value kind: 1 integers, 2 numbers, 3 to 5 dates and
// times, 17 integers (the layout may make it texts), other kinds texts.
TGridValueType GridTypeOfKind(int paramType);

} // namespace velmor
