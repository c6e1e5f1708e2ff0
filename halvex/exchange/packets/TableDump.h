#pragma once

// Table dumps: one result set in a binary form of this system's own, as the
// data packets carry it. A dump holds a signature and a version, the
// description of its fields (name, SQL type, sub_type, character set,
// length, scale, nullability), the row count, then each row as a bitmap of
// Null flags followed by the values that are not Null. Values keep
// everything the database layer reads: texts with their trailing blanks,
// 64-bit integers, scaled numerics as their exact raw integers, dates, times
// and timestamps to the millisecond, doubles, text and binary blobs.
//
// A reader describes the dump against the columns of its own template (a
// "SELECT FIRST 0 ..." of the table) and refuses, before giving any row, a
// dump whose field count or whose fields' types and sizes differ, a dump of
// any other origin and a damaged one. It never allocates more than the bytes
// that are left to read.
//
// Layout (little-endian):
//   "KSTRVDMP" u16 version
//   u32 field count; per field: u16 name length, UTF-8 name, u8 type,
//     i16 sub_type, i16 character set, i32 length, i16 scale, u8 nullable
//   u32 row count; per row: ceil(fields / 8) bytes of Null flags (bit i of
//     byte i / 8 for field i), then each value that is not Null:
//     integers and scaled numerics i64; floating point f64; date i32 (Julian
//     day); time i32 (milliseconds of the day); timestamp both; boolean u8;
//     texts and blobs u32 length and bytes (texts as UTF-8, binary as is).

#include "platform/fb/Value.h"
#include "platform/os/Exceptions.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

namespace velmor {

// "Неверный формат таблицы " and the entry name.
class ETableFormat : public os::Exception
{
public:
    explicit ETableFormat(const QString& entryName);
    QString entryName() const { return m_entryName; }

private:
    QString m_entryName;
};

class TTableDumpWriter
{
public:
    // Columns of a type a dump cannot hold (arrays, unknown types) raise
    // os::Exception.
    explicit TTableDumpWriter(const QList<fb::Column>& fields);

    // One row, a value per field; a value of another kind is converted to
    // the field's type (fb::Error when it cannot be).
    void addRow(const fb::Value* values);
    void addRow(const std::vector<fb::Value>& values);
    qint64 rowCount() const { return m_rows; }
    // The finished dump; the writer is then spent.
    QByteArray finish();

private:
    void writeValue(const fb::Column& field, const fb::Value& value);

    QList<fb::Column> m_fields;
    QByteArray m_bytes;
    qsizetype m_countAt = 0;
    qint64 m_rows = 0;
};

class TTableDumpReader
{
public:
    // Checks the whole dump against the template's columns; ETableFormat with
    // the entry name for any difference or damage.
    TTableDumpReader(const QByteArray& dump, const QList<fb::Column>& templateColumns,
                     const QString& entryName);

    qint64 rowCount() const { return m_rows; }
    int fieldCount() const { return static_cast<int>(m_fields.size()); }
    // The next row into values (resized to the field count); false after the last.
    bool next(std::vector<fb::Value>& values);

private:
    struct Field
    {
        fb::SqlType type;
        int scale;
        bool textBytes; // a text or blob read back as bytes (binary blobs, OCTETS texts)
    };
    // Walks the rows without keeping them: only a dump whose every row is
    // whole is ever read.
    void checkRows(const QString& entryName) const;

    QByteArray m_dump;
    std::vector<Field> m_fields;
    qint64 m_rows = 0;
    qint64 m_read = 0;
    qsizetype m_rowsAt = 0;
    qsizetype m_pos = 0;
};

} // namespace velmor
