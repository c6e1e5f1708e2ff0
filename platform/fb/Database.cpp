#include "Database.h"

#include "ClientApi.h"
#include "Error.h"
#include "LockFolderMark.h"
#include "OpenFailure.h"
#include "Query.h"
#include "Transaction.h"
#include "platform/os/Cp1251.h"
#include "platform/os/DataFiles.h"

#include <QRegularExpression>
#include <QScopeGuard>

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

static_assert(sizeof(FB_API_HANDLE) == sizeof(unsigned), "handle size");

namespace fb {
namespace {

std::atomic<quint64> g_generation{0};

detail::ParamBlock connectBlock(const ConnectParams& p)
{
    detail::ParamBlock dpb(isc_dpb_version1);
    // The block's strings (file name, user, password, role) in UTF-8, marked
    // so: unmarked, the client library takes them in its own locale's
    // character set, and a Cyrillic password turns into something else (or
    // is refused) depending on the locale the client or server runs in.
    dpb.byteString(isc_dpb_utf8_filename, {});
    dpb.byteString(isc_dpb_user_name, p.user.toUtf8());
    dpb.byteString(isc_dpb_password, p.password.toUtf8());
    dpb.byteString(isc_dpb_lc_ctype, QByteArrayLiteral("WIN1251"));
    if (!p.role.isEmpty())
        dpb.byteString(isc_dpb_sql_role_name, p.role.toUtf8());
    dpb.int32(isc_dpb_sql_dialect, p.dialect);
    if (p.noDatabaseTriggers)
        dpb.int32(isc_dpb_no_db_triggers, 1);
    return dpb;
}

QByteArray fileName(const QString& name)
{
    return name.toUtf8();
}

// Reads the items of an info reply: tag, 2-byte length, data.
template<typename Fn>
bool walkInfo(const char* buf, int size, Fn fn)
{
    const char* p = buf;
    const char* end = buf + size;
    while (p < end && static_cast<unsigned char>(*p) != isc_info_end) {
        const unsigned char item = static_cast<unsigned char>(*p++);
        if (item == isc_info_truncated)
            return false;
        if (p + 2 > end)
            return false;
        const int len = static_cast<int>(detail::readInt(p, 2)) & 0xFFFF;
        p += 2;
        if (p + len > end)
            return false;
        fn(item, p, len);
        p += len;
    }
    return true;
}

} // namespace

namespace detail {

[[noreturn]] void raise(const ISC_STATUS* status, Database* db, const QString& sql, bool waitedOutLockTimeout)
{
    const ClientApi& a = api();
    QList<int> codes;
    QString exceptionName;
    QString exceptionMessage;
    // Walk the vector: the codes in order, and the texts that follow a user
    // exception (its name, then its message).
    bool afterExcept = false;
    const ISC_STATUS* p = status;
    while (*p != isc_arg_end) {
        const ISC_STATUS tag = *p++;
        if (tag == isc_arg_gds) {
            const int code = static_cast<int>(*p++);
            codes << code;
            afterExcept = afterExcept || code == isc_except || code == isc_except2;
        } else if (tag == isc_arg_cstring) {
            const int len = static_cast<int>(*p++);
            const char* s = reinterpret_cast<const char*>(*p++);
            if (afterExcept) {
                const QString text = os::fromCp1251(QByteArrayView(s, len));
                (exceptionName.isEmpty() ? exceptionName : exceptionMessage) = text;
            }
        } else if (tag == isc_arg_string || tag == isc_arg_interpreted
                   || tag == isc_arg_sql_state) {
            const char* s = reinterpret_cast<const char*>(*p++);
            if (afterExcept && tag == isc_arg_string && s) {
                const QString text = os::fromCp1251(s);
                if (exceptionName.isEmpty())
                    exceptionName = text;
                else if (exceptionMessage.isEmpty())
                    exceptionMessage = text;
            }
        } else {
            ++p;
        }
    }
    QStringList lines;
    char buf[1024];
    const ISC_STATUS* pv = status;
    while (a.fb_interpret(buf, sizeof buf, &pv) > 0)
        lines << os::fromCp1251(buf);
    const int sqlCode = a.isc_sqlcode(status);
    Error::Kind kind = Error::classify(codes, waitedOutLockTimeout);
    if (kind == Error::Kind::LostConnection && (!db || !db->isConnected()))
        kind = Error::Kind::Other; // failing to connect is not losing a connection
    if (kind != Error::Kind::DatabaseException) {
        exceptionName.clear();
        exceptionMessage.clear();
    }
    Error error(kind, lines.join(QLatin1Char('\n')), sqlCode, codes, exceptionName,
                exceptionMessage, sql);
    if (db)
        db->handleError(error);
    throw error;
}

} // namespace detail

Database::Database() = default;

Database::Database(ConnectParams params)
    : m_params(std::move(params))
{
}

Database::~Database()
{
    try {
        disconnect();
    } catch (...) {
    }
    for (Transaction* t : m_transactions)
        t->databaseGone();
}

namespace {

// The lock folder marks of the open attachments (see LockFolderMark).
std::mutex g_marksMutex;
std::unordered_map<const Database*, std::unique_ptr<detail::LockFolderMark>> g_marks;

void releaseMark(const Database* db)
{
    std::unique_ptr<detail::LockFolderMark> mark;
    std::lock_guard lock(g_marksMutex);
    if (const auto it = g_marks.find(db); it != g_marks.end()) {
        mark = std::move(it->second);
        g_marks.erase(it);
    }
}

} // namespace

void Database::connect()
{
    if (isConnected())
        return;
    const auto& a = detail::api();
    const detail::ParamBlock dpb = connectBlock(m_params);
    const QByteArray name = fileName(m_params.databaseName);
    ISC_STATUS_ARRAY status;
    isc_db_handle h = 0;
    try {
        auto mark = std::make_unique<detail::LockFolderMark>(m_params.databaseName);
        a.isc_attach_database(status, static_cast<short>(name.size()), name.constData(), &h,
                              dpb.size(), dpb.constData());
        detail::claimSignalsBack();
        detail::check(status, nullptr);
        m_handle = h;
        m_generation = ++g_generation;
        if (!m_takesShutDownForOne && isShutDownForOne()) {
            // Gone before the caller has the attachment: nothing of it is
            // read or written. The refusal is the engine's own for every
            // attachment after the first one.
            a.isc_detach_database(status, &h);
            m_handle = 0;
            const QByteArray shown = name;
            const ISC_STATUS refusal[] = {isc_arg_gds, isc_shutdown, isc_arg_string,
                                          reinterpret_cast<ISC_STATUS>(shown.constData()), isc_arg_end};
            detail::raise(refusal, nullptr);
        }
        std::lock_guard lock(g_marksMutex);
        g_marks[this] = std::move(mark);
    } catch (const LibraryError&) {
        throw;
    } catch (const Error& e) {
        throw OpenError(e, m_params.databaseName);
    }
    detail::attachmentOpened();
}

bool Database::isShutDownForOne()
{
    // The engine's own errors of this read go to no handler: the program
    // does not have the attachment yet.
    const bool wasInHandler = std::exchange(m_inHandler, true);
    const auto restore = qScopeGuard([&] { m_inHandler = wasInHandler; });
    try {
        TransactionOptions options = TransactionOptions::readCommitted();
        options.readOnly = true;
        Transaction tr(*this, options);
        tr.start();
        const int mode = tr.queryValue(QStringLiteral("SELECT MON$SHUTDOWN_MODE FROM MON$DATABASE")).toInt();
        tr.commit();
        return mode == SingleUserShutdownMode;
    } catch (const Error&) {
        // Unread, the database is taken as it stands: the engine let this
        // attachment in.
        return false;
    }
}

void Database::disconnect()
{
    if (!isConnected())
        return;
    for (Transaction* t : m_transactions)
        t->rollbackQuietly();
    ISC_STATUS_ARRAY status;
    isc_db_handle h = m_handle;
    detail::api().isc_detach_database(status, &h);
    // A detach that fails because the attachment is already gone still ends it.
    m_handle = 0;
    detail::attachmentClosed();
    releaseMark(this);
}

void Database::create(const ConnectParams& params, int pageSize, bool forcedWrites)
{
    const auto& a = detail::api();
    detail::ParamBlock dpb = connectBlock(params);
    dpb.int32(isc_dpb_page_size, pageSize);
    if (!forcedWrites)
        dpb.int32(isc_dpb_force_write, 0);
    dpb.byteString(isc_dpb_set_db_charset, QByteArrayLiteral("WIN1251"));
    dpb.int32(isc_dpb_set_db_sql_dialect, params.dialect);
    const QByteArray name = fileName(params.databaseName);
    ISC_STATUS_ARRAY status;
    isc_db_handle h = 0;
    a.isc_create_database(status, static_cast<short>(name.size()), name.constData(), &h,
                          dpb.size(), dpb.constData(), 0);
    detail::claimSignalsBack();
    detail::check(status);
    a.isc_detach_database(status, &h);
    detail::check(status);
    giveDatabaseRights(params.databaseName);
}

void giveDatabaseRights(const QString& databaseName)
{
    // The engine makes its files for the user's whole primary group (0660),
    // whatever the umask: a database is its users' alone, as its backups
    // are, or its group's where the folder is set up for a group to share.
    if (detail::isLocal(databaseName))
        os::giveDataRights(databaseName, os::dataSharingOf(databaseName));
}

void Database::drop()
{
    if (!isConnected())
        throw Error(Error::Kind::Usage, QStringLiteral("Database is not connected"));
    for (Transaction* t : m_transactions)
        t->rollbackQuietly();
    ISC_STATUS_ARRAY status;
    isc_db_handle h = m_handle;
    detail::api().isc_drop_database(status, &h);
    if (detail::failed(status)) {
        m_handle = h;
        detail::raise(status, this);
    }
    m_handle = 0;
    detail::attachmentClosed();
    releaseMark(this);
}

QString Database::serverVersion()
{
    if (!isConnected())
        throw Error(Error::Kind::Usage, QStringLiteral("Database is not connected"));
    const char items[] = {char(isc_info_firebird_version), char(isc_info_end)};
    char buf[512];
    ISC_STATUS_ARRAY status;
    detail::api().isc_database_info(status, &m_handle, sizeof items, items, sizeof buf, buf);
    detail::check(status, this);
    QString version;
    walkInfo(buf, sizeof buf, [&](unsigned char item, const char* data, int len) {
        if (item != isc_info_firebird_version || len < 2)
            return;
        const int strLen = static_cast<unsigned char>(data[1]);
        if (strLen + 2 <= len && version.isEmpty())
            version = QString::fromLatin1(data + 2, strLen);
    });
    return version;
}

int Database::serverVersionNumber()
{
    static const QRegularExpression re(QStringLiteral("Firebird\\s+(\\d+)\\.(\\d+)"));
    const QRegularExpressionMatch m = re.match(serverVersion());
    if (!m.hasMatch())
        return 0;
    return m.captured(1).toInt() * 10 + m.captured(2).toInt();
}

namespace {

// The attachments the engine names to this process (isc_info_user_names).
QStringList infoUserNames(Database* db, isc_db_handle& handle)
{
    const char items[] = {char(isc_info_user_names), char(isc_info_end)};
    QByteArray buf(4096, Qt::Uninitialized);
    for (;;) {
        ISC_STATUS_ARRAY status;
        detail::api().isc_database_info(status, &handle, sizeof items, items,
                                        static_cast<short>(buf.size()), buf.data());
        detail::check(status, db);
        QStringList users;
        const bool complete =
            walkInfo(buf.constData(), static_cast<int>(buf.size()),
                     [&](unsigned char item, const char* data, int len) {
                         if (item != isc_info_user_names || len < 1)
                             return;
                         const int n = qMin(static_cast<int>(static_cast<unsigned char>(data[0])),
                                            len - 1);
                         users << os::fromCp1251(QByteArrayView(data + 1, n));
                     });
        if (complete || buf.size() >= 30000)
            return users;
        buf.resize(qMin<qsizetype>(buf.size() * 2, 32000));
    }
}

} // namespace

QStringList Database::attachedUsers()
{
    // The engine's own list names only this process's attachments when it
    // runs in its shared mode; the monitoring table lists every process's
    // to a privileged user (the engine's workers carry the system flag).
    if (!isConnected())
        throw Error(Error::Kind::Usage, QStringLiteral("Database is not connected"));
    isc_db_handle handle = m_handle;
    const QStringList own = infoUserNames(this, handle);
    QStringList all;
    try {
        Transaction tr(*this, TransactionOptions::readCommitted());
        tr.start();
        Query q(tr, QStringLiteral("SELECT TRIM(MON$USER) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0"));
        q.execute();
        while (q.next())
            all << q.field(0).toString();
        tr.commit();
    } catch (const Error&) {
        return own;
    }
    return all.size() > own.size() ? all : own;
}

void Database::registerBlobFilter(int subType, BlobFilter filter)
{
    m_filters.insert(subType, std::move(filter));
}

void Database::unregisterBlobFilter(int subType)
{
    m_filters.remove(subType);
}

const BlobFilter* Database::blobFilter(int subType) const
{
    auto it = m_filters.constFind(subType);
    return it == m_filters.constEnd() ? nullptr : &it.value();
}

std::unique_ptr<Database> Database::cloneUnconnected() const
{
    auto copy = std::make_unique<Database>(m_params);
    copy->m_filters = m_filters;
    copy->m_takesShutDownForOne = m_takesShutDownForOne;
    return copy;
}

void Database::handleError(const Error& error)
{
    if (m_inHandler)
        return;
    m_inHandler = true;
    struct Reset
    {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_inHandler};
    if (error.isLostConnection()) {
        disconnect();
        if (m_lostConnect)
            m_lostConnect(*this, error);
    }
    if (m_errorHook)
        m_errorHook(error);
}

} // namespace fb
