#pragma once

// The framework's variant values: a QVariant with the distinctions the
// framework reads. Unassigned (an invalid QVariant) and Null (a QVariant
// holding nullptr) are two states; 16-, 32- and 64-bit integers stay apart
// (short, int, qlonglong); floats are double; dates QDate, times QTime,
// date-times QDateTime; texts QString; Booleans bool; bytes QByteArray.
//
// QVariant::operator== does not follow the framework's rules: use
// VarKeyText and VarEquals.

#include "platform/os/Exceptions.h"

#include <QString>
#include <QVariant>

namespace velmor {

QVariant VarNull();
inline QVariant VarUnassigned() { return {}; }
bool VarIsNull(const QVariant& v);
bool VarIsEmpty(const QVariant& v); // Unassigned
bool VarIsNullOrEmpty(const QVariant& v);
// 16-, 32- or 64-bit integer (also the unsigned kinds and bytes).
bool VarIsInteger(const QVariant& v);
bool VarIsNumber(const QVariant& v); // integer or float
bool VarIsText(const QVariant& v);

// A text that is no number met a number (in VarEquals or a conversion).
class EVariantTypeCastError : public os::Exception
{
public:
    using os::Exception::Exception;
};

// The text form a key is known by: Null and Unassigned give "", integers their
// digits, floats the shortest text with ".", dates "dd.MM.yyyy", date-times
// "dd.MM.yyyy hh:mm:ss", Booleans "True"/"False".
QString VarKeyText(const QVariant& v);

// Two Nulls (or two Unassigneds) are equal, a Null equals nothing else;
// numbers by value; texts exactly, letter case included; a text and a number
// after reading the text as a number (a text that is no number raises
// EVariantTypeCastError); dates and times by value; Unassigned against a
// text or a number is the empty text or 0.
bool VarEquals(const QVariant& a, const QVariant& b);

// The variant as a float; a text that is no number raises EVariantTypeCastError.
double VarToDouble(const QVariant& v);

} // namespace velmor
