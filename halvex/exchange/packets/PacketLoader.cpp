/*
 * Loads an opened packet into the database row by row and records the packet only when the load is
 * complete. LoadDataPacket checks all entry names first, then unpacks one table after another and
 * hands each to loadTable, which binds the dump's fields to the table's import statement. A row
 * the database refuses is reported and left out, while a row another user holds too long ends the
 * load with ERowHeld. No function here commits or rolls back: the transaction's outcome is up to
 * the caller. WriteTableDump goes the other way and makes a dump from a query.
 */
#include "PacketLoader.h"

#include "TableDump.h"
#include "halvex/base/VelmorSysUtils.h"
#include "platform/fb/Error.h"
#include "platform/fb/HeldRows.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include <algorithm>
#include <optional>

namespace velmor {

namespace {

// Without a MATCHING clause Firebird looks the row up by the table's primary key, so recording a
// packet whose key is already there updates that record instead of adding a second.
const char* const kRegisterSql =
    "UPDATE OR INSERT INTO DATAPACKET(REG_NUMBER, PACKET_TYPE, PACKET_DATE, PACKET_LEVEL, "
    "PACKET_REPL_TYPE, PACKET_VERSION, CREATED_BY, ORGANIZATION_SHORT_NAME, CUSTOMER, PHONE, "
    "ADDRESS, E_MAIL) VALUES(:REG_NUMBER, :PACKET_TYPE, :PACKET_DATE, :PACKET_LEVEL, "
    ":PACKET_REPL_TYPE, :PACKET_VERSION, :CREATED_BY, :ORGANIZATION_SHORT_NAME, :CUSTOMER, "
    ":PHONE, :ADDRESS, :E_MAIL)";

const TPacketTable* knownTable(const TPacketLoadOptions& options, const QString& entryName)
{
    // An empty list means every table FindPacketTable knows. A list that is given replaces that
    // search, so a table left out of it counts as unknown.
    if (options.Tables.empty())
        return FindPacketTable(entryName);
    const auto it = std::find_if(options.Tables.begin(), options.Tables.end(),
                                 [&](const TPacketTable* t) { return t->EntryName() == entryName; });
    return it == options.Tables.end() ? nullptr : *it;
}

} // namespace

QByteArray WriteTableDump(fb::Query& query)
{
    query.execute();
    TTableDumpWriter writer(query.columns());
    const int n = query.columnCount();
    // One buffer serves all rows: each pass overwrites all n values before addRow, so nothing of
    // the row before remains.
    std::vector<fb::Value> row(static_cast<size_t>(n));
    while (query.next()) {
        for (int i = 0; i < n; ++i)
            row[static_cast<size_t>(i)] = query.value(i);
        writer.addRow(row.data());
    }
    return writer.finish();
}

ERowHeld::ERowHeld(const QString& entry, qint64 row, int seconds)
    : os::Exception(QStringLiteral("Строку %1 таблицы %2 держит другой пользователь: она занята дольше %3 с.")
                        .arg(row)
                        .arg(entry)
                        .arg(seconds))
    , Entry(entry)
    , Row(row)
{
}

// The first test that fits decides the text, so the exact status codes are asked before the
// broader kinds of error, and the last line catches whatever is left. The server's own message is
// not lost: loadTable passes it on beside this reason.
QString RefusalReason(const fb::Error& error)
{
    // The engine's status codes of the usual refusals.
    constexpr int kForeignKey = 335544466;
    constexpr int kNotValid = 335544347;
    constexpr int kCheck = 335544558;
    if (error.hasStatusCode(kForeignKey))
        return QStringLiteral("в базе данных нет записи, на которую ссылается строка");
    if (error.isUniqueViolation())
        return QStringLiteral("запись с таким ключом уже есть");
    if (error.hasStatusCode(kNotValid))
        return QStringLiteral("не заполнено обязательное поле или значение недопустимо");
    if (error.hasStatusCode(kCheck))
        return QStringLiteral("значение не прошло проверку базы данных");
    if (error.kind() == fb::Error::Kind::Conflict)
        return QStringLiteral("запись занята другим пользователем");
    if (error.isDatabaseException()) {
        // The database's own rule, in its own words, when it gives them.
        const QString rule = error.exceptionMessage().simplified();
        return rule.isEmpty() ? QStringLiteral("база данных отказалась принять строку")
                              : QStringLiteral("база данных отказалась принять строку (%1)").arg(rule);
    }
    return QStringLiteral("сервер отказался записать строку");
}

QString TRefusedRow::Text() const
{
    // What is empty for rows describeRow has no name for; these are told by their number and entry
    // alone.
    if (What.isEmpty())
        return QStringLiteral("Строка %1 таблицы %2 не загружена: %3.").arg(Row).arg(Entry, Reason);
    return QStringLiteral("Не загружено %1 (строка %2 таблицы %3): %4.").arg(What).arg(Row).arg(Entry, Reason);
}

namespace {

// The row's value of a column, by its name; none when there is no such
// column.
std::optional<fb::Value> columnValue(const QList<fb::Column>& columns, const std::vector<fb::Value>& row,
                                     const QString& name)
{
    // Both lengths bound the search, so a column past the end of a shorter row counts as absent.
    // Absent is not the same as null: a null field comes back as a value, and callers test for
    // both.
    for (qsizetype i = 0; i < columns.size() && size_t(i) < row.size(); ++i)
        if (columns[i].name == name)
            return row[size_t(i)];
    return std::nullopt;
}

// An object as its user knows it: its caption in the database, else its
// number.
QString objectName(fb::Transaction& transaction, const fb::Value& id)
{
    if (id.isNull())
        return QStringLiteral("без номера");
    // The caption only serves a message about a row already refused, so a failed lookup must not
    // replace that refusal with an error of its own. A missing, blank or failed caption falls
    // through to the number.
    try {
        const auto caption = transaction.queryOptionalValue(
            QStringLiteral("SELECT CAPTION FROM OBJECT_CAPTION_GET(?)"), fb::Params::positional({id}));
        if (caption && !caption->isNull() && !caption->toString().trimmed().isEmpty())
            return u'«' + caption->toString().trimmed() + u'»';
    } catch (const fb::Error&) {
    }
    return QStringLiteral("№ %1, которого нет в базе данных").arg(id.toString());
}

// A refused row named as its user knows it: a value by its field and
// object, an object, a link; empty for the tables of lists and settings.
QString describeRow(fb::Transaction& transaction, const QString& entry, const QList<fb::Column>& columns,
                    const std::vector<fb::Value>& row)
{
    // The columns decide before the entry name does: a row without OBJ_ID gets no description, and
    // one with a PARAM_ID that is not null is described as a value whatever its table.
    const auto objId = columnValue(columns, row, QStringLiteral("OBJ_ID"));
    if (!objId)
        return {};
    const QString object = objectName(transaction, *objId);
    if (const auto paramId = columnValue(columns, row, QStringLiteral("PARAM_ID")); paramId && !paramId->isNull()) {
        QString field;
        // As with the object's caption, a failure here is swallowed and the field is shown by its
        // number.
        try {
            const auto caption = transaction.queryOptionalValue(
                QStringLiteral("SELECT PARAM_CAPTION FROM FX_PARAM WHERE PARAM_ID = ?"),
                fb::Params::positional({*paramId}));
            if (caption && !caption->isNull())
                field = caption->toString().trimmed();
        } catch (const fb::Error&) {
        }
        if (field.isEmpty())
            field = QStringLiteral("№ %1").arg(paramId->toString());
        else
            field = u'«' + field + u'»';
        // The leading space belongs to the value's text, so a null or blank value leaves no double
        // space. Longer values are cut to 64 characters to keep the message readable.
        const auto val = columnValue(columns, row, QStringLiteral("VAL"));
        const QString value = val && !val->isNull() && !val->toString().trimmed().isEmpty()
                                  ? QStringLiteral(" «%1»").arg(val->toString().trimmed().left(64))
                                  : QString();
        return QStringLiteral("значение%1 поля %2 объекта %3").arg(value, field, object);
    }
    if (entry == QLatin1String("LINKS.TBL")) {
        const auto parent = columnValue(columns, row, QStringLiteral("PARENT_ID"));
        return parent ? QStringLiteral("место объекта %1 под объектом %2").arg(object, objectName(transaction, *parent))
                      : QStringLiteral("место объекта %1").arg(object);
    }
    if (entry == QLatin1String("OBJECTS.TBL"))
        return QStringLiteral("объект %1").arg(object);
    return {};
}

} // namespace

int TPacketLoadResult::RefusedRows() const
{
    // Adds up the counts of the tables: 3 refused rows in one and 2 in another give 5.
    int n = 0;
    for (const auto& entry : Refused)
        n += entry.second;
    return n;
}

namespace {

// The outcome of one table. When its load runs to the end, each row read is counted in exactly one
// of the two.
struct TTableLoad
{
    qint64 Written = 0;
    qint64 Refused = 0;
};

TTableLoad loadTable(fb::Transaction& transaction, const TPacketTable& table, const QByteArray& dump,
                     const TPacketLoadOptions& options, int entryIndex)
{
    TTableLoad load;
    transaction.start();
    // This query is not executed: it is there for its columns, which tell the dump reader what
    // fields to expect and let describeRow find values by name.
    fb::Query templ(transaction, table.TemplateSql());
    const QList<fb::Column> columns = templ.columns();
    // A damaged dump throws here, before any row of it is written.
    TTableDumpReader reader(dump, columns, table.EntryName());

    fb::Query writer(transaction, table.ImportSql());
    // Fields are bound by position and only as far as both sides go: a dump of 5 fields and a
    // statement of 3 parameters bind fields 0 to 2.
    const int params = std::min(writer.paramCount(), reader.fieldCount());
    const bool links = table.IsLinks();
    const qint64 rows = reader.rowCount();
    std::vector<fb::Value> row;
    fb::HeldRowWait held;
    held.seconds = options.HeldRowSeconds;
    held.resumed = options.RowFreed;
    for (qint64 k = 1; reader.next(row); ++k) {
        for (int i = 0; i < params; ++i)
            writer.setParam(i, row[static_cast<size_t>(i)]);
        // In the links table a null second field is written as the receiving database's root
        // object. This has to follow the loop above, which would otherwise put the null back. The
        // row itself keeps its null, and a refusal is described from that.
        if (links && row.size() > 1 && row[1].isNull())
            writer.setParam(1, options.RootObjectId);
        // The lambda reads k when it is called, during the write below, and so reports the row
        // being waited for, counted from 1.
        if (options.RowHeld)
            held.waiting = [&](bool first) { options.RowHeld(table.EntryName(), k, first); };
        try {
            held.run(transaction, [&] { writer.execute(); });
            ++load.Written;
        } catch (const fb::HeldRowError& e) {
            // A held row is not a refusal: it ends the whole load instead of being skipped. Rows
            // written before it stay in the transaction for the caller to deal with.
            throw ERowHeld(table.EntryName(), k, e.seconds());
        } catch (const fb::Error& e) {
            // The statement's own changes are undone; the transaction goes on.
            ++load.Refused;
            // Describing the row may run further queries, so it is done only when someone listens;
            // the count above is kept either way.
            if (options.RowRefused)
                options.RowRefused(TRefusedRow{table.EntryName(), k, RefusalReason(e), e.message(),
                                               describeRow(transaction, table.EntryName(), columns, row)});
        }
        // Refused rows count as progress too, so k reaches the total even when some were left out.
        if (options.Progress)
            options.Progress(entryIndex, k, rows);
    }
    return load;
}

} // namespace

qint64 LoadTableDump(fb::Transaction& transaction, const TPacketTable& table, const QByteArray& dump,
                     const TPacketLoadOptions& options, int entryIndex)
{
    // Only the written rows are returned. A caller that must know of refusals has to set
    // RowRefused.
    return loadTable(transaction, table, dump, options, entryIndex).Written;
}

TPacketLoadResult LoadDataPacket(fb::Transaction& transaction, const TDataPacket& packet,
                                 const TPacketLoadOptions& options)
{
    TPacketLoadResult result;
    // An unknown entry refuses the packet before anything of it is written.
    for (const QString& name : packet.TableNames) {
        // The callback may let an unknown entry pass by returning true; without a callback any
        // unknown entry refuses the packet. The result then carries the entry's name and stays
        // unregistered.
        if (!knownTable(options, name) && !(options.UnknownEntry && options.UnknownEntry(name))) {
            result.UnknownEntry = name;
            return result;
        }
    }
    // Each table is unpacked as it is loaded and let go after it.
    for (int i = 0; i < packet.TableNames.size(); ++i) {
        const QString& name = packet.TableNames[i];
        const TPacketTable* table = knownTable(options, name);
        // Only an entry the callback let pass above gets here without a table. It is skipped
        // without being unpacked.
        if (!table)
            continue;
        // The unpacked dump is a temporary that ends with this statement, so two tables are not
        // held in memory at once.
        const TTableLoad load = loadTable(transaction, *table, packet.ReadTable(i), options, i);
        const int rows = static_cast<int>(load.Written);
        if (name == QLatin1String("OBJECTS.TBL"))
            result.Objects = rows;
        else if (name == QLatin1String("LINKS.TBL"))
            result.Links = rows;
        // Values gathers over all tables whose name begins with V, so two of 10 and 5 written rows
        // give 15, while Objects and Links are each set from a single entry name.
        if (name.startsWith(QLatin1Char('V')))
            result.Values += rows;
        if (load.Refused > 0)
            result.Refused.append({name, static_cast<int>(load.Refused)});
        if (options.TableLoaded)
            options.TableLoaded(name);
    }
    // Rows left out would be lost for good once the packet is recorded.
    if (!result.Complete())
        return result;
    RegisterDataPacket(transaction, packet.Header);
    result.Registered = true;
    return result;
}

void RegisterDataPacket(fb::Transaction& transaction, const TPacketHeader& header)
{
    // The number, the level and the date are all converted before the statement is prepared, so a
    // header that does not convert throws with nothing recorded.
    bool ok = false;
    const QString regText = header.Value(QStringLiteral("reg_number"));
    const qint64 regNumber = regText.trimmed().toLongLong(&ok);
    if (!ok)
        throw os::Exception(
            QStringLiteral("Регистрационный номер отправителя \"%1\" не является целым числом.").arg(regText));
    const QString levelText = header.Value(QStringLiteral("level"));
    const int level = levelText.trimmed().toInt(&ok);
    if (!ok)
        throw os::Exception(QStringLiteral("Уровень отправителя \"%1\" не является целым числом.").arg(levelText));
    const QDateTime packetDate = ISOStrToDateTime(header.Value(QStringLiteral("packet_date")));

    transaction.start();
    fb::Query q(transaction, QString::fromLatin1(kRegisterSql));
    q.setParam(QStringLiteral("REG_NUMBER"), fb::Value(static_cast<long long>(regNumber)));
    q.setParam(QStringLiteral("PACKET_TYPE"), header.Value(QStringLiteral("packet_type")));
    q.setParam(QStringLiteral("PACKET_DATE"), packetDate);
    q.setParam(QStringLiteral("PACKET_LEVEL"), level);
    q.setParam(QStringLiteral("PACKET_REPL_TYPE"), header.Value(QStringLiteral("packet_repl_type")));
    q.setParam(QStringLiteral("PACKET_VERSION"), header.Value(QStringLiteral("version")));
    q.setParam(QStringLiteral("CREATED_BY"), header.Value(QStringLiteral("created_by")));
    q.setParam(QStringLiteral("ORGANIZATION_SHORT_NAME"), header.Value(QStringLiteral("organization_short_name")));
    // These parameters differ from their attributes only in case: E_MAIL is filled from "e_mail".
    // The ones above are set singly because some names differ further, such as PACKET_VERSION from
    // "version".
    for (const char* key : {"CUSTOMER", "PHONE", "ADDRESS", "E_MAIL"})
        q.setParam(QString::fromLatin1(key), header.Value(QString::fromLatin1(key).toLower()));
    q.execute();
}

} // namespace velmor
