/*
 * Tests the import program from finding its database folder, through start-up, to the catalogue
 * window and the course list. Installation lays out temporary program and system folders;
 * PellumStartupTest puts a database and settings there and calls PellumStartup, with HaltThrows
 * turning a forced end into an exception. CatalogueTest works on the ImportTest database instead
 * and adds a catalogue folder named by a command-line switch, set before a window is built.
 * Outside the death tests, answers to boxes are queued in ScriptedPrompts before the call that
 * raises them. Database results are read back through separate attachments.
 */
#include "ImportFixture.h"
#include "import/AutoImport.h"
#include "import/BaseList.h"
#include "import/PellumStartup.h"
#include "import/TestImport.h"
#include "platform/os/Application.h"

#include "cipher/Crypt.h"
#include "common/mFuncs.h"
#include "import/ExtBuilder.h"
#include "testing/db/BaseVerUpdate.h"
#include "testing/db/Data.h"
#include "testing/db/FBConnect.h"
#include "testing/db/Global.h"
#include "testing/db/UpdateSteps.h"
#include "testsupport/EnvGuard.h"
#include "testsupport/RecordingShell.h"
#include "testsupport/ScriptedPrompts.h"
#include "testsupport/TextFit.h"

#include "platform/fb/ClientLibrary.h"
#include "platform/fb/Database.h"
#include "platform/fb/SqlScript.h"
#include "platform/fb/Transaction.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QTemporaryDir>

#include <cstdio>

#include <gtest/gtest.h>

using os::ModalResult;
using testsupport::ScriptedPrompts;

namespace {

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // A fatal assertion returns from this helper only; the calling test goes on with the failure
    // recorded.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(content);
}

// FreeDataAndHalt inside a test: the handler throws instead of ending.
struct Halted
{
};

struct HaltThrows
{
    HaltThrows()
    {
        // The exception leaves PellumStartup at the point of the halt, so nothing after it runs
        // and the test can catch Halted. The destructor sets an empty handler again.
        SetFreeDataHandler([] { throw Halted{}; });
    }
    ~HaltThrows() { SetFreeDataHandler({}); }
};

// The environment database made from the creation script and brought to a
// version by the update chain.
void makeDatabase(const QString& path, int version)
{
    fb::ConnectParams p;
    p.databaseName = path;
    fb::Database::create(p, 8192, false);
    fb::Database db(p);
    db.connect();
    QFile sql(QStringLiteral(ENVIRONMENT_SQL));
    ASSERT_TRUE(sql.open(QIODevice::ReadOnly));
    fb::SqlScript::run(db, QString::fromUtf8(sql.readAll()));
    // Version 0 means the bare result of the creation script, with no update step run and no
    // question asked.
    if (version > 0) {
        ScriptedPrompts yes;
        yes.answerMessage(ModalResult::Yes, "Базу данных требуется обновить.");
        // The registered steps are shared state. Clearing them before and after the run keeps this
        // call's steps from joining earlier ones or staying behind for the start-up under test. If
        // the assertion below returns early, the destructor of PellumStartupTest clears them.
        FreeBaseUpdates();
        RegisterJXUpdates(version);
        fb::Transaction tr(db);
        ASSERT_TRUE(RunBaseUpdates(0, tr));
        FreeBaseUpdates();
    }
}

QString value(const QString& path, const QString& sql)
{
    fb::ConnectParams p;
    p.databaseName = path;
    fb::Database db(p);
    db.connect();
    fb::Transaction tr(db);
    fb::TransactionGuard guard(tr);
    const auto v = tr.queryOptionalValue(sql);
    // A query without a row gives a null QString, so a comparison with an expected text such as
    // "20" fails instead of throwing.
    return v ? v->toString() : QString();
}

// Prints every box to stderr, where a death test reads it.
// A program folder, a system folder and their settings files.
class Installation
{
public:
    Installation()
        : sysDir("KESTROVA_SYSDIR", dir.filePath("sys").toLocal8Bit())
    {
        QDir(dir.path()).mkpath("sys");
        QDir(dir.path()).mkpath("inst/prog");
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    QString program() const { return path("inst/prog"); }
    void orrInfo(const QByteArray& content) const { writeFile(path("sys/OrrInfo.ini"), content); }
    void settings(const QString& folder, const QString& dbPath, const QString& name = "ORRERY.INI") const
    {
        // The name is written in the letter case given, which matters on a case-sensitive file
        // system: the location table passes orrery.ini and Orrery.ini to show that those are found
        // too.
        writeFile(folder + u'/' + name, "[Common]\nDBName=" + dbPath.toLocal8Bit() + "\n");
    }

    // Must stay declared before sysDir, whose initializer takes a path inside this folder.
    QTemporaryDir dir;
    testsupport::EnvGuard sysDir;
};

} // namespace

