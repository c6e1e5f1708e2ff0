#pragma once

#include "Params.h"
#include "Value.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace fb {

class Database;
class Query;

enum class Isolation {
    Snapshot,                  // concurrency: a stable view from start (the engine's default)
    SnapshotTableStability,    // consistency: tables locked for others' writes
    ReadCommitted,             // sees others' commits; reads the last committed version
    ReadCommittedNoRecVersion, // sees others' commits; waits for uncommitted versions
};

// How long a writing transaction waits for a row another transaction holds
// when its options name no time of their own. Past it the statement fails
// with an Error of kind Conflict, and the program can say so and offer to try
// again, instead of a window that stops answering for as long as the other
// program keeps its transaction open.
constexpr int DefaultLockTimeoutSeconds = 5;
// The time-out in force for the whole process (tests shorten it); 0 waits
// without end. Read when a transaction starts.
int defaultLockTimeoutSeconds();
void setDefaultLockTimeoutSeconds(int seconds);

// Told, on the thread that runs it, when a statement that may wait for a row
// another transaction holds (any but a plain select, in a transaction that
// is not read-only) starts (true) and ends (false), so that a program can
// show for every write that it waits. One for the process; none at first.
using WriteWaitHook = void (*)(bool running);
void setWriteWaitHook(WriteWaitHook hook);
WriteWaitHook writeWaitHook();

struct TransactionOptions
{
    Isolation isolation = Isolation::Snapshot;
    bool wait = true; // wait for a lock held by another transaction
    // With wait: give up after this many seconds, 0 = wait without end. Unset:
    // a writing transaction takes defaultLockTimeoutSeconds(), a read-only one
    // waits without end (it takes no row locks).
    std::optional<int> lockTimeoutSeconds;
    bool readOnly = false;

    static TransactionOptions readCommitted(std::optional<int> lockTimeoutSeconds = std::nullopt)
    {
        TransactionOptions o;
        o.isolation = Isolation::ReadCommitted;
        o.lockTimeoutSeconds = lockTimeoutSeconds;
        return o;
    }

    // The seconds the engine is given (0 = without end).
    int effectiveLockTimeoutSeconds() const
    {
        if (!wait)
            return 0;
        if (lockTimeoutSeconds)
            return *lockTimeoutSeconds;
        return readOnly ? 0 : defaultLockTimeoutSeconds();
    }
};

// One result row of the typed reads below.
class Row
{
public:
    Row() = default;
    Row(QList<Value> values, std::shared_ptr<const QStringList> names)
        : m_values(std::move(values)), m_names(std::move(names))
    {
    }
    int size() const { return static_cast<int>(m_values.size()); }
    const Value& operator[](int index) const { return m_values.at(index); }
    // By column name, case-insensitive; throws Error (Usage) for an unknown name.
    const Value& operator[](const QString& name) const;
    const QList<Value>& values() const { return m_values; }
    const QStringList& names() const;

private:
    QList<Value> m_values;
    std::shared_ptr<const QStringList> m_names;
};

// A transaction on one database, reusable: start, commit or roll back, start
// again (the suite keeps long-lived transaction objects in its data modules).
// Not copyable or movable. The destructor rolls back an active transaction
// and never throws. Queries on a destroyed transaction (or transactions on a
// destroyed database) fail with Error (Usage) instead of crashing.
class Transaction
{
public:
    explicit Transaction(Database& db, TransactionOptions options = {});
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    Database& database() const;
    bool hasDatabase() const { return m_db != nullptr; }
    const TransactionOptions& options() const { return m_options; }
    // Takes effect at the next start.
    void setOptions(const TransactionOptions& options) { m_options = options; }

    // Starts the transaction; an already active one is kept as it is.
    void start();
    void commit();
    void commitRetaining();   // commits and stays active with the same context
    void rollback();
    void rollbackRetaining(); // undoes and stays active
    bool isActive() const { return m_handle != 0; }

    // One-statement helpers; the transaction must be active (they do not
    // start it). Values always travel as parameters.
    // Executes and returns the rows affected.
    int execute(const QString& sql, const Params& params = {});
    // The first column of exactly one row; throws Error (Usage) for no row or more.
    Value queryValue(const QString& sql, const Params& params = {});
    // The first column of the first row, or nothing when there is no row.
    std::optional<Value> queryOptionalValue(const QString& sql, const Params& params = {});
    // Exactly one row / zero or one row (more throws) / all rows.
    Row queryRow(const QString& sql, const Params& params = {});
    std::optional<Row> queryOptionalRow(const QString& sql, const Params& params = {});
    QList<Row> queryRows(const QString& sql, const Params& params = {});

    // For the layer's own classes.
    unsigned* nativeHandle() { return &m_handle; }
    void rollbackQuietly() noexcept; // used on disconnect and in destructors
    void databaseGone() noexcept { m_db = nullptr; m_handle = 0; }
    void registerQuery(Query* q) { m_queries.insert(q); }
    void unregisterQuery(Query* q) { m_queries.erase(q); }

private:
    Database& db() const;
    // Open cursors end with the transaction: the queries learn it here.
    void tellQueriesIfEnded() noexcept;

    Database* m_db;
    TransactionOptions m_options;
    unsigned m_handle = 0;
    std::set<Query*> m_queries; // told when this transaction goes away
};

// What a program shows while a guarded transaction's work runs (a write
// may wait for a row another user holds, up to the lock time-out): begin
// when a TransactionGuard is made, end when it goes, in pairs, nested as the
// guards are. None by default; the hooks decide on their own whether the
// calling thread can show anything.
struct GuardWaitHooks
{
    std::function<void()> begin, end;
};
void setGuardWaitHooks(GuardWaitHooks hooks);
void beginGuardWait();
void endGuardWait() noexcept;

// Scoped work in a transaction: starts it when idle, rolls back on leaving
// the scope unless commit() was called (also while unwinding an exception).
class TransactionGuard
{
public:
    explicit TransactionGuard(Transaction& t) : m_t(t)
    {
        beginGuardWait();
        try {
            m_t.start();
        } catch (...) {
            endGuardWait();
            throw;
        }
    }
    ~TransactionGuard()
    {
        if (!m_done)
            m_t.rollbackQuietly();
        endGuardWait();
    }
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;
    void commit()
    {
        m_t.commit();
        m_done = true;
    }
    Transaction& transaction() { return m_t; }

private:
    Transaction& m_t;
    bool m_done = false;
};

} // namespace fb
