/*
 * Runs SQL statements through the Firebird client API: it prepares a text, binds values to its
 * parameters, executes it and hands out rows. The state sits in Query::Impl, which owns the
 * statement handle, the two XSQLDA descriptors and the buffers they point into. Values are stored
 * per parameter and reach the engine at execute(), which prepares the statement if needed and
 * binds every position. next() then makes a row current, and Field, value() and row() decode it
 * from the output buffer. Preparing needs an active transaction, and a statement whose attachment
 * is gone is prepared again on next use.
 */
#include "Query.h"

#include "ClientApi.h"
#include "Database.h"
#include "Error.h"
#include "Transaction.h"
#include "platform/os/Cp1251.h"

#include <QElapsedTimer>
#include <QHash>

#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

namespace fb {
namespace {

// For text, these are compared with or written to sqlsubtype. OCTETS marks raw bytes, which read()
// returns as a byte array instead of decoding them.
constexpr int CharsetNone = 0;
constexpr int CharsetOctets = 1;
constexpr int JulianDayOfIscEpoch = 2400001; // ISC_DATE 0 = 17 November 1858

[[noreturn]] void usage(const QString& text)
{
    throw Error(Error::Kind::Usage, text);
}

struct SqldaDeleter
{
    void operator()(XSQLDA* p) const { std::free(p); }
};
using SqldaPtr = std::unique_ptr<XSQLDA, SqldaDeleter>;

// Allocates a zeroed descriptor with room for n variables, at least one. It comes from calloc, so
// SqldaDeleter must release it with free. sqln is the room available; the engine reports the
// number it needs in sqld, and callers compare the two.
SqldaPtr allocSqlda(int n)
{
    n = qMax(n, 1);
    auto* p = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(n)));
    if (!p)
        throw std::bad_alloc();
    p->version = SQLDA_VERSION1;
    p->sqln = static_cast<ISC_SHORT>(n);
    return SqldaPtr(p);
}

// The lowest bit of an engine type code says that the value may be NULL, so it is masked off
// before the comparison. Both forms of a type, such as SQL_LONG and SQL_LONG + 1, give the same
// SqlType.
SqlType sqlTypeOf(int t)
{
    switch (t & ~1) {
    case SQL_TEXT: return SqlType::Text;
    case SQL_VARYING: return SqlType::VarText;
    case SQL_SHORT: return SqlType::SmallInt;
    case SQL_LONG: return SqlType::Integer;
    case SQL_INT64: return SqlType::BigInt;
    case SQL_FLOAT: return SqlType::Float;
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return SqlType::Double;
    case SQL_TYPE_DATE: return SqlType::Date;
    case SQL_TYPE_TIME: return SqlType::Time;
    case SQL_TIMESTAMP: return SqlType::Timestamp;
    case SQL_BLOB: return SqlType::Blob;
    case SQL_BOOLEAN: return SqlType::Boolean;
    case SQL_ARRAY: return SqlType::Array;
    case SQL_NULL: return SqlType::Null;
    default: return SqlType::Unknown;
    }
}

// Serves output columns and input parameters alike. The result is a copy, so it stays as the
// engine described it even after bindPosition() overwrites the XSQLVAR.
Column describe(const XSQLVAR& v)
{
    Column c;
    c.name = os::fromCp1251(QByteArrayView(v.aliasname, v.aliasname_length));
    c.field = os::fromCp1251(QByteArrayView(v.sqlname, v.sqlname_length));
    c.relation = os::fromCp1251(QByteArrayView(v.relname, v.relname_length));
    // An output column without an alias goes by its field name, so lookups by name still find it.
    if (c.name.isEmpty())
        c.name = c.field;
    c.type = sqlTypeOf(v.sqltype);
    c.subType = v.sqlsubtype;
    c.scale = v.sqlscale;
    c.length = v.sqllen;
    c.nullable = (v.sqltype & 1) != 0;
    return c;
}

StatementType statementTypeOf(int t)
{
    switch (t) {
    case isc_info_sql_stmt_select: return StatementType::Select;
    case isc_info_sql_stmt_select_for_upd: return StatementType::SelectForUpdate;
    case isc_info_sql_stmt_insert: return StatementType::Insert;
    case isc_info_sql_stmt_update: return StatementType::Update;
    case isc_info_sql_stmt_delete: return StatementType::Delete;
    case isc_info_sql_stmt_ddl: return StatementType::Ddl;
    case isc_info_sql_stmt_exec_procedure: return StatementType::ExecProcedure;
    case isc_info_sql_stmt_set_generator: return StatementType::SetGenerator;
    case 0: return StatementType::Unknown;
    default: return StatementType::Other;
    }
}

// ISC_TIME counts ten-thousandths of a second and QTime milliseconds, so the last digit is cut
// off: 123456 becomes 12345 ms, which is 00:00:12.345.
QTime timeOf(ISC_TIME t)
{
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(t / 10));
}

QDate dateOf(ISC_DATE d)
{
    return QDate::fromJulianDay(static_cast<qint64>(d) + JulianDayOfIscEpoch);
}

// The reverse of timeOf(): 12345 ms becomes 123450. The cast comes before the multiplication, so
// the arithmetic is done in the engine's type.
ISC_TIME iscTime(QTime t)
{
    return static_cast<ISC_TIME>(t.msecsSinceStartOfDay()) * 10;
}

// The reverse of dateOf(): 18 November 1858 has Julian day 2400002 and gives 1; earlier dates than
// the epoch give negative numbers.
ISC_DATE iscDate(QDate d)
{
    return static_cast<ISC_DATE>(d.toJulianDay() - JulianDayOfIscEpoch);
}

} // namespace

// Storage of one input position: the value in the engine's form.
struct InSlot
{
    // Holds the values of fixed size, of which the largest (64-bit integer, double, timestamp,
    // blob id) take 8 bytes. XSQLVAR::sqldata points here, so the slots must not move between
    // binding and executing.
    alignas(8) char fixed[16];
    QByteArray text; // texts; capacity kept between executes
    // The engine's NULL indicator: -1 means NULL, 0 means that a value is present.
    short ind = -1;
};