// ---------------------------------------------------------------------------
// Finding the database folder

TEST(PellumLocation, Table)
{
    // One row of the location table: setUp writes the files, the rest is the expected outcome.
    // folder and settings are not compared when found is false.
    struct Case
    {
        const char* name;
        std::function<void(const Installation&)> setUp;
        bool found;
        QString folder;   // relative to the installation's temporary folder
        QString settings; // GetOrreryIniPath of the folder, relative too
    };
    const QByteArray server = "[Orrery]\nServerPath=%1\n";
    // The rows follow the order of the search: the program's folder, its parent, ServerPath, the
    // JX path, the teacher path. The folder and the settings file may lie apart: with Orrery.ini
    // only in inst, the folder is still inst/prog while the settings path is inst/Orrery.ini.
    const std::vector<Case> cases = {
        {"BesideTheProgramOrrInfoUnread",
         [](const Installation& i) {
             i.settings(i.program(), "x.fdb", "orrery.ini");
             // Names a second place, srv, so that the expected inst/prog shows the settings beside
             // the program winning over it.
             i.orrInfo("[Orrery]\nServerPath=" + i.path("srv").toLocal8Bit() + "\n");
         },
         true, "inst/prog", "inst/prog/orrery.ini"},
        {"OnlyInTheParentFolder", [](const Installation& i) { i.settings(i.path("inst"), "x.fdb", "Orrery.ini"); },
         true, "inst/prog", "inst/Orrery.ini"},
        {"ServerPathInItsSrvPart",
         [](const Installation& i) {
             i.orrInfo("[Orrery]\nServerPath=" + i.path("srv").toLocal8Bit() + "\n");
             i.settings(i.path("srv/SrvPart"), "x.fdb");
         },
         true, "srv/SrvPart", "srv/SrvPart/ORRERY.INI"},
        {"ServerPathItself",
         [](const Installation& i) {
             // The path ends in a slash here, unlike in the other rows, and must lead to the same
             // folder.
             i.orrInfo("[Orrery]\nServerPath=" + i.path("srv").toLocal8Bit() + "/\n");
             i.settings(i.path("srv"), "x.fdb");
             // SrvPart exists but holds no settings. It is still the folder returned, and the
             // settings are taken from its parent, srv.
             QDir().mkpath(i.path("srv/SrvPart"));
         },
         true, "srv/SrvPart", "srv/ORRERY.INI"},
        {"ServerPathWithoutSettingsNamesThePathItself",
         [](const Installation& i) {
             // No settings file is written at all, yet the search succeeds: an existing ServerPath
             // folder is enough, and the settings path is the place where the file would be,
             // srv/ORRERY.INI.
             i.orrInfo("[Orrery]\nServerPath=" + i.path("srv").toLocal8Bit() + "\n");
             QDir().mkpath(i.path("srv/SrvPart"));
         },
         true, "srv/SrvPart", "srv/ORRERY.INI"},
        {"EmptyServerPathThenJX",
         [](const Installation& i) {
             // An empty ServerPath counts as none. Both other paths are given, so the result jx
             // also shows that JX goes before teacher.
             i.orrInfo("[Orrery]\nServerPath=\n[Orrery_JX]\nPath=" + i.path("jx").toLocal8Bit() +
                       "\n[Orrery_teacher]\nPath=" + i.path("teacher").toLocal8Bit() + "\n");
             i.settings(i.path("jx"), "x.fdb");
         },
         true, "jx", "jx/ORRERY.INI"},
        {"TeacherOnlyWithoutJX",
         [](const Installation& i) {
             // The JX path is present but empty, which lets the search go on to teacher.
             i.orrInfo("[Orrery_JX]\nPath=\n[Orrery_teacher]\nPath=" + i.path("teacher").toLocal8Bit() + "\n");
             i.settings(i.path("teacher"), "x.fdb");
         },
         true, "teacher", "teacher/ORRERY.INI"},
        {"NothingKnown", [](const Installation&) {}, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder tree for each row, so that files of one row cannot satisfy the next.
        Installation inst;
        c.setUp(inst);
        QString folder;
        ASSERT_EQ(FindDatabaseFolder(inst.program(), folder), c.found);
        if (!c.found)
            continue;
        // cleanPath drops doubled and trailing slashes and resolves "..", so the comparison is
        // about the place and not its spelling.
        EXPECT_EQ(QDir::cleanPath(folder), inst.path(c.folder));
        EXPECT_EQ(QDir::cleanPath(GetOrreryIniPath(folder)), inst.path(c.settings));
    }
}

// ---------------------------------------------------------------------------
// The start-up function

class PellumStartupTest : public ::testing::Test
{
protected:
    ~PellumStartupTest() override
    {
        // The window goes first, while the data module still exists, and both go before inst
        // removes the folder with the database file.
        app.form.reset();
        app.dm.reset();
        FreeBaseUpdates();
    }
    QString database() const { return inst.path("db/orrery.fdb"); }
    // Changes the database behind the program's back, committed before PellumStartup opens it.
    void exec(const QString& sql) const
    {
        fb::ConnectParams p;
        p.databaseName = database();
        fb::Database db(p);
        db.connect();
        fb::Transaction tr(db);
        fb::TransactionGuard guard(tr);
        tr.execute(sql);
        guard.commit();
    }
    void prepare(int version)
    {
        QDir().mkpath(inst.path("db"));
        // The last version is copied from the ready template; any other number is built by running
        // the creation script and the update steps up to it.
        if (version == PellumLastUpdate)
            ASSERT_TRUE(QFile::copy(QStringLiteral(PELLUMDB_TEMPLATE), database()));
        else
            makeDatabase(database(), version);
        QFile::setPermissions(database(), QFile::ReadOwner | QFile::WriteOwner);
        // Written beside the program, the first place searched, so PellumStartup finds this
        // database from inst.program() alone.
        inst.settings(inst.program(), database());
    }

    // Declared first and so destroyed last: the temporary folder outlives app, and halt still
    // stands while app is being destroyed.
    Installation inst;
    HaltThrows halt;
    TPellum app;
};

TEST_F(PellumStartupTest, NoDatabaseFoundShowsTheMessageAndEnds)
{
    ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::OK, pellum::NoDatabaseText + "\r\r" + pellum::InstallText);
    EXPECT_THROW(PellumStartup(app, inst.program()), Halted);
    // No data module was made, so the halt came before any attempt to connect.
    EXPECT_EQ(app.dm, nullptr);
}

