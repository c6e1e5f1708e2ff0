// Exporting 5,000 objects with 10 parameters each to an object XML file (the
// export thread: its queries, the document and the file) against running the
// same OBJECT_PARAMS_LIST queries through the database layer, every row read
// into a record, without writing anything. Both sides run in one process on
// one fixture; the verdict is processor time (the worker's and the embedded
// engine's threads included), best of the rounds. The export must take at
// most 1.5 times the time of the queries.
//
//   bench_object_xml [--objects N] [--rounds N]

#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/mainwindow/StatusBarPanels.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/exchange/objectexport/ObjectListExportUnit.h"
#include "halvex/base/RecordRows.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include "bench/common/BenchOptions.h"
#include "bench/common/FixtureModule.h"
#include "bench/common/Rounds.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

using namespace velmor;
using namespace testsupport::school;

namespace {

constexpr double kLimit = 1.5;
// The ids serve both sides: main turns them into the records that go to the export and to the
// query's IN list. generatePupils gives values to seven of them and leaves 3103, 3104 and 3105
// unset, yet the row check in main expects ten rows per pupil, so an unset parameter must still
// come back as a row.
const int kParams[] = {55, 56, 57, 88, 89, 3100, 3101, 3103, 3104, 3105};

// The pupils under class 5Б, seven of their ten parameters with a value.
void generatePupils(const testsupport::SchoolFixture& school, int count)
{
    // One block creates the pupils inside the engine, with values that follow from the counter.
    // For I = 100 the name ends in 3 (100 mod 97), the patronymic in 47 (100 mod 53), parameter
    // 3100 gets 1100 and 3101 gets 4.0.
    runScript(school,
              QStringLiteral(
                  "EXECUTE BLOCK AS DECLARE I INTEGER; DECLARE P BIGINT; DECLARE L BIGINT; BEGIN "
                  "I = 0; WHILE (I < %1) DO BEGIN "
                  "  SELECT OBJ_ID, LINK_ID FROM FX_NEW_OBJECT(%2, 10, 1, 0, NULL, NULL, NULL) "
                  "    INTO :P, :L; "
                  "  EXECUTE PROCEDURE FX_SET_VALUE(55, :P, 'Ученик ' || :I, 1); "
                  "  EXECUTE PROCEDURE FX_SET_VALUE(56, :P, 'Имя ' || MOD(:I, 97), 1); "
                  "  EXECUTE PROCEDURE FX_SET_VALUE(57, :P, 'Отчество ' || MOD(:I, 53), 1); "
                  "  EXECUTE PROCEDURE FX_SET_VALUE(88, :P, '%3', 1); "
                  "  EXECUTE PROCEDURE FX_SET_VALUE(89, :P, '12.03.2014', 1); "
                  "  EXECUTE PROCEDURE FX_SET_VALUE(3100, :P, '' || (1000 + :I), 1); "
                  "  EXECUTE PROCEDURE FX_SET_VALUE(3101, :P, '4.' || MOD(:I, 10), 1); "
                  "  I = I + 1; END "
                  "END")
                  .arg(count)
                  .arg(kClass5B)
                  .arg(kMale));
}

void readObjects(const testsupport::SchoolFixture& school, TAssociativeArrayList& objects)
{
    fb::Database db(school.baseParams());
    db.connect();
    fb::Transaction tr(db);
    tr.start();
    // No filter on the type: whatever is linked directly under the class is read, so an object
    // there that generatePupils did not make would break the count check in main.
    fb::Query q(tr, QStringLiteral("SELECT L.OBJ_ID, O.TYPE_ID FROM LINKS L JOIN OBJECTS O ON O.OBJ_ID = L.OBJ_ID "
                                   "WHERE L.PARENT_ID = %1 ORDER BY L.LINK_ID")
                        .arg(kClass5B));
    q.execute();
    RowsToRecords(q, objects);
    tr.commit();
}

// The export's queries alone on a connection of their own.
int runQueries(const fb::Database& host, const TAssociativeArrayList& objects, const TAssociativeArrayList& params,
               const QVariant& userId)
{
    // Cloning and connecting happen inside the measured call, so their cost counts on the side of
    // the queries.
    std::unique_ptr<fb::Database> db = host.cloneUnconnected();
    db->connect();
    fb::Transaction tr(*db);
    // The text stops at the open parenthesis, and ParamIdInSql completes the list from the
    // PARAM_ID records. The query is built once, outside the loop; only its parameters change from
    // object to object.
    fb::Query q(tr, ParamIdInSql(QStringLiteral("SELECT *\rFROM OBJECT_PARAMS_LIST(:USER_ID,:OBJ_ID,:LEVEL_ID)\r"
                                                "WHERE PARAM_ID IN ("),
                                 params));
    int rows = 0;
    // One record serves every row: the cost of reading the values into a record is counted, while
    // no rows pile up in memory.
    TAssociativeArray row;
    for (int i = 0; i < objects.GetCount(); ++i) {
        // Each object gets a transaction of its own, so 5,000 objects mean 5,000 starts and
        // commits within the measured time.
        tr.start();
        q.setParam(QStringLiteral("USER_ID"), fb::Value::fromVariant(userId));
        q.setParam(QStringLiteral("OBJ_ID"), fb::Value::fromVariant(objects.GetItem(i)->GetValue(QStringLiteral("OBJ_ID"))));
        q.setParam(QStringLiteral("LEVEL_ID"), fb::Value(kBrowserLevel));
        q.execute();
        while (q.next()) {
            RowToRecord(q, row);
            ++rows;
        }
        // The cursor is closed before its transaction commits, which leaves the query ready for
        // the next object's parameters.
        q.close();
        tr.commit();
    }
    return rows;
}

} // namespace

