/*
 * Drives a chain of numbered database update steps against a temporary Firebird database and
 * checks which steps ran, which version was stored and what the user was asked. A test registers
 * FakeStep objects, scripts the answers to the message boxes, and only then calls RunBaseUpdates
 * with a starting version and the fixture's transaction. The results are read back through
 * separate transactions: STEP_LOG shows whose work was committed, and the JX.BASEVERSION row of
 * Preferences shows the version recorded. The registered steps and the flavour live outside the
 * fixture, so its destructor resets both.
 */
#include "testing/db/BaseVerUpdate.h"
#include "testing/db/JXBaseUpdate.h"

#include "testsupport/ScriptedPrompts.h"
#include "testsupport/TempDatabase.h"

#include "platform/fb/Database.h"
#include "platform/fb/Transaction.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using os::ModalResult;

// SET TERM makes ^ the terminator, so the semicolons inside the trigger body do not end CREATE
// TRIGGER early. The trigger compares ValueStr as text, so it refuses version 7 alone; versions 6
// and 8 would pass.
const QString Schema = QStringLiteral(R"(
CREATE TABLE Preferences (UserID INTEGER NOT NULL, KeyStr VARCHAR(64) NOT NULL, ValueStr VARCHAR(255), ValueInt INTEGER);
CREATE TABLE STEP_LOG (N INTEGER, TAG VARCHAR(10));
CREATE TABLE CONNECTIONS (ACCOUNT VARCHAR(40), NAME VARCHAR(40));
CREATE EXCEPTION E_NO_VERSION 'Версия не принята';
SET TERM ^ ;
CREATE TRIGGER PREF_REFUSE_7 FOR Preferences BEFORE INSERT OR UPDATE AS
BEGIN
  IF (NEW.KeyStr = 'JX.BASEVERSION' AND NEW.ValueStr = '7') THEN EXCEPTION E_NO_VERSION;
END^
SET TERM ; ^
)");

// A step that logs itself into STEP_LOG and then runs its extra work.
class FakeStep : public TJXBaseUpdate
{
public:
    // The tag tells apart steps that share a number: step 2 with the tag "a" reads back from the
    // log as "2a".
    FakeStep(int version, QString tag = {}, std::function<void(FakeStep&)> extra = {})
        : TJXBaseUpdate(version), m_tag(std::move(tag)), m_extra(std::move(extra))
    {
    }
    void DoUpdate() override
    {
        // The log row is written before the extra work, so a failing extra takes it away with the
        // rollback. A number in STEP_LOG therefore means that the step's work was committed.
        ExecSQL(QStringLiteral("INSERT INTO STEP_LOG (N, TAG) VALUES (:N, :TAG)"),
                {{QStringLiteral("N"), Version()}, {QStringLiteral("TAG"), m_tag}});
        if (m_extra)
            m_extra(*this);
    }

private:
    QString m_tag;
    // Receives the step itself, so that a test's lambda can call the step helpers from within
    // DoUpdate.
    std::function<void(FakeStep&)> m_extra;
};

// Ownership passes to the registry. A test that has to set something on the step first, such as
// its name, must build it by hand and register it afterwards.
void registerStep(int version, QString tag = {}, std::function<void(FakeStep&)> extra = {})
{
    TBaseVerUpdate::Register(std::make_unique<FakeStep>(version, std::move(tag), std::move(extra)));
}

// The table is missing from Schema, so the engine refuses the statement; its name is what the
// tests look for in the error details.
const auto failingStatement = [](FakeStep& step) { step.ExecSQL(QStringLiteral("INSERT INTO NO_SUCH_TABLE VALUES (1)")); };

class BaseVerUpdateTest : public ::testing::Test
{
protected:
    BaseVerUpdateTest() : m_tmp(Schema), m_db(m_tmp.connect()), m_tr(*m_db) {}
    // Without this, steps or a flavour left by one test would take part in the next one.
    ~BaseVerUpdateTest() override
    {
        FreeBaseUpdates();
        SetBaseUpdateFlavour(TBaseUpdateFlavour::Testing);
    }

    // Reads in a transaction of its own, so it sees only what m_tr has committed. Several rows are
    // joined with commas, and no rows give an empty string.
    QString query(const QString& sql)
    {
        fb::Transaction tr(*m_db);
        fb::TransactionGuard guard(tr);
        QStringList values;
        for (const fb::Row& row : tr.queryRows(sql))
            values.append(row[0].toString());
        return values.join(u',');
    }
    // A second version row would show up here as, say, "1,2", so the comparisons also check that
    // the row is updated and not added again.
    QString storedVersion() { return query(QStringLiteral("SELECT ValueStr FROM Preferences WHERE KeyStr = 'JX.BASEVERSION'")); }
    QString loggedSteps() { return query(QStringLiteral("SELECT N || TAG FROM STEP_LOG ORDER BY N")); }

