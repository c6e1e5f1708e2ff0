/*
 * Puts the corners of a cell rectangle in order, tests rectangles for containment and overlap,
 * hashes cell formats, and sorts QVariants into the model's value kinds. normalizedValue asks
 * valueKind for the kind first and converts by it, so a type moved to another kind there is also
 * stored differently. The functions keep no state.
 */
#include "CellTypes.h"

#include <QDate>
#include <QDateTime>
#include <QHashFunctions>
#include <QTime>

#include <algorithm>

namespace office {

CellRange::CellRange(int c1, int r1, int c2, int r2)
    : col1(std::min(c1, c2)), row1(std::min(r1, r2)), col2(std::max(c1, c2)), row2(std::max(r1, r2))
{
}

bool CellRange::contains(const CellRange& r) const
{
    return r.col1 >= col1 && r.col2 <= col2 && r.row1 >= row1 && r.row2 <= row2;
}

bool CellRange::intersects(const CellRange& r) const
{
    // Both ends belong to a range, so one shared column and row is enough: columns 1 to 3 and 3 to
    // 5 meet in column 3, while 1 to 3 and 4 to 5 do not.
    return r.col1 <= col2 && r.col2 >= col1 && r.row1 <= row2 && r.row2 >= row1;
}

namespace {

size_t colorKey(const QColor& c)
{
    // An invalid colour gets 2^32, one past the largest 32-bit rgba value, which keeps "no colour"
    // apart from transparent black where size_t has 64 bits.
    return c.isValid() ? size_t(c.rgba()) : size_t(0x1'0000'0000ULL);
}

size_t borderKey(const BorderLine& b)
{
    return size_t(b.width) * 31 + colorKey(b.color);
}

} // namespace

size_t qHash(const CellFormat& f, size_t seed)
{
    return qHashMulti(seed, f.fontName, f.fontSize, f.bold, f.italic, f.strikeThrough,
                      colorKey(f.color), colorKey(f.fillColor), int(f.hAlign), int(f.vAlign),
                      f.wrap, borderKey(f.left), borderKey(f.top), borderKey(f.right),
                      borderKey(f.bottom), f.numberFormat);
}

ValueKind valueKind(const QVariant& v)
{
    if (!v.isValid() || v.typeId() == QMetaType::Nullptr)
        return ValueKind::Empty;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return ValueKind::Boolean;
    case QMetaType::QDate:
        return ValueKind::Date;
    case QMetaType::QDateTime:
        return ValueKind::DateTime;
    case QMetaType::QTime:
        return ValueKind::Time;
    case QMetaType::QString:
    case QMetaType::QChar:
    case QMetaType::QByteArray:
        return ValueKind::Text;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
        return ValueKind::Number;
    default:
        return ValueKind::Text;
    }
}

QVariant normalizedValue(const QVariant& v)
{
    switch (valueKind(v)) {
    case ValueKind::Empty:
        return {};
    case ValueKind::Number:
        return v.typeId() == QMetaType::Double ? v : QVariant(v.toDouble());
    case ValueKind::Text: {
        if (v.typeId() == QMetaType::QString) {
            // An empty text becomes an invalid QVariant, so Cell::hasContent() does not count it.
            if (v.toString().isEmpty())
                return {};
            return v;
        }
        const QString s = v.toString();
        return s.isEmpty() ? QVariant() : QVariant(s);
    }
    default:
        return v;
    }
}

} // namespace office