// Two numberings of parameters meet here. An entry is a distinct parameter, a position is one "?"
// in the engine's text. For "a = :x or b = :y or c = :x" there are two entries, X and Y, with
// positions {0, 2} and {1}; values then has two elements while inSlots and inColumns have three.
struct Query::Impl
{
    Transaction* tr = nullptr;
    QString sourceSql;
    ParamParsing parsing = ParamParsing::Named;
    ParsedSql parsed;
    // Lets execute() start an inactive transaction itself instead of raising an error.
    bool startsTransaction = false;

    isc_stmt_handle stmt = 0;
    // The database's generation at the time of preparing. When the database reports another one,
    // stmt belongs to an earlier attachment and must not be passed to the engine.
    quint64 generation = 0;
    bool prepared = false;
    StatementType type = StatementType::Unknown;

    SqldaPtr out;
    // One block for a whole row. The sqldata pointers in out lead into it and the sqlind pointers
    // into outInd, so neither vector may be resized without setting the pointers again.
    std::vector<char> outBuf;
    std::vector<short> outInd;
    QList<Column> columns;
    // Upper-cased column name to index, which makes lookups ignore case.
    QHash<QString, int> columnIndex;
    // Shared with the Row objects made by row(). Each prepare puts a new list here rather than
    // changing the old one, so rows handed out earlier keep the names they were read with.
    std::shared_ptr<QStringList> names;

    SqldaPtr in;
    QList<Column> inColumns;       // per position
    std::vector<InSlot> inSlots;   // per position
    QStringList paramNames;        // per entry
    QList<QList<int>> paramPositions;
    QHash<QString, int> paramIndex;
    QList<Value> values;           // per entry

    bool cursorOpen = false;
    bool cursorEnded = false; // the transaction ended while the cursor was open
    bool pendingRow = false; // output of execute2 not yet taken by next()
    bool rowValid = false;

    Transaction& transaction() const
    {
        if (!tr)
            usage(QStringLiteral("The query's transaction no longer exists"));
        return *tr;
    }
    Database& db() const { return transaction().database(); }

    // Prepared on an attachment that is gone (reconnected, or its objects destroyed).
    bool stale() const
    {
        if (!prepared)
            return false;
        if (!tr || !tr->hasDatabase())
            return true;
        return generation != tr->database().generation();
    }

    // Frees the handle on the server if its attachment is still the current one, and otherwise
    // just forgets it. Errors are swallowed because this runs from the destructor. The SQL text,
    // the parameter values and the column descriptions stay, so the statement can be prepared
    // again.
    void dropStatement() noexcept
    {
        if (stmt != 0 && !stale()) {
            try {
                Database& d = db();
                if (d.isConnected()) {
                    ISC_STATUS_ARRAY status;
                    detail::api().isc_dsql_free_statement(status, &stmt, DSQL_drop);
                }
            } catch (...) {
            }
        }
        stmt = 0;
        prepared = false;
        cursorOpen = false;
        pendingRow = false;
        rowValid = false;
    }

    // DSQL_close ends the cursor but keeps the statement prepared, unlike DSQL_drop, so the next
    // execute() can reuse the handle. It also discards the current row and an untaken row of
    // execute2.
    void closeCursor() noexcept
    {
        if (cursorOpen && stmt != 0 && !stale()) {
            ISC_STATUS_ARRAY status;
            // fails harmlessly when the transaction already ended the cursor
            detail::api().isc_dsql_free_statement(status, &stmt, DSQL_close);
        }
        cursorOpen = false;
        pendingRow = false;
        rowValid = false;
    }

    // Does nothing for a statement that is prepared on the current attachment, even when the
    // transaction is inactive. Otherwise an active transaction is required, since the engine reads
    // the metadata within one.
    void ensurePrepared()
    {
        if (prepared && !stale())
            return;
        if (stale()) {
            stmt = 0; // the old attachment took the handle with it
            prepared = false;
        }
        if (!transaction().isActive())
            usage(QStringLiteral("The transaction is not active: the statement's columns are known once it "
                                 "starts: %1")
                      .arg(sourceSql));
        prepare();
    }

    // The parameters as the text names them, so that values can be set
    // before the transaction starts; they reach the engine at execute().
    void useParsedParams()
    {
        paramNames = parsed.names;
        paramPositions = parsed.positions;
        // A bare "?" has an empty name and is left out of the map, so it can be reached by its
        // index alone.
        paramIndex.clear();
        for (int e = 0; e < paramNames.size(); ++e)
            if (!paramNames[e].isEmpty())
                paramIndex.insert(paramNames[e].toUpper(), e);
        // Clearing first drops the values of the previous text; a resize alone would carry them
        // over to parameters that merely share the index.
        values.clear();
        values.resize(paramNames.size());
    }

    // Before the parameter calls: a text that went unparsed may hold bare
    // "?" that only the engine counts, so it is prepared when it can be.
    void ensureParams()
    {
        // A scanned text already tells its parameters, so no transaction is needed. For an
        // unparsed text outside an active transaction, the list stays as the parser left it.
        if ((prepared && !stale()) || parsed.scanned)
            return;
        if (tr && tr->isActive())
            ensurePrepared();
    }

    void prepare();
    void bindPosition(int pos, const Value& v);
    Value read(int i) const;
    // The gate for reading output: buffers hold meaningful data only while rowValid is set, so the
    // row is checked before the index.
    const XSQLVAR& outVar(int i) const
    {
        if (!rowValid)
            usage(QStringLiteral("The query has no current row"));
        if (i < 0 || i >= columns.size())
            usage(QStringLiteral("Column index %1 out of range").arg(i));
        return out->sqlvar[i];
    }
};

