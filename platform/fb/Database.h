#pragma once

#include "Blob.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <set>

namespace fb {

class Error;
class Transaction;

// What a connection is opened with. Texts always cross the layer in WIN1251
// (the suite's databases and its CP1251 codec), dialect 3.
struct ConnectParams
{
    // A local path (embedded engine), "host:/path" or "host/port:/path" (server).
    QString databaseName;
    QString user = QStringLiteral("SYSDBA");
    QString password;
    QString role;
    int dialect = 3;
    // Opens without running the database's own triggers on connect, on a
    // transaction or on DDL (the engine lets only SYSDBA and the owner do
    // so): to look at a database from outside before anything of it runs.
    bool noDatabaseTriggers = false;
};

// Gives a database file of this computer that the engine has just made its
// users' rights: owner-only, or its group's in a folder shared by a group.
void giveDatabaseRights(const QString& databaseName);

// One attachment to a database. Not copyable; a worker thread makes its own
// with cloneUnconnected() (an attachment belongs to one thread at a time).
// Transactions and queries refer to it and must not outlive it.
class Database
{
public:
    // Runs when a call finds the attachment gone (network failure, shutdown)
    // while connected; the database is already marked disconnected. It may
    // throw to replace the error (for example a silent abort).
    using LostConnectHandler = std::function<void(Database&, const Error&)>;
    // Runs for every engine error of this database before it is thrown; it may
    // throw another exception instead (the suite's error handlers do).
    using ErrorHook = std::function<void(const Error&)>;

    Database();
    explicit Database(ConnectParams params);
    ~Database(); // disconnects, rolling back active transactions, never throws
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const ConnectParams& params() const { return m_params; }
    void setParams(const ConnectParams& params) { m_params = params; }
    QString databaseName() const { return m_params.databaseName; }
    void setDatabaseName(const QString& name) { m_params.databaseName = name; }
    void setUser(const QString& user) { m_params.user = user; }
    void setPassword(const QString& password) { m_params.password = password; }
    void setRole(const QString& role) { m_params.role = role; }

    // A database shut down for one attachment (a single-user shutdown) lets
    // in the first privileged user that comes (SYSDBA, its owner), of any
    // lock folder once no program holds it: a half-updated database after an
    // update cut off in its script. So connect() detaches from such a
    // database at once, before anything is read or written, and throws
    // OpenError with status::Shutdown, as the engine refuses every other
    // attachment there; only an attachment that works on a database it shut
    // itself (the update runner, the restore's check of its own database)
    // takes it, with setTakesShutDownForOne(true).
    void connect();
    void setTakesShutDownForOne(bool takes) { m_takesShutDownForOne = takes; }
    bool takesShutDownForOne() const { return m_takesShutDownForOne; }
    // Rolls back active transactions and detaches; never throws for a lost
    // attachment.
    void disconnect();
    bool isConnected() const { return m_handle != 0; }

    // Creates the database file (WIN1251, dialect 3) and leaves it detached.
    // Without forced writes the engine leaves flushing to the system: much
    // faster, for scratch databases that need not survive a crash.
    static void create(const ConnectParams& params, int pageSize = 8192, bool forcedWrites = true);
    // Drops the connected database (file removed); the object is disconnected.
    void drop();

    // Server version string (isc_info_firebird_version), e.g. "LI-V3.0.11.33703
    // Firebird 3.0"; empty when the server gives none.
    QString serverVersion();
    // major * 10 + minor parsed from "Firebird X.Y" of serverVersion(); 0 when
    // the server is not Firebird.
    int serverVersionNumber();
    // Users attached to this database (isc_info_user_names): one entry per
    // attachment, the server's own attachments left out.
    QStringList attachedUsers();
    int attachedUserCount() { return static_cast<int>(attachedUsers().size()); }

    void setLostConnectHandler(LostConnectHandler handler) { m_lostConnect = std::move(handler); }
    const LostConnectHandler& lostConnectHandler() const { return m_lostConnect; }
    void setErrorHook(ErrorHook hook) { m_errorHook = std::move(hook); }

    // Blob filters by sub_type, applied on this side to every blob of that
    // described sub_type read or written through this database.
    void registerBlobFilter(int subType, BlobFilter filter);
    void unregisterBlobFilter(int subType);
    const BlobFilter* blobFilter(int subType) const;

    // A new, unconnected database with the same parameters and blob filters
    // (handlers are not copied: they usually belong to the GUI thread).
    std::unique_ptr<Database> cloneUnconnected() const;

    // For the layer's own classes.
    unsigned* nativeHandle() { return &m_handle; }
    // Changes at every connect; statements prepared before it are stale.
    quint64 generation() const { return m_generation; }
    void registerTransaction(Transaction* t) { m_transactions.insert(t); }
    void unregisterTransaction(Transaction* t) { m_transactions.erase(t); }
    // Called by the error path: marks a lost attachment and runs the handlers.
    void handleError(const Error& error);

private:
    // MON$SHUTDOWN_MODE of a database shut down for one attachment (0 is
    // online, 1 multi-user, 3 full shutdown).
    static constexpr int SingleUserShutdownMode = 2;
    bool isShutDownForOne();

    ConnectParams m_params;
    unsigned m_handle = 0;
    quint64 m_generation = 0;
    QHash<int, BlobFilter> m_filters;
    LostConnectHandler m_lostConnect;
    ErrorHook m_errorHook;
    std::set<Transaction*> m_transactions;
    bool m_inHandler = false;
    bool m_takesShutDownForOne = false;
};

} // namespace fb
