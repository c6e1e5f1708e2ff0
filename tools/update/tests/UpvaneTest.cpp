#include "tools/update/BaseUpdateUnit.h"

#include "common/mFuncs.h"
#include "testing/db/FBConnect.h"
#include "testsupport/EnvGuard.h"
#include "testsupport/RecordingShell.h"
#include "testsupport/ScriptedPrompts.h"
#include "testsupport/TempDatabase.h"
#include "testsupport/TextFit.h"

#include "platform/fb/OpenFailure.h"
#include "platform/fb/Services.h"
#include "platform/fb/Transaction.h"
#include "platform/fb/UserText.h"
#include "platform/os/Cp1251.h"
#include "platform/os/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

using os::ModalResult;
using testsupport::ScriptedPrompts;

namespace {

void writeFile(const QString& path, const QByteArray& content, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(content);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFile::ExeOwner);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QString Password = QStringLiteral("Pa55-secret");

// Upvane's folder with its settings, the environment's information file and
// an installation of the program whose database is updated.
class UpvaneTest : public ::testing::Test
{
protected:
    UpvaneTest()
        : sysDir("KESTROVA_SYSDIR", dir.filePath("sys").toLocal8Bit())
        , tmpDir("TMPDIR", dir.filePath("tmp").toLocal8Bit())
    {
        QDir(dir.path()).mkpath("tmp");
        // The log's folder, the user's own one of the temporary folder.
        logFile = QDir(os::Paths::privateTempDir()).filePath("upvane.log");
        writeFile(path("sys/OrrInfo.ini"), "[Orrery_JX]\nPath=" + path("inst").toLocal8Bit() + "\n");
        writeFile(path("inst/Orrery.ini"),
                  "[Common]\nDBName=" + database.path().toLocal8Bit() + "\nPassword=" + Password.toUtf8() + "\n");
        settings();
        writeFile(path("upvane/update.sql"), "CREATE TABLE NEWTABLE (ID INTEGER);\nCOMMIT;\n");
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    QString folder() const { return path("upvane"); }
    void settings(const QByteArray& extra = {}, const QByteArray& table = "NewTable")
    {
        writeFile(path("upvane/BaseUpdate.ini"),
                  "[Common]\nProgName=Quillon\nCheckProgID=JX\nCheckProgName=\"Quillon\"\nMainTableName=" + table +
                      "\nScriptFileName=update.sql\nLogFileName=upvane.log\n" + extra);
    }
    bool tableExists()
    {
        auto db = database.connect();
        fb::Transaction tr(*db);
        fb::TransactionGuard guard(tr);
        return tr.queryValue("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'NEWTABLE'").toInt() > 0;
    }
    QStringList lines(const TMainForm& form) const { return form.mInfo->toPlainText().split(u'\n'); }
    // Upvane started on the database `name` and run: its one box says `said`.
    void runOn(const QString& name, const QString& said)
    {
        SCOPED_TRACE(name.toStdString());
        writeFile(path("inst/Orrery.ini"), "[Common]\nDBName=" + name.toLocal8Bit() + "\n");
        testsupport::RecordingShell shell;
        TMainForm form(folder());
        ScriptedPrompts prompts;
        ASSERT_TRUE(form.LocateDatabase());
        prompts.answerMessage(ModalResult::OK, said);
        form.bRunClick();
        EXPECT_TRUE(prompts.allAnswered());
    }

    QTemporaryDir dir;
    testsupport::TempDatabase database;
    testsupport::EnvGuard sysDir;
    testsupport::EnvGuard tmpDir;
    QString logFile;
};

} // namespace

TEST(UpvaneLocation, ServerPathWinsOverThePath)
{
    QTemporaryDir dir;
    testsupport::EnvGuard sysDir("KESTROVA_SYSDIR", dir.filePath("sys").toLocal8Bit());
    testsupport::TempDatabase database;
    writeFile(dir.filePath("sys/OrrInfo.ini"), "[Orrery]\nServerPath=" + dir.filePath("srv").toLocal8Bit() +
                                                   "\n[Orrery_JX]\nPath=" + dir.filePath("jx").toLocal8Bit() + "\n");
    writeFile(dir.filePath("srv/SrvPart/orrery.INI"), "[Common]\nDBName=" + database.path().toLocal8Bit() + "\n");
    writeFile(dir.filePath("jx/Orrery.ini"), "[Common]\nDBName=" + dir.filePath("none.fdb").toLocal8Bit() + "\n");
    fb::Database db;
    ScriptedPrompts none;
    ASSERT_TRUE(LocateAndConnect(db, "JX", "ПК"));
    EXPECT_EQ(db.databaseName(), database.path());
    db.disconnect();

    // Nothing in OrrInfo.ini: the warning names the program.
    writeFile(dir.filePath("sys/OrrInfo.ini"), "");
    ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::OK, "либо серверная, либо клиентская часть \"Quillon\".");
    EXPECT_FALSE(LocateAndConnect(db, "JX", "\"Quillon\""));
    // Without BaseUpdate.ini the name is empty: the sentence still ends in a word.
    prompts.answerMessage(ModalResult::OK, "либо серверная, либо клиентская часть программы.");
    EXPECT_FALSE(LocateAndConnect(db, {}, {}));
}

