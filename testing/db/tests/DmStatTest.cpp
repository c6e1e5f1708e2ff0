// The data module on databases at the last structure version: the start-up
// check with every refusal, the preference readers, the SQL helpers, the
// class and pupil datasets with their messages, and what a lost connection
// does.

#include "testing/fixture/DmStatFixture.h"

#include "testing/db/ClassRes.h"
#include "testing/db/FBConnect.h"
#include "testing/db/Global.h"
#include "testing/db/UpdateSteps.h"

#include "platform/fb/DataSetModel.h"
#include "platform/fb/Error.h"
#include "platform/fb/Transaction.h"
#include "platform/fb/UserText.h"

using os::ModalResult;

namespace dmtest {
namespace {

// The lowest program build the database accepts. It is a number in ValueInt, whereas the structure
// version is kept as text in ValueStr.
const QString MinBuildKey = QStringLiteral("JX.TARNEL.MINBUILD");

// Writes a preference of user 0, replacing the row if the key is already there. A default
// constructed value stores null, which is how the tests fill just one of the two columns.
void setPref(const TestingDatabase& db, const QString& key, const fb::Value& intValue, const fb::Value& strValue)
{
    db.exec(QStringLiteral("UPDATE OR INSERT INTO Preferences (UserID, KeyStr, ValueInt, ValueStr) "
                           "VALUES (0, :K, :I, :S) MATCHING (UserID, KeyStr)"),
            {{QStringLiteral("K"), key}, {QStringLiteral("I"), intValue}, {QStringLiteral("S"), strValue}});
}

// Another program's attachment ends this process's others (an administrator
// or a server shutdown would do the same).
void dropOtherAttachments(const TestingDatabase& db)
{
    // Deleting from this monitoring table makes Firebird close the attachments concerned.
    // CURRENT_CONNECTION has to be spared, or the statement would end its own attachment before
    // the commit.
    db.exec(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
}

} // namespace

// connect() allows no box, so this also shows that a database at the last version is offered no
// update although the update steps are registered.
TEST_F(DmStatTest, ConnectAndCheckPreparesTheModule)
{
    db.exec(QStringLiteral("INSERT INTO BaseDict (BID, BName, BCode) VALUES (17, 'Алгебра', 'Alg')"));
    RegisterTarnelUpdates();
    connect();

    EXPECT_EQ(ProgID, QStringLiteral("Tarnel"));
    EXPECT_TRUE(dm.dbStat.isConnected());
    EXPECT_FALSE(IsTradeSchool);
    // The wording is chosen while connecting, after the kind of school is known; a trade school
    // gets another text.
    EXPECT_EQ(ctClassExists, QStringLiteral("Такой класс уже существует."));
    EXPECT_EQ(dm.FindCourseID(QStringLiteral("ALG")), 17); // the course's id; other letter case
    EXPECT_EQ(dm.FindCourseID(QStringLiteral("Geo")), -1);
    // The statements are compared character by character, double blanks included. Rows follow
    // jx_Order first, and the second column settles ties.
    EXPECT_EQ(dm.qGetTopicZunList.sql(),
              QStringLiteral("SELECT ZID, ZName, jx_Order, IsSum FROM ZunDict WHERE ZTopicID = ?TID ORDER BY jx_Order,  ZOrder"));
    EXPECT_EQ(dm.qGetBaseTopicList.sql(),
              QStringLiteral("SELECT TID, TName , jx_Order FROM TopicDict WHERE TBaseID = ?TID ORDER BY jx_Order,  TID"));
    // The field name is found whatever its letter case.
    EXPECT_TRUE(dm.FieldExists(QStringLiteral("jx_Question"), QStringLiteral("answerhint")));
    EXPECT_FALSE(dm.FieldExists(QStringLiteral("jx_Question"), QStringLiteral("NoSuchField")));
}

// Each case works on a database copy and a module of its own; the fixture's module stays
// unconnected. A case changes the copy, lists the boxes it expects and states what ConnectAndCheck
// returns.
TEST_F(DmStatTest, ConnectAndCheckRefusals)
{
    struct Case
    {
        const char* name;
        // Left empty when the copy is used as it is.
        std::function<void(const TestingDatabase&)> prepare;
        // An empty name means that no table is demanded; then neither the server's version nor the
        // updates are checked.
        QString requiredTable;
        // In the order in which the boxes appear. An empty list means that the connection is made
        // without any question.
        QList<std::pair<ModalResult, QString>> boxes; // answer, part of the text
        bool result;
    };
    const QList<Case> cases = {
        {"no required table", {}, QStringLiteral("jx_NoSuchTable"), {{ModalResult::OK, QStringLiteral("необходимо обновить")}}, false},
        {"build below the minimum", [](auto& db) { setPref(db, MinBuildKey, OWN_BUILD + 1, {}); },
         QStringLiteral("jx_Result"),
         {{ModalResult::OK, dmstat::BuildTooOldText.arg(OWN_BUILD + 1)}}, false},
        {"build equal to the minimum", [](auto& db) { setPref(db, MinBuildKey, OWN_BUILD, {}); }, QStringLiteral("jx_Result"), {}, true},
        {"no minimum", [](auto& db) { db.exec(QStringLiteral("DELETE FROM Preferences WHERE KeyStr = 'JX.TARNEL.MINBUILD'")); },
         QStringLiteral("jx_Result"), {}, true},
        {"updates declined", [](auto& db) { setPref(db, TJXBaseUpdate::VersionKey, {}, QStringLiteral("38")); },
         QStringLiteral("jx_Result"), {{ModalResult::No, QStringLiteral("Базу данных требуется обновить.")}}, false},
        {"no required table: no updates, still the minimum build",
         [](auto& db) {
             // 38 is one below the last version, 39, so an update would be due. With no table
             // demanded it is not offered, and the one box expected is about the minimum build.
             setPref(db, TJXBaseUpdate::VersionKey, {}, QStringLiteral("38"));
             setPref(db, MinBuildKey, OWN_BUILD + 5, {});
         },
         QString(), {{ModalResult::OK, dmstat::BuildTooOldText.arg(OWN_BUILD + 5)}}, false},
        {"question table without its hint column",
         [](auto& db) { db.exec(QStringLiteral("ALTER TABLE JX_QUESTION DROP ANSWERHINT")); }, QStringLiteral("jx_Result"),
         {{ModalResult::OK, dmstat::NoMetadataText}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copy and switch are declared before the module, so the module is destroyed first, ahead
        // of the switch being put back and the folder being removed.
        TestingDatabase copy;
        // Takes the place of the fixture's switch for this pass; otherwise the module would open
        // the fixture's database and miss the changes made by the case.
        ScopedCmdLineParams target({QStringLiteral("/DBName=") + copy.path()});
        if (c.prepare)
            c.prepare(copy);
        // Registered anew for the pass and freed at its end, so that no pass inherits the steps of
        // the one before.
        RegisterTarnelUpdates();
        TdmStat module;
        // Starts as true, so the case without a table passes only if the opening function was
        // really called with false.
        bool checkedServer = true;
        // Notes the flag the module passes, then opens the database in the ordinary way.
        module.SetOpenDatabase([&](fb::Database& database, bool checkServer, bool checkClient) {
            checkedServer = checkServer;
            return OpenDatabase(database, checkServer, checkClient);
        });
        {
            testsupport::ScriptedPrompts prompts;
            for (const auto& box : c.boxes)
                prompts.answerMessage(box.first, box.second);
            EXPECT_EQ(module.ConnectAndCheck(QStringLiteral("Tarnel"), c.requiredTable), c.result);
        }
        // The server is checked exactly when a table is demanded.
        EXPECT_EQ(checkedServer, !c.requiredTable.isEmpty());
        FreeBaseUpdates();
    }
}

TEST_F(DmStatTest, OldServerAndRefusedConnection)
{
    // The server gate of the connection code refuses a server older than 1.5.
    dm.SetOpenDatabase([](fb::Database& database, bool checkServer, bool) {
        // This function replaces the ordinary opening, so it must apply the /DBName switch itself;
        // otherwise the connection would not go to the test's copy.
        database.setDatabaseName(ApplyDBNameSwitches(database.databaseName()));
        // The version check is given fixed numbers, so the refusal does not depend on the server
        // the tests run against.
        return ConnectWithRetry(database, false) && (!checkServer || CheckVersions(database, false, 14, 0));
    });
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK, fbconnect::ServerTooOldText);
        EXPECT_FALSE(dm.ConnectAndCheck(QStringLiteral("Tarnel"), QStringLiteral("jx_Result")));
    }
    // The gate comes after a successful connection, so a refusal has to close what was already
    // open.
    EXPECT_FALSE(dm.dbStat.isConnected());

    // A second module without a replaced opening function, to go through the ordinary path with a
    // file that does not exist.
    TdmStat other;
    ScopedCmdLineParams missing({QStringLiteral("/DBName=") + db.dir() + QStringLiteral("/missing.fdb")});
    testsupport::ScriptedPrompts prompts;
    // No declines another attempt. The failure then comes back as false, not as an exception.
    prompts.answerMessage(ModalResult::No, QStringLiteral("Ошибка подключения к базе."));
    EXPECT_FALSE(other.ConnectAndCheck(QStringLiteral("Tarnel"), QStringLiteral("jx_Result")));
}

TEST_F(DmStatTest, StructureBelowVersion8ReconnectsEvenWhenAStepFails)
{
    // A stored version that is no number counts as 0: every step is due; on
    // this database the first one fails.
    setPref(db, TJXBaseUpdate::VersionKey, {}, QStringLiteral("семь"));
    RegisterTarnelUpdates();
    // The generation rises with each new connection of the database object, which makes a
    // reconnection visible from outside.
    quint64 opened = 0;
    dm.SetOpenDatabase([&](fb::Database& database, bool checkServer, bool checkClient) {
        const bool ok = OpenDatabase(database, checkServer, checkClient);
        // Taken when the module opens the database through this function. A later reconnection
        // through the same function would raise this value as well, so the final comparison holds
        // only for one made directly on the database object.
        opened = database.generation();
        return ok;
    });
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::Yes, QStringLiteral("Базу данных требуется обновить."));
    // One failure box is scripted: after the first step fails, no later step is tried.
    prompts.answerMessage(ModalResult::OK, QStringLiteral("Обновление 1."));
    EXPECT_FALSE(dm.ConnectAndCheck(QStringLiteral("Tarnel"), QStringLiteral("jx_Result")));
    // The answer is false, yet the connection is there again. A caller must not take false to mean
    // that the database is closed.
    EXPECT_TRUE(dm.dbStat.isConnected());
    EXPECT_GT(dm.dbStat.generation(), opened);
}

// The stored text is compared without regard to letter case, and anything but TradeSchool, or no
// row, means an ordinary school. The switch wins over the table, as the last case shows with
// School stored.
TEST_F(DmStatTest, TradeSchoolFromTheTableOrTheSwitch)
{
    const struct
    {
        // A null pointer stands for no row at all, which is not the same as a row with another
        // text.
        const char* stored;
        bool useSwitch;
        bool tradeSchool;
    } cases[] = {
        {"TradeSchool", false, true},
        {"tradeschool", false, true},
        {"School", false, false},
        {nullptr, false, false},
        {"School", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "none");
        // Removes the row of the previous pass. UPPER finds the key in whatever letter case it was
        // stored.
        db.exec(QStringLiteral("DELETE FROM Preferences WHERE UPPER(KeyStr) = 'COMMON.BASETYPE'"));
        if (c.stored)
            setPref(db, QStringLiteral("Common.BaseType"), {}, QString::fromLatin1(c.stored));
        // The list below replaces the fixture's whole command line, so /DBName has to be repeated
        // in it.
        QStringList params{QStringLiteral("/DBName=") + db.path()};
        if (c.useSwitch)
            params << QStringLiteral("/tradeschool");
        ScopedCmdLineParams switches(params);
        // The global keeps its value between passes, so without this a true from one pass could
        // pass for the result of the next.
        IsTradeSchool = false;
        TdmStat module;
        testsupport::ScriptedPrompts none;
        ASSERT_TRUE(module.ConnectAndCheck(QStringLiteral("Tarnel"), QStringLiteral("jx_Result")));
        EXPECT_EQ(IsTradeSchool, c.tradeSchool);
        // The message follows the flag: a trade school speaks of groups, an ordinary school of
        // classes.
        EXPECT_EQ(ctClassExists, c.tradeSchool ? QStringLiteral("Такая группа уже существует.")
                                               : QStringLiteral("Такой класс уже существует."));
    }
}

TEST_F(DmStatTest, PreferenceReadersWithDefaults)
{
    // One row carries both a number and a text, and each reader takes its own column.
    setPref(db, QStringLiteral("JX.DEFFONTSIZE"), 12, QStringLiteral("Arial"));
    setPref(db, QStringLiteral("JX.RESTRICT"), {}, {});
    // A key with an apostrophe must reach the server intact; pasted unquoted into the statement it
    // would break the SQL.
    setPref(db, QStringLiteral("JX.QUOTE'D"), 3, QStringLiteral("с кавычкой"));
    connect();
    const struct
    {
        // Section and name are joined by a dot and matched in upper case: JX and DefFontSize find
        // JX.DEFFONTSIZE.
        const char* section;
        const char* name;
        int intValue;
        const char16_t* strValue;
    } cases[] = {
        {"JX", "DefFontSize", 12, u"Arial"},
        {"jx", "deffontsize", 12, u"Arial"}, // keys are stored upper-cased
        {"JX", "Restrict", 0, u""},         // null values
        {"JX", "Missing", 0, u""},
        {"JX", "Quote'd", 3, u"с кавычкой"},
        {"JX", "BaseVersion", 0, u"39"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString section = QString::fromLatin1(c.section), name = QString::fromLatin1(c.name);
        EXPECT_EQ(dm.GetPrefInt(section, name), c.intValue);
        // A null value and a missing key must both empty the string, so it starts with something
        // in it.
        QString value = QStringLiteral("old");
        dm.GetPrefStr(section, name, value);
        EXPECT_EQ(value, QString::fromUtf16(c.strValue));
    }
}

// The steps share one table: the course with id -100 is added first, then read, and deleted again
// near the end in a transaction that is rolled back.
TEST_F(DmStatTest, SqlHelpers)
{
    connect();
    // With true the call returns the number of rows touched. It is compared with the size of the
    // table, which was empty before, and not with 3, as ResDict need not have all the ids from 1
    // to 3.
    const int inserted = dm.ExecCommonSQL(QStringLiteral("INSERT INTO BaseDict (BID, BName, BCode) SELECT -1 - ResID, ResName, NULL "
                                                         "FROM ResDict WHERE ResID BETWEEN 1 AND 3"),
                                          true);
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM BaseDict")), QString::number(inserted));
    // One row goes in, but the result is 0 because the count was not asked for.
    EXPECT_EQ(dm.ExecCommonSQL(QStringLiteral("INSERT INTO BaseDict (BID, BName) VALUES (-100, :N)"), false,
                               {{QStringLiteral("N"), QStringLiteral("Физика")}}),
              0);

    // A failing statement reaches the caller and leaves nothing behind.
    EXPECT_THROW(dm.ExecCommonSQL(QStringLiteral("INSERT INTO BaseDict (BID, BName) VALUES (-100, 'Дубль')"), false), fb::Error);

    // In the caller's transaction nothing is committed by the helper.
    {
        fb::Transaction tr(dm.dbStat);
        tr.start();
        dm.ExecCommonSQL(QStringLiteral("INSERT INTO BaseDict (BID, BName) VALUES (-101, 'Химия')"), false, {}, &tr);
        // The same query is asked twice: inside the transaction it finds the new course, and
        // without it, one line down, it finds nothing and returns an empty string.
        EXPECT_EQ(dm.GetSQLValue(QStringLiteral("SELECT BName FROM BaseDict WHERE BID = -101"), 0, {}, &tr), QStringLiteral("Химия"));
        EXPECT_EQ(dm.GetSQLValue(QStringLiteral("SELECT BName FROM BaseDict WHERE BID = -101")), QString());
        tr.rollback();
    }

    const TSQLList list = dm.GetSQLList(QStringLiteral("SELECT BID, BName FROM BaseDict WHERE BID <= ? ORDER BY BID"), -100);
    // Just -100 is left at or below the limit: -101 went with the rollback, and the ids made from
    // ResDict are -2 to -4.
    ASSERT_EQ(list.size(), 1);
    // The pair turns the columns round: the text from the second column comes first, the id from
    // the first column second.
    EXPECT_EQ(list.first(), std::make_pair(QStringLiteral("Физика"), -100));
    // The column index counts from 0, so 1 is BName.
    EXPECT_EQ(dm.GetSQLValue(QStringLiteral("SELECT BID, BName FROM BaseDict WHERE BID = -100"), 1), QStringLiteral("Физика"));

    fb::Transaction work(dm.dbStat);
    work.start();
    // Runs in the caller's transaction and reports one row; the rollback that follows brings the
    // course back.
    EXPECT_EQ(dm.ExecWorkSQL(QStringLiteral("DELETE FROM BaseDict WHERE BID = -100"), work, true), 1);
    work.rollback();
    EXPECT_EQ(dm.GetServerDate(), QDate::currentDate());
}

TEST_F(DmStatTest, DatabaseExceptionsAreWarningsAndEndTheOperation)
{
    db.exec(QStringLiteral("INSERT INTO BaseDict (BID, BName) VALUES (-1, 'Курс')"));
    connect();
    // The test adds nothing but the course. This set was created by the database along with it,
    // and the database also refuses to delete it.
    const QString defaultSet = db.value(QStringLiteral("SELECT TestSetID FROM jx_TestSet WHERE BaseID = -1"));
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::OK, QStringLiteral("Этот комплект не может быть удален."));
    // The user has already read the message in the box, so what reaches the caller is EAbort and
    // not the database error, which would be shown a second time.
    EXPECT_THROW(dm.ExecCommonSQL(QStringLiteral("DELETE FROM jx_TestSet WHERE TestSetID = :ID"), false,
                                  {{QStringLiteral("ID"), defaultSet}}),
                 os::EAbort);
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM jx_TestSet WHERE BaseID = -1")), QStringLiteral("1"));
}

// The caller's prefix is shown just for a unique violation, where it says what is duplicated. The
// other errors bring their own text: a database exception shows its message without the exception
// name and trigger line, and a dataset error appears unchanged.
TEST_F(DmStatTest, ShowPostErrorTexts)
{
    const struct
    {
        // A function and not a stored exception, because an exception kept by its base class would
        // lose the type on which the text depends.
        std::function<void()> raise;
        QString text;
    } cases[] = {
        {[] { throw fb::Error(fb::Error::Kind::UniqueViolation, QStringLiteral("violation"), -803, {335544665}); },
         QStringLiteral("Префикс")},
        {[] { throw fb::Error(fb::Error::Kind::Other, QStringLiteral("arithmetic exception, numeric overflow, or "
                                                                     "string truncation\nstring right truncation"),
                              -802, {335544321, 335544914}); },
         QStringLiteral("Изменения не сохранены: текст слишком длинный для поля базы данных.")},
        {[] { throw fb::Error(fb::Error::Kind::Other, QStringLiteral("validation error for column X"), -625,
                              {335544347}); },
         QStringLiteral("Изменения не сохранены: сервер базы данных их не принял.")},
        {[] { throw fb::Error(fb::Error::Kind::DatabaseException, QStringLiteral("exception 5\nE_NO\nНельзя.\nAt trigger 'T'"),
                              -836, {335544517}, QStringLiteral("E_NO"), QStringLiteral("Нельзя.")); },
         QStringLiteral("Изменения не сохранены: Нельзя.")},
        {[] { throw fb::DataSetError(QStringLiteral("Поле 'Имя' должно иметь значение.")); },
         QStringLiteral("Поле 'Имя' должно иметь значение.")},
    };
    for (const auto& c : cases) {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK);
        try {
            c.raise();
        } catch (const std::exception& e) {
            // Two of the cases share the kind Other and still get different texts, so the kind
            // alone does not decide.
            dm.ShowPostError(e, QStringLiteral("Префикс"));
        }
        EXPECT_EQ(prompts.messageTexts(), QStringList{c.text});
        EXPECT_EQ(prompts.shown().value(0).message.type, os::MsgType::Error);
    }
}

