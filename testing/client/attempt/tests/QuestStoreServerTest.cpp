// Storing attempts through a private Firebird server: a connection lost in
// the middle of a store, and twenty pupils storing their first attempt at
// the same test at once, each from a process of its own.

#include "testing/client/tests/QuestStoreFixture.h"

#include "platform/os/SiteSecrets.h"
#include "testing/client/attempt/QuestStore.h"
#include "testing/client/attempt/UnsavedAttempts.h"
#include "testing/db/FBConnect.h"
#include "testsupport/FirebirdServer.h"

#include "platform/fb/Database.h"
#include "platform/fb/Transaction.h"

#include <QDir>
#include <QProcess>

#include <chrono>
#include <future>
#include <thread>

using namespace smallcourse;
using os::ModalResult;

namespace queststoretest {
namespace {

// Setting the column to itself changes no value but still locks the row until the transaction
// ends.
const QString LockElementSql =
    QStringLiteral("UPDATE ZunResult SET ZRPercent = ZRPercent WHERE ZRUserID = 10 AND ZRZunID = -21");
// State 1 is a statement being executed, and one that waits for a row lock counts as such. The
// attachment filter also keeps this query from finding its own text, which contains the same
// words.
const QString WaitingUpdateSql = QStringLiteral(
    "SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID = :A AND MON$STATE = 1 "
    "AND MON$SQL_TEXT CONTAINING 'UPDATE ZunResult'");

// Tests insert their rows through db, then call startServer and connect, and call stopServer
// before they read through db again.
class StoreOnServer : public CourseStoreTest
{
protected:
    StoreOnServer() : server(os::SiteSecrets::sysdbaPassword()) {}

    // Rows go in through the embedded engine before the server opens the file;
    // the two must not hold it at once.
    void startServer()
    {
        server.start();
        // The old switches go before the new ones are made; a plain assignment would build the new
        // object first and destroy the old one after it.
        switches.reset();
        switches = std::make_unique<ScopedCmdLineParams>(
            QStringList{QStringLiteral("/DBName=") + server.databaseName(db.path())});
    }
    // Lets the embedded engine read the file again.
    void stopServer()
    {
        // The client lets go of its connection while the server still runs.
        dm.dbStat.disconnect();
        server.stop();
    }

    testsupport::FirebirdServer server;
};

// A second attachment holds the lock on pupil 10's element row, so that the
// store waits there after writing the attempt; when it waits, the attachment
// ends the store's attachment and lets the lock go.
class Interrupter
{
public:
    // Returns once the row is locked, or once the thread has failed, so a store begun afterwards
    // is sure to meet the lock.
    Interrupter(const fb::ConnectParams& params, int victim)
    {
        std::promise<void> locked;
        m_locked = locked.get_future();
        // The thread has its own copy of params and owns the promise; mutable is needed because
        // set_value changes it. It also writes to this object, which therefore must outlive it.
        m_thread = std::thread([params, victim, locked = std::move(locked), this]() mutable {
            try {
                fb::Database db(params);
                db.connect();
                // Stays open while other transactions of the same attachment watch the store and
                // end it; closing it earlier would let the store go on and commit.
                fb::Transaction lock(db, fb::TransactionOptions::readCommitted());
                lock.start();
                lock.execute(LockElementSql);
                locked.set_value();
                waitUntilBlocked(db, victim);
                fb::Transaction kill(db);
                fb::TransactionGuard guard(kill);
                // In Firebird, deleting a row of MON$ATTACHMENTS ends that attachment, and its
                // open transaction is rolled back.
                kill.execute(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :A"),
                             {{QStringLiteral("A"), victim}});
                guard.commit();
                // Comes after the kill is committed, so the store cannot get the lock while its
                // connection still lives.
                lock.rollback();
                m_done = true;
            } catch (const std::exception& e) {
                m_error = QString::fromUtf8(e.what());
                // A failure before the lock was held must still release the constructor, which
                // would otherwise wait forever. After a lock already announced, the second
                // set_value throws future_error, which is dropped.
                try {
                    locked.set_value();
                } catch (const std::future_error&) {
                }
            }
        });
        m_locked.wait();
    }
    ~Interrupter() { join(); }

