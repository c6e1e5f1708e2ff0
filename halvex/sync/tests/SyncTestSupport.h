#pragma once

// A synchronisation's surroundings for the tests: a fresh school-management
// fixture, a fresh environment database (made from the creation script, with
// the testing module's least build 270), and the settings files that lead to
// both, each in temporary folders; the current folder is a temporary one and
// comes back afterwards.

#include "testsupport/EnvGuard.h"
#include "testsupport/SchoolFixture.h"
#include "testsupport/ScriptedPrompts.h"

#include "platform/fb/Database.h"
#include "platform/fb/Params.h"
#include "platform/fb/Transaction.h"

#include <QDate>
#include <QTemporaryDir>

#include <memory>

namespace synctest {

class SyncSetup
{
public:
    SyncSetup();
    ~SyncSetup();

    QString root() const { return m_root.path(); }
    QString envPath() const { return m_envPath; }
    // The folder the run starts in (root/work/start).
    QString startDir() const;

    // base.ini at the first of the school product's places; the second place
    // stays empty.
    void writeBaseIni(const QString& dbPath);
    void removeBaseIni();
    // OrrInfo.ini in the system folder, naming a folder whose Orrery.ini
    // names the database.
    void writeOrrInfo(const QString& dbName);
    void removeOrrInfo();
    // A settings file of the environment at a path.
    static void writeOrreryIni(const QString& path, const QString& dbName);

    // Direct SQL on the environment database, committed at once.
    void envExec(const QString& sql, const fb::Params& params = {});
    QList<fb::Row> envRows(const QString& sql, const fb::Params& params = {});
    fb::Value envValue(const QString& sql, const fb::Params& params = {});
    void closeEnv();

    // The school side's classes and pupils (JX_CLASS_GET, JX_SCHOLAR_GET).
    void addClass(int id, int step, int num, const QString& index, const QString& key);
    void addPupil(int id, const QString& surname, const QString& name, const fb::Value& patronymic, int sex,
                  QDate birthday, const QString& classKey);

    // The answers of a connection through both settings files: keep the
    // school path, the password, keep the environment path.
    static void scriptConnect(testsupport::ScriptedPrompts& prompts, const QString& password = QStringLiteral("pwd"));

    testsupport::SchoolFixture school;

private:
    fb::Database& env();

    QTemporaryDir m_root;
    QString m_envPath;
    QString m_oldCurrent;
    std::unique_ptr<testsupport::EnvGuard> m_sysDir;
    std::unique_ptr<testsupport::EnvGuard> m_baseIni;
    std::unique_ptr<testsupport::EnvGuard> m_baseIniAlt;
    std::unique_ptr<fb::Database> m_env;
};

// One run through the window with the answers of scriptConnect; the log's lines.
QStringList runOnce(const QString& password = QStringLiteral("pwd"));

} // namespace synctest
