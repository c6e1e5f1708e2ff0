// Speed of the database layer against the client library's C interface (the
// bench_fb_raw program) for the same work: inserting rows with one prepared
// statement and fetching them back, in an embedded database. The layer must
// stay within 1.3 times the raw program's time for both.
//
//   bench_fb [--rows N] [--rounds N]

#include "Fb.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kLimit = 1.3;

const char* const kTable =
    "CREATE TABLE BENCH (ID BIGINT NOT NULL, NAME VARCHAR(40), QTY INTEGER, "
    "AMOUNT DOUBLE PRECISION, BORN DATE)";

fb::ConnectParams params(const QString& path)
{
    fb::ConnectParams p;
    p.databaseName = path;
    p.password = QStringLiteral("test");
    return p;
}

void createDatabase(const QString& path)
{
    fb::Database::create(params(path));
    fb::Database db(params(path));
    db.connect();
    fb::Transaction tr(db);
    tr.start();
    fb::Query(tr, QString::fromLatin1(kTable), fb::ParamParsing::Off).execute();
    tr.commit();
}

// Runs the raw program; its own timing leaves out process and engine start.
double runRaw(const QString& program, const QString& path, const char* mode, int rows, double* checksum)
{
    QProcess p;
    p.start(program, {path, QString::fromLatin1(mode), QString::number(rows)});
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "bench_fb_raw failed: %s\n", p.readAllStandardError().constData());
        std::exit(1);
    }
    const QList<QByteArray> parts = p.readAllStandardOutput().trimmed().split(' ');
    *checksum = parts.value(1).toDouble();
    return parts.value(0).toDouble();
}

double layerInsert(const QString& path, int rows)
{
    fb::Database db(params(path));
    db.connect();
    fb::Transaction tr(db);
    tr.start();
    QElapsedTimer t;
    t.start();
    fb::Query q(tr, QStringLiteral("INSERT INTO BENCH (ID, NAME, QTY, AMOUNT, BORN) "
                                   "VALUES (:ID, :NAME, :QTY, :AMOUNT, :BORN)"));
    const int id = q.paramIndex(QStringLiteral("ID"));
    const int name = q.paramIndex(QStringLiteral("NAME"));
    const int qty = q.paramIndex(QStringLiteral("QTY"));
    const int amount = q.paramIndex(QStringLiteral("AMOUNT"));
    const int born = q.paramIndex(QStringLiteral("BORN"));
    const QDate epoch(1858, 11, 17);
    const QString suffix = QStringLiteral(" Привет");
    for (int r = 0; r < rows; ++r) {
        q.setParam(id, qint64(1000000000000LL + r));
        q.setParam(name, QStringLiteral("Pupil ") + QString::number(r) + suffix);
        q.setParam(qty, r % 1000);
        q.setParam(amount, r * 0.25);
        q.setParam(born, epoch.addDays(40000 + r % 5000));
        q.execute();
    }
    tr.commit();
    return t.nsecsElapsed() / 1e9;
}

double layerFetch(const QString& path, double* checksum)
{
    fb::Database db(params(path));
    db.connect();
    fb::Transaction tr(db);
    tr.start();
    QElapsedTimer t;
    t.start();
    fb::Query q(tr, QStringLiteral("SELECT ID, NAME, QTY, AMOUNT, BORN FROM BENCH"));
    q.execute();
    const QDate epoch(1858, 11, 17);
    double sum = 0;
    while (q.next()) {
        sum += double(q.field(0).toInt64() % 1000) + q.field(1).toString().size() + q.field(2).toInt()
            + q.field(3).toDouble() + double(epoch.daysTo(q.field(4).toDate()));
    }
    tr.commit();
    *checksum = sum;
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int rows = 200000;
    int rounds = 3;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows"))
            rows = args[++i].toInt();
        else if (args[i] == QLatin1String("--rounds"))
            rounds = args[++i].toInt();
    }
    const QString raw = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_fb_raw");
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kestrova-bench-fb-XXXXXX"));

    double rawInsert = 1e9, ourInsert = 1e9, rawFetch = 1e9, ourFetch = 1e9;
    for (int round = 0; round < rounds; ++round) {
        const QString a = dir.filePath(QStringLiteral("raw%1.fdb").arg(round));
        const QString b = dir.filePath(QStringLiteral("layer%1.fdb").arg(round));
        createDatabase(a);
        createDatabase(b);
        double sumRaw = 0, sumOur = 0;
        rawInsert = std::min(rawInsert, runRaw(raw, a, "insert", rows, &sumRaw));
        ourInsert = std::min(ourInsert, layerInsert(b, rows));
        // both read the rows the layer wrote
        rawFetch = std::min(rawFetch, runRaw(raw, b, "fetch", rows, &sumRaw));
        ourFetch = std::min(ourFetch, layerFetch(b, &sumOur));
        if (std::abs(sumRaw - sumOur) > 1e-6 * std::abs(sumRaw)) {
            std::fprintf(stderr, "checksums differ: raw %.1f, layer %.1f\n", sumRaw, sumOur);
            return 1;
        }
        QFile::remove(a);
        QFile::remove(b);
    }
    const double insertRatio = ourInsert / rawInsert;
    const double fetchRatio = ourFetch / rawFetch;
    std::printf("insert %d rows: raw %.3f s, layer %.3f s, ratio %.2f (limit %.1f)\n", rows, rawInsert,
                ourInsert, insertRatio, kLimit);
    std::printf("fetch  %d rows: raw %.3f s, layer %.3f s, ratio %.2f (limit %.1f)\n", rows, rawFetch,
                ourFetch, fetchRatio, kLimit);
    const bool ok = insertRatio <= kLimit && fetchRatio <= kLimit;
    std::printf("%s\n", ok ? "within the limit" : "OVER THE LIMIT");
    return ok ? 0 : 1;
}
