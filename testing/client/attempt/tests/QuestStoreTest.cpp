// Storing attempts on copies of the course template: control and training
// runs, the element percentages, the answer rows, the refusals, and the
// faults mended in the store (swallowed errors, once-only tests).

#include "testing/client/tests/QuestStoreFixture.h"

#include "platform/os/Exceptions.h"
#include "testing/client/attempt/QuestStore.h"
#include "testing/client/attempt/UnsavedAttempts.h"
#include "testing/client/attempt/Scoring.h"
#include "testing/client/attempt/ZunInfo.h"

#include "platform/fb/Database.h"
#include "platform/fb/Transaction.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSet>
#include <QLocale>

using namespace smallcourse;
using os::ModalResult;

namespace queststoretest {
namespace {

class QuestStore : public CourseStoreTest
{
protected:
    QuestStore()
    {
        fb::setDefaultLockTimeoutSeconds(1);
        connect();
        EXPECT_TRUE(PrepareKeptAttempts(db.path()));
    }
    ~QuestStore() override
    {
        fb::setDefaultLockTimeoutSeconds(fb::DefaultLockTimeoutSeconds);
        QDir(UnsavedAttemptsFolder()).removeRecursively();
    }
};

// Another program's attachment, holding rows in a transaction it keeps open.
class HeldRows
{
public:
    explicit HeldRows(const QString& Path) : m_db(params(Path)), m_holder(m_db)
    {
        m_db.connect();
    }
    void hold(const QString& Sql, int Value)
    {
        m_holder.start();
        m_holder.execute(Sql, {{QStringLiteral("U"), Value}});
    }
    void release() { m_holder.rollback(); }
    void commit() { m_holder.commit(); }
    // A value read in a transaction of its own (a fresh view of the monitoring tables).
    QString value(const QString& Sql, const QString& Param)
    {
        fb::Transaction read(m_db);
        read.start();
        return read.queryValue(Sql, {{QStringLiteral("A"), Param}}).toString();
    }

private:
    static fb::ConnectParams params(const QString& Path)
    {
        fb::ConnectParams p;
        p.databaseName = Path;
        return p;
    }
    fb::Database m_db;
    fb::Transaction m_holder;
};

} // namespace

TEST_F(QuestStore, FirstAndSecondControlRun)
{
    // The percentages go to the database with a full stop whatever the locale.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    TTestQuestList list(kTestFixed, 2);
    answerFirstRun(list);
    ScoreAll(list);
    {
        testsupport::ScriptedPrompts none;
        list.Store(kPupilIvanov, false, runDate(), QTime(0, 12, 30), true);
    }
    QLocale::setDefault(saved);
    EXPECT_EQ(FormatSettings.DecimalSeparator, u'.');

    EXPECT_EQ(db.rows(QStringLiteral("SELECT TName, TFileName, TBaseID FROM Tests")),
              QStringList{QStringLiteral("Контрольная работа|-30|-1")});
    const QStringList attempt{QStringLiteral("10|13.05.2024|00:12:30|6|3|4")};
    EXPECT_EQ(attempts(), attempt);
    const QStringList elements{QStringLiteral("10|-23|67"), QStringLiteral("10|-22|60"), QStringLiteral("10|-21|86")};
    EXPECT_EQ(testResults(), elements);
    const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(zunResults(kPupilIvanov), (QStringList{"-23|67|" + today, "-22|60|" + today, "-21|86|" + today}));
    const QStringList answers = answerRows();
    EXPECT_EQ(answers, firstRunAnswers());

    // The same pupil again, everything wrong: only the element results move.
    TTestQuestList again(kTestFixed, 2);
    ScoreAll(again);
    {
        testsupport::ScriptedPrompts none;
        again.Store(kPupilIvanov, false, runDate().addDays(1), QTime(0, 1), true);
    }
    EXPECT_EQ(attempts(), attempt);
    EXPECT_EQ(testResults(), elements);
    EXPECT_EQ(answerRows(), answers);
    // (67 + 0) / 2 = 33.5 goes to the even 34; (86 + 0) / 2 = 43.
    EXPECT_EQ(zunResults(kPupilIvanov), (QStringList{"-23|34|" + today, "-22|30|" + today, "-21|43|" + today}));
}

TEST_F(QuestStore, TrainingRunsKeepTheLastAnswers)
{
    db.exec(QStringLiteral("UPDATE Tarnel SET Training = 1 WHERE TID = :TID"), {{QStringLiteral("TID"), kTestFixed}});
    TTestQuestList first(kTestFixed, 2);
    answerFirstRun(first);
    ScoreAll(first);
    testsupport::ScriptedPrompts none;
    first.Store(kPupilIvanov, true, runDate(), QTime(0, 10), true);
    EXPECT_EQ(attempts(), QStringList{QStringLiteral("10|13.05.2024|00:10:00|6|3|<null>")});

    TTestQuestList second(kTestFixed, 2);
    ScoreAnswer(*second.FindByQID(kQuestB), QStringLiteral("it's \"fast\""));
    ScoreAll(second);
    second.Store(kPupilIvanov, true, runDate().addDays(1), QTime(0, 5), true);
    EXPECT_EQ(attempts(), QStringList{QStringLiteral("10|14.05.2024|00:05:00|6|0|<null>")});
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM TestInfo")), QStringLiteral("1"));
    const QStringList answers = answerRows();
    EXPECT_EQ(answers.size(), 10);
    EXPECT_TRUE(answers.contains(QStringLiteral("-102|it's \"fast\"|0.00"))) << answers.join(u'\n').toStdString();
    EXPECT_TRUE(answers.contains(QStringLiteral("-101||0.00")));
    EXPECT_EQ(testResults(), (QStringList{"10|-23|0", "10|-22|0", "10|-21|0"}));
}

TEST_F(QuestStore, ElementPercentages)
{
    // A (1 of 2) and S (2 of 3) on one element: 3 × 100 / 5 = 60. B (0 of 1)
    // and F (3 of 3) on another: 75, averaged with a stored 50 to 62.5,
    // which goes to the even 62.
    db.exec(QStringLiteral("UPDATE jx_Question SET ZunID = -23 WHERE QID = :QID"), {{QStringLiteral("QID"), kQuestA}});
    db.exec(QStringLiteral("UPDATE jx_Question SET ZunID = -24 WHERE QID IN (:B, :F)"),
            {{QStringLiteral("B"), kQuestB}, {QStringLiteral("F"), kQuestF}});
    db.exec(QStringLiteral("INSERT INTO ZunResult (ZRUserID, ZRZunID, ZRPercent, ZRDate) VALUES (10, -24, 50, '01.02.2024')"));
    TTestQuestList list(kTestFixed, 2);
    ScoreAnswer(*list.FindByQID(kQuestA), QStringLiteral("1"));
    ScoreAnswer(*list.FindByQID(kQuestS), QStringLiteral("1,2,"));
    ScoreAnswer(*list.FindByQID(kQuestF), kFormulaAnswer);
    ScoreAll(list);
    testsupport::ScriptedPrompts none;
    list.Store(kPupilIvanov, false, runDate(), QTime(0, 1), false);
    const QStringList rows = testResults();
    EXPECT_TRUE(rows.contains(QStringLiteral("10|-23|60"))) << rows.join(u' ').toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("10|-24|75")));
    EXPECT_EQ(db.value(QStringLiteral("SELECT ZRPercent FROM ZunResult WHERE ZRUserID = 10 AND ZRZunID = -24")),
              QStringLiteral("62"));
    EXPECT_TRUE(answerRows().contains(QStringLiteral("-105|1,2,|66.67")));
}

