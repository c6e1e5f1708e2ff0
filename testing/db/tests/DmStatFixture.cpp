/*
 * Gives a test a database copied from the template into a temporary folder, and a data module
 * steered to that copy by a command line switch. Statements run through the database object use an
 * attachment of their own, so they see the module's committed work and nothing it still holds
 * open. The global program code, school kind and user are reset before the test connects;
 * afterwards the registered updates are freed and the module is disconnected.
 */
#include "DmStatFixture.h"

#include "BaseVerUpdate.h"
#include "ClassRes.h"
#include "Global.h"

#include <Transaction.h>

#include <QFile>

namespace dmtest {

TestingDatabase::TestingDatabase()
    : m_path(m_dir.filePath(QStringLiteral("orrery.fdb")))
{
    if (!QFile::copy(QStringLiteral(TESTINGDB_TEMPLATE), m_path))
        ADD_FAILURE() << "no database template at " << TESTINGDB_TEMPLATE;
    // QFile::copy passes on the template's permissions, so a read-only template would give a copy
    // the tests cannot write to.
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
}

void TestingDatabase::exec(const QString& sql, const fb::Params& params) const
{
    fb::ConnectParams p;
    p.databaseName = m_path;
    fb::Database db(p);
    db.connect();
    fb::Transaction tr(db);
    fb::TransactionGuard guard(tr);
    tr.execute(sql, params);
    guard.commit();
}

QStringList TestingDatabase::rows(const QString& sql, const fb::Params& params) const
{
    fb::ConnectParams p;
    p.databaseName = m_path;
    fb::Database db(p);
    db.connect();
    fb::Transaction tr(db);
    fb::TransactionGuard guard(tr);
    QStringList result;
    for (const fb::Row& row : tr.queryRows(sql, params))
        result << rowText(row.values());
    return result;
}

QString rowText(const QList<fb::Value>& values)
{
    QStringList cells;
    for (const fb::Value& v : values)
        cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
    return cells.join(u'|');
}

DmStatTest::DmStatTest()
    : sysDir("KESTROVA_SYSDIR", db.dir().toLocal8Bit())
    , switches(std::make_unique<ScopedCmdLineParams>(QStringList{QStringLiteral("/DBName=") + db.path()}))
{
    ProgCode = QStringLiteral("JX");
    IsTradeSchool = false;
    CurrentUserID = 0;
}

DmStatTest::~DmStatTest()
{
    FreeBaseUpdates();
    dm.dbStat.disconnect();
}

void DmStatTest::connect()
{
    testsupport::ScriptedPrompts none;
    ASSERT_TRUE(dm.ConnectAndCheck(QStringLiteral("Tarnel"), QStringLiteral("jx_Result")));
}

} // namespace dmtest
