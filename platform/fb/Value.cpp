/*
 * Holds a typed value as one variant and converts it to other types, to display text and to and
 * from QVariant. fromVariant or a constructor picks the alternative, and the conversions then
 * branch on it by kind() or std::visit. Because kind() is just the variant's index, the order of
 * Kind in the header must match the order of the alternatives. Conversions lean on one another:
 * toInt64 serves as the fallback of the numeric ones, and toString feeds the parsing of texts and
 * bytes. A null gives an empty or zero result, while input that cannot be converted leaves through
 * notConvertible as a Usage error.
 */
#include "Value.h"

#include "Error.h"
#include "platform/os/Cp1251.h"

#include <cmath>

namespace fb {
namespace {

// Zero or a negative n skips the loop and gives 1, so a scale of 0 divides by one. The largest
// power that fits qint64 is 10^18.
qint64 pow10(int n)
{
    qint64 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// The nearest integer, halves away from zero, in integer arithmetic: a
// double holds only 15 to 17 of NUMERIC(18)'s 18 digits.
qint64 roundedToInteger(const Numeric& v)
{
    if (v.scale >= 0)
        return v.raw * pow10(v.scale);
    if (v.scale < -18) // beyond the engine's scales; 10^19 leaves qint64
        return qint64(std::llround(v.toDouble()));
    const qint64 divisor = pow10(-v.scale);
    // Division truncates toward zero and the remainder takes the sign of raw: {-1250, -2} gives
    // whole -12 and rest -50.
    const qint64 whole = v.raw / divisor;
    const qint64 rest = v.raw % divisor;
    // Same test as twice the rest reaching the divisor. For {-1250, -2}, 50 >= 100 - 50 holds and
    // the result is -13; for {1249, -2}, 49 >= 51 fails and it stays 12. The step's sign comes
    // from raw because whole may be 0, as in {-50, -2}, which gives -1.
    if ((rest < 0 ? -rest : rest) >= divisor - (rest < 0 ? -rest : rest))
        return whole + (v.raw < 0 ? -1 : 1);
    return whole;
}

// Being noreturn, it can end a lambda or a switch branch that owes a result without a dummy return
// after it.
[[noreturn]] void notConvertible(const QString& text, const char* what)
{
    throw Error(Error::Kind::Usage,
                QStringLiteral("\"%1\" is not a valid %2 value").arg(text, QLatin1String(what)));
}

// Merges the lambdas into one callable for std::visit. An exact parameter type wins overload
// resolution, so bool, qint16 and double each reach their own lambda; dropping one could let its
// value slip into another by implicit conversion.
template<class... Ts>
struct Overloaded : Ts...
{
    using Ts::operator()...;
};
// Deduces the base list from the lambdas, whose types cannot be written out.
template<class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

QString doubleText(double d)
{
    // 15 significant digits, like the old runtime's float-to-text, without
    // trailing zeros.
    return QString::number(d, 'g', 15);
}

} // namespace

// A raw beyond 2^53 may already be rounded by the cast, so exact work stays with raw and scale.
double Numeric::toDouble() const
{
    return static_cast<double>(raw) / static_cast<double>(pow10(-scale));
}

QString Numeric::toString() const
{
    if (scale >= 0)
        return QString::number(raw * pow10(scale));
    const qint64 div = pow10(-scale);
    const bool negative = raw < 0;
    // Negating in unsigned arithmetic also covers the lowest qint64, whose magnitude does not fit
    // the signed type.
    const quint64 absRaw = negative ? 0 - static_cast<quint64>(raw) : static_cast<quint64>(raw);
    const quint64 whole = absRaw / static_cast<quint64>(div);
    const quint64 frac = absRaw % static_cast<quint64>(div);
    // The sign is printed apart because whole may be 0, and the fraction is padded with zeros to
    // -scale digits. {-5, -2} has whole 0 and frac 5, giving "-0.05".
    return QStringLiteral("%1%2.%3")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(whole)
        .arg(frac, -scale, 10, QLatin1Char('0'));
}

QString formatDate(QDate d)
{
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

// Milliseconds are dropped, so a time written this way and parsed again comes back in whole
// seconds.
QString formatTime(QTime t)
{
    return t.toString(QStringLiteral("hh:mm:ss"));
}

QString formatDateTime(const QDateTime& dt)
{
    return formatDate(dt.date()) + QLatin1Char(' ') + formatTime(dt.time());
}

Value Value::fromVariant(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Bool: return Value(v.toBool());
    case QMetaType::Short: return Value(static_cast<qint16>(v.toInt()));
    case QMetaType::Int: return Value(v.toInt());
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::ULongLong: return Value(v.toLongLong());
    case QMetaType::Float:
    case QMetaType::Double: return Value(v.toDouble());
    case QMetaType::QDate: return Value(v.toDate());
    case QMetaType::QTime: return Value(v.toTime());
    case QMetaType::QDateTime: return Value(v.toDateTime());
    case QMetaType::QByteArray: return Value(v.toByteArray());
    case QMetaType::QString: return Value(v.toString());
    default:
        // Tried before the text fallback so that a held Numeric keeps its raw and scale. One that
        // left through toVariant is a double by then and comes back as Kind::Double.
        if (v.canConvert<Numeric>())
            return Value(v.value<Numeric>());
        return Value(v.toString());
    }
}

qint64 Value::toInt64() const
{
    return std::visit(Overloaded{
                          [](std::monostate) -> qint64 { return 0; },
                          [](qint16 v) -> qint64 { return v; },
                          [](qint32 v) -> qint64 { return v; },
                          [](qint64 v) -> qint64 { return v; },
                          [](const Numeric& v) -> qint64 { return roundedToInteger(v); },
                          [](double v) -> qint64 { return qint64(std::llround(v)); },
                          [](bool v) -> qint64 { return v ? 1 : 0; },
                          [](const QString& v) -> qint64 {
                              bool ok = false;
                              const QString t = v.trimmed();
                              // The whole trimmed text must be an integer: " 42 " gives 42, while
                              // "12.5" and an empty text throw.
                              const qint64 r = t.toLongLong(&ok);
                              if (!ok)
                                  notConvertible(v, "integer");
                              return r;
                          },
                          [](QDate v) -> qint64 { return v.toJulianDay(); },
                          [](QTime) -> qint64 { notConvertible(QStringLiteral("time"), "integer"); },
                          [](const QDateTime&) -> qint64 {
                              notConvertible(QStringLiteral("timestamp"), "integer");
                          },
                          [](const QByteArray& v) -> qint64 {
                              bool ok = false;
                              // The bytes are parsed as they are; decoding is needed just for the
                              // error message.
                              const qint64 r = v.trimmed().toLongLong(&ok);
                              if (!ok)
                                  notConvertible(os::fromCp1251(v), "integer");
                              return r;
                          },
                      },
                      m_data);
}

int Value::toInt() const
{
    return static_cast<int>(toInt64());
}

double Value::toDouble() const
{
    switch (kind()) {
    case Kind::Numeric: return std::get<Numeric>(m_data).toDouble();
    case Kind::Double: return std::get<double>(m_data);
    case Kind::String:
    case Kind::Bytes: {
        const QString t = toString().trimmed();
        bool ok = false;
        double d = t.toDouble(&ok);
        // The comma is replaced after the plain parse has failed, so "12,5" gives 12.5 and "1,234"
        // gives 1.234, not a thousand. With both signs, "1,234.5" becomes "1.234.5" and throws.
        if (!ok) // the suite's users type decimal commas
            d = QString(t).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!ok)
            notConvertible(t, "number");
        return d;
    }
    // Null gives 0, and a time or timestamp throws inside toInt64.
    default: return static_cast<double>(toInt64());
    }
}

bool Value::toBool() const
{
    switch (kind()) {
    case Kind::Null: return false;
    case Kind::Bool: return std::get<bool>(m_data);
    // Compared directly, since toInt64 would round 0.4 to 0 and make it false.
    case Kind::Double: return std::get<double>(m_data) != 0.0;
    case Kind::String: {
        const QString t = std::get<QString>(m_data).trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        // An empty text is settled here as false; toInt64 would throw for it.
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || t.isEmpty())
            return false;
        return toInt64() != 0;
    }
    default: return toInt64() != 0;
    }
}