// The window at its opening size fits the screen and shows its texts whole:
// the walk runs on a 1024x768 and an 800x600 screen
// ("<screen>:UpvaneWindowsWalk.…"), each with the desktop font at 9 and at
// 11 points.
class UpvaneWindowsWalk : public UpvaneTest
{
};

TEST_F(UpvaneWindowsWalk, TheWindowFitsTheScreenAndShowsItsTextsWhole)
{
    for (const int points : textfit::kDesktopFontPoints) {
        SCOPED_TRACE(testing::Message() << textfit::screenName().toStdString() << ", font " << points << " pt");
        const textfit::DesktopFont font(points);
        TMainForm form(folder());
        ScriptedPrompts none;
        ASSERT_TRUE(form.LocateDatabase());
        form.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(textfit::whole(textfit::walkWindow(&form)));
    }
}

TEST_F(UpvaneTest, ScriptRunsOnceAndTheLogOpens)
{
    // The script tool adds to its log: what an earlier run left is not read
    // as this run's.
    writeFile(logFile, "Statement failed: NO_SUCH_TABLE\n");
    testsupport::RecordingShell shell;
    {
        TMainForm form(folder());
        ScriptedPrompts none;
        ASSERT_TRUE(form.LocateDatabase());
        EXPECT_EQ(lines(form)[0], "Обновление базы данных для работы Quillon.");
        EXPECT_EQ(lines(form)[2], "Файл БД: " + database.path());
        form.bRunClick();
        EXPECT_FALSE(form.bRun->isEnabled());
        EXPECT_FALSE(form.Database.isConnected());
    }
    EXPECT_TRUE(tableExists());
    ASSERT_EQ(shell.calls().size(), 1);
    EXPECT_EQ(shell.calls()[0].target, logFile);
    const QString log = QString::fromUtf8(readFile(logFile));
    EXPECT_TRUE(log.startsWith("Обновление базы данных " + database.path() + ", начато ")) << log.toStdString();
    EXPECT_FALSE(log.contains("NO_SUCH_TABLE")) << log.toStdString();

    TMainForm again(folder());
    ScriptedPrompts prompts;
    ASSERT_TRUE(again.LocateDatabase());
    prompts.answerMessage(ModalResult::OK, upvane::AlreadyDoneText);
    again.bRunClick();
    EXPECT_TRUE(again.bRun->isEnabled());
}

// The script's first statement makes the check table and a later one fails:
// the window says that the update failed and the database may be partly
// changed, and a later run says so again instead of calling the update done.
// Once the database is back as it was, the update runs and is done.
TEST_F(UpvaneTest, AFailedScriptIsReportedAndNeverTakenForADoneUpdate)
{
    writeFile(path("upvane/update.sql"),
              "CREATE TABLE NEWTABLE (ID INTEGER);\nCOMMIT;\nINSERT INTO NO_SUCH_TABLE VALUES (1);\nCOMMIT;\n");
    {
        testsupport::RecordingShell shell;
        TMainForm form(folder());
        ScriptedPrompts prompts;
        ASSERT_TRUE(form.LocateDatabase());
        // The box comes before the log's own window, which would cover it.
        qsizetype openedBefore = -1;
        prompts.onNext([&] { openedBefore = shell.calls().size(); });
        prompts.answerMessage(ModalResult::OK, "Обновление не выполнено: программа выполнения скрипта завершилась с "
                                               "кодом 1.\rБаза данных могла быть изменена частично.");
        form.bRunClick();
        EXPECT_TRUE(prompts.allAnswered());
        EXPECT_EQ(openedBefore, 0);
        EXPECT_TRUE(form.mInfo->toPlainText().contains("База данных могла быть изменена частично."));
        EXPECT_FALSE(form.bRun->isEnabled());
        ASSERT_EQ(shell.calls().size(), 1); // the tool's log, with the engine's reason
        EXPECT_TRUE(readFile(logFile).contains("NO_SUCH_TABLE"));
    }
    EXPECT_TRUE(tableExists());
    EXPECT_TRUE(QFileInfo::exists(database.path() + ".update-failed"));
    for (int run = 0; run < 2; ++run) {
        TMainForm again(folder());
        ScriptedPrompts prompts;
        ASSERT_TRUE(again.LocateDatabase());
        prompts.answerMessage(ModalResult::OK, "Обновление не было выполнено: предыдущий запуск завершился с ошибкой "
                                               "(с кодом 1).\rБаза данных могла быть изменена частично.");
        again.bRunClick();
        EXPECT_TRUE(prompts.allAnswered());
        EXPECT_TRUE(again.mInfo->toPlainText().contains("предыдущий запуск завершился с ошибкой"));
    }

    // The database as it was before and a mended script: done, and said so.
    {
        auto db = database.connect();
        fb::Transaction tr(*db);
        fb::TransactionGuard guard(tr);
        tr.execute("DROP TABLE NEWTABLE");
        guard.commit();
    }
    writeFile(path("upvane/update.sql"), "CREATE TABLE NEWTABLE (ID INTEGER);\nCOMMIT;\n");
    {
        testsupport::RecordingShell shell;
        TMainForm form(folder());
        ScriptedPrompts none;
        ASSERT_TRUE(form.LocateDatabase());
        form.bRunClick();
    }
    EXPECT_FALSE(QFileInfo::exists(database.path() + ".update-failed"));
    TMainForm done(folder());
    ScriptedPrompts prompts;
    ASSERT_TRUE(done.LocateDatabase());
    prompts.answerMessage(ModalResult::OK, upvane::AlreadyDoneText);
    done.bRunClick();
}

