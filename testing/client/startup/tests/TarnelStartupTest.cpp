#include "testing/client/startup/TarnelStartup.h"

#include "testing/client/tests/ScratchRegistry.h"
#include "common/mFuncs.h"
#include "platform/os/Exceptions.h"
#include "testing/client/startup/TarnelGlobals.h"
#include "testing/client/attempt/QuestInfo.h"
#include "testing/client/attempt/QuestStore.h"
#include "testing/client/attempt/Scoring.h"
#include "testing/client/attempt/UnsavedAttempts.h"
#include "platform/fb/Transaction.h"
#include "testing/db/Data.h"
#include "testing/db/Global.h"
#include "testing/fixture/DmStatFixture.h"
#include "testing/fixture/SmallCourse.h"
#include "testsupport/RecordingDesktopLock.h"
#include "testsupport/ScriptedPrompts.h"

#include "platform/os/Application.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <stdexcept>

namespace {

struct Halted
{
};

// The start-up on a copy of the course template, with its own switches, a
// recording desktop lock and scripted steps that write into one log.
class TarnelStartupTest : public dmtest::DmStatTest
{
protected:
    TarnelStartupTest() : DmStatTest(dmtest::Template::Course)
    {
        SetFreeDataHandler([this] {
            log << QStringLiteral("halt");
            tarnel.dm.reset();
            throw Halted{};
        });
        tarnel.MakeDesktopLock = [this] {
            log << QStringLiteral("make lock");
            return std::make_unique<testsupport::RecordingDesktopLock>(&log);
        };
        tarnel.Steps.SelectPupil = [this](int& pupil, QString& name) {
            log << QStringLiteral("pupil");
            if (pupils-- <= 0)
                return false;
            pupil = smallcourse::kPupilPetrov;
            name = QStringLiteral("9А: Петров Пётр");
            return true;
        };
        tarnel.Steps.SelectTest = [this](int& test) {
            log << QStringLiteral("test");
            test = smallcourse::kTestGroups;
            return true;
        };
    }
    ~TarnelStartupTest() override
    {
        SetFreeDataHandler({});
        ExecuteTestStep = nullptr;
        SetApplicationTerminating(false);
    }

    void withSwitches(const QStringList& extra)
    {
        switches.reset();
        switches = std::make_unique<ScopedCmdLineParams>(QStringList{QStringLiteral("/DBName=") + db.path()} + extra);
    }

    ScratchRegistry registry;
    TTarnel tarnel;
    QStringList log;
    int pupils = 0; // pupil choices that choose before one is cancelled
};

TEST_F(TarnelStartupTest, FailedCheckHaltsBeforeAnythingIsLocked)
{
    db.exec("UPDATE Preferences SET ValueInt = 99999 WHERE UserID = 0 AND KeyStr = 'JX.TARNEL.MINBUILD'");
    withSwitches({QStringLiteral("/restrict")});
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("99999"));
    EXPECT_THROW(TarnelStartup(tarnel), Halted);
    EXPECT_EQ(log, QStringList{"halt"});
    EXPECT_EQ(os::applicationTitle(), TarnelTitle);
    EXPECT_EQ(ProgCode, QStringLiteral("JX"));
}

TEST_F(TarnelStartupTest, RestrictPreferenceLocksAndCancelEndsTheProgram)
{
    db.exec("INSERT INTO Preferences (UserID, KeyStr, ValueInt) VALUES (0, 'JX.RESTRICT', 1)");
    testsupport::ScriptedPrompts none;
    TarnelStartup(tarnel);
    EXPECT_TRUE(RestrictedMode);
    EXPECT_EQ(log, (QStringList{"make lock", "lock", "pupil", "unlock"}));
    EXPECT_EQ(tarnel.dm, nullptr);
    EXPECT_EQ(dmStat, nullptr);
}

TEST_F(TarnelStartupTest, RunStepPassesTheTestsModeToTheRunWindow)
{
    withSwitches({QStringLiteral("/onetest")});
    ExecuteTestStep = [this](int test, int mode, bool store) {
        log << QStringLiteral("run %1 mode %2 store %3 pupil %4").arg(test).arg(mode).arg(store).arg(CurrentPupil);
    };
    pupils = 1;
    testsupport::ScriptedPrompts none;
    TarnelStartup(tarnel);
    EXPECT_FALSE(RestrictedMode);
    EXPECT_EQ(log, (QStringList{"pupil", "test", "run -31 mode 2 store 1 pupil 11"}));

    // Without a run window a run does nothing and the loop goes on.
    ExecuteTestStep = nullptr;
    log.clear();
    withSwitches({});
    pupils = 1;
    TarnelStartup(tarnel);
    EXPECT_EQ(log, (QStringList{"pupil", "test", "pupil"}));
}