Numeric Value::toNumeric() const
{
    switch (kind()) {
    case Kind::Numeric: return std::get<Numeric>(m_data);
    case Kind::Double:
    case Kind::String:
    case Kind::Bytes: {
        // Keep up to 4 decimals of a double or a text, enough for the money
        // and mark columns of the suite.
        const double d = toDouble();
        // Scaling by 10^4 and rounding fixes the scale at -4: 12.34567 becomes {123457, -4}, which
        // prints as "12.3457".
        return Numeric{qint64(std::llround(d * 10000.0)), -4};
    }
    // Scale 0 prints without a decimal point; a null becomes {0, 0}.
    default: return Numeric{toInt64(), 0};
    }
}

QString Value::toString() const
{
    // Null and an empty text both come out empty, so callers who must tell them apart need isNull.
    // A Numeric keeps its trailing zeros ({1250, -2} is "12.50") where a double gives "12.5".
    // Bools become "1" and "0", which toInt64 and toBool read back.
    return std::visit(Overloaded{
                          [](std::monostate) { return QString(); },
                          [](qint16 v) { return QString::number(v); },
                          [](qint32 v) { return QString::number(v); },
                          [](qint64 v) { return QString::number(v); },
                          [](const Numeric& v) { return v.toString(); },
                          [](double v) { return doubleText(v); },
                          [](bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); },
                          [](const QString& v) { return v; },
                          [](QDate v) { return formatDate(v); },
                          [](QTime v) { return formatTime(v); },
                          [](const QDateTime& v) { return formatDateTime(v); },
                          [](const QByteArray& v) { return os::fromCp1251(v); },
                      },
                      m_data);
}

