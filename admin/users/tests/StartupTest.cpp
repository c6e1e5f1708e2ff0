// The start-up sequence: the archive decision and names, the refusals of the
// sequence, the level and caption of the base, backups and the archive lock.

#include "AdmTestSupport.h"

#include "admin/users/Actions.h"
#include "admin/users/MainData.h"
#include "common/mFuncs.h"
#include "testsupport/EnvGuard.h"
#include "testsupport/FakeDrive.h"
#include "testsupport/ScriptedPrompts.h"
#include "testsupport/TempDatabase.h"

#include "platform/fb/Error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using admtest::AdmTest;
using admtest::EnvironmentDatabase;
using os::ModalResult;

namespace {

// Calls the decision with plain values, so neither a database nor the clock is involved. Each row
// of the table changes one condition or sits on one side of the limit.
TEST(AutoArchive, DueDecision)
{
    struct Case
    {
        const char* what;
        int period;
        bool byEngineer;
        int user;
        bool debug;
        const char* program;
        bool oldYears;
        // The date of the last archive as stored text; it may be empty or unreadable.
        const char* last;
        QDate today;
        bool due;
        // Compared only when an archive is due, so the other rows leave it empty.
        QString prefix;
    };
    // From 01.09.2010 to the 8th are exactly seven days, which reaches a period of 7; to the 7th
    // are six, which does not.
    const QDate sep8(2010, 9, 8), sep7(2010, 9, 7);
    // An empty date alone makes an archive due, as the engineer's row shows, so the rows with an
    // empty date and no archive prove that their own condition stops it. 31.02.2010 counts as no
    // date at all, while 1.9.2010 must be read as a date: otherwise it would be due as well.
    const Case cases[] = {
        {"seven days on", 7, false, 3, false, "Dessary", false, "01.09.2010", sep8, true, maindata::ArchiveOutdatedText},
        {"six days on", 7, false, 3, false, "Dessary", false, "01.09.2010", sep7, false, {}},
        {"period 0", 0, false, 0, false, "Dessary", false, "", sep8, false, {}},
        {"by engineer, another user", 7, true, 3, false, "Dessary", false, "", sep8, false, {}},
        {"by engineer, the engineer", 7, true, 0, false, "Dessary", false, "", sep8, true, maindata::NoArchiveInfoText},
        {"debug", 7, false, 0, true, "Dessary", false, "", sep8, false, {}},
        {"old years", 7, false, 0, false, "Dessary", true, "", sep8, false, {}},
        {"the user manager", 7, false, 0, false, "corrant", false, "", sep8, false, {}},
        {"not a date", 7, false, 0, false, "Dessary", false, "31.02.2010", sep7, true, maindata::NoArchiveInfoText},
        {"one-digit day", 7, false, 0, false, "Dessary", false, "1.9.2010", sep7, false, {}},
    };
    for (const Case& c : cases) {
        // Adds the name of the row to a failure message, as the checks below are the same lines
        // for all rows.
        SCOPED_TRACE(c.what);
        const TAutoArcDue due = AutoArchiveDue(c.period, c.byEngineer, c.user, c.debug, c.program, c.oldYears,
                                               c.last, c.today);
        EXPECT_EQ(due.due, c.due);
        if (c.due) {
            EXPECT_EQ(due.prefix, c.prefix);
        }
    }
}

// Both kinds of path are taken apart the same way wherever the test runs, since the path belongs
// to the server and not to this machine.
TEST(AutoArchive, NamesAndFolders)
{
    const QDate day(2011, 3, 15);
    EXPECT_EQ(AutoArchiveName("D:\\Data\\ORRERY.FDB", day), "ORRERY_auto_20110315.fbk");
    // The folder keeps its closing separator, so a file name can be appended as it is.
    EXPECT_EQ(ServerFolderOf("D:\\Data\\ORRERY.FDB"), "D:\\Data\\");
    EXPECT_EQ(AutoArchiveName("/var/lib/orrery/orrery.fdb", day), "orrery_auto_20110315.fbk");
    // Only the last extension is dropped: base.v2.fdb gives base.v2. The server prefix stays out
    // of the name but is kept in the folder below.
    EXPECT_EQ(AutoArchiveName("server:/var/lib/orrery/base.v2.fdb", day), "base.v2_auto_20110315.fbk");
    EXPECT_EQ(ServerFolderOf("server:/var/lib/orrery/orrery.fdb"), "server:/var/lib/orrery/");
}

// A start-up against a database of the test: "/DBName" points the connection
// there and the system folder is a temporary one.
class StartupTest : public ::testing::Test
{
protected:
    // The program's state is global, so it is cleared before the test as well as after it,
    // whatever an earlier test has left.
    StartupTest() : sysDir("KESTROVA_SYSDIR", QDir(tmp.path()).absolutePath().toUtf8())
    {
        ResetAdmState();
        FreeAdmProgram();
    }
    ~StartupTest() override
    {
        // A start may leave the data module behind even when it is refused, so it is freed here
        // regardless of the outcome.
        FreeAdmProgram();
        ResetAdmState();
    }
    QStringList dbName(const QString& path) { return {"/DBName=" + path}; }