TEST_F(QuestStore, LevelZeroWritesNothing)
{
    for (int qid : {kQuestM, kSubB}) {
        const QString level = db.value(QStringLiteral("SELECT QLevel FROM jx_Question WHERE QID = :QID"),
                                       {{QStringLiteral("QID"), qid}});
        db.exec(QStringLiteral("UPDATE jx_Question SET QLevel = 0 WHERE QID = :QID"), {{QStringLiteral("QID"), qid}});
        TTestQuestList list(kTestFixed, 2);
        ScoreAll(list);
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK, QStringLiteral("Некорректный уровень задания (0)."));
        // The silent abort passes the reconnecting store unchanged.
        EXPECT_THROW(StoreWithReconnect(list, kPupilIvanov, false, runDate(), QTime(0, 1), true), os::EAbort);
        EXPECT_FALSE(dm.Reconnecting());
        EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM Tests")), QStringLiteral("0"));
        EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM ZunResult")), QStringLiteral("0"));
        db.exec(QStringLiteral("UPDATE jx_Question SET QLevel = :L WHERE QID = :QID"),
                {{QStringLiteral("L"), level.toInt()}, {QStringLiteral("QID"), qid}});
    }
}

TEST_F(QuestStore, FailingAnswerRowHasItsBoxAndTheOthersAreStored)
{
    db.exec(QStringLiteral("ALTER TABLE jx_Result ADD CONSTRAINT CHK_NO_BAD_ANSWER CHECK (Answer IS DISTINCT FROM 'плохой')"));
    TTestQuestList list(kTestFixed, 2);
    answerFirstRun(list);
    ScoreAnswer(*list.FindByQID(kQuestB), QStringLiteral("плохой"));
    ScoreAll(list);
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::OK, queststore::AnswerRefusedText.arg(QStringLiteral("B1")));
    EXPECT_EQ(StoreWithReconnect(list, kPupilIvanov, false, runDate(), QTime(0, 1), true), StoreOutcome::Stored);
    QStringList expected = firstRunAnswers();
    expected.removeIf([](const QString& row) { return row.startsWith(QStringLiteral("-102|")); });
    EXPECT_EQ(answerRows(), expected);
    EXPECT_EQ(attempts().size(), 1);
}

