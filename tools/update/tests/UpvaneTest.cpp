#include "tools/update/BaseUpdateUnit.h"

#include "common/mFuncs.h"
#include "testing/db/FBConnect.h"
#include "testsupport/EnvGuard.h"
#include "testsupport/RecordingShell.h"
#include "testsupport/ScriptedPrompts.h"
#include "testsupport/TempDatabase.h"
#include "testsupport/TextFit.h"

#include "platform/fb/Transaction.h"
#include "platform/os/Cp1251.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    writeFile(path("tmp/upvane.log"), "Statement failed: NO_SUCH_TABLE\n");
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
    EXPECT_EQ(shell.calls()[0].target, path("tmp/upvane.log"));
    const QString log = QString::fromUtf8(readFile(path("tmp/upvane.log")));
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
        EXPECT_TRUE(readFile(path("tmp/upvane.log")).contains("NO_SUCH_TABLE"));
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

    for (const QString& mark : FailureMarkPaths(third.path(), folder()))
        blockMark(mark);
    run(third, failed + "\rБаза данных могла быть изменена частично. Причина записана в журнале обновления.\r"
                        "Восстановите базу данных из резервной копии, прежде чем выполнять обновление снова.\r\r"
                        "Отметку о неудачном обновлении записать не удалось (" +
                    FailureMarkPaths(third.path(), folder()).join(", ") + ").");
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

// A log that cannot be started anew is said in the users' words: the file,
// why, and what to do.
TEST_F(UpvaneTest, ALogThatCannotBeStartedIsSaidInRussian)
{
    ASSERT_TRUE(QDir().mkpath(path("tmp/upvane.log"))); // a folder where the log goes
    writeFile(path("upvane/tool.sh"), "#!/bin/sh\nexit 0\n", true);
    settings("ScriptTool=./tool.sh\n");
    testsupport::RecordingShell shell;
    TMainForm form(folder());
    ScriptedPrompts none;
    ASSERT_TRUE(form.LocateDatabase());
    form.bRunClick();
    const QString text = form.mInfo->toPlainText();
    EXPECT_TRUE(text.contains("Журнал обновления \"" + path("tmp/upvane.log") + "\" не удалось начать заново: ошибка "))
        << text.toStdString();
    EXPECT_TRUE(text.contains("освободите место на диске или дайте права на запись")) << text.toStdString();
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
    const QString args = QStringList{"-s", path("upvane/update.sql"), "-l", path("tmp/upvane.log"), "-d",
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
    }
}

TEST(Upvane, BuiltInToolCommand)
{
    const TToolCommand c = ScriptToolCommand({}, "/u/s.sql", "/t/l.log", "/d/x.fdb", "SYSDBA", "/u/");
    EXPECT_EQ(c.program, "isql-fb");
    EXPECT_EQ(c.arguments, (QStringList{"-q", "-b", "-e", "-m", "-ch", "WIN1251", "-i", "/u/s.sql", "-o", "/t/l.log",
                                        "/d/x.fdb"}));
}
