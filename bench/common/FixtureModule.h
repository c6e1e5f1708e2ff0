#pragma once

// A data module of the browser's level on the host over the tests' school
// fixture, rooted at an object: what the benchmarks of the browser's
// windows measure on.

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/base/RecordRows.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "testsupport/SchoolSeed.h"

// A script that generates a benchmark's data (an EXECUTE BLOCK, its
// variables sent as they stand) run on the fixture's BASE.FDB over a
// connection of its own, committed.
inline void runScript(const testsupport::SchoolFixture& school, const QString& sql)
{
    fb::Database db(school.baseParams());
    db.connect();
    fb::Transaction tr(db);
    tr.start();
    fb::Query q(tr, sql, fb::ParamParsing::Off);
    q.execute();
    tr.commit();
}

struct FixtureModule
{
    // The task record the module reads its level from; it keeps a pointer.
    struct LevelTask
    {
        velmor::TAssociativeArray record;
        LevelTask() { record.SetValue(QStringLiteral("LEVEL_ID"), testsupport::school::kBrowserLevel); }
    } task;
    velmor::TChildDM dm;

    FixtureModule(browsertest::HostOnFixture& f, qint64 root)
        : dm(&f.host->Connector().CurrentUser, &task.record, qlonglong(root))
    {
    }
};

// The rows of a statement with one parameter, turned into records in the
// connector's base transaction (started when idle): the plain fetch a
// window's loading is measured against.
inline int fetchRecords(const QString& sql, const QString& param, qint64 value)
{
    fb::Transaction& tr = velmor::VelmorDMConnector->trBase;
    if (!tr.isActive())
        tr.start();
    fb::Query q(tr, sql);
    q.setParam(param, fb::Value(value));
    q.execute();
    velmor::TAssociativeArrayList records;
    return velmor::RowsToRecords(q, records);
}

// What a list window's thread reads: the statement on a connection of its
// own, its object and the module's user and level bound, every row into a
// record; the number of rows.
inline int fetchOnOwnConnection(const testsupport::SchoolFixture& school, const velmor::TChildDM& dm,
                                const QString& sql, qint64 objId, velmor::TAssociativeArrayList& records)
{
    fb::Database db(school.baseParams());
    db.connect();
    fb::Transaction tr(db);
    tr.start();
    fb::Query q(tr, sql);
    q.setParam(QStringLiteral("OBJ_ID"), fb::Value(objId));
    q.setParam(QStringLiteral("USER_ID"), fb::Value::fromVariant(dm.UserID));
    q.setParam(QStringLiteral("LEVEL_ID"), fb::Value::fromVariant(dm.LevelID));
    q.execute();
    const int rows = velmor::RowsToRecords(q, records);
    tr.commit();
    return rows;
}
