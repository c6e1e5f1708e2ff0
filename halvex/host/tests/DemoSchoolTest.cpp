// The set-up of `./run browser` (scripts/demo-school): the databases, the
// school's tree and its Cyrillic and the ini as the build's run left them, a
// second run that touches nothing, and a run from zero after the scripts
// changed or the demo's school year passed.

#include "DemoSchool.h"
#include "halvex/host/HostIni.h"
#include "testsupport/SchoolSeed.h"

#include "platform/fb/Database.h"
#include "platform/fb/Transaction.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace testsupport::school;

namespace {

fb::ConnectParams Params(const QString& path)
{
    fb::ConnectParams p;
    p.databaseName = path;
    p.role = QStringLiteral("KESTROVA_ROLE");
    return p;
}

// The captions of OBJECTS_LIST under an object, in the tree's order.
QStringList Children(fb::Transaction& tr, qint64 parent, qint64* firstId = nullptr)
{
    QStringList captions;
    const QList<fb::Row> rows = tr.queryRows(
        QStringLiteral("SELECT OBJ_ID, CAPTION FROM OBJECTS_LIST(?, 1, 10) ORDER BY TYPE_ORDER, SORT_ORDER, CAPTION"),
        fb::Params::positional({parent}));
    for (const fb::Row& row : rows)
        captions << row[1].toString();
    if (firstId && !rows.isEmpty())
        *firstId = rows.first()[0].toInt64();
    return captions;
}

// Size, time and contents of every file of the folder.
QMap<QString, QString> Snapshot(const QString& folder)
{
    QMap<QString, QString> files;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile f(info.filePath());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        files[info.fileName()] = QStringLiteral("%1 %2 %3").arg(info.size())
                                     .arg(info.lastModified().toMSecsSinceEpoch())
                                     .arg(QString::fromLatin1(QCryptographicHash::hash(f.readAll(),
                                                                  QCryptographicHash::Sha256).toHex()));
    }
    return files;
}

// Copies the files of a folder into another, its subfolders too.
void CopyTree(const QDir& from, const QDir& to)
{
    ASSERT_TRUE(to.mkpath(QStringLiteral(".")));
    for (const QFileInfo& info : from.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (info.isDir())
            CopyTree(QDir(info.filePath()), QDir(to.filePath(info.fileName())));
        else
            ASSERT_TRUE(QFile::copy(info.filePath(), to.filePath(info.fileName())));
    }
}

} // namespace

