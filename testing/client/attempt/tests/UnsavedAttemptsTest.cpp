// Attempts kept on the pupil's computer and stored at a later start: only a
// file the program wrote is stored, scored again from the test's questions,
// once, and never over an attempt that stands; every other file is said and
// moved aside with the database unchanged.

#include "testing/client/tests/QuestStoreFixture.h"

#include "testing/client/attempt/QuestStore.h"
#include "testing/client/attempt/UnsavedAttempts.h"
#include "testsupport/ScriptedPrompts.h"

#include "platform/fb/Error.h"
#include "platform/fb/Transaction.h"
#include "platform/os/SiteSecrets.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>

#include <sys/stat.h>

using namespace smallcourse;
using os::ModalResult;

namespace {
std::function<void()> g_onFirstWrite;
// The write-wait hook: runs g_onFirstWrite before the first write statement.
void beforeFirstWrite(bool Running)
{
    if (Running && g_onFirstWrite)
        std::exchange(g_onFirstWrite, nullptr)();
}
} // namespace

namespace queststoretest {
namespace {

class UnsavedAttempts : public CourseStoreTest
{
protected:
    UnsavedAttempts()
    {
        connect();
        EXPECT_TRUE(PrepareKeptAttempts(db.path()));
    }
    ~UnsavedAttempts() override { QDir(UnsavedAttemptsFolder()).removeRecursively(); }

    // Everything a store could change.
    QStringList everything() const
    {
        return attempts() + testResults() + zunResults(kPupilIvanov) + zunResults(kPupilPetrov)
             + answerRows(kPupilIvanov) + answerRows(kPupilPetrov);
    }

    // The first run of the fixed-list test by Ivanov, kept on this computer.
    QString keepFirstRun(const QString& Database, TAttemptRecord* Kept = nullptr)
    {
        TTestQuestList list(kTestFixed, 2);
        answerFirstRun(list);
        ScoreAll(list);
        TAttemptRecord attempt = RecordAttempt(list, kPupilIvanov, true, runDate(), QTime(0, 12, 30), true, false);
        // Figures the store must not take from the run as it ended.
        attempt.Points = attempt.MaxPoints;
        for (AttemptQuestion& q : attempt.Questions)
            q.Correct = true;
        if (Kept)
            *Kept = attempt;
        return keep(attempt, Database);
    }

    static QString keep(const TAttemptRecord& Attempt, const QString& Database)
    {
        const QStringList before = keptFiles();
        QString why;
        EXPECT_TRUE(KeepUnsavedAttempt(Attempt, Database, why)) << why.toStdString();
        QStringList after = keptFiles();
        for (const QString& name : before)
            after.removeAll(name);
        return after.size() == 1 ? QDir(UnsavedAttemptsFolder()).filePath(after.first()) : QString();
    }

    // A start on the database refuses the kept file, saying Said, moves it
    // aside and leaves every row as it was.
    void expectRefused(const QString& Said, const QStringList& Before)
    {
        {
            testsupport::ScriptedPrompts prompts;
            prompts.answerMessage(ModalResult::OK);
            EXPECT_EQ(StoreUnsavedAttempts(db.path()), 0);
            EXPECT_EQ(prompts.messageTexts(), QStringList{Said});
        }
        EXPECT_EQ(everything(), Before);
        EXPECT_TRUE(keptFiles().isEmpty());
    }

    static QStringList keptFiles() { return QDir(UnsavedAttemptsFolder()).entryList({"*.attempt"}, QDir::Files); }
    static QStringList refusedFiles() { return QDir(RefusedAttemptsFolder()).entryList(QDir::Files); }

