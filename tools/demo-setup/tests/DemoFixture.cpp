/*
 * Starts the set-up program as a separate process and reads the finished database back through
 * connections of its own. TableCounts is built on Rows, which connects anew for the list of tables
 * and again for each count. The PrintTo overloads turn Qt strings into text for failure messages.
 */
#include "DemoFixture.h"

#include "testing/db/BlobZlibExFilters.h"

#include "platform/fb/Database.h"
#include "platform/fb/Transaction.h"

#include <QProcess>

namespace demotest {

int RunSetup(const QString& Folder, const QString& SqlDir, QString* Errors)
{
    QProcess setup;
    setup.start(QStringLiteral(DEMO_SETUP), {Folder, SqlDir});
    // Ten minutes. A program that could not be started ends here too, with -1 and Errors left
    // untouched.
    if (!setup.waitForFinished(600000)) {
        setup.kill();
        setup.waitForFinished();
        return -1;
    }
    if (Errors)
        *Errors = QString::fromUtf8(setup.readAllStandardError());
    return setup.exitStatus() == QProcess::NormalExit ? setup.exitCode() : -1;
}

QStringList Rows(const QString& Database, const QString& Sql)
{
    fb::ConnectParams params;
    params.databaseName = Database;
    fb::Database db(params);
    RegisterZipBlobFilter(db, 0);
    db.connect();
    fb::Transaction tr(db);
    fb::TransactionGuard guard(tr);
    QStringList result;
    for (const fb::Row& row : tr.queryRows(Sql)) {
        QStringList cells;
        // NULL gets a text of its own, so an expected row can tell it from an empty string.
        for (const fb::Value& v : row.values())
            cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        result << cells.join(u'|');
    }
    return result;
}

QMap<QString, int> TableCounts(const QString& Database)
{
    QMap<QString, int> counts;
    // The conditions leave out system tables and views; TRIM drops the padding of the name column,
    // which would otherwise end up in the keys.
    for (const QString& table : Rows(Database, QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
                                                               "WHERE RDB$SYSTEM_FLAG = 0 AND RDB$VIEW_BLR IS NULL")))
        counts[table] = Rows(Database, QStringLiteral("SELECT COUNT(*) FROM ") + table).value(0).toInt();
    return counts;
}

} // namespace demotest

void PrintTo(const QString& Text, std::ostream* Out)
{
    *Out << '"' << Text.toStdString() << '"';
}

void PrintTo(const QStringList& List, std::ostream* Out)
{
    *Out << '{' << List.join(QStringLiteral(", ")).toStdString() << '}';
}
