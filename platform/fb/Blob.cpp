/*
 * Moves a whole blob between a byte array and the database, piece by piece, inside the caller's
 * transaction. Each function opens its own handle and closes or cancels it before it returns or
 * throws, so callers deal only in ids and bytes.
 */
#include "Blob.h"

#include "ClientApi.h"
#include "Database.h"
#include "Transaction.h"

namespace fb::detail {

QByteArray readBlob(Database& db, Transaction& tr, const ISC_QUAD& id)
{
    const ClientApi& a = api();
    ISC_STATUS_ARRAY status;
    isc_blob_handle h = 0;
    ISC_QUAD quad = id;
    a.isc_open_blob2(status, db.nativeHandle(), tr.nativeHandle(), &h, &quad, 0, nullptr);
    check(status, &db);
    QByteArray out;
    char buf[32768];
    for (;;) {
        unsigned short got = 0;
        const ISC_STATUS rc = a.isc_get_segment(status, &h, &got, sizeof buf, buf);
        if (rc == isc_segstr_eof)
            break;
        // isc_segment means the segment is longer than the buffer: the got bytes are valid and the
        // next call brings more.
        if (rc != 0 && rc != isc_segment) {
            ISC_STATUS_ARRAY ignored;
            a.isc_close_blob(ignored, &h);
            raise(status, &db);
        }
        out.append(buf, got);
    }
    a.isc_close_blob(status, &h);
    check(status, &db);
    return out;
}

ISC_QUAD writeBlob(Database& db, Transaction& tr, const QByteArray& data)
{
    const ClientApi& a = api();
    ISC_STATUS_ARRAY status;
    isc_blob_handle h = 0;
    ISC_QUAD quad{};
    a.isc_create_blob2(status, db.nativeHandle(), tr.nativeHandle(), &h, &quad, 0, nullptr);
    check(status, &db);
    constexpr qsizetype chunk = 32768;
    for (qsizetype pos = 0; pos < data.size(); pos += chunk) {
        // A segment's length is an unsigned short, so 70000 bytes go out as 32768, 32768 and 4464.
        const auto n = static_cast<unsigned short>(qMin(chunk, data.size() - pos));
        a.isc_put_segment(status, &h, n, data.constData() + pos);
        if (failed(status)) {
            ISC_STATUS_ARRAY ignored;
            a.isc_cancel_blob(ignored, &h);
            raise(status, &db);
        }
    }
    a.isc_close_blob(status, &h);
    check(status, &db);
    return quad;
}

} // namespace fb::detail
