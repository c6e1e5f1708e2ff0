#pragma once

// The filter record's rules that need no window and no database: the
// operations each parameter kind offers and what a stored OPERATOR position
// means, how a condition's value is written for the server and shown again,
// and the names a new saved filter or field set gets. The filter's storage
// is the data module's (TChildDM::GetFilter, SaveFilter, ...).

#include "halvex/base/VelmorUtils.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace velmor {

// The position of "по маске" in the kinds that offer it.
constexpr int kMaskOperator = 9;
// The kind edited as a list or as a text but always stored as its text.
constexpr int kIntOrTextKind = 17;
// The date kind whose mask is typed as dd.mm.yyyy.
constexpr int kDateKind = 4;

// The operation texts of a kind in OPERATOR order (position 1 first); empty
// for a kind without operations.
QStringList FilterOperators(int paramType);
// The text of a 1-based OPERATOR of a kind; empty for 0 and positions the
// kind has not.
QString FilterOperatorText(int paramType, int op);
// The kind offers "по маске".
bool FilterKindHasMask(int paramType);

// "*" becomes "%", then "?" becomes "_"; and back.
QString FilterMaskToStored(const QString& text);
QString FilterMaskToShown(const QString& text);

// dd.mm.yyyy to yyyy-mm-dd (ToStored) and back (ToShown), character by
// character: "?" and "_" pass through. A text that is not 10 characters
// long comes back unchanged.
enum class TFilterDateDirection
{
    ToStored,
    ToShown
};
QString ConvertFilterDate(const QString& text, TFilterDateDirection direction);

// The condition is stored by its list value: its LISTVAL_ID, a 64-bit
// integer, is above 0 and the kind is not 17.
bool FilterStoresListValue(const TAssociativeArray& condition);
// The VAL a condition is stored with: its LISTVAL_ID when it is stored by
// its list value, otherwise its VAL.
QVariant FilterStoredValue(const TAssociativeArray& condition);

// A value as typed in a condition row, written for the server: under
// "по маске" the wildcards (and for a date first the day order) are
// converted; any other operation keeps the text.
QString EncodeFilterValue(int paramType, int op, const QString& text);
// A stored value shown again in a condition row: the reverse of
// EncodeFilterValue; a date is reordered only when the server marks the
// value as one (VAL_TYPE "DATE").
QString DecodeFilterValue(int paramType, int op, const QString& valType, const QString& stored);

// The name of a new saved record: the pattern (one "%s") with N, N starting
// at the number of entries and raised by 1 while the name is an entry.
QString NewSavedRecordName(const QString& pattern, const QStringList& entries);

// A name still to be chosen: "<...>" or empty.
bool IsUnchosenName(const QVariant& name);

} // namespace velmor