TEST_F(PellumStartupTest, DatabaseWithoutAnswerHintEndsBeforeAnyUpdate)
{
    prepare(0);
    // Start-up takes the missing column as the sign of a database without the needed structure.
    exec("ALTER TABLE JX_QUESTION DROP ANSWERHINT");
    ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::OK, pellum::NoMetadataText);
    EXPECT_THROW(PellumStartup(app, inst.program()), Halted);
    // RDB$RELATIONS is Firebird's own list of tables. The creation script does not make
    // JX_ZUNLINK, so a count of 0 shows that the update steps which would add it did not run.
    EXPECT_EQ(value(database(), "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'JX_ZUNLINK'"), "0");
}

TEST_F(PellumStartupTest, VersionTwentyIsUpdatedToThirtyTwoAndTheWindowShows)
{
    // makeDatabase answers its own update question on the way to version 20; the Yes queued below
    // is for the second update, from 20 to 32, inside PellumStartup.
    prepare(20);
    ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::Yes, "Базу данных требуется обновить.");
    EXPECT_EQ(PellumStartup(app, inst.program()), 0);
    ASSERT_NE(app.form, nullptr);
    EXPECT_TRUE(app.form->isVisible());
    EXPECT_EQ(app.form->windowTitle(), PellumTitle + " - " + database());
    // The title is the boxes' caption; as Qt's display name it would be
    // appended to every window's title a second time.
    EXPECT_EQ(os::applicationTitle(), PellumTitle);
    EXPECT_NE(QGuiApplication::applicationDisplayName(), PellumTitle);
    // Centred on the desktop, every button as wide as its caption needs.
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // manhattanLength adds both offsets, so being 4 pixels off across and 6 down just passes.
    EXPECT_LE((app.form->frameGeometry().center() - centre).manhattanLength(), 10); // the frame, as placed before it was known
    for (const QPushButton* b : app.form->findChildren<QPushButton*>())
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
    EXPECT_EQ(value(database(), "SELECT VALUESTR FROM PREFERENCES WHERE KEYSTR = 'JX.BASEVERSION'"), "32");
    // Step 33 is the testing client's.
    EXPECT_EQ(value(database(), "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'JX_SUBJECT'"), "0");
}

TEST_F(PellumStartupTest, FailingStepShowsTheStatementOnce)
{
    prepare(20);
    // A table of this name makes the update's own CREATE TABLE JX_LESSON fail partway through the
    // chain.
    exec("CREATE TABLE JX_LESSON (X INTEGER)");
    ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::Yes, "Базу данных требуется обновить.");
    prompts.answerMessage(ModalResult::OK, "Команда обновления не выполнена.");
    EXPECT_THROW(PellumStartup(app, inst.program()), Halted);
    EXPECT_EQ(prompts.messageTexts().size(), 2);
    // The last box is the failure. Its details must hold the failed statement once, not repeated
    // by each layer that passes the error on.
    const QString details = prompts.shown().last().message.details;
    EXPECT_EQ(details.count(QStringLiteral("CREATE TABLE JX_LESSON (")), 1) << details.toStdString();
    // The failed run leaves the recorded version where it was.
    EXPECT_EQ(value(database(), "SELECT VALUESTR FROM PREFERENCES WHERE KEYSTR = 'JX.BASEVERSION'"), "20");
}

