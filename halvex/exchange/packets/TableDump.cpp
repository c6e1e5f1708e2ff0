/*
 * Turns database rows into a little-endian byte dump and back. The writer puts down a signature, a
 * version and the column descriptions when it is made, appends one row per addRow(), and fills in
 * the row count in finish(). The reader compares the descriptions with the template's columns and
 * walks all the rows before its constructor returns, which is why next() can decode without
 * testing bounds. Writer, checkRows() and next() must agree on the order and width of each value:
 * a change to one needs the same change in the other two.
 */
#include "TableDump.h"

#include "platform/fb/Error.h"

#include <QtEndian>

#include <cstring>
#include <limits>

namespace velmor {

namespace {

// Exactly eight characters with no terminating zero, so sizeof gives the length to write and
// compare.
constexpr char kSignature[8] = {'K', 'S', 'T', 'R', 'V', 'D', 'M', 'P'};
// The reader accepts this number alone, so raising it makes dumps written earlier unreadable.
constexpr quint16 kVersion = 1;
// 86 400 000; a stored time of day must lie from 0 to 86 399 999.
constexpr int kMsecsPerDay = 24 * 60 * 60 * 1000;

// The type codes of the format, apart from the layer's enumeration so that
// a change there cannot change the files.
int typeCode(fb::SqlType type)
{
    switch (type) {
    case fb::SqlType::Text: return 1;
    case fb::SqlType::VarText: return 2;
    case fb::SqlType::SmallInt: return 3;
    case fb::SqlType::Integer: return 4;
    case fb::SqlType::BigInt: return 5;
    case fb::SqlType::Float: return 6;
    case fb::SqlType::Double: return 7;
    case fb::SqlType::Date: return 8;
    case fb::SqlType::Time: return 9;
    case fb::SqlType::Timestamp: return 10;
    case fb::SqlType::Blob: return 11;
    case fb::SqlType::Boolean: return 12;
    // Zero marks a type the format cannot carry: the writer's constructor throws on it, and
    // typeOfCode() rejects it.
    default: return 0;
    }
}

bool typeOfCode(int code, fb::SqlType& type)
{
    // The order must mirror typeCode(), since the code less one is the index: code 8 picks
    // types[7], Date.
    static const fb::SqlType types[] = {fb::SqlType::Text,     fb::SqlType::VarText, fb::SqlType::SmallInt,
                                        fb::SqlType::Integer,  fb::SqlType::BigInt,  fb::SqlType::Float,
                                        fb::SqlType::Double,   fb::SqlType::Date,    fb::SqlType::Time,
                                        fb::SqlType::Timestamp, fb::SqlType::Blob,   fb::SqlType::Boolean};
    if (code < 1 || code > 12)
        return false;
    type = types[code - 1];
    return true;
}

// Firebird's character set OCTETS, raw bytes with no text encoding.
constexpr int kCharsetOctets = 1;

// Firebird keeps the character set in the low byte of a text column's subtype and the collation in
// the high byte. The mask drops the collation, so 0x0104 gives 4 and columns that differ only in
// collation still match.
int charsetOf(const fb::Column& c) { return c.isText() ? (c.subType & 0xFF) : 0; }
// Other types give 0, so the subtype by which Firebird tells NUMERIC from DECIMAL is neither
// stored nor compared.
int blobSubTypeOf(const fb::Column& c) { return c.isBlob() ? c.subType : 0; }

// Texts and blobs whose values the layer gives as bytes.
bool holdsBytes(fb::SqlType type, int subType, int charset)
{
    // Firebird's blob subtype 1 is text; blobs of other subtypes are kept as bytes, so no
    // conversion to or from UTF-8 can alter them.
    if (type == fb::SqlType::Blob)
        return subType != 1;
    return charset == kCharsetOctets;
}

// Null, or a date or time that is not valid (as the layer binds it).
bool isNullFor(const fb::Column& c, const fb::Value& v)
{
    if (v.isNull())
        return true;
    switch (c.type) {
    case fb::SqlType::Date: return !v.toDate().isValid();
    case fb::SqlType::Time: return !v.toTime().isValid();
    case fb::SqlType::Timestamp: return !v.toDateTime().isValid();
    default: return false;
    }
}

// Fixes the byte order, so a dump reads the same on a machine of either endianness.
template <typename T> void put(QByteArray& out, T value)
{
    const T le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&le), sizeof le);
}

