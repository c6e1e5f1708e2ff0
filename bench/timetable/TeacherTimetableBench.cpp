// The teacher-based timetable editor on a generated school of 120 teachers,
// 6 days of 8 lessons and 4,000 lessons: opening the editor (the timetable
// loaded, the teachers tab built and its grid laid out, offscreen) against
// fetching the same SCHEDULE_DATA_LIST rows into records through the
// database layer; and one input's rebuild of a teacher's row against
// building the whole teachers tab. Both pairs run side by side in one
// process on one fixture; the verdict is processor time. Opening must take
// at most three times the fetch, a row's rebuild at most a tenth of the
// whole build.
//
//   bench_teacher_timetable [--rounds N] [--teachers N] [--lessons N]

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/records/timetables/ScheduleEditorForm2Unit.h"
#include "halvex/base/RecordRows.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include "TimetableFixture.h"
#include "bench/common/BenchOptions.h"
#include "bench/common/FixtureModule.h"
#include "bench/common/Rounds.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>

using namespace velmor;
using namespace testsupport::school;

namespace {

constexpr double kOpenLimit = 3.0;
constexpr double kRebuildLimit = 0.1;
constexpr int kRebuilds = 50;

// The template's 6 days of 8 lessons; the teachers, each with two load
// lines of 5А; the lessons dealt to the teachers in turn, slot by slot.
void generateSchool(const testsupport::SchoolFixture& school, int teachers, int lessons)
{
    for (const char* table : {"FX_TT_ELEMENT_LOAD", "FX_TT_ELEMENT", "FX_TT_LOAD", "FX_SCHEDULE_DAY", "FX_SCHEDULE_HOUR"})
        school.exec(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table));
    runScript(school,
              QStringLiteral(
                  "EXECUTE BLOCK AS "
                  "DECLARE I INTEGER; DECLARE T BIGINT; DECLARE L BIGINT; DECLARE E BIGINT; DECLARE S INTEGER; "
                  "BEGIN "
                  "I = 0; WHILE (I < 6) DO BEGIN "
                  "  INSERT INTO FX_SCHEDULE_DAY VALUES (4294970950 + :I, %2, 'День ' || (:I + 1), NULL, :I + 1); "
                  "  I = I + 1; END "
                  "I = 0; WHILE (I < 8) DO BEGIN "
                  "  INSERT INTO FX_SCHEDULE_HOUR VALUES (4294970960 + :I, %2, :I + 1, NULL, NULL); "
                  "  I = I + 1; END "
                  "I = 0; WHILE (I < %1) DO BEGIN "
                  "  T = 4294960000 + :I; "
                  "  INSERT INTO FX_SCHEDULE_TEACHER VALUES (:T, 'Учитель ' || LPAD(:I, 4, '0')); "
                  "  INSERT INTO FX_GRADE_LOADING VALUES (4294950000 + 2 * :I, 4294970201, 4294970101, :T, 20, 1); "
                  "  INSERT INTO FX_GRADE_LOADING VALUES (4294950001 + 2 * :I, 4294970302, 4294970103, :T, 20, 1); "
                  "  INSERT INTO FX_TT_LOAD VALUES (%2, 4294950000 + 2 * :I, 20); "
                  "  INSERT INTO FX_TT_LOAD VALUES (%2, 4294950001 + 2 * :I, 20); "
                  "  I = I + 1; END "
                  "I = 0; WHILE (I < %3) DO BEGIN "
                  "  T = MOD(:I, %1); S = MOD(:I / %1, 48); E = NEXT VALUE FOR FX_ID_GEN; "
                  "  INSERT INTO FX_TT_ELEMENT VALUES (:E, %2, 4294970950 + :S / 8, 4294970960 + MOD(:S, 8), "
                  "    4294960000 + :T, 4294970401); "
                  "  INSERT INTO FX_TT_ELEMENT_LOAD VALUES (:E, 4294950000 + 2 * :T + MOD(:I, 2)); "
                  "  I = I + 1; END "
                  "END")
                  .arg(teachers)
                  .arg(kTimetable)
                  .arg(lessons));
}

} // namespace

int main(int argc, char** argv)
{
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    int rounds = 5, teachers = 120, lessons = 4000;
    const QStringList args = app.arguments();
    readIntOption(args, "--rounds", rounds);
    readIntOption(args, "--teachers", teachers);
    readIntOption(args, "--lessons", lessons);
    lessons = std::min(lessons, teachers * 48);

    try {
        browsertest::HostOnFixture f;
        generateSchool(f.school, teachers, lessons);
        FixtureModule module(f, kSchool);
        TChildDM& dm = module.dm;
        focusTimetableTemplate(dm);
        using M = TTeacherScheduleModel;

        // The row rebuilds and the tab builds: kRebuilds of each a round.
        BestRound open, fetch, rowRebuilds, tabBuilds;
        for (int r = 0; r < rounds; ++r) {
            std::unique_ptr<TScheduleEditorForm2> form;
            measure(open, [&] {
                form = TScheduleEditorForm2::CreateWithDM(nullptr, dm);
                form->show();
                QApplication::processEvents();
            });
            M& model = form->Model();
            int placed = 0;
            for (int c = 0; c < model.CellColumns(); ++c)
                for (int row = 0; row < model.RowCount(M::TeacherTab); ++row)
                    placed += model.Cell(M::TeacherTab, c, row)->GetCount();

            measure(rowRebuilds, [&] {
                for (int i = 0; i < kRebuilds; ++i) {
                    model.FBuilt = {false, false, false};
                    model.RebuildTeacherRow(i % model.RowCount(M::TeacherTab));
                }
            });
            measure(tabBuilds, [&] {
                for (int i = 0; i < kRebuilds; ++i) {
                    model.FBuilt = {false, false, false};
                    model.BuildCells(M::TeacherTab);
                }
            });
            form.reset();

            int fetched = 0;
            measure(fetch, [&] { fetched = fetchLessonRecords(dm, QStringLiteral("SCHEDULE_DATA_LIST")); });
            if (placed != lessons || fetched != lessons)
                throw std::runtime_error("unexpected row counts");
        }
        const double bestRow = rowRebuilds.cpu / kRebuilds, bestBuild = tabBuilds.cpu / kRebuilds;
        const double openRatio = open.cpu / fetch.cpu;
        const double rowRatio = bestRow / bestBuild;
        std::printf("%d teachers, 6 days of 8 lessons, %d lessons, best of %d rounds (processor time)\n", teachers,
                    lessons, rounds);
        std::printf("opening the editor (loaded, teachers tab built, grid laid out): %.4f s\n", open.cpu);
        std::printf("fetching the SCHEDULE_DATA_LIST records:                        %.4f s\n", fetch.cpu);
        const bool openOk = reportRatio(openRatio, kOpenLimit);
        std::printf("rebuilding one teacher's row: %.6f s\n", bestRow);
        std::printf("building the teachers tab:    %.6f s\n", bestBuild);
        const bool rowOk = reportRatio(rowRatio, kRebuildLimit, 3);
        return openOk && rowOk ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_teacher_timetable: %s\n", e.what());
        return 2;
    }
}