TEST_F(DmStatTest, ClassesDataset)
{
    connect();
    fb::DataSet& forms = dm.qForms;
    forms.open();
    EXPECT_TRUE(forms.isEmpty());

    // A class without its number gets the number its name begins with.
    const struct
    {
        // The digits must open the name, though a blank before them is skipped: 11Б gives 11, 7А
        // after a blank gives 7, and Б1 gives 0. The blank itself stays in the stored name.
        const char* name;
        const char* number;
    } cases[] = {{"11Б", "11"}, {" 7А", "7"}, {"Б1", "0"}};
    for (const auto& c : cases) {
        forms.append();
        forms.setValue(QStringLiteral("FORMNAME"), QString::fromUtf8(c.name));
        forms.post();
        // The number is in the dataset right after posting, without reopening it.
        EXPECT_EQ(forms.value(QStringLiteral("FORMNUM")).toString(), QString::fromLatin1(c.number)) << c.name;
    }
    // Posted classes are committed (the transaction stays open).
    EXPECT_EQ(db.value(QStringLiteral("SELECT LIST(FormName || '=' || FormNum, ',') FROM "
                                      "(SELECT FormName, FormNum FROM FormDict ORDER BY FormNum)")),
              QStringLiteral("Б1=0, 7А=7,11Б=11"));
    EXPECT_TRUE(dm.tMaster.isActive());

    // A duplicate name: the class box, and the new record stays for correction.
    forms.append();
    forms.setValue(QStringLiteral("FORMNAME"), QStringLiteral("11Б"));
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK, QStringLiteral("Такой класс уже существует."));
        EXPECT_THROW(forms.post(), os::EAbort);
    }
    // A refused post leaves the record in insert state, so the corrected name can be posted
    // without entering the record again.
    EXPECT_EQ(forms.state(), fb::DataSet::State::Insert);
    forms.setValue(QStringLiteral("FORMNAME"), QStringLiteral("11В"));
    // A number that was entered is kept: the name 11В alone would have given 11.
    forms.setValue(QStringLiteral("FORMNUM"), 12);
    forms.post();
    EXPECT_EQ(db.value(QStringLiteral("SELECT FormNum FROM FormDict WHERE FormName = '11В'")), QStringLiteral("12"));

    // Renaming and deleting.
    ASSERT_TRUE(forms.locate(QStringLiteral("FORMNAME"), QStringLiteral("Б1")));
    forms.edit();
    forms.setValue(QStringLiteral("FORMNAME"), QStringLiteral("1А"));
    forms.post();
    // Posting the new name leaves the cursor on the same record, so this removes the class just
    // renamed.
    forms.remove();
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM FormDict WHERE FormName IN ('Б1', '1А')")), QStringLiteral("0"));
}