    // The body of a file signed under Key, as the program signs it.
    static QByteArray signedWith(const QByteArray& Body, const QByteArray& Key)
    {
        return QMessageAuthenticationCode::hash(Body, Key, QCryptographicHash::Sha256).toHex() + '\n' + Body;
    }
    // The database's own key, as whoever can read the database reads it.
    QByteArray databaseKey() const
    {
        return QByteArray::fromHex(
            db.value(QStringLiteral("SELECT VALUESTR FROM PREFERENCES WHERE KEYSTR = 'TARNEL.KEPTATTEMPTS.KEY'"))
                .toLatin1());
    }
    static QJsonObject bodyOf(const QByteArray& File)
    {
        return QJsonDocument::fromJson(File.mid(File.indexOf('\n') + 1)).object();
    }

    static QByteArray read(const QString& Path)
    {
        QFile file(Path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    static void write(const QString& Path, const QByteArray& Bytes)
    {
        QFile file(Path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(Bytes);
    }
};

int modeOf(const QString& Path)
{
    struct stat st{};
    return ::stat(QFile::encodeName(Path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// The program's own file, written under a umask that would let others read
// it, is its owner's only; the start on the same database under another name
// (through this computer's server) stores it with the mark the program
// scores, not the figures of the record it was made from, and once.
TEST_F(UnsavedAttempts, GenuineFileIsStoredOnceWithTheProgramsOwnScore)
{
    const mode_t umaskBefore = ::umask(022);
    const QString path = keepFirstRun(db.path());
    ::umask(umaskBefore);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(UnsavedAttemptsFolder()), 0700);
    const QByteArray body = read(path);
    for (const char* figure : {"points", "maxPoints", "correct", "overwrite", "level", "mark"})
        EXPECT_FALSE(body.contains(QByteArray("\"") + figure + '"')) << figure;

    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK, unsaved::StoredText.arg(QStringLiteral("Контрольная работа"),
                                                                       QStringLiteral("Иванов Иван"),
                                                                       QStringLiteral("13.05.2024")));
        EXPECT_EQ(StoreUnsavedAttempts(QStringLiteral("localhost:") + db.path()), 1);
    }
    // 3 of 6 right, mark 4: what the live store of the same run writes.
    EXPECT_EQ(attempts(), QStringList{QStringLiteral("10|13.05.2024|00:12:30|6|3|4")});
    EXPECT_EQ(answerRows(), firstRunAnswers());
    EXPECT_EQ(testResults().size(), 3);
    EXPECT_TRUE(keptFiles().isEmpty());
    const QStringList stored = everything();
    {
        testsupport::ScriptedPrompts none;
        EXPECT_EQ(StoreUnsavedAttempts(db.path()), 0);
    }
    EXPECT_EQ(everything(), stored);
}

// A Tarnel killed between the store's commit and the file's removal finds the
// file again at its next start: the attempt it holds is the one stored, and
// nothing is written twice (the element results are not averaged again) nor
// said again.
TEST_F(UnsavedAttempts, FileThatOutlivedItsStoreIsNotStoredTwice)
{
    const QString path = keepFirstRun(db.path());
    const QByteArray file = read(path);
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK, QStringLiteral("теперь записаны"));
        ASSERT_EQ(StoreUnsavedAttempts(db.path()), 1);
    }
    const QStringList stored = everything();
    write(path, file);
    {
        testsupport::ScriptedPrompts none; // it was said the first time
        EXPECT_EQ(StoreUnsavedAttempts(db.path()), 0);
    }
    EXPECT_EQ(everything(), stored);
    EXPECT_TRUE(keptFiles().isEmpty());
}

// An edited file (the answers made right, or the pupil changed to one with a
// password), a file written by hand and a damaged one are not stored: the
// start names what it can read, moves the file aside, and the database stays
// as it was, row for row.
TEST_F(UnsavedAttempts, FileNotWrittenByTheProgramIsSaidMovedAsideAndNotStored)
{
    const QString subject =
        unsaved::AttemptOfText.arg(QStringLiteral("Контрольная работа"), QStringLiteral("Иванов Иван"),
                                   QStringLiteral("13.05.2024"));
    const QString aside = unsaved::MovedText.arg(RefusedAttemptsFolder());
    const struct
    {
        const char* what;
        std::function<QByteArray(QByteArray)> edit;
        QString said;
    } cases[] = {
        {"answers made right",
         [](QByteArray b) { return b.replace("\"1,3,2\"", "\"1,2,3\"").replace("\"1,2,\"", "\"1,2,3\""); },
         unsaved::FileRefusedText.arg(subject, unsaved::ChangedReason, aside)},
        {"another pupil",
         [](QByteArray b) { return b.replace("\"pupil\": 10", "\"pupil\": 11"); },
         unsaved::FileRefusedText.arg(
             unsaved::AttemptOfText.arg(QStringLiteral("Контрольная работа"), QStringLiteral("Петров Пётр"),
                                        QStringLiteral("13.05.2024")),
             unsaved::ChangedReason, aside)},
        {"written from nothing",
         [](QByteArray b) { return QByteArray(64, 'f') + b.mid(b.indexOf('\n')); },
         unsaved::FileRefusedText.arg(subject, unsaved::ChangedReason, aside)},
        {"the earlier plain form",
         [](QByteArray b) { return b.mid(b.indexOf('\n') + 1).replace("\"version\": 3", "\"version\": 2"); },
         unsaved::FileRefusedText.arg(subject, unsaved::ChangedReason, aside)},
        {"damaged", [](QByteArray b) { return b.left(b.size() / 2); }, QString()},
    };
    // Petrov's attempt stands, so that a file naming him would have to replace it.
    {
        TTestQuestList list(kTestFixed, 2);
        ScoreAll(list);
        testsupport::ScriptedPrompts none;
        ASSERT_EQ(StoreWithReconnect(list, kPupilPetrov, false, runDate(), QTime(0, 1), true), StoreOutcome::Stored);
    }
    const QStringList before = everything();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = keepFirstRun(db.path());
        write(path, c.edit(read(path)));
        const QString name = QFileInfo(path).fileName();
        const QString said = c.said.isEmpty()
            ? unsaved::FileRefusedText.arg(unsaved::FileOfText.arg(name), unsaved::DamagedReason, aside)
            : c.said;
        expectRefused(said, before);
        EXPECT_TRUE(refusedFiles().contains(name));
    }
    EXPECT_EQ(modeOf(RefusedAttemptsFolder()), 0700);
}

// A kept attempt never replaces one that stands: a control test keeps the
// first attempt (the once-only rule), and a training attempt of an earlier
// day does not replace a newer one; neither changes the element results. A
// once-only run's own placeholder is replaced.
TEST_F(UnsavedAttempts, KeptAttemptReplacesOnlyThePlaceholderOfItsRun)
{
    testsupport::ScriptedPrompts prompts;
    // The control test: Ivanov's first attempt stands.
    {
        TTestQuestList first(kTestFixed, 2);
        ScoreAll(first);
        ASSERT_EQ(StoreWithReconnect(first, kPupilIvanov, false, runDate().addDays(-1), QTime(0, 1), true),
                  StoreOutcome::Stored);
    }
    // The training test: a newer attempt stands (another computer's).
    TTestQuestList training(kTestGroups, 2);
    ScoreAll(training);
    ASSERT_EQ(StoreWithReconnect(training, kPupilIvanov, true, runDate().addDays(1), QTime(0, 2), true),
              StoreOutcome::Stored);
    keepFirstRun(db.path());
    keep(RecordAttempt(training, kPupilIvanov, true, runDate(), QTime(0, 9), true, false), db.path());
    const QStringList before = everything();
    prompts.answerMessage(ModalResult::OK).answerMessage(ModalResult::OK);
    EXPECT_EQ(StoreUnsavedAttempts(db.path()), 2);
    QStringList said = prompts.messageTexts();
    said.sort();
    EXPECT_EQ(said, (QStringList{unsaved::EarlierKeptText.arg(QStringLiteral("Контрольная работа"),
                                                              QStringLiteral("Иванов Иван"), QStringLiteral("13.05.2024")),
                                 unsaved::NewerKeptText.arg(QStringLiteral("Тренировка"), QStringLiteral("Иванов Иван"),
                                                            QStringLiteral("13.05.2024"))}));
    EXPECT_EQ(everything(), before);
    EXPECT_TRUE(keptFiles().isEmpty());

    // The once-only test: the run's start stored its placeholder, its end was kept.
    TTestQuestList once(kTestOnce, 2);
    for (int i = 0; i < once.Count(); ++i)
        once.Items(i)->ResetAnswer();
    ASSERT_TRUE(StorePlaceholderWithReconnect(once, kPupilPetrov, runDate()));
    ScoreAnswer(*once.FindByQID(kQuestA2), QStringLiteral("2"));
    ScoreAnswer(*once.FindByQID(kQuestA3), QStringLiteral("1"));
    keep(RecordAttempt(once, kPupilPetrov, true, runDate(), QTime(0, 3), true, false), db.path());
    prompts.answerMessage(ModalResult::OK, QStringLiteral("теперь записаны"));
    EXPECT_EQ(StoreUnsavedAttempts(db.path()), 1);
    EXPECT_TRUE(attempts().contains(QStringLiteral("11|13.05.2024|00:03:00|2|2|5")));
    EXPECT_EQ(answerRows(kPupilPetrov), (QStringList{"-111|2|100.00", "-112|1|100.00"}));
}


// The key of a file is the database's own: a file signed with the program
// key every installation has, or with any other key, is refused like an
// edited one, even one giving the pupil every answer right.
TEST_F(UnsavedAttempts, FileSignedWithAnyKeyButTheDatabasesIsRefused)
{
    EXPECT_EQ(databaseKey().size(), 32);
    const QString aside = unsaved::MovedText.arg(RefusedAttemptsFolder());
    const QString said = unsaved::FileRefusedText.arg(
        unsaved::AttemptOfText.arg(QStringLiteral("Контрольная работа"), QStringLiteral("Иванов Иван"),
                                   QStringLiteral("13.05.2024")),
        unsaved::ChangedReason, aside);
    const QStringList before = everything();
    for (const QByteArray& key : {os::SiteSecrets::defaultProgramKey().toUtf8(), QByteArray("made-up key")}) {
        SCOPED_TRACE(key.toStdString());
        const QString path = keepFirstRun(db.path());
        QByteArray body = read(path);
        body = body.mid(body.indexOf('\n') + 1).replace("\"1,3,2\"", "\"1,2,3\"");
        write(path, signedWith(body, key));
        expectRefused(said, before);
    }
}

// Even under the database's key, a file is stored only when it is a run the
// test could have given: its whole list once (not one question seven times,
// not five of six), within the time limit, dated no later than the file
// itself, and for a once-only test the questions its start stored.
TEST_F(UnsavedAttempts, FileThatIsNoRunOfTheTestIsRefused)
{
    const QString aside = unsaved::MovedText.arg(RefusedAttemptsFolder());
    const auto subject = [](const char* Test, const char* Pupil, const char* Date) {
        return unsaved::AttemptOfText.arg(QString::fromUtf8(Test), QString::fromUtf8(Pupil), QString::fromUtf8(Date));
    };
    const QString ivanov = subject("Контрольная работа", "Иванов Иван", "13.05.2024");
    const QString petrov = subject("Зачёт", "Петров Пётр", "13.05.2024");
    const auto questions = [](std::initializer_list<int> Ids) {
        QJsonArray list;
        for (int id : Ids)
            list.append(id);
        return list;
    };
    // A once-only run of Petrov's (both questions right), and its start.
    TTestQuestList once(kTestOnce, 2);
    ScoreAnswer(*once.FindByQID(kQuestA2), QStringLiteral("2"));
    ScoreAnswer(*once.FindByQID(kQuestA3), QStringLiteral("1"));
    const TAttemptRecord onceRun = RecordAttempt(once, kPupilPetrov, true, runDate(), QTime(0, 3), true, false);
    const auto placeholder = [&] {
        TTestQuestList start(kTestOnce, 2);
        for (int i = 0; i < start.Count(); ++i)
            start.Items(i)->ResetAnswer();
        testsupport::ScriptedPrompts none;
        ASSERT_TRUE(StorePlaceholderWithReconnect(start, kPupilPetrov, runDate()));
    };
    const struct
    {
        const char* what;
        bool once;
        std::function<void(QJsonObject&)> edit;
        std::function<void()> before;
        QString said;
    } cases[] = {
        {"one question seven times", false,
         [&](QJsonObject& o) { o[QStringLiteral("questions")] = questions({kQuestA, kQuestA, kQuestA, kQuestA, kQuestA, kQuestA, kQuestA}); },
         {}, unsaved::FileRefusedText.arg(ivanov, unsaved::DrawReason, aside)},
        {"five of six", false,
         [&](QJsonObject& o) { o[QStringLiteral("questions")] = questions({kQuestA, kQuestB, kQuestF, kQuestM, kQuestS}); },
         {}, unsaved::FileRefusedText.arg(ivanov, unsaved::DrawReason, aside)},
        {"past the time limit", false,
         [](QJsonObject& o) { o[QStringLiteral("time")] = QStringLiteral("00:20:01.000"); }, {},
         unsaved::FileRefusedText.arg(ivanov, unsaved::TimeReason, aside)},
        {"dated after the file", false,
         [](QJsonObject& o) {
             o[QStringLiteral("date")] = QDateTime(QDate::currentDate().addDays(2), QTime(0, 0)).toString(Qt::ISODate);
         },
         {},
         unsaved::FileRefusedText.arg(
             subject("Контрольная работа", "Иванов Иван",
                     QDate::currentDate().addDays(2).toString(QStringLiteral("dd.MM.yyyy")).toUtf8().constData()),
             unsaved::DateReason, aside)},
        {"once-only without its start", true, [](QJsonObject&) {}, {},
         unsaved::FileRefusedText.arg(petrov, unsaved::StartReason, aside)},
        {"once-only whose start gave other questions", true, [](QJsonObject&) {},
         [&] {
             placeholder();
             db.exec(QStringLiteral("DELETE FROM jx_Result WHERE QuestionID = :Q"), {{QStringLiteral("Q"), kQuestA3}});
         },
         unsaved::FileRefusedText.arg(petrov, unsaved::StartReason, aside)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        db.exec(QStringLiteral("DELETE FROM TestInfo"));
        if (c.before)
            c.before();
        const QStringList before = everything();
        const QString path = c.once ? keep(onceRun, db.path()) : keepFirstRun(db.path());
        QJsonObject body = bodyOf(read(path));
        c.edit(body);
        write(path, signedWith(QJsonDocument(body).toJson(), databaseKey()));
        expectRefused(c.said, before);
    }
    // The same once-only file with its start as it was is stored.
    db.exec(QStringLiteral("DELETE FROM TestInfo"));
    placeholder();
    keep(onceRun, db.path());
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::OK, QStringLiteral("теперь записаны"));
    EXPECT_EQ(StoreUnsavedAttempts(db.path()), 1);
    EXPECT_EQ(attempts(), QStringList{QStringLiteral("11|13.05.2024|00:03:00|2|2|5")});
}

// Another computer stores the pupil's attempt just as a kept one is being
// written: where it comes as the kept attempt's insert (committed right
// before it), it stays, the pupil is told that another computer stored an
// attempt, and the file waits for the next start; where the kept attempt
// replaces a once-only run's start, that start is locked from the decision
// to the write, so no other store comes in between to be overwritten.
TEST_F(UnsavedAttempts, StoreFromAnotherComputerMeanwhileIsNeverOverwritten)
{
    const fb::WriteWaitHook hookBefore = fb::writeWaitHook();
    fb::setWriteWaitHook(&beforeFirstWrite);
    testsupport::ScriptedPrompts prompts;
    // Petrov's attempt makes the test's row, so that Ivanov's store inserts only his own.
    {
        TTestQuestList list(kTestFixed, 2);
        ScoreAll(list);
        ASSERT_EQ(StoreWithReconnect(list, kPupilPetrov, false, runDate(), QTime(0, 1), true), StoreOutcome::Stored);
    }
    const QString path = keepFirstRun(db.path());
    const QString tests = db.value(QStringLiteral("SELECT TID FROM Tests"));
    g_onFirstWrite = [&] {
        db.exec(QStringLiteral("INSERT INTO TestInfo (TIID, TIUserID, TITestID, TIDate, TIExecTime, TIQAll, TIQRight, "
                               "TIMark) VALUES (999, 10, :T, '2024-05-13', '00:05:00', 6, 6, 5)"),
                {{QStringLiteral("T"), tests.toInt()}});
    };
    prompts.answerMessage(ModalResult::OK, queststore::KeptText.arg(queststore::StoredMeanwhileText));
    EXPECT_EQ(StoreUnsavedAttempts(db.path()), 0);
    EXPECT_FALSE(g_onFirstWrite);
    EXPECT_TRUE(attempts().contains(QStringLiteral("10|13.05.2024|00:05:00|6|6|5")));
    EXPECT_EQ(keptFiles(), QStringList{QFileInfo(path).fileName()});
    EXPECT_TRUE(answerRows().isEmpty());
    QFile::remove(path);

    // A once-only run's start, which its kept attempt replaces: from the
    // decision on, the start is locked, and another computer's store of it
    // cannot come in between (it waits, here past its time-out).
    TTestQuestList once(kTestOnce, 2);
    for (int i = 0; i < once.Count(); ++i)
        once.Items(i)->ResetAnswer();
    ASSERT_TRUE(StorePlaceholderWithReconnect(once, kPupilPetrov, runDate().addDays(1)));
    ScoreAnswer(*once.FindByQID(kQuestA2), QStringLiteral("2"));
    ScoreAnswer(*once.FindByQID(kQuestA3), QStringLiteral("1"));
    keep(RecordAttempt(once, kPupilPetrov, true, runDate().addDays(1), QTime(0, 3), true, false), db.path());
    fb::setDefaultLockTimeoutSeconds(1);
    QString otherStore = QStringLiteral("not tried");
    g_onFirstWrite = [&] {
        try {
            db.exec(QStringLiteral("UPDATE TestInfo SET TIExecTime = '00:04:00', TIQRight = 1, TIMark = 3 "
                                   "WHERE TIUserID = 11 AND TIExecTime = '00:00:00'"));
            otherStore = QStringLiteral("stored");
        } catch (const fb::Error& e) {
            otherStore = e.kind() == fb::Error::Kind::Conflict ? QStringLiteral("waited") : e.message();
        }
    };
    prompts.answerMessage(ModalResult::OK, unsaved::StoredText.arg(QStringLiteral("Зачёт"), QStringLiteral("Петров Пётр"),
                                                                   QStringLiteral("14.05.2024")));
    EXPECT_EQ(StoreUnsavedAttempts(db.path()), 1);
    fb::setDefaultLockTimeoutSeconds(fb::DefaultLockTimeoutSeconds);
    EXPECT_EQ(otherStore, QStringLiteral("waited"));
    EXPECT_TRUE(attempts().contains(QStringLiteral("11|14.05.2024|00:03:00|2|2|5")));
    fb::setWriteWaitHook(hookBefore);
}

} // namespace
} // namespace queststoretest