// Beside the database nothing can be written (a folder stands where the mark
// would go), so each failed run marks its database in Upvane's folder: every
// database under a name of its own, and a run that can write no mark at all
// says so.
TEST_F(UpvaneTest, EachDatabaseKeepsItsOwnMarkAndAMarkNotWrittenIsSaid)
{
    writeFile(path("upvane/update.sql"),
              "CREATE TABLE NEWTABLE (ID INTEGER);\nCOMMIT;\nINSERT INTO NO_SUCH_TABLE VALUES (1);\nCOMMIT;\n");
    testsupport::TempDatabase second, third;
    const auto blockMark = [](const QString& mark) { ASSERT_TRUE(QDir().mkpath(mark)) << mark.toStdString(); };
    const auto run = [&](const testsupport::TempDatabase& db, const QString& said) { runOn(db.path(), said); };
    const QString failed = "Обновление не выполнено: программа выполнения скрипта завершилась с кодом 1.";
    const QString earlier = "Обновление не было выполнено: предыдущий запуск завершился с ошибкой (с кодом 1).";
    for (const testsupport::TempDatabase* db : {&database, &second})
        blockMark(FailureMarkPaths(db->path(), folder()).at(0));
    run(database, failed);
    run(second, failed);
    EXPECT_NE(FailureMarkPaths(database.path(), folder()).at(1), FailureMarkPaths(second.path(), folder()).at(1));
    run(database, earlier);
    run(second, earlier);

    // Where no mark can be written, the update does not start: a run ended
    // mid-script could not be told at the next start.
    for (const QString& mark : FailureMarkPaths(third.path(), folder()))
        blockMark(mark);
    run(third, "Обновление не выполнено: отметку о начале обновления записать не удалось (" +
                   FailureMarkPaths(third.path(), folder()).join(", ") + ").\r" +
                   "Без неё прерванное обновление не узнать при следующем запуске. База данных не изменена.");
    auto db = third.connect();
    fb::Transaction tr(*db);
    fb::TransactionGuard guard(tr);
    EXPECT_EQ(tr.queryValue("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'NEWTABLE'").toInt(), 0);
}

// A database named relative to the working folder: the script tool, which
// runs in Upvane's folder, updates that same file, and the mark names the
// file by its absolute path.
TEST_F(UpvaneTest, ARelativeDatabaseNameIsUpdatedAndMarkedAsItsFile)
{
    writeFile(path("upvane/update.sql"),
              "CREATE TABLE NEWTABLE (ID INTEGER);\nCOMMIT;\nINSERT INTO NO_SUCH_TABLE VALUES (1);\nCOMMIT;\n");
    const QString started = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(database.dir()));
    writeFile(path("inst/Orrery.ini"),
              "[Common]\nDBName=" + QFileInfo(database.path()).fileName().toLocal8Bit() + "\n");
    {
        testsupport::RecordingShell shell;
        TMainForm form(folder());
        ScriptedPrompts prompts;
        const bool located = form.LocateDatabase();
        if (located) {
            prompts.answerMessage(ModalResult::OK, "Обновление не выполнено");
            form.bRunClick();
        }
        QDir::setCurrent(started);
        ASSERT_TRUE(located);
    }
    EXPECT_TRUE(tableExists());
    const QString mark = QString::fromUtf8(readFile(database.path() + ".update-failed"));
    EXPECT_TRUE(mark.contains("\nDatabase=" + database.path() + "\n")) << mark.toStdString();
    EXPECT_EQ(FailureMarkPaths("x.fdb", folder()),
              FailureMarkPaths(QDir::current().absoluteFilePath("x.fdb"), folder()));
}

TEST_F(UpvaneTest, EmptyMainTableNameRunsTheUpdate)
{
    settings({}, {});
    testsupport::RecordingShell shell;
    TMainForm form(folder());
    ScriptedPrompts none;
    ASSERT_TRUE(form.LocateDatabase());
    form.bRunClick();
    EXPECT_EQ(shell.calls().size(), 1);
    form.Database.disconnect();
    EXPECT_TRUE(tableExists());
}

// Another attachment refuses the update, also one of another user.
TEST_F(UpvaneTest, SecondAttachmentRefusesTheUpdate)
{
    for (const QString user : {"SYSDBA", "TEACHER"}) {
        SCOPED_TRACE(user.toStdString());
        testsupport::RecordingShell shell;
        TMainForm form(folder());
        ScriptedPrompts prompts;
        ASSERT_TRUE(form.LocateDatabase());
        fb::ConnectParams params = database.params();
        params.user = user;
        fb::Database other(params);
        other.connect();
        prompts.answerMessage(ModalResult::OK, upvane::NotExclusiveText);
        form.bRunClick();
        EXPECT_TRUE(prompts.allAnswered());
        EXPECT_TRUE(shell.calls().isEmpty());
        EXPECT_TRUE(form.Database.isConnected());
        EXPECT_TRUE(form.bRun->isEnabled());
    }
    EXPECT_FALSE(tableExists());
}