TEST_F(PellumStartupTest, DBNameSwitchReplacesTheDatabase)
{
    prepare(32);
    // Overwrites the settings from prepare with a file that does not exist, so start-up can
    // succeed only if the switch wins.
    inst.settings(inst.program(), inst.path("db/elsewhere.fdb"));
    ScopedCmdLineParams switches({"/DBName=" + database()});
    ScriptedPrompts none;
    EXPECT_EQ(PellumStartup(app, inst.program()), 0);
    EXPECT_EQ(app.dm->dbStat.databaseName(), database());
}

TEST(PellumStartupDeathTest, MissingClientLibraryShowsItsName)
{
    // In the threadsafe style the child process runs the test binary anew, so the child does not
    // inherit threads that Qt or the database client may have started.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The whole set-up runs in the child, so the changed library name does not reach other tests.
    // HaltThrows is left out on purpose, because the process must really end. Exit code 3 marks a
    // PellumStartup that returned, which neither death test accepts.
    EXPECT_EXIT(
        {
            Installation inst;
            inst.settings(inst.program(), "x.fdb");
            fb::ClientLibrary::setLibraryName(QStringLiteral("libkestrova-no-such-client.so.9"));
            testsupport::PrintingPrompts prompts;
            TPellum app;
            PellumStartup(app, inst.program());
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "BOX:Не найдена системная библиотека libfbclient\\.so\\.2\\.");
}

// A database that does not open, and the answer "Нет" to trying again: the
// program ends with exit code 1, having said which file and why.
TEST(PellumStartupDeathTest, ADatabaseThatDoesNotOpenEndsWithCodeOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The folder "missing" is never made, so connecting must fail. The prompts answer No to the
    // offer to try again, and the expected code is 1, where the missing library ends with 0.
    EXPECT_EXIT(
        {
            Installation inst;
            inst.settings(inst.program(), inst.path("missing/x.fdb"));
            testsupport::PrintingPrompts prompts(ModalResult::No);
            TPellum app;
            PellumStartup(app, inst.program());
            std::exit(3);
        },
        ::testing::ExitedWithCode(1), "BOX:Ошибка подключения к базе\\.\r.*missing/x\\.fdb.*Такого файла нет\\.");
}

// ---------------------------------------------------------------------------
// The catalogue window

namespace {

ExtBuilder oneCourse(const QString& name = QStringLiteral("Физика"))
{
    // The smallest course these tests need: one element and one test without questions. The name
    // goes to both, so courses made with different names arrive as separate rows of BASEDICT.
    ExtBuilder b;
    b.addZun(1, name, "Раздел", "Элемент");
    ExtBuilder::setQuestions(b.addTest(1, name, "Тест"), {});
    return b;
}

class CatalogueTest : public importtest::ImportTest
{
protected:
    // The switch's value is a plain prefix for file names, hence the closing slash. catalogue is
    // declared before switches because its path is needed here.
    CatalogueTest()
        : switches(std::make_unique<ScopedCmdLineParams>(QStringList{"/autoimportdir=" + catalogue.path() + "/"}))
    {
        ProgCode = QStringLiteral("JX");
    }
    QString cat(const QString& name) const { return catalogue.filePath(name); }
    void list(const QByteArray& content) const { writeFile(cat("list.ini"), content); }
    void course(const QString& name, const ExtBuilder& b = oneCourse()) const
    {
        QDir().mkpath(QFileInfo(cat(name)).path());
        b.writeFile(cat(name));
    }
    void pref(const QString& key, const fb::Value& intValue, const QString& strValue = {}) const
    {
        // An empty strValue is passed as a default fb::Value and not as an empty string.
        db.exec("INSERT INTO PREFERENCES (USERID, KEYSTR, VALUEINT, VALUESTR) VALUES (0, ?, ?, ?)",
                fb::Params::positional({key, intValue, strValue.isEmpty() ? fb::Value() : fb::Value(strValue)}));
    }
    static QStringList states(const TAutoImportForm& f)
    {
        QStringList result;
        for (int i = 0; i < f.lbTests->count(); ++i) {
            const QListWidgetItem* item = f.lbTests->item(i);
            // Gives "Физика:x" for a ticked entry and "Без файла:- disabled" for one that cannot
            // be chosen. The arg overload with several strings fills all places in one pass, so a
            // "%2" inside a course name would stay as it is.
            result << QStringLiteral("%1:%2%3")
                          .arg(item->text(), item->checkState() == Qt::Checked ? "x" : "-",
                               item->flags() & Qt::ItemIsEnabled ? "" : " disabled");
        }
        return result;
    }

    QTemporaryDir catalogue;
    // Held by pointer so that a test can drop this switch and set its own.
    std::unique_ptr<ScopedCmdLineParams> switches;
};

} // namespace

TEST_F(CatalogueTest, EntriesCountryAndFileNames)
{
    struct Case
    {
        const char* name;
        const char* baseCountry; // nullptr: no preference
        int maxMark;
        const char* country;
        QStringList items;
    };
    // A stored country goes before the highest mark: "by" gives BY although 5 alone would give RU.
    // Without one, 10 means BY and 5 means RU. "kz" stays KZ as the country, but its files are
    // chosen as for RU, even with 10.
    const Case cases[] = {
        {"BaseCountryInSmallLetters", "by", 5, "BY", {"Общий:x", "Русский:-", "Белорусский:x", "Без файла:-"}},
        {"OtherCodeTakesRU", "kz", 10, "KZ", {"Общий:x", "Русский:x", "Белорусский:-", "Без файла:-"}},
        {"MaxMarkTen", nullptr, 10, "BY", {"Общий:x", "Русский:-", "Белорусский:x", "Без файла:-"}},
        {"MaxMarkFive", nullptr, 5, "RU", {"Общий:x", "Русский:x", "Белорусский:-", "Без файла:-"}},
    };
    // "file" wins over "fileBY"; a "\\" path and a name in other letter case;
    // a section without a name is passed over.
    list("[a]\nname=Общий\nfile=sub\\COMMON.DAT\nfileBY=by.dat\n"
         "[b]\nname=Русский\nfileRU=ru.dat\n"
         "[c]\nname=Белорусский\nfileBY=By.Dat\n"
         "[d]\nfile=common.dat\n"
         "[e]\nname=Без файла\nfile=missing.dat\n");
    // The file names on disk are in small letters, unlike COMMON.DAT and By.Dat in the list.
    // missing.dat is not written, which is what disables the last entry.
    course("sub/common.dat");
    course("ru.dat");
    course("by.dat");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one database, so the preferences of the row before have to go first.
        db.exec("DELETE FROM PREFERENCES WHERE KEYSTR IN ('COMMON.BASECOUNTRY', 'MARKS.MAXMARK')");
        if (c.baseCountry)
            pref("COMMON.BASECOUNTRY", {}, c.baseCountry);
        pref("MARKS.MAXMARK", c.maxMark);
        TAutoImportForm form;
        EXPECT_EQ(form.CountryCode(), c.country);
        // The disabled mark is taken off here to keep the table short; the entry without a file is
        // checked for it below.
        EXPECT_EQ(states(form).replaceInStrings(" disabled", ""), c.items);
        // The result is the path as it is on disk, with the list's backslash and capitals
        // resolved.
        EXPECT_EQ(form.GetCourseFileName(form.BaseInfo(0)), cat("sub/common.dat"));
        EXPECT_FALSE(form.lbTests->item(3)->flags() & Qt::ItemIsEnabled);
    }
}

