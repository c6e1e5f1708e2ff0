/*
 * Reads values out of server records and compares ids. The readers ask IsNullValue before they
 * convert anything, so a missing key and a stored Null take the same path.
 */
#include "RecordValues.h"

#include "halvex/base/VelmorUtils.h"
#include "halvex/base/VelmorVariants.h"

namespace velmor {

bool IsNullValue(const TAssociativeArray& record, const QString& key)
{
    return !record.HasKey(key) || VarIsNull(record.GetValue(key));
}

QVariant ValueOrNull(const TAssociativeArray& record, const QString& key)
{
    return IsNullValue(record, key) ? VarNull() : record.GetValue(key);
}

QString TextOf(const TAssociativeArray& record, const QString& key)
{
    return IsNullValue(record, key) ? QString() : record.GetValue(key).toString();
}

qint64 IntOf(const TAssociativeArray& record, const QString& key)
{
    return IsNullValue(record, key) ? 0 : record.GetValue(key).toLongLong();
}

bool HasValue(const QVariant& value)
{
    // Only a text can fail by being empty: the number 0 and a single blank both count as values.
    return value.isValid() && !VarIsNull(value) && !(VarIsText(value) && value.toString().isEmpty());
}

bool SameId(const QVariant& a, const QVariant& b)
{
    const bool aNull = !a.isValid() || VarIsNull(a);
    const bool bNull = !b.isValid() || VarIsNull(b);
    // Settled before the conversion below, which turns an invalid value into 0 and would make it
    // equal to the id 0.
    if (aNull || bNull)
        return aNull && bNull;
    return a.toLongLong() == b.toLongLong();
}

} // namespace velmor