// While the script runs nobody else attaches, of any user; the database is
// open again once the script is done, also after a script that failed.
TEST_F(UpvaneTest, TheScriptHasTheDatabaseToItself)
{
    const QString isql = QStandardPaths::findExecutable("isql-fb");
    ASSERT_FALSE(isql.isEmpty());
    // The tool first tries another user's attachment, then runs the script.
    writeFile(path("upvane/probe.sh"),
              "#!/bin/sh\ndb=\"$1\"; shift\necho 'SELECT 1 FROM RDB$DATABASE;' | '" + isql.toUtf8() +
                  "' -q -user TEACHER \"$db\" > \"$0.out\" 2>&1\necho \"probe $?\" >> \"$0.out\"\nexec '" +
                  isql.toUtf8() + "' \"$@\"\n",
              true);
    settings("ScriptTool=./probe.sh {database} -q -b -e -m -ch WIN1251 -i {script} -o {log} {database}\n");
    for (const bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "a failed script" : "a whole script");
        writeFile(path("upvane/update.sql"), fails ? "INSERT INTO NO_SUCH_TABLE VALUES (1);\nCOMMIT;\n"
                                                   : "CREATE TABLE NEWTABLE (ID INTEGER);\nCOMMIT;\n");
        testsupport::RecordingShell shell;
        TMainForm form(folder());
        ScriptedPrompts prompts;
        ASSERT_TRUE(form.LocateDatabase());
        if (fails)
            prompts.answerMessage(ModalResult::OK, "Обновление не выполнено");
        form.bRunClick();
        EXPECT_TRUE(prompts.allAnswered());
        const QByteArray probe = readFile(path("upvane/probe.sh.out"));
        EXPECT_TRUE(probe.contains("shutdown")) << probe.constData();
        EXPECT_FALSE(probe.contains("probe 0")) << probe.constData();
        EXPECT_EQ(tableExists(), !fails); // and opens again
        QFile::remove(database.path() + ".update-failed");
    }
}

// A user who may not shut the database down gets the reason in Russian, the
// engine's text in the box's details, and the script never runs.
TEST_F(UpvaneTest, AShutdownRefusedLeavesTheDatabaseAsItWas)
{
    writeFile(path("inst/Orrery.ini"), "[Common]\nDBName=" + database.path().toLocal8Bit() + "\nUser=TEACHER\n");
    testsupport::RecordingShell shell;
    TMainForm form(folder());
    ScriptedPrompts prompts;
    ASSERT_TRUE(form.LocateDatabase());
    prompts.answerMessage(ModalResult::OK, "Базу данных не удалось закрыть для других программ на время обновления.\r"
                                           "Обновление не выполнялось, база данных не изменена.\r\r");
    form.bRunClick();
    EXPECT_TRUE(prompts.allAnswered());
    ASSERT_FALSE(prompts.shown().isEmpty());
    EXPECT_FALSE(prompts.shown().last().message.details.isEmpty()) << "the engine's text in the details";
    EXPECT_TRUE(shell.calls().isEmpty());
    EXPECT_TRUE(form.Database.isConnected());
    form.Database.disconnect();
    EXPECT_FALSE(tableExists());
}

// The mark follows the database file: a run through a link and one through
// the file's own path, a server named "localhost" or "127.0.0.1", are one
// database to it.
TEST_F(UpvaneTest, TheMarkFollowsTheFileNotItsSpelling)
{
    const QString link = path("link.fdb");
    ASSERT_TRUE(QFile::link(database.path(), link));
    const QString real = database.path();
    const struct
    {
        QString a, b;
        bool same;
    } names[] = {
        {link, real, true},
        {"localhost:" + real, real, true},
        {"127.0.0.1:" + link, "LocalHost/3050:" + real, true},
        {"Server:/x/school.fdb", "server/3050:/x/school.fdb", true},
        {"server:/x/school.fdb", "other:/x/school.fdb", false},
        {"server/3051:/x/school.fdb", "server:/x/school.fdb", false},
    };
    for (const auto& n : names)
        EXPECT_EQ(FailureMarkKey(n.a) == FailureMarkKey(n.b), n.same) << n.a.toStdString() << " " << n.b.toStdString();

    writeFile(path("upvane/update.sql"),
              "CREATE TABLE NEWTABLE (ID INTEGER);\nCOMMIT;\nINSERT INTO NO_SUCH_TABLE VALUES (1);\nCOMMIT;\n");
    runOn(link, "Обновление не выполнено");
    EXPECT_TRUE(QFileInfo::exists(real + ".update-failed"));
    EXPECT_FALSE(QFileInfo::exists(link + ".update-failed"));
    runOn(real, "Обновление не было выполнено: предыдущий запуск завершился с ошибкой (с кодом 1).");
}