    // The order of these three matters: the connection needs the database and the transaction
    // needs the connection, and destruction goes the other way round.
    testsupport::TempDatabase m_tmp;
    std::unique_ptr<fb::Database> m_db;
    fb::Transaction m_tr;
};

} // namespace

TEST_F(BaseVerUpdateTest, RunsDueStepsInOrderAfterOneQuestion)
{
    registerStep(3);
    registerStep(1);
    registerStep(2, QStringLiteral("a"));
    registerStep(2, QStringLiteral("b")); // equal numbers keep their registration order
    registerStep(4);

    QList<int> order;
    for (TBaseVerUpdate* step : BaseUpdates())
        order.append(step->Version());
    EXPECT_EQ(order, (QList<int>{1, 2, 2, 3, 4}));

    {
        testsupport::ScriptedPrompts prompts;
        // The count is 1 because the fixture's own connection is the only one attached.
        prompts.answerMessage(ModalResult::Yes, QStringLiteral("Подключений: 1."));
        // The starting version 1 means that step 1 is not due, which is why the log below begins
        // with 2a although step 1 is registered.
        EXPECT_TRUE(RunBaseUpdates(1, m_tr));
        ASSERT_EQ(prompts.messageTexts().size(), 1);
        EXPECT_TRUE(prompts.messageTexts()[0].startsWith(QStringLiteral("Базу данных требуется обновить.")));
        EXPECT_TRUE(prompts.messageTexts()[0].contains(m_tmp.path()));
    }
    EXPECT_EQ(loggedSteps(), QStringLiteral("2a,2b,3,4"));
    EXPECT_EQ(storedVersion(), QStringLiteral("4"));
    EXPECT_FALSE(m_tr.isActive());

    // Nothing due: no question, success.
    testsupport::ScriptedPrompts silent;
    EXPECT_TRUE(RunBaseUpdates(4, m_tr));
}

TEST_F(BaseVerUpdateTest, DecliningRunsNothingAndShowsNoError)
{
    registerStep(1);
    registerStep(2);
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::No);
    // Declining gives false just as a failure does; here no version row is created at all.
    EXPECT_FALSE(RunBaseUpdates(0, m_tr));
    EXPECT_EQ(loggedSteps(), QString());
    EXPECT_EQ(storedVersion(), QString());
}

TEST_F(BaseVerUpdateTest, FailingStepRollsBackAndStopsTheChain)
{
    registerStep(1);
    registerStep(2, {}, failingStatement);
    registerStep(3);
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::Yes).answerMessage(ModalResult::OK, QStringLiteral("Обновление 2.\rОшибка при обновлении базы данных.\r\r"));
    // Each step is committed by itself: step 1 stays with version 1, step 2 is undone, and step 3
    // never starts.
    EXPECT_FALSE(RunBaseUpdates(0, m_tr));
    // the engine's words stay in the box's details
    EXPECT_TRUE(prompts.shown().last().message.details.contains(QStringLiteral("NO_SUCH_TABLE")));
    EXPECT_EQ(loggedSteps(), QStringLiteral("1")); // step 2's own insert went with the rollback
    EXPECT_EQ(storedVersion(), QStringLiteral("1"));
    EXPECT_FALSE(m_tr.isActive());
}

TEST_F(BaseVerUpdateTest, FailureToRecordTheVersionFailsTheStep)
{
    // The trigger refuses the version 7: the step's work must not stay
    // committed under the old version number.
    registerStep(6);
    registerStep(7);
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::Yes).answerMessage(ModalResult::OK, QStringLiteral("Обновление 7."));
    // From version 5 both steps are due. Step 6 is committed; step 7 does its work, then the
    // trigger refuses its version, and its log row is gone as well, so the two must share one
    // transaction.
    EXPECT_FALSE(RunBaseUpdates(5, m_tr));
    EXPECT_EQ(loggedSteps(), QStringLiteral("6"));
    EXPECT_EQ(storedVersion(), QStringLiteral("6"));
}

TEST_F(BaseVerUpdateTest, StepNameLeadsTheErrorBox)
{
    auto step = std::make_unique<FakeStep>(1, QString(), failingStatement);
    // The name has to be set before Register, because the pointer is moved away there.
    step->SetName(QStringLiteral("Тестирование"));
    TBaseVerUpdate::Register(std::move(step));
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::Yes).answerMessage(ModalResult::OK, QStringLiteral("Тестирование: Обновление 1."));
    EXPECT_FALSE(RunBaseUpdates(0, m_tr));
}

