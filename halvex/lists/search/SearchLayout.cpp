/*
 * Turns the flat rows of a search result into a grid. buildSearchColumns derives the columns,
 * their bands and the grid's overall figures, among them the row count and deepest order that
 * placeCells takes. placeCells then works out which cell belongs in which slot, filling the
 * deepest type's columns by position and the upper ones by matching OBJ_ID to PARENT_ID. The
 * placement stores positions in the cell list, not values, so that list must keep its order while
 * the placement is in use. ConvertNumberCells rewrites values in place and moves no cell, so it
 * does not disturb a placement.
 */
#include "SearchLayout.h"

#include "halvex/base/VelmorVariants.h"

#include <QHash>

namespace velmor {

namespace {

const QVariant kColNum(QStringLiteral("COL_NUM"));
const QVariant kSearchOrder(QStringLiteral("SEARCH_ORDER"));
const QVariant kObjId(QStringLiteral("OBJ_ID"));
const QVariant kParentId(QStringLiteral("PARENT_ID"));
const QVariant kVal(QStringLiteral("VAL"));

bool blank(const QVariant& v)
{
    return VarIsNullOrEmpty(v) || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

// The key's value as an integer; false for Null or a value that is none.
template <class T> bool numberOf(const TAssociativeArray& record, const QVariant& key, T& value)
{
    const QVariant v = record.GetValue(key);
    if (blank(v))
        return false;
    bool ok = false;
    // A failed conversion still overwrites the output with 0, so callers must go by the result and
    // not by the value they passed in.
    value = T(v.toLongLong(&ok));
    return ok;
}

int intOr(const TAssociativeArray& record, const char* key, int fallback)
{
    int value = 0;
    return numberOf(record, QString::fromLatin1(key), value) ? value : fallback;
}

} // namespace

QString WrongRowCountText()
{
    return QStringLiteral("Поиск вернул неправильное количество строк.");
}

TGridValueType SearchColumnType(int paramType, const QString& tag)
{
    // Type 17 counts as a whole number only with the INTEGER tag; with another tag it falls
    // through to String, as do types not named here.
    if (paramType == 1 || (paramType == 17 && tag == QStringLiteral("INTEGER")))
        return TGridValueType::Integer;
    if (paramType == 2)
        return TGridValueType::Float;
    if (paramType >= 3 && paramType <= 5)
        return TGridValueType::DateTime;
    return TGridValueType::String;
}

TSearchColumns buildSearchColumns(const TAssociativeArrayList& columnRows)
{
    TSearchColumns result;
    const int count = columnRows.GetCount();
    if (count > 0) {
        // The figures for the whole grid are taken from the last column row, so the rows must
        // arrive with the deepest type at the end.
        const TAssociativeArray& last = *columnRows.GetItem(count - 1);
        result.RowCount = std::max(0, intOr(last, "MAX_ROW_COUNT", 0));
        result.LastBand = intOr(last, "BAND_NUM", 0);
        result.DeepestOrder = intOr(last, "SEARCH_ORDER", 0);
    }
    result.Columns.reserve(size_t(count));
    int currentBand = -1;
    for (int i = 0; i < count; ++i) {
        const TAssociativeArray& row = *columnRows.GetItem(i);
        TSearchColumn column;
        column.Count =
            row.GetValue(QStringLiteral("SEARCH_VIEW")).toString() == QStringLiteral("count");
        // A single count column switches off going to and editing objects for the whole result,
        // not just for itself.
        if (column.Count) {
            result.GoToAllowed = false;
            result.EditAllowed = false;
        }
        // A row without BAND_NUM stays in the current band. Numbers 0, 0, 1, 1 make two bands:
        // with LastBand 1 the first is upper (0 < 1) and the second is not. A number lower than
        // the current one opens no band, and the first row opens one whatever its number.
        const int bandNum = intOr(row, "BAND_NUM", currentBand);
        if (bandNum > currentBand || result.Bands.empty()) {
            currentBand = std::max(bandNum, currentBand);
            result.Bands.push_back(
                TSearchBand{row.GetValue(QStringLiteral("TYPE_CAPTION")).toString(), bandNum,
                            bandNum < result.LastBand});
        }
        column.Band = int(result.Bands.size()) - 1;
        column.Upper = result.Bands.back().Upper;
        column.Caption = row.GetValue(QStringLiteral("PARAM_CAPTION")).toString();
        column.ParamType = intOr(row, "PARAM_TYPE", 0);
        column.SearchOrder = intOr(row, "SEARCH_ORDER", 0);
        // A missing EDIT_TYPE counts as 0 and so gives a grey header.
        column.GreyHeader = intOr(row, "EDIT_TYPE", 0) < 1;
        const QVariant color = row.GetValue(QStringLiteral("BKG_COLOR"));
        column.BkgColor = blank(color) ? VarNull() : color;
        // A count is a whole number whatever type of parameter it counts, so PARAM_TYPE is not
        // consulted.
        if (column.Count) {
            column.Type = TGridValueType::Integer;
        } else {
            column.Type =
                SearchColumnType(column.ParamType, row.GetValue(QStringLiteral("TAG")).toString());
        }
        if (column.Type == TGridValueType::Integer)
            column.FooterFormat = QStringLiteral("0");
        else if (column.Type == TGridValueType::Float)
            column.FooterFormat = QStringLiteral("0.00");
        result.Columns.push_back(std::move(column));
    }
    return result;
}

TSearchPlacement placeCells(const TAssociativeArrayList& cells, int columnCount, int rowCount,
                            int deepestOrder)
{
    TSearchPlacement placement;
    placement.ColumnCount = std::max(0, columnCount);
    placement.RowCount = std::max(0, rowCount);
    // Slots lie column by column, so with 3 rows the slot of column 2, row 1 is 2 * 3 + 1 = 7. A
    // slot that stays -1 has no cell.
    placement.Cells.assign(size_t(placement.ColumnCount) * size_t(placement.RowCount), -1);
    auto slot = [&](int column, int row) -> int& {
        return placement.Cells[size_t(column) * size_t(placement.RowCount) + size_t(row)];
    };

    // The rows of the deeper column by the PARENT_ID of their cells, made
    // when an upper cell first needs them and again whenever a cell was
    // placed into that column since: the same answer as scanning its rows.
    int indexedColumn = -1;
    bool indexStale = true;
    QMultiHash<qint64, int> rowsByParent;
    auto rowsOf = [&](int deeperColumn, qint64 ownerId) {
        if (deeperColumn != indexedColumn || indexStale) {
            rowsByParent.clear();
            rowsByParent.reserve(placement.RowCount);
            // values() returns the latest insert first, so inserting from the last row down gives
            // the matching rows in ascending order.
            for (int r = placement.RowCount - 1; r >= 0; --r) {
                const int cell = slot(deeperColumn, r);
                qint64 parent = 0;
                if (cell >= 0 && numberOf(*cells.GetItem(cell), kParentId, parent))
                    rowsByParent.insert(parent, r);
            }
            indexedColumn = deeperColumn;
            indexStale = false;
        }
        return rowsByParent.values(ownerId);
    };
    auto put = [&](int column, int row, int cell) {
        slot(column, row) = cell;
        if (column == indexedColumn)
            indexStale = true;
    };

    // Starts one past the last column, so the first usable cell counts as a column change and sets
    // the row counter.
    int currentColumn = columnCount;
    int remaining = rowCount;
    int currentOrder = deepestOrder;
    int typeColumn = columnCount - 1;
    int deeperColumn = columnCount - 1;
    // Walking backwards meets the deepest type first, so its rows are in place before the upper
    // cells look for them. This relies on the list being ordered by column, with deeper types
    // later.
    for (int i = cells.GetCount() - 1; i >= 0; --i) {
        const TAssociativeArray& cell = *cells.GetItem(i);
        int colNum = -1;
        if (!numberOf(cell, kColNum, colNum) || colNum < 0 || colNum >= columnCount)
            continue;
        int order = 0;
        if (!numberOf(cell, kSearchOrder, order))
            order = currentOrder;
        if (colNum != currentColumn) {
            currentColumn = colNum;
            remaining = rowCount;
        }
        // typeColumn is the first column met of the current type, and deeperColumn that of the
        // type met before it. With column 0 of order 1 and columns 1 and 2 of order 2, reaching
        // column 0 sets deeperColumn to 2, whose cells' PARENT_ID then lead to the rows.
        if (order != currentOrder) {
            currentOrder = order;
            deeperColumn = typeColumn;
            typeColumn = currentColumn;
        }
        // Upper cells are counted too, even those that find no row. A column with more cells than
        // rows stops the walk here, before a negative row could be used as a slot; what was placed
        // so far is kept.
        if (--remaining < 0) {
            placement.WrongRowCount = true;
            break;
        }
        if (order == deepestOrder) {
            // Cells of the deepest type fill their column from the bottom: with 3 rows, the
            // column's last cell goes to row 2 and the one before it to row 1.
            put(currentColumn, remaining, i);
            continue;
        }
        qint64 objId = 0;
        if (deeperColumn < 0 || deeperColumn >= columnCount || !numberOf(cell, kObjId, objId))
            continue;
        // One upper cell is repeated in all rows of its children. If two cells of a column claim
        // the same row, the one earlier in the list stays, since it is placed later.
        for (const int r : rowsOf(deeperColumn, objId))
            put(currentColumn, r, i);
    }
    return placement;
}

void ConvertNumberCells(TAssociativeArrayList& cells, const TSearchColumns& columns,
                        const TFormatSettings& formats)
{
    const int columnCount = int(columns.Columns.size());
    for (int i = 0; i < cells.GetCount(); ++i) {
        TAssociativeArray& cell = *cells.GetItem(i);
        int colNum = -1;
        if (!numberOf(cell, kColNum, colNum) || colNum < 0 || colNum >= columnCount ||
            columns.Columns[size_t(colNum)].Type != TGridValueType::Float)
            continue;
        const QVariant value = cell.GetValue(kVal);
        // A value that is already a double is kept, so a second pass over the same cells does not
        // send it through text again.
        if (value.typeId() == QMetaType::Double)
            continue;
        double number = 0;
        const bool reads = !blank(value) && TextToFloat(value.toString(), formats, number);
        // Blank or unreadable text becomes Null, so a Float column ends up holding only doubles
        // and Nulls.
        cell.SetValue(kVal, reads ? QVariant(number) : VarNull());
    }
}

} // namespace velmor
