#pragma once

#include "platform/fb/Database.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace testsupport {

// A fresh WIN1251 database (dialect 3) in a temporary folder of its own,
// created through the embedded engine and removed with the object. Scripts
// run through fb::SqlScript (no external tool). Open attachments of the file
// must be closed before the object dies.
//
//   testsupport::TempDatabase tmp("CREATE TABLE T (ID INTEGER);");
//   auto db = tmp.connect();
class TempDatabase
{
public:
    explicit TempDatabase(const QString& script = {});
    ~TempDatabase();
    TempDatabase(const TempDatabase&) = delete;
    TempDatabase& operator=(const TempDatabase&) = delete;

    void runScript(const QString& script);
    void runScriptFile(const QString& path);

    QString path() const { return m_path; }
    QString dir() const { return m_dir.path(); }
    // Parameters for a local (embedded) attachment; any password is accepted there.
    fb::ConnectParams params() const;
    std::unique_ptr<fb::Database> connect() const;

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// Writes a backup of a small database (table T with one row) that defines a
// shadow at shadowFile, an absolute path; the shadow file itself is removed
// again, so that a restore that makes it shows.
void writeShadowedBackup(const QString& backupFile, const QString& shadowFile);
// Writes a backup of a small database (table T with one row) whose code,
// once restored, would write into another database: an ON CONNECT trigger
// that inserts a row into VICTIM of the database at victimPath through
// EXECUTE STATEMENT ... ON EXTERNAL, as SYSDBA with any password (the
// embedded engine asks none). Checks first that the trigger does so when
// the database is opened as programs open it, so that a test of its refusal
// cannot pass for a trigger that would not have run. The victim database
// must hold a table VICTIM (ID INTEGER).
void writeBackupReachingOut(const QString& backupFile, const QString& victimPath);
// The rows of VICTIM in the database at path.
int victimRows(const QString& path);
// The shadow files a database defines.
int shadowFileCount(fb::Database& db);

} // namespace testsupport