TEST_F(BaseVerUpdateTest, RaiseMinBuildNeverLowers)
{
    {
        fb::TransactionGuard guard(m_tr);
        m_tr.execute(QStringLiteral("INSERT INTO Preferences (UserID, KeyStr, ValueInt) VALUES (0, 'JX.HIGH', 300)"));
        m_tr.execute(QStringLiteral("INSERT INTO Preferences (UserID, KeyStr, ValueInt) VALUES (0, 'JX.LOW', 200)"));
        // Commits the two rows before the run, which is then handed m_tr with no transaction open.
        guard.commit();
    }
    // The three keys cover the three cases: 300 is above 270 and stays, 200 is raised to 270, and
    // a key without a row gets one. The names are passed in lower case but match and are stored in
    // upper case.
    registerStep(1, {}, [](FakeStep& step) {
        step.RaiseMinBuild(QStringLiteral("jx.high"), 270);
        step.RaiseMinBuild(QStringLiteral("jx.low"), 270);
        step.RaiseMinBuild(QStringLiteral("jx.new"), 270);
    });
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::Yes);
    EXPECT_TRUE(RunBaseUpdates(0, m_tr));
    // The version is kept in ValueStr, so asking for a non-null ValueInt leaves its row out of the
    // list.
    EXPECT_EQ(query(QStringLiteral("SELECT KeyStr || '=' || ValueInt FROM Preferences WHERE ValueInt IS NOT NULL "
                                   "ORDER BY KeyStr")),
              QStringLiteral("JX.HIGH=300,JX.LOW=270,JX.NEW=270"));
}

TEST_F(BaseVerUpdateTest, ExclusiveAccessIsAskedUntilOthersHaveGone)
{
    auto other = m_tmp.connect();
    registerStep(1);
    testsupport::ScriptedPrompts prompts;
    // The other attachment goes away while the warning is up.
    prompts.onNext([&] { prompts.onNext([&other] { other->disconnect(); }); });
    prompts.answerMessage(ModalResult::Yes, QStringLiteral("Подключений: 2."))
        .answerMessage(ModalResult::OK, QStringLiteral("эксклюзивный доступ к БД.\rВсе другие приложения"))
        .answerMessage(ModalResult::Yes);
    EXPECT_TRUE(RunBaseUpdates(0, m_tr));
    const QStringList texts = prompts.messageTexts();
    ASSERT_EQ(texts.size(), 3);
    // The warning still counts 2, since its text was formed before the other connection left.
    EXPECT_TRUE(texts[1].endsWith(QStringLiteral("Подключений: 2.")));
    EXPECT_EQ(texts[2], texts[0]); // the testing client forms its question once
    EXPECT_EQ(storedVersion(), QStringLiteral("1"));
}

TEST_F(BaseVerUpdateTest, UserManagerRenewsTheQuestionAndNoAnswerAborts)
{
    SetBaseUpdateFlavour(TBaseUpdateFlavour::UserManager);
    auto other = m_tmp.connect();
    auto third = m_tmp.connect();
    registerStep(1);
    testsupport::ScriptedPrompts prompts;
    prompts.onNext([&third] { third->disconnect(); });
    // The third connection leaves during the first question, so the count falls from 3 to 2. The
    // other one stays, so the warning appears, and the question after it carries the new count
    // instead of repeating 3.
    prompts.answerMessage(ModalResult::Yes, QStringLiteral("Подключений: 3."))
        .answerMessage(ModalResult::OK, QStringLiteral("Подключений: 2."))
        .answerMessage(ModalResult::No, QStringLiteral("Подключений: 2."));
    EXPECT_FALSE(RunBaseUpdates(0, m_tr));
    EXPECT_EQ(prompts.messageTexts().size(), 3);
    EXPECT_EQ(loggedSteps(), QString());
}

