/*
 * Turns query rows into records whose fields are appended in key order. The order, keys and names
 * of the columns are worked out once per SortedColumns and serve each row it fills. Values pass
 * through ValueToVariant, which goes by the kind of the value and asks the column only whether
 * bytes are text.
 */
#include "RecordRows.h"

#include <algorithm>
#include <numeric>

namespace velmor {

QVariant ValueToVariant(const fb::Value& value, const fb::Column& column)
{
    using Kind = fb::Value::Kind;
    switch (value.kind()) {
    case Kind::Null:
        return VarNull();
    case Kind::Int16:
        // A plain int would make the variant 32-bit; fromValue keeps the 16-bit type.
        return QVariant::fromValue(qint16(value.toInt()));
    case Kind::Int32:
        return QVariant(value.toInt());
    case Kind::Int64:
        return QVariant(qlonglong(value.toInt64()));
    case Kind::Numeric:
    case Kind::Double:
        return QVariant(value.toDouble());
    case Kind::Bool:
        return QVariant(value.toBool());
    case Kind::String:
        return QVariant(value.toString());
    case Kind::Date:
        return QVariant(value.toDate());
    case Kind::Time:
        return QVariant(value.toTime());
    case Kind::Timestamp:
        return QVariant(value.toDateTime());
    case Kind::Bytes:
        // a text blob reads as WIN1251 text
        if (column.isTextBlob())
            return QVariant(value.toString());
        return QVariant(value.toBytes());
    }
    // The switch has no default, so a compiler can warn of a kind left out; a value matching no
    // case ends here as Null.
    return VarNull();
}

namespace {

// The columns of a result in key order, worked out once for all its rows.
struct SortedColumns
{
    std::vector<int> order;
    std::vector<const KeyInfo*> keys;
    QList<QVariant> names;
    bool unique = true;

    explicit SortedColumns(fb::Query& query)
    {
        const QList<fb::Column>& columns = query.columns();
        const int n = static_cast<int>(columns.size());
        keys.resize(n);
        for (int i = 0; i < n; ++i) {
            names.append(QVariant(columns[i].name));
            keys[i] = keyInfo(columns[i].name);
        }
        order.resize(n);
        std::iota(order.begin(), order.end(), 0);
        // Sorts column indexes, not the columns: if the keys sort as AGE, ID, NAME, the columns
        // ID, NAME, AGE give the order 2, 0, 1.
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return compareKeys(keys[a], keys[b]) < 0; });
        // Equal keys are neighbours after the sort, so comparing each with the one before finds
        // any duplicate.
        for (int i = 1; i < n; ++i)
            if (compareKeys(keys[order[i - 1]], keys[order[i]]) == 0)
                unique = false;
    }

    void fill(fb::Query& query, TAssociativeArray& record) const
    {
        const QList<fb::Column>& columns = query.columns();
        // Appending in sorted order needs an empty record, and a reused one must not keep fields
        // of another row.
        record.Clear();
        if (unique) {
            for (const int i : order)
                record.AppendSorted(keys[i], names[i], ValueToVariant(query.value(i), columns[i]));
            return;
        }
        // a name given twice: the later column's value, as SetValue does
        for (int i = 0; i < static_cast<int>(columns.size()); ++i)
            record.SetValue(names[i], ValueToVariant(query.value(i), columns[i]));
    }
};

} // namespace

void RowToRecord(fb::Query& query, TAssociativeArray& record)
{
    // Sorts the columns anew at each call, where RowsToRecords does it once for the whole result.
    SortedColumns(query).fill(query, record);
}

int RowsToRecords(fb::Query& query, TAssociativeArrayList& list)
{
    const SortedColumns columns(query);
    int n = 0;
    while (query.next()) {
        // The record joins the list before it is filled, so if reading a value throws, the list
        // keeps it and the rows before it.
        columns.fill(query, *list.Add());
        ++n;
    }
    return n;
}

} // namespace velmor
