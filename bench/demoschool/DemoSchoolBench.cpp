// How the demo school's procedures grow with the school: the reads the
// windows make as they open (the movement journal of the school's year, the
// tree's branches of the school, of its largest class group and of its
// largest class, the class's list of pupils, the search by surname for every
// pupil, «Список класса» of the largest class, the movement verifier of the
// school) timed on a copy of the demo school and on a copy made
// bigger by grow-school.sql (pupils added in the classes, then classes added
// beside them), the same statements on both sides. Each statement is run
// until it has taken a measurable time, and its processor time per run is
// the verdict (the embedded engine runs in this process): on the big school
// it must stay within 1.5 times the growth of the pupils, so that nothing
// grows worse than linearly. Both sides' times, wall times and row counts
// are printed.
//
//   bench_demoschool <demo BASE.FDB> <grow-school.sql> [--rounds N]

#include "bench/common/BenchDatabase.h"
#include "bench/common/BenchOptions.h"
#include "bench/common/CpuTime.h"
#include "platform/fb/Fb.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr double kLimit = 1.5;
// The big school: 37.5 times the pupils, six times the classes that hold
// pupils and the rest of the growth as more pupils in each class.
constexpr double kSchoolFactor = 37.5;
constexpr int kClassFactor = 6;
// Each statement runs until it has taken this much processor time.
constexpr double kLeastCpu = 0.3;

struct Subjects
{
    qint64 school = 0;
    qint64 group = 0; // the class group or stage holding most classes
    qint64 klass = 0; // the class holding most pupils
    qint64 pupils = 0;
};

struct Read
{
    const char* name;
    QString sql;
    std::function<void(fb::Query&, const Subjects&)> bind;
};

qint64 one(fb::Transaction& tr, const QString& sql)
{
    fb::Query q(tr, sql);
    q.execute();
    const qint64 v = q.next() ? q.field(0).toVariant().toLongLong() : 0;
    q.close();
    return v;
}

Subjects subjects(fb::Database& db)
{
    fb::Transaction tr(db);
    tr.start();
    Subjects s;
    s.school = one(tr, QStringLiteral("SELECT L.OBJ_ID FROM LINKS L JOIN OBJECTS O ON O.OBJ_ID = L.OBJ_ID "
                                      "WHERE L.PARENT_ID IS NULL AND L.DATE_DEL IS NULL AND O.TYPE_ID = 2"));
    s.group = one(tr, QStringLiteral("SELECT FIRST 1 L.PARENT_ID FROM LINKS L JOIN OBJECTS O ON O.OBJ_ID = L.OBJ_ID "
                                     "WHERE O.TYPE_ID = 8 AND L.DATE_DEL IS NULL "
                                     "GROUP BY L.PARENT_ID ORDER BY COUNT(*) DESC, L.PARENT_ID"));
    s.klass = one(tr, QStringLiteral("SELECT FIRST 1 L.PARENT_ID FROM LINKS L JOIN OBJECTS O ON O.OBJ_ID = L.OBJ_ID "
                                     "WHERE O.TYPE_ID = 10 AND L.DATE_DEL IS NULL "
                                     "GROUP BY L.PARENT_ID ORDER BY COUNT(*) DESC, L.PARENT_ID"));
    s.pupils = one(tr, QStringLiteral("SELECT COUNT(*) FROM OBJECTS WHERE TYPE_ID = 10"));
    tr.commit();
    return s;
}

// The movement verifier of the school with every check on.
QString verifierSql()
{
    QString sql = QStringLiteral("SELECT * FROM VERIFY_MOVEMENT(:OBJ_ID");
    for (int check = 1; check <= 17; ++check)
        sql += QStringLiteral(", 1");
    return sql + QStringLiteral(") ORDER BY 3, 4");
}

std::vector<Read> reads()
{
    const auto id = [](const char* name, qint64 Subjects::*member) {
        return [name, member](fb::Query& q, const Subjects& s) {
            q.setParam(QString::fromLatin1(name), fb::Value(s.*member));
        };
    };
    return {
        {"movement journal", QStringLiteral("SELECT * FROM R_MOVEMENT_JOURNAL_IN(:OBJ_ID, :DT_FROM, :DT_TO) ORDER BY DATE_IN"),
         [](fb::Query& q, const Subjects& s) {
             // The school year the window opens on, and the one before it.
             const QDate today = QDate::currentDate();
             const QDate start(today.month() >= 9 ? today.year() : today.year() - 1, 9, 1);
             q.setParam(QStringLiteral("OBJ_ID"), fb::Value(s.school));
             q.setParam(QStringLiteral("DT_FROM"), fb::Value(start.addYears(-1)));
             q.setParam(QStringLiteral("DT_TO"), fb::Value(start.addYears(1).addDays(-1)));
         }},
        {"tree: the school", QStringLiteral("SELECT * FROM OBJECTS_LIST(:OBJ_ID, 1, 10) ORDER BY TYPE_ORDER, SORT_ORDER, CAPTION, OBJ_ID"),
         id("OBJ_ID", &Subjects::school)},
        {"tree: class group", QStringLiteral("SELECT * FROM OBJECTS_LIST(:OBJ_ID, 1, 10) ORDER BY TYPE_ORDER, SORT_ORDER, CAPTION, OBJ_ID"),
         id("OBJ_ID", &Subjects::group)},
        {"tree: class", QStringLiteral("SELECT * FROM OBJECTS_LIST(:OBJ_ID, 1, 10) ORDER BY TYPE_ORDER, SORT_ORDER, CAPTION, OBJ_ID"),
         id("OBJ_ID", &Subjects::klass)},
        {"class's pupils", QStringLiteral("SELECT * FROM OBJECT_GRID_VALS(:OBJ_ID, 10, 1, 0, 0)"),
         id("OBJ_ID", &Subjects::klass)},
        {"movement verifier", verifierSql(), id("OBJ_ID", &Subjects::school)},
        {"search by surname", QStringLiteral("SELECT * FROM R_SCHOLAR_BY_NAME_GET('')"), {}},
        {"class list report", QStringLiteral("SELECT * FROM DEMO_REPORT_CLASS_LIST(:OBJ_ID, CURRENT_DATE, NULL)"),
         id("OBJ_ID", &Subjects::klass)},
    };
}

