/*
 * Runs transactions through the client library's C interface, with helpers for single statements
 * on top. A non-zero handle is the mark of an active transaction: start() fills it, and a commit,
 * a rollback or the loss of the database clears it. Queries register with their transaction
 * because their cursors end with it; they are told when it ends and again when the object is
 * destroyed. The default lock time-out and the wait hooks are shared by the whole process.
 */
#include "Transaction.h"

#include "ClientApi.h"
#include "Database.h"
#include "Error.h"
#include "Query.h"

#include <atomic>

namespace fb {
namespace {

[[noreturn]] void usage(const QString& text)
{
    throw Error(Error::Kind::Usage, text);
}

QByteArray transactionBlock(const TransactionOptions& o)
{
    detail::ParamBlock tpb(isc_tpb_version3);
    tpb.tag(o.readOnly ? isc_tpb_read : isc_tpb_write);
    switch (o.isolation) {
    case Isolation::Snapshot: tpb.tag(isc_tpb_concurrency); break;
    case Isolation::SnapshotTableStability: tpb.tag(isc_tpb_consistency); break;
    case Isolation::ReadCommitted:
        tpb.tag(isc_tpb_read_committed);
        tpb.tag(isc_tpb_rec_version);
        break;
    case Isolation::ReadCommittedNoRecVersion:
        tpb.tag(isc_tpb_read_committed);
        tpb.tag(isc_tpb_no_rec_version);
        break;
    }
    if (o.wait) {
        tpb.tag(isc_tpb_wait);
        // A time-out of 0 is left out of the block, and the engine then waits without end. With
        // default options and the default time-out a writing transaction sends 5 here, a read-only
        // one nothing. The item has a meaning only together with isc_tpb_wait.
        if (const int seconds = o.effectiveLockTimeoutSeconds(); seconds > 0)
            tpb.int32(isc_tpb_lock_timeout, seconds);
    } else {
        tpb.tag(isc_tpb_nowait);
    }
    return tpb.data();
}

// Atomic, because transactions on several threads may read these values while another thread sets
// them.
std::atomic<int> g_defaultLockTimeoutSeconds{DefaultLockTimeoutSeconds};
std::atomic<WriteWaitHook> g_writeWaitHook{nullptr};

} // namespace

int defaultLockTimeoutSeconds()
{
    return g_defaultLockTimeoutSeconds.load();
}

void setDefaultLockTimeoutSeconds(int seconds)
{
    // A negative number becomes 0, which means waiting without end, not failing at once.
    g_defaultLockTimeoutSeconds.store(qMax(0, seconds));
}

void setWriteWaitHook(WriteWaitHook hook)
{
    g_writeWaitHook.store(hook);
}

WriteWaitHook writeWaitHook()
{
    return g_writeWaitHook.load();
}

namespace {

GuardWaitHooks& guardWaitHooks()
{
    static GuardWaitHooks hooks;
    return hooks;
}

} // namespace

void setGuardWaitHooks(GuardWaitHooks hooks)
{
    guardWaitHooks() = std::move(hooks);
}

// An exception from the hook passes to the caller. In the constructor of TransactionGuard that
// means no guard comes into being and the end hook is not called.
void beginGuardWait()
{
    if (const auto& begin = guardWaitHooks().begin)
        begin();
}

void endGuardWait() noexcept
{
    try {
        if (const auto& end = guardWaitHooks().end)
            end();
    } catch (...) {
        // Showing the wait is never worth a failed write.
    }
}

const Value& Row::operator[](const QString& name) const
{
    if (m_names) {
        // Names and values share their order, so the index of the name is that of the value. When
        // two columns have the same name, the first one wins.
        for (int i = 0; i < m_names->size(); ++i)
            if (m_names->at(i).compare(name, Qt::CaseInsensitive) == 0)
                return m_values.at(i);
    }
    usage(QStringLiteral("Field %1 not found").arg(name));
}

const QStringList& Row::names() const
{
    // The function returns a reference, so the empty list has to outlive the call.
    static const QStringList empty;
    return m_names ? *m_names : empty;
}

Transaction::Transaction(Database& db, TransactionOptions options)
    : m_db(&db), m_options(options)
{
    db.registerTransaction(this);
}

Transaction::~Transaction()
{
    // The order matters: the rollback comes while the queries are still known, so they first learn
    // that their cursors ended and then that the transaction object goes. m_db is null here if the
    // database went first.
    rollbackQuietly();
    for (Query* q : m_queries)
        q->transactionGone();
    if (m_db)
        m_db->unregisterTransaction(this);
}

Database& Transaction::db() const
{
    if (!m_db)
        usage(QStringLiteral("The transaction's database no longer exists"));
    return *m_db;
}

Database& Transaction::database() const
{
    return db();
}

void Transaction::start()
{
    if (isActive())
        return;
    Database& d = db();
    if (!d.isConnected())
        usage(QStringLiteral("Database is not connected"));
    // The block below only points into these bytes, so they must live until the engine call has
    // returned.
    const QByteArray tpb = transactionBlock(m_options);
    // The engine's transaction existence block: database handle, TPB length, TPB.
    struct Teb
    {
        isc_db_handle* db;
        int tpbLength;
        const char* tpb;
    } teb{d.nativeHandle(), static_cast<int>(tpb.size()), tpb.constData()};
    ISC_STATUS_ARRAY status;
    // The engine writes into a local handle, which is taken over after check() has passed; a
    // failed start therefore leaves the object idle and ready for another try.
    isc_tr_handle h = 0;
    detail::api().isc_start_multiple(status, &h, 1, &teb);
    detail::check(status, &d);
    m_handle = h;
}

void Transaction::commit()
{
    if (!isActive())
        usage(QStringLiteral("Commit of a transaction that is not active"));
    ISC_STATUS_ARRAY status;
    detail::api().isc_commit_transaction(status, &m_handle);
    // Comes before check(), which throws on failure, so the queries hear of the end even when the
    // commit reports an error. It does nothing while the handle is still set.
    tellQueriesIfEnded();
    // A failed commit (a deferred constraint, a lost connection) leaves the
    // handle active so the caller can roll back; a lost attachment clears it.
    detail::check(status, m_db);
}

void Transaction::commitRetaining()
{
    if (!isActive())
        usage(QStringLiteral("Commit of a transaction that is not active"));
    ISC_STATUS_ARRAY status;
    // The handle survives a retaining commit, so the transaction stays active and the queries are
    // not told of an end.
    detail::api().isc_commit_retaining(status, &m_handle);
    detail::check(status, m_db);
}

void Transaction::rollback()
{
    if (!isActive())
        usage(QStringLiteral("Rollback of a transaction that is not active"));
    ISC_STATUS_ARRAY status;
    detail::api().isc_rollback_transaction(status, &m_handle);
    if (detail::failed(status)) {
        // The element after the leading type tag holds the primary error code. For a lost
        // connection the handle is dropped, since the server undoes the work by itself; after
        // another failure it keeps the value the engine left, and the transaction may still be
        // active.
        const Error::Kind kind = Error::classify({static_cast<int>(status[1])});
        if (kind == Error::Kind::LostConnection)
            m_handle = 0;
        tellQueriesIfEnded();
        detail::raise(status, m_db);
    }
    tellQueriesIfEnded();
}

void Transaction::tellQueriesIfEnded() noexcept
{
    if (isActive())
        return;
    for (Query* q : m_queries)
        q->transactionEnded();
}

void Transaction::rollbackRetaining()
{
    if (!isActive())
        usage(QStringLiteral("Rollback of a transaction that is not active"));
    ISC_STATUS_ARRAY status;
    detail::api().isc_rollback_retaining(status, &m_handle);
    detail::check(status, m_db);
}

void Transaction::rollbackQuietly() noexcept
{
    if (!isActive())
        return;
    try {
        ISC_STATUS_ARRAY status;
        detail::api().isc_rollback_transaction(status, &m_handle);
    } catch (...) {
    }
    // Whatever the engine said, this object no longer holds a transaction: on
    // a lost attachment the server rolls back by itself.
    m_handle = 0;
    tellQueriesIfEnded();
}

int Transaction::execute(const QString& sql, const Params& params)
{
    Query q(*this, sql);
    q.setParams(params);
    q.execute();
    return q.rowsAffected();
}

std::optional<Row> Transaction::queryOptionalRow(const QString& sql, const Params& params)
{
    Query q(*this, sql);
    q.setParams(params);
    q.execute();
    if (!q.next())
        return std::nullopt;
    // The row is held in r before the second fetch, whose sole purpose is to prove that nothing
    // follows: no row gives nullopt, one row is returned, two or more throw.
    Row r = q.row();
    if (q.next())
        usage(QStringLiteral("More than one row from: %1").arg(sql));
    return r;
}

Row Transaction::queryRow(const QString& sql, const Params& params)
{
    std::optional<Row> r = queryOptionalRow(sql, params);
    if (!r)
        usage(QStringLiteral("No row from: %1").arg(sql));
    return *r;
}

Value Transaction::queryValue(const QString& sql, const Params& params)
{
    const Row r = queryRow(sql, params);
    if (r.size() < 1)
        usage(QStringLiteral("No column from: %1").arg(sql));
    return r[0];
}

std::optional<Value> Transaction::queryOptionalValue(const QString& sql, const Params& params)
{
    Query q(*this, sql);
    q.setParams(params);
    q.execute();
    // Unlike queryOptionalRow(), this does not look past the first row, so further rows go
    // unnoticed.
    if (!q.next())
        return std::nullopt;
    return q.value(0);
}

QList<Row> Transaction::queryRows(const QString& sql, const Params& params)
{
    Query q(*this, sql);
    q.setParams(params);
    q.execute();
    QList<Row> rows;
    while (q.next())
        rows << q.row();
    return rows;
}

} // namespace fb
