/*
 * Gives each test a database file of its own and a data module connected to it.
 * EnvironmentDatabase copies the template into a temporary folder, and its helpers open a separate
 * attachment per call, so they see only committed work. AdmTest resets the process-wide state
 * before it creates and connects the module.
 */
#include "AdmTestSupport.h"

#include "admin/users/AdmStrings.h"

#include "platform/fb/Database.h"
#include <QFile>
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

namespace admtest {

EnvironmentDatabase::EnvironmentDatabase()
    : m_path(m_dir.filePath(QStringLiteral("orrery.fdb")))
{
    if (!QFile::copy(QStringLiteral(ENVIRONMENT_TEMPLATE), m_path))
        ADD_FAILURE() << "no database template at " << ENVIRONMENT_TEMPLATE;
    // QFile::copy carries the template's permissions over, so a read-only template would give a
    // database that cannot be written.
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
}

fb::ConnectParams EnvironmentDatabase::params() const
{
    fb::ConnectParams p;
    p.databaseName = m_path;
    p.password = QStringLiteral("test");
    return p;
}

std::unique_ptr<fb::Database> EnvironmentDatabase::connect() const
{
    auto db = std::make_unique<fb::Database>(params());
    db->connect();
    return db;
}

void EnvironmentDatabase::exec(const QString& sql, const fb::Params& params) const
{
    auto attachment = connect();
    fb::Transaction t(*attachment);
    fb::TransactionGuard guard(t);
    t.execute(sql, params);
    guard.commit();
}

QStringList EnvironmentDatabase::column(const QString& sql, const fb::Params& params) const
{
    auto attachment = connect();
    fb::Transaction t(*attachment);
    fb::TransactionGuard guard(t);
    QStringList values;
    for (const fb::Row& r : t.queryRows(sql, params))
        values << (r[0].isNull() ? QStringLiteral("<null>") : r[0].toString());
    guard.commit();
    return values;
}

void EnvironmentDatabase::dropOtherAttachments() const
{
    // The helper's own attachment is spared, or the statement would end the connection it runs on.
    exec(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
}

AdmTest::AdmTest()
{
    ResetAdmState();
    FreeAdmStrings();
    SetDefaultAdmAutoCommit(false);
    dm = std::make_unique<TdmMain>();
    // Parameters and role must be set before connect, which uses them.
    dm->dbSchool.setParams(db.params());
    dm->dbSchool.setRole(maindata::SchoolRole);
    dm->dbSchool.connect();
    dm->dbSchoolConnect();
}

AdmTest::~AdmTest()
{
    // The module goes first, while the database file still exists; db and its folder are destroyed
    // after this body.
    dm.reset();
    SetDefaultAdmAutoCommit(false);
}

std::unique_ptr<TAdmDataBase> AdmTest::attach() const
{
    auto attachment = std::make_unique<TAdmDataBase>();
    attachment->setParams(dm->dbSchool.params());
    attachment->connect();
    return attachment;
}

} // namespace admtest