// Another program holds the class's row: the rename gives up within the
// lock time-out and says so in the user's words, and the class is renamed
// once the row is let go.
TEST_F(DmStatTest, ClassRenameMeetingAHeldRowSaysSo)
{
    // Restores the default in its destructor, so a failed assertion that leaves the test early
    // does not pass the short limit on to later tests. It is set before the module connects and
    // before the second attachment is made.
    struct ShortLockTimeout
    {
        ShortLockTimeout() { fb::setDefaultLockTimeoutSeconds(1); }
        ~ShortLockTimeout() { fb::setDefaultLockTimeoutSeconds(fb::DefaultLockTimeoutSeconds); }
    } shortLockTimeout;
    db.exec(QStringLiteral("INSERT INTO FormDict (FormCode, FormName, FormNum) VALUES (1, '5А', 5)"));
    connect();
    fb::DataSet& forms = dm.qForms;
    forms.open();

    fb::ConnectParams params;
    params.databaseName = db.path();
    fb::Database other(params);
    other.connect();
    fb::Transaction holder(other);
    holder.start();
    // Setting the column to itself changes no data but still makes a new record version, which
    // holds the row until the transaction ends.
    holder.execute(QStringLiteral("UPDATE FormDict SET FormNum = FormNum WHERE FormCode = 1"));

    forms.edit();
    forms.setValue(QStringLiteral("FORMNAME"), QStringLiteral("5Б"));
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK, QStringLiteral("Изменения не сохранены."));
        EXPECT_THROW(forms.post(), os::EAbort);
        // One box carries the whole explanation: the text about unsaved changes, extended by the
        // reason of the conflict.
        EXPECT_EQ(prompts.messageTexts(), QStringList{fb::conflictText(dmstat::NotSavedText)});
    }
    holder.rollback();
    // The record was still being edited with its new name, so posting again is enough once the row
    // is free.
    forms.post();
    EXPECT_EQ(db.value(QStringLiteral("SELECT FormName FROM FormDict WHERE FormCode = 1")), QStringLiteral("5Б"));
}

