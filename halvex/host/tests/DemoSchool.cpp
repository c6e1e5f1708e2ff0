/*
 * Runs the demo school's set-up script as a child process and answers the tests' questions about
 * the school by querying the databases the build made. Id, date and path lookups go through
 * ReadTemplateRows, which opens its own connection for each query, so answers that tests ask for
 * repeatedly are held in function-local statics for the life of the process. The shared folder is
 * made the same way: the first call copies the build's databases and lets the script finish them,
 * and later calls return that folder.
 */
#include "DemoSchool.h"

#include "platform/fb/Database.h"
#include "platform/fb/Transaction.h"
#include "testsupport/SchoolSeed.h"

#include <gtest/gtest.h>

#include <QHash>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace hosttest {

DemoSchoolRun RunDemoSchool(const QString& folder, const QString& ini)
{
    DemoSchoolRun run;
    QProcess script;
    script.setProcessChannelMode(QProcess::MergedChannels);
    // The copies keep the build's school year, whichever day the tests run.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DEMO_SCHOOL_KEEP_YEAR"), QStringLiteral("1"));
    script.setProcessEnvironment(env);
    script.start(QStringLiteral(DEMO_SCHOOL_SCRIPT), {folder, ini});
    // False after ten minutes (600000 ms), but also when the script could not be started. Either
    // way, and after a crash, exitCode keeps its initial -1, so callers need only compare it with
    // 0.
    if (!script.waitForFinished(600000)) {
        script.kill();
        // Waits for the killed process to end, so that it is not still running when the QProcess
        // is destroyed.
        script.waitForFinished();
    } else if (script.exitStatus() == QProcess::NormalExit) {
        run.exitCode = script.exitCode();
    }
    run.output = QString::fromUtf8(script.readAll());
    return run;
}

QString DemoSchoolTemplate()
{
    const QString folder = QStringLiteral(DEMO_SCHOOL_TEMPLATE);
    // A non-fatal check: the test is marked failed, yet the path is still returned and the caller
    // goes on with it.
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("school.ready"))))
        << "the build sets the demo school up in " << folder.toStdString();
    return folder;
}

namespace {

DemoSchoolRun FinishFromTemplate(const QDir& to)
{
    const QDir from(DemoSchoolTemplate());
    // The marker last, as the script leaves it.
    for (const char* name : {"BASE.FDB", "BLOB.FDB", "school.ready"}) {
        // QFile::copy does not overwrite, so a target folder that already holds one of these files
        // ends in the -1 result.
        if (!QFile::copy(from.filePath(QLatin1String(name)), to.filePath(QLatin1String(name))))
            return {-1, QStringLiteral("cannot copy %1 from %2").arg(QLatin1String(name), from.path())};
    }
    return RunDemoSchool(to.path(), to.filePath(QStringLiteral("HalvexHost.ini")));
}

} // namespace

namespace {

// The query's rows on the build's set-up.
QList<fb::Row> ReadTemplateRows(const QString& sql, const fb::Params& params = {})
{
    fb::ConnectParams connect;
    connect.databaseName = QDir(DemoSchoolTemplate()).filePath(QStringLiteral("BASE.FDB"));
    connect.role = QStringLiteral("KESTROVA_ROLE");
    fb::Database base(connect);
    base.connect();
    fb::Transaction tr(base);
    // Declared last and so destroyed first: the guard goes before its transaction, and the
    // transaction before the database it runs on.
    fb::TransactionGuard guard(tr);
    return tr.queryRows(sql, params);
}

// The first column of the query's first row on the build's set-up, 0 for
// none.
qint64 ReadTemplate(const QString& sql, const fb::Value& key)
{
    const QList<fb::Row> rows = ReadTemplateRows(sql, fb::Params::positional({key}));
    return rows.isEmpty() ? 0 : rows.first()[0].toInt64();
}

// A day of the build's set-up's DEMO_YEAR; invalid when it holds none.
QDate ReadTemplateDate(const QString& column)
{
    // The column name is put into the SQL text because a parameter can stand only for a value, not
    // for an identifier.
    const QList<fb::Row> rows = ReadTemplateRows(QStringLiteral("SELECT FIRST 1 %1 FROM DEMO_YEAR").arg(column));
    return rows.isEmpty() ? QDate() : rows.first()[0].toDate();
}

} // namespace

