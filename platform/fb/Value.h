#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

#include <variant>

namespace fb {

// An exact decimal: raw * 10^scale (scale <= 0), as NUMERIC and DECIMAL columns
// hold it. NUMERIC(10,2) 12.34 is {1234, -2}.
struct Numeric
{
    qint64 raw = 0;
    int scale = 0;

    double toDouble() const;
    // Fixed-point text with -scale decimals and a full stop: "12.34", "-0.05".
    QString toString() const;
    bool operator==(const Numeric&) const = default;
};

// A typed value crossing the layer in either direction. 16-, 32- and 64-bit
// integers stay apart; texts are QString (WIN1251 on the wire); Bytes is a
// blob's or an OCTETS column's content. Timestamps are local date and time
// without a zone (QDateTime in Qt::LocalTime), as the databases keep them.
class Value
{
public:
    enum class Kind { Null, Int16, Int32, Int64, Numeric, Double, Bool, String, Date, Time,
                      Timestamp, Bytes };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(qint16 v) : m_data(v) {}
    Value(int v) : m_data(qint32(v)) {}
    Value(long v) : m_data(qint64(v)) {}
    Value(long long v) : m_data(qint64(v)) {}
    Value(unsigned v) : m_data(qint64(v)) {}
    Value(Numeric v) : m_data(v) {}
    Value(double v) : m_data(v) {}
    Value(bool v) : m_data(v) {}
    Value(const QString& v) : m_data(v) {}
    Value(const char* utf8) : m_data(QString::fromUtf8(utf8)) {}
    Value(QDate v) : m_data(v) {}
    Value(QTime v) : m_data(v) {}
    Value(const QDateTime& v) : m_data(v) {}
    Value(const QByteArray& v) : m_data(v) {}

    static Value numeric(qint64 raw, int scale) { return Value(Numeric{raw, scale}); }
    // QVariant mapping: invalid or null -> Null; bool, int, uint, qlonglong,
    // double, QString, QDate, QTime, QDateTime, QByteArray as themselves;
    // other types through their string conversion.
    static Value fromVariant(const QVariant& v);

    Kind kind() const { return static_cast<Kind>(m_data.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isInteger() const { return kind() == Kind::Int16 || kind() == Kind::Int32 || kind() == Kind::Int64; }

    // Conversions. A null converts to 0, "", an invalid date and so on; a text
    // that is not a number throws fb::Error (Usage) from the numeric ones.
    qint64 toInt64() const;
    int toInt() const;
    double toDouble() const;
    bool toBool() const;
    Numeric toNumeric() const;
    // Text form: numbers in C locale, dates "dd.MM.yyyy", times "hh:mm:ss",
    // timestamps "dd.MM.yyyy hh:mm:ss", bytes read as WIN1251.
    QString toString() const;
    QDate toDate() const;
    QTime toTime() const;
    QDateTime toDateTime() const;
    QByteArray toBytes() const; // texts as WIN1251 bytes
    // Null -> invalid QVariant; Int16/Int32 -> int; Int64 -> qlonglong;
    // Numeric -> double; the rest as themselves.
    QVariant toVariant() const;

    bool operator==(const Value& other) const { return m_data == other.m_data; }

private:
    std::variant<std::monostate, qint16, qint32, qint64, Numeric, double, bool, QString, QDate,
                 QTime, QDateTime, QByteArray>
        m_data;
};

// The SQL types of columns and parameters, as the engine describes them.
enum class SqlType { Text, VarText, SmallInt, Integer, BigInt, Float, Double, Date, Time,
                     Timestamp, Blob, Boolean, Array, Null, Unknown };

// A column of a result or a parameter of a statement, as described.
struct Column
{
    QString name;     // alias or field name, upper case as the engine gives it
    QString field;    // field name in its relation (empty for expressions)
    QString relation; // table or view (empty for expressions)
    SqlType type = SqlType::Unknown;
    int subType = 0;  // blob sub_type (1 text, 0 binary, -5 ...); character set of texts
    int scale = 0;    // <= 0 for NUMERIC/DECIMAL stored as integers
    int length = 0;   // bytes of the value (texts: in the connection's character set)
    bool nullable = true;

    bool isText() const { return type == SqlType::Text || type == SqlType::VarText; }
    bool isBlob() const { return type == SqlType::Blob; }
    bool isTextBlob() const { return type == SqlType::Blob && subType == 1; }
    bool isNumber() const
    {
        return type == SqlType::SmallInt || type == SqlType::Integer || type == SqlType::BigInt
            || type == SqlType::Float || type == SqlType::Double;
    }
};

// Date and time formats of the text forms.
QString formatDate(QDate d);
QString formatTime(QTime t);
QString formatDateTime(const QDateTime& dt);

} // namespace fb