    // Declared before sysDir, whose initializer needs the path; in reverse order the folder also
    // outlasts the guard of the variable.
    QTemporaryDir tmp;
    testsupport::EnvGuard sysDir;
};

TEST_F(StartupTest, RefusesASmallSystemDisk)
{
    EnvironmentDatabase db;
    ScopedCmdLineParams switches(dbName(db.path()));
    testsupport::FakeDrive drive;
    // The system folder of the fixture gets 5 MB, half of the 10 MB that the message demands.
    drive.mount(tmp.path(), 5 * 1048576);
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::OK, "Должно быть по крайней мере 10МБ\rсвободного места на системном диске.");
    EXPECT_FALSE(StartAdmProgram("Corrant", true));
    EXPECT_EQ(dmMain, nullptr);

    // A disk that cannot be asked passes.
    drive.setNotReady(tmp.path(), true);
    EXPECT_TRUE(HasFreeDiskRoom(10));
}

TEST_F(StartupTest, RefusesADatabaseThatIsNoEnvironmentDatabase)
{
    // A sound database that can be opened, so the refusal comes from what it contains and not from
    // a failed connection.
    testsupport::TempDatabase other("CREATE TABLE PREFERENCES (USERID INTEGER);");
    ScopedCmdLineParams switches(dbName(other.path()));
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::OK, other.path() + "\r\rПодключенная база не является базой данных\rOrrery.");
    EXPECT_FALSE(StartAdmProgram("Corrant", true));
    EXPECT_EQ(dmMain, nullptr);
}

TEST_F(StartupTest, RefusesAUserWithoutRightsAndAnOldBuild)
{
    EnvironmentDatabase db;
    // The user exists in UserDict, so it is the missing right that stops him and not an unknown
    // id.
    db.exec("INSERT INTO UserDict (UserID, UserName) VALUES (7, 'Учитель')");
    {
        // No PROGRESID row: only the accounts 0 and -1 may start the program.
        ScopedCmdLineParams switches(QStringList{"/DBName=" + db.path(), "/User=7"});
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK, "Доступ запрещен.");
        EXPECT_FALSE(StartAdmProgram("Corrant", false));
        EXPECT_EQ(dmMain, nullptr);
        EXPECT_EQ(AdmActionSet, nullptr);
    }

    // A test binary has no version marker: its build is 0.
    db.exec("INSERT INTO Preferences (UserID, KeyStr, ValueInt) VALUES (0, 'COMMON.CORRANT.MINBUILD', 1)");
    // Without the /User switch the start runs as account 0, which passes the check of rights and
    // gets as far as the build: the demanded 1 is above the 0 of this binary.
    ScopedCmdLineParams switches(dbName(db.path()));
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::OK, "Для работы с текущей версией базы\rтребуется сборка программы 1 или более поздняя.");
    EXPECT_FALSE(StartAdmProgram("Corrant", true));
    EXPECT_NE(dmMain, nullptr); // kept after this refusal
}

// The counterpart of the refusals: stored preferences and switches must both arrive in the global
// state after one successful start.
TEST_F(StartupTest, AFullStart)
{
    EnvironmentDatabase db;
    db.exec("INSERT INTO Preferences (UserID, KeyStr, ValueStr) VALUES (0, 'COMMON.BASETYPE', 'tradeschool')");
    db.exec("INSERT INTO Preferences (UserID, KeyStr, ValueStr) VALUES (0, 'COMMON.BASECAPT', 'Лицей')");
    ScopedCmdLineParams switches(QStringList{"/DBName=" + db.path(), "/OnlyMovement"});
    // No answer is prepared, because a regular start shows no box.
    testsupport::ScriptedPrompts none;
    ASSERT_TRUE(StartAdmProgram("Corrant", true));
    ASSERT_NE(dmMain, nullptr);
    EXPECT_TRUE(dmMain->dbSchool.isConnected());
    EXPECT_EQ(Adm.ProgramID, "Corrant");
    // No /User switch is given, so the start falls to account 0.
    EXPECT_EQ(Adm.CurrentUserID, 0);
    EXPECT_TRUE(Adm.HasProgramAccess);
    EXPECT_TRUE(Adm.IsTradeSchool);
    EXPECT_TRUE(Adm.OnlyMovementMode);
    EXPECT_FALSE(Adm.RegulationMode);
    EXPECT_EQ(Adm.BaseCaption, "Лицей");
    EXPECT_EQ(dmMain->BaseCountry, "BY");
    EXPECT_TRUE(IsSchoolLevel());
}

