/*
 * Gives a test its own pair of databases: the constructor copies two templates into a temporary
 * folder, and the SQL routines work on the BASE copy through one attachment that admin() opens on
 * first use. exec(), rows() and value() each run one statement in a transaction and commit it; the
 * log, behaviour and seed routines build their SQL and hand it to these three. A failed set-up
 * comes out as std::runtime_error.
 */
#include "SchoolFixture.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace testsupport {

namespace {

// Marks in the log's ARGS text. An entry is the name, kNameEnd, then kValue and the text:
// PARENT_ID, 2, 3, "77" reads as the text 77, while PARENT_ID, 2, 4 reads as Null.
const QChar kEntryEnd(1);
const QChar kNameEnd(2);
const QChar kValue(3);
const QChar kNull(4);

QString copyTemplate(const QString& from, const QString& to)
{
    if (!QFile::copy(from, to))
        throw std::runtime_error("no school fixture template at " + from.toStdString());
    // QFile::copy carries the template's permissions over, so a read-only template would give a
    // database that cannot be written.
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
    return to;
}

QList<std::pair<QString, fb::Value>> parseArgs(const QString& text)
{
    QList<std::pair<QString, fb::Value>> args;
    for (const QString& entry : text.split(kEntryEnd, Qt::SkipEmptyParts)) {
        const qsizetype mark = entry.indexOf(kNameEnd);
        // A piece without a name mark is dropped, not reported.
        if (mark < 0)
            continue;
        const QString name = entry.left(mark);
        const QStringView rest = QStringView(entry).mid(mark + 1);
        // kValue with nothing after it is the empty text; this mark is what keeps that apart from
        // Null.
        if (rest.startsWith(kValue))
            args.append({name, fb::Value(rest.mid(1).toString())});
        else
            args.append({name, fb::Value()});
    }
    return args;
}

} // namespace