// The single mark an earlier build left in Upvane's folder is read for its
// database, whatever its spelling, until that database's update runs whole;
// another database's stays.
TEST_F(UpvaneTest, TheEarlierBuildsMarkIsReadUntilTheUpdateRunsWhole)
{
    const QString link = path("link.fdb");
    ASSERT_TRUE(QFile::link(database.path(), link));
    const QString legacy = path("upvane/BaseUpdate.failed");
    const auto leave = [&](const QString& name) {
        writeFile(legacy, "MainTableName=NewTable\nDatabase=" + name.toUtf8() + "\nResult=с кодом 3\nTime=2025-01-01\n");
    };
    {
        auto db = database.connect();
        fb::Transaction tr(*db);
        fb::TransactionGuard guard(tr);
        tr.execute("CREATE TABLE NEWTABLE (ID INTEGER)"); // what the failed run made
        guard.commit();
    }
    const auto run = [&]() {
        testsupport::RecordingShell shell;
        TMainForm form(folder());
        ScriptedPrompts prompts;
        ASSERT_TRUE(form.LocateDatabase());
        prompts.answerMessage(ModalResult::OK, "предыдущий запуск завершился с ошибкой (с кодом 3)");
        form.bRunClick();
        EXPECT_TRUE(prompts.allAnswered());
    };
    leave(link);
    run();
    {
        auto db = database.connect();
        fb::Transaction tr(*db);
        fb::TransactionGuard guard(tr);
        tr.execute("DROP TABLE NEWTABLE");
        guard.commit();
    }
    for (const bool ours : {false, true}) {
        leave(ours ? link : path("other.fdb"));
        testsupport::RecordingShell shell;
        TMainForm form(folder());
        ScriptedPrompts none;
        ASSERT_TRUE(form.LocateDatabase());
        form.bRunClick();
        EXPECT_EQ(QFileInfo::exists(legacy), !ours);
        form.Database.disconnect();
        if (!ours) {
            auto db = database.connect();
            fb::Transaction tr(*db);
            fb::TransactionGuard guard(tr);
            tr.execute("DROP TABLE NEWTABLE");
            guard.commit();
        }
    }
    EXPECT_TRUE(tableExists());
}

// BaseUpdate.ini in the Windows code page or in UTF-8 without a byte order
// mark reads the same.
TEST_F(UpvaneTest, SettingsInEitherEncodingReadTheSame)
{
    const QString name = QStringLiteral("Квиллон «Школа»");
    for (const bool utf8 : {false, true}) {
        SCOPED_TRACE(utf8 ? "UTF-8" : "Windows-1251");
        const QByteArray bytes = utf8 ? name.toUtf8() : os::toCp1251(name);
        writeFile(path("upvane/BaseUpdate.ini"), "[Common]\nProgName=" + bytes +
                                                    "\nCheckProgID=JX\nMainTableName=NewTable\n"
                                                    "ScriptFileName=update.sql\nLogFileName=upvane.log\n");
        TMainForm form(folder());
        ScriptedPrompts none;
        ASSERT_TRUE(form.LocateDatabase());
        EXPECT_EQ(lines(form)[0], "Обновление базы данных для работы " + name + ".");
    }
}

