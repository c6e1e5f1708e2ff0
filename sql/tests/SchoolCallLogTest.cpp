// The school-management fixture's observation and failure injection, the
// synchronisation's pupil key, and the scripts run by the engine's own tool.

#include "SqlNull.h"
#include "platform/fb/Fb.h"
#include "testsupport/SchoolFixture.h"
#include "testsupport/TempDatabase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

using namespace fb;
using namespace testsupport::school;

namespace {

using sqltests::N;

// Calls the stored procedures of the school fixture database over ordinary client connections and
// checks what the fixture logged, refused or delivered. Tests make calls in their own Transaction
// on connectBase(), read them back through school.calls(), and use setBehaviour() beforehand to
// change a procedure's outcome. PupilKeyTest sets an environment database beside the fixture and
// stores the same pupil in both, so the two pupil keys can be compared. The last test needs no
// fixture: it feeds the SQL scripts to isql-fb and queries the resulting database.
class SchoolCallLogTest : public ::testing::Test
{
protected:
    testsupport::SchoolFixture school;
};

TEST_F(SchoolCallLogTest, LogKeepsNullEmptyTextBigIdsAndCyrillicAndSurvivesRollback)
{
    auto db = school.connectBase();
    Transaction tr(*db);
    tr.start();
    // Both ids are taken inside the calling transaction because each log entry must carry the
    // caller's own ids, even though the entries outlive that transaction.
    const qint64 callerTx = tr.queryValue(QStringLiteral("SELECT CURRENT_TRANSACTION FROM RDB$DATABASE")).toInt64();
    const qint64 attachment = tr.queryValue(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE")).toInt64();
    // The first argument is Null and the last an empty text, and the log has to keep the two
    // apart. kPupil1 is 4294967305, which is 2^32 + 9, so an id cut to 32 bits would come back as
    // 9.
    tr.queryRows(QStringLiteral("SELECT * FROM FILTER_GET(?, ?, ?, ?)"), Params::positional({N, kPupil1, 1, ""}));
    tr.queryRows(QStringLiteral("SELECT * FROM DO_CHECK(?, 78, ?, 1, 2)"), Params::positional({kPupil1, "Ёжик «дом»"}));
    // Rolled back before the log is read: the entries must outlast the transaction that made the
    // calls.
    tr.rollback();

    const auto calls = school.calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_TRUE(calls[0].arg("FILTER_ID").isNull());
    EXPECT_EQ(calls[0].arg("USER_ID").toString(), QStringLiteral("4294967305"));
    EXPECT_FALSE(calls[0].arg("FILTER_NAME").isNull());
    EXPECT_EQ(calls[0].arg("FILTER_NAME").toString(), QString());
    EXPECT_EQ(calls[1].proc, QStringLiteral("DO_CHECK"));
    EXPECT_EQ(calls[1].arg("VAL").toString(), QStringLiteral("Ёжик «дом»"));
    EXPECT_EQ(calls[1].arg("OBJ_ID").toInt64(), kPupil1);
    for (const auto& c : calls) {
        EXPECT_EQ(c.transactionId, callerTx);
        EXPECT_EQ(c.attachmentId, attachment);
    }
    // The lower-case name must still find the call logged as DO_CHECK.
    EXPECT_EQ(school.calls(QStringLiteral("do_check")).size(), 1);
}

TEST_F(SchoolCallLogTest, LogTellsTransactionsAndAttachmentsApart)
{
    // Transactions a and b share one attachment while c has another, so entries 0 and 1 may differ
    // only in the transaction id and entry 2 must differ in the attachment as well.
    auto first = school.connectBase();
    auto second = school.connectBase();
    Transaction a(*first);
    Transaction b(*first);
    Transaction c(*second);
    // The loop order fixes which log entry belongs to which transaction. None of the three is
    // ended before the log is read, so entries have to be visible while their callers are still
    // open, and c can still be asked for its id at the end.
    for (Transaction* t : {&a, &b, &c}) {
        t->start();
        t->queryRows(QStringLiteral("SELECT * FROM PARAM_GET(55)"));
    }
    const auto calls = school.calls(QStringLiteral("PARAM_GET"));
    ASSERT_EQ(calls.size(), 3);
    EXPECT_NE(calls[0].transactionId, calls[1].transactionId);
    EXPECT_EQ(calls[0].attachmentId, calls[1].attachmentId);
    EXPECT_NE(calls[1].attachmentId, calls[2].attachmentId);
    EXPECT_EQ(calls[2].transactionId,
              c.queryValue(QStringLiteral("SELECT CURRENT_TRANSACTION FROM RDB$DATABASE")).toInt64());
}

TEST_F(SchoolCallLogTest, RaiseStopsBeforeAnyWriteAndEmptyGivesNoRow)
{
    auto db = school.connectBase();
    Transaction tr(*db);
    const qint64 objects = school.value(QStringLiteral("SELECT COUNT(*) FROM OBJECTS")).toInt64();
    school.setBehaviour(QStringLiteral("OBJECT_ADD"), QStringLiteral("raise"), QStringLiteral("Добавление запрещено"));
    tr.start();
    // A try block instead of EXPECT_THROW, because the text given to setBehaviour() must also
    // arrive in the error message.
    try {
        tr.queryRows(QStringLiteral("SELECT * FROM OBJECT_ADD(?, 10, NULL, NULL, 3, 0, 1, NULL)"),
                     Params::positional({kClass5B}));
        ADD_FAILURE() << "no refusal";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Добавление запрещено"))) << e.what();
    }
    // Committed on purpose: a rollback would also remove a row written before the refusal, and the
    // unchanged count below would prove nothing.
    tr.commit();
    EXPECT_EQ(school.value(QStringLiteral("SELECT COUNT(*) FROM OBJECTS")).toInt64(), objects);
    EXPECT_EQ(school.calls(QStringLiteral("OBJECT_ADD")).size(), 1);

    school.setBehaviour(QStringLiteral("OBJECTS_LIST"), QStringLiteral("empty"));
    school.setBehaviour(QStringLiteral("FILTERVAL_DEL"), QStringLiteral("empty"));
    // A row for filter 7 gives the deletion below something to remove. With the behaviour "empty"
    // the call succeeds but must leave the row, so the count stays 1.
    school.exec(QStringLiteral("INSERT INTO FX_FILTERVAL (ID, FILTER_ID, PARAM_ID) VALUES (1, 7, 55)"));
    tr.start();
    EXPECT_TRUE(tr.queryRows(QStringLiteral("SELECT * FROM OBJECTS_LIST(?, 1, 3)"), Params::positional({kClass5A}))
                    .isEmpty());
    tr.execute(QStringLiteral("EXECUTE PROCEDURE FILTERVAL_DEL(7, 3, 1)"));
    tr.commit();
    EXPECT_EQ(school.value(QStringLiteral("SELECT COUNT(*) FROM FX_FILTERVAL")).toInt(), 1);

    // The same list query now returns four rows, which shows that the earlier empty result came
    // from the behaviour and not from missing data.
    school.clearBehaviours();
    tr.start();
    EXPECT_EQ(tr.queryRows(QStringLiteral("SELECT * FROM OBJECTS_LIST(?, 1, 3)"), Params::positional({kClass5A})).size(), 4);
    tr.commit();
}

TEST_F(SchoolCallLogTest, ACountedBehaviourUsedInARolledBackTransactionStaysUsed)
{
    // The last argument limits the behaviour to one call. The rollback below must not give that
    // use back, so the second call already returns the school's real name.
    school.setBehaviour(QStringLiteral("VAL_GET"), QStringLiteral("empty"), {}, 1);
    auto db = school.connectBase();
    Transaction tr(*db);
    const QString get = QStringLiteral("SELECT * FROM VAL_GET(?, 2)");
    tr.start();
    EXPECT_TRUE(tr.queryRows(get, Params::positional({kSchool})).isEmpty());
    tr.rollback();
    tr.start();
    EXPECT_EQ(tr.queryRows(get, Params::positional({kSchool})).value(0)[0].toString(), QStringLiteral("Школа № 1"));
    tr.rollback();

    school.setBehaviour(QStringLiteral("VAL_GET"), QStringLiteral("raise"), QStringLiteral("Сбой"), 2);
    tr.start();
    EXPECT_THROW(tr.queryRows(get, Params::positional({kSchool})), Error);
    tr.rollback();
    tr.start();
    // The second and last counted refusal. A failed statement does not end its transaction, so the
    // next call runs in the same one and gets its row.
    EXPECT_THROW(tr.queryRows(get, Params::positional({kSchool})), Error);
    EXPECT_EQ(tr.queryRows(get, Params::positional({kSchool})).size(), 1);
    tr.rollback();
    // One empty, one normal, two refused and one normal call make five; refused and rolled back
    // calls count too.
    EXPECT_EQ(school.calls(QStringLiteral("VAL_GET")).size(), 5);
}

TEST_F(SchoolCallLogTest, ShutdownEventReachesAListener)
{
    auto db = school.connectBase();
    EventListener listener(*db, {QStringLiteral("SHUTDOWN")});
    // The spy is attached before the listener starts, so no event can arrive unrecorded.
    QSignalSpy posted(&listener, &EventListener::eventPosted);
    listener.start();
    school.exec(QStringLiteral("EXECUTE PROCEDURE FX_POST_SHUTDOWN"));
    // wait() reacts only to a signal that comes after it is called, so an event that has already
    // arrived is checked for first. Otherwise the test waits up to ten seconds.
    ASSERT_TRUE(posted.count() > 0 || posted.wait(10000));
    EXPECT_EQ(posted.at(0).at(0).toString(), QStringLiteral("SHUTDOWN"));
}

// The environment side's key, built by the engine from the environment
// database's own tables, against the fixture's KEYFIELDFULL.
class PupilKeyTest : public SchoolCallLogTest
{
protected:
    // The order matters: the ALTER needs the table the script creates, and addPupil() and the key
    // expressions need FORMINDEX once envDb is open.
    PupilKeyTest()
    {
        env.runScriptFile(QStringLiteral(ENVIRONMENT_SQL));
        // the synchronisation adds the class index to the environment database
        env.runScript(QStringLiteral("ALTER TABLE FORMDICT ADD FORMINDEX VARCHAR(3);"));
        envDb = env.connect();
    }
    // Lets the engine evaluate the expression over the pupil joined to the class, so the
    // expression must use the aliases scb and fd. A Null result becomes "<null>", which keeps it
    // distinct from an empty key.
    QString envKey(const QString& expression)
    {
        Transaction tr(*envDb);
        TransactionGuard guard(tr);
        const Value v = tr.queryValue(QStringLiteral("SELECT ") + expression
                                      + QStringLiteral(" FROM SCBOYDIC scb JOIN FORMDICT fd ON scb.FORM = fd.FORMCODE"));
        return v.isNull() ? QStringLiteral("<null>") : v.toString();
    }
    // Writes one class and one pupil, with the same values, to both databases; the patronymic may
    // be Null. Codes are fixed at 1 and the key queries read a single value, so call it once per
    // test.
    void addPupil(const Value& patronymic)
    {
        Transaction tr(*envDb);
        TransactionGuard guard(tr);
        tr.execute(QStringLiteral("INSERT INTO FORMDICT (FORMCODE, FORMNAME, FORMNUM, FORMSTEP, FORMINDEX) "
                                  "VALUES (1, '5А', 5, 2, 'А')"));
        // The engine reads the dotted date as day.month.year, so this is 12 March 2014, the same
        // day as the QDate given to the fixture below.
        tr.execute(QStringLiteral("INSERT INTO SCBOYDIC (SCBOYCODE, FORM, FIRSTNAME, NAME, LASTNAME, S_SEX, S_BIRTHDAY) "
                                  "VALUES (1, 1, 'Иванов', 'Пётр', ?, 1, '12.03.2014')"),
                   Params::positional({patronymic}));
        // envKey() reads in a transaction of its own and would not see the rows without this
        // commit.
        guard.commit();
        school.addRow(QStringLiteral("FX_SYNC_CLASS"),
                      {{"ID", 1}, {"FORMSTEP", 2}, {"FORMNUM", 5}, {"FORMINDEX", "А"}, {"KEYFIELD", "К-5А"}});
        // The pupil row holds no step, number or index of the class; it shares the KEYFIELD value
        // with the class row that does.
        school.addRow(QStringLiteral("FX_SYNC_PUPIL"),
                      {{"ID", 1}, {"FIRSTNAME", "Иванов"}, {"NAME", "Пётр"}, {"LASTNAME", patronymic}, {"S_SEX", 1},
                       {"S_BIRTHDAY", QDate(2014, 3, 12)}, {"KEYFIELD", "К-5А"}});
    }
    QString fixtureKey()
    {
        const Value v = school.rows(QStringLiteral("SELECT KEYFIELDFULL FROM JX_SCHOLAR_GET")).value(0)[0];
        return v.isNull() ? QStringLiteral("<null>") : v.toString();
    }

    testsupport::TempDatabase env;
    std::unique_ptr<Database> envDb;
};

TEST_F(PupilKeyTest, CompletePupilMatchesThePlainConcatenation)
{
    addPupil("Сергеевич");
    const QString key = envKey(QStringLiteral("fd.FORMSTEP||fd.FORMNUM||fd.FORMINDEX||scb.FIRSTNAME||scb.NAME||"
                                              "scb.LASTNAME||scb.S_SEX||scb.S_BIRTHDAY"));
    // Step 2, number 5 and index А give "25А", then come the three names, the sex 1 and the
    // birthday in the engine's year-month-day text form.
    EXPECT_EQ(key, QStringLiteral("25АИвановПётрСергеевич12014-03-12"));
    EXPECT_EQ(fixtureKey(), key);
}

TEST_F(PupilKeyTest, PupilWithoutPatronymicFollowsTheMendedRule)
{
    addPupil(N);
    // One Null operand makes a whole || chain Null, so the missing patronymic wipes out the other
    // seven parts.
    EXPECT_EQ(envKey(QStringLiteral("fd.FORMSTEP||fd.FORMNUM||fd.FORMINDEX||scb.FIRSTNAME||scb.NAME||"
                                    "scb.LASTNAME||scb.S_SEX||scb.S_BIRTHDAY")),
              QStringLiteral("<null>"));
    // COALESCE turns a missing part into an empty text, so only the patronymic drops out and
    // "Пётр" is followed directly by the sex 1.
    const QString mended = envKey(QStringLiteral(
        "COALESCE(fd.FORMSTEP,'')||COALESCE(fd.FORMNUM,'')||COALESCE(fd.FORMINDEX,'')||COALESCE(scb.FIRSTNAME,'')||"
        "COALESCE(scb.NAME,'')||COALESCE(scb.LASTNAME,'')||COALESCE(scb.S_SEX,'')||COALESCE(scb.S_BIRTHDAY,'')"));
    EXPECT_EQ(mended, QStringLiteral("25АИвановПётр12014-03-12"));
    EXPECT_EQ(fixtureKey(), mended);

    // a school side that builds the key with plain || delivers Null
    school.exec(QStringLiteral("UPDATE FX_SYNC_PUPIL SET KEY_GIVEN = 1, KEYFIELDFULL = NULL"));
    // With KEY_GIVEN set the stored Null comes through, although the same row gave a joined key a
    // moment ago.
    EXPECT_EQ(fixtureKey(), QStringLiteral("<null>"));
}

// The scripts as the engine's script tool runs them, with the UTF-8 client
// character set the README prescribes.
TEST(SchoolScriptsTest, RunUnchangedThroughIsql)
{
    const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    if (isql.isEmpty())
        GTEST_SKIP() << "isql-fb is not installed";
    // Declared before the database objects, so it is destroyed after them and the directory is
    // removed only once the connection is gone.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* part : {"base", "blob"}) {
        SCOPED_TRACE(part);
        ConnectParams p;
        p.databaseName = dir.filePath(QString::fromLatin1(part) + QStringLiteral(".fdb"));
        Database::create(p, 8192, false);
        const QDir folder(QStringLiteral(SCHOOL_FIXTURE_DIR) + u'/' + QString::fromLatin1(part));
        QFile list(folder.filePath(QStringLiteral("list.txt")));
        ASSERT_TRUE(list.open(QIODevice::ReadOnly | QIODevice::Text));
        QTextStream in(&list);
        // list.txt names one script per line, run in that order; blank lines and lines starting
        // with # are skipped.
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            QProcess tool;
            // -bail makes isql stop at the first error and report it in its exit code instead of
            // carrying on with the script.
            tool.start(isql, {QStringLiteral("-ch"), QStringLiteral("UTF8"), QStringLiteral("-q"), QStringLiteral("-bail"),
                              QStringLiteral("-i"), folder.filePath(line), p.databaseName});
            // False on a timeout of two minutes or when the tool did not start; the exit code
            // means nothing then, so the test ends here.
            ASSERT_TRUE(tool.waitForFinished(120000));
            EXPECT_EQ(tool.exitCode(), 0) << line.toStdString() << ": " << tool.readAllStandardError().toStdString();
        }
    }
    ConnectParams p;
    p.databaseName = dir.filePath(QStringLiteral("base.fdb"));
    Database db(p);
    db.connect();
    Transaction tr(db);
    TransactionGuard guard(tr);
    // The captions show that the scripts left working procedures and data behind, not just that
    // isql ended without an error.
    EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT CAPTION FROM OBJECT_CAPTION_GET(?)"), Params::positional({kSchool}))
                  .toString(),
              QStringLiteral("Школа № 1"));
    EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT CAPTION FROM OBJECT_CAPTION_GET(?)"), Params::positional({kClass5A}))
                  .toString(),
              QStringLiteral("5А"));
}

} // namespace