// An attempt an earlier run on this computer could not store is stored at
// the start on its database, whole and once, and the pupil told so; one kept
// for another database stays. The program's writes wait briefly and show it.
TEST_F(TarnelStartupTest, AnAttemptKeptOnThisComputerIsStoredAtTheStart)
{
    connect();
    TTestQuestList list(smallcourse::kTestFixed, 2);
    for (int i = 0; i < list.Count(); ++i)
        ScoreAnswer(*list.Items(i), list.Items(i)->UserAnswer);
    const TAttemptRecord attempt = RecordAttempt(list, smallcourse::kPupilPetrov, false,
                                                 QDateTime(QDate(2024, 5, 13), QTime(0, 0)), QTime(0, 4), true, false);
    QString why;
    // No key is held for the other database: the run there could keep nothing.
    EXPECT_FALSE(KeepUnsavedAttempt(attempt, db.path() + QStringLiteral(".other"), why));
    EXPECT_EQ(why, unsaved::NoKeyText);
    ASSERT_TRUE(PrepareKeptAttempts(db.path()));
    ASSERT_TRUE(KeepUnsavedAttempt(attempt, db.path(), why)) << why.toStdString();
    // A file of the other database's (its key is not this one's) waits for a start there.
    {
        const QDir folder(UnsavedAttemptsFolder());
        const QString kept = folder.filePath(folder.entryList({QStringLiteral("*.attempt")}, QDir::Files).value(0));
        QFile in(kept);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QFile out(folder.filePath(QStringLiteral("99999999-other.attempt")));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(in.readAll().replace(QFile::encodeName(db.path()), QFile::encodeName(db.path() + QStringLiteral(".other"))));
    }
    dm.dbStat.disconnect();

    tarnel.Steps.SelectPupil = [this](int&, QString&) {
        EXPECT_EQ(fb::defaultLockTimeoutSeconds(), TarnelLockTimeoutSeconds);
        EXPECT_NE(fb::writeWaitHook(), nullptr);
        log << QStringLiteral("pupil");
        return false;
    };
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::OK,
                              unsaved::StoredText.arg(QStringLiteral("Контрольная работа"), QStringLiteral("Петров Пётр"),
                                                      QStringLiteral("13.05.2024")));
        TarnelStartup(tarnel);
    }
    EXPECT_EQ(log, QStringList{"pupil"});
    EXPECT_EQ(fb::defaultLockTimeoutSeconds(), fb::DefaultLockTimeoutSeconds);
    EXPECT_EQ(fb::writeWaitHook(), nullptr);
    EXPECT_EQ(db.rows(QStringLiteral("SELECT TIUserID, TIDate, TIExecTime, TIQAll FROM TestInfo")),
              QStringList{QStringLiteral("11|13.05.2024|00:04:00|6")});
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM jx_Result")), QString::number(attempt.Answers.size()));
    QDir kept(UnsavedAttemptsFolder());
    ASSERT_EQ(kept.entryList(QDir::Files).size(), 1);
    EXPECT_TRUE(QFile(kept.filePath(kept.entryList(QDir::Files).first())).open(QIODevice::ReadOnly));
    kept.removeRecursively();
}

TEST_F(TarnelStartupTest, ErrorFromARunUnlocksAndReachesTheCaller)
{
    withSwitches({QStringLiteral("/RESTRICT")});
    db.exec("INSERT INTO Preferences (UserID, KeyStr, ValueInt) VALUES (0, 'JX.RESTRICT', 0)");
    ExecuteTestStep = [this](int, int, bool) {
        log << QStringLiteral("run");
        throw std::runtime_error("lost");
    };
    pupils = 5;
    testsupport::ScriptedPrompts none;
    EXPECT_THROW(TarnelStartup(tarnel), std::runtime_error);
    EXPECT_EQ(log, (QStringList{"make lock", "lock", "pupil", "test", "run", "unlock"}));
    EXPECT_NE(tarnel.dm, nullptr); // freed with the application, not by the start-up
}

TEST_F(TarnelStartupTest, TerminationSignalEndsTheLoopAtTheNextPass)
{
    auto* app = qobject_cast<os::Application*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    pupils = 5;
    ExecuteTestStep = [this, app](int, int, bool) {
        log << QStringLiteral("run");
        emit app->terminationRequested(SIGTERM);
    };
    testsupport::ScriptedPrompts none;
    TarnelStartup(tarnel);
    EXPECT_TRUE(ApplicationTerminating());
    EXPECT_EQ(log, (QStringList{"pupil", "test", "run"}));

    // The event loops were told to end; a short run of the application's own
    // loop lets the next test's windows run again.
    QTimer::singleShot(0, app, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// A database that does not open, and the answer "Нет" to trying again: the
// program ends with exit code 1, having said which file and why.
TEST(TarnelStartupDeathTest, ADatabaseThatDoesNotOpenEndsWithCodeOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QTemporaryDir dir;
            const QString missing = dir.filePath(QStringLiteral("missing.fdb"));
            ScopedCmdLineParams switches({QStringLiteral("/DBName=") + missing});
            testsupport::PrintingPrompts prompts(os::ModalResult::No);
            TTarnel tarnel;
            TarnelStartup(tarnel);
            std::exit(3);
        },
        ::testing::ExitedWithCode(1), "BOX:Ошибка подключения к базе\\.\r.*missing\\.fdb.*Такого файла нет\\.");
}

} // namespace