TEST(DemoSchool, SetsUpTheSchoolWithItsStagesAndClassesInCyrillic)
{
    const QDir folder(hosttest::SharedDemoSchool());
    ASSERT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("school.ready"))));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("BASE.FDB.part"))));
    {
        fb::Database base(Params(folder.filePath(QStringLiteral("BASE.FDB"))));
        base.connect();
        fb::Transaction tr(base);
        fb::TransactionGuard guard(tr);
        // The stages first, then the folders of the pupils who left.
        EXPECT_EQ(Children(tr, kSchool).mid(0, 4),
                  (QStringList{QStringLiteral("Начальное общее образование"),
                               QStringLiteral("Основное общее образование"), QStringLiteral("Выбывшие"),
                               QStringLiteral("Выпуск")}));
        const QList<fb::Row> stages = tr.queryRows(
            QStringLiteral("SELECT OBJ_ID, CAPTION FROM OBJECTS_LIST(?, 1, 10) WHERE TYPE_ID = 77 ORDER BY CAPTION"),
            fb::Params::positional({kSchool}));
        ASSERT_EQ(stages.size(), 2);
        EXPECT_EQ(stages[1][0].toInt64(), kStage);
        // Every class stands in the class group of its year under its stage.
        qint64 group1 = 0;
        EXPECT_EQ(Children(tr, stages[0][0].toInt64(), &group1), QStringList{QStringLiteral("1 классы")});
        qint64 class1A = 0;
        EXPECT_EQ(Children(tr, group1, &class1A), (QStringList{QStringLiteral("1А"), QStringLiteral("1Б")}));
        EXPECT_EQ(Children(tr, kStage), (QStringList{QStringLiteral("5 классы"), QStringLiteral("7 классы"),
                                                     QStringLiteral("9 классы")}));
        for (const char* name : {"1А", "1Б", "5А", "5Б", "7А", "9В"}) {
            const QString cls = QString::fromUtf8(name);
            const QList<qint64> path = hosttest::DemoClassPath(cls);
            ASSERT_EQ(path.size(), 4) << name;
            EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT CAPTION FROM OBJECT_CAPTION_GET(?)"),
                                    fb::Params::positional({path[2]}))
                          .toString(),
                      cls.chopped(1) + QStringLiteral(" классы"))
                << name;
        }
        // New ids come from the generator, above the seed's.
        EXPECT_GT(class1A, kTimetable);
        EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT CAPTION FROM OBJECT_CAPTION_GET(?)"),
                                fb::Params::positional({kSchool})).toString(),
                  QStringLiteral("МБОУ СОШ № 12"));
        EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT FIO FROM FX_USER WHERE USER_ID = 10")).toString(),
                  QStringLiteral("Белова Ольга Николаевна"));
        const int pupils = tr.queryValue(QStringLiteral("SELECT COUNT(*) FROM OBJECTS WHERE TYPE_ID = 10")).toInt();
        EXPECT_GE(pupils, 30);
        // Every pupil has the birth date (89) and the sex (88).
        EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT COUNT(*) FROM OBJECTS O JOIN VALD V ON V.OBJ_ID = O.OBJ_ID "
                                               "AND V.PARAM_ID = 89 WHERE O.TYPE_ID = 10")).toInt(),
                  pupils);
        EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT COUNT(*) FROM OBJECTS O JOIN VALL V ON V.OBJ_ID = O.OBJ_ID "
                                               "AND V.PARAM_ID = 88 JOIN LISTVALS L ON L.LISTVAL_ID = V.LISTVAL_ID "
                                               "AND L.LIST_ID = 30 WHERE O.TYPE_ID = 10")).toInt(),
                  pupils);
        EXPECT_TRUE(Children(tr, kStaff).contains(QStringLiteral("Белова Ольга")));
    }
    {
        fb::Database blob(Params(folder.filePath(QStringLiteral("BLOB.FDB"))));
        blob.connect();
        fb::Transaction tr(blob);
        fb::TransactionGuard guard(tr);
        EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'BLOBS'")).toInt(), 1);
    }

    // The ini beside the program: both databases, the demo user, the task on
    // the browser level without a root, opened at start, and the criteria.
    const auto ini = halvexhost::ReadHostIni(folder.filePath(QStringLiteral("HalvexHost.ini")));
    EXPECT_EQ(ini->Base.databaseName, folder.filePath(QStringLiteral("BASE.FDB")));
    EXPECT_EQ(ini->Blob.databaseName, folder.filePath(QStringLiteral("BLOB.FDB")));
    EXPECT_EQ(ini->User.GetValue(QStringLiteral("USER_ID")).toLongLong(), 10);
    EXPECT_EQ(ini->User.GetValue(QStringLiteral("USER_FIO")).toString(), QStringLiteral("Белова Ольга Николаевна"));
    ASSERT_EQ(ini->Tasks.size(), 3u);
    EXPECT_EQ(ini->Tasks[1].Record->GetValue(QStringLiteral("LEVEL_ID")).toInt(), 7);
    EXPECT_FALSE(ini->Tasks[1].OpenAtStart);
    // The pupils' files: no ROOT_ID, the account's class is their top.
    EXPECT_EQ(ini->Tasks[2].Record->GetValue(QStringLiteral("LEVEL_ID")).toInt(), 50);
    EXPECT_FALSE(ini->Tasks[2].Record->HasKey(QStringLiteral("ROOT_ID")));
    EXPECT_TRUE(ini->Tasks[0].OpenAtStart);
    EXPECT_EQ(ini->Tasks[0].Record->GetValue(QStringLiteral("LEVEL_ID")).toInt(), kBrowserLevel);
    EXPECT_FALSE(ini->Tasks[0].Record->HasKey(QStringLiteral("ROOT_ID")));
    // The exports' save dialog opens in the exchange folder, the reports go
    // to the data folder: both are there.
    EXPECT_EQ(ini->ExchangeFolder, folder.filePath(QStringLiteral("school-exchange")));
    EXPECT_TRUE(QFileInfo(ini->ExchangeFolder).isDir());
    EXPECT_EQ(ini->DataFolder, folder.filePath(QStringLiteral("school-data")));
    EXPECT_TRUE(QFileInfo(ini->DataFolder).isDir());
}

