// A second, unchanged synchronisation run over a school of 3,000 pupils in
// 120 classes against reading the same two pupil lists (the environment's
// and the school's) through the database layer. The run must take at most
// twice the time of the reads.
//
//   bench_sync [--rounds N]

#include "bench/common/BenchDatabase.h"
#include "bench/common/BenchOptions.h"
#include "bench/common/Rounds.h"
#include "halvex/sync/DBConnector.h"
#include "halvex/sync/SyncSteps.h"

#include "halvex/sync/tests/SyncTestSupport.h"

#include "platform/fb/Fb.h"

#include <QApplication>
#include <QDate>

#include <cstdio>

namespace {

// A generated school is committed to the school database and brought into the environment's by one
// unmeasured synchronisation. Each round then times another synchronisation and, right after it,
// the plain reads, so both sides meet a similar machine load. Every run opens its own connections,
// so connecting counts on both sides. A failed step or unexpected row counts end the program with
// code 2, and a ratio that is turned down gives 1.
constexpr double kLimit = 2.0;
constexpr int kClasses = 120;
constexpr int kPupilsPerClass = 25;

// Both inserts are query objects reused with new values inside one transaction; without the final
// commit the synchronisation's own connection would not see the rows. KEYFIELD carries the same
// class key in a class row and in the rows of its pupils.
void fillSchool(testsupport::SchoolFixture& school)
{
    const QString letters = QStringLiteral("АБВГДЕЖЗИК");
    fb::Database db(school.baseParams());
    db.connect();
    fb::Transaction tr(db);
    tr.start();
    fb::Query cls(tr, QStringLiteral("INSERT INTO FX_SYNC_CLASS (ID, FORMSTEP, FORMNUM, FORMINDEX, KEYFIELD) "
                                     "VALUES (?, ?, ?, ?, ?)"));
    fb::Query pupil(tr, QStringLiteral("INSERT INTO FX_SYNC_PUPIL (ID, FIRSTNAME, NAME, LASTNAME, S_SEX, S_BIRTHDAY, "
                                       "KEYFIELD) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    int pupilId = 0;
    for (int c = 0; c < kClasses; ++c) {
        // Ten classes make one form: class 0 is 1 А in step 1, class 45 is 5 Е in step 2 and class
        // 119 is 12 К in step 3. The letters string must keep at least ten letters, since c % 10
        // indexes into it.
        const int num = c / 10 + 1;
        const QString key = QStringLiteral("CLASS-%1").arg(c);
        cls.setParams(fb::Params::positional({c + 1, num <= 4 ? 1 : num <= 9 ? 2 : 3, num,
                                              QString(letters.at(c % 10)), key}));
        cls.execute();
        for (int p = 0; p < kPupilsPerClass; ++p) {
            ++pupilId;
            // Pupil numbers run on across the classes, so surnames are unique while first names
            // repeat in every class. Pupils 7, 14 and so on get a NULL LASTNAME. Pupil 3000 wraps
            // to 1 January 2008, so no two birthdays are equal.
            pupil.setParams(fb::Params::positional(
                {pupilId, QStringLiteral("Фамилия%1").arg(pupilId), QStringLiteral("Имя%1").arg(p),
                 pupilId % 7 == 0 ? fb::Value() : fb::Value(QStringLiteral("Отчество%1").arg(p)), 1 + pupilId % 2,
                 QDate(2008, 1, 1).addDays(pupilId % 3000), key}));
            pupil.execute();
        }
    }
    tr.commit();
}

// Connected as Halvex connects, through the settings files; the processor
// time of each part goes to `parts` (connection, school, classes, pupils).
void runSync(QList<double>& parts)
{
    testsupport::ScriptedPrompts prompts;
    synctest::SyncSetup::scriptConnect(prompts);
    TSyncSteps steps([](const QString&) {}, [](int) {});
    const double start = processCpuSeconds();
    parts.clear();
    TDBConnector c;
    c.Connect();
    parts << processCpuSeconds();
    // The comma operator takes a time stamp just before the next step, and && keeps later steps
    // from running after a failed one. On success parts holds four stamps, the last one added by
    // the line below.
    const bool ok = steps.SyncSchool(c) && (parts << processCpuSeconds(), steps.SyncClasses(c))
                    && (parts << processCpuSeconds(), steps.SyncPupils(c));
    parts << processCpuSeconds();
    if (!ok)
        throw std::runtime_error("the synchronisation failed");
    // Works from the back because each subtraction needs the previous stamp still unchanged. With
    // start 10.0 and stamps 10.2, 10.3, 10.9 and 11.6, the parts become 0.2, 0.1, 0.6 and 0.7.
    for (int i = static_cast<int>(parts.size()) - 1; i > 0; --i)
        parts[i] -= parts[i - 1];
    parts[0] -= start;
}

int readAll(fb::Database& db, const QString& sql)
{
    fb::Transaction tr(db);
    tr.start();
    fb::Query q(tr, sql);
    q.execute();
    int rows = 0;
    while (q.next()) {
        // Each value is fetched and dropped so that the time covers reading the columns, not just
        // stepping through the rows.
        for (int i = 0; i < q.columnCount(); ++i)
            (void)q.value(i);
        ++rows;
    }
    tr.commit();
    return rows;
}

// The same connections, then both pupil lists read row by row.
void readBoth(const fb::ConnectParams& school, const fb::ConnectParams& env)
{
    fb::Database s(school), e(env);
    s.connect();
    e.connect();
    const int envRows = readAll(e, QStringLiteral(
        "select COALESCE(fd.FORMSTEP,'')||COALESCE(fd.FORMNUM,'')||COALESCE(fd.FORMINDEX,'')||COALESCE(scb.FIRSTNAME,'')"
        "||COALESCE(scb.NAME,'')||COALESCE(scb.LASTNAME,'')||COALESCE(scb.S_SEX,'')||COALESCE(scb.S_BIRTHDAY,'') "
        "as KeyField, scb.SCBOYCODE from SCBOYDIC scb join FORMDICT fd on scb.FORM = fd.FORMCODE and scb.ISOLDSCBOY = 0"));
    const int schoolRows = readAll(s, QStringLiteral(
        "SELECT sg.FIRSTNAME, sg.NAME, sg.LASTNAME, sg.S_SEX, sg.S_BIRTHDAY, sg.KEYFIELD, sg.KEYFIELDFull "
        "from JX_SCHOLAR_GET sg"));
    // The environment's query is an inner join, so a pupil without a matching class would drop out
    // there and show up here as a count below 3,000.
    if (envRows != kClasses * kPupilsPerClass || schoolRows != envRows)
        throw std::runtime_error("unexpected row counts");
}

} // namespace

int main(int argc, char** argv)
{
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    int rounds = 5;
    readIntOption(app.arguments(), "--rounds", rounds);

    try {
        // The tests' surroundings: both databases and the settings files
        // that lead to them.
        synctest::SyncSetup setup;
        fillSchool(setup.school);
        setup.school.disconnect();
        setup.closeEnv();

        QList<double> parts, bestParts;
        runSync(parts); // the first run writes the classes and pupils
        const fb::ConnectParams schoolParams = benchDatabase(setup.school.basePath());
        const fb::ConnectParams envParams = benchDatabase(setup.envPath());
        BestRound bestRun, bestReads;
        for (int r = 0; r < rounds; ++r) {
            // A changed best time means this run was the fastest so far, so its breakdown is kept;
            // otherwise the printed parts could come from another round than the printed total.
            const double before = bestRun.cpu;
            measure(bestRun, [&] { runSync(parts); });
            if (bestRun.cpu != before)
                bestParts = parts;
            measure(bestReads, [&] { readBoth(schoolParams, envParams); });
        }
        const double ratio = bestRun.cpu / bestReads.cpu;
        std::printf("school of %d pupils in %d classes, best of %d rounds (processor time; wall time beside it)\n",
                    kClasses * kPupilsPerClass, kClasses, rounds);
        std::printf("second synchronisation run: %.3f s (wall %.3f s)\n", bestRun.cpu, bestRun.wall);
        std::printf("  connection %.3f s, school %.3f s, classes %.3f s, pupils %.3f s\n", bestParts.value(0),
                    bestParts.value(1), bestParts.value(2), bestParts.value(3));
        std::printf("reading both pupil lists:   %.3f s (wall %.3f s)\n", bestReads.cpu, bestReads.wall);
        return reportRatio(ratio, kLimit) ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_sync: %s\n", e.what());
        return 2;
    }
}