// Works on the data module that AdmTest provides and opens its database again with other switches,
// without running the whole start-up sequence.
class BaseTest : public AdmTest
{
protected:
    // OpenDatabase of the module with these switches; no box expected.
    void open(QStringList switches)
    {
        // The level and the caption are worked out while opening, so the old connection has to go
        // before changes made by the test can show.
        dm->dbSchool.disconnect();
        switches << "/DBName=" + db.path();
        // The switches must be in place before InitProgramSettings and stay until OpenDatabase has
        // returned; they end with this function.
        ScopedCmdLineParams params(switches);
        InitProgramSettings();
        testsupport::ScriptedPrompts none;
        ASSERT_TRUE(dm->OpenDatabase(true));
    }
};

// Goes through the sources of both values in steps, each open() building on the tables and
// preferences added before it.
TEST_F(BaseTest, LevelAndCaption)
{
    const QString suffix = " (" + db.path() + ")";
    open({});
    EXPECT_EQ(dm->BaseLevel, "SCHOOL");
    // With neither a switch nor a stored caption, the path in brackets is all that is left.
    EXPECT_EQ(Adm.BaseCaption, suffix);

    // The table PERSDICT alone does not make a district base; the column OLDID added further down
    // does.
    db.exec("CREATE TABLE PERSDICT (PERSID INTEGER)");
    open({"/Capt=Школа", "/Debug"});
    EXPECT_EQ(dm->BaseLevel, "SCHOOL");
    // A caption from the switch is used as given: even /Debug does not append the path to it.
    EXPECT_EQ(Adm.BaseCaption, "Школа");

    db.exec("ALTER TABLE PERSDICT ADD OLDID INTEGER");
    db.exec("INSERT INTO Preferences (UserID, KeyStr, ValueStr) VALUES (0, 'COMMON.BASECAPT', ' Гимназия ')");
    open({});
    EXPECT_EQ(dm->BaseLevel, "DISTRICT");
    EXPECT_FALSE(IsSchoolLevel());
    // The stored caption keeps its outer spaces in a normal run. With /Debug it is trimmed and the
    // path follows.
    EXPECT_EQ(Adm.BaseCaption, " Гимназия ");
    open({"/Debug"});
    EXPECT_EQ(Adm.BaseCaption, "Гимназия" + suffix);

    // A stored level goes before the one found from the tables, and lower case is accepted: OLDID
    // is still there, yet the result is SCHOOL.
    db.exec("INSERT INTO Preferences (UserID, KeyStr, ValueStr) VALUES (0, 'COMMON.BASELEVEL', 'school')");
    open({});
    EXPECT_EQ(dm->BaseLevel, "SCHOOL");
}

TEST_F(BaseTest, ArchiveBackupAndTestRestore)
{
    // The user manager itself is exempt from automatic archives, so the module has to pass for
    // another program.
    Adm.ProgramID = "Dessary";
    dm->setStrPref("Common", "AutoArcDate", "01.09.2010", false);
    // The name carries the date of the server, as the archive is made there.
    const QString name = AutoArchiveName(db.path(), dm->ServerToday());
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::No, "Автоматически созданный архив устарел.\rСоздать новый архив (" + name + ")?");
        // Declining does not stop the start. The old date stays, so the archive remains outdated
        // and the second call asks again.
        EXPECT_TRUE(dm->CheckAutoArchive());
    }
    EXPECT_EQ(dm->getStrPref("Common", "AutoArcDate", "", false), "01.09.2010");
    // The start mark must not be left behind by a declined archive.
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM Preferences WHERE KeyStr = 'COMMON.AUTOARCSTART'"), "0");

    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::Yes, name);
        prompts.answerMessage(ModalResult::Yes, "Проверить созданный архив?");
        EXPECT_TRUE(dm->CheckAutoArchive());
    }
    // The archive is given by name only and lands beside the database. The restored test database
    // is kept as well, and the last step of this test relies on it.
    EXPECT_TRUE(QFile::exists(QDir(db.dir()).filePath(name)));
    EXPECT_TRUE(QFile::exists(QDir(db.dir()).filePath("auto_vorn_test.fdb")));
    // Written in the same day.month.year form that AutoArchiveDue reads back.
    EXPECT_EQ(dm->getStrPref("Common", "AutoArcDate", "", false), dm->ServerToday().toString("dd.MM.yyyy"));

    // A restore over a file that must not be replaced fails with the Part's box.
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::OK, "База данных не создана.\r\r");
    EXPECT_FALSE(RestoreBackup(dm->dbSchool, name, "auto_vorn_test.fdb", {}, false));
}