// Allocates a handle, prepares the text, lays out the output buffers, describes the input and asks
// for the statement type. The prepared flag is set last, so an error on the way leaves the
// statement unprepared. Execution is not part of this.
void Query::Impl::prepare()
{
    if (sourceSql.trimmed().isEmpty())
        usage(QStringLiteral("The query has no SQL text"));
    Database& d = db();
    if (!d.isConnected())
        usage(QStringLiteral("Database is not connected"));
    const detail::ClientApi& a = detail::api();
    ISC_STATUS_ARRAY status;
    stmt = 0;
    a.isc_dsql_allocate_statement(status, d.nativeHandle(), &stmt);
    detail::check(status, &d, sourceSql);
    generation = d.generation();
    // The drop gets a status array of its own, because writing into the caller's would wipe out
    // the error that is about to be raised.
    auto fail = [&](const ISC_STATUS* st) {
        ISC_STATUS_ARRAY ignored;
        a.isc_dsql_free_statement(ignored, &stmt, DSQL_drop);
        stmt = 0;
        detail::raise(st, &d, sourceSql);
    };

    // Sixteen columns are a first guess that saves a second call for most narrow results. With 40
    // columns the engine sets sqld to 40 while sqln is 16, and the descriptor is then allocated
    // again and filled by isc_dsql_describe.
    out = allocSqlda(16);
    const QByteArray text = encodeText(parsed.sql);
    // A length of 0 tells the engine that the text ends with a null byte, which QByteArray
    // supplies.
    a.isc_dsql_prepare(status, tr->nativeHandle(), &stmt, 0, text.constData(),
                       static_cast<unsigned short>(d.params().dialect), out.get());
    if (detail::failed(status))
        fail(status);
    if (out->sqld > out->sqln) {
        const int n = out->sqld;
        out = allocSqlda(n);
        a.isc_dsql_describe(status, &stmt, SQLDA_VERSION1, out.get());
        if (detail::failed(status))
            fail(status);
    }
    // Output buffers: one block, each value aligned to 8 bytes.
    const int nOut = out->sqld;
    // Offsets are collected first and turned into pointers after outBuf has its final size,
    // because assigning to the vector can move its memory.
    std::vector<size_t> offsets(nOut);
    size_t total = 0;
    for (int i = 0; i < nOut; ++i) {
        XSQLVAR& v = out->sqlvar[i];
        size_t len = static_cast<size_t>(v.sqllen);
        // A VARCHAR value starts with a two-byte length that sqllen does not count. With sqllen 10
        // the value takes 12 bytes, rounded up to 16 for the alignment of the next one.
        if ((v.sqltype & ~1) == SQL_VARYING)
            len += 2;
        offsets[i] = total;
        total += (len + 7) & ~size_t(7);
    }
    // The extra 8 bytes keep the block from being empty for a statement without output columns.
    outBuf.assign(total + 8, 0);
    outInd.assign(static_cast<size_t>(qMax(nOut, 1)), 0);
    columns.clear();
    columnIndex.clear();
    auto nameList = std::make_shared<QStringList>();
    for (int i = 0; i < nOut; ++i) {
        XSQLVAR& v = out->sqlvar[i];
        v.sqldata = outBuf.data() + offsets[i];
        v.sqlind = &outInd[static_cast<size_t>(i)];
        columns << describe(v);
        const QString key = columns.last().name.toUpper();
        // For duplicate names the first column wins: in "select a.ID, b.ID" the name ID leads to
        // index 0, and the second column can be reached by index.
        if (!columnIndex.contains(key))
            columnIndex.insert(key, i);
        *nameList << columns.last().name;
    }
    names = nameList;

    // Input description.
    const int expected = static_cast<int>(
        std::accumulate(parsed.positions.cbegin(), parsed.positions.cend(), qsizetype(0),
                        [](qsizetype s, const QList<int>& l) { return s + l.size(); }));
    in = allocSqlda(qMax(expected, 1));
    a.isc_dsql_describe_bind(status, &stmt, SQLDA_VERSION1, in.get());
    if (detail::failed(status))
        fail(status);
    // Happens when the engine counts more parameters than the text showed, as with an unparsed
    // text holding several "?".
    if (in->sqld > in->sqln) {
        const int n = in->sqld;
        in = allocSqlda(n);
        a.isc_dsql_describe_bind(status, &stmt, SQLDA_VERSION1, in.get());
        if (detail::failed(status))
            fail(status);
    }
    const int nIn = in->sqld;
    paramNames = parsed.names;
    paramPositions = parsed.positions;
    // The engine's count decides. Binding walks paramPositions and indexes in->sqlvar with them,
    // so a mismatch would leave positions unset or run past the descriptor.
    if (nIn != expected) {
        // Each position becomes an entry of its own with no name: two "?" give names {"", ""} and
        // positions {0} and {1}.
        if (expected == 0) { // unparsed text with "?": positional parameters
            paramNames.clear();
            paramPositions.clear();
            for (int i = 0; i < nIn; ++i) {
                paramNames << QString();
                paramPositions << QList<int>{i};
            }
        } else {
            ISC_STATUS_ARRAY ignored;
            a.isc_dsql_free_statement(ignored, &stmt, DSQL_drop);
            stmt = 0;
            usage(QStringLiteral("The statement has %1 parameters, the text names %2: %3")
                      .arg(nIn).arg(expected).arg(sourceSql));
        }
    }
    inColumns.clear();
    // Fresh slots start out as NULL, with no text buffer left from an earlier preparation.
    inSlots.assign(static_cast<size_t>(nIn), InSlot{});
    for (int i = 0; i < nIn; ++i)
        inColumns << describe(in->sqlvar[i]);
    paramIndex.clear();
    for (int e = 0; e < paramNames.size(); ++e)
        if (!paramNames[e].isEmpty())
            paramIndex.insert(paramNames[e].toUpper(), e);
    // Values set before the statement was prepared stay.
    if (values.size() != paramNames.size()) {
        // The number of entries can change here for an unparsed text, whose "?" become known from
        // the engine. Then the old values match no entry and all start as NULL.
        values.clear();
        values.resize(paramNames.size());
    }

    const char items[] = {isc_info_sql_stmt_type};
    char buf[16];
    a.isc_dsql_sql_info(status, &stmt, sizeof items, items, sizeof buf, buf);
    if (detail::failed(status))
        fail(status);
    type = StatementType::Unknown;
    // The reply is the item code in one byte, the length of the number in two bytes, then the
    // number itself, hence the offsets 1 and 3.
    if (buf[0] == isc_info_sql_stmt_type) {
        const int len = static_cast<int>(detail::readInt(buf + 1, 2));
        type = statementTypeOf(static_cast<int>(detail::readInt(buf + 3, len)));
    }
    prepared = true;
}

