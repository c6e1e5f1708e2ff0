#pragma once

// What the value editors decide about the parameter record, apart from
// their windows: the OK button's enabling, the record after an accepted
// value, the input mask, the numeric editor's text and default masks.

#include "InputMask.h"
#include "halvex/base/VelmorUtils.h"

#include <QString>
#include <QVariant>

namespace velmor {

// OK follows the input, except on a record that carries CHANGED (with any
// value): the windows that prepare one value for many objects set it.
bool ParamEditorOkEnabled(const TAssociativeArray& record, bool valueValid);

// The value without leading and trailing blanks and control characters.
QString TrimParamValue(const QString& value);

// After StoreValue accepted: REAL_VAL keeps VAL as stored, VAL is trimmed;
// a value that trims to nothing gives the old VAL back and DELETE_ME = 1
// (the caller deletes the stored value).
void FinishEditedValue(TAssociativeArray& record, const QVariant& oldValue);

// The texts an editor wrote into the record (new keys, or values other than
// before) must fit the database's code page: the first character that does
// not raises the database layer's error that names it, while the dialog is
// still open with what the user typed.
void CheckStorableTexts(const TAssociativeArray& before, const TAssociativeArray& after);

// The record's EDIT_MASK; without one (or with an empty one) no mask, which
// lets every text through.
InputMask ParamEditMask(const TAssociativeArray& record);

// The numeric editor's kinds: 1 integer, 2 fractional number.
// The text shown for a stored value: a fraction's first decimal comma
// becomes a point.
QString NumericEditorText(qint64 kind, const QString& stored);
// The mask a numeric parameter without EDIT_MASK gets: one to ten digits;
// for a fraction optionally a point and up to six digits more.
QString DefaultNumericMask(qint64 kind);

} // namespace velmor