// The 32-bit length in front lets the reader find the end of a value without a terminator, so zero
// bytes may occur inside it.
void putBytes(QByteArray& out, const QByteArray& bytes)
{
    put<quint32>(out, static_cast<quint32>(bytes.size()));
    out.append(bytes);
}

// Reads from a dump, refusing to pass its end.
class Cursor
{
public:
    // Keeps a bare pointer into the array, which must outlive the cursor and not be modified
    // meanwhile.
    Cursor(const QByteArray& bytes, qsizetype pos) : m_data(bytes.constData()), m_size(bytes.size()), m_pos(pos) {}

    qsizetype pos() const { return m_pos; }
    qsizetype left() const { return m_size - m_pos; }
    // Takes a 64-bit count so that a 32-bit length from the dump arrives without turning negative,
    // and compares it with what is left rather than adding it to the position, which could
    // overflow.
    bool has(qint64 n) const { return n >= 0 && n <= left(); }

    // On failure the value and the position stay as they were. The bytes are copied out with
    // memcpy because a value may start at an unaligned address.
    template <typename T> bool get(T& value)
    {
        if (!has(sizeof(T)))
            return false;
        T raw;
        std::memcpy(&raw, m_data + m_pos, sizeof raw);
        value = qFromLittleEndian(raw);
        m_pos += sizeof raw;
        return true;
    }
    bool skip(qint64 n)
    {
        if (!has(n))
            return false;
        m_pos += static_cast<qsizetype>(n);
        return true;
    }
    const char* here() const { return m_data + m_pos; }

private:
    const char* m_data;
    qsizetype m_size;
    qsizetype m_pos;
};

// One bit a field, rounded up to whole bytes: 8 fields take 1 byte, 11 take 18 / 8 = 2.
qsizetype flagBytes(qsizetype fields) { return (fields + 7) / 8; }

} // namespace

ETableFormat::ETableFormat(const QString& entryName)
    : os::Exception(QStringLiteral("Неверный формат таблицы ") + entryName), m_entryName(entryName)
{
}

// ---- writing ----

TTableDumpWriter::TTableDumpWriter(const QList<fb::Column>& fields) : m_fields(fields)
{
    m_bytes.append(kSignature, sizeof kSignature);
    put<quint16>(m_bytes, kVersion);
    put<quint32>(m_bytes, static_cast<quint32>(fields.size()));
    for (const fb::Column& c : fields) {
        const int code = typeCode(c.type);
        if (code == 0)
            throw os::Exception(QStringLiteral("Столбец %1 имеет тип, который нельзя выгрузить.").arg(c.name));
        const QByteArray name = c.name.toUtf8();
        put<quint16>(m_bytes, static_cast<quint16>(name.size()));
        m_bytes.append(name);
        put<quint8>(m_bytes, static_cast<quint8>(code));
        put<qint16>(m_bytes, static_cast<qint16>(blobSubTypeOf(c)));
        put<qint16>(m_bytes, static_cast<qint16>(charsetOf(c)));
        put<qint32>(m_bytes, c.length);
        put<qint16>(m_bytes, static_cast<qint16>(c.scale));
        put<quint8>(m_bytes, c.nullable ? 1 : 0);
    }
    // The number of rows is not known yet: a zero holds the place, and finish() overwrites it
    // here.
    m_countAt = m_bytes.size();
    put<quint32>(m_bytes, 0);
}

void TTableDumpWriter::addRow(const std::vector<fb::Value>& values)
{
    // The overload below gets a bare pointer and cannot make this check, so its callers must
    // supply one value for each column.
    if (static_cast<qsizetype>(values.size()) != m_fields.size())
        throw os::Exception(QStringLiteral("Строка таблицы содержит %1 значений вместо %2.")
                                .arg(values.size())
                                .arg(m_fields.size()));
    addRow(values.data());
}

