// Speed of the database layer against the client library's C interface (the
// bench_fb_raw program) for the same work: inserting rows with one prepared
// statement and fetching them back, in an embedded database. Both sides run
// in fresh processes, on databases made with forced writes off (so that disk
// waits do not stand for the work), the side that runs first alternating per
// round; processor time is the verdict, wall time is printed beside it. The
// layer must stay within 1.3 times the raw program's time for both.
//
//   bench_fb [--rows N] [--rounds N]
//   bench_fb --child insert|fetch <database> <rows>   (one timed run of the layer)

#include "bench/common/BenchOptions.h"
#include "bench/common/CpuTime.h"
#include "bench/common/Rounds.h"
#include "platform/fb/Fb.h"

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
    fb::Database::create(params(path), 8192, false);
    fb::Database db(params(path));
    db.connect();
    fb::Transaction tr(db);
    tr.start();
    fb::Query(tr, QString::fromLatin1(kTable), fb::ParamParsing::Off).execute();
    tr.commit();
}

struct Timing
{
    double cpu = 0;
    double wall = 0;
    double checksum = 0;
};

// One side's run in a process of its own: "cpu wall checksum" on its output.
Timing runChild(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s %s failed: %s\n", qPrintable(program), qPrintable(args.join(' ')),
                     p.readAllStandardError().constData());
        std::exit(1);
    }
    const QList<QByteArray> parts = p.readAllStandardOutput().trimmed().split(' ');
    return {parts.value(0).toDouble(), parts.value(1).toDouble(), parts.value(2).toDouble()};
}

// The timed part runs from the statement's preparation to the commit, as in
// the raw program; the connection and the engine's start stay outside.
template <class Work>
Timing timed(const QString& path, Work work)
{
    fb::Database db(params(path));
    db.connect();
    fb::Transaction tr(db);
    tr.start();
    QElapsedTimer wall;
    wall.start();
    const double cpu = processCpuSeconds();
    Timing t;
    t.checksum = work(tr);
    tr.commit();
    t.cpu = processCpuSeconds() - cpu;
    t.wall = wall.nsecsElapsed() / 1e9;
    return t;
}

double layerInsert(fb::Transaction& tr, int rows)
{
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
    return rows;
}

double layerFetch(fb::Transaction& tr)
{
    fb::Query q(tr, QStringLiteral("SELECT ID, NAME, QTY, AMOUNT, BORN FROM BENCH"));
    q.execute();
    const QDate epoch(1858, 11, 17);
    double sum = 0;
    while (q.next()) {
        sum += double(q.field(0).toInt64() % 1000) + q.field(1).toString().size() + q.field(2).toInt()
            + q.field(3).toDouble() + double(epoch.daysTo(q.field(4).toDate()));
    }
    return sum;
}

int child(const QStringList& args)
{
    const QString mode = args.value(0), path = args.value(1);
    const int rows = args.value(2).toInt();
    const Timing t = mode == QLatin1String("insert")
                         ? timed(path, [rows](fb::Transaction& tr) { return layerInsert(tr, rows); })
                         : timed(path, [](fb::Transaction& tr) { return layerFetch(tr); });
    std::printf("%.6f %.6f %.1f\n", t.cpu, t.wall, t.checksum);
    return 0;
}

// What an insert left in the database: the row count and a sum over every
// column, the same for both sides' databases or the round is void.
QString contents(const QString& path)
{
    fb::Database db(params(path));
    db.connect();
    fb::Transaction tr(db);
    tr.start();
    const QList<fb::Row> rows = tr.queryRows(QStringLiteral(
        "SELECT COUNT(*), SUM(MOD(ID, 1000)), SUM(CHAR_LENGTH(NAME)), SUM(QTY), SUM(AMOUNT), "
        "SUM(DATEDIFF(DAY FROM DATE '1858-11-17' TO BORN)) FROM BENCH"));
    tr.commit();
    QStringList parts;
    for (int c = 0; c < 6; ++c)
        parts << rows.value(0)[c].toString();
    return parts.join(QLatin1Char('/'));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--child"))
        return child(args.mid(2));
    int rows = 200000;
    int rounds = 4;
    readIntOption(args, "--rows", rows);
    readIntOption(args, "--rounds", rounds);
    const QString raw = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_fb_raw");
    const QString self = QCoreApplication::applicationFilePath();
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kestrova-bench-fb-XXXXXX"));

    BestRound rawInsert, ourInsert, rawFetch, ourFetch;
    for (int round = 0; round < rounds; ++round) {
        const QString a = dir.filePath(QStringLiteral("raw%1.fdb").arg(round));
        const QString b = dir.filePath(QStringLiteral("layer%1.fdb").arg(round));
        createDatabase(a);
        createDatabase(b);
        const QString n = QString::number(rows);
        const auto rawSide = [&](const char* mode, const QString& path) {
            return runChild(raw, {path, QString::fromLatin1(mode), n});
        };
        const auto ourSide = [&](const char* mode, const QString& path) {
            return runChild(self, {QStringLiteral("--child"), QString::fromLatin1(mode), path, n});
        };
        Timing ri, oi, rf, of;
        inTurn(round, [&] { ri = rawSide("insert", a); }, [&] { oi = ourSide("insert", b); });
        const QString rawRows = contents(a), ourRows = contents(b);
        if (rawRows != ourRows || !rawRows.startsWith(n + QLatin1Char('/'))) {
            std::fprintf(stderr, "the inserted rows differ: raw %s, layer %s\n", qPrintable(rawRows),
                         qPrintable(ourRows));
            return 1;
        }
        // Each side reads the rows it wrote.
        inTurn(round, [&] { rf = rawSide("fetch", a); }, [&] { of = ourSide("fetch", b); });
        if (std::abs(rf.checksum - of.checksum) > 1e-6 * std::abs(rf.checksum)) {
            std::fprintf(stderr, "checksums differ: raw %.1f, layer %.1f\n", rf.checksum, of.checksum);
            return 1;
        }
        rawInsert.keep(ri.cpu, ri.wall);
        ourInsert.keep(oi.cpu, oi.wall);
        rawFetch.keep(rf.cpu, rf.wall);
        ourFetch.keep(of.cpu, of.wall);
        QFile::remove(a);
        QFile::remove(b);
    }
    const double insertRatio = ourInsert.cpu / rawInsert.cpu;
    const double fetchRatio = ourFetch.cpu / rawFetch.cpu;
    std::printf("%d rows of 5 columns, best of %d rounds in fresh processes; forced writes off\n", rows, rounds);
    std::printf("insert: raw %.3f s cpu (%.3f s wall), layer %.3f s cpu (%.3f s wall), ratio %.2f (limit %.1f)\n",
                rawInsert.cpu, rawInsert.wall, ourInsert.cpu, ourInsert.wall, insertRatio, kLimit);
    std::printf("fetch:  raw %.3f s cpu (%.3f s wall), layer %.3f s cpu (%.3f s wall), ratio %.2f (limit %.1f)\n",
                rawFetch.cpu, rawFetch.wall, ourFetch.cpu, ourFetch.wall, fetchRatio, kLimit);
    const bool ok = insertRatio <= kLimit && fetchRatio <= kLimit;
    std::printf("%s\n", ok ? "within the limit" : "OVER THE LIMIT");
    return ok ? 0 : 1;
}