// What the script tool needs and cannot have (a log it cannot write, a
// script that is not there) is said before the database is touched, in the
// users' words: the true reason, no log to read and nothing to restore.
TEST_F(UpvaneTest, ALogOrScriptTheToolCannotUseStopsTheUpdateBeforeTheDatabase)
{
    const struct
    {
        const char* name;
        std::function<void()> spoil;
        QString said;
    } cases[] = {
        {"a folder where the log goes", [&] { ASSERT_TRUE(QDir().mkpath(logFile)); },
         "Обновление не выполнено: журнал обновления \"" + logFile + "\" не удалось открыть для записи: "},
        {"no script", [&] { QFile::remove(path("upvane/update.sql")); },
         "Обновление не выполнено: файл скрипта обновления \"" + path("upvane/update.sql") +
             "\" не найден или не читается.\rБаза данных не изменена."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        testsupport::RecordingShell shell;
        TMainForm form(folder());
        ScriptedPrompts prompts;
        ASSERT_TRUE(form.LocateDatabase());
        prompts.answerMessage(ModalResult::OK, c.said);
        form.bRunClick();
        EXPECT_TRUE(prompts.allAnswered());
        const os::MessageRequest& box = prompts.shown().last().message;
        // The system's own reason stays in the box's details.
        EXPECT_FALSE(box.text.contains("Is a directory")) << box.text.toStdString();
        EXPECT_EQ(box.details.contains("Is a directory"), c.said.contains("журнал")) << box.details.toStdString();
        const QString text = form.mInfo->toPlainText();
        EXPECT_TRUE(text.contains("База данных не изменена.")) << text.toStdString();
        EXPECT_FALSE(text.contains("журнале")) << text.toStdString();
        EXPECT_FALSE(text.contains("резервной копии")) << text.toStdString();
        EXPECT_TRUE(shell.calls().isEmpty());
        EXPECT_TRUE(form.Database.isConnected());
        form.Database.disconnect();
        for (const QString& mark : FailureMarkPaths(database.path(), folder()))
            EXPECT_FALSE(QFileInfo::exists(mark)) << mark.toStdString();
        // Never shut down: another user opens it.
        fb::ConnectParams teacher = database.params();
        teacher.user = "TEACHER";
        fb::Database other(teacher);
        EXPECT_NO_THROW(other.connect());
        other.disconnect();
        EXPECT_FALSE(tableExists());
        QDir(logFile).removeRecursively();
        writeFile(path("upvane/update.sql"), "CREATE TABLE NEWTABLE (ID INTEGER);\nCOMMIT;\n");
    }
}

TEST_F(UpvaneTest, LogSwitchAddsThreeBlocksWithoutThePassword)
{
    // A stand-in tool records its arguments and environment.
    writeFile(path("upvane/tool.sh"),
              "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\nenv > \"$0.env\"\n", true);
    settings("ScriptTool=./tool.sh -s {script} -l {log} -d {database} -u {user} -f {folder}\n");
    ScopedCmdLineParams switches({"/log"});
    testsupport::RecordingShell shell;
    TMainForm form(folder());
    ScriptedPrompts none;
    ASSERT_TRUE(form.LocateDatabase());
    const QStringList before = lines(form);
    form.bRunClick();
    const QString tool = path("upvane/tool.sh");
    const QString args = QStringList{"-s", path("upvane/update.sql"), "-l", logFile, "-d",
                                     database.path(), "-u", "SYSDBA", "-f", folder() + "/"}
                             .join(u' ');
    EXPECT_EQ(lines(form).mid(before.size()),
              (QStringList{"", "script file: update.sql", "folder: " + folder() + "/", "", args, "",
                           "cmdline: " + tool + " " + args}));
    EXPECT_FALSE(form.mInfo->toPlainText().contains(Password));
    EXPECT_FALSE(form.mInfo->toPlainText().contains("-P"));
    // The password reached the tool through its environment only.
    EXPECT_FALSE(readFile(tool + ".args").contains(Password.toUtf8()));
    EXPECT_EQ(readFile(tool + ".args"), (args.split(u' ').join(u'\n') + "\n").toUtf8());
    const QByteArray env = readFile(tool + ".env");
    EXPECT_TRUE(env.contains("ISC_PASSWORD=" + Password.toUtf8()));
    EXPECT_TRUE(env.contains("ISC_USER=SYSDBA"));
}

TEST_F(UpvaneTest, MissingToolAndToolThatCannotStart)
{
    struct Case
    {
        const char* setting;
        QString message;
    };
    writeFile(path("upvane/not-a-program"), "plain text");
    const Case cases[] = {
        {"ScriptTool=kestrova-no-such-tool {script}\n", "Не найден файл \"kestrova-no-such-tool\"."},
        {"ScriptTool=./not-a-program {script}\n", "Ошибка при запуске \"" + path("upvane/not-a-program") + "\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        settings(c.setting);
        testsupport::RecordingShell shell;
        TMainForm form(folder());
        ScriptedPrompts prompts;
        ASSERT_TRUE(form.LocateDatabase());
        prompts.answerMessage(ModalResult::OK, c.message);
        form.bRunClick();
        EXPECT_TRUE(shell.calls().isEmpty());
        EXPECT_TRUE(form.bRun->isEnabled());
        // The system's reason stays in the details, apart from the box's words.
        ASSERT_FALSE(prompts.shown().isEmpty());
        const os::MessageRequest& box = prompts.shown().last().message;
        EXPECT_EQ(box.text, c.message);
        EXPECT_EQ(box.details.isEmpty(), c.message.startsWith("Не найден")) << box.details.toStdString();
    }
}

namespace {

// Upvane's update in a process of its own, or a program's attachment.
QByteArray upvaneChild(const QStringList& arguments, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(KESTROVA_UPVANE_CHILD), arguments);
    EXPECT_TRUE(child.waitForFinished(60000));
    return child.readAllStandardOutput().trimmed();
}

bool processGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.mid(close + 2, 1) == "Z"; // a zombie has ended
}

// Upvane started after a run cut off in its script: it says that the last
// update did not finish, brings the database online and offers no run.
void runAfterTheCutOffRun(const QString& folder)
{
    testsupport::RecordingShell shell;
    TMainForm again(folder);
    ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::OK, upvane::InterruptedText);
    ASSERT_TRUE(again.LocateDatabase());
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_FALSE(again.bRun->isEnabled());
    EXPECT_TRUE(again.Database.isConnected());
}

} // namespace

