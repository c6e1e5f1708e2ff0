#pragma once

// What a typed grid column holds, and how a value is read into it.

#include <QVariant>

namespace velmor {

enum class TGridValueType { String, Integer, Float, DateTime };

// A value read into a column's type: integers from integral values and
// texts of an integer, numbers from numbers and texts of one ("."
// separator), dates and times from date-time values and from the texts
// "dd.MM.yyyy", "dd.MM.yyyy hh:mm:ss" and "hh:mm:ss"; Null and the empty
// text are Null. False when the value does not fit (refused).
bool ConvertGridValue(const QVariant& value, TGridValueType type, QVariant& converted);

} // namespace velmor
