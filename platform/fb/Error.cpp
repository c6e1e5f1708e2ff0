#include "Error.h"

namespace fb {
namespace {

thread_local QList<int> t_lastStatusCodes;

bool anyOf(const QList<int>& codes, std::initializer_list<int> wanted)
{
    for (int c : codes)
        for (int w : wanted)
            if (c == w)
                return true;
    return false;
}

} // namespace

Error::Error(Kind kind, const QString& message)
    : os::Exception(message), m_kind(kind)
{
}

Error::Error(Kind kind, const QString& message, int sqlCode, QList<int> statusCodes,
             QString exceptionName, QString exceptionMessage, QString sql)
    : os::Exception(message)
    , m_kind(kind)
    , m_sqlCode(sqlCode)
    , m_statusCodes(std::move(statusCodes))
    , m_exceptionName(std::move(exceptionName))
    , m_exceptionMessage(std::move(exceptionMessage))
    , m_sql(std::move(sql))
{
    if (!m_statusCodes.isEmpty())
        t_lastStatusCodes = m_statusCodes;
}

QList<int> Error::lastStatusCodes()
{
    return t_lastStatusCodes;
}

Error::Kind Error::classify(const QList<int>& codes)
{
    // Order matters: a refused login on an unreachable server is still a login
    // failure for the user, and a database exception may wrap a unique violation.
    if (anyOf(codes, {status::UserException}))
        return Kind::DatabaseException;
    if (anyOf(codes, {status::LoginFailed}))
        return Kind::LoginFailure;
    if (anyOf(codes, {status::UniqueKeyViolation, status::NoDuplicates}))
        return Kind::UniqueViolation;
    if (anyOf(codes, {335544721 /* network_error */, 335544726 /* net_read_err */,
                      335544727 /* net_write_err */, 335544741 /* lost_db_connection */,
                      335544528 /* shutdown */, 335544856 /* att_shutdown */,
                      335544648 /* conn_lost */}))
        return Kind::LostConnection;
    if (anyOf(codes, {335544336 /* deadlock */, 335544451 /* update_conflict */,
                      335544345 /* lock_conflict */, 335544510 /* lock_timeout */}))
        return Kind::Conflict;
    return Kind::Other;
}

} // namespace fb