void TTableDumpWriter::addRow(const fb::Value* values)
{
    // The count is stored in 32 bits, and one more row would not fit in it.
    if (m_rows == std::numeric_limits<quint32>::max())
        throw os::Exception(QStringLiteral("Слишком много строк в таблице."));
    const qsizetype n = m_fields.size();
    // An offset, not a pointer, because appending may move the buffer.
    const qsizetype flagsAt = m_bytes.size();
    m_bytes.append(flagBytes(n), '\0');
    // Flags for the whole row come before its values. Field 10 sets bit 2 of the second flag byte,
    // since 10 / 8 = 1 and 10 % 8 = 2.
    for (qsizetype i = 0; i < n; ++i) {
        if (isNullFor(m_fields[i], values[i]))
            m_bytes[flagsAt + i / 8] = static_cast<char>(m_bytes[flagsAt + i / 8] | (1 << (i % 8)));
    }
    // Reads the flags back instead of judging the values again, so flags and stored values cannot
    // disagree. A Null takes no space beyond its bit.
    for (qsizetype i = 0; i < n; ++i) {
        if (!(m_bytes[flagsAt + i / 8] & (1 << (i % 8))))
            writeValue(m_fields[i], values[i]);
    }
    ++m_rows;
}

void TTableDumpWriter::writeValue(const fb::Column& c, const fb::Value& v)
{
    switch (c.type) {
    case fb::SqlType::SmallInt:
    case fb::SqlType::Integer:
    case fb::SqlType::BigInt: {
        if (c.scale >= 0) {
            put<qint64>(m_bytes, v.toInt64());
            return;
        }
        // Scales are negative powers of ten. For a column of scale -2, 1.5 held as 15 with scale
        // -1 becomes 150, while 1.239 held as 1239 with scale -3 becomes 123: surplus digits are
        // cut off, not rounded. The raw number is stored without its scale, which the reader takes
        // from the header.
        fb::Numeric n = v.toNumeric();
        // A value of another scale is brought to the column's.
        while (n.scale > c.scale) {
            n.raw *= 10;
            --n.scale;
        }
        while (n.scale < c.scale) {
            n.raw /= 10;
            ++n.scale;
        }
        put<qint64>(m_bytes, n.raw);
        return;
    }
    case fb::SqlType::Float:
    case fb::SqlType::Double: {
        // Float columns are widened to a double too, so both types take eight bytes. The bit
        // pattern is copied whole, and no decimal conversion can change the value.
        const double d = v.toDouble();
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        put<quint64>(m_bytes, bits);
        return;
    }
    // The Julian day number, which QDate::fromJulianDay() turns back into the same date.
    case fb::SqlType::Date: put<qint32>(m_bytes, static_cast<qint32>(v.toDate().toJulianDay())); return;
    case fb::SqlType::Time: put<qint32>(m_bytes, v.toTime().msecsSinceStartOfDay()); return;
    case fb::SqlType::Timestamp: {
        const QDateTime dt = v.toDateTime();
        put<qint32>(m_bytes, static_cast<qint32>(dt.date().toJulianDay()));
        put<qint32>(m_bytes, dt.time().msecsSinceStartOfDay());
        return;
    }
    case fb::SqlType::Boolean: put<quint8>(m_bytes, v.toBool() ? 1 : 0); return;
    case fb::SqlType::Text:
    case fb::SqlType::VarText:
    case fb::SqlType::Blob:
        // A byte column may still be given a string value; its UTF-8 form is then what gets
        // stored.
        if (holdsBytes(c.type, blobSubTypeOf(c), charsetOf(c)))
            putBytes(m_bytes, v.kind() == fb::Value::Kind::String ? v.toString().toUtf8() : v.toBytes());
        else
            putBytes(m_bytes, v.toString().toUtf8());
        return;
    default: return; // refused when the writer was made
    }
}

// Puts the final count into the place kept by the constructor, then moves the buffer out. The
// writer is spent afterwards: no row may be added and finish() may not be called again.
QByteArray TTableDumpWriter::finish()
{
    const quint32 le = qToLittleEndian(static_cast<quint32>(m_rows));
    std::memcpy(m_bytes.data() + m_countAt, &le, sizeof le);
    return std::move(m_bytes);
}