// The database refuses the attempt after its row and its element rows were
// written: by a check or by a trigger's exception. Nothing is left, the
// attempt is kept on this computer as when the pupil declines to try again,
// and the pupil is told so in sentences, with the database's own words in
// the box's details; the next start stores it once the rule lets it.
TEST_F(QuestStore, RefusedStoreIsKeptAndSaidAndStoredOnceTheRuleLetsIt)
{
    const struct
    {
        QStringList ddl;
        QString details;
    } cases[] = {
        {{QStringLiteral("ALTER TABLE TestInfo ADD CONSTRAINT CHK_NO_FOUR CHECK (TIMark IS NULL OR TIMark <> 4)")},
         QStringLiteral("CHK_NO_FOUR")},
        {{QStringLiteral("ALTER TABLE TestInfo DROP CONSTRAINT CHK_NO_FOUR"),
          QStringLiteral("CREATE EXCEPTION E_NO_FOUR 'Оценка 4 сегодня не ставится.'"),
          QStringLiteral("CREATE TRIGGER T_NO_FOUR FOR TestInfo BEFORE UPDATE AS BEGIN "
                         "IF (NEW.TIMark = 4) THEN EXCEPTION E_NO_FOUR; END")},
         QStringLiteral("Оценка 4 сегодня не ставится.")},
    };
    const QString said = queststore::KeptText.arg(queststore::RefusedKeptReason);
    for (const auto& c : cases) {
        QDir(UnsavedAttemptsFolder()).removeRecursively();
        for (const QString& ddl : c.ddl)
            db.exec(ddl);
        TTestQuestList list(kTestFixed, 2);
        answerFirstRun(list);
        ScoreAll(list);
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK, said);
        EXPECT_EQ(StoreWithReconnect(list, kPupilIvanov, false, runDate(), QTime(0, 1), true),
                  StoreOutcome::KeptOnComputer);
        ASSERT_EQ(prompts.shown().size(), 1);
        EXPECT_EQ(prompts.shown().first().message.text, said);
        EXPECT_TRUE(prompts.shown().first().message.details.contains(c.details))
            << prompts.shown().first().message.details.toStdString();
        EXPECT_EQ(QDir(UnsavedAttemptsFolder()).entryList({QStringLiteral("*.attempt")}, QDir::Files).size(), 1);
        EXPECT_FALSE(dm.Reconnecting());
        for (const char* table : {"Tests", "TestInfo", "TestResult", "ZunResult", "jx_Result"})
            EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromUtf8(table)), QStringLiteral("0"))
                << table;
    }
    // Still refused at a start: said again, and the file stays.
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK, said);
        EXPECT_EQ(StoreUnsavedAttempts(db.path()), 0);
    }
    EXPECT_EQ(QDir(UnsavedAttemptsFolder()).entryList({QStringLiteral("*.attempt")}, QDir::Files).size(), 1);
    db.exec(QStringLiteral("DROP TRIGGER T_NO_FOUR"));
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK, QStringLiteral("теперь записаны"));
        EXPECT_EQ(StoreUnsavedAttempts(db.path()), 1);
    }
    EXPECT_EQ(attempts(), QStringList{QStringLiteral("10|13.05.2024|00:01:00|6|3|4")});
    EXPECT_EQ(answerRows(), firstRunAnswers());
    EXPECT_TRUE(QDir(UnsavedAttemptsFolder()).entryList({QStringLiteral("*.attempt")}, QDir::Files).isEmpty());
}