TEST_F(DmStatTest, PupilsDataset)
{
    // The refusal of a second pupil with the same names further down rests on this index.
    db.exec(QStringLiteral("CREATE UNIQUE INDEX SCBOYDIC_NAMES ON SCBOYDIC (FORM, FIRSTNAME, NAME)"));
    db.exec(QStringLiteral("INSERT INTO FormDict (FormCode, FormName, FormNum) VALUES (1, '5А', 5)"));
    db.exec(QStringLiteral("INSERT INTO FormDict (FormCode, FormName, FormNum) VALUES (2, '6А', 6)"));
    // In this table FIRSTNAME is the surname, NAME the given name and LASTNAME the patronymic, as
    // the grid captions below confirm. Иванов is entered before Андреев, so the order of insertion
    // cannot pass for sorting.
    db.exec(QStringLiteral("INSERT INTO ScBoyDic (ScBoyCode, Form, FirstName, Name, UPassword) VALUES (10, 1, 'Иванов', 'Иван', 'тайна')"));
    db.exec(QStringLiteral("INSERT INTO ScBoyDic (ScBoyCode, Form, FirstName, Name) VALUES (11, 1, 'Андреев', 'Пётр')"));
    connect();
    dm.qForms.open();
    fb::DataSetModel grid(&dm.qUsers);
    // Shows the pupils of the class the first dataset stands on, here 5А, and decides whether the
    // grid may be edited.
    dm.OpenFormPupils(dm.qForms, dm.qUsers, &grid);
    EXPECT_FALSE(grid.isReadOnly());

    // Names come sorted; the grid shows the password masked and no key columns.
    ASSERT_EQ(grid.rowCount(), 2);
    QStringList captions;
    for (int c = 0; c < grid.columnCount(); ++c)
        captions << grid.headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Фамилия"), QStringLiteral("Имя"), QStringLiteral("Отчество"),
                                     QStringLiteral("Учащийся"), QStringLiteral("Пароль"), QStringLiteral("Блокировка")}));
    const int password = grid.columnOfField(QStringLiteral("UPASSWORD"));
    EXPECT_EQ(grid.data(grid.index(0, password)).toString(), QString()); // Андреев: none
    EXPECT_EQ(grid.data(grid.index(1, password)).toString(), dmstat::PasswordMask);
    // The mask is for display; an editor opened on the cell starts from the real password.
    EXPECT_EQ(grid.data(grid.index(1, password), Qt::EditRole).toString(), QStringLiteral("тайна"));

    // A new pupil belongs to the class shown and gets the name the database makes.
    dm.qUsers.append();
    dm.qUsers.setValue(QStringLiteral("FIRSTNAME"), QStringLiteral("Яковлев"));
    dm.qUsers.setValue(QStringLiteral("NAME"), QStringLiteral("Яков"));
    dm.qUsers.post();
    // The test sets neither of these two fields: the class comes from the list being shown, and
    // the full name is read back after the post.
    EXPECT_EQ(dm.qUsers.value(QStringLiteral("FORM")).toInt(), 1);
    EXPECT_EQ(dm.qUsers.value(QStringLiteral("UNAME")).toString(), QStringLiteral("Яковлев Яков"));
    EXPECT_EQ(db.value(QStringLiteral("SELECT Form FROM ScBoyDic WHERE FirstName = 'Яковлев'")), QStringLiteral("1"));

    // Refusals keep the pupil open: a missing first name, a duplicate name.
    dm.qUsers.append();
    dm.qUsers.setValue(QStringLiteral("FIRSTNAME"), QStringLiteral("Иванов"));
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK, QStringLiteral("Поле 'Имя' должно иметь значение."));
        prompts.answerMessage(ModalResult::OK, dmstat::PupilExistsText);
        // Two posts of one record, two reasons: first the name is missing, then, with Иван filled
        // in, it equals that of pupil 10.
        EXPECT_THROW(dm.qUsers.post(), os::EAbort);
        dm.qUsers.setValue(QStringLiteral("NAME"), QStringLiteral("Иван"));
        EXPECT_THROW(dm.qUsers.post(), os::EAbort);
    }
    EXPECT_EQ(dm.qUsers.state(), fb::DataSet::State::Insert);
    dm.qUsers.cancel();

    // An edited pupil is posted before the class changes.
    ASSERT_TRUE(grid.setData(grid.index(0, grid.columnOfField(QStringLiteral("LASTNAME"))), QStringLiteral("Петрович")));
    // Moving to the next class posts the pupil edited through the grid, here Андреев in row 0;
    // without that the change would be lost.
    dm.qForms.next();
    EXPECT_EQ(dm.qUsers.state(), fb::DataSet::State::Browse);
    EXPECT_EQ(db.value(QStringLiteral("SELECT LastName FROM ScBoyDic WHERE ScBoyCode = 11")), QStringLiteral("Петрович"));
    // The list has to be opened again for the new current class; 6А has no pupils.
    dm.OpenFormPupils(dm.qForms, dm.qUsers, &grid);
    EXPECT_EQ(grid.rowCount(), 0);

    // A pupil added to a class not yet posted posts the class first.
    dm.qForms.append();
    dm.qForms.setValue(QStringLiteral("FORMNAME"), QStringLiteral("7А"));
    dm.qUsers.setParam(QStringLiteral("FORMID"), 2);
    dm.qUsers.append();
    // Starting the pupil was enough to post the class, and the number 7 was taken from its name on
    // the way, just as in an ordinary post.
    EXPECT_EQ(dm.qForms.state(), fb::DataSet::State::Browse);
    EXPECT_EQ(db.value(QStringLiteral("SELECT FormNum FROM FormDict WHERE FormName = '7А'")), QStringLiteral("7"));
    dm.qUsers.cancel();

    // Deleting a pupil; a user with view rights only gets a read-only grid.
    dm.qUsers.setParam(QStringLiteral("FORMID"), 1);
    // The new parameter takes effect on reopening; until then the dataset still holds the rows of
    // the earlier query.
    dm.qUsers.reopen();
    ASSERT_TRUE(dm.qUsers.locate(QStringLiteral("SCBOYCODE"), 10));
    dm.qUsers.remove();
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM ScBoyDic WHERE ScBoyCode = 10")), QStringLiteral("0"));
    // The rights are judged when the list is opened, so the user has to change before
    // OpenFormPupils is called again. The fixture sets the user back to 0 for the next test.
    CurrentUserID = -1;
    dm.qForms.first();
    dm.OpenFormPupils(dm.qForms, dm.qUsers, &grid);
    EXPECT_TRUE(grid.isReadOnly());
}

