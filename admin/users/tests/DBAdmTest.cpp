// The table-style datasets and the one-value helpers against an environment
// database.

#include "AdmTestSupport.h"

#include "admin/users/DBAdm.h"
#include "testsupport/ScriptedPrompts.h"

#include "platform/fb/Error.h"

using admtest::AdmTest;
using os::ModalResult;

namespace {

// With wait off, a statement that meets a row held by another transaction fails at once. The
// locking test needs this because both of its attachments are driven from one thread: a waiting
// edit would block the very code that has to release the row.
fb::TransactionOptions noWait()
{
    fb::TransactionOptions o = fb::TransactionOptions::readCommitted();
    o.wait = false;
    return o;
}

// Rows written through db are visible to the datasets under test, while checks made through db see
// only what those datasets have committed. A check through db after a post therefore covers the
// commit as well as the statement.
class DBAdmTest : public AdmTest
{
protected:
    DBAdmTest()
    {
        db.exec("INSERT INTO UserDict (UserID, UserName) VALUES (1, 'Первый')");
        db.exec("INSERT INTO UserDict (UserID, UserName) VALUES (2, 'Второй')");
        db.exec("INSERT INTO UserDict (UserID, UserName) VALUES (3, 'Третий')");
        for (int id : {10, 20, 30})
            db.exec("INSERT INTO ResDict (ResID, ResName) VALUES (:R, 'Р')", {{"R", id}});
        // User 2 gets four rights so that order and filter both show: three are ordinary, and the
        // 'X' row is there to be filtered out. Its resource 40 has no row in ResDict. User 3 has
        // one right and user 1 has none, which gives the master-detail test a short and an empty
        // detail.
        db.exec("INSERT INTO AccDict (UserID, ResID, AAction) VALUES (2, 10, 'V')");
        db.exec("INSERT INTO AccDict (UserID, ResID, AAction) VALUES (2, 20, 'I')");
        db.exec("INSERT INTO AccDict (UserID, ResID, AAction) VALUES (2, 30, 'U')");
        db.exec("INSERT INTO AccDict (UserID, ResID, AAction) VALUES (2, 40, 'X')");
        db.exec("INSERT INTO AccDict (UserID, ResID, AAction) VALUES (3, 10, 'VIUD')");
    }
};

// Three tables form a chain: users drives rights by UserID, and rights drives resource by ResID.
// Moving the first one must carry through to the third without any call on the tables in between.
TEST_F(DBAdmTest, DetailsFollowTheirMasterThroughRebuilds)
{
    TAdmTable users;
    users.setTableName("UserDict");
    users.setIndexFieldNames("USERID");
    users.open();

    TAdmTable rights;
    rights.setTableName("AccDict");
    rights.setMasterSource(&users);
    rights.setMasterFields("UserID");
    rights.setIndexFieldNames("USERID,RESID");
    // Without the filter user 2 would show four rows; the count of 3 below depends on it staying
    // in force when the master moves.
    rights.setFilter("AACTION<>'X'");
    rights.setFiltered(true);
    rights.open();

    TAdmTable resource;
    resource.setTableName("ResDict");
    resource.setMasterSource(&rights);
    resource.setMasterFields("ResID");
    resource.setIndexFieldNames("RESID");
    resource.open();

    ASSERT_TRUE(users.locate("USERID", 2));
    EXPECT_EQ(rights.recordCount(), 3);
    ASSERT_TRUE(rights.locate(QStringList{"USERID", "RESID"}, QList<fb::Value>{2, 20}));
    // Record numbers start at 0. Ordered by USERID,RESID the rows are 10, 20, 30, so resource 20
    // stands at 1.
    EXPECT_EQ(rights.recNo(), 1);
    EXPECT_EQ(resource.value("RESID").toInt(), 20);

    // A new order: the same record (a key of two columns) at its new place,
    // and the open detail back on it.
    rights.setIndexFieldNames("USERID;AACTION");
    ASSERT_TRUE(rights.isOpen());
    // The semicolon between index fields becomes a comma in the statement. The order clause is the
    // fourth line of the text, hence index 3.
    EXPECT_EQ(rights.selectText().lines().at(3), " order by USERID,AACTION");
    // By AACTION the rows run I (20), U (30), V (10), so the record for resource 20 moves from
    // position 1 to 0 while staying current.
    EXPECT_EQ(rights.recNo(), 0);
    EXPECT_EQ(rights.value("RESID").toInt(), 20);
    ASSERT_TRUE(resource.isOpen());
    EXPECT_EQ(resource.value("RESID").toInt(), 20);

    // Another master record: the detail reads with the new parameter.
    ASSERT_TRUE(users.locate("USERID", 3));
    ASSERT_EQ(rights.recordCount(), 1);
    EXPECT_EQ(rights.value("AACTION").toString(), "VIUD");
    EXPECT_EQ(resource.value("RESID").toInt(), 10);
    ASSERT_TRUE(users.locate("USERID", 1));
    // User 1 has no rights, so rights has no current record to supply a ResID, and resource must
    // turn out empty rather than keep resource 10 from the previous user.
    EXPECT_EQ(rights.recordCount(), 0);
    EXPECT_EQ(resource.recordCount(), 0);

    // A closed master takes its details along; they come back with it.
    users.close();
    // Only users was closed here; rights follows through its master link, and the reopening below
    // passes down both levels.
    EXPECT_FALSE(rights.isOpen());
    users.open();
    EXPECT_TRUE(rights.isOpen());
    EXPECT_TRUE(resource.isOpen());
}

TEST_F(DBAdmTest, GeneratedStatementsWriteTheTable)
{
    // LINKNAME: a key of two texts and a column named like a keyword.
    TAdmTable links;
    links.setTableName("LinkName");
    links.open();
    links.append();
    links.setValue("SECTION", "S");
    links.setValue("PARAM", "P");
    links.setValue("VALUE", "первый");
    links.post();
    EXPECT_EQ(db.value("SELECT \"VALUE\" FROM LinkName"), "первый");
    links.edit();
    links.setValue("VALUE", "второй");
    links.post();
    // Selecting by both key columns shows that the update found its row by the old key and left
    // the key itself alone.
    EXPECT_EQ(db.value("SELECT \"VALUE\" FROM LinkName WHERE Section = 'S' AND Param = 'P'"), "второй");
    links.remove();
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM LinkName"), "0");

    // A computed column is read back after the post and never written.
    db.exec("INSERT INTO FormDict (FormCode, FormName) VALUES (1, '5А')");
    TAdmTable pupils;
    pupils.setTableName("ScBoyDic");
    pupils.open();
    pupils.append();
    pupils.setValue("SCBOYCODE", 100);
    pupils.setValue("FORM", 1);
    pupils.setValue("FIRSTNAME", "Иванов");
    pupils.setValue("NAME", "Пётр");
    pupils.setValue("ISOLDSCBOY", 0); // every column is written, so defaults do not apply
    pupils.post();
    // The test never sets UNAME. The value comes from the database and is in the current record
    // without a reopen.
    EXPECT_EQ(pupils.value("UNAME").toString(), "Иванов Пётр");
    EXPECT_EQ(db.value("SELECT UNAME FROM ScBoyDic WHERE ScBoyCode = 100"), "Иванов Пётр");

    // Persistent fields: only they are selected and written.
    TAdmTable names;
    // The name is given in lower case with a file suffix, yet the change below lands in UserDict,
    // so neither is carried into the statements.
    names.setTableName("userdict.db");
    names.setFields({"UserID", "UserName"});
    names.setIndexFieldNames("UserID");
    names.open();
    EXPECT_EQ(names.fieldCount(), 2);
    // The index on UserID makes the last record user 3, the row checked after the post.
    names.last();
    names.edit();
    names.setValue("USERNAME", "Новое");
    names.post();
    EXPECT_EQ(db.value("SELECT UserName FROM UserDict WHERE UserID = 3"), "Новое");

    // A read-only table writes nothing.
    TAdmTable readOnly;
    readOnly.setTableName("UserDict");
    readOnly.setReadOnly(true);
    readOnly.open();
    // The refusal comes at edit, before any value could be set or posted.
    EXPECT_FALSE(readOnly.canModify());
    EXPECT_THROW(readOnly.edit(), fb::DataSetError);
}

TEST_F(DBAdmTest, AFailedOpenShowsTheDataSetAndItsSelectText)
{
    // The form's name becomes the prefix in the message, "fmRights.tMissing". The second table has
    // no owner and is shown by its own name only.
    QObject form;
    form.setObjectName("fmRights");
    TAdmTable owned(&form);
    owned.setObjectName("tMissing");
    owned.setTableName("NoSuchTable");
    TAdmTable alone;
    alone.setObjectName("tAlone");
    alone.setTableName("NoSuchTable");

    // The answers are lined up before the opens because a failing open shows its message from
    // inside the call and then still throws to the caller. One open therefore uses up one answer
    // and raises one error.
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::OK, "fmRights.tMissing:\r\nselect Tbl.*\r\nfrom NOSUCHTABLE Tbl");
    prompts.answerMessage(ModalResult::OK);
    EXPECT_THROW(owned.open(), fb::Error);
    EXPECT_THROW(alone.open(), fb::Error);
    ASSERT_EQ(prompts.shown().size(), 2);
    EXPECT_EQ(prompts.shown().at(0).message.type, os::MsgType::Custom);
    EXPECT_EQ(prompts.shown().at(0).message.caption, QString());
    EXPECT_EQ(prompts.shown().at(0).message.text, "Данные «fmRights.tMissing» не прочитаны из базы данных.");
    EXPECT_TRUE(prompts.shown().at(1).message.details.startsWith("tAlone:\r\nselect"));
    EXPECT_FALSE(owned.isOpen());
}