// Describes the value to the engine in the value's own type and leaves the conversion to the
// column's type to the engine. This rewrites the XSQLVAR on every execute, so decisions about the
// target use inColumns, the description saved by prepare(). Adding 1 to a type marks it nullable,
// which makes the engine look at the indicator. sqldata points into the slot, which outlives the
// call to the engine.
void Query::Impl::bindPosition(int pos, const Value& v)
{
    XSQLVAR& var = in->sqlvar[pos];
    const Column& c = inColumns[pos];
    InSlot& slot = inSlots[static_cast<size_t>(pos)];
    var.sqlind = &slot.ind;
    var.sqlscale = 0;
    var.sqlsubtype = 0;
    // The type is arbitrary here, as the indicator alone makes the value NULL; a type must still
    // be given, and the parameter's previous one may have been anything.
    auto setNull = [&] {
        var.sqltype = SQL_LONG | 1;
        var.sqllen = 4;
        var.sqldata = slot.fixed;
        slot.ind = -1;
    };
    // The scale is a power of ten: raw 1234 with scale -2 stands for 12.34, so numerics travel
    // exactly, without passing through a double.
    auto setInt64 = [&](qint64 x, int scale) {
        var.sqltype = SQL_INT64 | 1;
        var.sqllen = 8;
        var.sqlscale = static_cast<ISC_SHORT>(scale);
        std::memcpy(slot.fixed, &x, 8);
        var.sqldata = slot.fixed;
        slot.ind = 0;
    };
    auto setBytes = [&](const char* p, qsizetype n, int charset) {
        // sqllen is a signed 16-bit field, so a longer text could not be expressed in it. Blob
        // parameters do not come this way.
        if (n > 32765)
            usage(QStringLiteral("Text of %1 bytes is too long for parameter %2")
                      .arg(n).arg(pos + 1));
        var.sqltype = SQL_TEXT | 1;
        var.sqllen = static_cast<ISC_SHORT>(n);
        var.sqlsubtype = static_cast<ISC_SHORT>(charset);
        // The String case encodes directly into slot.text and passes that same buffer, so there is
        // nothing to copy then.
        if (p != slot.text.constData()) {
            slot.text.resize(n);
            if (n)
                std::memcpy(slot.text.data(), p, static_cast<size_t>(n));
        }
        // An empty text is a value, not NULL: the length is 0, the indicator says present, and
        // sqldata still gets a valid address.
        var.sqldata = n ? slot.text.data() : slot.fixed;
        slot.ind = 0;
    };
    // A blob's content goes to the server before the statement runs, within the query's
    // transaction, and the parameter itself carries just the 8-byte id. A write filter registered
    // for the column's subtype transforms the bytes first; read() applies its counterpart.
    auto setBlob = [&](QByteArray bytes) {
        if (const BlobFilter* f = db().blobFilter(c.subType); f && f->write)
            bytes = f->write(bytes);
        const ISC_QUAD id = detail::writeBlob(db(), *tr, bytes);
        var.sqltype = SQL_BLOB | 1;
        var.sqllen = sizeof(ISC_QUAD);
        var.sqlsubtype = static_cast<ISC_SHORT>(c.subType);
        std::memcpy(slot.fixed, &id, sizeof id);
        var.sqldata = slot.fixed;
        slot.ind = 0;
    };
    // For a text column the subtype carries the character set, which is passed back so that the
    // bytes are taken in the column's own set.
    const int textCharset = c.isText() ? c.subType : CharsetNone;

    switch (v.kind()) {
    case Value::Kind::Null: setNull(); return;
    case Value::Kind::Int16:
    case Value::Kind::Int32:
    case Value::Kind::Int64:
        // A BOOLEAN column gets a real boolean, with any non-zero number counting as true;
        // integers are otherwise sent as 64-bit whatever their kind.
        if (c.type == SqlType::Boolean) {
            var.sqltype = SQL_BOOLEAN | 1;
            var.sqllen = 1;
            slot.fixed[0] = v.toInt64() != 0;
            var.sqldata = slot.fixed;
            slot.ind = 0;
            return;
        }
        if (c.isBlob()) {
            setBlob(v.toBytes());
            return;
        }
        setInt64(v.toInt64(), 0);
        return;
    case Value::Kind::Numeric: {
        if (c.isBlob()) {
            setBlob(v.toBytes());
            return;
        }
        const Numeric n = v.toNumeric();
        setInt64(n.raw, n.scale);
        return;
    }
    case Value::Kind::Double: {
        if (c.isBlob()) {
            setBlob(v.toBytes());
            return;
        }
        const double x = v.toDouble();
        var.sqltype = SQL_DOUBLE | 1;
        var.sqllen = 8;
        std::memcpy(slot.fixed, &x, 8);
        var.sqldata = slot.fixed;
        slot.ind = 0;
        return;
    }
    case Value::Kind::Bool:
        if (c.type == SqlType::Boolean) {
            var.sqltype = SQL_BOOLEAN | 1;
            var.sqllen = 1;
            slot.fixed[0] = v.toBool() ? 1 : 0;
            var.sqldata = slot.fixed;
            slot.ind = 0;
        } else {
            // Columns of other types, such as a SMALLINT flag, receive 1 or 0.
            setInt64(v.toBool() ? 1 : 0, 0);
        }
        return;
    case Value::Kind::String: {
        if (c.isBlob()) {
            setBlob(encodeText(v.toString()));
            return;
        }
        QString s = v.toString();
        // An empty string has no meaning as a number or date, so it becomes NULL there, while a
        // text column stores it as an empty string.
        if (s.isEmpty() && !c.isText()) {
            setNull();
            return;
        }
        // The suite's users type decimal commas ("2,75"); the engine reads
        // only the full stop.
        if (c.isNumber() && s.contains(u',') && !s.contains(u'.'))
            s.replace(u',', u'.');
        // Encode straight into the slot's buffer: no allocation once it is big enough.
        const qsizetype n = s.size();
        // Windows-1251 uses one byte per character, so the byte count equals the character count
        // and the buffer can be sized before encoding.
        slot.text.resize(n);
        char* dst = slot.text.data();
        const QChar* src = s.constData();
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t u = src[i].unicode();
            // ASCII has the same codes in Windows-1251, which spares the table lookup for most
            // characters of plain SQL data.
            if (u < 0x80) {
                dst[i] = static_cast<char>(u);
            } else {
                const int b = os::charToCp1251(src[i]);
                if (b < 0)
                    encodeText(s); // raises the error that names the character
                dst[i] = static_cast<char>(b);
            }
        }
        setBytes(slot.text.constData(), n, textCharset);
        return;
    }
    case Value::Kind::Bytes: {
        if (c.isBlob()) {
            setBlob(v.toBytes());
            return;
        }
        const QByteArray b = v.toBytes();
        if (b.isEmpty() && !c.isText()) {
            setNull();
            return;
        }
        // Bytes for a text column are labelled with its character set; for other types they are
        // marked OCTETS, so the engine does not treat them as characters.
        setBytes(b.constData(), b.size(), c.isText() ? textCharset : CharsetOctets);
        return;
    }
    case Value::Kind::Date: {
        // An invalid date has no day number to send, so it is stored as NULL. Times and timestamps
        // follow the same rule.
        if (!v.toDate().isValid()) {
            setNull();
            return;
        }
        const ISC_DATE d = iscDate(v.toDate());
        var.sqltype = SQL_TYPE_DATE | 1;
        var.sqllen = sizeof d;
        std::memcpy(slot.fixed, &d, sizeof d);
        var.sqldata = slot.fixed;
        slot.ind = 0;
        return;
    }
    case Value::Kind::Time: {
        if (!v.toTime().isValid()) {
            setNull();
            return;
        }
        const ISC_TIME t = iscTime(v.toTime());
        var.sqltype = SQL_TYPE_TIME | 1;
        var.sqllen = sizeof t;
        std::memcpy(slot.fixed, &t, sizeof t);
        var.sqldata = slot.fixed;
        slot.ind = 0;
        return;
    }
    case Value::Kind::Timestamp: {
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid()) {
            setNull();
            return;
        }
        ISC_TIMESTAMP ts;
        // Date and time are taken as the QDateTime shows them, without conversion between time
        // zones; the engine's timestamp carries none.
        ts.timestamp_date = iscDate(dt.date());
        ts.timestamp_time = iscTime(dt.time());
        var.sqltype = SQL_TIMESTAMP | 1;
        var.sqllen = sizeof ts;
        std::memcpy(slot.fixed, &ts, sizeof ts);
        var.sqldata = slot.fixed;
        slot.ind = 0;
        return;
    }
    }
}

