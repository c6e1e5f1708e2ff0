// The search result window's layout of a large three-type result: the
// cells placed into the matrix and the grid built and filled (bands, typed
// columns, values, footer sums, the caption) from the moment the search
// thread has handed its cells over, against fetching the same SEARCH_APPLY
// rows into records through the database layer on a connection of its own.
// Both sides run in one process on one fixture; the verdict is processor
// time. The layout must take at most twice the fetch.
//
//   bench_searchresult [--rounds N] [--rows N]
//
// The result: 10 stages with a name, each with the same number of classes
// (a name and a room), 100 pupils a class (surname, birthday, height);
// --rows is the number of pupils (rounded to whole classes).

#include "halvex/browser/datamodule/ApplyThreads.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/lists/search/SearchDataFormUnit.h"
#include "halvex/lists/tests/FakeWaitClock.h"

#include "bench/common/BenchOptions.h"
#include "bench/common/FixtureModule.h"
#include "bench/common/Rounds.h"

#include <QApplication>
#include <QLabel>

#include <algorithm>
#include <cstdio>

using namespace velmor;
using namespace testsupport::school;

namespace {

constexpr double kLimit = 2.0;
constexpr int kStages = 10;
constexpr int kPupilsPerClass = 100;
const QString kSql = QStringLiteral("SELECT * FROM SEARCH_APPLY(:USER_ID,:OBJ_ID,:LEVEL_ID)");

// The column rows and the cells of the canned tables; the number of rows.
int addResult(const testsupport::SchoolFixture& school, int pupils)
{
    const int classes = std::max(1, pupils / kPupilsPerClass / kStages) * kStages;
    const int rows = classes * kPupilsPerClass;
    const QString column =
        QStringLiteral("INSERT INTO FX_SEARCH_COLUMNS (KEY_OBJ_ID, SEQ, BAND_NUM, TYPE_CAPTION, "
                       "PARAM_CAPTION, PARAM_TYPE, EDIT_TYPE, "
                       "SEARCH_ORDER, SEARCH_VIEW, MAX_ROW_COUNT, PARAM_ID) VALUES (%1, %2, %3, "
                       "'%4', '%5', %6, %7, %8, 'list', %9, %2)");
    const struct
    {
        int band;
        const char* type;
        const char* caption;
        int kind, edit, order;
    } columns[] = {{1, "Ступень", "Название", 8, 0, 0},     {2, "Класс", "Класс", 8, 0, 1},
                   {2, "Класс", "Кабинет", 1, 0, 1},        {3, "Ученик", "Фамилия", 8, 1, 2},
                   {3, "Ученик", "Дата рождения", 4, 1, 2}, {3, "Ученик", "Рост", 2, 1, 2}};
    int seq = 0;
    for (const auto& c : columns)
        runScript(school, column.arg(kSchool)
                              .arg(seq++)
                              .arg(c.band)
                              .arg(QString::fromUtf8(c.type))
                              .arg(QString::fromUtf8(c.caption))
                              .arg(c.kind)
                              .arg(c.edit)
                              .arg(c.order)
                              .arg(rows));
    // Stage s: 1000 + s; class k: 2000 + k under stage k mod 10; pupil p:
    // 100000 + p under class p / 100.
    runScript(school,
              QStringLiteral(
                  "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN "
                  "WHILE (I < %1) DO BEGIN "
                  "INSERT INTO FX_SEARCH_APPLY (KEY_OBJ_ID, SEQ, COL_NUM, SEARCH_ORDER, OBJ_ID, "
                  "PARENT_ID, VAL, LINK_ID) "
                  "VALUES (%4, :I, 0, 0, 1000 + :I, %4, 'Ступень ' || :I, 5000 + :I); I = I + 1; END "
                  "I = 0; WHILE (I < %2) DO BEGIN "
                  "INSERT INTO FX_SEARCH_APPLY (KEY_OBJ_ID, SEQ, COL_NUM, SEARCH_ORDER, OBJ_ID, "
                  "PARENT_ID, VAL, LINK_ID) "
                  "VALUES (%4, :I, 1, 1, 2000 + :I, 1000 + MOD(:I, %1), 'Класс ' || :I, 6000 + :I); "
                  "INSERT INTO FX_SEARCH_APPLY (KEY_OBJ_ID, SEQ, COL_NUM, SEARCH_ORDER, OBJ_ID, "
                  "PARENT_ID, VAL, LINK_ID) "
                  "VALUES (%4, :I, 2, 1, 2000 + :I, 1000 + MOD(:I, %1), 10 + MOD(:I, 40), 6000 + :I); I "
                  "= I + 1; END "
                  "I = 0; WHILE (I < %3) DO BEGIN "
                  "INSERT INTO FX_SEARCH_APPLY (KEY_OBJ_ID, SEQ, COL_NUM, SEARCH_ORDER, OBJ_ID, "
                  "PARENT_ID, VAL, LINK_ID) "
                  "VALUES (%4, :I, 3, 2, 100000 + :I, 2000 + :I / %5, 'Фамилия ' || :I, 200000 + :I); "
                  "INSERT INTO FX_SEARCH_APPLY (KEY_OBJ_ID, SEQ, COL_NUM, SEARCH_ORDER, OBJ_ID, "
                  "PARENT_ID, VAL, LINK_ID) "
                  "VALUES (%4, :I, 4, 2, 100000 + :I, 2000 + :I / %5, '01.09.2014', 200000 + :I); "
                  "INSERT INTO FX_SEARCH_APPLY (KEY_OBJ_ID, SEQ, COL_NUM, SEARCH_ORDER, OBJ_ID, "
                  "PARENT_ID, VAL, LINK_ID) "
                  "VALUES (%4, :I, 5, 2, 100000 + :I, 2000 + :I / %5, '1.' || MOD(:I, 90), 200000 + "
                  ":I); I = I + 1; END "
                  "END")
                  .arg(kStages)
                  .arg(classes)
                  .arg(rows)
                  .arg(kSchool)
                  .arg(kPupilsPerClass));
    return rows;
}

} // namespace