TEST_F(DBAdmTest, OpenDataSetsRefuseANewDefinition)
{
    TAdmTable users;
    users.setTableName("UserDict");
    users.open();
    // The exception is caught by hand because its text is checked too; ADD_FAILURE covers the case
    // where nothing is thrown.
    try {
        users.setTableName("AccDict");
        ADD_FAILURE() << "table name changed while open";
    } catch (const fb::DataSetError& e) {
        EXPECT_TRUE(e.message().contains("Change TableName")) << e.message().toStdString();
    }
    // The refused change leaves the old name, which is kept in upper case whatever case it was set
    // in.
    EXPECT_EQ(users.tableName(), "USERDICT");

    TAdmQuery query;
    query.setSQL({"select UserName", "from UserDict"});
    query.open();
    EXPECT_EQ(query.recordCount(), 3);
    try {
        query.setSQL({"select 1 from RDB$DATABASE"});
        ADD_FAILURE() << "query text changed while open";
    } catch (const fb::DataSetError& e) {
        EXPECT_TRUE(e.message().contains("OnSQLChange")) << e.message().toStdString();
    }

    // No current record, no records; a refresh of nothing does nothing.
    TAdmTable empty;
    empty.setTableName("EditFlag");
    empty.open();
    EXPECT_EQ(empty.recordCount(), 0);
    empty.refresh();
}