// Decodes one column of the current row into a Value of its own, so the result survives the next
// fetch. Numbers are copied out with memcpy because the buffer is plain char storage.
Value Query::Impl::read(int i) const
{
    const XSQLVAR& v = outVar(i);
    // The indicator has a meaning only for types marked nullable, so the flag is tested first.
    if ((v.sqltype & 1) && *v.sqlind < 0)
        return {};
    const char* p = v.sqldata;
    const int scale = v.sqlscale;
    switch (v.sqltype & ~1) {
    case SQL_TEXT:
        // The low byte of the subtype is the character set and the high byte the collation, hence
        // the mask. CHAR values are taken at their full declared length, including the blanks that
        // pad them.
        if ((v.sqlsubtype & 0xFF) == CharsetOctets)
            return QByteArray(p, v.sqllen);
        return os::fromCp1251(QByteArrayView(p, v.sqllen));
    case SQL_VARYING: {
        short len;
        std::memcpy(&len, p, 2);
        if ((v.sqlsubtype & 0xFF) == CharsetOctets)
            return QByteArray(p + 2, len);
        return os::fromCp1251(QByteArrayView(p + 2, len));
    }
    case SQL_SHORT: {
        qint16 x;
        std::memcpy(&x, p, 2);
        // A negative scale marks NUMERIC or DECIMAL: 1234 with scale -2 becomes the numeric 12.34.
        // The same holds for the 32-bit and 64-bit cases.
        return scale < 0 ? Value::numeric(x, scale) : Value(x);
    }
    case SQL_LONG: {
        qint32 x;
        std::memcpy(&x, p, 4);
        return scale < 0 ? Value::numeric(x, scale) : Value(x);
    }
    case SQL_INT64: {
        qint64 x;
        std::memcpy(&x, p, 8);
        return scale < 0 ? Value::numeric(x, scale) : Value(x);
    }
    case SQL_FLOAT: {
        float x;
        std::memcpy(&x, p, 4);
        return Value(static_cast<double>(x));
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        double x;
        std::memcpy(&x, p, 8);
        return Value(x);
    }
    case SQL_TYPE_DATE: {
        ISC_DATE d;
        std::memcpy(&d, p, sizeof d);
        return dateOf(d);
    }
    case SQL_TYPE_TIME: {
        ISC_TIME t;
        std::memcpy(&t, p, sizeof t);
        return timeOf(t);
    }
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP ts;
        std::memcpy(&ts, p, sizeof ts);
        return QDateTime(dateOf(ts.timestamp_date), timeOf(ts.timestamp_time));
    }
    case SQL_BOOLEAN: return Value(*p != 0);
    case SQL_BLOB: {
        ISC_QUAD id;
        std::memcpy(&id, p, sizeof id);
        // The row holds just the blob's id; the content is loaded from the server at each call,
        // within the query's transaction. Callers that need it repeatedly do better to keep the
        // Value.
        QByteArray bytes = detail::readBlob(db(), *tr, id);
        // The filter runs before the text decoding, since it works on the stored bytes. Subtype 1
        // is text and becomes a string; other subtypes stay bytes.
        if (const BlobFilter* f = db().blobFilter(v.sqlsubtype); f && f->read)
            bytes = f->read(bytes);
        if (v.sqlsubtype == 1)
            return os::fromCp1251(bytes);
        return bytes;
    }
    case SQL_NULL: return {};
    default:
        usage(QStringLiteral("Column %1 has a type this layer does not read (%2)")
                  .arg(columns[i].name)
                  .arg(v.sqltype & ~1));
    }
}