// ---- reading ----

TTableDumpReader::TTableDumpReader(const QByteArray& dump, const QList<fb::Column>& templateColumns,
                                   const QString& entryName)
    : m_dump(dump)
{
    const auto refuse = [&entryName]() { throw ETableFormat(entryName); };
    // The size is tested first so that the comparison cannot read past the end of a short dump.
    if (m_dump.size() < qsizetype(sizeof kSignature)
        || std::memcmp(m_dump.constData(), kSignature, sizeof kSignature) != 0)
        refuse();
    Cursor in(m_dump, sizeof kSignature);
    quint16 version = 0;
    quint32 fieldCount = 0;
    if (!in.get(version) || version != kVersion || !in.get(fieldCount))
        refuse();
    // Requiring at least one field also ensures that a row has a flag byte, which checkRows()
    // relies on when it looks at the last one.
    if (fieldCount == 0 || fieldCount != static_cast<quint32>(templateColumns.size()))
        refuse();
    m_fields.reserve(fieldCount);
    for (const fb::Column& expected : templateColumns) {
        quint16 nameLength = 0;
        quint8 code = 0, nullable = 0;
        qint16 subType = 0, charset = 0, scale = 0;
        qint32 length = 0;
        fb::SqlType type;
        // The column name is skipped, not compared: columns are matched by position, so a renamed
        // one still loads. The nullable mark must be 0 or 1 but is not held against the template
        // either.
        if (!in.get(nameLength) || !in.skip(nameLength) || !in.get(code) || !in.get(subType)
            || !in.get(charset) || !in.get(length) || !in.get(scale) || !in.get(nullable))
            refuse();
        if (!typeOfCode(code, type) || nullable > 1)
            refuse();
        // Type, length, scale, subtype and character set must all agree; a text column widened
        // from 50 to 100 bytes in the database, for instance, refuses dumps made before the
        // change.
        if (type != expected.type || length != expected.length || scale != expected.scale
            || subType != blobSubTypeOf(expected) || charset != charsetOf(expected))
            refuse();
        // Keeps just what next() needs to decode a value, so the template is not consulted again.
        m_fields.push_back({type, scale, holdsBytes(type, subType, charset)});
    }
    quint32 rows = 0;
    if (!in.get(rows))
        refuse();
    // Every row takes at least its Null flags.
    if (qint64(rows) * flagBytes(fieldCount) > in.left())
        refuse();
    m_rows = rows;
    m_rowsAt = in.pos();
    m_pos = m_rowsAt;
    // Done before any row is handed out, so damage in the last row is found before a caller has
    // acted on the first.
    checkRows(entryName);
}

void TTableDumpReader::checkRows(const QString& entryName) const
{
    const auto refuse = [&entryName]() { throw ETableFormat(entryName); };
    const qsizetype n = static_cast<qsizetype>(m_fields.size());
    const qsizetype flags = flagBytes(n);
    // Bits of the last flag byte that belong to no field must be zero. With 11 fields three bits
    // are in use and the mask is 0xF8; with a multiple of 8 no bit is spare and the mask is 0.
    const unsigned char unusedBits = n % 8 ? static_cast<unsigned char>(0xFF << (n % 8)) : 0;
    Cursor in(m_dump, m_rowsAt);
    for (qint64 r = 0; r < m_rows; ++r) {
        if (!in.has(flags))
            refuse();
        const auto* nulls = reinterpret_cast<const unsigned char*>(in.here());
        if (nulls[flags - 1] & unusedBits)
            refuse();
        in.skip(flags);
        for (qsizetype i = 0; i < n; ++i) {
            if (nulls[i / 8] & (1 << (i % 8)))
                continue;
            switch (m_fields[static_cast<size_t>(i)].type) {
            case fb::SqlType::SmallInt:
            case fb::SqlType::Integer:
            case fb::SqlType::BigInt:
            case fb::SqlType::Float:
            case fb::SqlType::Double:
                // Integers of each size and floating-point numbers alike are stored in eight
                // bytes.
                if (!in.skip(8))
                    refuse();
                break;
            case fb::SqlType::Date: {
                qint32 day;
                if (!in.get(day) || !QDate::fromJulianDay(day).isValid())
                    refuse();
                break;
            }
            case fb::SqlType::Time: {
                qint32 ms;
                if (!in.get(ms) || ms < 0 || ms >= kMsecsPerDay)
                    refuse();
                break;
            }
            case fb::SqlType::Timestamp: {
                qint32 day, ms;
                if (!in.get(day) || !in.get(ms) || !QDate::fromJulianDay(day).isValid() || ms < 0
                    || ms >= kMsecsPerDay)
                    refuse();
                break;
            }
            case fb::SqlType::Boolean: {
                quint8 b;
                if (!in.get(b) || b > 1)
                    refuse();
                break;
            }
            // Texts and blobs: the stated length must fit in what is left of the dump, or the
            // reader would run past its end.
            default: {
                quint32 length;
                if (!in.get(length) || !in.skip(length))
                    refuse();
                break;
            }
            }
        }
    }
    // Bytes after the last row mean that the row count and the contents disagree.
    if (in.left() != 0)
        refuse();
}