// Upvane ended in the middle of its script (killed): while the script ran, a
// program of another lock folder was refused; the script tool ends with
// Upvane; the database stays shut down, and another program says so in
// words that lead to the update; Upvane started again says that the last
// update did not finish, brings the database online and marks the update
// failed.
TEST_F(UpvaneTest, KilledMidScriptTheToolEndsAndTheNextRunRecovers)
{
    const QString isql = QStandardPaths::findExecutable("isql-fb");
    ASSERT_FALSE(isql.isEmpty());
    writeFile(path("upvane/tool.sh"), "#!/bin/sh\necho $$ > \"$0.pid\"\nexec '" + isql.toUtf8() + "' \"$@\"\n", true);
    settings("ScriptTool=./tool.sh -q -b -e -m -i {script} -o {log} {database}\n");
    // The check table, then a statement that runs until it is cut off.
    const QString spinning = path("spinning");
    writeFile(path("upvane/update.sql"),
              "CREATE TABLE NEWTABLE (ID INTEGER);\nCOMMIT;\nSHELL touch '" + spinning.toUtf8() +
                  "';\nSET TERM ^;\nEXECUTE BLOCK AS DECLARE T TIMESTAMP = 'NOW'; BEGIN WHILE (DATEDIFF(SECOND FROM T "
                  "TO CAST('NOW' AS TIMESTAMP)) < 60) DO T = T; END^\nSET TERM ;^\n");
    QProcess upvane;
    upvane.start(QStringLiteral(KESTROVA_UPVANE_CHILD), {"run", folder()});
    for (int i = 0; i < 600 && !QFileInfo::exists(spinning); ++i)
        QThread::msleep(50);
    ASSERT_TRUE(QFileInfo::exists(spinning)) << upvane.readAll().constData();

    // During the script.
    QTemporaryDir otherLock;
    QProcessEnvironment other = QProcessEnvironment::systemEnvironment();
    other.insert("FIREBIRD_LOCK", otherLock.path());
    const QString refused = QString::fromUtf8(upvaneChild({"connect", database.path(), "SYSDBA"}, other));
    EXPECT_TRUE(refused.contains("открыт программой, которая работает с другой папкой блокировок"))
        << refused.toStdString();
    // So is Firebird's own tool of that folder run as README says, before
    // it writes anything.
    QProcessEnvironment toolEnvironment = other;
    toolEnvironment.insert("BUILD_DIR", KESTROVA_BUILD_DIR);
    QProcess fbTool;
    fbTool.setProcessEnvironment(toolEnvironment);
    fbTool.setProcessChannelMode(QProcess::MergedChannels);
    fbTool.start(KESTROVA_SOURCE_DIR "/scripts/fb-tool", {"isql-fb", "-q", "-user", "SYSDBA", database.path()});
    fbTool.write("INSERT INTO NEWTABLE VALUES (7);\nCOMMIT;\n");
    fbTool.closeWriteChannel();
    ASSERT_TRUE(fbTool.waitForFinished(60000));
    const QString toolSaid = QString::fromUtf8(fbTool.readAll());
    EXPECT_NE(fbTool.exitCode(), 0);
    EXPECT_TRUE(toolSaid.contains("открыт программой, которая работает с другой папкой блокировок"))
        << toolSaid.toStdString();
    const QString waiting = QString::fromUtf8(upvaneChild({"connect", database.path(), "TEACHER"}));
    EXPECT_TRUE(waiting.contains("Сейчас её держит программа этого компьютера: дождитесь")) << waiting.toStdString();

    const qint64 tool = readFile(path("upvane/tool.sh.pid")).trimmed().toLongLong();
    ASSERT_GT(tool, 0);
    upvane.kill();
    ASSERT_TRUE(upvane.waitForFinished(10000));
    bool toolGone = false;
    for (int i = 0; i < 200 && !(toolGone = processGone(tool)); ++i)
        QThread::msleep(50);
    EXPECT_TRUE(toolGone) << "the script tool went on alone";

    // Nothing runs: the other programs send the user to the update or the
    // administrator, SYSDBA's of any lock folder too, and write nothing.
    const QString left = QString::fromUtf8(upvaneChild({"connect", database.path(), "TEACHER"}));
    EXPECT_TRUE(left.contains("Если обновление базы данных было прервано, запустите программу обновления снова"))
        << left.toStdString();
    for (const auto& env : {QProcessEnvironment::systemEnvironment(), other}) {
        const QString sysdba = QString::fromUtf8(
            upvaneChild({"connect", database.path(), "SYSDBA", "INSERT INTO NEWTABLE VALUES (1)"}, env));
        EXPECT_TRUE(sysdba.contains("запустите программу обновления снова")) << sysdba.toStdString();
    }

    ASSERT_NO_FATAL_FAILURE(runAfterTheCutOffRun(folder()));
    EXPECT_EQ(upvaneChild({"connect", database.path(), "TEACHER"}), "connected");
    const QString mark = QString::fromUtf8(readFile(database.path() + ".update-failed"));
    EXPECT_TRUE(mark.contains("Result=программа обновления была прервана")) << mark.toStdString();
    EXPECT_FALSE(mark.contains("Running=")) << mark.toStdString();
    EXPECT_TRUE(tableExists()); // the half-made update is not taken for a done one
    {
        auto db = database.connect();
        fb::Transaction tr(*db);
        fb::TransactionGuard guard(tr);
        EXPECT_EQ(tr.queryValue("SELECT COUNT(*) FROM NEWTABLE").toInt(), 0);
    }
    TMainForm third(folder());
    ScriptedPrompts prompts;
    ASSERT_TRUE(third.LocateDatabase());
    prompts.answerMessage(ModalResult::OK,
                          "Обновление не было выполнено: предыдущий запуск завершился с ошибкой (программа обновления "
                          "была прервана).");
    third.bRunClick();
    EXPECT_TRUE(prompts.allAnswered());
}

namespace {

// What a run of Upvane killed in its script leaves: its running mark beside
// the database, naming a process that is gone, and the database shut down
// for one attachment with nobody holding it.
void leaveCutOffRun(const testsupport::TempDatabase& database)
{
    writeFile(database.path() + ".update-failed",
              "MainTableName=NewTable\nDatabase=" + database.path().toUtf8() +
                  "\nResult=программа обновления была прервана\nRunning=999999999@" +
                  QSysInfo::machineHostName().toUtf8() + "\nProgram=/nonexistent/Upvane\nTime=2026-01-01T10:00:00\n");
    fb::Services({}).shutDownForOne(database.path());
}

int probeRows(const testsupport::TempDatabase& database)
{
    auto db = database.connect();
    fb::Transaction tr(*db);
    fb::TransactionGuard guard(tr);
    return tr.queryValue("SELECT COUNT(*) FROM PROBE").toInt();
}

} // namespace