    void join()
    {
        // A test joins before it asks for done, and the destructor joins again; joinable makes the
        // second call do nothing.
        if (m_thread.joinable())
            m_thread.join();
    }
    bool done() const { return m_done; }
    QString error() const { return m_error; }

private:
    static void waitUntilBlocked(fb::Database& db, int victim)
    {
        // Looks up to 600 times, 100 ms apart, which is about a minute.
        for (int i = 0; i < 600; ++i) {
            // A new transaction for each look, because Firebird keeps the monitoring tables as
            // they were at a transaction's first reading of them.
            fb::Transaction look(db, fb::TransactionOptions::readCommitted());
            fb::TransactionGuard guard(look);
            const int waiting = look.queryValue(WaitingUpdateSql, {{QStringLiteral("A"), victim}}).toInt();
            guard.commit();
            if (waiting > 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // Caught in the thread, so the test sees it as done() being false and this text in
        // error().
        throw std::runtime_error("the store never reached the locked row");
    }

    std::future<void> m_locked;
    // Started in the constructor's body, when m_done and m_error below already have their initial
    // values. Both are plain members, so they are to be read after join.
    std::thread m_thread;
    bool m_done = false;
    QString m_error;
};

} // namespace

TEST_F(StoreOnServer, LostConnectionIsStoredOnceAfterReconnect)
{
    // Ivanov's row is the one the Interrupter locks; Petrov gets the same so that the two pupils'
    // results can be compared at the end.
    for (int pupil : {kPupilIvanov, kPupilPetrov})
        db.exec(QStringLiteral("INSERT INTO ZunResult (ZRUserID, ZRZunID, ZRPercent, ZRDate) VALUES (:U, -21, 50, '01.02.2024')"),
                {{QStringLiteral("U"), pupil}});
    startServer();
    connect();
    int reopened = 0;
    // Counts the openings and passes them on to the real function, so the reconnect truly happens.
    // It must ask for the server check and not for the client check.
    dm.SetOpenDatabase([&](fb::Database& database, bool checkServer, bool checkClient) {
        ++reopened;
        EXPECT_TRUE(checkServer);
        EXPECT_FALSE(checkClient);
        return OpenDatabase(database, checkServer, checkClient);
    });

    // The same run of another pupil, stored without trouble, to compare with.
    TTestQuestList undisturbed(kTestFixed, 2);
    answerFirstRun(undisturbed);
    ScoreAll(undisturbed);
    {
        // Scripts no answers, since this store should ask nothing.
        testsupport::ScriptedPrompts none;
        ASSERT_EQ(StoreWithReconnect(undisturbed, kPupilPetrov, false, runDate(), QTime(0, 7), true),
                  StoreOutcome::Stored);
    }

    TTestQuestList list(kTestFixed, 2);
    answerFirstRun(list);
    ScoreAll(list);
    // The id of the connection the store will use, read while it is still alive; the Interrupter
    // ends this one and no other.
    const int attachment = dm.GetSQLValue(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE")).toInt();
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::Yes, QStringLiteral("Переподключиться к БД и сохранить результаты?"));
    {
        Interrupter interrupter(server.params(db.path()), attachment);
        EXPECT_EQ(StoreWithReconnect(list, kPupilIvanov, false, runDate(), QTime(0, 7), true), StoreOutcome::Stored);
        interrupter.join();
        ASSERT_TRUE(interrupter.done()) << interrupter.error().toStdString();
    }
    EXPECT_EQ(reopened, 1);
    // The server's own error text stands in the middle, so just the fixed beginning and end are
    // compared.
    const QString question = prompts.messageTexts().value(0);
    EXPECT_TRUE(question.startsWith(QStringLiteral("Произошла ошибка при записи результатов теста в БД:\r\n\r\n")));
    EXPECT_TRUE(question.endsWith(QStringLiteral("\r\n\r\nПереподключиться к БД и сохранить результаты?")));
    EXPECT_FALSE(dm.Reconnecting());
    stopServer();

    // Pupil 10's rows are those of pupil 11's uninterrupted store.
    const QStringList rows = attempts();
    ASSERT_EQ(rows.size(), 2);
    // A row starts with the pupil's number, which has to differ; everything from the first bar on
    // must be equal.
    EXPECT_EQ(rows[0].mid(rows[0].indexOf(u'|')), rows[1].mid(rows[1].indexOf(u'|')));
    EXPECT_EQ(zunResults(kPupilIvanov), zunResults(kPupilPetrov));
    EXPECT_EQ(answerRows(kPupilIvanov), answerRows(kPupilPetrov));
    EXPECT_EQ(answerRows(kPupilIvanov), firstRunAnswers());
    const QStringList elements = testResults();
    // Three element rows for each of the two pupils; a part of the interrupted store left behind
    // would raise the number.
    EXPECT_EQ(elements.size(), 6);
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM Tests")), QStringLiteral("1"));
}

TEST_F(StoreOnServer, DeclinedReconnectStoresNothingAndKeepsTheAttempt)
{
    db.exec(QStringLiteral("INSERT INTO ZunResult (ZRUserID, ZRZunID, ZRPercent, ZRDate) VALUES (10, -21, 50, '01.02.2024')"));
    startServer();
    connect();
    TTestQuestList list(kTestFixed, 2);
    answerFirstRun(list);
    ScoreAll(list);
    // The key has to be held before the connection is lost, as without it the attempt could not be
    // kept in a file.
    ASSERT_TRUE(PrepareKeptAttempts(dm.dbStat.databaseName()));
    const int attachment = dm.GetSQLValue(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE")).toInt();
    testsupport::ScriptedPrompts prompts;
    // The prompts come in this order: the declined reconnect, then the notice that the attempt is
    // kept on the computer.
    prompts.answerMessage(ModalResult::No, QStringLiteral("Переподключиться к БД и сохранить результаты?"))
        .answerMessage(ModalResult::OK, queststore::KeptText.arg(queststore::LostConnectionText));
    {
        Interrupter interrupter(server.params(db.path()), attachment);
        EXPECT_EQ(StoreWithReconnect(list, kPupilIvanov, false, runDate(), QTime(0, 7), true),
                  StoreOutcome::KeptOnComputer);
        interrupter.join();
        ASSERT_TRUE(interrupter.done()) << interrupter.error().toStdString();
    }
    EXPECT_FALSE(dm.Reconnecting());
    stopServer();
    // The attempt had been written before the store reached the locked row, but its transaction
    // was never committed, so nothing of it may remain.
    for (const char* table : {"Tests", "TestInfo", "TestResult", "jx_Result"})
        EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromUtf8(table)), QStringLiteral("0"))
            << table;
    EXPECT_EQ(zunResults(kPupilIvanov), QStringList{QStringLiteral("-21|50|01.02.2024")});
    EXPECT_EQ(QDir(UnsavedAttemptsFolder()).entryList(QDir::Files).size(), 1);
    // Removes the kept file, so that a later start on this computer does not find it.
    QDir(UnsavedAttemptsFolder()).removeRecursively();
}

// The box about a character the database cannot hold comes after the commit:
// the program killed while it is up leaves the attempt stored.
TEST_F(CourseStoreTest, KilledWhileARefusedCharacterIsToldTheAttemptStays)
{
    QProcess probe;
    probe.start(QStringLiteral(STORE_PROBE), {db.path(), QString::number(kPupilIvanov), QStringLiteral("refused")});
    ASSERT_TRUE(probe.waitForStarted(60000));
    // Waits for a whole line or for the probe's end. If the probe dies early, the loop stops and
    // the comparison fails with its error output instead of hanging.
    const auto nextLine = [&probe] {
        while (!probe.canReadLine() && probe.state() == QProcess::Running)
            probe.waitForReadyRead(1000);
        return probe.readLine().trimmed();
    };
    ASSERT_EQ(nextLine(), QByteArray("ready")) << probe.readAllStandardError().toStdString();
    probe.write("go\n");
    ASSERT_EQ(nextLine(), QByteArray("box")) << probe.readAllStandardError().toStdString();
    // The probe writes the text of the box to its error output, and the box must name the
    // character that was refused.
    EXPECT_TRUE(QString::fromUtf8(probe.readAllStandardError()).contains(QStringLiteral("«✓»")));
    probe.kill();
    ASSERT_TRUE(probe.waitForFinished(60000));
    // A killed process counts as crashed; a normal exit would mean that the probe got past the box
    // by itself.
    EXPECT_EQ(probe.exitStatus(), QProcess::CrashExit);

    ASSERT_EQ(attempts().size(), 1);
    EXPECT_TRUE(attempts().value(0).startsWith(QStringLiteral("10|13.05.2024|00:05:00|"))) << attempts().value(0).toStdString();
    const QStringList answers = answerRows();
    EXPECT_EQ(answers.size(), 10);
    // The tick was stored as a question mark, and the answer with it earned no points.
    EXPECT_TRUE(answers.contains(QStringLiteral("-102|скорость ?|0.00"))) << answers.join(u'\n').toStdString();
    EXPECT_EQ(testResults().size(), 3);
}

TEST_F(StoreOnServer, TwentyPupilsStoreTheirFirstAttemptAtOnce)
{
    constexpr int pupils = 20;
    // Pupils 100 to 119, each with a row of his own for the attempt to refer to.
    for (int i = 0; i < pupils; ++i)
        db.exec(QStringLiteral("INSERT INTO ScBoyDic (ScBoyCode, Form, FirstName, Name) VALUES (:C, 1, 'Ученик', :N)"),
                {{QStringLiteral("C"), 100 + i}, {QStringLiteral("N"), QString::number(i)}});
    startServer();

    std::vector<std::unique_ptr<QProcess>> probes;
    for (int i = 0; i < pupils; ++i) {
        auto probe = std::make_unique<QProcess>();
        // Keeps error output away from the lines "ready" that are read below.
        probe->setProcessChannelMode(QProcess::SeparateChannels);
        probe->start(QStringLiteral(STORE_PROBE),
                     {server.databaseName(db.path()), QString::number(100 + i)});
        probes.push_back(std::move(probe));
    }
    // Waits until all twenty are ready before any is told to go; otherwise the early ones could
    // finish before the late ones start, and the stores would not overlap.
    for (auto& probe : probes) {
        ASSERT_TRUE(probe->waitForStarted(60000));
        while (!probe->canReadLine() && probe->state() == QProcess::Running)
            probe->waitForReadyRead(1000);
        ASSERT_EQ(probe->readLine().trimmed(), QByteArray("ready")) << probe->readAllStandardError().toStdString();
    }
    for (auto& probe : probes)
        probe->write("go\n");
    for (auto& probe : probes) {
        ASSERT_TRUE(probe->waitForFinished(300000));
        EXPECT_EQ(probe->exitCode(), 0) << probe->readAllStandardError().toStdString();
    }
    server.stop();

    // All twenty find the test not yet recorded, and still just one row for it may come out.
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM Tests")), QStringLiteral("1"));
    // COUNT(TIMark) leaves out nulls, so 20|20|20 means twenty attempts, all with a mark, from
    // twenty different pupils.
    EXPECT_EQ(db.rows(QStringLiteral("SELECT COUNT(*), COUNT(TIMark), COUNT(DISTINCT TIUserID) FROM TestInfo")),
              QStringList{QStringLiteral("20|20|20")});
    // Three element rows and ten answer rows a pupil make 60 and 200; a store that was lost or
    // done twice would change these numbers.
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM TestResult")), QString::number(pupils * 3));
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM jx_Result")), QString::number(pupils * 10));
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM ZunResult")), QString::number(pupils * 3));
}

} // namespace queststoretest
