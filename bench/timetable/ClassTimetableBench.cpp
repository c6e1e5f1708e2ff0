// Opening the class-based timetable editor (the class view loaded and its
// grid built and laid out, offscreen) on a generated school of 60 classes, 6
// days of 8 lessons, two subgroups in half of the lessons, against fetching
// the same TESSERAN_SCHEDULE_DATA_LIST rows into records through the database
// layer. Both sides run in one process on one fixture; the verdict is
// processor time. Opening the editor must take at most three times the time
// of the fetch.
//
//   bench_class_timetable [--rounds N] [--classes N]

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/records/timetables/ScheduleEditorFormUnit.h"
#include "halvex/base/RecordRows.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include "TimetableFixture.h"
#include "bench/common/BenchOptions.h"
#include "bench/common/FixtureModule.h"
#include "bench/common/Rounds.h"

#include <QApplication>
#include <QTableView>

#include <algorithm>
#include <cstdio>

using namespace velmor;
using namespace testsupport::school;

namespace {

// A single server-side block fills the fixture with classes and lessons before the first round.
// Each round opens a new editor under the clock, counts the lesson records that reached its class
// view, destroys it and then times the fetch. Both counts must equal the number generated, so
// times are reported only for complete loads. The best processor time of each side gives the
// ratio, whose verdict becomes exit code 0 or 1; an exception gives 2.
constexpr double kLimit = 3.0;

// The school: the classes under the stage, each taught whole or in two
// groups; the template's 6 days of 8 lessons, every lesson of every class
// placed, the odd ones in two groups.
void generateSchool(const testsupport::SchoolFixture& school, int classes)
{
    // The days and hours already in the fixture go first: the block below inserts its own under
    // fixed ids counted up from 4294970950 and 4294970960, and leftovers would add slots beyond
    // the 6 by 8 that the lessons fill.
    school.exec(QStringLiteral("DELETE FROM FX_SCHEDULE_DAY"));
    school.exec(QStringLiteral("DELETE FROM FX_SCHEDULE_HOUR"));
    // In each class S runs from 0 to 47, with the day S / 8 and the hour MOD(S, 8): S = 13 is the
    // sixth hour of the second day. Even lessons take the whole class and get one subelement; odd
    // ones take division G and get two, for G1 and G2. W is the id of both the whole-class
    // division and its one subgroup, so element and subelement can both name it. Hours start 50
    // minutes apart from 8:30 and last 45, so the eighth runs from 14:20 to 15:05.
    runScript(school,
              QStringLiteral(
                  "EXECUTE BLOCK AS "
                  "DECLARE I INTEGER; DECLARE S INTEGER; DECLARE C BIGINT; DECLARE L BIGINT; DECLARE W BIGINT; "
                  "DECLARE G BIGINT; DECLARE G1 BIGINT; DECLARE G2 BIGINT; DECLARE E BIGINT; "
                  "DECLARE LW BIGINT; DECLARE L1 BIGINT; DECLARE L2 BIGINT; "
                  "BEGIN "
                  "I = 0; WHILE (I < 6) DO BEGIN "
                  "  INSERT INTO FX_SCHEDULE_DAY VALUES (4294970950 + :I, %2, 'День ' || (:I + 1), NULL, :I + 1); "
                  "  I = I + 1; END "
                  "I = 0; WHILE (I < 8) DO BEGIN "
                  "  INSERT INTO FX_SCHEDULE_HOUR VALUES (4294970960 + :I, %2, :I + 1, "
                  "    DATEADD(:I * 50 MINUTE TO TIME '08:30:00'), DATEADD(:I * 50 + 45 MINUTE TO TIME '08:30:00')); "
                  "  I = I + 1; END "
                  "I = 0; WHILE (I < %1) DO BEGIN "
                  "  SELECT OBJ_ID, LINK_ID FROM FX_NEW_OBJECT(%3, 8, 1, 0, NULL, NULL, NULL) INTO :C, :L; "
                  "  EXECUTE PROCEDURE FX_SET_VALUE(48, :C, 'Класс ' || (:I + 1), 1); "
                  "  W = NEXT VALUE FOR FX_ID_GEN; G = NEXT VALUE FOR FX_ID_GEN; "
                  "  G1 = NEXT VALUE FOR FX_ID_GEN; G2 = NEXT VALUE FOR FX_ID_GEN; "
                  "  INSERT INTO FX_SCHEDULE_DIVISION VALUES (:W, :C, 'Весь класс', NULL, 1); "
                  "  INSERT INTO FX_SCHEDULE_DIVISION VALUES (:G, :C, 'По группам', NULL, 2); "
                  "  INSERT INTO FX_SCHEDULE_SUBGROUP VALUES (:W, :W, 'Класс ' || (:I + 1), 1); "
                  "  INSERT INTO FX_SCHEDULE_SUBGROUP VALUES (:G1, :G, '1 группа', 1); "
                  "  INSERT INTO FX_SCHEDULE_SUBGROUP VALUES (:G2, :G, '2 группа', 2); "
                  "  LW = NEXT VALUE FOR FX_ID_GEN; L1 = NEXT VALUE FOR FX_ID_GEN; L2 = NEXT VALUE FOR FX_ID_GEN; "
                  "  INSERT INTO FX_GRADE_LOADING VALUES (:LW, :W, 4294970101, 4294967310, 5, 2); "
                  "  INSERT INTO FX_GRADE_LOADING VALUES (:L1, :G1, 4294970103, 4294967310, 4, 2); "
                  "  INSERT INTO FX_GRADE_LOADING VALUES (:L2, :G2, 4294970103, 4294967311, 4, 2); "
                  "  S = 0; WHILE (S < 48) DO BEGIN "
                  "    E = NEXT VALUE FOR FX_ID_GEN; "
                  "    INSERT INTO FX_SCHEDULE_ELEMENT VALUES (:E, %2, 4294970950 + :S / 8, 4294970960 + MOD(:S, 8), "
                  "      :C, IIF(MOD(:S, 2) = 0, :W, :G), NULL, NULL); "
                  "    IF (MOD(:S, 2) = 0) THEN "
                  "      INSERT INTO FX_SCHEDULE_SUBELEMENT VALUES (NEXT VALUE FOR FX_ID_GEN, :E, :W, 4294970401, :LW, "
                  "        4294967310); "
                  "    ELSE BEGIN "
                  "      INSERT INTO FX_SCHEDULE_SUBELEMENT VALUES (NEXT VALUE FOR FX_ID_GEN, :E, :G1, 4294970401, :L1, "
                  "        4294967310); "
                  "      INSERT INTO FX_SCHEDULE_SUBELEMENT VALUES (NEXT VALUE FOR FX_ID_GEN, :E, :G2, 4294970402, :L2, "
                  "        4294967311); "
                  "    END "
                  "    S = S + 1; END "
                  "  I = I + 1; END "
                  "END")
                  .arg(classes)
                  .arg(kTimetable)
                  .arg(kStage));
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before the application object, because Qt chooses its platform plugin while
    // constructing it.
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    int rounds = 5, classes = 60;
    const QStringList args = app.arguments();
    readIntOption(args, "--rounds", rounds);
    readIntOption(args, "--classes", classes);

    try {
        browsertest::HostOnFixture f;
        generateSchool(f.school, classes);
        FixtureModule module(f, kSchool);
        TChildDM& dm = module.dm;
        // Neither the editor nor the fetch is handed a timetable, only the data module, so the
        // template is focused there once before either side runs.
        focusTimetableTemplate(dm);
        // Of the 48 lessons of a class, 24 give one record and 24 give two, which makes 72; 60
        // classes give 4,320. The product before the division is always even, so nothing is
        // rounded away.
        const int expected = classes * 48 * 3 / 2;

        BestRound open, fetch;
        for (int r = 0; r < rounds; ++r) {
            std::unique_ptr<TScheduleEditorForm> form;
            // Showing the form and processing the pending events belong to the measure, so that
            // the layout work they trigger is counted and not just the construction. The form is
            // declared outside so that it outlives the measure and can be inspected.
            measure(open, [&] {
                form = TScheduleEditorForm::CreateWithDM(nullptr, dm);
                form->show();
                QApplication::processEvents();
            });
            int placed = 0;
            for (int c = 1; c < form->Model().ColumnCount(); ++c)
                for (int row = 0; row < form->Model().RowCount(TScheduleModel::ClassView); ++row)
                    placed += form->Model().Cell(TScheduleModel::ClassView, c, row)->GetCount();
            // The editor is destroyed between the two measures, so its teardown is charged to
            // neither side and the fetch does not run beside a living form.
            form.reset();
            int fetched = 0;
            measure(fetch, [&] { fetched = fetchLessonRecords(dm, QStringLiteral("TESSERAN_SCHEDULE_DATA_LIST")); });
            // A mismatch on either side stops the benchmark, since a time for partly loaded
            // lessons would make the ratio meaningless.
            if (placed != expected || fetched != expected)
                throw std::runtime_error("unexpected row counts");
        }
        // The two best times may come from different rounds; each stands for the least disturbed
        // run of its side.
        const double ratio = open.cpu / fetch.cpu;
        std::printf("%d classes, 6 days of 8 lessons, %d lesson records, best of %d rounds (processor time)\n",
                    classes, expected, rounds);
        std::printf("opening the editor (class view loaded, grid built): %.3f s\n", open.cpu);
        std::printf("fetching the TESSERAN_SCHEDULE_DATA_LIST records:   %.3f s\n", fetch.cpu);
        return reportRatio(ratio, kLimit) ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_class_timetable: %s\n", e.what());
        return 2;
    }
}
