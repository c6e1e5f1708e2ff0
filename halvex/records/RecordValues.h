#pragma once

// Reading the records the timetable, teaching-load and curriculum windows get
// from the server: an absent key reads as Null, ids compare as numbers.

#include <QString>
#include <QVariant>

namespace velmor {

class TAssociativeArray;

// Null for an absent key too.
bool IsNullValue(const TAssociativeArray& record, const QString& key);
// The value; Null for an absent key.
QVariant ValueOrNull(const TAssociativeArray& record, const QString& key);
// The value's text; "" for Null or an absent key.
QString TextOf(const TAssociativeArray& record, const QString& key);
// The value as a whole number; 0 for Null or an absent key.
qint64 IntOf(const TAssociativeArray& record, const QString& key);
// Neither Unassigned, Null nor an empty text.
bool HasValue(const QVariant& value);
// Ids compare as numbers; two Nulls (or Unassigneds) are equal, a Null and
// an id are not.
bool SameId(const QVariant& a, const QVariant& b);

} // namespace velmor
