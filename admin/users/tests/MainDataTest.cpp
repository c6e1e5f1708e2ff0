// The data module's preference store and connection loss, the settings step,
// help and the wording by school type.

#include "AdmTestSupport.h"

#include "admin/users/AdmStrings.h"
#include "admin/users/MainData.h"
#include "common/mFuncs.h"
#include "platform/os/Paths.h"
#include "testing/db/Global.h"
#include "testsupport/RecordingShell.h"
#include "testsupport/ScriptedPrompts.h"

#include "platform/fb/Error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

using admtest::AdmTest;
using os::ModalResult;

namespace {

class MainDataTest : public AdmTest
{
protected:
    // VALUEINT|VALUESTR|length of VALUEBLOB of a row.
    QString row(int user, const QString& key)
    {
        // NULL is made visible: '-' for the number and the text, -1 for the blob's length. A row
        // with only the text "a" reads "-|a|-1", so a NULL blob differs from an empty one, whose
        // length is 0.
        return db.value("SELECT COALESCE(CAST(ValueInt AS VARCHAR(12)), '-') || '|' || COALESCE(ValueStr, '-') || "
                        "'|' || COALESCE(CHAR_LENGTH(ValueBlob), -1) FROM Preferences WHERE UserID = :U AND KeyStr = :K",
                        {{"U", user}, {"K", key}});
    }
};

TEST_F(MainDataTest, PreferenceStoreEdgeCases)
{
    // The letter is Cyrillic and takes two bytes in UTF-8, so the limit of 1000 is seen to count
    // characters, not bytes.
    const QString chars1000(1000, QChar(0x0416));
    const QString chars1001(1001, QChar(0x0416));
    IAdmPreferences& prefs = *AdmPreferences;
    // The global pointer is the data module itself seen through its interface, so calls on prefs
    // and the checks on dm concern one object.
    ASSERT_EQ(&prefs, static_cast<IAdmPreferences*>(dm.get()));

    struct Case
    {
        const char* what;
        std::function<void()> run;
    };
    // The cases run in this order on one database and build on each other: the third finds the
    // 1001-character blob written by the second. Moving or removing one can break those after it.
    const Case cases[] = {
        {"1000 characters stay in VALUESTR",
         [&] {
             prefs.setStrPref("Test", "Long", chars1000, false);
             EXPECT_EQ(row(0, "TEST.LONG"), "-|" + chars1000 + "|-1");
             EXPECT_EQ(prefs.getStrPref("Test", "Long", "", false), chars1000);
         }},
        {"1001 characters go behind the marker",
         [&] {
             // One character over the limit, VALUESTR receives the marker and the whole text goes
             // to the blob, not just the part that does not fit.
             prefs.setStrPref("Test", "Long", chars1001, false);
             EXPECT_EQ(row(0, "TEST.LONG"), "-|-=BLOB=-|1001");
             EXPECT_EQ(prefs.getStrPref("Test", "Long", "", false), chars1001);
         }},
        {"a short write leaves the blob, a blob write leaves VALUESTR",
         [&] {
             prefs.setStrPref("Test", "Long", "кратко", false);
             // The old blob of 1001 characters stays behind a short text. It does no harm to
             // reading, because getStrPref goes to the blob only when VALUESTR holds the marker.
             EXPECT_EQ(row(0, "TEST.LONG"), "-|кратко|1001");
             prefs.setBLOBPref("Test", "Long", "блоб", false);
             EXPECT_EQ(row(0, "TEST.LONG"), "-|кратко|4");
             QString blob;
             EXPECT_TRUE(prefs.getBLOBPref("Test", "Long", blob, false));
             EXPECT_EQ(blob, "блоб");
         }},
        {"the literal marker reads the blob",
         [&] {
             db.exec("INSERT INTO Preferences (UserID, KeyStr, ValueStr, ValueBlob) "
                     "VALUES (0, 'TEST.MARKER', '-=BLOB=-', 'из блоба')");
             EXPECT_EQ(prefs.getStrPref("Test", "Marker", "нет", false), "из блоба");
         }},
        {"missing keys give the defaults",
         [&] {
             EXPECT_EQ(prefs.getIntPref("Test", "None", 7, false), 7);
             EXPECT_EQ(prefs.getStrPref("Test", "None", "умолч", false), "умолч");
             // The variable starts with a text so that the check shows it being emptied when the
             // key is missing.
             QString blob = "прежнее";
             EXPECT_FALSE(prefs.getBLOBPref("Test", "None", blob, false));
             EXPECT_EQ(blob, QString());
             EXPECT_FALSE(prefs.isPrefExists("Test", "None", false));
         }},
        {"user 5 and user 0 have rows of their own",
         [&] {
             prefs.setIntPref("Options", "AutoArcPeriod", 1, false);
             Adm.CurrentUserID = 5;
             EXPECT_FALSE(prefs.isPrefExists("Options", "AutoArcPeriod", true));
             EXPECT_TRUE(prefs.isPrefExists("Options", "AutoArcPeriod", false));
             // The last argument picks the row: true for the current user, false for user 0. Both
             // calls use the same key, and the value 1 of user 0 must survive the write of 2 for
             // user 5.
             prefs.setIntPref("Options", "AutoArcPeriod", 2, true);
             EXPECT_EQ(prefs.getIntPref("Options", "AutoArcPeriod", 0, false), 1);
             EXPECT_EQ(prefs.getIntPref("Options", "AutoArcPeriod", 0, true), 2);
             EXPECT_EQ(row(5, "OPTIONS.AUTOARCPERIOD"), "2|-|-1");
             // Later cases expect user 0 again.
             Adm.CurrentUserID = 0;
         }},
        {"lower-case section and name address the same row",
         [&] {
             prefs.setStrPref("common", "autoarcdate", "01.09.2010", false);
             EXPECT_EQ(prefs.getStrPref("Common", "AutoArcDate", "", false), "01.09.2010");
             EXPECT_EQ(db.value("SELECT KeyStr FROM Preferences WHERE ValueStr = '01.09.2010'"), "COMMON.AUTOARCDATE");
         }},
        {"sets while disconnected change nothing",
         [&] {
             // The three setters return quietly without a connection, while deletePref throws. db
             // has a connection of its own and can still count the rows afterwards.
             dm->dbSchool.disconnect();
             prefs.setIntPref("Test", "Offline", 1, false);
             prefs.setStrPref("Test", "Offline", "x", false);
             prefs.setBLOBPref("Test", "Offline", "x", false);
             EXPECT_THROW(prefs.deletePref("Test", "Long", false), fb::Error);
             dm->dbSchool.connect();
             EXPECT_EQ(db.value("SELECT COUNT(*) FROM Preferences WHERE KeyStr = 'TEST.OFFLINE'"), "0");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.run();
        // Each store operation must leave its transaction ended and its dataset closed, so this is
        // checked after every case, including the one whose delete fails.
        EXPECT_FALSE(dm->tPrefs.isActive());
        EXPECT_FALSE(dm->dsPrefs.isOpen());
    }
}

TEST_F(MainDataTest, DeletingAndTheEmptyIntegerError)
{
    Adm.CurrentUserID = 5;
    dm->setStrPref("Test", "Value", "a", true);
    dm->setStrPref("Test", "Value", "b", false);
    // The key is matched in any letter case, and only the row of user 5 goes; the one written for
    // user 0 stays.
    dm->deletePref("test", "value", true);
    EXPECT_FALSE(dm->isPrefExists("Test", "Value", true));
    EXPECT_TRUE(dm->isPrefExists("Test", "Value", false));

    // A row whose VALUEINT is empty does not read as a number.
    EXPECT_THROW(dm->getIntPref("Test", "Value", 3, false), EVariantTypeCastError);
    // The transaction is ended even though the read threw. The default 3 did not help, because it
    // applies to a missing row, not to an empty VALUEINT in an existing one.
    EXPECT_FALSE(dm->tPrefs.isActive());
}

TEST_F(MainDataTest, ALostConnectionTellsOnceAndEndsTheOperation)
{
    int ended = 0;
    dm->SetLostConnectAction([&] { ++ended; });
    // The connection is cut from outside, so the module still believes itself connected and learns
    // of the loss only at its next read.
    db.dropOtherAttachments();
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK, maindata::ConnectionLostText);
        // The user has been told by the message already, so the operation ends with EAbort and not
        // with the database error.
        EXPECT_THROW(dm->getIntPref("Test", "Any", 0, false), os::EAbort);
    }
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(dm->dbSchool.isConnected());
    {
        // No answer is lined up here: the second failure must throw without another message, and
        // the lost-connection action must not run again.
        testsupport::ScriptedPrompts none;
        EXPECT_ANY_THROW(dm->getStrPref("Test", "Any", "", false));
    }
    EXPECT_EQ(ended, 1);
}

TEST_F(MainDataTest, TheModuleIsTheDefaultDatabaseWhileItLives)
{
    EXPECT_EQ(&DefaultAdmDatabase(), &dm->dbSchool);
    EXPECT_EQ(&DefaultAdmDatabase().defaultTransaction(), &dm->dbTransaction);
    EXPECT_TRUE(dm->dbTransaction.isActive());
    // Destroying the module must also withdraw what it registered globally, or the default
    // database and the two pointers would refer to a dead object.
    dm.reset();
    EXPECT_FALSE(HasDefaultAdmDatabase());
    EXPECT_EQ(AdmPreferences, nullptr);
    EXPECT_EQ(dmMain, nullptr);
}

TEST(AdmSettings, InitProgramSettings)
{
    ResetAdmState();
    // The starting format differs from the expected one, so the check shows that it was
    // overwritten.
    FormatSettings.ShortTimeFormat = "h:mm";
    {
        ScopedCmdLineParams switches({"/debug"});
        InitProgramSettings();
        EXPECT_TRUE(Adm.DebugMode);
    }
    EXPECT_EQ(FormatSettings.ShortTimeFormat, "hh:mm:ss");
    EXPECT_EQ(FormatSettings.LongTimeFormat, "hh:mm:ss");
    EXPECT_EQ(FormatSettings.ShortDateFormat, "dd.MM.yyyy");
    EXPECT_EQ(Adm.AdmIniPath, QDir(os::Paths::programDir()).filePath("Adm.ini"));
    {
        // Only the bare switch turns debug mode on. The flag is still true from the first block,
        // so this also shows that a new call sets it back.
        ScopedCmdLineParams switches({"/Debug=1"});
        InitProgramSettings();
        EXPECT_FALSE(Adm.DebugMode);
    }
}

TEST(AdmSettings, ShowAdmHelpTellsWhenNothingShowsTheFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Corrant.hlp");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // An empty file is enough: ShowAdmHelp needs it to exist, and the recording shell only notes
    // the call.
    f.close();

    testsupport::RecordingShell shell;
    ShowAdmHelp(file, 110);
    ASSERT_EQ(shell.calls().size(), 1);
    EXPECT_EQ(shell.calls().at(0).kind, testsupport::RecordingShell::Kind::Help);
    EXPECT_EQ(shell.calls().at(0).target, file);
    EXPECT_EQ(shell.calls().at(0).arguments, QStringList{"110"});

    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::OK, "Справка недоступна: файл \"" + file + "\" не удалось открыть.");
    // From here the shell reports failure, so the file that exists now leads to the message as
    // well.
    shell.setResult(false);
    ShowAdmHelp(file, 110);
    const QString missing = dir.filePath("Dessary.hlp");
    prompts.answerMessage(ModalResult::OK, "\"" + missing + "\"");
    ShowAdmHelp(missing, 1);
    // One call succeeded and one failed. The missing file brought its message without reaching the
    // shell, so the count stays at 2.
    EXPECT_EQ(shell.calls().size(), 2);
}

