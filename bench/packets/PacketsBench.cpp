// Table dumps of the data packets against the database layer doing the same
// work without them, on 200,000 VALS rows of the school fixture:
//   - dumping the rows of EXPORT_VALS(NULL) against fetching the same rows
//     (every value read) through the layer: at most 1.5 times;
//   - loading the dump into an empty VALS against inserting the same rows
//     with a prepared statement in a loop through the layer: at most 1.5 times.
// Each round works on fresh copies of the fixture; the verdict is processor
// time (the embedded engine's threads included), best of the rounds.
//
//   bench_packets [--rows N] [--rounds N]

#include "bench/common/BenchOptions.h"
#include "halvex/exchange/packets/PacketLoader.h"
#include "halvex/exchange/packets/PacketTables.h"
#include "testsupport/SchoolFixture.h"

#include "bench/common/Rounds.h"

#include "platform/fb/Fb.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <stdexcept>

namespace {

constexpr double kLimit = 1.5;
constexpr qint64 kFirstObject = 4300000000LL;

// The fixture's own values go first: both sides work on the benchmark's rows only.
void emptyVals(fb::Database& db)
{
    fb::Transaction tr(db);
    tr.start();
    tr.execute(QStringLiteral("DELETE FROM VALS"));
    tr.commit();
}

// The rows, inserted one by one with a prepared statement.
void insertRows(fb::Database& db, int rows)
{
    fb::Transaction tr(db);
    tr.start();
    fb::Query q(tr, QStringLiteral("INSERT INTO VALS (PARAM_ID, OBJ_ID, USER_ID, IS_REPL, IS_DEL, VAL) "
                                   "VALUES (?, ?, ?, ?, ?, ?)"));
    for (int i = 0; i < rows; ++i) {
        q.setParam(0, qint64(3100 + i % 50));
        q.setParam(1, qint64(kFirstObject + i / 50));
        q.setParam(2, i % 3 == 0 ? fb::Value() : fb::Value(qint64(2)));
        q.setParam(3, qint16(i % 2));
        q.setParam(4, qint16(0));
        q.setParam(5, QStringLiteral("Значение параметра %1 объекта").arg(i));
        q.execute();
    }
    tr.commit();
}

const QString kExportSql = QStringLiteral("SELECT * FROM EXPORT_VALS(NULL)");

int fetchRows(fb::Database& db)
{
    fb::Transaction tr(db);
    tr.start();
    fb::Query q(tr, kExportSql);
    q.execute();
    const int n = q.columnCount();
    int rows = 0;
    while (q.next()) {
        for (int i = 0; i < n; ++i)
            (void)q.value(i);
        ++rows;
    }
    tr.commit();
    return rows;
}

QByteArray dumpRows(fb::Database& db)
{
    fb::Transaction tr(db);
    tr.start();
    fb::Query q(tr, kExportSql);
    QByteArray dump = velmor::WriteTableDump(q);
    tr.commit();
    return dump;
}

qint64 loadRows(fb::Database& db, const QByteArray& dump)
{
    fb::Transaction tr(db);
    tr.start();
    const velmor::TPacketTable& vals = *velmor::FindPacketTable(QStringLiteral("VALS.TBL"));
    const qint64 rows = velmor::LoadTableDump(tr, vals, dump);
    tr.commit();
    return rows;
}

void print(const char* what, const BestRound& t)
{
    std::printf("  %-44s processor %.3f s, wall %.3f s\n", what, t.cpu, t.wall);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int rows = 200000, rounds = 3;
    const QStringList args = app.arguments();
    readIntOption(args, "--rows", rows);
    readIntOption(args, "--rounds", rounds);
    try {
        BestRound insert, fetch, dump, load;
        for (int r = 0; r < rounds; ++r) {
            QByteArray bytes;
            {
                testsupport::SchoolFixture school;
                auto db = school.connectBase();
                emptyVals(*db);
                measure(insert, [&] { insertRows(*db, rows); });
                const auto doFetch = [&] {
                    measure(fetch, [&] {
                        if (fetchRows(*db) != rows)
                            throw std::runtime_error("the fetch lost rows");
                    });
                };
                const auto doDump = [&] { measure(dump, [&] { bytes = dumpRows(*db); }); };
                inTurn(r, doFetch, doDump);
                db->disconnect();
            }
            testsupport::SchoolFixture empty;
            auto db = empty.connectBase();
            emptyVals(*db);
            measure(load, [&] {
                if (loadRows(*db, bytes) != rows)
                    throw std::runtime_error("the load lost rows");
            });
            db->disconnect();
        }
        const double dumpRatio = dump.cpu / fetch.cpu;
        const double loadRatio = load.cpu / insert.cpu;
        std::printf("%d VALS rows, best of %d rounds (processor time is the verdict)\n", rows, rounds);
        print("fetching EXPORT_VALS(NULL) through the layer", fetch);
        print("dumping the same rows", dump);
        std::printf("  dump / fetch: %.2f (target at most %.1f): %s\n", dumpRatio, kLimit,
                    dumpRatio <= kLimit ? "OK" : "TOO SLOW");
        print("inserting with a prepared statement", insert);
        print("loading the dump into an empty VALS", load);
        std::printf("  load / insert: %.2f (target at most %.1f): %s\n", loadRatio, kLimit,
                    loadRatio <= kLimit ? "OK" : "TOO SLOW");
        return dumpRatio <= kLimit && loadRatio <= kLimit ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_packets: %s\n", e.what());
        return 2;
    }
}