TEST_F(QuestStore, OnceOnlyPlaceholderIsReplacedAtTheEnd)
{
    TTestQuestList list(kTestOnce, 2);
    for (int i = 0; i < list.Count(); ++i)
        list.Items(i)->ResetAnswer();
    testsupport::ScriptedPrompts none;
    ASSERT_TRUE(StorePlaceholderWithReconnect(list, kPupilIvanov, runDate()));
    // The attempt exists from the start, with the mark for 0 % and empty
    // answers, so a killed run is refused next time; nothing is merged yet.
    EXPECT_EQ(attempts(), QStringList{QStringLiteral("10|13.05.2024|00:00:00|2|0|2")});
    EXPECT_EQ(answerRows(), (QStringList{"-111||0.00", "-112||0.00"}));
    EXPECT_TRUE(zunResults(kPupilIvanov).isEmpty());

    ScoreAnswer(*list.FindByQID(kQuestA2), QStringLiteral("2"));
    ScoreAnswer(*list.FindByQID(kQuestA3), QStringLiteral("1"));
    ASSERT_EQ(StoreWithReconnect(list, kPupilIvanov, true, runDate(), QTime(0, 3), true), StoreOutcome::Stored);
    EXPECT_EQ(attempts(), QStringList{QStringLiteral("10|13.05.2024|00:03:00|2|2|5")});
    EXPECT_EQ(answerRows(), (QStringList{"-111|2|100.00", "-112|1|100.00"}));
    EXPECT_EQ(testResults(), (QStringList{"10|-24|100", "10|-20|100"}));
    // Merged once, and not with a 0 % of the start.
    const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(zunResults(kPupilIvanov), (QStringList{"-24|100|" + today, "-20|100|" + today}));
}