QDate Value::toDate() const
{
    switch (kind()) {
    case Kind::Null: return {};
    case Kind::Date: return std::get<QDate>(m_data);
    case Kind::Timestamp: return std::get<QDateTime>(m_data).date();
    case Kind::String:
    case Kind::Bytes: {
        const QString t = toString().trimmed();
        // The first format that fits wins; "5.3.2024" falls through to the second. A text that
        // fits none, an empty one included, throws rather than giving the invalid date a null
        // does.
        for (const char* f : {"dd.MM.yyyy", "d.M.yyyy", "yyyy-MM-dd"}) {
            const QDate d = QDate::fromString(t, QLatin1String(f));
            if (d.isValid())
                return d;
        }
        notConvertible(t, "date");
    }
    default: notConvertible(toString(), "date");
    }
}

QTime Value::toTime() const
{
    switch (kind()) {
    case Kind::Null: return {};
    case Kind::Time: return std::get<QTime>(m_data);
    case Kind::Timestamp: return std::get<QDateTime>(m_data).time();
    case Kind::String:
    case Kind::Bytes: {
        const QString t = toString().trimmed();
        // Two-digit hours come before one-digit ones, so "9:05" is taken by "h:mm".
        for (const char* f : {"hh:mm:ss", "h:mm:ss", "hh:mm", "h:mm", "hh:mm:ss.zzz"}) {
            const QTime v = QTime::fromString(t, QLatin1String(f));
            if (v.isValid())
                return v;
        }
        notConvertible(t, "time");
    }
    default: notConvertible(toString(), "time");
    }
}

QDateTime Value::toDateTime() const
{
    switch (kind()) {
    case Kind::Null: return {};
    case Kind::Timestamp: return std::get<QDateTime>(m_data);
    case Kind::Date: return QDateTime(std::get<QDate>(m_data), QTime(0, 0));
    case Kind::String:
    case Kind::Bytes: {
        const QString t = toString().trimmed();
        for (const char* f : {"dd.MM.yyyy hh:mm:ss", "dd.MM.yyyy h:mm:ss", "dd.MM.yyyy hh:mm",
                              "yyyy-MM-dd hh:mm:ss", "yyyy-MM-ddThh:mm:ss"}) {
            const QDateTime v = QDateTime::fromString(t, QLatin1String(f));
            if (v.isValid())
                return v;
        }
        // A text with no time part still counts, at midnight: "05.03.2024" becomes 05.03.2024
        // 00:00:00. If toDate cannot read it either, the error speaks of a date, not a timestamp.
        return QDateTime(toDate(), QTime(0, 0));
    }
    default: notConvertible(toString(), "timestamp");
    }
}

QByteArray Value::toBytes() const
{
    switch (kind()) {
    case Kind::Null: return {};
    // Returned untouched, so binary content never passes through a text decoding; other kinds are
    // encoded from their text form.
    case Kind::Bytes: return std::get<QByteArray>(m_data);
    default: return os::toCp1251(toString());
    }
}

QVariant Value::toVariant() const
{
    // Narrower than Value: Int16 widens to int, and a Numeric with more digits than a double holds
    // loses the last ones.
    return std::visit(Overloaded{
                          [](std::monostate) { return QVariant(); },
                          [](qint16 v) { return QVariant(int(v)); },
                          [](qint32 v) { return QVariant(int(v)); },
                          [](qint64 v) { return QVariant(qlonglong(v)); },
                          [](const Numeric& v) { return QVariant(v.toDouble()); },
                          [](double v) { return QVariant(v); },
                          [](bool v) { return QVariant(v); },
                          [](const QString& v) { return QVariant(v); },
                          [](QDate v) { return QVariant(v); },
                          [](QTime v) { return QVariant(v); },
                          [](const QDateTime& v) { return QVariant(v); },
                          [](const QByteArray& v) { return QVariant(v); },
                      },
                      m_data);
}

} // namespace fb
