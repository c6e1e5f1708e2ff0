/*
 * Builds the surroundings of one synchronisation in temporary folders and runs the window in them.
 * The constructor copies a prepared environment database, moves the current folder, points the
 * settings variables into the temporary tree and writes the settings files that lead to both
 * databases. Tests then fill the school side with addClass and addPupil, start a run, and look at
 * the environment through one lazily opened connection. The destructor closes that connection and
 * restores the current folder before the tree is removed.
 */
#include "SyncTestSupport.h"

#include "halvex/sync/DBConnector.h"
#include "halvex/sync/MainUnt.h"
#include "testsupport/TempDatabase.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace synctest {

namespace {

// The environment database is made once per test program and copied for
// every test: the creation script takes a while.
QString environmentTemplate()
{
    static testsupport::TempDatabase* tmpl = [] {
        auto* db = new testsupport::TempDatabase;
        db->runScriptFile(QStringLiteral(ENVIRONMENT_SQL));
        db->runScript(QStringLiteral(
            "INSERT INTO PREFERENCES (USERID, KEYSTR, VALUEINT) VALUES (0, 'JX.JX_BUILD.MINBUILD', 270);"));
        return db;
    }();
    return tmpl->path();
}

// Makes the missing parent folders first. A failed ASSERT leaves this function alone, so the
// caller carries on with the test already marked as failed.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

QByteArray cp1251(const QString& text)
{
    // The settings files hold Latin paths only in these tests.
    return text.toLatin1();
}

} // namespace

SyncSetup::SyncSetup()
    : m_oldCurrent(QDir::currentPath())
{
    m_envPath = m_root.filePath(QStringLiteral("env/ORRERY.FDB"));
    QDir().mkpath(QFileInfo(m_envPath).path());
    EXPECT_TRUE(QFile::copy(environmentTemplate(), m_envPath));
    // A copy takes over the permissions of its source, so the owner's right to write is set
    // explicitly.
    QFile::setPermissions(m_envPath, QFile::ReadOwner | QFile::WriteOwner);
    QDir().mkpath(startDir());
    QDir::setCurrent(startDir());
    m_sysDir = std::make_unique<testsupport::EnvGuard>("KESTROVA_SYSDIR", m_root.filePath(QStringLiteral("sys")).toUtf8());
    m_baseIni = std::make_unique<testsupport::EnvGuard>(TDBConnector::BaseIniVariable,
                                                        m_root.filePath(QStringLiteral("tesseran/base.ini")).toUtf8());
    // Nothing creates a file at this second place, so a test that removes base.ini leaves none to
    // be found.
    m_baseIniAlt = std::make_unique<testsupport::EnvGuard>(
        TDBConnector::BaseIniAltVariable, m_root.filePath(QStringLiteral("tesseran-alt/base.ini")).toUtf8());
    writeBaseIni(school.dir() + QLatin1Char('/'));
    writeOrrInfo(m_envPath);
}

SyncSetup::~SyncSetup()
{
    closeEnv();
    // The current folder lies inside m_root, and Windows refuses to remove a folder that is some
    // process's current one; so this comes before the members are destroyed.
    QDir::setCurrent(m_oldCurrent);
}

QString SyncSetup::startDir() const
{
    return m_root.filePath(QStringLiteral("work/start"));
}

void SyncSetup::writeBaseIni(const QString& dbPath)
{
    writeFile(m_root.filePath(QStringLiteral("tesseran/base.ini")), "[Common]\r\nDBPath=" + cp1251(dbPath) + "\r\n");
}

void SyncSetup::removeBaseIni()
{
    QFile::remove(m_root.filePath(QStringLiteral("tesseran/base.ini")));
}

// The way to the database has two hops: sys/OrrInfo.ini names the server folder, and Orrery.ini in
// that folder names the database file.
void SyncSetup::writeOrrInfo(const QString& dbName)
{
    const QString server = m_root.filePath(QStringLiteral("server"));
    writeFile(m_root.filePath(QStringLiteral("sys/OrrInfo.ini")), "[Orrery]\r\nServerPath=" + cp1251(server) + "\r\n");
    writeOrreryIni(server + QStringLiteral("/Orrery.ini"), dbName);
}

void SyncSetup::removeOrrInfo()
{
    QFile::remove(m_root.filePath(QStringLiteral("sys/OrrInfo.ini")));
}

void SyncSetup::writeOrreryIni(const QString& path, const QString& dbName)
{
    writeFile(path, "[Common]\r\nDBName=" + cp1251(dbName) + "\r\n");
}

// Connects on first use and keeps the connection; after closeEnv the next call opens a new one.
fb::Database& SyncSetup::env()
{
    if (!m_env) {
        fb::ConnectParams p;
        p.databaseName = m_envPath;
        p.password = QStringLiteral("test");
        m_env = std::make_unique<fb::Database>(p);
        m_env->connect();
    }
    return *m_env;
}

void SyncSetup::closeEnv()
{
    m_env.reset();
}

void SyncSetup::envExec(const QString& sql, const fb::Params& params)
{
    fb::Transaction tr(env());
    fb::TransactionGuard guard(tr);
    tr.execute(sql, params);
    guard.commit();
}

// Each read has its own short transaction, so it sees what a run has committed since the previous
// read.
QList<fb::Row> SyncSetup::envRows(const QString& sql, const fb::Params& params)
{
    fb::Transaction tr(env());
    fb::TransactionGuard guard(tr);
    return tr.queryRows(sql, params);
}

fb::Value SyncSetup::envValue(const QString& sql, const fb::Params& params)
{
    fb::Transaction tr(env());
    fb::TransactionGuard guard(tr);
    return tr.queryValue(sql, params);
}

void SyncSetup::addClass(int id, int step, int num, const QString& index, const QString& key)
{
    school.addRow(QStringLiteral("FX_SYNC_CLASS"),
                  {{"ID", id}, {"FORMSTEP", step}, {"FORMNUM", num}, {"FORMINDEX", index}, {"KEYFIELD", key}});
}

void SyncSetup::addPupil(int id, const QString& surname, const QString& name, const fb::Value& patronymic, int sex,
                         QDate birthday, const QString& classKey)
{
    // The column names mislead: FIRSTNAME holds the surname, NAME the given name and LASTNAME the
    // patronymic, which may be null.
    school.addRow(QStringLiteral("FX_SYNC_PUPIL"),
                  {{"ID", id}, {"FIRSTNAME", surname}, {"NAME", name}, {"LASTNAME", patronymic},
                   {"S_SEX", sex}, {"S_BIRTHDAY", birthday}, {"KEYFIELD", classKey}});
}

void SyncSetup::scriptConnect(testsupport::ScriptedPrompts& prompts, const QString& password)
{
    prompts.answerMessage(os::ModalResult::No, QStringLiteral("Tesseran 3"))
        .answerPassword(password)
        .answerMessage(os::ModalResult::No, QStringLiteral("Quillon"));
}

// Each call builds a new window and new answers, so repeated runs meet through the databases and
// settings files, not through a window's state.
QStringList runOnce(const QString& password)
{
    testsupport::ScriptedPrompts prompts;
    SyncSetup::scriptConnect(prompts, password);
    TMainForm form;
    form.bStartClick();
    return form.memoLog->toPlainText().split(QLatin1Char('\n'));
}

} // namespace synctest