// Another program holds the pupil's attempt row: the store gives up within
// the lock time-out and asks whether to try again, with no engine text in
// the question; declined, nothing of it is written and it is kept on this
// computer; the next start stores it whole, once.
TEST_F(QuestStore, HeldAttemptRowKeepsTheAttemptUntilTheNextStart)
{
    // A once-only run's start.
    TTestQuestList first(kTestFixed, 2);
    for (int i = 0; i < first.Count(); ++i)
        first.Items(i)->ResetAnswer();
    {
        testsupport::ScriptedPrompts none;
        ASSERT_TRUE(StorePlaceholderWithReconnect(first, kPupilIvanov, runDate()));
    }
    const QStringList firstAttempt = attempts();
    ASSERT_EQ(firstAttempt, QStringList{QStringLiteral("10|13.05.2024|00:00:00|6|0|2")});
    const QStringList firstAnswers = answerRows();
    const QStringList firstElements = zunResults(kPupilIvanov);

    // The run's end that replaces it, with "скорость" now wrong.
    TTestQuestList second(kTestFixed, 2);
    answerFirstRun(second);
    ScoreAnswer(*second.FindByQID(kQuestB), QStringLiteral("масса"));
    ScoreAll(second);

    HeldRows other(db.path());
    other.hold(QStringLiteral("UPDATE TestInfo SET TIMark = TIMark WHERE TIUserID = :U"), kPupilIvanov);

    QElapsedTimer clock;
    qint64 askedAfter = -1;
    {
        testsupport::ScriptedPrompts prompts;
        prompts.onNext([&] { askedAfter = clock.elapsed(); })
            .answerMessage(ModalResult::No, queststore::BusyText)
            .answerMessage(ModalResult::OK, queststore::KeptText.arg(queststore::BusyReason));
        clock.start();
        EXPECT_EQ(StoreWithReconnect(second, kPupilIvanov, true, runDate().addDays(1), QTime(0, 2), true),
                  StoreOutcome::KeptOnComputer);
        EXPECT_EQ(prompts.messageTexts().value(0), queststore::BusyText) << "the engine's lines stay out of it";
    }
    EXPECT_GE(askedAfter, 0);
    // Asked after the time-out of a second, with room for a loaded machine:
    // without it the store would wait as long as the holder holds.
    EXPECT_LT(askedAfter, 15000);
    EXPECT_FALSE(dm.Reconnecting());
    EXPECT_EQ(attempts(), firstAttempt);
    EXPECT_EQ(answerRows(), firstAnswers);
    EXPECT_EQ(zunResults(kPupilIvanov), firstElements);
    EXPECT_EQ(QDir(UnsavedAttemptsFolder()).entryList(QDir::Files).size(), 1);

    // The next start, the row still held: asked again, and stored once it is let go.
    {
        testsupport::ScriptedPrompts prompts;
        prompts.onNext([&] { other.release(); })
            .answerMessage(ModalResult::Yes, queststore::BusyText)
            .answerMessage(ModalResult::OK, unsaved::StoredText.arg(QStringLiteral("Контрольная работа"),
                                                                    QStringLiteral("Иванов Иван"),
                                                                    QStringLiteral("14.05.2024")));
        EXPECT_EQ(StoreUnsavedAttempts(db.path()), 1);
    }
    ASSERT_EQ(attempts().size(), 1);
    EXPECT_TRUE(attempts().value(0).startsWith(QStringLiteral("10|14.05.2024|00:02:00|6|2|"))) << attempts().value(0).toStdString();
    QStringList expected = firstRunAnswers();
    expected.replace(1, QStringLiteral("-102|масса|0.00"));
    EXPECT_EQ(answerRows(), expected);
    EXPECT_NE(zunResults(kPupilIvanov), firstElements);
    EXPECT_TRUE(QDir(UnsavedAttemptsFolder()).entryList(QDir::Files).isEmpty());
    {
        testsupport::ScriptedPrompts none;
        EXPECT_EQ(StoreUnsavedAttempts(db.path()), 0);
    }
}

