#pragma once

// Internal to platform/fb: the client library's entry points, resolved at run
// time. Only the .cpp files of this folder include it, so ibase.h stays out of
// every public header.

#include <ibase.h>

#include <QByteArray>
#include <QString>

namespace fb {

class Database;
class Transaction;

namespace detail {

struct ClientApi
{
#define FB_API_FN(name) decltype(&::name) name = nullptr
    FB_API_FN(isc_attach_database);
    FB_API_FN(isc_detach_database);
    FB_API_FN(isc_create_database);
    FB_API_FN(isc_drop_database);
    FB_API_FN(isc_database_info);
    FB_API_FN(isc_start_multiple);
    FB_API_FN(isc_commit_transaction);
    FB_API_FN(isc_commit_retaining);
    FB_API_FN(isc_rollback_transaction);
    FB_API_FN(isc_rollback_retaining);
    FB_API_FN(isc_dsql_allocate_statement);
    FB_API_FN(isc_dsql_prepare);
    FB_API_FN(isc_dsql_describe);
    FB_API_FN(isc_dsql_describe_bind);
    FB_API_FN(isc_dsql_execute);
    FB_API_FN(isc_dsql_execute2);
    FB_API_FN(isc_dsql_fetch);
    FB_API_FN(isc_dsql_free_statement);
    FB_API_FN(isc_dsql_sql_info);
    FB_API_FN(isc_open_blob2);
    FB_API_FN(isc_create_blob2);
    FB_API_FN(isc_get_segment);
    FB_API_FN(isc_put_segment);
    FB_API_FN(isc_close_blob);
    FB_API_FN(isc_cancel_blob);
    FB_API_FN(fb_interpret);
    FB_API_FN(isc_sqlcode);
    FB_API_FN(isc_que_events);
    FB_API_FN(isc_cancel_events);
    FB_API_FN(isc_service_attach);
    FB_API_FN(isc_service_detach);
    FB_API_FN(isc_service_start);
    FB_API_FN(isc_service_query);
    FB_API_FN(isc_get_client_major_version);
    FB_API_FN(isc_get_client_minor_version);
#undef FB_API_FN
};

// The loaded library's entry points; loads it on first use (throws LibraryError).
const ClientApi& api();

// Turns a failed call's status vector into fb::Error and throws it. With a
// database, a lost connection marks it disconnected and runs its handlers.
// waitedOutLockTimeout: the failed statement ran for its transaction's whole
// lock time-out (see Error::classify).
[[noreturn]] void raise(const ISC_STATUS* status, Database* db = nullptr,
                        const QString& sql = {}, bool waitedOutLockTimeout = false);
inline void check(const ISC_STATUS* status, Database* db = nullptr, const QString& sql = {})
{
    if (status[0] == 1 && status[1] != 0)
        raise(status, db, sql);
}
inline bool failed(const ISC_STATUS* status)
{
    return status[0] == 1 && status[1] != 0;
}

// Blob content by id, and a new blob from bytes (no filters applied here).
QByteArray readBlob(Database& db, Transaction& tr, const ISC_QUAD& id);
ISC_QUAD writeBlob(Database& db, Transaction& tr, const QByteArray& data);

// Little-endian integer of a parameter block or info reply.
inline qint64 readInt(const char* p, int length)
{
    qint64 value = 0;
    int shift = 0;
    for (int i = 0; i < length; ++i, shift += 8)
        value += static_cast<qint64>(static_cast<unsigned char>(p[i])) << shift;
    // sign-extend
    if (length > 0 && length < 8 && (static_cast<unsigned char>(p[length - 1]) & 0x80))
        value -= qint64(1) << (8 * length);
    return value;
}

// After the calls that attach (database, service manager, create): the
// library puts its own SIGTERM and SIGINT handlers in place on its first
// attachment; the program's own come back here.
void claimSignalsBack();

// A database attachment made and one ended. While one is open, a call of
// exit() (Xlib's, when the display goes away, or any other library's) ends
// the process as ClientLibrary::endProcess does: the engine's exit code,
// which with attachments open may never return, is left out, and the
// program's own exit handlers from before the first attachment with it.
void attachmentOpened();
void attachmentClosed();

// Parameter blocks (DPB, TPB, SPB, BPB).
class ParamBlock
{
public:
    explicit ParamBlock(char version) { m_data.append(version); }
    ParamBlock() = default;
    void tag(char t) { m_data.append(t); }
    void byteString(char t, const QByteArray& s)
    {
        m_data.append(t);
        m_data.append(static_cast<char>(qMin<qsizetype>(s.size(), 255)));
        m_data.append(s.left(255));
    }
    void wordString(char t, const QByteArray& s) // SPB strings: 2-byte length
    {
        m_data.append(t);
        const int n = static_cast<int>(qMin<qsizetype>(s.size(), 65535));
        m_data.append(static_cast<char>(n & 0xFF));
        m_data.append(static_cast<char>((n >> 8) & 0xFF));
        m_data.append(s.left(n));
    }
    void int32(char t, qint32 v, bool withLength = true)
    {
        m_data.append(t);
        if (withLength)
            m_data.append(char(4));
        for (int i = 0; i < 4; ++i)
            m_data.append(static_cast<char>((static_cast<quint32>(v) >> (8 * i)) & 0xFF));
    }
    void raw(char c) { m_data.append(c); }
    const QByteArray& data() const { return m_data; }
    short size() const { return static_cast<short>(m_data.size()); }
    const char* constData() const { return m_data.constData(); }

private:
    QByteArray m_data;
};

} // namespace detail
} // namespace fb
