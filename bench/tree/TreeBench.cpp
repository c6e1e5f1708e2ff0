// Loading a branch of 5,000 children into the object tree model (the data
// module's LoadBranch: the rows read, the records kept, one insertion into the
// model) against fetching the same OBJECTS_LIST rows through the database
// layer, reading every column. Both sides run in one process on one fixture;
// the verdict is processor time. The branch load must take at most twice the
// time of the fetch.
//
//   bench_tree [--rounds N] [--children N]

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/objectwindow/ObjectTreeModel.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/tests/HostTestSupport.h"

#include "bench/common/BenchOptions.h"
#include "bench/common/FixtureModule.h"
#include "bench/common/Rounds.h"

#include "platform/fb/Fb.h"

#include <QApplication>

#include <cstdio>

using namespace velmor;
using namespace testsupport::school;

namespace {

constexpr double kLimit = 2.0;

void addChildren(const testsupport::SchoolFixture& school, int n)
{
    runScript(school,
              QStringLiteral(
                  "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE O BIGINT; BEGIN "
                  "WHILE (I < %1) DO BEGIN "
                  "SELECT OBJ_ID FROM FX_NEW_OBJECT(%2, 10, 1, 0, NULL, NULL, NULL) INTO :O; "
                  "EXECUTE PROCEDURE FX_SET_VALUE(55, :O, 'Фамилия' || :I, 1); "
                  "I = I + 1; END END")
                  .arg(n)
                  .arg(kClass5B));
}

// The same statement the branch load runs, every column of every row read.
int fetchRows(TChildDM& dm, qint64 root)
{
    fb::Transaction& tr = VelmorDMConnector->trBase;
    if (!tr.isActive())
        tr.start();
    auto q = dm.NewQuery(QStringLiteral(
        "SELECT * FROM OBJECTS_LIST(:ROOT_ID,:LEVEL_ID,:USER_ID) ORDER BY TYPE_ORDER, SORT_ORDER, CAPTION, OBJ_ID"));
    q->setParam(QStringLiteral("ROOT_ID"), root);
    q->execute();
    int rows = 0;
    while (q->next()) {
        for (int i = 0; i < q->columnCount(); ++i)
            (void)q->field(i).toVariant();
        ++rows;
    }
    return rows;
}

} // namespace

int main(int argc, char** argv)
{
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    int rounds = 5, children = 5000;
    const QStringList args = app.arguments();
    readIntOption(args, "--rounds", rounds);
    readIntOption(args, "--children", children);

    try {
        browsertest::HostOnFixture f;
        addChildren(f.school, children);
        FixtureModule module(f, kStage);
        TChildDM& dm = module.dm;
        ObjectTreeModel tree;
        dm.LoadRoots(tree, 0);
        TObjectTreeNode* branch = nullptr;
        for (int i = 0; i < tree.Root()->ChildCount(); ++i)
            if (tree.Root()->Child(i)->Record->GetValue(QStringLiteral("OBJ_ID")).toLongLong() == kClass5B)
                branch = tree.Root()->Child(i);
        if (!branch)
            throw std::runtime_error("class 5Б is not in the tree");

        BestRound load, fetch;
        for (int r = 0; r < rounds; ++r) {
            measure(load, [&] { dm.LoadBranch(tree, branch, 0); });
            int fetched = 0;
            measure(fetch, [&] { fetched = fetchRows(dm, kClass5B); });
            if (branch->ChildCount() != children || fetched != children)
                throw std::runtime_error("unexpected row counts");
        }
        const double ratio = load.cpu / fetch.cpu;
        std::printf("branch of %d children, best of %d rounds (processor time)\n", children, rounds);
        std::printf("loading the branch into the tree model: %.3f s\n", load.cpu);
        std::printf("fetching the OBJECTS_LIST rows:         %.3f s\n", fetch.cpu);
        return reportRatio(ratio, kLimit) ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_tree: %s\n", e.what());
        return 2;
    }
}