TEST_F(CatalogueTest, CatalogueEncodings)
{
    course("a.dat");
    // The same name in UTF-8 and in a single-byte encoding. The second form is not valid UTF-8, so
    // the reader can tell the two apart, and both must show as Физика.
    for (const QByteArray& name : {QStringLiteral("Физика").toUtf8(), QByteArray("\xD4\xE8\xE7\xE8\xEA\xE0")}) {
        list("[a]\nname=" + name + "\nfile=a.dat\n");
        TAutoImportForm form;
        EXPECT_EQ(states(form), QStringList{"Физика:x"});
    }
}

TEST_F(CatalogueTest, SwitchWithoutSeparatorRunsOnFromTheFolderName)
{
    // The fixture's switch is dropped before the new one is set, so the two do not overlap.
    switches.reset();
    ScopedCmdLineParams run({"/autoimportdir=" + catalogue.path() + "/cat"});
    // A decoy: list.ini is what would be read if a separator were added after the folder. With the
    // prefix ending in "cat" the files are catlist.ini and cata.dat.
    list("[a]\nname=Не тот\nfile=a.dat\n");
    writeFile(cat("catlist.ini"), "[a]\nname=Тот\nfile=a.dat\n");
    course("cata.dat");
    TAutoImportForm form;
    EXPECT_EQ(form.CatalogueFolder(), catalogue.path() + "/cat");
    EXPECT_EQ(states(form), QStringList{"Тот:x"});
}

