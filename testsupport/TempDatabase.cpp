/*
 * Makes throwaway Firebird databases for tests, and backups of databases that hold a shadow or a
 * trigger reaching into another database. A TempDatabase owns the folder and hands out connection
 * parameters; scripts run over short connections that close when the method returns. The two
 * backup writers build such a database, prove that its special part really works, and then back it
 * up through fb::Services. Failures here are thrown as exceptions, so a test does not go on with a
 * half-made database.
 */
#include "TempDatabase.h"

#include "platform/fb/Services.h"
#include "platform/fb/SqlScript.h"
#include "platform/fb/Transaction.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

namespace testsupport {

TempDatabase::TempDatabase(const QString& script)
    : m_dir(QDir::tempPath() + QStringLiteral("/kestrova-db-XXXXXX"))
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder for a test database");
    m_path = m_dir.filePath(QStringLiteral("test.fdb"));
    // A scratch database: no flush at every commit (tests commit a lot).
    fb::Database::create(params(), 8192, false);
    if (!script.isEmpty())
        runScript(script);
}

TempDatabase::~TempDatabase() = default; // the folder goes with m_dir

void TempDatabase::runScript(const QString& script)
{
    // The connection lives as long as this call, so no attachment of it is left open when the
    // folder is removed.
    auto db = connect();
    fb::SqlScript::run(*db, script);
}

void TempDatabase::runScriptFile(const QString& path)
{
    auto db = connect();
    fb::SqlScript::runFile(*db, path);
}

fb::ConnectParams TempDatabase::params() const
{
    fb::ConnectParams p;
    p.databaseName = m_path;
    p.user = QStringLiteral("SYSDBA");
    p.password = QStringLiteral("test");
    return p;
}

std::unique_ptr<fb::Database> TempDatabase::connect() const
{
    auto db = std::make_unique<fb::Database>(params());
    db->connect();
    return db;
}

void writeShadowedBackup(const QString& backupFile, const QString& shadowFile)
{
    TempDatabase source(QStringLiteral("CREATE TABLE T (ID INTEGER); INSERT INTO T VALUES (1);"));
    source.runScript(QStringLiteral("CREATE SHADOW 1 '%1';").arg(shadowFile));
    // Both sides are checked: the definition in the system table and the file on disk.
    if (shadowFileCount(*source.connect()) != 1 || !QFile::exists(shadowFile))
        throw std::runtime_error("the test database got no shadow");
    // The backup is taken while the shadow still exists. The file goes afterwards, so one found at
    // that path later was made by a restore.
    fb::Services({}).backup(source.path(), backupFile);
    QFile::remove(shadowFile);
}

void writeBackupReachingOut(const QString& backupFile, const QString& victimPath)
{
    TempDatabase source(QStringLiteral("CREATE TABLE T (ID INTEGER); INSERT INTO T VALUES (1);"));
    source.runScript(QStringLiteral("SET TERM ^ ;\n"
                                    "CREATE TRIGGER REACH_OUT ON CONNECT AS BEGIN "
                                    "EXECUTE STATEMENT 'INSERT INTO VICTIM (ID) VALUES (666)' "
                                    "ON EXTERNAL DATA SOURCE '%1' AS USER 'SYSDBA' PASSWORD 'anything'; END^\n"
                                    "SET TERM ; ^\n")
                         .arg(victimPath));
    // Counted after the trigger was created, so that just the connect below lies between the two
    // counts.
    const int before = victimRows(victimPath);
    // The returned pointer is dropped at the end of the statement, which closes this attachment
    // before the backup starts.
    source.connect(); // the trigger runs, as at any program's connect
    if (victimRows(victimPath) != before + 1)
        throw std::runtime_error("the crafted database's trigger did not reach the other database");
    fb::Services({}).backup(source.path(), backupFile);
}

int victimRows(const QString& path)
{
    fb::ConnectParams p;
    p.databaseName = path;
    fb::Database db(p);
    db.connect();
    fb::Transaction tr(db);
    tr.start();
    const int count = tr.queryValue(QStringLiteral("SELECT COUNT(*) FROM VICTIM")).toInt();
    tr.commit();
    return count;
}

int shadowFileCount(fb::Database& db)
{
    fb::Transaction tr(db);
    tr.start();
    // RDB$FILES also lists the further files of the database itself, under shadow number 0; the
    // condition leaves those out.
    const int count =
        tr.queryValue(QStringLiteral("SELECT COUNT(*) FROM RDB$FILES WHERE RDB$SHADOW_NUMBER > 0")).toInt();
    tr.commit();
    return count;
}

} // namespace testsupport
