/*
 * Checks when the restricted mode is switched on, and in what order the test-taking loop locks the
 * desktop, asks for a pupil and a test, runs it and unlocks. No window or database is involved:
 * scripted steps stand in for the dialogs and append to the same log as the recording lock, so one
 * list comparison covers the whole order. The loop also hands the chosen pupil on through the
 * globals CurrentPupil and CurrentPupilName, which outlive a single test.
 */
#include "testing/client/startup/TarnelGlobals.h"
#include "testing/client/startup/TarnelLoop.h"

#include "platform/os/Exceptions.h"
#include "testsupport/RecordingDesktopLock.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

namespace {

// The switch decides alone and leaves the preference unread; without it only the value 1 turns the
// mode on, so 2 gives off just as 0 does.
TEST(DecideRestrictedMode, SwitchOrPreferenceOfOne)
{
    struct Case
    {
        bool restrictSwitch;
        int preference;
        bool on;
        bool preferenceRead;
    };
    const Case cases[] = {
        {true, 0, true, false},
        {true, 1, true, false},
        {false, 2, false, true},
        {false, 1, true, true},
        {false, 0, false, true},
    };
    for (const Case& c : cases) {
        // The result alone can't show whether the preference was consulted: with the switch on, a
        // preference of 1 gives true either way.
        bool read = false;
        EXPECT_EQ(DecideRestrictedMode(c.restrictSwitch,
                                       [&] {
                                           read = true;
                                           return c.preference;
                                       }),
                  c.on)
            << "switch " << c.restrictSwitch << ", preference " << c.preference;
        EXPECT_EQ(read, c.preferenceRead) << "switch " << c.restrictSwitch;
    }
}

// Steps that answer from a script and write what happens into the log that
// the recording lock shares.
struct ScriptedSteps
{
    QStringList log;
    // Each call takes one answer from the front. An exhausted script counts as a cancelled choice,
    // so a script that is too short can't keep the loop going.
    std::deque<bool> pupilAnswers;
    std::deque<bool> testAnswers;
    std::function<void(int)> run = [](int) {};
    int passes = 0;

