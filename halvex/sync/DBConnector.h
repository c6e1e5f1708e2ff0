#pragma once

// The synchronisation's two connections: the school-management database it
// reads (BASE.FDB) and the environment database it writes (ORRERY.FDB), both
// as SYSDBA with one typed password. Connect() finds both files from the two
// products' settings files (offering to change them, else asking in a file
// dialog), asks for the password and refuses an environment database whose
// testing module is too old. The three query operations are all the steps
// use.

#include "platform/os/Exceptions.h"

#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/fb/Value.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class EDBConnectorError : public os::Exception
{
public:
    using os::Exception::Exception;
};

class TDBConnector
{
public:
    // Where the school-management product keeps its base.ini, in the order
    // they are tried; each overridable by an environment variable.
    static constexpr const char* BaseIniVariable = "KESTROVA_BASE_INI";
    static constexpr const char* BaseIniAltVariable = "KESTROVA_BASE_INI_ALT";
    static QStringList baseIniFiles();

    TDBConnector();
    ~TDBConnector(); // closes open connections
    TDBConnector(const TDBConnector&) = delete;
    TDBConnector& operator=(const TDBConnector&) = delete;

    // The connection dialogue; true when both databases are open. Failures
    // raise EDBConnectorError with the text to log; a database opened before
    // the failure stays open until the connector goes.
    bool Connect();
    void Disconnect();
    bool Connected() const { return m_connected; }

    // Closes the dataset, runs the select with its parameters set by position
    // and leaves it on its first row; true when there is one.
    bool OpenQuery(const QString& sql, const QList<fb::Value>& params, fb::Query& dataset);
    // The first column of the first row of a select (a text blob as text),
    // else Unassigned. Any other statement is committed afterwards, also when
    // it failed (the error still reaches the caller); a select leaves the
    // transaction open.
    QVariant GetValue(const QString& sql, fb::Query& query);
    QVariant GetValueParams(const QString& sql, const QList<fb::Value>& params, fb::Query& query);
    // Rows changed by the last statement GetValue ran that was no select.
    int LastRowsAffected() const { return m_lastRowsAffected; }

    // The writes of one step as a whole: from BeginWrites on, the statements
    // GetValue runs that are no select are not committed one by one but by
    // CommitWrites, or all undone by RollbackWrites. A row another user's
    // program holds is waited for as long as a user's write waits, waiting
    // told each time a try found it held (first: the first time for that
    // row); past that the statement fails with fb::HeldRowError.
    void BeginWrites(std::function<void(bool first)> waiting);
    void CommitWrites();
    void RollbackWrites() noexcept;

    fb::Query& SchoolQuery() { return m_schoolQuery; }
    fb::Query& SchoolDataset() { return m_schoolDataset; }
    fb::Query& EnvQuery() { return m_envQuery; }
    fb::Query& EnvDataset() { return m_envDataset; }
    fb::Database& SchoolDatabase() { return m_schoolDb; }
    fb::Database& EnvDatabase() { return m_envDb; }

private:
    void requireConnection() const;
    QString schoolDatabasePath(QString& chosen);
    QString environmentDatabasePath(QString& chosen);
    void open(fb::Database& db, const QString& path, const QString& failure);

    bool m_connected = false;
    QString m_password;
    int m_lastRowsAffected = 0;
    bool m_writing = false;
    std::function<void(bool)> m_waiting;
    fb::Database m_schoolDb;
    fb::Database m_envDb;
    fb::Transaction m_schoolTr;
    fb::Transaction m_envTr;
    fb::Query m_schoolQuery;
    fb::Query m_schoolDataset;
    fb::Query m_envQuery;
    fb::Query m_envDataset;
};

// Folder and file name joined with the separator the folder already uses
// ("C:\base" gives "C:\base\BASE.FDB", "srv:/data" "srv:/data/BASE.FDB").
QString JoinDatabasePath(const QString& folder, const QString& fileName);
