// Reading any bytes as a table dump against the templates of the packet
// tables: the dump is read or refused with ETableFormat, never anything
// else, and never with more memory than its bytes. An accepted dump's rows
// are written again and read back to the same number of rows.
#include "halvex/exchange/packets/TableDump.h"

#include <QByteArray>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Builds one column of a template. Scale and subType default to 0, so only columns that need them
// name them; a negative scale makes writeSeeds fill the column through fb::Value::numeric.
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

// VALS, LINKS, and a table of every other type a dump holds.
QList<fb::Column> templateOf(int which)
{
    using T = fb::SqlType;
    const QList<fb::Column> value = {column("PARAM_ID", T::BigInt, 8), column("OBJ_ID", T::BigInt, 8),
                                     column("USER_ID", T::BigInt, 8), column("IS_REPL", T::SmallInt, 2),
                                     column("IS_DEL", T::SmallInt, 2)};
    // Any selector byte picks a template, so no input is lost to a bad one: 3 and 255 give VALS, 4
    // gives LINKS, 200 gives the table of other types.
    switch (which % 3) {
    case 0: return value + QList<fb::Column>{column("VAL", T::VarText, 4000, 0, 52)};
    case 1:
        return {column("LINK_ID", T::BigInt, 8),     column("PARENT_ID", T::BigInt, 8),
                column("OBJ_ID", T::BigInt, 8),      column("REASON_ID", T::BigInt, 8),
                column("LISTVAL_ID", T::BigInt, 8),  column("USER_ID", T::BigInt, 8),
                column("DATE_INS", T::Timestamp, 8), column("DATE_DEL", T::Timestamp, 8),
                column("COST", T::BigInt, 8, -2),    column("IS_REPL", T::SmallInt, 2)};
    default:
        return {column("I", T::Integer, 4),        column("N", T::SmallInt, 2, -2), column("F", T::Float, 4),
                column("D", T::Double, 8),         column("DT", T::Date, 4),        column("TM", T::Time, 4),
                column("B", T::Boolean, 1),        column("C", T::Text, 10, 0, 52),
                column("O", T::VarText, 8, 0, 1),  column("TB", T::Blob, 8, 0, 1),  column("BB", T::Blob, 8, 0, 0)};
    }
}

// A dump of a few rows for each template, so that the fuzzer starts from
// well-formed rows: the template's selector byte, then the dump.
void writeSeeds(const QString& dir)
{
    for (int which = 0; which < 3; ++which) {
        const QList<fb::Column> templ = templateOf(which);
        velmor::TTableDumpWriter writer(templ);
        for (int r = 0; r < 3; ++r) {
            std::vector<fb::Value> row;
            for (int i = 0; i < templ.size(); ++i) {
                const fb::Column& c = templ[i];
                // Leaves a diagonal of cells default-constructed, so that it crosses different
                // columns in each row: columns 3 and 7 in row 0, then 2 and 6, then 1 and 5.
                if ((r + i) % 4 == 3) {
                    row.emplace_back();
                    continue;
                }
                switch (c.type) {
                case fb::SqlType::Timestamp:
                    row.emplace_back(QDateTime(QDate(2026, 12, r + 1), QTime(10, 30, 0, 250)));
                    break;
                case fb::SqlType::Date: row.emplace_back(QDate(2000 + r, 2, 29)); break;
                case fb::SqlType::Time: row.emplace_back(QTime(23, 59, 59, 999)); break;
                case fb::SqlType::Boolean: row.emplace_back(r % 2 == 0); break;
                case fb::SqlType::Float:
                case fb::SqlType::Double: row.emplace_back(0.1 * r); break;
                case fb::SqlType::Text:
                case fb::SqlType::VarText:
                case fb::SqlType::Blob: row.emplace_back(QStringLiteral("Ёлка %1  ").arg(r)); break;
                default:
                    // A scaled column takes the unscaled integer together with its scale, so 12345
                    // with scale -2 stands for 123.45. The other branch starts at 2^32 + 5, which
                    // makes a BigInt cell use more than its low 32 bits.
                    row.emplace_back(c.scale < 0 ? fb::Value::numeric(12345 + r, c.scale)
                                                 : fb::Value(static_cast<long long>(4294967301LL + r)));
                }
            }
            writer.addRow(row);
        }
        QFile f(dir + QStringLiteral("/seed-%1").arg(which));
        if (f.open(QIODevice::WriteOnly)) {
            // The selector must come first, because the fuzz target takes data[0] as the template
            // and the rest as the dump. The values 0 to 2 map to themselves under the % 3 in
            // templateOf.
            f.putChar(static_cast<char>(which));
            f.write(writer.finish());
        }
    }
}

} // namespace

// libFuzzer calls this once before the first input. Seeds are written only when the variable names
// a directory, which must already exist, since QFile does not create it.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const QString seeds = qEnvironmentVariable("PACKET_DUMP_FUZZ_SEEDS");
    if (!seeds.isEmpty())
        writeSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QList<fb::Column> templ = templateOf(data[0]);
    // An input of one byte is still tried: it gives an empty dump for the chosen template.
    const QByteArray dump(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    std::vector<std::vector<fb::Value>> rows;
    try {
        velmor::TTableDumpReader reader(dump, templ, QStringLiteral("FUZZ.TBL"));
        std::vector<fb::Value> row;
        // The same row object is passed to each call, so push_back keeps a copy of it.
        while (reader.next(row))
            rows.push_back(row);
        // The rows delivered must match the count the reader reports. Aborting makes a mismatch a
        // crash, which the catch below cannot take for a refusal.
        if (static_cast<qint64>(rows.size()) != reader.rowCount())
            std::abort();
    } catch (const velmor::ETableFormat&) {
        return 0;
    }
    // From here on nothing is caught: a dump made by the writer has to be accepted, so an
    // ETableFormat now ends the run as a finding.
    velmor::TTableDumpWriter writer(templ);
    for (const auto& row : rows)
        writer.addRow(row);
    const QByteArray again = writer.finish();
    velmor::TTableDumpReader back(again, templ, QStringLiteral("FUZZ.TBL"));
    // Compares the reported row count only; the cells are not decoded a second time.
    if (back.rowCount() != static_cast<qint64>(rows.size()))
        std::abort();
    return 0;
}