// A course that fails has said why; the import goes on with the next one
// and ends naming the courses left out, still ticked.
TEST_F(CatalogueTest, AFailingEntryIsNamedAndTheImportGoesOn)
{
    list("[a]\nname=Первый\nfile=a.dat\n[b]\nname=Второй\nfile=b.dat\n[c]\nname=Третий\nfile=c.dat\n");
    course("a.dat");
    course("b.dat");
    // Another name than the first course, so that the real import below leaves two rows in
    // BASEDICT.
    course("c.dat", oneCourse("Химия"));
    {
        TAutoImportForm form;
        QStringList imported;
        // Stands in for the real import: it records the order of the files and breaks off at
        // b.dat, leaving the database untouched for the second half of the test.
        form.SetImporter([&](const QString& file) {
            imported << QFileInfo(file).fileName();
            if (file.endsWith("b.dat"))
                os::Abort();
        });
        ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK, "Курс «Второй» не импортирован");
        EXPECT_TRUE(form.bImport->isEnabled());
        form.aImportExecute();
        EXPECT_TRUE(prompts.allAnswered());
        EXPECT_EQ(imported, (QStringList{"a.dat", "b.dat", "c.dat"}));
        // Imported entries lose their tick and the failed one keeps it, so pressing the button
        // again would take up just that one.
        EXPECT_EQ(states(form), (QStringList{"Первый:-", "Второй:x", "Третий:-"}));
    }
    // The real importer: the second file is of a wrong format.
    writeFile(cat("b.dat"), "not a course");
    // A new window, so the entries start out ticked again.
    TAutoImportForm form;
    ScriptedPrompts prompts;
    // The answers follow the three files: a question for the first, a format error in place of the
    // question for the second, a question for the third, and then the closing box that names what
    // was left out.
    prompts.answerMessage(ModalResult::Yes, "Импортировать данные?");
    prompts.answerMessage(ModalResult::OK, "имеет неверный формат");
    prompts.answerMessage(ModalResult::Yes, "Импортировать данные?");
    prompts.answerMessage(ModalResult::OK, "Курс «Второй» не импортирован");
    form.aImportExecute();
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_EQ(states(form), (QStringList{"Первый:-", "Второй:x", "Третий:-"}));
    EXPECT_EQ(db.rows("SELECT BNAME FROM BASEDICT ORDER BY BNAME"), (QStringList{"Физика", "Химия"}));
}

TEST_F(CatalogueTest, AllImportedEndsWithTheClosingMessage)
{
    list("[a]\nname=Первый\nfile=a.dat\n");
    course("a.dat");
    TAutoImportForm form;
    ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::Yes, "Импортировать данные?");
    prompts.answerMessage(ModalResult::OK, "Операция завершена.");
    form.aImportExecute();
    // oneCourse holds a single test, hence one row.
    EXPECT_EQ(db.count("TARNEL"), 1);
    EXPECT_FALSE(form.bImport->isEnabled());
}

TEST_F(CatalogueTest, InformationOpensThroughTheShell)
{
    list("[a]\nname=Первый\nfile=a.dat\ninfo=docs\\About.TXT\n");
    // The course file a.dat is not written in this test: the information button depends on the
    // info file alone. The list's docs\About.TXT must be matched to this path in small letters.
    writeFile(cat("docs/about.txt"), "about");
    TAutoImportForm form;
    EXPECT_TRUE(form.bInfo->isEnabled());
    // Catches the request to open the file, so no viewer is started.
    testsupport::RecordingShell shell;
    form.bInfo->click();
    ASSERT_EQ(shell.calls().size(), 1);
    EXPECT_EQ(shell.calls()[0].target, cat("docs/about.txt"));
    EXPECT_TRUE(form.lVer->isHidden());
}

TEST_F(CatalogueTest, EngineerPasswordIsAskedOncePerWindow)
{
    // The password is stored encrypted with the program's key, as the check expects to read it.
    db.exec("INSERT INTO USERDICT (USERID, USERNAME, USERPASS) VALUES (0, 'admin', ?)",
            fb::Params::positional({SimpleEncryptText("Секрет", CryptProgramKey(), CryptHeaderTag)}));
    TAutoImportForm form;
    ScriptedPrompts prompts;
    // Differs from the stored password only in the case of its first letter and must be refused.
    // One call to aBasesExecute then asks again.
    prompts.answerPassword("секрет");
    prompts.answerMessage(ModalResult::OK, "Неверный пароль.");
    prompts.answerPassword("Секрет");
    // The list is modal: close it as soon as it shows.
    const auto closeList = [] {
        // Queued before aBasesExecute, which blocks while the list is open; the timer fires in the
        // list's event loop and closes it.
        QTimer::singleShot(0, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* list = qobject_cast<TBaseListForm*>(w))
                    list->reject();
        });
    };
    closeList();
    form.aBasesExecute();
    EXPECT_TRUE(form.EngineerChecked());
    closeList();
    form.aBasesExecute(); // no second question
    // Two password questions and one error box, all from the first call.
    EXPECT_EQ(prompts.shown().size(), 3);
}

