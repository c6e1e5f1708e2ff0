// `./run halvex` on a fresh demo: the demo school (scripts/demo-school) and
// the demo's environment database (tools/demo-setup) made by their own
// programs, found through the settings files scripts/start-main writes, and
// one synchronisation through the window. The demo school starts from the
// build's copy of it (the script then finds it up to date and writes the
// rest of the folder); the host tests check the script's set-up from zero.
#include "SyncTestSupport.h"
#include "halvex/sync/DBConnector.h"
#include "halvex/sync/MainUnt.h"

#include "platform/fb/Database.h"
#include "platform/fb/Transaction.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("failed: ") + program + QLatin1Char('\n') + QString::fromUtf8(p.readAll());
    return {};
}

void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

QStringList rows(fb::Database& db, const QString& sql)
{
    fb::Transaction tr(db);
    fb::TransactionGuard guard(tr);
    QStringList out;
    for (const fb::Row& r : tr.queryRows(sql)) {
        QStringList cells;
        for (const fb::Value& v : r.values())
            cells << (v.isNull() ? QStringLiteral("-") : v.toString());
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace

TEST(DemoSync, CopiesTheDemoSchoolsClassesAndPupilsAndKeepsTheDemoPupils)
{
    QTemporaryDir root;
    const QString var = root.filePath(QStringLiteral("var"));
    const QString bin = root.filePath(QStringLiteral("bin"));
    QDir().mkpath(var);
    QDir().mkpath(bin);
    for (const char* name : {"BASE.FDB", "BLOB.FDB", "school.ready"}) {
        const QString from = QDir(QStringLiteral(DEMO_SCHOOL_TEMPLATE)).filePath(QLatin1String(name));
        ASSERT_TRUE(QFile::copy(from, QDir(var).filePath(QLatin1String(name)))) << from.toStdString();
    }
    const QString school = run(QStringLiteral(DEMO_SCHOOL_SCRIPT), {var, bin + QStringLiteral("/HalvexHost.ini")});
    ASSERT_TRUE(school.isEmpty()) << school.toStdString();
    const QString setup = run(QStringLiteral(DEMO_SETUP), {var, QStringLiteral(SQL_DIR)});
    ASSERT_TRUE(setup.isEmpty()) << setup.toStdString();

    // What scripts/start-main writes for Halvex.
    write(var + QStringLiteral("/base.ini"), "[Common]\r\nDBPath=" + var.toUtf8() + "\r\n");
    write(var + QStringLiteral("/halvex/OrrInfo.ini"), "[Orrery]\r\nServerPath=" + bin.toUtf8() + "\r\n");
    write(bin + QStringLiteral("/Orrery.ini"), "[Common]\r\nDBName=" + var.toUtf8() + "/Orrery.fdb\r\nUser=SYSDBA\r\n");
    testsupport::EnvGuard baseIni(TDBConnector::BaseIniVariable, (var + QStringLiteral("/base.ini")).toUtf8());
    testsupport::EnvGuard baseIniAlt(TDBConnector::BaseIniAltVariable, (var + QStringLiteral("/base.ini")).toUtf8());
    testsupport::EnvGuard sysDir("KESTROVA_SYSDIR", (var + QStringLiteral("/halvex")).toUtf8());
    const QString oldCurrent = QDir::currentPath();
    QDir::setCurrent(var);

    QStringList log;
    {
        testsupport::ScriptedPrompts prompts;
        synctest::SyncSetup::scriptConnect(prompts);
        TMainForm form;
        form.bStartClick();
        log = form.memoLog->toPlainText().split(QLatin1Char('\n'));
        form.bFinishClick();
    }
    // The log stays in the folder the run started in.
    EXPECT_TRUE(QFile::exists(var + QStringLiteral("/HALVEX_LOG.txt")));
    QDir::setCurrent(oldCurrent);
    EXPECT_FALSE(log.contains(QStringLiteral("Не выполнено."))) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Синхронизация завершена"))) << log.join(QLatin1Char('\n')).toStdString();

    fb::ConnectParams p;
    p.databaseName = var + QStringLiteral("/Orrery.fdb");
    fb::Database env(p);
    env.connect();
    EXPECT_EQ(rows(env, QStringLiteral("SELECT SHORTNAME, S_VID, S_TIP FROM SCHOOLDICT")),
              QStringList{QStringLiteral("МБОУ СОШ № 12|%1|%2")
                              .arg(testsupport::school::kSecondarySchool)
                              .arg(testsupport::school::kMunicipalBudget)});
    EXPECT_EQ(rows(env, QStringLiteral("SELECT FORMNAME, FORMSTEP FROM FORMDICT ORDER BY FORMNAME")),
              (QStringList{"1А|1", "1Б|1", "5А|2", "5Б|2", "9В|2"}));
    // The pupil choice lists the current pupils of a class: the demo's three
    // keep their rows and passwords beside the ones copied.
    const QStringList in5A = rows(env, QStringLiteral(
        "SELECT S.UNAME, COALESCE(S.UPASSWORD, '-') FROM SCBOYDIC S JOIN FORMDICT F ON F.FORMCODE = S.FORM "
        "WHERE F.FORMNAME = '5А' AND S.ISOLDSCBOY = 0 ORDER BY S.UNAME"));
    EXPECT_EQ(in5A, (QStringList{"Иванов Пётр|-", "Кузнецов Илья|-", "Лебедева Мария|sosna", "Морозов Илья|kedr",
                                 "Смирнова Анна|-", "Соколова Анна|-", "Фёдорова Дарья|-", "Цветков Арсений|-"}));
    EXPECT_EQ(rows(env, QStringLiteral("SELECT COUNT(*) FROM SCBOYDIC WHERE ISOLDSCBOY <> 0")), QStringList{"0"});
    EXPECT_GE(rows(env, QStringLiteral("SELECT COUNT(*) FROM SCBOYDIC")).value(0).toInt(), 30);
}