int main(int argc, char** argv)
{
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    int rounds = 3, pupils = 30000;
    const QStringList args = app.arguments();
    readIntOption(args, "--rounds", rounds);
    readIntOption(args, "--rows", pupils);

    try {
        browsertest::HostOnFixture f;
        const int rows = addResult(f.school, pupils);
        FixtureModule module(f, kSchool);
        TChildDM& dm = module.dm;
        TSearchDataForm window(nullptr, &dm);
        liststest::FakeWaitClock clock;
        window.SetWaitClock(&clock);
        // The thread's cells, fetched once; each run hands over a copy
        // before the measure starts.
        TAssociativeArrayList fetched;
        fetchOnOwnConnection(f.school, dm, kSql, kSchool, fetched);
        window.SetSearchThreadStarter(
            [&](const QVariant&, std::shared_ptr<TAssociativeArrayList> results, QObject* target) {
                results->Assign(&fetched);
                PostWindowMessage(target, TWindowMessage(WM_SEARCHDONE));
            });
        const QString found = QStringLiteral("Найдено: %1  |").arg(rows);

        BestRound layout, fetch;
        for (int r = 0; r < rounds; ++r) {
            bool done = false;
            window.SetOnSearchDone([&] { done = true; });
            window.RunSearch(qlonglong(kSchool));
            measure(layout, [&] {
                QCoreApplication::sendPostedEvents(&window);
                clock.advance(TSearchDataForm::kMinimumWaitMs);
            });
            if (!done || !window.lciSearchData->text().startsWith(found))
                throw std::runtime_error(window.lciSearchData->text().toStdString());
            if (window.MatrixCell(rows - 1, 0) == nullptr)
                throw std::runtime_error("the stage of the last row was not placed");

            TAssociativeArrayList records;
            measure(fetch, [&] { fetchOnOwnConnection(f.school, dm, kSql, kSchool, records); });
            if (records.GetCount() != fetched.GetCount())
                throw std::runtime_error("unexpected row count");
        }
        const double ratio = layout.cpu / fetch.cpu;
        std::printf("%d rows of three types, %d result cells, best of %d rounds\n", rows,
                    fetched.GetCount(), rounds);
        std::printf("placing and laying out the result: %.3f s processor, %.3f s wall\n",
                    layout.cpu, layout.wall);
        std::printf("fetching the SEARCH_APPLY rows into records: %.3f s processor, %.3f s wall\n",
                    fetch.cpu, fetch.wall);
        return reportRatio(ratio, kLimit) ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_searchresult: %s\n", e.what());
        return 2;
    }
}
