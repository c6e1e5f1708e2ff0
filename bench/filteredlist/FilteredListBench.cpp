// The filtered list's run for a large result: from RunFilter to the laid-out
// grid (the filter thread on its own connection, the cells laid out and put
// into the grid, the wait on a clock that does not wait) against fetching
// the same FILTER_APPLY3 rows into records through the database layer on a
// connection of its own. Both sides run in one process on one fixture; the
// verdict is processor time. The run must take at most twice the fetch.
//
//   bench_filteredlist [--rounds N] [--rows N] [--fields N]

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/seams/FrameworkDialogs.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/lists/filters/FilterFormUnit.h"
#include "halvex/lists/tests/FakeWaitClock.h"
#include "halvex/lists/windows/ObjectFilterFormUnit.h"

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
const QString kSql = QStringLiteral("SELECT * FROM FILTER_APPLY3(:OBJ_ID,:USER_ID,:LEVEL_ID)");

// rows x fields cells of pupils in the canned table, a child band in the
// last two fields.
void addCells(const testsupport::SchoolFixture& school, int rows, int fields)
{
    runScript(school,
              QStringLiteral(
                  "EXECUTE BLOCK AS DECLARE R INTEGER = 0; DECLARE C INTEGER; BEGIN "
                  "WHILE (R < %1) DO BEGIN C = 0; WHILE (C < %2) DO BEGIN "
                  "INSERT INTO FX_FILTER_APPLY3 (KEY_OBJ_ID, ROW_NUM, COL_NUM, TYPE_ID, CHILD_TYPE_ID, CHILD_ID, "
                  "PARAM_CAPTION, PARAM_TYPE, VAL, PARENT_CAPTION, IS_DEL, PARENT_ID, OBJ_ID, LINK_ID, "
                  "PARAM_ID, EDIT_TYPE) VALUES (%3, :R, :C, 10, IIF(:C >= %2 - 2, 79, NULL), "
                  "IIF(:C >= %2 - 2, 900000 + :R, NULL), 'Поле ' || :C, IIF(MOD(:C, 3) = 1, 1, IIF(MOD(:C, 3) = 2, 4, 8)), "
                  "IIF(MOD(:C, 3) = 1, :R, IIF(MOD(:C, 3) = 2, '01.09.2014', 'Фамилия ' || :R)), '5А', "
                  "IIF(MOD(:R, 50) = 0, 1, 0), %4, 1000000 + :R, 2000000 + :R, 55 + :C, 1); "
                  "C = C + 1; END R = R + 1; END END")
                  .arg(rows)
                  .arg(fields)
                  .arg(kSchool)
                  .arg(kClass5A));
}

// The host's filter editor, which the list asks for the parent type of its
// results; no other window is made.
class FilterEditorDialogs : public FrameworkDialogs
{
public:
    FilterEditorDialogs() { SetFrameworkDialogs(this); }
    ~FilterEditorDialogs() override { SetFrameworkDialogs(nullptr); }
    FilterEditorDialogs(const FilterEditorDialogs&) = delete;
    FilterEditorDialogs& operator=(const FilterEditorDialogs&) = delete;

    std::unique_ptr<QObject> CreateFilterForm(TChildDM& dm, const QVariant& filterId,
                                              const QString& path) override
    {
        return CreateFilterWindow(dm, filterId, path);
    }
};

// What the filter thread does, in this thread.
int fetchRows(const testsupport::SchoolFixture& school, const TChildDM& dm)
{
    TAssociativeArrayList records;
    return fetchOnOwnConnection(school, dm, kSql, kSchool, records);
}

} // namespace

int main(int argc, char** argv)
{
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    int rounds = 3, rows = 20000, fields = 10;
    const QStringList args = app.arguments();
    readIntOption(args, "--rounds", rounds);
    readIntOption(args, "--rows", rows);
    readIntOption(args, "--fields", fields);

    try {
        browsertest::HostOnFixture f;
        addCells(f.school, rows, fields);
        FilterEditorDialogs dialogs;
        FixtureModule module(f, kSchool);
        TChildDM& dm = module.dm;
        dm.CurrentTypeID = 2;
        // Made before the rounds, as the list is run from the open editor.
        dm.GetFilterForm();
        TObjectFilterForm window(nullptr, &dm);
        liststest::FakeWaitClock clock;
        window.SetWaitClock(&clock);
        const QString found = TObjectFilterForm::FoundText(rows);

        BestRound run, fetch;
        for (int r = 0; r < rounds; ++r) {
            bool done = false;
            window.SetOnFilterDone([&] { done = true; });
            measure(run, [&] {
                window.RunFilter(qlonglong(kSchool));
                while (!done) {
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                    clock.advance(TObjectFilterForm::kMinimumWaitMs);
                }
            });
            if (window.lciObjectGrids->text() != found)
                throw std::runtime_error(window.lciObjectGrids->text().toStdString());

            int fetched = 0;
            measure(fetch, [&] { fetched = fetchRows(f.school, dm); });
            if (fetched != rows * fields)
                throw std::runtime_error("unexpected row count");
        }
        const double ratio = run.cpu / fetch.cpu;
        std::printf("%d pupils x %d fields = %d cells, best of %d rounds\n", rows, fields, rows * fields, rounds);
        std::printf("the list window's run to the laid-out grid: %.3f s processor, %.3f s wall\n", run.cpu, run.wall);
        std::printf("fetching the FILTER_APPLY3 rows into records: %.3f s processor, %.3f s wall\n", fetch.cpu,
                    fetch.wall);
        return reportRatio(ratio, kLimit) ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_filteredlist: %s\n", e.what());
        return 2;
    }
}