    // The lambdas capture this, so the object must stay in place and outlive the loop that is
    // given them.
    TTarnelSteps steps()
    {
        return {
            [this](int& pupil, QString& name) {
                log << QStringLiteral("pupil");
                const bool chosen = !pupilAnswers.empty() && pupilAnswers.front();
                if (!pupilAnswers.empty())
                    pupilAnswers.pop_front();
                if (chosen) {
                    // Only a confirmed choice uses up a number: the first pupil is 11, the second
                    // 12. A cancelled one leaves both output arguments untouched.
                    pupil = 10 + ++passes;
                    name = QStringLiteral("9А: Иванов Иван");
                }
                return chosen;
            },
            [this](int& test) {
                log << QStringLiteral("test");
                const bool chosen = !testAnswers.empty() && testAnswers.front();
                if (!testAnswers.empty())
                    testAnswers.pop_front();
                if (chosen)
                    test = -30;
                return chosen;
            },
            [this](int test) {
                // The pupil is read from the global, not from an argument, so this entry shows
                // that the loop had set it before the run.
                log << QStringLiteral("run %1 for %2").arg(test).arg(CurrentPupil);
                run(test);
            },
        };
    }
};

bool never()
{
    return false;
}

TEST(TarnelLoop, CancelledFirstPupilChoiceEndsBetweenLockAndUnlock)
{
    ScriptedSteps s;
    s.pupilAnswers = {false};
    testsupport::RecordingDesktopLock lock(&s.log);
    TTarnelLoop(s.steps(), false, never).Run(&lock);
    EXPECT_EQ(s.log, (QStringList{"lock", "pupil", "unlock"}));
}

TEST(TarnelLoop, WithoutLockRunsUntilThePupilChoiceIsCancelled)
{
    ScriptedSteps s;
    s.pupilAnswers = {true, true, false};
    s.testAnswers = {true, true};
    TTarnelLoop loop(s.steps(), false, never);
    loop.Run(nullptr);
    EXPECT_EQ(s.log, (QStringList{"pupil", "test", "run -30 for 11", "pupil", "test", "run -30 for 12", "pupil"}));
    // The third choice was cancelled, so the globals still hold the second pupil.
    EXPECT_EQ(CurrentPupil, 12);
    EXPECT_EQ(CurrentPupilName, QStringLiteral("9А: Иванов Иван"));
    EXPECT_EQ(loop.TestID, -30);
}

TEST(TarnelLoop, OneTestWithCancelledTestChoiceGoesBackToThePupilChoice)
{
    ScriptedSteps s;
    s.pupilAnswers = {true, true};
    s.testAnswers = {false, true};
    testsupport::RecordingDesktopLock lock(&s.log);
    TTarnelLoop(s.steps(), true, never).Run(&lock);
    // The cancelled test choice does not use up the single run: pupil 11 is dropped, and the loop
    // ends only after the run for pupil 12.
    EXPECT_EQ(s.log, (QStringList{"lock", "pupil", "test", "pupil", "test", "run -30 for 12", "unlock"}));
}

TEST(TarnelLoop, RefusedRunIsSwallowed)
{
    // With "/OneTest" the loop then ends; without it, it goes on.
    for (const bool oneTest : {true, false}) {
        // Fresh steps for each mode restart the numbering, so both logs expect pupil 11.
        ScriptedSteps s;
        s.pupilAnswers = {true, false};
        s.testAnswers = {true};
        s.run = [](int) { os::Abort(); };
        testsupport::RecordingDesktopLock lock(&s.log);
        ASSERT_NO_THROW(TTarnelLoop(s.steps(), oneTest, never).Run(&lock));
        const QStringList expected = oneTest ? QStringList{"lock", "pupil", "test", "run -30 for 11", "unlock"}
                                             : QStringList{"lock", "pupil", "test", "run -30 for 11", "pupil", "unlock"};
        EXPECT_EQ(s.log, expected) << "one test: " << oneTest;
    }
}

TEST(TarnelLoop, DatabaseErrorFromARunUnlocksBeforeItLeaves)
{
    ScriptedSteps s;
    s.pupilAnswers = {true, true};
    s.testAnswers = {true};
    s.run = [](int) { throw std::runtime_error("connection shut down"); };
    testsupport::RecordingDesktopLock lock(&s.log);
    try {
        TTarnelLoop(s.steps(), false, never).Run(&lock);
        FAIL() << "the error was swallowed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "connection shut down");
        // Checked inside the handler: "unlock" must already be logged when the exception arrives
        // here. The second pupil answer stays unused, as the loop doesn't go on after the error.
        EXPECT_EQ(s.log, (QStringList{"lock", "pupil", "test", "run -30 for 11", "unlock"}));
    }
}

TEST(TarnelLoop, TerminateRequestEndsTheLoopAtTheNextPass)
{
    ScriptedSteps s;
    s.pupilAnswers = {true, true, true};
    s.testAnswers = {true, true, true};
    bool terminating = false;
    // The request arrives during the first run. Answers for two more passes remain, so it is the
    // request, not a cancelled choice, that ends the loop.
    s.run = [&terminating](int) { terminating = true; };
    testsupport::RecordingDesktopLock lock(&s.log);
    TTarnelLoop(s.steps(), false, [&terminating] { return terminating; }).Run(&lock);
    EXPECT_EQ(s.log, (QStringList{"lock", "pupil", "test", "run -30 for 11", "unlock"}));

    // Told to end before the first pass: no window at all.
    ScriptedSteps early;
    testsupport::RecordingDesktopLock earlyLock(&early.log);
    // Even an empty script would log "pupil" if asked, so the bare pair proves that no step was
    // called.
    TTarnelLoop(early.steps(), false, [] { return true; }).Run(&earlyLock);
    EXPECT_EQ(early.log, (QStringList{"lock", "unlock"}));
}

} // namespace