TEST_F(DBAdmTest, NewTablesCommitByThemselvesOnceTheDatabaseHasConnected)
{
    // A table takes the default when it is constructed. Turning it off first makes the later true
    // attributable to dbSchoolConnect, whatever the default was before.
    SetDefaultAdmAutoCommit(false);
    TAdmTable before;
    EXPECT_FALSE(before.autoCommit());
    dm->dbSchoolConnect();
    TAdmTable after;
    EXPECT_TRUE(after.autoCommit());
}

TEST_F(DBAdmTest, ProtectedEditLocksTheRowForOtherAttachments)
{
    db.exec("INSERT INTO EditFlag (FlagID, FlagValue) VALUES (1, 0)");
    auto first = attach();
    auto second = attach();
    // Declaration order matters: attachments, then transactions, then tables. They are destroyed
    // in reverse, so no table outlives its transaction and no transaction its attachment.
    fb::Transaction t1(*first, noWait()), t2(*second, noWait());
    TAdmTable e1(nullptr, &t1), e2(nullptr, &t2);
    for (TAdmTable* e : {&e1, &e2}) {
        e->setTableName("EditFlag");
        e->setProtectedEdit(true);
        e->open();
    }

    e1.edit();
    EXPECT_THROW(e2.edit(), fb::Error);
    // After the refused lock e2 is back in Browse, so the same table can simply try again once the
    // row is free.
    EXPECT_EQ(e2.state(), fb::DataSet::State::Browse);
    // Cancel must give up the lock as well as the edit, otherwise the next line would fail. The
    // two tables then change roles.
    e1.cancel();
    e2.edit();
    EXPECT_THROW(e1.edit(), fb::Error);
    e2.setValue("FLAGVALUE", 1);
    e2.post(); // commits, which frees the row
    EXPECT_EQ(db.value("SELECT FlagValue FROM EditFlag"), "1");
    // Reopening reads the row as e2 committed it; the edit that follows succeeds only if the post
    // really released the lock.
    e1.close();
    e1.open();
    e1.edit();
    e1.cancel();
}

