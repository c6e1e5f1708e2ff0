/*
 * Turns a flat list of cell records into a grid layout in two passes over the list. The first
 * builds bands and columns from row 0; the second builds the rows, fills the lookup index and
 * converts values inside the caller's records. The columns must be complete before the second
 * pass, which resolves each COL_NUM through ColumnIndex. The type of a kind-17 column stays
 * provisional until all rows are read.
 */
#include "FilterLayout.h"

#include "halvex/base/VelmorVariants.h"

namespace velmor {

namespace {

// The row takes the upper 32 bits and the column the lower, so row 2, column 5 gives 8589934597.
// The quint32 cast keeps a negative column number from spreading its sign bits over the row.
qint64 cellKey(int row, int colNum)
{
    return (qint64(row) << 32) | quint32(colNum);
}

// The key's value as an integer; false for Null or a value that is none.
bool intOf(const TAssociativeArray& cell, const QVariant& key, int& value)
{
    const QVariant v = cell.GetValue(key);
    if (VarIsNullOrEmpty(v))
        return false;
    bool ok = false;
    value = v.toInt(&ok);
    return ok;
}

// Null, unassigned or the empty text (an absent key reads as the latter).
bool blank(const QVariant& v)
{
    return VarIsNullOrEmpty(v) || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

// Blank counts as an integer so that empty cells don't turn a whole column into texts. " 12 "
// passes thanks to the trimming, "1.5" does not.
bool readsAsInteger(const QVariant& value)
{
    if (blank(value))
        return true;
    bool ok = false;
    value.toString().trimmed().toLongLong(&ok);
    return ok;
}

} // namespace

TGridValueType GridTypeOfKind(int paramType)
{
    switch (paramType) {
    case 1:
    case 17: return TGridValueType::Integer;
    case 2: return TGridValueType::Float;
    case 3:
    case 4:
    case 5: return TGridValueType::DateTime;
    default: return TGridValueType::String;
    }
}

int TFilterLayout::FindCell(int row, int colNum) const
{
    return CellIndex.value(cellKey(row, colNum), -1);
}

int TFilterLayout::ColumnOf(int colNum) const
{
    return ColumnIndex.value(colNum, -1);
}

TFilterLayout buildLayout(TAssociativeArrayList& cells, const TFormatSettings& formats)
{
    static const QVariant kRowNum(QStringLiteral("ROW_NUM"));
    static const QVariant kColNum(QStringLiteral("COL_NUM"));
    static const QVariant kTypeId(QStringLiteral("TYPE_ID"));
    static const QVariant kChildTypeId(QStringLiteral("CHILD_TYPE_ID"));
    static const QVariant kCaption(QStringLiteral("PARAM_CAPTION"));
    static const QVariant kParamType(QStringLiteral("PARAM_TYPE"));
    static const QVariant kVal(QStringLiteral("VAL"));
    static const QVariant kParent(QStringLiteral("PARENT_CAPTION"));

    TFilterLayout layout;
    const int count = cells.GetCount();
    // Sized up front so that index i matches the cell list; cells skipped below keep the place -1,
    // -1.
    layout.CellPlaces.resize(size_t(count));
    layout.CellIndex.reserve(count);

    // Columns: the cells of row 0, up to the first cell of a later row.
    QVariant lastChildType = VarNull();
    for (int i = 0; i < count; ++i) {
        const TAssociativeArray& cell = *cells.GetItem(i);
        int row = 0;
        if (!intOf(cell, kRowNum, row))
            continue;
        // Relies on row 0 coming first: a row 0 cell found after this point makes no column, and
        // its place gets column -1 unless its COL_NUM is already known.
        if (row > 0)
            break;
        int colNum = 0;
        if (row < 0 || !intOf(cell, kColNum, colNum) || layout.ColumnIndex.contains(colNum))
            continue;
        layout.TypeId = cell.GetValue(kTypeId);
        const QVariant childType = cell.GetValue(kChildTypeId);
        // A band opens when a non-blank child type differs from the last one seen; a blank one
        // stays in the current band. Child types blank, 7, 7, blank, 9 give bands 0, 1, 1, 1, 2. A
        // type that returns after another one opens a new band.
        if (!blank(childType) && !VarEquals(childType, lastChildType)) {
            lastChildType = childType;
            layout.Bands.push_back(TFilterBand{childType});
        }
        TFilterColumn column;
        column.ColNum = colNum;
        column.Band = int(layout.Bands.size()) - 1;
        column.Caption = cell.GetValue(kCaption).toString();
        column.ParamType = cell.GetValue(kParamType).toInt();
        column.Type = GridTypeOfKind(column.ParamType);
        layout.ColumnIndex.insert(colNum, int(layout.Columns.size()));
        layout.Columns.push_back(column);
    }

    // Kind 17 holds integers only when every value of its column does.
    QHash<int, bool> textual;
    for (const TFilterColumn& column : layout.Columns)
        if (column.ParamType == 17)
            textual.insert(column.ColNum, false);

    // Rows, the lookup index and the converted values.
    for (int i = 0; i < count; ++i) {
        TAssociativeArray& cell = *cells.GetItem(i);
        int row = 0, colNum = 0;
        if (!intOf(cell, kRowNum, row) || !intOf(cell, kColNum, colNum) || row < 0)
            continue;
        while (int(layout.Rows.size()) <= row)
            layout.Rows.emplace_back();
        // Taken only after the growth above, which may move the rows in memory.
        TFilterRow& target = layout.Rows[size_t(row)];
        if (target.FirstCell < 0) {
            target.FirstCell = i;
            target.ParentCaption = cell.GetValue(kParent).toString();
        }
        // The first cell of a (row, column) pair is the one the lookup gives.
        const qint64 key = cellKey(row, colNum);
        if (layout.CellIndex.find(key) == layout.CellIndex.end())
            layout.CellIndex.insert(key, i);
        const int column = layout.ColumnOf(colNum);
        layout.CellPlaces[size_t(i)] = TCellPlace{row, column};

        // The conversion goes by the cell's own kind, not by its column's, and also covers cells
        // without a column.
        const int kind = cell.GetValue(kParamType).toInt();
        const QVariant value = cell.GetValue(kVal);
        if (kind == 2) {
            double number = 0;
            const bool reads = !blank(value) && TextToFloat(value.toString(), formats, number);
            cell.SetValue(kVal, reads ? QVariant(number) : VarNull());
        } else if ((kind == 1 || kind == 17) && blank(value)) {
            cell.SetValue(kVal, VarNull());
        }
        if (kind == 17) {
            // Only columns of kind 17 in row 0 have an entry, so a kind-17 cell under another
            // column changes nothing. Once raised the flag stays: the values "4", "" and "A7" make
            // a column of texts.
            auto flag = textual.find(colNum);
            if (flag != textual.end() && !flag.value() && !readsAsInteger(value))
                flag.value() = true;
        }
    }
    for (TFilterColumn& column : layout.Columns)
        if (column.ParamType == 17 && textual.value(column.ColNum))
            column.Type = TGridValueType::String;
    return layout;
}

} // namespace velmor
