/*
 * Gives tests a private database by copying a template into a temporary folder, and short calls to
 * write and read it. exec, rows and rawBlob each open an attachment and a transaction of their
 * own, so they see what others have committed and nothing still pending. value and count go
 * through rows, and counts calls count for the names in ImportTables. ImportTest adds a data
 * module whose attachment to the same file lasts as long as the test object.
 */
#include "ImportFixture.h"

#include "testing/db/BlobZlibExFilters.h"

#include "platform/fb/Database.h"
#include "platform/fb/Transaction.h"

#include <QFile>

namespace importtest {

namespace {

fb::ConnectParams paramsFor(const QString& path)
{
    fb::ConnectParams p;
    p.databaseName = path;
    return p;
}

QString cellText(const fb::Value& v)
{
    // Keeps NULL apart from an empty string, which would otherwise look the same in a joined row.
    return v.isNull() ? QStringLiteral("<null>") : v.toString();
}

} // namespace

PellumDatabase::PellumDatabase()
    : m_path(m_dir.filePath(QStringLiteral("orrery.fdb")))
{
    // A fatal ASSERT cannot be used in a constructor, so a failed copy is recorded and
    // construction goes on.
    if (!QFile::copy(QStringLiteral(PELLUMDB_TEMPLATE), m_path))
        ADD_FAILURE() << "no database template at " << PELLUMDB_TEMPLATE;
    // QFile::copy carries the template's permissions over, so a read-only template would give a
    // database that cannot be written.
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
}

void PellumDatabase::exec(const QString& sql, const fb::Params& params) const
{
    fb::Database db(paramsFor(m_path));
    RegisterZipBlobFilter(db, 0);
    db.connect();
    fb::Transaction tr(db);
    fb::TransactionGuard guard(tr);
    tr.execute(sql, params);
    // Reached only if execute did not throw; after an exception the guard is left uncommitted.
    guard.commit();
}

QStringList PellumDatabase::rows(const QString& sql, const fb::Params& params, bool plain) const
{
    fb::Database db(paramsFor(m_path));
    if (plain)
        RegisterZipBlobFilter(db, 0);
    db.connect();
    fb::Transaction tr(db);
    fb::TransactionGuard guard(tr);
    QStringList result;
    for (const fb::Row& row : tr.queryRows(sql, params)) {
        QStringList cells;
        for (const fb::Value& v : row.values())
            cells << cellText(v);
        // One string per row: the values 7 and NULL become "7|<null>".
        result << cells.join(u'|');
    }
    return result;
}

QByteArray PellumDatabase::rawBlob(const QString& sql, const fb::Params& params) const
{
    fb::Database db(paramsFor(m_path));
    db.connect();
    fb::Transaction tr(db);
    fb::TransactionGuard guard(tr);
    return tr.queryValue(sql, params).toBytes();
}

int PellumDatabase::count(const QString& table) const
{
    // A table name cannot be bound as an SQL parameter, so it is joined into the text and must be
    // a valid identifier.
    return value(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
}

QMap<QString, int> PellumDatabase::counts() const
{
    QMap<QString, int> result;
    for (const QString& table : ImportTables())
        result[table] = count(table);
    return result;
}

const QStringList& ImportTables()
{
    static const QStringList tables = {
        QStringLiteral("BASEDICT"),        QStringLiteral("TOPICDICT"),         QStringLiteral("ZUNDICT"),
        QStringLiteral("JX_ZUNLINK"),      QStringLiteral("JX_HEADER"),         QStringLiteral("JX_QUESTION"),
        QStringLiteral("JX_ANSWER"),       QStringLiteral("JX_ANSWERSYNONYM"),  QStringLiteral("JX_CONTENTLINE"),
        QStringLiteral("JX_KNOWLEDGE"),    QStringLiteral("TARNEL"),            QStringLiteral("JX_TESTSET"),
        QStringLiteral("JX_SCALE"),        QStringLiteral("MARKPERCENTS"),      QStringLiteral("JX_GROUP"),
        QStringLiteral("JX_GROUPQUESTION"), QStringLiteral("JX_TESTQUESTION"),  QStringLiteral("JX_TERM"),
        QStringLiteral("JX_TERMSYNONYM"),  QStringLiteral("JX_PAGETYPE"),       QStringLiteral("JX_PAGE"),
        QStringLiteral("JX_LESSON"),       QStringLiteral("JX_LESSONMATERIAL"), QStringLiteral("JX_THEORYFRAGMENT"),
        QStringLiteral("JX_TFZUN"),        QStringLiteral("JX_EXPERIMENT"),     QStringLiteral("JX_EXPERIMENTFILE"),
    };
    return tables;
}

ImportTest::ImportTest()
{
    // db is declared before dm, so the file is already in place here and outlives the data module.
    dm.dbStat.setDatabaseName(db.path());
    RegisterZipBlobFilter(dm.dbStat, 0);
    dm.dbStat.connect();
}

ImportTest::~ImportTest()
{
    dm.dbStat.disconnect();
}

QString ImportTest::writeCourse(const ExtBuilder& course, const QString& name)
{
    const QString path = db.filePath(name);
    course.writeFile(path);
    return path;
}

} // namespace importtest
