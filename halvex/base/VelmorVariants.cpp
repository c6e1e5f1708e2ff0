/*
 * Sorts QVariants by their stored type into Unassigned, Null, numbers, texts, Booleans, dates and
 * bytes, and builds key texts, conversion to double and equality on that. VarEquals settles Nulls,
 * Unassigneds, text pairs, integer pairs and byte arrays itself and hands the rest to VarToDouble,
 * which raises EVariantTypeCastError for what it cannot read as a number. The order of the tests
 * in VarEquals matters, because later branches rely on earlier ones having taken their cases.
 */
#include "VelmorVariants.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>

namespace velmor {

namespace {

const char* typeName(const QVariant& v)
{
    switch (v.userType()) {
    case QMetaType::QString:
        return "String";
    case QMetaType::Bool:
        return "Boolean";
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::QTime:
        return "Date";
    case QMetaType::QByteArray:
        return "Array";
    default:
        return v.typeName() ? v.typeName() : "Empty";
    }
}

[[noreturn]] void castError(const QVariant& from, const char* to)
{
    throw EVariantTypeCastError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                                    .arg(QLatin1String(typeName(from)), QLatin1String(to)));
}

// Days since 30.12.1899 with the time as the fraction, as the framework's
// date values compare with numbers.
double dateNumber(const QVariant& v)
{
    // Day 0 is 30.12.1899, so 31.12.1899 12:00 gives 1 + 43200000 / 86400000 = 1.5.
    static const QDate epoch(1899, 12, 30);
    if (v.userType() == QMetaType::QDate)
        return double(epoch.daysTo(v.toDate()));
    // A time alone has no day part: 06:00 gives 0.25.
    if (v.userType() == QMetaType::QTime)
        return v.toTime().msecsSinceStartOfDay() / 86400000.0;
    const QDateTime dt = v.toDateTime();
    return double(epoch.daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

bool isDate(const QVariant& v)
{
    const int t = v.userType();
    return t == QMetaType::QDate || t == QMetaType::QDateTime || t == QMetaType::QTime;
}

double textNumber(const QVariant& text)
{
    bool ok = false;
    const double d = text.toString().trimmed().toDouble(&ok);
    if (!ok)
        castError(text, "Double");
    return d;
}

} // namespace

QVariant VarNull()
{
    return QVariant::fromValue(nullptr);
}

bool VarIsNull(const QVariant& v)
{
    // Goes by the type and not by QVariant::isNull(), which is also true for an invalid QVariant.
    return v.userType() == QMetaType::Nullptr;
}

bool VarIsEmpty(const QVariant& v)
{
    return !v.isValid();
}

bool VarIsNullOrEmpty(const QVariant& v)
{
    return VarIsNull(v) || VarIsEmpty(v);
}

bool VarIsInteger(const QVariant& v)
{
    switch (v.userType()) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool VarIsNumber(const QVariant& v)
{
    const int t = v.userType();
    return VarIsInteger(v) || t == QMetaType::Double || t == QMetaType::Float;
}

bool VarIsText(const QVariant& v)
{
    return v.userType() == QMetaType::QString;
}

QString VarKeyText(const QVariant& v)
{
    if (VarIsNullOrEmpty(v))
        return {};
    switch (v.userType()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen digits drop binary noise: 0.1 + 0.2 gives "0.3", and 5.0 gives "5", the same key
        // as the integer 5.
        return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    default:
        if (VarIsInteger(v))
            return QString::number(v.toLongLong());
        return v.toString();
    }
}

double VarToDouble(const QVariant& v)
{
    if (VarIsNullOrEmpty(v))
        return 0;
    if (VarIsNumber(v))
        return v.toDouble();
    // True counts as -1, so VarEquals finds it equal to -1 and not to 1.
    if (v.userType() == QMetaType::Bool)
        return v.toBool() ? -1 : 0;
    if (isDate(v))
        return dateNumber(v);
    if (VarIsText(v))
        return textNumber(v);
    // Byte arrays and other unlisted types end here; castError never returns, so no value is
    // needed after it.
    castError(v, "Double");
}

bool VarEquals(const QVariant& a, const QVariant& b)
{
    // Must come first: VarToDouble reads Null as 0, and a Null would then equal 0.
    if (VarIsNull(a) || VarIsNull(b))
        return VarIsNull(a) && VarIsNull(b);
    if (VarIsEmpty(a) && VarIsEmpty(b))
        return true;
    // Unassigned equals "" but not the text "0", while False and the integer 0 equal it through
    // VarToDouble.
    if (VarIsEmpty(a) || VarIsEmpty(b)) {
        const QVariant& other = VarIsEmpty(a) ? b : a;
        if (VarIsText(other))
            return other.toString().isEmpty();
        return VarToDouble(other) == 0;
    }
    if (VarIsText(a) && VarIsText(b))
        return a.toString() == b.toString();
    // Compared as 64-bit integers because a double holds 53 bits: 9007199254740993 and
    // 9007199254740992 would be equal as doubles.
    if (VarIsInteger(a) && VarIsInteger(b))
        return a.toLongLong() == b.toLongLong();
    if (a.userType() == QMetaType::QByteArray || b.userType() == QMetaType::QByteArray)
        return a.userType() == b.userType() && a.toByteArray() == b.toByteArray();
    // a number, a date or a Boolean against anything: by value
    return VarToDouble(a) == VarToDouble(b);
}

} // namespace velmor