TEST_F(CatalogueTest, NoStoredPasswordAsksNothingAndCancelShowsNothing)
{
    {
        TAutoImportForm form;
        ScriptedPrompts none;
        // Without a stored password the list opens at once, so it has to be closed from its own
        // event loop.
        QTimer::singleShot(0, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* list = qobject_cast<TBaseListForm*>(w))
                    list->reject();
        });
        form.aBasesExecute();
        EXPECT_TRUE(form.EngineerChecked());
    }
    db.exec("INSERT INTO USERDICT (USERID, USERNAME, USERPASS) VALUES (0, 'admin', ?)",
            fb::Params::positional({SimpleEncryptText("x", CryptProgramKey(), CryptHeaderTag)}));
    // The successful check belongs to the window before; a new one asks again, now that a password
    // is stored.
    TAutoImportForm form;
    ScriptedPrompts prompts;
    prompts.cancelPassword();
    // No closing timer is queued here: after a cancelled password the list must not open, and if
    // it did, this call would wait for someone to close it.
    form.aBasesExecute();
    EXPECT_FALSE(form.EngineerChecked());
}

TEST_F(CatalogueTest, CourseListDeletesACourseWithItsTestsAfterCountingItsResults)
{
    // A course with a positive id, which the list leaves out. The imported ones have negative ids,
    // so two rows are expected below, not three.
    db.exec("INSERT INTO BASEDICT (BID, BNAME) VALUES (7, 'Положительный')");
    list("[a]\nname=А\nfile=a.dat\n[b]\nname=Б\nfile=b.dat\n");
    course("a.dat", oneCourse("Химия"));
    course("b.dat", oneCourse("Биология"));
    {
        ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::Yes, "Импортировать данные?");
        prompts.answerMessage(ModalResult::Yes, "Импортировать данные?");
        prompts.answerMessage(ModalResult::OK, "Операция завершена.");
        TAutoImportForm form;
        form.aImportExecute();
    }
    // Biology's results: two attempts of two pupils at its test, and a third
    // pupil's running result in one of its units; Chemistry's attempt stays.
    db.exec("INSERT INTO FORMDICT (FORMCODE, FORMNAME) VALUES (1, '5А')");
    // Three pupils, so that the number of pupils can differ from the number of attempts in the
    // question.
    for (const int pupil : {1, 2, 3})
        db.exec("INSERT INTO SCBOYDIC (SCBOYCODE, FORM, FIRSTNAME) VALUES (?, 1, 'Ученик')",
                fb::Params::positional({pupil}));
    // Each course has one test, so BASEID + 1000 is a unique key; a BASEID of -1 gives 999.
    db.exec("INSERT INTO TESTS (TID, TNAME, TBASEID) SELECT BASEID + 1000, TNAME, BASEID FROM TARNEL");
    // Pairs pupils 1 and 2 with the Biology test, which gives the attempts 11 and 12.
    db.exec("INSERT INTO TESTINFO (TIID, TIUSERID, TITESTID) SELECT 10 + P.SCBOYCODE, P.SCBOYCODE, T.TID "
            "FROM SCBOYDIC P, TESTS T JOIN BASEDICT B ON B.BID = T.TBASEID WHERE B.BNAME = 'Биология' AND P.SCBOYCODE < 3");
    db.exec("INSERT INTO TESTINFO (TIID, TIUSERID, TITESTID) SELECT 20, 1, T.TID "
            "FROM TESTS T JOIN BASEDICT B ON B.BID = T.TBASEID WHERE B.BNAME = 'Химия'");
    // Pupil 3 has no attempt, only a result in a unit of Biology, reached through the unit's
    // topic.
    db.exec("INSERT INTO ZUNRESULT (ZRUSERID, ZRZUNID, ZRPERCENT) SELECT 3, Z.ZID, 50 FROM ZUNDICT Z "
            "JOIN TOPICDICT T ON T.TID = Z.ZTOPICID JOIN BASEDICT B ON B.BID = T.TBASEID WHERE B.BNAME = 'Биология'");
    // Two attempts, 11 and 12, but three pupils: 1 and 2 from the attempts and 3 from the unit
    // result.
    const QString question = "Вместе с курсом «Биология» будут удалены и результаты: 2 попытки 3 учащихся.\nВы уверены?";

    TBaseListForm list;
    ASSERT_EQ(list.gBase->rowCount(), 2);
    EXPECT_EQ(list.gBase->item(0, 0)->text(), "Биология");
    for (const int id : list.Ids())
        EXPECT_LT(id, 0);
    list.gBase->setCurrentCell(0, 0);
    {
        ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::No, question);
        list.bDelete->click();
        EXPECT_EQ(prompts.messageTexts(), QStringList{question});
        // Answering No deletes nothing: attempts 11, 12 and 20 are still there.
        EXPECT_EQ(db.value("SELECT COUNT(*) FROM TESTINFO"), "3");
        prompts.answerMessage(ModalResult::Yes, question);
        list.bDelete->click();
    }
    ASSERT_EQ(list.gBase->rowCount(), 1);
    EXPECT_EQ(list.gBase->item(0, 0)->text(), "Химия");
    EXPECT_EQ(db.rows("SELECT B.BNAME FROM TARNEL T JOIN BASEDICT B ON B.BID = T.BASEID"), QStringList{"Химия"});
    // The question counted what went.
    EXPECT_EQ(db.rows("SELECT TIID FROM TESTINFO"), QStringList{"20"});
    EXPECT_EQ(db.count("ZUNRESULT"), 0);
    {
        // A course without results is asked about as before.
        ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::No, "Вы уверены?");
        // Takes away Chemistry's only attempt while the list is already open, so the counts must
        // be read at the click and not when the window was built.
        db.exec("DELETE FROM TESTINFO");
        list.bDelete->click();
        EXPECT_EQ(prompts.messageTexts(), QStringList{"Вы уверены?"});
    }
}