// Another pupil's store has written the test's row and not committed it: the
// insert of the same row waits for it and, past the time-out, is a conflict,
// never "the other pupil stored it": not one row of the attempt is written
// without the others. Once the other store commits, the kept attempt is
// stored whole under its row.
TEST_F(QuestStore, HeldTestRowOfTheSameTestWritesNothingHalf)
{
    TTestQuestList list(kTestFixed, 2);
    answerFirstRun(list);
    ScoreAll(list);
    HeldRows other(db.path());
    other.hold(QStringLiteral("INSERT INTO Tests (TID, TName, TFileName, TBaseID) "
                              "VALUES (:U, 'Контрольная работа', '-30', -1)"),
               999);
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::No, queststore::BusyText)
            .answerMessage(ModalResult::OK, queststore::KeptText.arg(queststore::BusyReason));
        EXPECT_EQ(StoreWithReconnect(list, kPupilIvanov, false, runDate(), QTime(0, 12, 30), true),
                  StoreOutcome::KeptOnComputer);
    }
    for (const char* table : {"Tests", "TestInfo", "TestResult", "ZunResult", "jx_Result"})
        EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromUtf8(table)), QStringLiteral("0"))
            << table;

    other.commit();
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK, QStringLiteral("теперь записаны"));
        EXPECT_EQ(StoreUnsavedAttempts(db.path()), 1);
    }
    EXPECT_EQ(attempts(), QStringList{QStringLiteral("10|13.05.2024|00:12:30|6|3|4")});
    EXPECT_EQ(db.value(QStringLiteral("SELECT LIST(TITestID) FROM TestInfo")), QStringLiteral("999"));
    EXPECT_EQ(testResults().size(), 3);
    EXPECT_EQ(answerRows(), firstRunAnswers());
    EXPECT_EQ(zunResults(kPupilIvanov).size(), 3);
}

// A control test keeps the pupil's first attempt: a second one, also one
// finished later on another computer, is not written (its element results
// are), and the store says so.
TEST_F(QuestStore, SecondControlAttemptIsNotWrittenAndSaysSo)
{
    TTestQuestList first(kTestFixed, 2);
    answerFirstRun(first);
    ScoreAll(first);
    TTestQuestList second(kTestFixed, 2);
    ScoreAll(second);
    testsupport::ScriptedPrompts none;
    EXPECT_EQ(StoreWithReconnect(first, kPupilIvanov, false, runDate(), QTime(0, 5), true), StoreOutcome::Stored);
    EXPECT_EQ(StoreWithReconnect(second, kPupilIvanov, false, runDate(), QTime(0, 7), true),
              StoreOutcome::EarlierKept);
    EXPECT_EQ(attempts(), QStringList{QStringLiteral("10|13.05.2024|00:05:00|6|3|4")});
    EXPECT_EQ(answerRows(), firstRunAnswers());
}

// An element the database does not know is asked about before the store's
// transaction starts: while the box is up the store holds no row.
TEST_F(QuestStore, UnknownElementIsAskedBeforeTheTransaction)
{
    TTestQuestList list(kTestFixed, 2);
    answerFirstRun(list);
    ScoreAll(list);
    list.FindByQID(kQuestM)->ResultZunID = 999999;
    QSet<int> known;
    for (int i = 0; i < list.Count(); ++i)
        if (list.Items(i)->ResultZunID != 999999)
            known.insert(list.Items(i)->ResultZunID);
    HeldRows other(db.path());
    const QString attachment = dm.GetSQLValue(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
    const auto openTransactions = [&] {
        return other.value(QStringLiteral("SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID = :A"),
                           attachment);
    };
    const QString before = openTransactions();
    QString during;
    {
        testsupport::ScriptedPrompts prompts;
        prompts.onNext([&] { during = openTransactions(); })
            .answerMessage(ModalResult::Ignore, QStringLiteral("Учебный элемент не найден: 0"));
        EXPECT_EQ(StoreWithReconnect(list, kPupilIvanov, false, runDate(), QTime(0, 5), true), StoreOutcome::Stored);
    }
    EXPECT_EQ(during, before);
    EXPECT_EQ(attempts().size(), 1);
    EXPECT_EQ(testResults().size(), known.size()) << "the unknown element is left out";
    EXPECT_EQ(answerRows(), firstRunAnswers());
}

} // namespace queststoretest
