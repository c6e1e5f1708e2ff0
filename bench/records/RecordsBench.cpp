// Filling the framework's records from query rows against putting the same
// rows into a std::vector<QVariantHash>: 20,000 rows of 30 columns read from
// an embedded database, both paths fetching the rows themselves. The records
// must take at most twice the time.
//
//   bench_records [--rows N] [--rounds N]

#include "BenchDatabase.h"
#include "BenchOptions.h"
#include "RecordRows.h"

#include <Fb.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVariantHash>

#include <algorithm>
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

// The time of selecting the rows and putting them away with keep(query),
// in a transaction of its own; what keep fills is freed after the measure.
template <typename Keep> double timeSelect(fb::Database& db, Keep&& keep)
{
    fb::Transaction tr(db);
    tr.start();
    QElapsedTimer t;
    t.start();
    fb::Query q(tr, QStringLiteral("SELECT * FROM ROWS_30"));
    q.execute();
    keep(q);
    const double seconds = t.nsecsElapsed() / 1e9;
    tr.commit();
    return seconds;
}

double records(fb::Database& db, int* count)
{
    velmor::TAssociativeArrayList list;
    return timeSelect(db, [&](fb::Query& q) { *count = velmor::RowsToRecords(q, list); });
}

double hashes(fb::Database& db, int* count)
{
    std::vector<QVariantHash> rows;
    return timeSelect(db, [&](fb::Query& q) {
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
    double bestRecords = 1e9;
    double bestHashes = 1e9;
    int n1 = 0;
    int n2 = 0;
    for (int r = 0; r < rounds; ++r) {
        bestHashes = std::min(bestHashes, hashes(db, &n2));
        bestRecords = std::min(bestRecords, records(db, &n1));
    }
    if (n1 != rows || n2 != rows) {
        std::fprintf(stderr, "row counts differ: %d records, %d hashes\n", n1, n2);
        return 1;
    }
    const double ratio = bestRecords / bestHashes;
    std::printf("rows %d x %d columns, best of %d\n", rows, kColumns, rounds);
    std::printf("records       %.3f s\n", bestRecords);
    std::printf("QVariantHash  %.3f s\n", bestHashes);
    std::printf("ratio         %.2f (limit %.1f) %s\n", ratio, kLimit, ratio <= kLimit ? "ok" : "TOO SLOW");
    return ratio <= kLimit ? 0 : 1;
}