qint64 DemoPupil(const QString& surname)
{
    return ReadTemplate(QStringLiteral("SELECT FIRST 1 V.OBJ_ID FROM VALS V JOIN OBJECTS O ON O.OBJ_ID = V.OBJ_ID "
                                       "WHERE O.TYPE_ID = 10 AND V.PARAM_ID = 55 AND V.IS_DEL = 0 AND V.VAL = ?"),
                        fb::Value(surname));
}

QDate DemoSchoolYear()
{
    // Read once per process. An invalid date is kept too, so the check below fails again on each
    // later call without another query.
    static const QDate first = ReadTemplateDate(QStringLiteral("FIRST_DAY"));
    EXPECT_TRUE(first.isValid()) << "the build's demo school holds its school year";
    return first;
}

QString DemoCurriculumName()
{
    const int year = DemoSchoolYear().year();
    return QStringLiteral("Учебный план основного общего образования %1/%2").arg(year).arg(year + 1);
}

QDate DemoWeekStart()
{
    const QDate first = DemoSchoolYear();
    // Qt counts Monday as 1 and Sunday as 7. For Tuesday 1 September 2026 this is (8 - 2) % 7 = 6
    // days, giving 7 September; for a Monday it is 7 % 7 = 0, the day itself.
    return first.addDays((8 - first.dayOfWeek()) % 7);
}

QDate DemoSchoolMadeOn()
{
    static const QDate made = ReadTemplateDate(QStringLiteral("MADE_ON"));
    EXPECT_TRUE(made.isValid()) << "the build's demo school holds the day it was made";
    return made;
}

QList<qint64> DemoPath(qint64 objId)
{
    static QHash<qint64, QList<qint64>> known;
    if (const auto found = known.constFind(objId); found != known.constEnd())
        return *found;
    QList<qint64> path{objId};
    // Climbs from the object to its parents until the school is reached; the school's own path is
    // just itself. The limit of 12 ids ends the climb even where links form a loop.
    for (qint64 id = objId; id != testsupport::school::kSchool && path.size() < 12;) {
        // Of several live links the one with the lowest LINK_ID is taken, so an object with more
        // than one parent gets the same path on every run.
        id = ReadTemplate(QStringLiteral("SELECT FIRST 1 PARENT_ID FROM LINKS WHERE OBJ_ID = ? AND DATE_DEL IS NULL "
                                         "ORDER BY LINK_ID"),
                          fb::Value(id));
        if (id == 0) {
            ADD_FAILURE() << "object " << objId << " stands nowhere under the school";
            return {};
        }
        path.prepend(id);
    }
    known.insert(objId, path);
    return path;
}

QList<qint64> DemoClassPath(const QString& className)
{
    // The EXISTS condition passes over a class that has the name but no live link, for which
    // DemoPath could find no parent.
    const qint64 id = ReadTemplate(QStringLiteral("SELECT FIRST 1 O.OBJ_ID FROM OBJECTS O "
                                                  "JOIN VALS V ON V.OBJ_ID = O.OBJ_ID AND V.PARAM_ID = 48 "
                                                  "AND V.IS_DEL = 0 "
                                                  "WHERE O.TYPE_ID = 8 AND V.VAL = ? AND EXISTS (SELECT 1 FROM LINKS L "
                                                  "WHERE L.OBJ_ID = O.OBJ_ID AND L.DATE_DEL IS NULL)"),
                                   fb::Value(className));
    if (id == 0) {
        ADD_FAILURE() << "no class " << className.toStdString();
        return {};
    }
    return DemoPath(id);
}

QString SharedDemoSchool()
{
    static QTemporaryDir dir;
    // Initialised after dir, whose path it needs. The result is kept, so a failed set-up is
    // reported in each test that asks for the folder, not just the first.
    static const DemoSchoolRun run = FinishFromTemplate(QDir(dir.path()));
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // Up to date: the script only copies the import files and writes the ini.
    EXPECT_TRUE(run.output.isEmpty()) << run.output.toStdString();
    return dir.path();
}

} // namespace hosttest