struct Measured
{
    double cpu = 0; // per run
    double wall = 0;
    qint64 rows = 0;
};

Measured measure(fb::Database& db, const Subjects& s, const Read& read)
{
    Measured m;
    int runs = 0;
    const double cpuStart = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    do {
        fb::Transaction tr(db, fb::TransactionOptions::readCommitted());
        tr.start();
        fb::Query q(tr, read.sql);
        if (read.bind)
            read.bind(q, s);
        q.execute();
        m.rows = 0;
        while (q.next())
            ++m.rows;
        q.close();
        tr.commit();
        ++runs;
    } while (processCpuSeconds() - cpuStart < kLeastCpu);
    m.cpu = (processCpuSeconds() - cpuStart) / runs;
    m.wall = double(wall.elapsed()) / 1000.0 / runs;
    return m;
}

void grow(const QString& path, const QString& script)
{
    fb::Database db(benchDatabase(path));
    db.connect();
    qint64 pupils = 0, placed = 0;
    {
        fb::Transaction tr(db);
        tr.start();
        pupils = one(tr, QStringLiteral("SELECT COUNT(*) FROM OBJECTS WHERE TYPE_ID = 10"));
        // The pupils the copies take: those in a class.
        placed = one(tr, QStringLiteral("SELECT COUNT(DISTINCT L.OBJ_ID) FROM LINKS L "
                                        "JOIN OBJECTS O ON O.OBJ_ID = L.OBJ_ID AND O.TYPE_ID = 10 "
                                        "JOIN OBJECTS C ON C.OBJ_ID = L.PARENT_ID AND C.TYPE_ID = 8 "
                                        "WHERE L.DATE_DEL IS NULL"));
        tr.commit();
    }
    const double inClasses = (kSchoolFactor * double(pupils) - double(pupils - placed)) / kClassFactor;
    const double pupilFactor = inClasses / double(std::max<qint64>(placed, 1));
    const auto run = [&](const QString& factor, const char* unit, const char* shift) {
        QString text = script;
        text.replace(QStringLiteral("GROW_FACTOR"), factor);
        text.replace(QStringLiteral("GROW_UNIT"), QString::fromLatin1(unit));
        text.replace(QStringLiteral("GROW_ROUND_SHIFT"), QString::fromLatin1(shift));
        fb::SqlScript::run(db, text);
    };
    run(QString::number(pupilFactor, 'f', 6), "10", "1099511627776");
    run(QString::number(kClassFactor), "8", "17592186044416");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: bench_demoschool <demo BASE.FDB> <grow-school.sql> [--rounds N]\n");
        return 2;
    }
    int rounds = 3;
    readIntOption(args, "--rounds", rounds);
    QFile scriptFile(args.at(2));
    if (!scriptFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args.at(2)));
        return 2;
    }
    const QString script = QString::fromUtf8(scriptFile.readAll());

    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("SMALL.FDB"));
    const QString big = dir.filePath(QStringLiteral("BIG.FDB"));
    if (!QFile::copy(args.at(1), small) || !QFile::copy(args.at(1), big)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(args.at(1)));
        return 2;
    }
    try {
        grow(big, script);
        fb::Database smallDb(benchDatabase(small));
        fb::Database bigDb(benchDatabase(big));
        smallDb.connect();
        bigDb.connect();
        const Subjects s = subjects(smallDb);
        const Subjects b = subjects(bigDb);
        const double factor = double(b.pupils) / double(s.pupils);
        std::printf("pupils: %lld on the demo school, %lld on the big one (%.2f times); limit %.1f times that\n",
                    s.pupils, b.pupils, factor, kLimit);
        std::printf("%-20s %12s %12s %8s %12s %12s %10s\n", "read", "demo cpu ms", "big cpu ms", "ratio",
                    "demo wall ms", "big wall ms", "rows");
        bool worse = false;
        for (const Read& read : reads()) {
            // The least of the rounds on each side, the sides alternating.
            Measured ms, mb;
            ms.cpu = mb.cpu = 1e9;
            for (int r = 0; r < rounds; ++r) {
                const Measured one = measure(smallDb, s, read);
                const Measured two = measure(bigDb, b, read);
                if (one.cpu < ms.cpu)
                    ms = one;
                if (two.cpu < mb.cpu)
                    mb = two;
            }
            const double ratio = mb.cpu / ms.cpu;
            const bool bad = ratio > kLimit * factor;
            worse = worse || bad;
            std::printf("%-20s %12.2f %12.2f %8.1f %12.2f %12.2f %4lld/%-5lld%s\n", read.name, ms.cpu * 1000,
                        mb.cpu * 1000, ratio, ms.wall * 1000, mb.wall * 1000, ms.rows, mb.rows,
                        bad ? "  WORSE THAN LINEAR" : "");
        }
        std::printf("%s\n", worse ? "FAIL: a read grows worse than linearly with the school"
                                  : "OK: every read grows at most linearly with the school");
        return worse ? 1 : 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}