bool FixtureCall::hasArg(const QString& name) const
{
    for (const auto& a : args)
        if (a.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

fb::Value FixtureCall::arg(const QString& name) const
{
    // The first entry of the name wins, whatever its case.
    for (const auto& a : args)
        if (a.first.compare(name, Qt::CaseInsensitive) == 0)
            return a.second;
    return {};
}

SchoolFixture::SchoolFixture()
    : m_dir(QDir::tempPath() + QStringLiteral("/kestrova-school-XXXXXX"))
{
    // A throw from here on still removes the folder, since m_dir is already built and its
    // destructor runs.
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder for the school fixture");
    m_basePath = copyTemplate(QStringLiteral(SCHOOL_BASE_TEMPLATE), m_dir.filePath(QStringLiteral("BASE.FDB")));
    m_blobPath = copyTemplate(QStringLiteral(SCHOOL_BLOB_TEMPLATE), m_dir.filePath(QStringLiteral("BLOB.FDB")));
}

// Members go in reverse order of declaration, so m_admin must stay declared after m_dir.
SchoolFixture::~SchoolFixture() = default; // the attachment goes before the folder

fb::ConnectParams SchoolFixture::baseParams() const
{
    fb::ConnectParams p;
    p.databaseName = m_basePath;
    p.user = QStringLiteral("SYSDBA");
    p.password = QStringLiteral("test");
    p.role = QStringLiteral("KESTROVA_ROLE");
    return p;
}

fb::ConnectParams SchoolFixture::blobParams() const
{
    fb::ConnectParams p = baseParams();
    p.databaseName = m_blobPath;
    return p;
}

// The caller owns the connection and should drop it before the fixture takes the folder away.
std::unique_ptr<fb::Database> SchoolFixture::connectBase() const
{
    auto db = std::make_unique<fb::Database>(baseParams());
    db->connect();
    return db;
}

std::unique_ptr<fb::Database> SchoolFixture::connectBlob() const
{
    auto db = std::make_unique<fb::Database>(blobParams());
    db->connect();
    return db;
}

// Opens the attachment at need and replaces one that has lost its connection. The reference holds
// only until disconnect() or such a replacement.
fb::Database& SchoolFixture::admin() const
{
    if (!m_admin || !m_admin->isConnected())
        m_admin = connectBase();
    return *m_admin;
}

void SchoolFixture::disconnect() const
{
    m_admin.reset();
}

void SchoolFixture::exec(const QString& sql, const fb::Params& params) const
{
    // The guard is declared after the transaction it refers to, so it is destroyed first. If
    // execute() throws, commit() is not reached.
    fb::Transaction tr(admin());
    fb::TransactionGuard guard(tr);
    tr.execute(sql, params);
    guard.commit();
}

QList<fb::Row> SchoolFixture::rows(const QString& sql, const fb::Params& params) const
{
    fb::Transaction tr(admin());
    fb::TransactionGuard guard(tr);
    QList<fb::Row> result = tr.queryRows(sql, params);
    guard.commit();
    return result;
}

fb::Value SchoolFixture::value(const QString& sql, const fb::Params& params) const
{
    fb::Transaction tr(admin());
    fb::TransactionGuard guard(tr);
    fb::Value v = tr.queryValue(sql, params);
    // Commits even though the statement is a SELECT: addObject() creates its object through one,
    // and the new rows must outlast this transaction.
    guard.commit();
    return v;
}

QList<FixtureCall> SchoolFixture::calls(const QString& proc) const
{
    const QString sql = QStringLiteral("SELECT ID, PROC, ARGS, TX_ID, ATT_ID FROM FX_CALL_LOG")
        + (proc.isEmpty() ? QString() : QStringLiteral(" WHERE PROC = :PROC")) + QStringLiteral(" ORDER BY ID");
    // The parameter is added only when the WHERE clause that names it is there.
    fb::Params params;
    if (!proc.isEmpty())
        params.add(QStringLiteral("PROC"), proc.toUpper());
    QList<FixtureCall> result;
    for (const fb::Row& row : rows(sql, params)) {
        FixtureCall call;
        // The indexes follow the column order of the SELECT above; change both together.
        call.id = row[0].toInt64();
        call.proc = row[1].toString();
        call.args = parseArgs(row[2].toString());
        call.transactionId = row[3].toInt64();
        call.attachmentId = row[4].toInt64();
        result.append(call);
    }
    return result;
}

void SchoolFixture::clearCalls() const
{
    exec(QStringLiteral("DELETE FROM FX_CALL_LOG"));
}

void SchoolFixture::setBehaviour(const QString& proc, const QString& mode, const QString& message,
                                 std::optional<int> remaining) const
{
    // Without a MATCHING clause Firebird finds the row to update by the table's primary key. No
    // count is stored as Null, which is not the same as a count of 0.
    exec(QStringLiteral("UPDATE OR INSERT INTO FX_BEHAVIOUR (PROC, MODE, MESSAGE, REMAINING) "
                        "VALUES (:PROC, :MODE, :MESSAGE, :REMAINING)"),
         {{QStringLiteral("PROC"), proc.toUpper()},
          {QStringLiteral("MODE"), mode},
          {QStringLiteral("MESSAGE"), message},
          {QStringLiteral("REMAINING"), remaining ? fb::Value(*remaining) : fb::Value()}});
}

void SchoolFixture::clearBehaviours() const
{
    exec(QStringLiteral("DELETE FROM FX_BEHAVIOUR"));
}

qint64 SchoolFixture::addObject(std::optional<qint64> parentId, qint64 typeId) const
{
    // The procedure is selected from, not executed, so that value() can hand back the new id.
    return value(QStringLiteral("SELECT OBJ_ID FROM FX_NEW_OBJECT(:PARENT_ID, :TYPE_ID, 1, 0, NULL, NULL, NULL)"),
                 {{QStringLiteral("PARENT_ID"), parentId ? fb::Value(*parentId) : fb::Value()},
                  {QStringLiteral("TYPE_ID"), fb::Value(typeId)}})
        .toInt64();
}

void SchoolFixture::setValue(qint64 objId, qint64 paramId, const QString& text, qint64 userId) const
{
    exec(QStringLiteral("EXECUTE PROCEDURE FX_SET_VALUE(:PARAM_ID, :OBJ_ID, :VAL, :USER_ID)"),
         {{QStringLiteral("PARAM_ID"), fb::Value(paramId)},
          {QStringLiteral("OBJ_ID"), fb::Value(objId)},
          {QStringLiteral("VAL"), text},
          {QStringLiteral("USER_ID"), fb::Value(userId)}});
}

qint64 SchoolFixture::addListValue(int listId, const QString& val, std::optional<qint64> parentId) const
{
    // The id is drawn first, in a transaction of its own, so that it can be returned. RDB$DATABASE
    // has one row, so one number is drawn; a failed insert leaves a gap.
    const qint64 id = value(QStringLiteral("SELECT NEXT VALUE FOR FX_ID_GEN FROM RDB$DATABASE")).toInt64();
    // :ID also fills SORT_ORDER, so a value added later sorts after those added before it.
    exec(QStringLiteral("INSERT INTO LISTVALS (LISTVAL_ID, LIST_ID, LANG_CODE, PARENT_ID, VAL, SORT_ORDER, COST, "
                        "IS_REPL, IS_DEL) VALUES (:ID, :LIST_ID, 'ru', :PARENT_ID, :VAL, :ID, 0, 0, 0)"),
         {{QStringLiteral("ID"), fb::Value(id)},
          {QStringLiteral("LIST_ID"), listId},
          {QStringLiteral("PARENT_ID"), parentId ? fb::Value(*parentId) : fb::Value()},
          {QStringLiteral("VAL"), val}});
    return id;
}

void SchoolFixture::addRow(const QString& table, const fb::Params& columns) const
{
    // Both lists grow in the same loop, so names and marks stay in step: columns A and B give
    // "(A,B) VALUES (:A,:B)". The values themselves are bound, not put into the text.
    QStringList names;
    QStringList marks;
    for (const auto& c : columns.named()) {
        names << c.first;
        marks << QStringLiteral(":") + c.first;
    }
    // Table and column names come from the tests' own code, never from data.
    exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(u','), marks.join(u',')), columns);
}

} // namespace testsupport