// ---- Field ----

bool Field::isNull() const
{
    // A Field holds its query and a column index, not a value. Each call reads the row that is
    // current at that moment, so a kept Field follows next() and raises an error when there is no
    // row.
    const XSQLVAR& v = m_q->impl().outVar(m_index);
    return (v.sqltype & 1) && *v.sqlind < 0;
}

qint64 Field::toInt64() const
{
    const XSQLVAR& v = m_q->impl().outVar(m_index);
    if ((v.sqltype & 1) && *v.sqlind < 0)
        return 0;
    // Whole numbers are read straight from the buffer, without building a Value. Scaled numbers
    // and other types take the general way through value(). NULL gives 0, so use isNull() to tell
    // them apart.
    if (v.sqlscale == 0) {
        switch (v.sqltype & ~1) {
        case SQL_INT64: {
            qint64 x;
            std::memcpy(&x, v.sqldata, 8);
            return x;
        }
        case SQL_LONG: {
            qint32 x;
            std::memcpy(&x, v.sqldata, 4);
            return x;
        }
        case SQL_SHORT: {
            qint16 x;
            std::memcpy(&x, v.sqldata, 2);
            return x;
        }
        default: break;
        }
    }
    return value().toInt64();
}

int Field::toInt() const
{
    return static_cast<int>(toInt64());
}

double Field::toDouble() const
{
    const XSQLVAR& v = m_q->impl().outVar(m_index);
    // The shortcut covers a DOUBLE that is not NULL; everything else, NULL included, is converted
    // by Value.
    if ((v.sqltype & ~1) == SQL_DOUBLE && !((v.sqltype & 1) && *v.sqlind < 0)) {
        double x;
        std::memcpy(&x, v.sqldata, 8);
        return x;
    }
    return value().toDouble();
}

QString Field::toString() const
{
    const XSQLVAR& v = m_q->impl().outVar(m_index);
    if ((v.sqltype & 1) && *v.sqlind < 0)
        return {};
    // Decodes VARCHAR directly, past its two-byte length. OCTETS columns are excluded because
    // their bytes are not characters, and value() hands them over as a byte array.
    if ((v.sqltype & ~1) == SQL_VARYING && (v.sqlsubtype & 0xFF) != CharsetOctets) {
        short len;
        std::memcpy(&len, v.sqldata, 2);
        return os::fromCp1251(QByteArrayView(v.sqldata + 2, len));
    }
    return value().toString();
}

bool Field::toBool() const { return value().toBool(); }
Numeric Field::toNumeric() const { return value().toNumeric(); }
QDate Field::toDate() const { return value().toDate(); }
QTime Field::toTime() const { return value().toTime(); }
QDateTime Field::toDateTime() const { return value().toDateTime(); }
QByteArray Field::toBytes() const { return value().toBytes(); }
Value Field::value() const { return m_q->impl().read(m_index); }
QVariant Field::toVariant() const { return value().toVariant(); }
// The description comes from the prepared statement, so this works without a current row.
const Column& Field::column() const { return m_q->impl().columns.at(m_index); }

// ---- Query ----

Query::Query(Transaction& transaction)
    : d(std::make_unique<Impl>())
{
    // The query keeps a plain pointer, so the transaction has to know its queries:
    // transactionEnded() and transactionGone() are the calls that tell the query to let go of the
    // cursor or the pointer. The destructor and setTransaction() undo the registration.
    d->tr = &transaction;
    transaction.registerQuery(this);
}

Query::Query(Transaction& transaction, const QString& sql, ParamParsing parsing)
    : Query(transaction)
{
    setSql(sql, parsing);
}

Query::~Query()
{
    // The statement is dropped while the transaction pointer is still set, because the database is
    // reached through it.
    d->dropStatement();
    if (d->tr)
        d->tr->unregisterQuery(this);
}

// The statement stays prepared and can be executed again. cursorEnded is set just for an open
// cursor, so that next() can tell an interrupted result from one read to its end.
void Query::transactionEnded() noexcept
{
    // The engine closed the cursor with the transaction.
    if (d->cursorOpen)
        d->cursorEnded = true;
    d->cursorOpen = false;
    d->pendingRow = false;
    d->rowValid = false;
}

void Query::transactionGone() noexcept
{
    // The statement belongs to the attachment, which may live on.
    d->dropStatement();
    // Cleared after the drop: without the pointer the statement counts as stale, and the handle
    // would be forgotten instead of freed.
    d->tr = nullptr;
}

Transaction& Query::transaction() const
{
    return d->transaction();
}

// Within one database the prepared statement is kept, since it belongs to the attachment and not
// to the transaction. The cursor does belong to the old transaction and is closed first. Parameter
// values stay in either case.
void Query::setTransaction(Transaction& transaction)
{
    if (&transaction == d->tr)
        return;
    d->closeCursor();
    if (!d->tr || &transaction.database() != &d->tr->database())
        d->dropStatement();
    if (d->tr)
        d->tr->unregisterQuery(this);
    d->tr = &transaction;
    transaction.registerQuery(this);
}