TEST_F(DmStatTest, LostConnectionEndsTheProgramUnlessReconnecting)
{
    connect();
    int terminated = 0;
    // Replaces the action that ends the program; here it merely counts the calls.
    dm.SetLostConnectAction([&] { ++terminated; });
    dm.qForms.open();

    // The program's own message and end; the operation stops quietly.
    dropOtherAttachments(db);
    // Adding the record and filling it in work without the server; the lost connection shows up at
    // the post.
    dm.qForms.append();
    dm.qForms.setValue(QStringLiteral("FORMNAME"), QStringLiteral("9А"));
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK, dmstat::ConnectionLostText);
        EXPECT_THROW(dm.qForms.post(), os::EAbort);
    }
    EXPECT_EQ(terminated, 1);
    // The module has dropped the dead connection, so the database can be opened again on the same
    // object.
    EXPECT_FALSE(dm.dbStat.isConnected());

    // While reconnecting the error reaches the caller, who opens the
    // database again and posts the same record.
    {
        testsupport::ScriptedPrompts none;
        ASSERT_TRUE(OpenDatabase(dm.dbStat, true, false));
    }
    // From here on a lost connection is the caller's affair: no box and no end of the program, but
    // the fb::Error itself.
    dm.SetReconnecting(true);
    dropOtherAttachments(db);
    {
        testsupport::ScriptedPrompts none;
        try {
            dm.qForms.post();
            ADD_FAILURE() << "posted on a lost connection";
        } catch (const fb::Error& e) {
            // Caught by hand because the kind of error matters too: another database error at this
            // point would be a failure.
            EXPECT_TRUE(e.isLostConnection()) << e.message().toStdString();
        }
        EXPECT_EQ(dm.qForms.state(), fb::DataSet::State::Insert);
        ASSERT_TRUE(OpenDatabase(dm.dbStat, true, false));
        // The record entered before the first loss is still waiting in insert state and goes out
        // over the new connection with its values intact.
        dm.qForms.post();
    }
    dm.SetReconnecting(false);
    // Still the one call from the first loss; the second did not end the program.
    EXPECT_EQ(terminated, 1);
    EXPECT_EQ(db.value(QStringLiteral("SELECT FormNum FROM FormDict WHERE FormName = '9А'")), QStringLiteral("9"));
}

} // namespace dmtest