TEST(DemoSchool, ASecondRunTouchesNothing)
{
    const QString folder = hosttest::SharedDemoSchool();
    const QString ini = QDir(folder).filePath(QStringLiteral("HalvexHost.ini"));
    const QMap<QString, QString> before = Snapshot(folder);
    ASSERT_TRUE(before.contains(QStringLiteral("BASE.FDB")));
    const hosttest::DemoSchoolRun again = hosttest::RunDemoSchool(folder, ini);
    EXPECT_EQ(again.exitCode, 0) << again.output.toStdString();
    EXPECT_TRUE(again.output.isEmpty()) << again.output.toStdString();
    EXPECT_EQ(Snapshot(folder), before);
}

// After a script of the set-up changed, or once the demo's school year has
// passed, a folder the old scripts set up is set up again, for the school
// year of today, and the set-up says why and where it keeps the old
// databases; the ini stays. A folder of a
// past school year is kept as it is where the tests ask for it
// (DEMO_SCHOOL_KEEP_YEAR, as RunDemoSchool sets it).
TEST(DemoSchool, AChangedScriptOrAPastSchoolYearSetsTheSchoolUpAgain)
{
    const QDir shared(hosttest::SharedDemoSchool());
    QFile sharedMarker(shared.filePath(QStringLiteral("school.ready")));
    ASSERT_TRUE(sharedMarker.open(QIODevice::ReadOnly));
    const QList<QByteArray> marked = sharedMarker.readAll().split('\n');
    ASSERT_GE(marked.size(), 2);
    const QByteArray oldDigest = marked[0];
    EXPECT_EQ(oldDigest.size(), 64);
    EXPECT_EQ(QDate::fromString(QString::fromLatin1(marked[1]), Qt::ISODate), hosttest::DemoSchoolYear());

    // The set-up script and its SQL beside each other, one demo script changed.
    QTemporaryDir tree;
    const QDir source = QFileInfo(QStringLiteral(DEMO_SCHOOL_SCRIPT)).dir();
    const QDir copy(tree.path());
    ASSERT_TRUE(copy.mkpath(QStringLiteral("scripts")));
    const QString script = copy.filePath(QStringLiteral("scripts/demo-school"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(DEMO_SCHOOL_SCRIPT), script));
    for (const char* sub : {"sql/fixtures/school", "sql/demo/school"})
        CopyTree(QDir(source.filePath(QStringLiteral("../") + QLatin1String(sub))),
                 QDir(copy.filePath(QLatin1String(sub))));
    {
        QFile bars(copy.filePath(QStringLiteral("sql/demo/school/02-bars.sql")));
        ASSERT_TRUE(bars.open(QIODevice::Append));
        bars.write("UPDATE FX_BAR SET BUTTON_CAPTION = 'Перевести в другой класс' WHERE BAR_ID = 3201 "
                   "AND SORT_ORDER = 1;\nCOMMIT;\n");
    }

    // A folder as the old scripts left it, two school years ago.
    QTemporaryDir dir;
    const QDir folder(dir.path());
    for (const char* name : {"BASE.FDB", "BLOB.FDB", "HalvexHost.ini"})
        ASSERT_TRUE(QFile::copy(shared.filePath(QLatin1String(name)), folder.filePath(QLatin1String(name))));
    const QDate past = hosttest::DemoSchoolYear().addYears(-2);
    {
        QFile old(folder.filePath(QStringLiteral("school.ready")));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(oldDigest + '\n' + past.toString(Qt::ISODate).toLatin1() + '\n');
    }
    const QMap<QString, QString> before = Snapshot(dir.path());
    const hosttest::DemoSchoolRun kept = hosttest::RunDemoSchool(dir.path(), folder.filePath(QStringLiteral("HalvexHost.ini")));
    EXPECT_EQ(kept.exitCode, 0) << kept.output.toStdString();
    EXPECT_TRUE(kept.output.isEmpty()) << kept.output.toStdString();
    EXPECT_EQ(Snapshot(dir.path()), before);

    // The school year is today's as the script reads it, at some moment of
    // its run: it says which in the marker it writes.
    const auto schoolYearOf = [](const QDate& day) { return QDate(day.month() >= 9 ? day.year() : day.year() - 1, 9, 1); };
    const QDate yearBefore = schoolYearOf(QDate::currentDate());
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(script, {dir.path(), folder.filePath(QStringLiteral("HalvexHost.ini"))});
    ASSERT_TRUE(run.waitForFinished(600000));
    const QDate yearAfter = schoolYearOf(QDate::currentDate());
    const QString output = QString::fromUtf8(run.readAll());
    EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Setting up the demo school"))) << output.toStdString();
    QFile marker(folder.filePath(QStringLiteral("school.ready")));
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
    const QList<QByteArray> newMarked = marker.readAll().split('\n');
    ASSERT_GE(newMarked.size(), 2);
    EXPECT_EQ(newMarked[0].size(), 64);
    EXPECT_NE(newMarked[0], oldDigest);
    const QDate thisYear = QDate::fromString(QString::fromLatin1(newMarked[1]), Qt::ISODate);
    EXPECT_TRUE(thisYear == yearBefore || thisYear == yearAfter) << newMarked[1].toStdString();
    const auto yearName = [](const QDate& first) {
        return QStringLiteral("%1/%2").arg(first.year()).arg((first.year() + 1) % 100, 2, 10, QLatin1Char('0'));
    };
    // The old demo's databases, whatever was entered into them, are kept
    // beside the new ones, in the folder the set-up names.
    const QRegularExpressionMatch said =
        QRegularExpression(QStringLiteral("The demo school's school year (\\S+) has passed: it is set up anew for (\\S+); "
                                          "the old demo's databases are kept in (\\S+)\n"))
            .match(output);
    ASSERT_TRUE(said.hasMatch()) << output.toStdString();
    EXPECT_EQ(said.captured(1), yearName(past));
    EXPECT_EQ(said.captured(2), yearName(thisYear));
    const QString keptFolder = said.captured(3);
    EXPECT_EQ(QFileInfo(keptFolder).dir().absolutePath(), folder.filePath(QStringLiteral("earlier")));
    const QMap<QString, QString> keptFiles = Snapshot(keptFolder);
    EXPECT_EQ(keptFiles.keys(), (QStringList{QStringLiteral("BASE.FDB"), QStringLiteral("BLOB.FDB")}));
    EXPECT_EQ(keptFiles.value(QStringLiteral("BASE.FDB")), before.value(QStringLiteral("BASE.FDB")));
    EXPECT_EQ(keptFiles.value(QStringLiteral("BLOB.FDB")), before.value(QStringLiteral("BLOB.FDB")));

    const QMap<QString, QString> after = Snapshot(dir.path());
    EXPECT_NE(after.value(QStringLiteral("BASE.FDB")), before.value(QStringLiteral("BASE.FDB")));
    EXPECT_EQ(after.value(QStringLiteral("HalvexHost.ini")), before.value(QStringLiteral("HalvexHost.ini")));

    fb::Database base(Params(folder.filePath(QStringLiteral("BASE.FDB"))));
    base.connect();
    fb::Transaction tr(base);
    fb::TransactionGuard guard(tr);
    EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT BUTTON_CAPTION FROM FX_BAR WHERE BAR_ID = 3201 "
                                           "AND SORT_ORDER = 1 AND LEVEL_ID = 1")).toString(),
              QStringLiteral("Перевести в другой класс"));
}