// A database a cut-off run of Upvane left shut down for one attachment:
// programs of this lock folder and of another one, SYSDBA's too (whom the
// engine would let in as the one attachment), are refused in words that
// lead to the update and write nothing; the next run of Upvane gets in,
// brings the database online and marks the update failed; then the
// programs open it and write.
TEST_F(UpvaneTest, ADatabaseACutOffRunLeftShutOpensOnlyToTheNextRun)
{
    {
        auto db = database.connect();
        fb::Transaction tr(*db);
        fb::TransactionGuard guard(tr);
        tr.execute("CREATE TABLE PROBE (ID INTEGER)");
        guard.commit();
    }
    leaveCutOffRun(database);
    QTemporaryDir otherLock;
    QProcessEnvironment other = QProcessEnvironment::systemEnvironment();
    other.insert("FIREBIRD_LOCK", otherLock.path());
    for (const auto& env : {QProcessEnvironment::systemEnvironment(), other}) {
        SCOPED_TRACE(env.value("FIREBIRD_LOCK").toStdString());
        const QString said =
            QString::fromUtf8(upvaneChild({"connect", database.path(), "SYSDBA", "INSERT INTO PROBE VALUES (1)"}, env));
        EXPECT_TRUE(said.startsWith("Не открывается база данных \"" + database.path() + "\". База данных закрыта для "
                                    "других программ на время её обновления или обслуживания"))
            << said.toStdString();
        EXPECT_TRUE(said.contains("Если обновление базы данных было прервано, запустите программу обновления снова"))
            << said.toStdString();
        EXPECT_FALSE(fb::holdsEngineText(said)) << said.toStdString();
    }
    ASSERT_NO_FATAL_FAILURE(runAfterTheCutOffRun(folder()));
    EXPECT_EQ(upvaneChild({"connect", database.path(), "SYSDBA", "INSERT INTO PROBE VALUES (2)"}), "connected\nwrote");
    EXPECT_EQ(probeRows(database), 1);
    const QString mark = QString::fromUtf8(readFile(database.path() + ".update-failed"));
    EXPECT_TRUE(mark.contains("Result=программа обновления была прервана")) << mark.toStdString();
    EXPECT_FALSE(mark.contains("Running=")) << mark.toStdString();
}

// The next run cannot bring the database online: its box says what was not
// done, why and what to do in the user's words, and keeps the engine's text
// in its details; the database stays closed to the programs.
TEST_F(UpvaneTest, ADatabaseTheNextRunCannotBringOnlineIsSaidInWords)
{
    leaveCutOffRun(database);
    const QString gone = path("gone.fdb");
    {
        TMainForm again(folder());
        // The engine's own failure, for a file that is not there.
        again.BringOnline = [&](const fb::ServiceParams& service, const QString&) {
            fb::Services(service).bringOnline(gone);
        };
        ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK, "Базу данных не удалось снова открыть для других программ");
        EXPECT_FALSE(again.LocateDatabase());
        ASSERT_TRUE(prompts.allAnswered());
        const os::MessageRequest& box = prompts.shown().last().message;
        EXPECT_TRUE(box.text.startsWith(upvane::InterruptedNotReopenedText.arg(QString()))) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(gone)) << box.text.toStdString(); // the reason, in words
        EXPECT_FALSE(fb::holdsEngineText(box.text)) << box.text.toStdString();
        EXPECT_TRUE(box.details.contains("No such file")) << box.details.toStdString();
        EXPECT_FALSE(again.Database.isConnected());
    }
    const QString said = QString::fromUtf8(upvaneChild({"connect", database.path(), "SYSDBA"}));
    EXPECT_TRUE(said.contains("закрыта для других программ")) << said.toStdString();
    fb::Services({}).bringOnline(database.path());
}

// A database shut down by an administrator, with no mark of a cut-off run:
// Upvane leaves it shut, says so and ends, the database untouched.
TEST_F(UpvaneTest, ADatabaseAnAdministratorShutIsLeftShut)
{
    fb::Services({}).shutDownForOne(database.path());
    {
        TMainForm form(folder());
        ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK, upvane::ShutByOthersText);
        EXPECT_FALSE(form.LocateDatabase());
        EXPECT_TRUE(prompts.allAnswered());
        EXPECT_FALSE(form.Database.isConnected());
    }
    for (const QString& mark : FailureMarkPaths(database.path(), folder()))
        EXPECT_FALSE(QFileInfo::exists(mark)) << mark.toStdString();
    const QString said = QString::fromUtf8(upvaneChild({"connect", database.path(), "SYSDBA"}));
    EXPECT_TRUE(said.contains("закрыта для других программ")) << said.toStdString();
    fb::Services({}).bringOnline(database.path());
    EXPECT_FALSE(tableExists());
}

TEST(Upvane, BuiltInToolCommand)
{
    const TToolCommand c = ScriptToolCommand({}, "/u/s.sql", "/t/l.log", "/d/x.fdb", "SYSDBA", "/u/");
    EXPECT_EQ(c.program, "isql-fb");
    EXPECT_EQ(c.arguments, (QStringList{"-q", "-b", "-e", "-m", "-ch", "WIN1251", "-i", "/u/s.sql", "-o", "/t/l.log",
                                        "/d/x.fdb"}));
}
