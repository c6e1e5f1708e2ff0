#pragma once

// The clipboard form of a parameter value and the conversion of a pasted
// value to the kind of the target. Two readings exist: the parameter grid's
// (up to thirteen fields, plain text pasted as text) and the embedded
// grids' (four fields, anything else ignored). Both read an address only in
// its thirteen-field form. Numbers, dates and times are read in the
// process's formats (the default QLocale); numbers take "," or "." as the
// decimal mark and no group separators; a date is read as a date box reads
// it (ReadTypedDate, in the suite's "dd.MM.yyyy"), whatever the locale.
//
// Only Qt Core (and the typed date's reading, Qt Core too): subsystem 9's
// lists and the fuzzer use the same code.

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace velmor {

// The fields of the parameter grid's form, in order; an address fills all
// thirteen, the embedded grids write the first four.
enum TClipboardField {
    cfParamType,
    cfListId,
    cfListvalId,
    cfVal,
    cfRegion, // the nine address parts follow VAL
    kClipboardFieldCount = 13,
};
constexpr int kAddressPartCount = 9;
// REGION, DISTRICT, TOWN, SETTLEMENT, STREET, HOUSE, CORP, FLAT, POST_INDEX.
const QStringList& AddressPartKeys();

// Nothing without a "|"; else up to thirteen fields, each from one "|" to
// the next, the last one taking the rest of the text.
QStringList SplitClipboardValue(const QString& text);
// The fields joined by "|".
QString JoinClipboardValue(const QStringList& fields);

enum class TPasteVariant {
    ParamGrid,  // the parameter grid of the browser window
    ObjectGrid, // the embedded object grids (and subsystem 9's lists)
};

struct TPastedValue
{
    int SourceKind = 8;
    // A text without the clipboard form (copied from elsewhere): read in the
    // target's kind where that is a number, a date or a time, as if typed.
    bool Plain = false;
    std::optional<qint64> ListId, ListvalId;
    QString Text;
    // The nine parts to write into the target, in AddressPartKeys() order;
    // empty when the reading hands none over.
    QStringList AddressParts;
    // All thirteen fields were present; AddressVal is their VAL field.
    bool FullAddress = false;
    QString AddressVal;
};

// The clipboard text as the variant reads it; nothing when the variant
// ignores it.
std::optional<TPastedValue> ReadClipboardValue(const QString& text, TPasteVariant variant);

// The pasted value converted for a target of the type (and list): a QString,
// a double, a qint64, a QDate, a QTime or a QDateTime; nothing when refused.
std::optional<QVariant> ConvertPastedValue(const TPastedValue& value, int targetType,
                                           const std::optional<qint64>& targetListId, TPasteVariant variant,
                                           const QLocale& locale = QLocale());

// The readers of the conversion: numbers and times in the locale's formats,
// dates in the suite's, whatever the locale.
std::optional<double> ReadPastedNumber(const QString& text, const QLocale& locale = QLocale());
std::optional<QDate> ReadPastedDate(const QString& text);
std::optional<QTime> ReadPastedTime(const QString& text, const QLocale& locale = QLocale());
std::optional<QDateTime> ReadPastedDateTime(const QString& text, const QLocale& locale = QLocale());

} // namespace velmor
