// Filling the framework's records from query rows against putting the same
// rows into a std::vector<QVariantHash>: 20,000 rows of 30 columns read from
// an embedded database, both paths fetching the rows themselves. The records
// must take at most twice the time.
//
//   bench_records [--rows N] [--rounds N]

#include "bench/common/BenchDatabase.h"
#include "bench/common/BenchOptions.h"
#include "bench/common/Rounds.h"
#include "halvex/base/RecordRows.h"

#include "platform/fb/Fb.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QVariantHash>

#include <cstdio>
#include <vector>

namespace {

constexpr double kLimit = 2.0;
constexpr int kColumns = 30;

// Thirty columns of the kinds the framework's rows carry: ids, integers,
// texts, dates and numerics, as OBJECT_PARAMS_LIST gives them.
void fill(const QString& path, int rows)
{
    fb::Database::create(benchDatabase(path), 8192, false);
    fb::Database db(benchDatabase(path));
    db.connect();
    QStringList columns;
    QStringList marks;
    for (int c = 0; c < kColumns; ++c) {
        const char* type = c % 5 == 0 ? "BIGINT" : c % 5 == 1 ? "INTEGER" : c % 5 == 2 ? "VARCHAR(40)"
                          : c % 5 == 3 ? "DATE" : "NUMERIC(15,2)";
        columns << QStringLiteral("COL_%1 %2").arg(c).arg(QLatin1String(type));
        marks << QStringLiteral("?");
    }
    fb::Transaction tr(db);
    tr.start();
    tr.execute(QStringLiteral("CREATE TABLE ROWS_30 (%1)").arg(columns.join(QStringLiteral(", "))));
    tr.commit();
    tr.start();
    fb::Query insert(tr, QStringLiteral("INSERT INTO ROWS_30 VALUES (%1)").arg(marks.join(u',')));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            switch (c % 5) {
            case 0: insert.setParam(c, fb::Value(qint64(4294967296LL + r))); break;
            case 1: insert.setParam(c, fb::Value(r % 1000)); break;
            case 2: insert.setParam(c, fb::Value(QStringLiteral("Значение %1").arg(r))); break;
            case 3: insert.setParam(c, fb::Value(QDate(2000, 1, 1).addDays(r % 3000))); break;
            default: insert.setParam(c, fb::Value::numeric(r * 25, -2)); break;
            }
        }
        insert.execute();
    }
    tr.commit();
}

// Selects the rows and puts them away with keep(query), in a transaction of
// its own, keeping the round's times in `best`; what keep fills is freed
// after the measure.
template <typename Keep> void timeSelect(fb::Database& db, Times& best, Keep&& keep)
{
    fb::Transaction tr(db);
    tr.start();
    measure(best, [&] {
        fb::Query q(tr, QStringLiteral("SELECT * FROM ROWS_30"));
        q.execute();
        keep(q);
    });
    tr.commit();
}

void records(fb::Database& db, Times& best, int* count)
{
    velmor::TAssociativeArrayList list;
    timeSelect(db, best, [&](fb::Query& q) { *count = velmor::RowsToRecords(q, list); });
}

void hashes(fb::Database& db, Times& best, int* count)
{
    std::vector<QVariantHash> rows;
    timeSelect(db, best, [&](fb::Query& q) {
        const QList<fb::Column>& columns = q.columns();
        while (q.next()) {
            QVariantHash row;
            for (int c = 0; c < columns.size(); ++c)
                row.insert(columns[c].name, q.value(c).toVariant());
            rows.push_back(std::move(row));
        }
        *count = static_cast<int>(rows.size());
    });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int rows = 20000;
    int rounds = 5;
    const QStringList args = app.arguments();
    readIntOption(args, "--rows", rows);
    readIntOption(args, "--rounds", rounds);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rows.fdb"));
    fill(path, rows);
    fb::Database db(benchDatabase(path));
    db.connect();
    Times bestRecords;
    Times bestHashes;
    int n1 = 0;
    int n2 = 0;
    for (int r = 0; r < rounds; ++r)
        inTurn(r, [&] { hashes(db, bestHashes, &n2); }, [&] { records(db, bestRecords, &n1); });
    if (n1 != rows || n2 != rows) {
        std::fprintf(stderr, "row counts differ: %d records, %d hashes\n", n1, n2);
        return 1;
    }
    std::printf("rows %d x %d columns, best of %d (processor time; wall time beside it)\n", rows, kColumns, rounds);
    std::printf("records       %.3f s  (wall %.3f s)\n", bestRecords.cpu, bestRecords.wall);
    std::printf("QVariantHash  %.3f s  (wall %.3f s)\n", bestHashes.cpu, bestHashes.wall);
    return reportRatio(bestRecords.cpu / bestHashes.cpu, kLimit) ? 0 : 1;
}
