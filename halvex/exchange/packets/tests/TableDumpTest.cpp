#include "halvex/exchange/packets/PacketLoader.h"
#include "halvex/exchange/packets/TableDump.h"

#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "testsupport/TempDatabase.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <cstring>

using velmor::ETableFormat;
using velmor::TTableDumpReader;
using velmor::TTableDumpWriter;

namespace {

fb::Column column(const char* name, fb::SqlType type, int length, int scale = 0, int subType = 0)
{
    fb::Column c;
    c.name = QString::fromLatin1(name);
    c.type = type;
    c.length = length;
    c.scale = scale;
    c.subType = subType;
    return c;
}

// The columns of VALS as the engine describes them on a WIN1251 connection.
QList<fb::Column> valsColumns()
{
    return {column("PARAM_ID", fb::SqlType::BigInt, 8), column("OBJ_ID", fb::SqlType::BigInt, 8),
            column("USER_ID", fb::SqlType::BigInt, 8), column("IS_REPL", fb::SqlType::SmallInt, 2),
            column("IS_DEL", fb::SqlType::SmallInt, 2), column("VAL", fb::SqlType::VarText, 4000, 0, 52)};
}

QByteArray valsDump(int rows)
{
    TTableDumpWriter w(valsColumns());
    for (int i = 0; i < rows; ++i)
        w.addRow(std::vector<fb::Value>{qint64(3100 + i), qint64(4294967301LL), nullptr, qint16(0), qint16(i % 2),
                                        QStringLiteral("Значение %1  ").arg(i)});
    return w.finish();
}

std::vector<std::vector<fb::Value>> readAll(TTableDumpReader& r)
{
    std::vector<std::vector<fb::Value>> rows;
    std::vector<fb::Value> row;
    while (r.next(row))
        rows.push_back(row);
    return rows;
}

void expectRefused(const QByteArray& dump, const QList<fb::Column>& templ)
{
    try {
        TTableDumpReader r(dump, templ, QStringLiteral("VALS.TBL"));
        ADD_FAILURE() << "the dump was accepted with " << r.rowCount() << " rows";
    } catch (const ETableFormat& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Неверный формат таблицы VALS.TBL"));
    }
}

// Every type the database layer reads, with NULLs, the awkward values of
// each and Cyrillic, dumped from a real result set and read back against
// the template of the same table: the values come back as the layer read them.
TEST(TableDump, EveryColumnTypeRoundTripsAsTheLayerReadsIt)
{
    testsupport::TempDatabase tmp(QStringLiteral(
        "CREATE TABLE T (ID BIGINT NOT NULL, S SMALLINT, I INTEGER, N2 NUMERIC(4,2), N9 NUMERIC(9,3), "
        "N18 NUMERIC(18,4), F FLOAT, D DOUBLE PRECISION, DT DATE, TM TIME, TS TIMESTAMP, B BOOLEAN, "
        "C CHAR(10), V VARCHAR(40), O VARCHAR(8) CHARACTER SET OCTETS, TB BLOB SUB_TYPE 1, BB BLOB SUB_TYPE 0);"));
    auto db = tmp.connect();
    fb::Transaction tr(*db);
    tr.start();
    fb::Query ins(tr, QStringLiteral("INSERT INTO T VALUES (:ID, :S, :I, :N2, :N9, :N18, :F, :D, :DT, :TM, :TS, :B, "
                                     ":C, :V, :O, :TB, :BB)"));
    QByteArray binary;
    for (int i = 0; i < 256; ++i)
        binary.append(static_cast<char>(i));
    ins.setParams(fb::Params{{"ID", qint64(9223372036854775807LL)},
                             {"S", qint16(-32768)},
                             {"I", -2147483647},
                             {"N2", fb::Value::numeric(-9999, -2)},
                             {"N9", fb::Value::numeric(123456789, -3)},
                             {"N18", fb::Value::numeric(922337203685477580LL, -4)},
                             {"F", 0.5},
                             {"D", 0.1 + 0.2},
                             {"DT", QDate(1900, 1, 1)},
                             {"TM", QTime(23, 59, 59, 999)},
                             {"TS", QDateTime(QDate(2026, 12, 14), QTime(8, 30, 15, 123))},
                             {"B", true},
                             {"C", QStringLiteral("Ёж")},
                             {"V", QStringLiteral("  Щука с пробелами  ")},
                             {"O", QByteArray("\0\1\xff", 3)},
                             {"TB", QStringLiteral("Текст\r\nв две строки")},
                             {"BB", binary}});
    ins.execute();
    ins.clearParams();
    ins.setParam(QStringLiteral("ID"), qint64(1));
    ins.execute(); // every other column Null

    fb::Query sel(tr, QStringLiteral("SELECT * FROM T ORDER BY ID"));
    const QByteArray dump = velmor::WriteTableDump(sel);
    std::vector<std::vector<fb::Value>> expected;
    sel.execute();
    while (sel.next()) {
        std::vector<fb::Value> row;
        for (int i = 0; i < sel.columnCount(); ++i)
            row.push_back(sel.value(i));
        expected.push_back(row);
    }
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(expected[1][12].toString(), QStringLiteral("Ёж        ")); // CHAR keeps its blanks

    fb::Query templ(tr, QStringLiteral("SELECT FIRST 0 * FROM T"));
    TTableDumpReader reader(dump, templ.columns(), QStringLiteral("T.TBL"));
    EXPECT_EQ(reader.rowCount(), 2);
    const auto rows = readAll(reader);
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            EXPECT_TRUE(rows[r][c] == expected[r][c])
                << "row " << r << ", column " << templ.columns()[int(c)].name.toStdString() << ": "
                << rows[r][c].toString().toStdString() << " != " << expected[r][c].toString().toStdString();
    EXPECT_EQ(rows[1][3].kind(), fb::Value::Kind::Numeric);
    EXPECT_EQ(rows[1][5].toNumeric(), (fb::Numeric{922337203685477580LL, -4}));
}

// A dump that is not one of ours, does not match the template or is damaged
// is refused whole, with the entry's name, before any row is given.
TEST(TableDump, ForeignDifferentOrDamagedDumpsAreRefused)
{
    const QByteArray good = valsDump(3);
    ASSERT_EQ(TTableDumpReader(good, valsColumns(), QStringLiteral("VALS.TBL")).rowCount(), 3);

    QList<fb::Column> oneMore = valsColumns();
    oneMore.append(column("EXTRA", fb::SqlType::Integer, 4));
    QList<fb::Column> otherType = valsColumns();
    otherType[5] = column("VAL", fb::SqlType::BigInt, 8); // VALI's VAL
    QList<fb::Column> otherLength = valsColumns();
    otherLength[5].length = 255;
    QList<fb::Column> otherScale = valsColumns();
    otherScale[3].scale = -2;
    for (const auto& templ : {oneMore, otherType, otherLength, otherScale})
        expectRefused(good, templ);

    expectRefused(QByteArray("FIB$DATASET\x05\0\0\0", 15), valsColumns());
    expectRefused(QByteArray(), valsColumns());
    expectRefused(good + QByteArray(1, '\0'), valsColumns());
    // Every truncation, header and rows alike.
    for (qsizetype n = 0; n < good.size(); ++n) {
        SCOPED_TRACE(n);
        expectRefused(good.left(n), valsColumns());
    }
}

// A row count far beyond the bytes is refused at once, with no allocation
// for the rows it claims.
TEST(TableDump, AbsurdRowCountIsRefused)
{
    QByteArray dump = valsDump(1);
    // The count sits right before the single row: 1 byte of Null flags, five
    // values of 8, 8, 2x8 and a text of 4 + 13 bytes (the user is Null).
    const qsizetype rowBytes = 1 + 8 + 8 + 8 + 8 + 4 + QStringLiteral("Значение 0  ").toUtf8().size();
    const qsizetype countAt = dump.size() - rowBytes - 4;
    quint32 one;
    std::memcpy(&one, dump.constData() + countAt, 4);
    ASSERT_EQ(qFromLittleEndian(one), 1u);
    for (quint32 count : {2u, 0x7fffffffu, 0xffffffffu}) {
        const quint32 le = qToLittleEndian(count);
        std::memcpy(dump.data() + countAt, &le, 4);
        expectRefused(dump, valsColumns());
    }
}

} // namespace