TEST(AdmStrings, TermsFollowTheBaseType)
{
    ResetAdmState();
    FreeAdmStrings();
    // Terms are numbered from 1 up to and including AdmStringCount, and after freeing they read as
    // empty.
    for (int n = 1; n <= AdmStringCount; ++n)
        EXPECT_TRUE(AdmString(n).isEmpty()) << n;

    struct Case
    {
        bool trade, pre;
        int term;
        const char* text;
    };
    // Term 58 shows the choice: "Юношей" for a trade school, "Мальчиков" for a pre-school. With
    // both flags off the ordinary school words apply, so term 3 changes from "Группа" to "Класс".
    const Case cases[] = {
        {true, false, 3, "Группа"},        {true, false, 14, "Курс"},        {true, false, 58, "Юношей"},
        {false, true, 45, "Воспитанники"}, {false, true, 58, "Мальчиков"},   {false, false, 3, "Класс"},
        {false, false, 20, "Класс %s разбит на группы не полностью."},    {false, false, 59, "Девочек"},
        {false, false, 60, ""},
    };
    for (const Case& c : cases) {
        Adm.IsTradeSchool = c.trade;
        Adm.IsPreSchool = c.pre;
        // The flags are set first and the terms rebuilt on each pass, straight over the previous
        // set.
        InitAdmStrings();
        EXPECT_EQ(AdmString(c.term), QString::fromUtf8(c.text)) << c.term;
    }
    FreeAdmStrings();
}

} // namespace