// Needs no active transaction: the parameters come from the parser, and the engine sees the text
// later. Values set for the previous text are discarded, and so are its columns, which would
// otherwise still answer lookups by name.
void Query::setSql(const QString& sql, ParamParsing parsing)
{
    d->dropStatement();
    d->sourceSql = sql;
    d->parsing = parsing;
    d->parsed = ParsedSql::parse(sql, parsing);
    d->useParsedParams();
    d->columns.clear();
    d->columnIndex.clear();
}

const QString& Query::sql() const
{
    return d->sourceSql;
}

void Query::setStartsTransaction(bool on)
{
    d->startsTransaction = on;
}

void Query::prepare()
{
    d->ensurePrepared();
}

bool Query::isPrepared() const
{
    return d->prepared && !d->stale();
}

void Query::unprepare()
{
    d->dropStatement();
}

StatementType Query::statementType()
{
    d->ensurePrepared();
    return d->type;
}

int Query::paramCount()
{
    d->ensureParams();
    // Counts entries, not positions: a name used three times is one parameter.
    return static_cast<int>(d->paramNames.size());
}

QStringList Query::paramNames()
{
    d->ensureParams();
    return d->paramNames;
}

int Query::paramIndex(const QString& name)
{
    d->ensureParams();
    return d->paramIndex.value(name.toUpper(), -1);
}

Column Query::paramInfo(int index)
{
    // The type of a parameter is known to the engine alone, so unlike setParam() this needs a
    // preparable statement.
    d->ensurePrepared();
    if (index < 0 || index >= d->paramPositions.size())
        usage(QStringLiteral("Parameter index %1 out of range").arg(index));
    // For a name used in several places, the first one supplies the description, though the engine
    // may see the others with different types.
    return d->inColumns.at(d->paramPositions[index].first());
}

void Query::setParam(int index, const Value& value)
{
    d->ensureParams();
    if (index < 0 || index >= d->values.size())
        usage(QStringLiteral("Parameter index %1 out of range (%2 parameters): %3")
                  .arg(index)
                  .arg(d->values.size())
                  .arg(d->sourceSql));
    // Stored until execute() binds it, and kept afterwards, so a repeated execute needs just the
    // values that changed.
    d->values[index] = value;
}

void Query::setParam(const QString& name, const Value& value)
{
    const int i = paramIndex(name);
    if (i < 0)
        usage(QStringLiteral("Parameter %1 not found in: %2").arg(name, d->sourceSql));
    d->values[i] = value;
}

void Query::setParams(const Params& params)
{
    // Positional values fill the entries from index 0, then the named ones are set, so a name wins
    // where both address the same entry. Parameters not mentioned keep their earlier values.
    int i = 0;
    for (const Value& v : params.positionalValues())
        setParam(i++, v);
    for (const auto& [name, v] : params.named())
        setParam(name, v);
}

Value Query::paramValue(int index)
{
    d->ensureParams();
    if (index < 0 || index >= d->values.size())
        usage(QStringLiteral("Parameter index %1 out of range").arg(index));
    return d->values[index];
}

Value Query::paramValue(const QString& name)
{
    const int i = paramIndex(name);
    if (i < 0)
        usage(QStringLiteral("Parameter %1 not found in: %2").arg(name, d->sourceSql));
    return d->values[i];
}

void Query::clearParams()
{
    // Sets every value to NULL but keeps the entries, so indexes and names stay valid.
    for (Value& v : d->values)
        v = Value();
}

namespace {

// The engine gives up a lock wait once its clock of whole seconds has passed
// the time-out counted from the second the wait began: after at least the
// time-out less one second, and often later. A statement that failed no
// sooner than that waited it out (a time-out of one second tells nothing).
constexpr qint64 LockClockSlackMs = 50;

bool waitedOutLockTimeout(const Transaction& tr, const QElapsedTimer& ran)
{
    // With a time-out of 10 seconds the limit is 9 * 1000 - 50 = 8950 ms: a failure after 9
    // seconds counts as a waited-out lock, one after 2 seconds does not.
    const int seconds = tr.options().effectiveLockTimeoutSeconds();
    return seconds >= 2 && ran.elapsed() >= (seconds - 1) * 1000LL - LockClockSlackMs;
}

// Tells the process's write-wait hook for the life of a statement that may wait.
class WriteWait
{
public:
    // The hook is fetched once and kept, so the call that ends the wait goes to the same hook as
    // the one that began it, even if another is installed meanwhile.
    explicit WriteWait(bool mayWait) : m_hook(mayWait ? writeWaitHook() : nullptr)
    {
        if (m_hook)
            m_hook(true);
    }
    ~WriteWait()
    {
        if (m_hook)
            m_hook(false);
    }
    // A copy would report the end of the wait a second time.
    WriteWait(const WriteWait&) = delete;
    WriteWait& operator=(const WriteWait&) = delete;

private:
    WriteWaitHook m_hook;
};

} // namespace