// The archive is a real one made by BackupDatabase and then damaged, so the test restore starts on
// a valid beginning and fails on the way.
TEST_F(BaseTest, AnArchiveCutShortFailsItsTestRestore)
{
    const QString name = AutoArchiveName(db.path(), dm->ServerToday());
    {
        testsupport::ScriptedPrompts none;
        ASSERT_TRUE(BackupDatabase(dm->dbSchool, name));
    }
    // The copy on the server breaks off halfway.
    QFile file(QDir(db.dir()).filePath(name));
    // Half the size keeps the header but loses the end of the data.
    ASSERT_TRUE(file.resize(file.size() / 2));

    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::Yes, "Проверить созданный архив?");
    prompts.answerMessage(ModalResult::OK, "База данных не создана.\r\r");
    EXPECT_FALSE(dm->TestArchive(name));
    // Exactly the question and the failure: no further box may report success or ask again.
    EXPECT_EQ(prompts.shown().size(), 2);
    // The half-restored database must be removed, or it would remain beside the real one.
    EXPECT_FALSE(QFile::exists(QDir(db.dir()).filePath("auto_vorn_test.fdb")));
}

// The test restore of an archive that defines a shadow makes the test
// database alone.
TEST_F(BaseTest, AnArchivesTestRestoreMakesNoShadow)
{
    const QString name = AutoArchiveName(db.path(), dm->ServerToday());
    QTemporaryDir elsewhere;
    const QString shadow = elsewhere.filePath("shadow.shd");
    // Written straight to the place where a backup of this base would lie, so TestArchive finds it
    // by its name alone.
    testsupport::writeShadowedBackup(QDir(db.dir()).filePath(name), shadow);
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::Yes, "Проверить созданный архив?");
        EXPECT_TRUE(dm->TestArchive(name));
    }
    // The shadow would go to a folder of its own, so a file appearing there can only come from the
    // restore.
    EXPECT_FALSE(QFile::exists(shadow));
    fb::ConnectParams params;
    params.databaseName = QDir(db.dir()).filePath("auto_vorn_test.fdb");
    fb::Database restored(params);
    restored.connect();
    // A missing file is not enough: the restored database itself must no longer define a shadow.
    EXPECT_EQ(testsupport::shadowFileCount(restored), 0);
}

// The test restore of an archive whose database would write into another
// database at every connect refuses it in words and leaves the other
// database as it was.
TEST_F(BaseTest, AnArchivesTestRestoreRefusesCodeReachingAnotherDatabase)
{
    const QString name = AutoArchiveName(db.path(), dm->ServerToday());
    testsupport::TempDatabase victim("CREATE TABLE VICTIM (ID INTEGER);");
    testsupport::writeBackupReachingOut(QDir(db.dir()).filePath(name), victim.path());
    // Counted after the backup has been written, so that anything its making did to the other
    // database stays out of the comparison.
    const int before = testsupport::victimRows(victim.path());
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::Yes, "Проверить созданный архив?");
        prompts.answerMessage(ModalResult::OK, "База данных из этой резервной копии не восстановлена");
        EXPECT_FALSE(dm->TestArchive(name));
        // The question and the refusal are the only boxes.
        EXPECT_EQ(prompts.shown().size(), 2);
    }
    // The refused database must not stay on disk, where a later connect could run its code.
    EXPECT_FALSE(QFile::exists(QDir(db.dir()).filePath("auto_vorn_test.fdb")));
    EXPECT_EQ(testsupport::victimRows(victim.path()), before);
}

TEST_F(BaseTest, AnotherProgramsArchiveLetsTheStartPass)
{
    Adm.ProgramID = "Dessary";
    // A second connection plays the other program, since the conflict has to come from a
    // transaction outside the module.
    auto other = attach();
    fb::TransactionOptions noWait = fb::TransactionOptions::readCommitted();
    // Without waiting, a conflict is reported at once instead of blocking the test.
    noWait.wait = false;
    fb::Transaction archiving(*other, noWait);
    archiving.start();
    // The row stays uncommitted, so a query of the module cannot see it; only an attempt to write
    // the same mark runs into it.
    archiving.execute("insert into Preferences (UserID, KeyStr) values (0, 'COMMON.AUTOARCSTART')");

    testsupport::ScriptedPrompts none;
    // The start goes on without a question and without an archive of its own.
    EXPECT_TRUE(dm->CheckAutoArchive());
    // The module's own archive transaction must be finished too, or it would stay open for the
    // rest of the session.
    EXPECT_FALSE(dm->tAutoArc.isActive());
    archiving.rollback();
}

} // namespace