TEST_F(BaseVerUpdateTest, ConnectionRecordsAreCleanedAfterAStep)
{
    // Empties the table first, so that both flavours start from the same four rows.
    const auto fill = [this] {
        fb::TransactionGuard guard(m_tr);
        m_tr.execute(QStringLiteral("DELETE FROM CONNECTIONS"));
        for (const char* row : {"'vorn\\nt', 'PELLUM'", "'VORN\\NT', 'someone'", "'nt\\nt', 'x'", "'SCHOOL\\T1', 'x'"})
            m_tr.execute(QStringLiteral("INSERT INTO CONNECTIONS (ACCOUNT, NAME) VALUES (%1)").arg(QLatin1String(row)));
        guard.commit();
    };
    const QString remaining = QStringLiteral("SELECT ACCOUNT || '/' || NAME FROM CONNECTIONS ORDER BY ACCOUNT, NAME");

    fill();
    registerStep(1);
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::Yes);
        EXPECT_TRUE(RunBaseUpdates(0, m_tr));
    }
    // The default flavour removes three of the four rows: both spellings of the first account,
    // whatever the NAME, and nt\nt.
    EXPECT_EQ(query(remaining), QStringLiteral("SCHOOL\\T1/x"));

    fill();
    SetBaseUpdateFlavour(TBaseUpdateFlavour::CourseImport);
    // Cleaning is tied to a step, so a second one is needed; starting from version 1 keeps step 1
    // from running again.
    registerStep(2);
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::Yes);
        EXPECT_TRUE(RunBaseUpdates(1, m_tr));
    }
    // This flavour removes only the row that matches in both account and name. Upper case sorts
    // before lower case here, which puts nt\nt last.
    EXPECT_EQ(query(remaining), QStringLiteral("SCHOOL\\T1/x,VORN\\NT/someone,nt\\nt/x"));
}

TEST_F(BaseVerUpdateTest, CourseImportReportsTheFailingStatementOnce)
{
    SetBaseUpdateFlavour(TBaseUpdateFlavour::CourseImport);
    registerStep(1);
    registerStep(2, {}, failingStatement);
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::Yes)
        .answerMessage(ModalResult::OK, QStringLiteral("\r\rОбновление 2.\rКоманда обновления не выполнена."));
    EXPECT_FALSE(RunBaseUpdates(0, m_tr));
    // One question and one error box: the failed statement is not reported again when the run
    // itself gives up.
    EXPECT_EQ(prompts.messageTexts().size(), 2);
    // the statement and the engine's words in the box's details
    EXPECT_TRUE(prompts.shown().last().message.details.startsWith(QStringLiteral("INSERT INTO NO_SUCH_TABLE VALUES (1)")));
    EXPECT_EQ(storedVersion(), QStringLiteral("1"));
}

TEST_F(BaseVerUpdateTest, StepHelpers)
{
    // The checks run inside RunBaseUpdates. A failing ASSERT_EQ leaves only this lambda, but does
    // so before list[0] is touched.
    registerStep(1, {}, [](FakeStep& step) {
        EXPECT_FALSE(step.FieldExists(QStringLiteral("step_log"), QStringLiteral("extra")));
        step.AddField(QStringLiteral("STEP_LOG"), QStringLiteral("EXTRA"), QStringLiteral("VARCHAR(20)"));
        step.AddField(QStringLiteral("STEP_LOG"), QStringLiteral("EXTRA"), QStringLiteral("VARCHAR(20)")); // already there
        // Firebird applies table changes at commit, so the new column cannot be used before this;
        // the step then goes on in an active transaction.
        step.CommitAndReconnect();
        EXPECT_TRUE(step.Transaction()->isActive());
        EXPECT_TRUE(step.FieldExists(QStringLiteral("step_log"), QStringLiteral("extra")));
        // Exactly one row is changed: the one this step logged about itself before the lambda
        // began.
        EXPECT_EQ(step.ExecSQLRows(QStringLiteral("UPDATE STEP_LOG SET EXTRA = 'done'")), 1);
        step.ExecSQL(QStringLiteral("ALTER TABLE STEP_LOG ADD CONSTRAINT STEP_LOG_UQ UNIQUE (EXTRA)"));
        step.CommitAndReconnect();
        EXPECT_TRUE(step.ConstraintExists(QStringLiteral("step_log_uq")));
        EXPECT_EQ(step.QueryInt(QStringLiteral("SELECT COUNT(*) FROM STEP_LOG")), 1);
        EXPECT_EQ(step.QueryInt(QStringLiteral("SELECT EXTRA FROM STEP_LOG")), 0); // not a number
        EXPECT_EQ(step.QueryValue(QStringLiteral("SELECT EXTRA FROM STEP_LOG WHERE N = 99")), QString());
        const auto list = step.QueryList(QStringLiteral("SELECT N, EXTRA FROM STEP_LOG WHERE N >= ?"), 1);
        ASSERT_EQ(list.size(), 1);
        // The pair is turned round against the SELECT: the second column comes first as text, the
        // first column second as a number.
        EXPECT_EQ(list[0].first, QStringLiteral("done"));
        EXPECT_EQ(list[0].second, 1);
    });
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::Yes);
    EXPECT_TRUE(RunBaseUpdates(0, m_tr));
    EXPECT_EQ(storedVersion(), QStringLiteral("1"));
}