int main(int argc, char** argv)
{
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    int rounds = 3, count = 5000;
    const QStringList args = app.arguments();
    readIntOption(args, "--rounds", rounds);
    readIntOption(args, "--objects", count);

    try {
        browsertest::HostOnFixture f;
        generatePupils(f.school, count);
        // Nothing is ever added to linked; the export receives it as an empty list.
        TAssociativeArrayList objects, params, linked;
        readObjects(f.school, objects);
        if (objects.GetCount() != count)
            throw std::runtime_error("unexpected object count");
        for (int id : kParams) {
            TAssociativeArray* r = params.Add();
            r->SetValue(QStringLiteral("PARAM_ID"), id);
            r->SetValue(QStringLiteral("PARAM_CAPTION"), QStringLiteral("Параметр %1").arg(id));
        }
        TVelmorDMConnector& c = f.host->Connector();
        QTemporaryDir out;
        const QString target = out.filePath(QStringLiteral("objects.xml"));

        BestRound exported, queries;
        for (int r = 0; r < rounds; ++r) {
            measure(exported, [&] {
                // The call only starts the work. The measured block therefore has to stay in the
                // loop below until RunningThreads is empty, or the round would leave out most of
                // the export.
                StartObjectXmlExport(c.dbBase, target, linked, params, objects, kBrowserLevel,
                                     QStringLiteral("Ученик"), c.dbBlob);
                // Ten minutes, in milliseconds. Processing events lets the main thread handle what
                // the worker posts to it, and waiting for them instead of spinning keeps the wait
                // from adding processor time to the export's figure.
                QDeadlineTimer deadline(600000);
                while (!f.host->MainData().RunningThreads.isEmpty() && !deadline.hasExpired())
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            });
            // Runs after the clock has stopped. The size is a rough floor of 500 bytes per object,
            // 2,500,000 for 5,000; a missing file has size 0 and fails too.
            if (!f.host->MainData().RunningThreads.isEmpty() || QFileInfo(target).size() < count * 500)
                throw std::runtime_error("the export did not finish");
            int rows = 0;
            measure(queries, [&] { rows = runQueries(c.dbBase, objects, params, c.GetUserID()); });
            // Both sides are comparable only if the queries returned everything: 5,000 objects
            // with ten parameters must give 50,000 rows.
            if (rows != count * int(std::size(kParams)))
                throw std::runtime_error("unexpected row count");
        }
        const double ratio = exported.cpu / queries.cpu;
        std::printf("%d objects, %d parameters each, best of %d rounds (processor time)\n", count,
                    int(std::size(kParams)), rounds);
        std::printf("exporting to object XML:              %.3f s\n", exported.cpu);
        std::printf("the same OBJECT_PARAMS_LIST queries:  %.3f s\n", queries.cpu);
        std::printf("ratio %.2f (target at most %.1f): %s\n", ratio, kLimit, ratio <= kLimit ? "OK" : "TOO SLOW");
        // The exit code carries the verdict: 0 within the limit, 1 above it, and 2 from the
        // handler below when the benchmark could not be completed. An export of 1.2 s against
        // queries of 1.0 s gives 1.20 and returns 0.
        return ratio <= kLimit ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_object_xml: %s\n", e.what());
        return 2;
    }
}