// Decodes the row at m_pos and moves on to the next. After the last row it returns false and
// leaves the caller's values untouched.
bool TTableDumpReader::next(std::vector<fb::Value>& values)
{
    if (m_read >= m_rows)
        return false;
    const size_t n = m_fields.size();
    values.resize(n);
    Cursor in(m_dump, m_pos);
    const auto* nulls = reinterpret_cast<const unsigned char*>(in.here());
    in.skip(flagBytes(static_cast<qsizetype>(n)));
    for (size_t i = 0; i < n; ++i) {
        fb::Value& v = values[i];
        if (nulls[i / 8] & (1 << (i % 8))) {
            // The caller may pass the same vector for each row, so a value left from the previous
            // one has to be cleared.
            v = fb::Value();
            continue;
        }
        const Field& f = m_fields[i];
        switch (f.type) {
        case fb::SqlType::SmallInt:
        case fb::SqlType::Integer:
        case fb::SqlType::BigInt: {
            qint64 x = 0;
            // The results of get() and skip() are ignored in this method because checkRows() has
            // already walked the same bytes with the same widths.
            in.get(x);
            // The value in the kind the layer reads for such a column.
            if (f.scale < 0)
                v = fb::Value::numeric(x, f.scale);
            else if (f.type == fb::SqlType::SmallInt)
                v = fb::Value(static_cast<qint16>(x));
            else if (f.type == fb::SqlType::Integer)
                v = fb::Value(static_cast<int>(x));
            else
                v = fb::Value(static_cast<long long>(x));
            break;
        }
        case fb::SqlType::Float:
        case fb::SqlType::Double: {
            quint64 bits = 0;
            in.get(bits);
            double d;
            std::memcpy(&d, &bits, sizeof d);
            v = fb::Value(d);
            break;
        }
        case fb::SqlType::Date: {
            qint32 day = 0;
            in.get(day);
            v = fb::Value(QDate::fromJulianDay(day));
            break;
        }
        case fb::SqlType::Time: {
            qint32 ms = 0;
            in.get(ms);
            v = fb::Value(QTime::fromMSecsSinceStartOfDay(ms));
            break;
        }
        case fb::SqlType::Timestamp: {
            qint32 day = 0, ms = 0;
            in.get(day);
            in.get(ms);
            v = fb::Value(QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(ms)));
            break;
        }
        case fb::SqlType::Boolean: {
            quint8 b = 0;
            in.get(b);
            v = fb::Value(b != 0);
            break;
        }
        default: {
            quint32 length = 0;
            in.get(length);
            // Both forms copy the bytes, so the value does not depend on the dump staying alive.
            // The cursor moves on only after the copy, since here() must still point at the start.
            if (f.textBytes)
                v = fb::Value(QByteArray(in.here(), static_cast<qsizetype>(length)));
            else
                v = fb::Value(QString::fromUtf8(in.here(), static_cast<qsizetype>(length)));
            in.skip(length);
            break;
        }
        }
    }
    // Saved once the row is complete; the next call starts from here.
    m_pos = in.pos();
    ++m_read;
    return true;
}

} // namespace velmor