// The question's counts in their Russian forms.
TEST(CourseDeleteQuestion, CountsTakeTheirRussianForms)
{
    // The word for attempts follows the last digit except after 11 to 14: 21 takes the form of 1,
    // but 112 takes that of 5. The word for pupils has two forms, one for 1 and 21 and one for the
    // other numbers here. With no attempts, that part is left out.
    const struct
    {
        qint64 attempts, pupils;
        const char* counts;
    } cases[] = {
        {1, 1, "1 попытка 1 учащегося"},   {4, 2, "4 попытки 2 учащихся"},   {5, 5, "5 попыток 5 учащихся"},
        {11, 11, "11 попыток 11 учащихся"}, {21, 21, "21 попытка 21 учащегося"}, {112, 102, "112 попыток 102 учащихся"},
        {0, 1, "1 учащегося"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TBaseListForm::DeleteQuestion("Химия", c.attempts, c.pupils),
                  QStringLiteral("Вместе с курсом «Химия» будут удалены и результаты: %1.\nВы уверены?")
                      .arg(QString::fromUtf8(c.counts)));
    // With both counts at zero the sentence about results goes and the plain question remains.
    EXPECT_EQ(TBaseListForm::DeleteQuestion("Химия", 0, 0), "Вы уверены?");
}

// The catalogue window and the course list at their opening size fit the
// screen and show their texts whole, the list under a Russian heading: the
// walk runs on a 1024x768 and an 800x600 screen
// ("<screen>:PellumWindowsWalk.…"), each with the desktop font at 9 and at
// 11 points.
class PellumWindowsWalk : public CatalogueTest
{
};

TEST_F(PellumWindowsWalk, TheWindowsFitTheScreenAndShowTheirTextsWhole)
{
    list("[a]\nname=Природоведение. Тесты по курсу\nfile=a.dat\n");
    course("a.dat", oneCourse("Природоведение"));
    // A negative id, because the course list does not show positive ones.
    db.exec("INSERT INTO BASEDICT (BID, BNAME) VALUES (-5, 'Природоведение')");
    for (const int points : textfit::kDesktopFontPoints) {
        SCOPED_TRACE(testing::Message() << textfit::screenName().toStdString() << ", font " << points << " pt");
        // Set before the windows are built, so that they take their sizes from this font, and
        // still in force when they are destroyed at the end of the round.
        const textfit::DesktopFont font(points);
        TAutoImportForm form;
        form.show();
        // Lets the pending show and layout events run, since sizes measured before that would not
        // be the final ones.
        QCoreApplication::processEvents();
        textfit::Options options;
        // The caption ends in the database's full path, as long as its folders;
        // the window keeps its fixed size.
        options.exceptions.insert(form.windowTitle(), QStringLiteral("the database's path"));
        EXPECT_TRUE(textfit::whole(textfit::walkWindow(&form, options)));

        TBaseListForm courses;
        courses.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(courses.gBase->horizontalHeaderItem(0)->text(), "Название");
        EXPECT_TRUE(textfit::whole(textfit::walkWindow(&courses)));
    }
}