// Starts the transaction if allowed, prepares, binds and runs the statement. Afterwards there is
// either an open cursor, one row waiting for next(), or no output. No row is current until next()
// is called.
void Query::execute()
{
    Transaction& tr = d->transaction();
    if (!tr.isActive()) {
        if (!d->startsTransaction)
            usage(QStringLiteral("Transaction is not active: %1").arg(d->sourceSql));
        tr.start();
    }
    // Comes after the start of the transaction, which preparing depends on, and before binding,
    // which needs the input descriptor and slots.
    d->ensurePrepared();
    // A cursor left open by the previous execute has to be closed before the statement can run
    // again.
    d->closeCursor();
    d->cursorEnded = false;
    // A value goes to every position of its parameter: with positions {0, 2} and {1}, the first
    // value is bound twice and the second once.
    for (int e = 0; e < d->paramPositions.size(); ++e)
        for (int pos : d->paramPositions[e])
            d->bindPosition(pos, d->values[e]);
    const detail::ClientApi& a = detail::api();
    ISC_STATUS_ARRAY status;
    XSQLDA* in = d->in->sqld > 0 ? d->in.get() : nullptr;
    const bool cursor = d->type == StatementType::Select || d->type == StatementType::SelectForUpdate;
    QElapsedTimer ran;
    {
        // Plain SELECT and read-only transactions are not announced as possible waits; SELECT FOR
        // UPDATE is. The enclosing block ends the announcement before an error is raised below.
        WriteWait wait(d->type != StatementType::Select && !tr.options().readOnly);
        ran.start();
        // Statements that return a single row without a cursor, such as EXECUTE PROCEDURE or
        // INSERT with RETURNING, deliver it during execution, directly into the output buffers.
        if (!cursor && d->out->sqld > 0)
            a.isc_dsql_execute2(status, tr.nativeHandle(), &d->stmt, SQLDA_VERSION1, in, d->out.get());
        else
            a.isc_dsql_execute(status, tr.nativeHandle(), &d->stmt, SQLDA_VERSION1, in);
    }
    if (detail::failed(status))
        detail::raise(status, &d->db(), d->sourceSql, waitedOutLockTimeout(tr, ran));
    // The single row already lies in the buffers, so it is just marked as waiting; nothing can be
    // fetched for it.
    if (!cursor && d->out->sqld > 0)
        d->pendingRow = true;
    else
        d->cursorOpen = cursor;
}

// Makes the next row current and returns false at the end. Each fetch overwrites the same buffers,
// so the previous row's data is gone unless row() or value() copied it.
bool Query::next()
{
    if (d->pendingRow) {
        // The waiting row is given out once. The following call finds no open cursor, clears
        // rowValid and returns false, so the same loop serves both kinds of statement.
        d->pendingRow = false;
        d->rowValid = true;
        return true;
    }
    // Raised as an error because a plain false would look like the normal end of the rows and hide
    // that some were not read.
    if (d->cursorEnded)
        usage(QStringLiteral("The transaction of the query ended, which closed its cursor: %1").arg(d->sourceSql));
    if (!d->cursorOpen || d->stale()) {
        d->rowValid = false;
        return false;
    }
    ISC_STATUS_ARRAY status;
    const ISC_STATUS rc =
        detail::api().isc_dsql_fetch(status, &d->stmt, SQLDA_VERSION1, d->out.get());
    // isc_dsql_fetch returns 100 when there are no more rows; that is not an error. Closing the
    // cursor also invalidates the last row.
    if (rc == 100) {
        d->closeCursor();
        return false;
    }
    if (detail::failed(status)) {
        d->rowValid = false;
        detail::raise(status, &d->db(), d->sourceSql);
    }
    d->rowValid = true;
    return true;
}

void Query::close()
{
    d->closeCursor();
}

bool Query::isOpen() const
{
    // Refers to a cursor alone: after a statement with a single returned row this is false
    // although next() still has that row to give.
    return d->cursorOpen;
}

bool Query::hasRow() const
{
    return d->rowValid;
}

int Query::rowsAffected()
{
    if (!isPrepared())
        return 0;
    const char items[] = {isc_info_sql_records, isc_info_end};
    char buf[64];
    ISC_STATUS_ARRAY status;
    detail::api().isc_dsql_sql_info(status, &d->stmt, sizeof items, items, sizeof buf, buf);
    detail::check(status, &d->db(), d->sourceSql);
    // The reply begins with the item code and a two-byte length, which is why reading starts at
    // offset 3. Inside follow the counters, each as a code, a two-byte length and the number, up
    // to isc_info_end.
    if (buf[0] != isc_info_sql_records)
        return 0;
    int count = 0;
    const char* p = buf + 3;
    const char* end = buf + sizeof buf;
    while (p < end && *p != isc_info_end) {
        const char item = *p++;
        const int len = static_cast<int>(detail::readInt(p, 2));
        p += 2;
        const int value = static_cast<int>(detail::readInt(p, len));
        p += len;
        // The reply also counts selected rows, which are skipped: 3 updated and 3 selected rows
        // give 3, not 6.
        if (item == isc_info_req_insert_count || item == isc_info_req_update_count
            || item == isc_info_req_delete_count)
            count += value;
    }
    return count;
}

int Query::columnCount()
{
    d->ensurePrepared();
    return static_cast<int>(d->columns.size());
}

const QList<Column>& Query::columns()
{
    d->ensurePrepared();
    return d->columns;
}

const Column& Query::column(int index)
{
    d->ensurePrepared();
    if (index < 0 || index >= d->columns.size())
        usage(QStringLiteral("Column index %1 out of range").arg(index));
    return d->columns[index];
}

int Query::columnIndex(const QString& name)
{
    d->ensurePrepared();
    // Returns -1 for an unknown name, whereas field() by name raises an error.
    return d->columnIndex.value(name.toUpper(), -1);
}

Field Query::field(int index) const
{
    // The index is not checked here but when the Field is read, together with the check for a
    // current row.
    return Field(*this, index);
}

Field Query::field(const QString& name) const
{
    // Works on the columns of the last preparation and does not prepare by itself, being const;
    // before the statement is prepared no name is found.
    const int i = d->columnIndex.value(name.toUpper(), -1);
    if (i < 0)
        usage(QStringLiteral("Field %1 not found in: %2").arg(name, d->sourceSql));
    return Field(*this, i);
}

Value Query::value(int index) const
{
    return d->read(index);
}

Row Query::row() const
{
    // Copies the current row, loading its blobs as well, so the Row stays usable after next() or
    // close(). The names are shared with the query rather than copied for each row.
    QList<Value> values;
    values.reserve(d->columns.size());
    for (int i = 0; i < d->columns.size(); ++i)
        values << d->read(i);
    return Row(std::move(values), d->names);
}

} // namespace fb