TEST_F(DBAdmTest, GetSQLValueCommitsWhatItChanges)
{
    // This is the transaction GetSQLValue uses when the caller passes none, so its state tells
    // whether a call committed or rolled back.
    fb::Transaction& priv = AdmPrivateTransaction();

    EXPECT_TRUE(GetSQLValue("SELECT UserName FROM UserDict WHERE UserID = 99").isNull());
    EXPECT_EQ(GetSQLValue("SELECT UserName FROM UserDict WHERE UserID = :ID", nullptr, {{"ID", 2}}).toString(),
              "Второй");
    EXPECT_TRUE(priv.isActive()); // a select leaves it running

    EXPECT_TRUE(GetSQLValue("UPDATE UserDict SET UserName = 'Иной' WHERE UserID = 1").isNull());
    EXPECT_FALSE(priv.isActive());
    EXPECT_EQ(db.value("SELECT UserName FROM UserDict WHERE UserID = 1"), "Иной");

    // The select starts the private transaction again. Only then does the inactive state after the
    // failing update show that the failure ended it.
    GetSQLValue("SELECT 1 FROM RDB$DATABASE");
    EXPECT_THROW(GetSQLValue("UPDATE UserDict SET NoSuchColumn = 1"), fb::Error);
    EXPECT_FALSE(priv.isActive());

    // In the caller's transaction nothing is committed.
    fb::Transaction own(dm->dbSchool);
    GetSQLValue("UPDATE UserDict SET UserName = 'Своё' WHERE UserID = 1", &own);
    EXPECT_TRUE(own.isActive());
    // db still reads the earlier value, since the change is pending in own; the rollback then
    // drops it.
    EXPECT_EQ(db.value("SELECT UserName FROM UserDict WHERE UserID = 1"), "Иной");
    own.rollback();

    // A binary blob reads as text.
    db.exec("UPDATE ResDict SET ResIcon = :I WHERE ResID = 10", {{"I", QByteArray("BM")}});
    const fb::Value icon = GetSQLValueFmt("SELECT ResIcon FROM ResDict WHERE ResID = %d", {10});
    EXPECT_EQ(icon.kind(), fb::Value::Kind::String);
    EXPECT_EQ(icon.toString(), "BM");

    // The default replaces a NULL result only: the NULL gives 7, while the count gives its own 3
    // despite the same default.
    EXPECT_EQ(GetSQLInt("SELECT CAST(NULL AS INTEGER) FROM RDB$DATABASE", 7), 7);
    EXPECT_EQ(GetSQLInt("SELECT COUNT(*) FROM UserDict", 7), 3);
    EXPECT_EQ(GetSQLStr("SELECT CAST(NULL AS VARCHAR(5)) FROM RDB$DATABASE"), QString());

    const auto list = GetSQLList("SELECT UserID, UserName FROM UserDict WHERE UserID > 1 ORDER BY UserID");
    ASSERT_EQ(list.size(), 2);
    // The query selects the id first and the name second, but the pair holds the name first. Index
    // 1 is user 3, because user 1 is excluded.
    EXPECT_EQ(list.at(1), (std::pair<QString, int>("Третий", 3)));
    // Unlike a select through GetSQLValue, GetSQLList ends the private transaction, which the
    // calls above had left running.
    EXPECT_FALSE(priv.isActive());
}

TEST_F(DBAdmTest, SchemaChecksBindTheNames)
{
    struct Case
    {
        const char* table;
        const char* field; // empty: the table check
        bool exists;
    };
    // Names match in any letter case. The entries with quotes must count as plain names that do
    // not exist; pasted into the statement, the last one would turn its condition into one that is
    // true for any row.
    const Case cases[] = {
        {"userdict", "", true},           {"UserDict", "username", true}, {"userdict", "parentid", false},
        {"nosuchtable", "", false},       {"user'dict", "", false},       {"UserDict", "x' OR '1'='1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + "." + c.field);
        const bool exists = *c.field ? IsFieldExists(c.table, c.field) : IsTableExists(c.table);
        EXPECT_EQ(exists, c.exists);
    }
    // A doubled percent sign comes out as a single one and takes no argument, so "%%d" yields
    // "%d".
    EXPECT_EQ(AdmFormat("a %d %s %%d", {5, "x"}), "a 5 x %d");
}

} // namespace
