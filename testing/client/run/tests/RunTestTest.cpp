// The test run window driven end to end offscreen on copies of the course
// template: a whole run answered through the widgets and stored, the
// refusals, once-only tests, the time limit with its awkward moments, the
// list of unanswered questions and the restricted mode.

#include "testing/client/tests/ModalScript.h"
#include "testing/client/tests/QuestStoreFixture.h"
#include "testing/client/tests/RenderFixture.h"
#include "testing/client/tests/RunAnswers.h"
#include "testing/client/formula/AutoSizeEdit.h"
#include "testing/client/run/Calculator.h"
#include "testing/client/formula/FAnswerEdit.h"
#include "testing/client/formula/FAnswerSimpleEdit.h"
#include "testing/client/formula/Fraction.h"
#include "testing/client/run/HeaderFrame.h"
#include "testing/client/attempt/QuestAnswers.h"
#include "testing/client/run/QuestFrames.h"
#include "testing/client/attempt/QuestInfo.h"
#include "testing/client/run/RunQuestion.h"
#include "testing/client/run/RunTest.h"
#include "testing/client/startup/TarnelGlobals.h"
#include "testing/client/run/UserResult.h"
#include "testing/client/attempt/QuestStore.h"
#include "testing/client/attempt/UnsavedAttempts.h"

#include "common/WaitDialog.h"
#include "platform/os/Exceptions.h"
#include "platform/os/KeyboardLanguage.h"
#include "platform/richtext/RtfWriter.h"
#include "testing/db/Data.h"
#include "testing/db/TestSqlHelpers.h"
#include "testsupport/DrawnText.h"
#include "testsupport/RecordingShell.h"
#include "testsupport/TextFit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHeaderView>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QHash>
#include <QImage>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QWheelEvent>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace smallcourse;
using os::ModalResult;

namespace {

// The time in milliseconds that the run's clock reports. It moves when a test adds to it, so
// elapsed times come out exact: adding 65'000 stores as 00:01:05. SetUp puts it back to 1'000'000
// before each test.
qint64 g_now = 0;

// Reports "ru" whatever keyboard layout the machine has, so the restricted-mode test can expect
// the text "RU" in the window.
class FixedLanguage : public os::KeyboardLanguage
{
public:
    QString language() override { return QStringLiteral("ru"); }
};

// The common ground of the tests: a course database, a fixed pupil, scripted message boxes and a
// clock that stands still. A test scripts the boxes with answerMessage in the order they are
// answered, then calls run, then compares the stored rows.
class RunWindow : public queststoretest::CourseStoreTest
{
protected:
    // Puts the process-wide state a run reads into a known condition. The expected values depend
    // on it: the pupil chosen here is the "10" at the head of the stored rows and the "Иванов
    // Иван" of the captions.
    void SetUp() override
    {
        connect();
        prompts = std::make_unique<testsupport::ScriptedPrompts>();
        g_now = 1'000'000;
        SetRunTestClock([] { return g_now; });
        os::setKeyboardLanguage(&language);
        CurrentPupil = kPupilIvanov;
        RestrictedMode = false;
    }
    // The clock, the keyboard language and the restricted mode outlive the fixture, so they are
    // put back here. The language has to be unset before the fixture goes, because the pointer
    // given out refers to a member of this object.
    void TearDown() override
    {
        prompts.reset();
        SetRunTestClock({});
        os::setKeyboardLanguage(nullptr);
        RestrictedMode = false;
    }

    // Rows written through the data module (the blob filter packs rich texts).
    void exec(const QString& Sql, const fb::Params& Params = {})
    {
        // The transaction is committed before the caller goes on, so a run started afterwards
        // finds the rows.
        fb::Transaction tr(dm.dbStat);
        tr.start();
        tr.execute(Sql, Params);
        tr.commit();
    }

    // Runs the test with the window scripted by Action.
    void run(int Test, std::function<void(TRunTestForm&)> Action, int Mode = 1)
    {
        // The script is filled before ExecuteTest, which does not return until the window has
        // closed. Action therefore has to bring about that closing itself, and whatever is checked
        // after run sees the finished state. Mode 1 is the control run, mode 2 the training run.
        ModalScript<TRunTestForm> windows;
        windows.then(std::move(Action));
        ExecuteTest(Test, Mode, true);
    }

    // A test of one question whose picture cannot be shown ("Неверный
    // формат рисунка."), with the time limit given (none when empty).
    void addBadPictureTest(int Test, int Question, const QString& MaxTime)
    {
        // An empty MaxTime is written as NULL, which gives a run without the time-limit notice.
        // "00:20:00" gives one that starts with it.
        exec(QStringLiteral("INSERT INTO Tarnel (TID, BaseID, TName, TType, FixedOrder, MaxTime) "
                            "VALUES (:T, -1, 'Рисунок', 0, 1, :LIMIT)"),
             {{QStringLiteral("T"), Test},
              {QStringLiteral("LIMIT"), MaxTime.isEmpty() ? fb::Value() : fb::Value(MaxTime)}});
        // The picture is the letters BM and sixty equal bytes, 62 bytes in all: enough to count as
        // a picture of the question, but not one that can be drawn.
        exec(QStringLiteral("INSERT INTO jx_Question (QID, ZunID, Name, QType, QFormID, QLevel, Question, Answer, "
                            "Picture) VALUES (:Q, :ZUN, 'p', 'B', 0, 1, :BODY, 'да', :PICTURE)"),
             {{QStringLiteral("Q"), Question},
              {QStringLiteral("ZUN"), kZunSpeed},
              {QStringLiteral("BODY"), rendertest::rtf(QStringLiteral("Вопрос"))},
              {QStringLiteral("PICTURE"), QByteArray("BM") + QByteArray(60, '\x7f')}});
        exec(QStringLiteral("INSERT INTO jx_TestQuestion (TestID, QuestionID, JX_Order) VALUES (:T, :Q, 1)"),
             {{QStringLiteral("T"), Test}, {QStringLiteral("Q"), Question}});
    }

    // The date as the stored rows show it, so that it can be pasted into an expected row.
    static QString today() { return QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")); }

    ScratchRegistry registry;
    FixedLanguage language;
    std::unique_ptr<testsupport::ScriptedPrompts> prompts;
};

// The question's frame, scrolled into view as the pupil does before answering.
template <class T>
T* frameOf(TRunTestForm& Form, const QString& Name)
{
    // Looks the place up by its caption, such as "A1". A missing place or a frame of another kind
    // is recorded as a test failure and gives null, which the callers here do not check before
    // using the result.
    for (TQuestSlot* slot : Form.Slots) {
        if (slot->objectName() != Name)
            continue;
        // A place has no frame until it comes into view, so it is shown first and its Frame is
        // read after that. In the other order Frame could still be null.
        Form.ShowSlot(slot);
        auto* frame = qobject_cast<T*>(slot->Frame);
        EXPECT_TRUE(frame) << Name.toStdString();
        return frame;
    }
    ADD_FAILURE() << "no place for " << Name.toStdString();
    return nullptr;
}

// The first run of the store's tests, answered through the widgets.
void answerFirstRun(TRunTestForm& Form)
{
    // The answers are chosen to give full, partial and no points: A1 1 of 2, B1 1 of 1, C1 4 of 4,
    // F1 3 of 3, M1 0 of 2, S1 2 of 3. That adds up to 11 of 15, the total the callers expect.
    tick(frameOf<TfQuestA>(Form, QStringLiteral("A1")), QStringLiteral("1"));
    typeText(frameOf<TfQuestB>(Form, QStringLiteral("B1")), QStringLiteral("скорость"));
    typeFormula(frameOf<TfQuestF>(Form, QStringLiteral("F1"))->AnswerEdit, QStringLiteral("v"));
    auto* m = frameOf<TfQuestM>(Form, QStringLiteral("M1"));
    // "1,3,2" is the answer as it is stored. The window shows the variants in the order of
    // VariantOrder, so the answer is first turned into what has to be typed at each place on the
    // screen.
    typePlaces(m, RestoreAnswerM(QStringLiteral("1,3,2"), m->VariantOrder, m->Question->VariantCount));
    auto* s = frameOf<TfQuestS>(Form, QStringLiteral("S1"));
    // Here two orders are involved, that of the variants and that of the relations, and both go
    // into the conversion. The answer comes back from the run as the same "1,2,", with its final
    // comma, in the exported report.
    typePlaces(s, RestoreAnswerS(QStringLiteral("1,2,"), s->VariantOrder, s->RelationOrder,
                                 s->Question->VariantCount, MatchingPairs(s->Question->CorrectAnswer)));
    // The composite along its second branch.
    auto* c = frameOf<TfQuestC>(Form, QStringLiteral("C1"));
    ModalScript<TRunQuestionForm> dialogs;
    // One step for each of the three clicks below, in the same order. The steps must be in place
    // beforehand, because a click does not return until the dialog it opened has closed.
    dialogs.then(answerDialog([](TfQuest* q) { tick(q, QStringLiteral("2")); }))
        .then(answerDialog([](TfQuest* q) { typeText(q, QStringLiteral("два")); }))
        .then(answerDialog([](TfQuest* q) { typeText(q, QStringLiteral("да")); }));
    QTest::mouseClick(c->Buttons[0], Qt::LeftButton);
    QTest::mouseClick(c->Buttons[3], Qt::LeftButton);
    QTest::mouseClick(c->Buttons[1], Qt::LeftButton);
}

// The caption of a control run without its changing parts. The time left goes in front of it and
// the result behind it. A training run has "Тренинг" between the two names and so does not contain
// this text.
const QString kBase = QStringLiteral("Иванов Иван - Контрольная работа");
// The text holds for tests with a limit of 20 minutes. A test that changes the limit has to script
// a shorter piece of the notice.
const QString kLimitNotice = QStringLiteral("Время выполнения теста ограничено.\rОтведенное время: 20 минут.");

QStringList columnNames(TRunTestForm& Form)
{
    // Gives the names in the order of the child list, which the tests compare with the expected
    // order of the column: the heading, the questions, then the line named Bevel. Children that
    // are no widgets, such as a layout, are skipped.
    QStringList names;
    for (QObject* child : Form.sbContents->children())
        if (child->isWidgetType())
            names << child->objectName();
    return names;
}

} // namespace

// Follows one control run from the notice to the stored rows. The clock moves once, by 65 seconds,
// so the caption, the label and the stored time can all be checked against the same number.
TEST_F(RunWindow, WholeRunIsScoredStoredAndReported)
{
    // The hook runs while the first box, the time-limit notice, is on the screen. This is the
    // moment at which a wait box left open would lie over it.
    prompts->onNext([] { EXPECT_EQ(WaitDialogForm(), nullptr) << "the wait box stands over the time limit"; })
        .answerMessage(ModalResult::OK, kLimitNotice)
        .answerMessage(ModalResult::Yes, QStringLiteral("Завершить выполнение и сохранить результат?"))
        .answerMessage(ModalResult::OK);
    // The checks in the window count for something only if the window opened. The flag is asserted
    // after the run, so a run that never reached the lambda cannot pass unnoticed.
    bool ran = false;
    run(kTestFixed, [&](TRunTestForm& form) {
        ran = true;
        EXPECT_EQ(form.windowTitle(), QStringLiteral("00:20:00 - ") + kBase);
        EXPECT_EQ(columnNames(form), (QStringList{"H40_0", "A1", "B1", "C1", "F1", "M1", "S1", "Bevel"}));
        EXPECT_TRUE(form.WorkTimer->isActive());
        // The limit of 20 minutes as one timer interval, 1'200'000 milliseconds.
        EXPECT_EQ(form.WorkTimer->interval(), 20 * 60 * 1000);
        EXPECT_FALSE(form.bClose->isVisible()) << "a stored run has no close button";
        EXPECT_FALSE(form.bCalc->isVisible());
        EXPECT_FALSE(form.bResult->isVisible());
        EXPECT_FALSE(form.pLang->isVisible());

        // The caption counts down.
        g_now += 65'000;
        // The handler is called by hand, because the test clock moves while hardly any real time
        // passes. 20:00 less 1:05 leaves 18:55.
        form.UpdateTimerTimer();
        EXPECT_EQ(form.windowTitle(), QStringLiteral("00:18:55 - ") + kBase);
        // Shown in the window as well: without a window manager there is no caption.
        EXPECT_TRUE(form.lTimeLeft->isVisible());
        EXPECT_EQ(form.lTimeLeft->text(), QStringLiteral("Осталось: 00:18:55"));

        answerFirstRun(form);
        // With nothing unanswered, the confirmation is the plain question scripted above, without
        // a list of captions.
        EXPECT_EQ(form.ListUnanswered(), QString());
        QTest::mouseClick(form.bAccept, Qt::LeftButton);

        EXPECT_TRUE(form.Finished);
        EXPECT_FALSE(form.WorkTimer->isActive());
        EXPECT_FALSE(form.UpdateTimer->isActive());
        // The time in front of the caption gives way to the result behind it, 11 of 15, the sum of
        // the points from answerFirstRun.
        EXPECT_EQ(form.windowTitle(), kBase + QStringLiteral(" - результат: 11 из 15"));
        EXPECT_EQ(prompts->messageTexts().last(),
                  QStringLiteral("Набрано баллов: 11\rМаксимум баллов: 15\r\rОтметка: 4"));
        // The score box belongs to the run window and opens over it.
        EXPECT_EQ(prompts->shown().last().message.owner, &form);
        EXPECT_EQ(form.lTimeLeft->text(), QString());
        EXPECT_FALSE(form.bAccept->isEnabled());
        EXPECT_TRUE(form.bResult->isVisible());
        EXPECT_TRUE(form.bExport->isVisible());
        // Without a window manager's close box the pupil leaves through
        // "Закрыть" or Escape; finished, no question is asked.
        EXPECT_TRUE(form.bClose->isVisible());
        EXPECT_TRUE(form.bClose->isEnabled());
        // Escape works now because the close button is shown and enabled. During the run it does
        // nothing, as CalculatorWheelAndHelpKey checks.
        QTest::keyClick(&form, Qt::Key_Escape);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.result(), QDialog::Rejected);
    });
    // Stops here if the window never opened, before the list of boxes is indexed below.
    ASSERT_TRUE(ran);
    // The boxes are counted from 0 in the order they opened: the limit notice, the confirmation,
    // the score.
    EXPECT_EQ(prompts->shown()[1].message.focus, os::Button::No) << "the finish confirmation starts on No";
    // The row reads: pupil 10, the date, the time taken, 6 questions, 3 of them with full points
    // (B1, C1 and F1), mark 4. A1 and S1 earned part of their points and are not among the three.
    EXPECT_EQ(attempts(), QStringList{"10|" + today() + "|00:01:05|6|3|4"});
    EXPECT_EQ(answerRows(), queststoretest::firstRunAnswers());
}

// The run window fits the screen it opens on and shows its texts whole, with
// the desktop font at 9 and at 11 points (run on a 1024x768 and an 800x600
// screen: "<screen>:RunWindowWalk.…").
class RunWindowWalk : public RunWindow
{
};

TEST_F(RunWindowWalk, TheRunWindowFitsTheScreenAndShowsItsTextsWhole)
{
    // Each pass is a complete run with its own window, so the three boxes are scripted anew inside
    // the loop.
    for (const int points : textfit::kDesktopFontPoints) {
        SCOPED_TRACE(testing::Message() << textfit::screenName().toStdString() << ", font " << points << " pt");
        // The object stands for the whole pass and is made before the window, so the window is
        // built with this font rather than changed to it later.
        const textfit::DesktopFont font(points);
        prompts->answerMessage(ModalResult::OK, kLimitNotice)
            .answerMessage(ModalResult::Yes,
                           QStringLiteral("Нет ответов на следующие задания:\rA1, B1, C1, F1, M1, S1."))
            .answerMessage(ModalResult::OK, QStringLiteral("Набрано баллов: 0\rМаксимум баллов: 15\r\rОтметка: 2"));
        // The formula's fields grow with what is typed (their own tests
        // measure them).
        textfit::Options options;
        // The class is named through its meta object, so the exception stays in step with the
        // class if that is renamed.
        options.skippedClasses = {QString::fromLatin1(TAutoSizeEdit::staticMetaObject.className())};
        // Filled while the window is open and judged after it has closed, so a text that is cut
        // does not keep the run from reaching its end.
        QStringList cut;
        run(kTestFixed, [&](TRunTestForm& form) {
            // Lets the pending layout and show events run first. Measured before that, the
            // controls would not yet have their final places.
            QCoreApplication::processEvents();
            cut = textfit::walkWindow(&form, options);
            QTest::mouseClick(form.bAccept, Qt::LeftButton);
            form.close();
        }, 2);
        EXPECT_TRUE(textfit::whole(cut));
    }
}

// The windows a run opens besides itself: the sub-question dialog, the
// calculator and the points table, on the same screens and fonts.
class RunWindowsWalk : public RunWindow
{
};

TEST_F(RunWindowsWalk, DialogCalculatorAndPointsTableShowTheirTextsWhole)
{
    // The calculator's button is hidden unless the test allows it, so the flag is set before the
    // first run.
    exec(QStringLiteral("UPDATE Tarnel SET Calculator = 1 WHERE TID = -30"));
    for (const int points : textfit::kDesktopFontPoints) {
        SCOPED_TRACE(testing::Message() << textfit::screenName().toStdString() << ", font " << points << " pt");
        const textfit::DesktopFont font(points);
        // The score is matched by its beginning. The second pass is the pupil's second control run
        // of the same test, and its score carries an extra remark that the earlier attempt is
        // kept.
        prompts->answerMessage(ModalResult::OK, kLimitNotice)
            .answerMessage(ModalResult::Yes, QStringLiteral("Нет ответов на следующие задания"))
            .answerMessage(ModalResult::OK, QStringLiteral("Набрано баллов"));
        // Starts as a failure and is cleared once the window is open. If the run never gets that
        // far, the text stays in the list and the check after the run fails.
        QStringList cut{QStringLiteral("not shown")};
        run(kTestFixed, [&](TRunTestForm& form) {
            cut.clear();
            ModalScript<TRunQuestionForm> dialogs;
            // The dialog is modal, so it is measured from inside its script. Cancel leaves the
            // composite unanswered, which the unanswered-questions box of this run relies on.
            dialogs.then([&](TRunQuestionForm& dialog) {
                QCoreApplication::processEvents();
                cut += textfit::walkWindow(&dialog);
                QTest::mouseClick(dialog.bCancel, Qt::LeftButton);
            });
            QTest::mouseClick(frameOf<TfQuestC>(form, QStringLiteral("C1"))->Buttons[0], Qt::LeftButton);

            QTest::mouseClick(form.bCalc, Qt::LeftButton);
            // The calculator is not modal: the click returns at once, and the window can be looked
            // up and measured directly, without a script.
            auto* calculator = form.findChild<TJxCalculatorForm*>();
            if (calculator) {
                QCoreApplication::processEvents();
                cut += textfit::walkWindow(calculator);
                calculator->close();
            } else {
                // Any entry in the list fails the final check, so a calculator that did not open
                // is reported in the same way as a cut text.
                cut << QStringLiteral("no calculator");
            }

            // The run has to be finished before the table is opened, as the button for it appears
            // with the result.
            QTest::mouseClick(form.bAccept, Qt::LeftButton);
            ModalScript<TUserResultForm> table;
            table.then([&](TUserResultForm& t) {
                QCoreApplication::processEvents();
                cut += textfit::walkWindow(&t);
                QTest::mouseClick(t.bClose, Qt::LeftButton);
            });
            QTest::mouseClick(form.bResult, Qt::LeftButton);
            form.close();
        });
        EXPECT_TRUE(textfit::whole(cut));
    }
}

// The training run goes through the same finish as the control run. It differs in its caption, and
// its attempt is stored as well.
TEST_F(RunWindow, TrainingRunShowsTheMark)
{
    prompts->answerMessage(ModalResult::OK, kLimitNotice)
        .answerMessage(ModalResult::Yes, QStringLiteral("Нет ответов на следующие задания:\rA1, B1, C1, F1, M1, S1."))
        .answerMessage(ModalResult::OK, QStringLiteral("Набрано баллов: 0\rМаксимум баллов: 15\r\rОтметка: 2"));
    // Nothing is answered, so the confirmation lists all six captions, and the score is 0 of 15
    // with mark 2.
    run(kTestFixed, [&](TRunTestForm& form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("00:20:00 - Иванов Иван - Тренинг - Контрольная работа"));
        QTest::mouseClick(form.bAccept, Qt::LeftButton);
        form.close();
    }, 2);
    // The time is 00:00:00 because the clock was not moved. Of the 6 questions none is right, and
    // the mark is 2.
    EXPECT_EQ(attempts(), QStringList{"10|" + today() + "|00:00:00|6|0|2"});
}

// A run whose result is not in the database says so under its score: one
// the busy database kept on this computer (the pupil declined to try again),
// and a second run of a control test, whose first attempt is the one kept
// (as when the pupil took it on two computers at once).
TEST_F(RunWindow, AScoreNotWrittenSaysSo)
{
    struct ShortLockTimeout
    {
        // One second is enough to meet the lock. With the usual timeout the test would wait that
        // long at the store.
        ShortLockTimeout() { fb::setDefaultLockTimeoutSeconds(1); }
        ~ShortLockTimeout()
        {
            // A destructor does this, so it also happens when a check leaves the test early. The
            // default timeout returns for later connections, and the folder of kept attempts goes,
            // so that no other test finds an attempt in it.
            fb::setDefaultLockTimeoutSeconds(fb::DefaultLockTimeoutSeconds);
            QDir(UnsavedAttemptsFolder()).removeRecursively();
        }
    } shortLockTimeout;
    // Ends in an empty line because the reason why the result was not written follows in the same
    // box.
    const QString score = QStringLiteral("Набрано баллов: 0\rМаксимум баллов: 15\r\rОтметка: 2\r\r");
    fb::ConnectParams params;
    params.databaseName = db.path();
    // A second connection to the same file plays the other computer. The lock it holds is what the
    // run's store meets.
    fb::Database other(params);
    other.connect();
    fb::Transaction holder(other);
    holder.start();
    // The row stays uncommitted until the rollback below. As long as it does, the run cannot store
    // its result and ends in the busy question after the lock timeout.
    holder.execute(QStringLiteral("INSERT INTO Tests (TID, TName, TFileName, TBaseID) "
                                  "VALUES (999, 'Контрольная работа', '-30', -1)"));
    // The order in which the boxes come: notice, confirmation, busy question, answered No so that
    // the attempt is kept on this computer, the message that it was kept, and the score with that
    // remark below it.
    prompts->answerMessage(ModalResult::OK, kLimitNotice)
        .answerMessage(ModalResult::Yes, runtest::FinishText)
        .answerMessage(ModalResult::No, queststore::BusyText)
        .answerMessage(ModalResult::OK, queststore::KeptText.arg(queststore::BusyReason))
        .answerMessage(ModalResult::OK, score + runtest::ScoreKeptText);
    run(kTestFixed, [&](TRunTestForm& form) {
        QTest::mouseClick(form.bAccept, Qt::LeftButton);
        // The score box comes as a warning here, since the result did not reach the database.
        EXPECT_EQ(prompts->shown().last().message.type, os::MsgType::Warning);
        form.close();
    });
    EXPECT_TRUE(attempts().isEmpty());
    // Without this the kept attempt would meet the same lock when it is written below.
    holder.rollback();

    // The next start writes it; a run after it is the pupil's second.
    prompts->answerMessage(ModalResult::OK, QStringLiteral("теперь записаны"));
    // The returned 1 is the single attempt that was waiting. It arrives in the database as the row
    // an ordinary finish would have left, time and mark included.
    EXPECT_EQ(StoreUnsavedAttempts(db.path()), 1);
    EXPECT_EQ(attempts(), QStringList{"10|" + today() + "|00:00:00|6|0|2"});
    prompts->answerMessage(ModalResult::OK, kLimitNotice)
        .answerMessage(ModalResult::Yes, runtest::FinishText)
        .answerMessage(ModalResult::OK, score + runtest::ScoreEarlierKeptText);
    run(kTestFixed, [&](TRunTestForm& form) {
        // The second run takes a minute, so its row would read 00:01:00. That the row checked
        // after it still reads 00:00:00 shows which of the two attempts was kept.
        g_now += 60'000;
        QTest::mouseClick(form.bAccept, Qt::LeftButton);
        form.close();
    });
    EXPECT_EQ(attempts(), QStringList{"10|" + today() + "|00:00:00|6|0|2"});
}

// A question whose type has no frame does not stop the run: the pupil is told, the column leaves
// it out, and it is stored with an empty answer and no points, so it still counts among the
// questions.
TEST_F(RunWindow, QuestionOfNoFrameIsLeftOutButStoredAndNoScoreWhenEnding)
{
    // The test has no time limit and no mark scale, so no notice opens the run and the stored mark
    // is null.
    exec(QStringLiteral("INSERT INTO Tarnel (TID, BaseID, TName, TType, FixedOrder) VALUES (-103, -1, 'Смешанный', 0, 2)"));
    exec(QStringLiteral("INSERT INTO jx_Question (QID, ZunID, Name, QType, QFormID, QLevel, Question) "
                        "VALUES (-330, :ZUN, 'z', 'Z', 0, 2, :BODY)"),
         {{QStringLiteral("ZUN"), kZunSpeed}, {QStringLiteral("BODY"), rendertest::rtf(QStringLiteral("Вопрос"))}});
    exec(QStringLiteral("INSERT INTO jx_TestQuestion (TestID, QuestionID, JX_Order) VALUES (-103, -111, 1)"));
    exec(QStringLiteral("INSERT INTO jx_TestQuestion (TestID, QuestionID, JX_Order) VALUES (-103, -330, 2)"));
    // Two boxes are scripted and no more. The score box that would normally follow the
    // confirmation must not come, because the application is ending by then.
    prompts->answerMessage(ModalResult::OK, QStringLiteral("Тип задания \"Z\" не поддерживается."))
        .answerMessage(ModalResult::Yes, QStringLiteral("Завершить"));
    run(-103, [&](TRunTestForm& form) {
        EXPECT_EQ(columnNames(form), (QStringList{"A1", "Bevel"}));
        tick(frameOf<TfQuestA>(form, QStringLiteral("A1")), QStringLiteral("2"));
        // The application is told to end while the pupil confirms: no score box.
        SetApplicationTerminating(true);
        QTest::mouseClick(form.bAccept, Qt::LeftButton);
        SetApplicationTerminating(false);
        EXPECT_TRUE(form.Finished);
        form.close();
    });
    // Two questions, one of them right: the question without a frame is in the count.
    EXPECT_EQ(attempts(), QStringList{"10|" + today() + "|00:00:00|2|1|<null>"}) << "no mark scale";
    EXPECT_EQ(answerRows(), (QStringList{"-111|2|100.00", "-330||0.00"}));
}

// Covers two kinds of failure. A refusal the pupil has been told of ends in EAbort. An unexpected
// error in the data travels to the caller as itself. Neither may leave a wait box, a run window or
// a stored attempt.
TEST_F(RunWindow, RefusalsOpenNoWindowAndLeaveNoWaitDialog)
{
    // More than the limit asked for by groups that hold fewer; a test of no known kind.
    exec(QStringLiteral("INSERT INTO Tarnel (TID, BaseID, TName, TType) VALUES (-100, -1, 'Много', 1)"));
    // The limit is compared with what the groups ask for, not with what they hold: 60 and 41 make
    // 101, one over 100, although no question belongs to either group.
    exec(QStringLiteral("INSERT INTO jx_Group (GID, TestID, GroupName, QuestionCount, JX_Order) VALUES (-170, -100, 'a', 60, 1)"));
    exec(QStringLiteral("INSERT INTO jx_Group (GID, TestID, GroupName, QuestionCount, JX_Order) VALUES (-171, -100, 'b', 41, 2)"));
    exec(QStringLiteral("INSERT INTO Tarnel (TID, BaseID, TName, TType) VALUES (-101, -1, 'Странный', 2)"));
    // A question is attached, yet the run reports none, because the test's type 2 is neither the 0
    // nor the 1 that the other tests here use.
    exec(QStringLiteral("INSERT INTO jx_TestQuestion (TestID, QuestionID, JX_Order) VALUES (-101, -111, 1)"));
    struct Case
    {
        int test;
        QString message;
    } cases[] = {
        {-100, QStringLiteral("Слишком много заданий в тесте: 101.\rМаксимально возможное количество: 100.")},
        {-101, QStringLiteral("Нет ни одного задания в тесте.")},
    };
    for (const Case& c : cases) {
        prompts->answerMessage(ModalResult::OK, c.message);
        ModalScript<TRunTestForm> none;
        // The script has no steps, since no window is expected. EAbort is the quiet end after the
        // box, so the caller has nothing more to report.
        EXPECT_THROW(ExecuteTest(c.test, 1, true), os::EAbort) << c.test;
        EXPECT_EQ(WaitDialogForm(), nullptr);
    }
    // One box for each case, none besides.
    EXPECT_EQ(prompts->shown().size(), 2);

    // A time limit that is no time (a column of text in an older database)
    // fails after the frames were built: the failure reaches the caller and
    // the window is gone.
    db.exec(QStringLiteral("ALTER TABLE Tarnel ALTER COLUMN MaxTime TYPE VARCHAR(20)"));
    // The text fits the column once its type has been changed above, and it is not a time, so
    // reading the limit fails.
    db.exec(QStringLiteral("UPDATE Tarnel SET MaxTime = '20 минут' WHERE TID = -30"));
    ModalScript<TRunTestForm> none;
    try {
        ExecuteTest(kTestFixed, 1, true);
        // Reached if the call returned normally, which would mean that the unreadable limit went
        // unnoticed.
        ADD_FAILURE() << "no failure";
    } catch (const os::EAbort&) {
        // Caught separately, because EAbort shows the user nothing. Here the failure must arrive
        // with its message.
        ADD_FAILURE() << "a silent abort";
    } catch (const os::Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("'20 минут' is not a valid time"));
    }
    EXPECT_EQ(WaitDialogForm(), nullptr);
    // Goes through all windows of the application, since the failed call hands back nothing by
    // which its window could be found.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TRunTestForm*>(w), nullptr);
    EXPECT_TRUE(attempts().isEmpty());
}

// A test allowed once uses up the attempt at the start: a placeholder is stored before the pupil
// answers anything, and the finish turns that same row into the real result.
TEST_F(RunWindow, OnceOnlyTest)
{
    const QString confirm = QStringLiteral("Многократное выполнение данного теста запрещено.\r\n\r\nПродолжить?");
    // Declined: nothing is written.
    prompts->answerMessage(ModalResult::No, confirm);
    {
        ModalScript<TRunTestForm> none;
        // No window may open after the No, so the script is empty and the call ends in EAbort.
        EXPECT_THROW(ExecuteTest(kTestOnce, 1, true), os::EAbort);
    }
    EXPECT_TRUE(attempts().isEmpty());

    // Accepted: the placeholder at once, the real result at the end.
    prompts->answerMessage(ModalResult::Yes, confirm)
        .answerMessage(ModalResult::Yes, QStringLiteral("Завершить"))
        .answerMessage(ModalResult::OK, QStringLiteral("Набрано баллов: 2\rМаксимум баллов: 2\r\rОтметка: 5"));
    run(kTestOnce, [&](TRunTestForm& form) {
        // Checked with the window still open and nothing answered. The placeholder already has its
        // final form: two questions, none right, mark 2, no time.
        EXPECT_EQ(attempts(), QStringList{"10|" + today() + "|00:00:00|2|0|2"});
        EXPECT_EQ(answerRows(), (QStringList{"-111||0.00", "-112||0.00"}));
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Иванов Иван - Зачёт")) << "no time limit";
        tick(frameOf<TfQuestA>(form, QStringLiteral("A1")), QStringLiteral("2"));
        tick(frameOf<TfQuestA>(form, QStringLiteral("A2")), QStringLiteral("1"));
        // Half a minute passes, so the final row differs from the placeholder in its time as well
        // as in the result.
        g_now += 30'000;
        QTest::mouseClick(form.bAccept, Qt::LeftButton);
        form.close();
    });
    // Still one row: the result took the place of the placeholder and was not added beside it.
    EXPECT_EQ(attempts(), QStringList{"10|" + today() + "|00:00:30|2|2|5"});
    EXPECT_EQ(answerRows(), (QStringList{"-111|2|100.00", "-112|1|100.00"}));
    // Both questions were right, so each of the two topics stands at 100 for this pupil.
    EXPECT_EQ(zunResults(kPupilIvanov), (QStringList{"-24|100|" + today(), "-20|100|" + today()}));
}

// Leaving early costs the pupil the only attempt. The first answer given in the window is lost,
// and the next start is refused outright.
TEST_F(RunWindow, OnceOnlyClosedBeforeFinishingKeepsThePlaceholder)
{
    CurrentPupil = kPupilPetrov;
    // The closing question is scripted twice, since close is called twice: the No keeps the window
    // open, the Yes lets it go.
    prompts->answerMessage(ModalResult::Yes, QStringLiteral("Продолжить?"))
        .answerMessage(ModalResult::No, QStringLiteral("После прерывания вы не сможете выполнять данный тест."))
        .answerMessage(ModalResult::Yes, QStringLiteral("После прерывания вы не сможете выполнять данный тест."));
    run(kTestOnce, [&](TRunTestForm& form) {
        tick(frameOf<TfQuestA>(form, QStringLiteral("A1")), QStringLiteral("2"));
        form.close();
        EXPECT_TRUE(form.isVisible()) << "the pupil said No";
        form.close();
        EXPECT_FALSE(form.isVisible());
    });
    // The placeholder as it was written at the start, used again below to show that the refused
    // second start changed nothing.
    const QStringList placeholder{"11|" + today() + "|00:00:00|2|0|2"};
    EXPECT_EQ(attempts(), placeholder);
    // The tick on A1 is not here: both answers are still the empty ones of the placeholder.
    EXPECT_EQ(answerRows(kPupilPetrov), (QStringList{"-111||0.00", "-112||0.00"}));

    // The box now says that the test has been done and offers no choice, unlike the question at
    // the first start.
    prompts->answerMessage(ModalResult::OK, QStringLiteral(
                                                "Многократное выполнение данного теста запрещено.\r\n\r\nВы уже выполняли данный тест."));
    ModalScript<TRunTestForm> none;
    EXPECT_THROW(ExecuteTest(kTestOnce, 1, true), os::EAbort);
    EXPECT_EQ(attempts(), placeholder);
}

// When the time is up there is no confirmation: the run is locked, the pupil is told, and what has
// been answered so far is scored and stored.
TEST_F(RunWindow, TimeRunsOut)
{
    prompts->answerMessage(ModalResult::OK, kLimitNotice)
        .answerMessage(ModalResult::OK, QStringLiteral("Время, отведенное на выполнение теста, истекло."))
        .answerMessage(ModalResult::OK, QStringLiteral("Набрано баллов: 1\rМаксимум баллов: 15\r\rОтметка: 2"));
    run(kTestFixed, [&](TRunTestForm& form) {
        // This variant earns 1 of the 2 points of A1. The score is therefore 1, while the count of
        // right answers in the stored row stays 0.
        tick(frameOf<TfQuestA>(form, QStringLiteral("A1")), QStringLiteral("3"));
        // One minute past the limit, to show that the stored time is cut to the 20 minutes
        // allowed.
        g_now += 21 * 60 * 1000;
        form.WorkTimerTimer();
        EXPECT_TRUE(form.Finished);
        EXPECT_FALSE(form.UpdateTimer->isActive());
        EXPECT_FALSE(form.bAccept->isEnabled());
        // Finishing again does nothing.
        form.Finish();
        form.close();
    });
    EXPECT_EQ(prompts->shown().size(), 3);
    // The run took its limit, however long the box that said so stood.
    EXPECT_EQ(attempts(), QStringList{"10|" + today() + "|00:20:00|6|0|2"});
}

// Typed key by key into any edit, as typeText does for a text answer.
void typeInto(QWidget* Edit, const QString& Text)
{
    // Each character goes as its own key event that carries the text, with no key code, because
    // letters such as Cyrillic or Greek ones have no fixed key. The edit therefore judges them one
    // at a time, as with real typing.
    for (QChar c : Text)
        QTest::sendKeyEvent(QTest::Click, Edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The note of a refused character under an edit: empty when none shows.
QString refusalNote(QWidget* Edit)
{
    // The note is looked up by name in the edit's window, so it is found wherever in the window it
    // was placed. A hidden note counts as none.
    auto* note = Edit->window()->findChild<QLabel*>(QStringLiteral("lRefusedCharacter"));
    return note && note->isVisible() ? note->text() : QString();
}

// Where the shown note covers the question text it answers: empty when it
// leaves it whole.
QString noteOverQuestion(QWidget* Edit, const TfQuest& Frame)
{
    QWidget* window = Edit->window();
    auto* note = window->findChild<QLabel*>(QStringLiteral("lRefusedCharacter"));
    // A missing note gives a text, not an empty string. The callers expect an empty result, so
    // they fail when the note they want to check is not there at all.
    if (!note || !note->isVisible())
        return QStringLiteral("no note");
    const QWidget* question = Frame.RichViewQuestion;
    // The question's rectangle is brought into the window's coordinates. The note's own geometry
    // can be compared with it directly as long as the note is a direct child of the window.
    const QRect text(question->mapTo(window, QPoint(0, 0)), question->size());
    const QRect over = note->geometry().intersected(text);
    if (over.isEmpty())
        return {};
    return QStringLiteral("the note covers %1x%2 px of the question").arg(over.width()).arg(over.height());
}

// The check stands in two places. Typing and pasting drop the character and show a note, and the
// finish looks once more at whatever reached the answer in another way.
TEST_F(RunWindow, ACharacterTheDatabaseCannotHoldIsRefusedWhereItIsTypedAndBeforeTheRunIsLocked)
{
    const QString alpha = QStringLiteral("Символ «α» (U+03B1) нельзя сохранить в базе данных: она хранит текст в "
                                         "кодировке Windows-1251. Замените или удалите этот символ.");
    // Where it is typed the refusal is a note, not a box: a box would take
    // the keys the pupil types next.
    prompts->answerMessage(ModalResult::OK, kLimitNotice)
        .answerMessage(ModalResult::OK, QStringLiteral("Задание B1: Символ «×» (U+00D7) нельзя сохранить"))
        .answerMessage(ModalResult::Yes, QStringLiteral("Завершить"))
        .answerMessage(ModalResult::OK, QStringLiteral("Набрано баллов"));
    run(kTestFixed, [&](TRunTestForm& form) {
        auto* b = frameOf<TfQuestB>(form, QStringLiteral("B1"));
        QLineEdit* edit = b->eAnswer;
        // Typed in one go: the character goes, the keys after it stay, the
        // cursor after them, and the note names the character.
        typeText(b, QStringLiteral("кипαение"));
        EXPECT_EQ(edit->text(), QStringLiteral("кипение"));
        EXPECT_EQ(edit->cursorPosition(), 7);
        EXPECT_EQ(refusalNote(edit), alpha);
        EXPECT_EQ(noteOverQuestion(edit, *b), QString());
        EXPECT_EQ(prompts->shown().size(), 1) << "only the time-limit notice";
        // Pasted: the same, the rest of what was pasted goes in, and the note
        // names each refused character once.
        QApplication::clipboard()->setText(QStringLiteral(" м²с😀²"));
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(edit->text(), QStringLiteral("кипение мс"));
        EXPECT_EQ(edit->cursorPosition(), 10);
        EXPECT_EQ(refusalNote(edit),
                  QStringLiteral("Символы «²» (U+00B2), «😀» (U+1F600) нельзя сохранить в базе данных: она хранит "
                                 "текст в кодировке Windows-1251. Замените или удалите эти символы."));
        EXPECT_EQ(noteOverQuestion(edit, *b), QString());
        // A box of the formula.
        auto* f = frameOf<TfQuestF>(form, QStringLiteral("F1"));
        // Takes the first box of the formula that the pupil may fill. The read-only parts belong
        // to the given text of the formula.
        TFAnswerSimpleEdit* part = nullptr;
        for (TFAnswerSimpleEdit* p : f->AnswerEdit->findChildren<TFAnswerSimpleEdit*>())
            if (!p->IsReadOnlyPart() && !part)
                part = p;
        ASSERT_TRUE(part);
        typeInto(part->Edit(), QStringLiteral("2π3"));
        EXPECT_EQ(part->Text(), QStringLiteral("23"));
        EXPECT_TRUE(refusalNote(part->Edit()).startsWith(QStringLiteral("Символ «π» (U+03C0)")));
        EXPECT_EQ(noteOverQuestion(part->Edit(), *f), QString());
        // Still just the notice from the start: the refusals above opened no box.
        EXPECT_EQ(prompts->shown().size(), 1);

        // What no key can put in is sent back at the finish, before anything
        // is locked; the run goes on.
        edit->setText(QStringLiteral("2×3"));
        QTest::mouseClick(form.bAccept, Qt::LeftButton);
        // The run is exactly as before the click: not finished, the button usable and the answer's
        // panel open, so the pupil can correct the answer and finish again.
        EXPECT_FALSE(form.Finished);
        EXPECT_TRUE(form.bAccept->isEnabled());
        EXPECT_TRUE(b->pAnswer->isEnabled());
        EXPECT_EQ(prompts->shown().last().message.owner, &form);
        edit->setText(QStringLiteral("кипение"));
        QTest::mouseClick(form.bAccept, Qt::LeftButton);
        EXPECT_TRUE(form.Finished);
        form.close();
    });
    const QStringList rows = answerRows();
    // The corrected text is what was stored. It earns nothing, since the right answer to B1 is
    // another word.
    EXPECT_TRUE(rows.contains(QStringLiteral("-102|кипение|0.00"))) << rows.join(u' ').toStdString();
}

// The time runs out with an answer the database cannot hold (no key puts
// one in): the row is written all the same, and the pupil, who can change
// nothing now, is told every such character and what was stored.
TEST_F(RunWindow, AnAnswerTheDatabaseCannotHoldIsNeverLostWhenTheTimeRunsOut)
{
    // The expiry notice comes first, then the message about the characters, then the score.
    prompts->answerMessage(ModalResult::OK, kLimitNotice)
        .answerMessage(ModalResult::OK, QStringLiteral("истекло"))
        .answerMessage(ModalResult::OK, QStringLiteral("Задание B1: в ответе есть символы"))
        .answerMessage(ModalResult::OK, QStringLiteral("Набрано баллов"));
    run(kTestFixed, [&](TRunTestForm& form) {
        // Set by the program, as typing would refuse the characters. The fourth of them, β,
        // follows an emoji that takes two units in a QString.
        frameOf<TfQuestB>(form, QStringLiteral("B1"))->eAnswer->setText(QStringLiteral("α²😀β см"));
        form.WorkTimerTimer();
        EXPECT_TRUE(form.Finished);
        form.close();
    });
    const QString told = prompts->messageTexts()[2];
    // Each refused character has one question mark, the emoji included, so four of them stand
    // before " см".
    EXPECT_EQ(told, QStringLiteral("Задание B1: в ответе есть символы, которые нельзя сохранить в базе данных (она "
                                   "хранит текст в кодировке Windows-1251): «α», «²», «😀», «β».\r\rОтвет сохранён "
                                   "со знаком \"?\" на месте каждого из них: «???? см»."));
    // The other refusal asks the pupil to replace the character. With the answers locked that
    // request would make no sense.
    EXPECT_FALSE(told.contains(QStringLiteral("Замените")));
    EXPECT_TRUE(answerRows().contains(QStringLiteral("-102|???? см|0.00"))) << answerRows().join(u' ').toStdString();
}

// How well a control's text reads as drawn: the text's own pixels against
// its background, inside the text's area clear of the frame. A formula's
// typed parts count each, the least readable one deciding; its fraction
// bars and empty parts are no text. 1 where no text is drawn at all.
double drawnContrast(QWidget* Widget)
{
    // A formula is judged by its typed parts, any other control as a whole.
    QList<QWidget*> parts;
    for (TAutoSizeEdit* part : Widget->findChildren<TAutoSizeEdit*>())
        parts.append(part);
    if (parts.isEmpty())
        parts.append(Widget);
    double worst = 0;
    for (QWidget* part : parts) {
        // Smoothed letters have edges in mixed colours that would blur the measured contrast, so
        // the text is drawn without smoothing first.
        testsupport::drawTextUnsmoothed(part);
        const testsupport::DrawnText text =
            testsupport::drawnText(part->grab().toImage(), part->contentsRect().adjusted(3, 3, -3, -3));
        // A worst of 0 stands for "nothing measured yet", which is why the first part with ink
        // sets it and later ones can only lower it. If none had ink, the 1 returned is below the
        // 4.5 the tests ask for, so missing text fails them too.
        if (text.inkPixels > 0)
            worst = worst == 0 ? text.contrast() : std::min(worst, text.contrast());
    }
    return worst == 0 ? 1 : worst;
}

TEST_F(RunWindow, TheCorrectAnswerOfAFinishedRunReadsAtOnce)
{
    prompts->answerMessage(ModalResult::OK, kLimitNotice)
        .answerMessage(ModalResult::Yes)
        .answerMessage(ModalResult::OK);
    run(kTestFixed, [&](TRunTestForm& form) {
        // Both answers are wrong on purpose, since the correct answer is then shown beside them.
        auto* b = frameOf<TfQuestB>(form, QStringLiteral("B1"));
        typeText(b, QStringLiteral("путь"));
        auto* f = frameOf<TfQuestF>(form, QStringLiteral("F1"));
        typeFormula(f->AnswerEdit, QStringLiteral("s"));
        QTest::mouseClick(form.bAccept, Qt::LeftButton);
        ASSERT_TRUE(form.Finished);
        // The correct answers are shown in a locked panel, so what is measured below is how they
        // look when disabled.
        EXPECT_FALSE(b->pAnswer->isEnabled()) << "the panel is locked";
        for (QWidget* shown : std::initializer_list<QWidget*>{b->lCorrectAnswer, b->eCorrectAnswer, f->lCorrectAnswer,
                                                              f->CorrectEdit}) {
            ASSERT_TRUE(shown->isVisibleTo(&form)) << shown->objectName().toStdString();
            EXPECT_GE(drawnContrast(shown), 4.5) << shown->objectName().toStdString();
        }
        // The disabled group is the one that counts here: a colour set for the active state alone
        // would not show in the locked panel.
        EXPECT_EQ(b->eCorrectAnswer->palette().color(QPalette::Disabled, QPalette::Text), QColor(0, 128, 0));
        form.close();
    });
}

// The rows of a widget's grab that hold ink: pixels far from its most common
// colour.
int inkHeight(QWidget* Widget)
{
    // One fixed pixel format, so that equal colours are equal numbers and can be counted.
    const QImage image = Widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    // The most frequent colour is taken as the background. This needs a widget with at least one
    // pixel, otherwise there is no entry to take.
    const QRgb background = std::max_element(counts.cbegin(), counts.cend()).key();
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (std::abs(qGray(image.pixel(x, y)) - qGray(background)) > 96) {
                // The top stays at the first row with ink and the bottom moves to the latest one.
                // Ink in rows 5 to 9 gives 9 - 5 + 1 = 5 rows, and no ink at all gives 0.
                top = top < 0 ? y : top;
                bottom = y;
            }
    return top < 0 ? 0 : bottom - top + 1;
}

// The pupil types a fraction's numerator at the size of the question's text
// and reads it in a dark colour, while answering and once the run is
// finished, whether the test then marks it right or leaves it as typed.
TEST_F(RunWindow, AFormulaIsTypedAtTheSizeOfTheQuestionsTextAndReads)
{
    const QFont questionFont(QStringLiteral("Liberation Serif"), 16);
    {
        QTextDocument doc;
        QTextCharFormat format;
        format.setFont(questionFont);
        QTextCursor(&doc).insertText(QStringLiteral("Запишите формулу скорости."), format);
        // The question is rewritten in a known font, so the size the formula has to follow is set
        // here and not by the course template.
        exec(QStringLiteral("UPDATE jx_Question SET Question = :Q WHERE QID = :QID"),
             {{QStringLiteral("Q"), richtext::writeRtf(&doc)}, {QStringLiteral("QID"), kQuestF}});
    }
    // The expected size is what the font really resolves to on this machine, in pixels, as the
    // same question is asked of the numerator's font below.
    const int questionPixels = QFontInfo(questionFont).pixelSize();
    const int glyphHeight = QFontMetrics(questionFont).tightBoundingRect(QStringLiteral("v")).height();
    for (const int showCorrectness : {1, 0}) {
        SCOPED_TRACE(showCorrectness);
        // The same test is run with and without marking. The locked answer must be readable both
        // in the green of a right answer and in its ordinary colour.
        exec(QStringLiteral("UPDATE Tarnel SET ShowCorrectness = :S WHERE TID = :TID"),
             {{QStringLiteral("S"), showCorrectness}, {QStringLiteral("TID"), kTestFixed}});
        prompts->answerMessage(ModalResult::OK, kLimitNotice)
            .answerMessage(ModalResult::Yes)
            .answerMessage(ModalResult::OK);
        run(kTestFixed, [&](TRunTestForm& form) {
            auto* f = frameOf<TfQuestF>(form, QStringLiteral("F1"));
            auto* fraction = f->AnswerEdit->findChild<TFraction*>();
            ASSERT_TRUE(fraction);
            TAutoSizeEdit* numerator = fraction->NumeratorPart()->Edit();
            ASSERT_FALSE(numerator->isReadOnly());
            typeFormula(f->AnswerEdit, QStringLiteral("v"));
            // Without the focus there is no text cursor in the field, which would otherwise count
            // as ink and make the letter look taller.
            numerator->clearFocus();
            const auto check = [&](const char* When) {
                SCOPED_TRACE(When);
                EXPECT_EQ(QFontInfo(numerator->font()).pixelSize(), questionPixels);
                // One pixel less is accepted, for rounding in the drawing of the letter.
                EXPECT_GE(inkHeight(numerator), glyphHeight - 1);
                EXPECT_GE(drawnContrast(numerator), 4.5);
                const QImage drawn = fraction->grab().toImage();
                // The point lies halfway across the fraction and three pixels below the numerator,
                // where the bar runs. A grey value under 64 means that it is drawn dark.
                EXPECT_LT(qGray(drawn.pixel(fraction->width() / 2, fraction->NumeratorPart()->geometry().bottom() + 3)),
                          64)
                    << "the fraction's bar";
                // The formula and the frame of its scroll area, above and below, fit into the
                // area's height, so nothing of the fraction has to be scrolled to.
                EXPECT_LE(f->AnswerEdit->height() + 2 * f->sbAnswer->frameWidth(), f->sbAnswer->height())
                    << "the whole fraction shows";
            };
            check("answering");
            QTest::mouseClick(form.bAccept, Qt::LeftButton);
            ASSERT_TRUE(form.Finished);
            EXPECT_FALSE(f->AnswerEdit->isEnabled()) << "locked";
            // The same checks as before, now on the locked answer, where a disabled look could
            // have changed the size or the colour.
            check("finished");
            // The letter is the right answer, so it turns green exactly in the pass that shows
            // correctness.
            EXPECT_EQ(numerator->FontColor() == QColor(0, 128, 0), showCorrectness == 1) << "marked right";
            form.close();
        });
    }
}

// On a 640x480 screen the frames are narrow beside their answer panels: a
// picture of the question is drawn as wide as its text, never cut, and gets
// its own size back in a wider window.
TEST_F(RunWindow, PicturesAreNeverWiderThanTheirFrame)
{
    prompts->answerMessage(ModalResult::OK, kLimitNotice);
    run(kTestFixed, [&](TRunTestForm& form) {
        // Collects, for each picture in the questions, the width it is drawn at and the width of
        // the viewer at that moment. Each place is shown first, because without a frame there is
        // no document to look through.
        const auto widths = [&] {
            QList<QPair<qreal, int>> found;
            for (TQuestSlot* slot : form.Slots) {
                form.ShowSlot(slot);
                TRTFViewer* viewer = slot->Frame->RichViewQuestion;
                for (QTextBlock b = viewer->document()->begin(); b.isValid(); b = b.next())
                    for (auto it = b.begin(); !it.atEnd(); ++it)
                        if (it.fragment().charFormat().isImageFormat())
                            found.append({it.fragment().charFormat().toImageFormat().width(),
                                          viewer->viewport()->width()});
            }
            return found;
        };
        form.resize(640, 450);
        // The frames lay their texts out when the resize arrives, so the events are handled before
        // anything is measured.
        QApplication::processEvents();
        const auto narrow = widths();
        // With no picture found, the loops below would pass without checking anything.
        ASSERT_FALSE(narrow.isEmpty());
        for (const auto& [picture, room] : narrow)
            EXPECT_LE(picture, room);
        form.resize(1200, 700);
        QApplication::processEvents();
        const auto wide = widths();
        // The two lists are compared entry by entry, which needs the same pictures in the same
        // order in both.
        ASSERT_EQ(wide.size(), narrow.size());
        for (int i = 0; i < wide.size(); ++i)
            EXPECT_GE(wide[i].first, narrow[i].first);
        form.Finished = true; // closes without the question
        form.close();
    });
}

// The time limit strikes while the confirmation is still on the screen. The run is finished
// underneath it, and the pupil's late Yes may show the score again but must not store a second
// attempt.
TEST_F(RunWindow, TimeRunsOutDuringTheFinishConfirmation)
{
    const QString score = QStringLiteral("Набрано баллов: 0\rМаксимум баллов: 15\r\rОтметка: 2");
    // The script follows the order in which the boxes are answered, not opened. The confirmation
    // opens second but gets its Yes after the expiry notice and the first score, which both come
    // and go above it.
    prompts->answerMessage(ModalResult::OK, kLimitNotice)
        .answerMessage(ModalResult::OK, QStringLiteral("истекло"))
        .answerMessage(ModalResult::OK, score)
        .answerMessage(ModalResult::Yes, QStringLiteral("Завершить выполнение"))
        .answerMessage(ModalResult::OK, score);
    run(kTestFixed, [&](TRunTestForm& form) {
        // Runs inside the confirmation box, once the click below has opened it. The timer's
        // handler is thus called in the middle of the finish.
        prompts->onNext([&] {
            g_now += 20 * 60 * 1000;
            form.WorkTimerTimer();
        });
        QTest::mouseClick(form.bAccept, Qt::LeftButton);
        form.close();
    });
    // The confirmation, the timer's notice and score, then the score again.
    const QStringList texts = prompts->messageTexts();
    // The texts are in the order of opening: limit notice, confirmation, expiry, score, score.
    // That is why the confirmation is at index 1 here although it is fourth in the script.
    ASSERT_EQ(texts.size(), 5);
    EXPECT_TRUE(texts[1].contains(QStringLiteral("Завершить")));
    EXPECT_EQ(texts[4], score);
    EXPECT_EQ(attempts().size(), 1);
}

// A sub-question dialog runs above the run window, so the expiry has to close it before scoring. A
// tick that was never confirmed with the button does not count as an answer.
TEST_F(RunWindow, TimeRunsOutWithASubQuestionDialogOpen)
{
    prompts->answerMessage(ModalResult::OK, kLimitNotice)
        .answerMessage(ModalResult::OK, QStringLiteral("истекло"))
        .answerMessage(ModalResult::OK, QStringLiteral("Набрано баллов: 0"));
    bool dialogClosed = false;
    run(kTestFixed, [&](TRunTestForm& form) {
        auto* c = frameOf<TfQuestC>(form, QStringLiteral("C1"));
        ModalScript<TRunQuestionForm> dialogs;
        dialogs.then([&](TRunQuestionForm& dialog) {
            // The tick makes the dialog ready to confirm. Without it the disabled button alone
            // would keep the answer out.
            tick(dialog.Frame, QStringLiteral("2"));
            EXPECT_TRUE(dialog.bOk->isEnabled());
            // Called from within the dialog's script, so the run is finished while the dialog's
            // own loop is still running.
            form.WorkTimerTimer();
            dialogClosed = !dialog.isVisible();
            // Left open, the pupil would confirm it after the store.
            if (!dialogClosed)
                QTest::mouseClick(dialog.bOk, Qt::LeftButton);
        });
        QTest::mouseClick(c->Buttons[0], Qt::LeftButton);
        EXPECT_EQ(ActiveRunQuestionForm(), nullptr);
        EXPECT_EQ(form.Questions->FindByQID(kSubA)->UserAnswer, QString());
        form.close();
    });
    EXPECT_TRUE(dialogClosed) << "closed before the run was scored";
    // The sub-question's answer of the closed dialog reached neither the score nor the store.
    const QStringList rows = answerRows();
    EXPECT_TRUE(rows.contains(QStringLiteral("-107||0.00"))) << rows.join(u' ').toStdString();
}

// A limit of zero is still announced, but no timer is started for it, and the time shown stays at
// zero instead of going below.
TEST_F(RunWindow, ZeroTimeLimitNeverRunsOut)
{
    exec(QStringLiteral("UPDATE Tarnel SET MaxTime = '00:00:00' WHERE TID = -30"));
    prompts->answerMessage(ModalResult::OK, QStringLiteral("Время выполнения теста ограничено."))
        .answerMessage(ModalResult::Yes, QStringLiteral("Прервать выполнение теста без сохранения результата?"));
    int soundStops = 0;
    // The handler refers to a local counter, so it is taken back after the run, before the counter
    // goes.
    SetStopSoundHandler([&] { ++soundStops; });
    run(kTestFixed, [&](TRunTestForm& form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("00:00:00 - ") + kBase);
        EXPECT_FALSE(form.WorkTimer->isActive());
        g_now += 3600 * 1000;
        form.UpdateTimerTimer();
        EXPECT_EQ(form.windowTitle(), QStringLiteral("00:00:00 - ") + kBase);
        // A timer started with a zero interval would fire during these 50 real milliseconds and
        // finish the run.
        QTest::qWait(50);
        EXPECT_FALSE(form.Finished);
        form.close();
        EXPECT_EQ(soundStops, 1) << "closing stops the sound";
    });
    SetStopSoundHandler({});
    EXPECT_TRUE(attempts().isEmpty());
}

// Leaves 21 questions unanswered, one more than a line of the list holds, and then exactly 20, to
// see both sides of the break.
TEST_F(RunWindow, UnansweredListBreaksAfterEveryTwenty)
{
    exec(QStringLiteral("INSERT INTO Tarnel (TID, BaseID, TName, TType, FixedOrder) VALUES (-102, -1, 'Длинный', 0, 1)"));
    QStringList captions;
    for (int i = 1; i <= 21; ++i) {
        const int qid = -300 - i;
        // The questions get the numbers -301 to -321 and are linked in rising order, so that they
        // appear as B1 to B21 in the fixed-order test.
        exec(QStringLiteral("INSERT INTO jx_Question (QID, ZunID, Name, QType, QFormID, QLevel, Question, Answer) "
                            "VALUES (:QID, :ZUN, 'q', 'B', 0, 1, :BODY, 'да')"),
             {{QStringLiteral("QID"), qid},
              {QStringLiteral("ZUN"), kZunSpeed},
              {QStringLiteral("BODY"), rendertest::rtf(QStringLiteral("Вопрос"))}});
        exec(QStringLiteral("INSERT INTO jx_TestQuestion (TestID, QuestionID, JX_Order) VALUES (-102, :Q, :O)"),
             {{QStringLiteral("Q"), qid}, {QStringLiteral("O"), i}});
        captions << QStringLiteral("B%1").arg(i);
    }
    const QString twenty = captions.mid(0, 20).join(QStringLiteral(", "));
    // The No sends the pupil back to the run, where B21 can still be answered. The second box is
    // the one asked on closing.
    prompts->answerMessage(ModalResult::No)
        .answerMessage(ModalResult::Yes, QStringLiteral("Прервать"));
    run(-102, [&](TRunTestForm& form) {
        QTest::mouseClick(form.bAccept, Qt::LeftButton);
        // After the twentieth caption come its comma and blank, then the break, then B21 and the
        // full stop.
        EXPECT_EQ(prompts->messageTexts().last(),
                  QStringLiteral("Нет ответов на следующие задания:\r") + twenty +
                      QStringLiteral(", \rB21.\r\rЗавершить выполнение и сохранить результат?"));
        // Exactly twenty: the break at the end goes with the last comma.
        typeText(frameOf<TfQuestB>(form, QStringLiteral("B21")), QStringLiteral("да"));
        EXPECT_EQ(form.ListUnanswered(), twenty + u'.');
        form.close();
    });
}

// The focusable controls of a frame in tab order (a question's text without
// a link passes Tab on).
QList<QWidget*> tabStops(QWidget* Frame)
{
    // Walks the focus chain from the frame until it leaves the frame's children. What can take the
    // focus by Tab, is enabled and not hidden is kept. The list can be empty.
    QList<QWidget*> stops;
    for (QWidget* w = Frame->nextInFocusChain(); w != Frame && Frame->isAncestorOf(w); w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() && w->isVisibleTo(Frame)
            && !qobject_cast<richtext::RichViewer*>(w))
            stops << w;
    return stops;
}

TEST_F(RunWindow, FramesAreBuiltAsTheyComeIntoViewAndTheirPlacesAreAsHighAsThem)
{
    // The control run hides the hint and theory tools, the training run shows them.
    for (const int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        prompts->answerMessage(ModalResult::OK, kLimitNotice)
            .answerMessage(ModalResult::Yes, QStringLiteral("Прервать"));
        run(kTestFixed, [&](TRunTestForm& form) {
            EXPECT_EQ(columnNames(form), (QStringList{"H40_0", "A1", "B1", "C1", "F1", "M1", "S1", "Bevel"}));
            // The visible part of the column is moved into the column's own coordinates, because
            // the places have their geometry there.
            const auto inView = [&](QWidget* Slot) {
                const QRect seen(form.sbContents->mapFrom(form.sb1->viewport(), QPoint(0, 0)),
                                 form.sb1->viewport()->size());
                return Slot->geometry().intersects(seen);
            };
            QList<TQuestSlot*> waiting;
            for (TQuestSlot* slot : form.Slots) {
                // Holds in both directions: a place in view has its frame, and one out of view has
                // none yet.
                EXPECT_EQ(bool(slot->Frame), inView(slot)) << slot->objectName().toStdString();
                if (!slot->Frame)
                    waiting << slot;
            }
            // Two are needed, as the first is built by the Tab key and the others by scrolling.
            ASSERT_GE(waiting.size(), 2) << "the last questions are out of view";

            // A narrower column: the places not built are measured again.
            form.resize(560, 300);
            QApplication::processEvents();
            const int width = form.sbContents->width();
            // The heights of empty places depend on the column's width, so each must have been
            // measured at the new one, or the frame built later would not fit its place.
            for (TQuestSlot* slot : waiting)
                EXPECT_EQ(slot->MeasuredWidth, width) << slot->objectName().toStdString();

            // Tab from the last control of the question before goes into the
            // first one not built, and back.
            TQuestSlot* first = waiting.first();
            // The place just above the first empty one. It has a frame, so its last control is
            // where Tab leaves the part already built.
            TQuestSlot* before = form.Slots[form.Slots.indexOf(first) - 1];
            ASSERT_TRUE(before->Frame);
            QWidget* last = tabStops(before->Frame).last();
            last->setFocus(Qt::OtherFocusReason);
            // Remembered before the key builds the frame, to compare the frame's real height with
            // the measured one.
            const int height = first->height();
            QTest::keyClick(last, Qt::Key_Tab);
            ASSERT_TRUE(first->Frame);
            // The focus skips nothing: it lands on the first control of the frame that was built
            // for it.
            EXPECT_EQ(form.focusWidget(), tabStops(first->Frame).value(0));
            EXPECT_TRUE(inView(first));
            EXPECT_EQ(first->Frame->height(), height) << first->objectName().toStdString();
            QTest::keyClick(form.focusWidget(), Qt::Key_Backtab);
            EXPECT_EQ(form.focusWidget(), last);

            // The rest as the pupil scrolls down to them: each frame as high
            // as its place was.
            for (TQuestSlot* slot : waiting.mid(1)) {
                // Scrolling to one place can bring the next into view as well, and that one has
                // then been built already.
                if (slot->Frame)
                    continue;
                const int measured = slot->height();
                form.sb1->verticalScrollBar()->setValue(slot->y());
                // No events are handled in between: moving the scroll bar builds the frame before
                // setValue returns.
                ASSERT_TRUE(slot->Frame) << slot->objectName().toStdString();
                EXPECT_EQ(slot->Frame->height(), measured) << slot->objectName().toStdString();
                EXPECT_EQ(slot->height(), measured) << slot->objectName().toStdString();
            }
            form.close();
        }, mode);
    }
}

// Jumping over many places that were never built works only if their measured heights are right.
// Otherwise the column would grow or shrink while its last frames are made, and the end would move
// away.
TEST_F(RunWindow, AJumpToTheEndShowsTheEnd)
{
    exec(QStringLiteral("INSERT INTO Tarnel (TID, BaseID, TName, TType, FixedOrder) VALUES (-105, -1, 'Длинный', 0, 1)"));
    for (int i = 1; i <= 12; ++i) {
        const int qid = -350 - i;
        // Texts of 40 to 480 characters give places of different heights. Every fourth letter
        // becomes a blank, so 40 letters turn into ten words of three and the lines can wrap.
        exec(QStringLiteral("INSERT INTO jx_Question (QID, ZunID, Name, QType, QFormID, QLevel, Question, Answer) "
                            "VALUES (:QID, :ZUN, 'q', 'B', 0, 1, :BODY, 'да')"),
             {{QStringLiteral("QID"), qid},
              {QStringLiteral("ZUN"), kZunSpeed},
              {QStringLiteral("BODY"), rendertest::rtf(QString(i * 40, u'ж').replace(QStringLiteral("жжжж"),
                                                                                      QStringLiteral("жжж ")))}});
        exec(QStringLiteral("INSERT INTO jx_TestQuestion (TestID, QuestionID, JX_Order) VALUES (-105, :Q, :O)"),
             {{QStringLiteral("Q"), qid}, {QStringLiteral("O"), i}});
    }
    prompts->answerMessage(ModalResult::Yes, QStringLiteral("Прервать"));
    run(-105, [&](TRunTestForm& form) {
        QScrollBar* bar = form.sb1->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 0);
        // The last question must start without a frame, or the jump would have nothing to build.
        ASSERT_FALSE(form.Slots.last()->Frame);
        // The frames built at the end are as high as their places were:
        // nothing above moves and the view stays at the end.
        bar->setValue(bar->maximum());
        EXPECT_TRUE(form.Slots.last()->Frame);
        EXPECT_EQ(bar->value(), bar->maximum());
        // The lower edge of the closing line lies exactly on the lower edge of the visible area.
        EXPECT_EQ(form.Bevel->mapTo(form.sb1->viewport(), QPoint(0, form.Bevel->height())).y(),
                  form.sb1->viewport()->height());
        form.close();
    });
}

TEST_F(RunWindow, APictureThatCannotBeShownIsReportedOnceWhateverTheWindowDoes)
{
    // No limit is given, so the first box of this run is the one about the picture.
    addBadPictureTest(-104, -340, QString());
    prompts->answerMessage(ModalResult::OK, QStringLiteral("Неверный формат рисунка."))
        .answerMessage(ModalResult::Yes, QStringLiteral("Прервать"));
    run(-104, [&](TRunTestForm& form) {
        // value(0) gives null for an empty list, so a missing place fails the check instead of
        // reading past the end.
        EXPECT_TRUE(form.Slots.value(0) && form.Slots[0]->Frame);
        // Both changes of size lay the question out again, and each would be an occasion to report
        // the picture once more.
        form.resize(500, 300);
        QApplication::processEvents();
        form.resize(700, 500);
        QApplication::processEvents();
        form.close();
    });
    EXPECT_EQ(prompts->messageTexts().count(QStringLiteral("Неверный формат рисунка.")), 1)
        << prompts->messageTexts().join(u'|').toStdString();
}

// Building a question's display can take long (its pictures, a slow
// computer): the pupil's clock stands still meanwhile, and the time limit
// and the stored time count only the pupil's own time.
TEST_F(RunWindow, BuildingAQuestionTakesNoTimeFromThePupil)
{
    // With a limit this time, so that both the countdown and the stored time can show whether the
    // five minutes were counted.
    addBadPictureTest(-105, -341, QStringLiteral("00:20:00"));
    // The question's display is built while the window opens; its picture's
    // message stands five minutes on the screen before it is answered.
    prompts->onNext([this] { prompts->onNext([] { g_now += 5 * 60 * 1000; }); })
        .answerMessage(ModalResult::OK, kLimitNotice)
        .answerMessage(ModalResult::OK, QStringLiteral("Неверный формат рисунка."))
        .answerMessage(ModalResult::Yes, QStringLiteral("Завершить выполнение"))
        .answerMessage(ModalResult::OK);
    run(-105, [&](TRunTestForm& form) {
        ASSERT_TRUE(form.Slots.value(0) && form.Slots[0]->Frame);
        form.UpdateTimerTimer();
        // Five minutes have passed on the clock, yet the full 20 are left.
        EXPECT_EQ(form.lTimeLeft->text(), QStringLiteral("Осталось: 00:20:00"));
        EXPECT_EQ(form.WorkTimer->interval(), 20 * 60 * 1000) << "the limit is set again on the time left";
        // From here on it is the pupil's time: 65 seconds go by, and the countdown follows.
        g_now += 65'000;
        form.UpdateTimerTimer();
        EXPECT_EQ(form.lTimeLeft->text(), QStringLiteral("Осталось: 00:18:55"));
        QTest::mouseClick(form.bAccept, Qt::LeftButton);
        form.close();
    });
    // The third field of the row is the time taken. It is 00:01:05, not the 00:06:05 that went by
    // on the clock.
    EXPECT_EQ(attempts().value(0).section(u'|', 2, 2), QStringLiteral("00:01:05"));
}

// In this mode the window shows the keyboard language, which it asks for ten times a second, and
// the finished run offers the points but not the export.
TEST_F(RunWindow, RestrictedModeShowsTheLanguageAndHidesTheExport)
{
    RestrictedMode = true;
    prompts->answerMessage(ModalResult::OK, kLimitNotice)
        .answerMessage(ModalResult::Yes)
        .answerMessage(ModalResult::OK);
    run(kTestFixed, [&](TRunTestForm& form) {
        EXPECT_TRUE(form.pLang->isVisible());
        EXPECT_EQ(form.pLang->text(), QStringLiteral("RU"));
        EXPECT_TRUE(form.LangTimer->isActive());
        EXPECT_EQ(form.LangTimer->interval(), 100);
        // Maximised: as high as the screen, one pixel from its top.
        form.showMaximized();
        QApplication::processEvents();
        const QRect screen = form.screen()->geometry();
        // The height is the full height of the screen although the window starts one pixel lower,
        // so its last row lies below the edge.
        EXPECT_EQ(form.geometry(), QRect(screen.left(), screen.top() + 1, screen.width(), screen.height()));
        QTest::mouseClick(form.bAccept, Qt::LeftButton);
        EXPECT_TRUE(form.bResult->isVisible());
        EXPECT_FALSE(form.bExport->isVisible());
        form.close();
    });
}

// The table and the exported document are two views of the same score, so both are compared with
// the points that answerFirstRun earns.
TEST_F(RunWindow, PointsTableAndExportOfAFinishedRun)
{
    // Records the request to open the exported file, so no other program is started, and gives the
    // path back to the test.
    testsupport::RecordingShell shell;
    prompts->answerMessage(ModalResult::OK, kLimitNotice)
        .answerMessage(ModalResult::Yes)
        .answerMessage(ModalResult::OK);
    QStringList lines;
    int pictures = 0;
    run(kTestFixed, [&](TRunTestForm& form) {
        answerFirstRun(form);
        QTest::mouseClick(form.bAccept, Qt::LeftButton);

        ModalScript<TUserResultForm> table;
        table.then([](TUserResultForm& t) {
            EXPECT_EQ(t.windowTitle(), QStringLiteral("Результаты выполнения теста"));
            QStringList rows;
            for (int r = 0; r < t.Model->rowCount(); ++r) {
                const QColor c = t.Model->verticalHeaderItem(r)->foreground().color();
                // The colour tells how the question was answered: green for full points, blue for
                // a part of them, red for none. Any other colour appears by its name and makes the
                // comparison fail.
                const QString colour = c == QColor(0, 128, 0) ? "green" : c == QColor(0, 0, 255) ? "blue"
                                       : c == QColor(255, 0, 0)                                  ? "red"
                                                                                                 : c.name();
                rows << t.Model->verticalHeaderItem(r)->text() + u' ' + t.Model->item(r, 0)->text() + u' ' +
                            t.Model->item(r, 1)->text() + u' ' + colour;
            }
            EXPECT_EQ(rows, (QStringList{"A1 1 2 blue", "B1 1 1 green", "C1 4 4 green", "F1 3 3 green",
                                         "M1 0 2 red", "S1 2 3 blue"}));
            // The captions' column is headed, and the heading is whole.
            ASSERT_TRUE(t.Corner);
            EXPECT_EQ(t.Corner->text(), QStringLiteral("Задание"));
            // The heading is not cut: the corner is at least as wide as its text in the header's
            // font.
            EXPECT_GE(t.Corner->width(), t.Grid->horizontalHeader()->fontMetrics().horizontalAdvance(t.Corner->text()));
            EXPECT_EQ(t.Corner->height(), t.Grid->horizontalHeader()->height());
            EXPECT_EQ(t.lSumPoints->text(), QStringLiteral("11"));
            EXPECT_EQ(t.lSumMax->text(), QStringLiteral("15"));
            QTest::mouseClick(t.bClose, Qt::LeftButton);
        });
        QTest::mouseClick(form.bResult, Qt::LeftButton);

        QTest::mouseClick(form.bExport, Qt::LeftButton);
        EXPECT_EQ(WaitDialogForm(), nullptr);
        // Copied while the window is open, because the document belongs to it and the comparisons
        // come after it has closed.
        lines = rendertest::paragraphs(form.RV->document());
        pictures = int(rendertest::pictures(form.RV->document()).size());
        form.close();
    });
    EXPECT_EQ(lines.mid(0, 3), (QStringList{"Контрольная работа", "Иванов Иван", "Прочтите текст и выполните задания A1, B1, F1."}));
    // The text is shared by three of the questions but is printed once, above the first of them.
    EXPECT_EQ(lines.count(QStringLiteral("Прочтите текст и выполните задания A1, B1, F1.")), 1);
    const struct
    {
        // One entry for each question, in the order of the report. The composite's own answer is a
        // question mark, and its points come from the sub-questions.
        const char* caption;
        QString answer;
        const char* points;
    } expected[] = {
        {"Задание A1 (#101)", QStringLiteral("1"), "Балл: 1 из 2"},
        {"Задание B1 (#102)", QStringLiteral("скорость"), "Балл: 1 из 1"},
        {"Задание C1 (#106)", QStringLiteral("?"), "Балл: 4 из 4"},
        {"Задание F1 (#103)", QStringLiteral("a = v/t"), "Балл: 3 из 3"},
        {"Задание M1 (#104)", QStringLiteral("1,3,2"), "Балл: 0 из 2"},
        {"Задание S1 (#105)", QStringLiteral("1,2,"), "Балл: 2 из 3"},
    };
    int at = 0;
    for (const auto& e : expected) {
        // The search starts at the answer found last, so the questions must follow one another in
        // this order. Nothing found gives -1, which fails the assertion below, as would a caption
        // in the very first line.
        const int caption = int(lines.indexOf(QString::fromUtf8(e.caption), at));
        ASSERT_GT(caption, 0) << e.caption;
        const int answer = int(lines.indexOf(QStringLiteral("Ответ при тестировании: ") + e.answer, caption));
        ASSERT_GT(answer, caption) << e.caption;
        EXPECT_EQ(lines.value(answer + 1), QString::fromUtf8(e.points));
        at = answer;
    }

    // The file opened is an OpenDocument package with the same text and pictures.
    ASSERT_EQ(shell.calls().size(), 1);
    const QString file = shell.calls().first().target;
    const QString content = QString::fromUtf8(rendertest::zipEntry(file, "content.xml"));
    // The content has been read already, and removing the file before the checks means that a
    // failing one does not leave it behind.
    QFile::remove(file);
    for (const auto& e : expected) {
        EXPECT_TRUE(content.contains(QString::fromUtf8(e.caption))) << e.caption;
        EXPECT_TRUE(content.contains(QString::fromUtf8(e.points))) << e.points;
    }
    EXPECT_TRUE(content.contains(QStringLiteral("Ответ при тестировании: скорость")));
    EXPECT_TRUE(content.contains(QStringLiteral("Ответ при тестировании: a = v/t"))) << "the formula as it reads";
    EXPECT_GE(pictures, 2) << "the question's picture and the formula's";
    // One drawing in the file for each picture of the document on the screen: none lost, none
    // doubled.
    EXPECT_EQ(int(content.count(QStringLiteral("<draw:image"))), pictures);
}

// What the pupil can use beside the answers: the calculator, which stays open next to the run, the
// wheel over any control, and keys that must not disturb the run.
TEST_F(RunWindow, CalculatorWheelAndHelpKey)
{
    exec(QStringLiteral("UPDATE Tarnel SET Calculator = 1 WHERE TID = -30"));
    prompts->answerMessage(ModalResult::OK, kLimitNotice)
        .answerMessage(ModalResult::Yes)
        .answerMessage(ModalResult::OK);
    // Turns null by itself when the calculator is deleted, so it can be asked after the run
    // window, its parent, has gone.
    QPointer<TJxCalculatorForm> calculator;
    run(kTestFixed, [&](TRunTestForm& form) {
        ASSERT_TRUE(form.bCalc->isVisible());
        QTest::mouseClick(form.bCalc, Qt::LeftButton);
        calculator = form.findChild<TJxCalculatorForm*>();
        ASSERT_TRUE(calculator);
        EXPECT_TRUE(calculator->isVisible());
        EXPECT_FALSE(calculator->isModal());
        EXPECT_EQ(calculator->windowTitle(), QStringLiteral("Калькулятор"));
        for (const char* key : {"1", "2", "+", "3", "="})
            QTest::mouseClick(calculator->Button(QString::fromLatin1(key)), Qt::LeftButton);
        EXPECT_EQ(calculator->eDisplay->text(), QStringLiteral("15"));
        // The run goes on beside it; a second click brings back the same window.
        typeText(frameOf<TfQuestB>(form, QStringLiteral("B1")), QStringLiteral("путь"));
        QTest::mouseClick(form.bCalc, Qt::LeftButton);
        // The second click found the calculator that was already open and did not make another.
        EXPECT_EQ(form.findChildren<TJxCalculatorForm*>().size(), 1);

        // A narrower window lays the texts out again at the new width.
        auto* header = form.findChild<TfHeader*>(QStringLiteral("H40_0"));
        ASSERT_TRUE(header);
        auto* first = frameOf<TfQuestA>(form, QStringLiteral("A1"));
        const qreal wide = first->RichViewQuestion->document()->textWidth();
        form.resize(600, 400);
        QApplication::processEvents();
        EXPECT_LT(first->RichViewQuestion->document()->textWidth(), wide);
        // The text is laid out to the width that can be seen, so no line runs out of the frame
        // sideways.
        EXPECT_EQ(first->RichViewQuestion->document()->textWidth(), first->RichViewQuestion->viewport()->width());
        EXPECT_EQ(header->RV->document()->textWidth(), header->RV->viewport()->width());

        // The wheel over any part of the window moves the column 20 pixels a step.
        form.resize(800, 400);
        QApplication::processEvents();
        QScrollBar* bar = form.sb1->verticalScrollBar();
        // Enough room to scroll, so that the 40 pixels expected below are not cut off at the end.
        ASSERT_GT(bar->maximum(), 100);
        QWidget* inner = frameOf<TfQuestA>(form, QStringLiteral("A1"))->lQuest;
        // The event goes to a label deep inside a frame, which has no use for it, and has to reach
        // the column from there. A delta of 120 is one step of the wheel.
        const auto wheel = [&](int Delta) {
            QWheelEvent e(QPointF(5, 5), inner->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, Delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(inner, &e);
        };
        wheel(-240);
        // Two steps down from the top make 40, and one step back leaves 20.
        EXPECT_EQ(bar->value(), 40);
        wheel(120);
        EXPECT_EQ(bar->value(), 20);

        QTest::keyClick(&form, Qt::Key_F1); // no help in the testing client
        QTest::keyClick(&form, Qt::Key_Escape); // no close button, no Escape
        EXPECT_TRUE(form.isVisible());

        QTest::mouseClick(form.bAccept, Qt::LeftButton);
        EXPECT_FALSE(form.bCalc->isVisible());
        EXPECT_TRUE(calculator->isVisible()) << "other windows stay open";
        form.close();
    });
    EXPECT_TRUE(calculator.isNull()) << "freed with the window";
}

TEST(Calculator, Keys)
{
    // Operations are worked off from left to right, so 2+3*4 gives 20 and not 14. A second
    // operator replaces the first (2+-5 is 2-5), a second point is ignored, a repeated "=" changes
    // nothing, a digit after an error starts afresh, and of 16 digits typed 15 stay.
    const struct
    {
        const char* keys;
        const char* display;
    } cases[] = {
        {"12+3=", "15"},     {"2+3*4=", "20"},  {"7-10=", "-3"},     {"1.5*4=", "6"},   {"1/3=", "0.333333333333333"},
        {"5/0=", "Ошибка"},  {"5/0=3", "3"},    {"2+-5=", "-3"},     {"9=", "9"},       {"1..2+1=", "2.2"},
        {"3+4=C", "0"},      {"2*3==", "6"},    {"2*3=+1=", "7"},    {".5+.5=", "1"},   {"1234567890123456", "123456789012345"},
    };
    for (const auto& c : cases) {
        // A new calculator for each line, so nothing is carried over from the case before.
        TCalculator calc;
        for (const char k : std::string(c.keys)) {
            if (k >= '0' && k <= '9')
                calc.Digit(k - '0');
            else if (k == '.')
                calc.Point();
            else if (k == '=')
                calc.Equals();
            else if (k == 'C')
                calc.Clear();
            else
                calc.Operation(QChar::fromLatin1(k));
        }
        EXPECT_EQ(calc.Display(), QString::fromUtf8(c.display)) << c.keys;
    }
}

// The window opens on the first question's first answer, which shows its
// focus, and Tab goes from there over the questions' controls and then the
// buttons, each in view: never to the column, a formula's panel or a
// question's text, where nothing shows it.
TEST_F(RunWindow, TabGoesFromControlToControlInView)
{
    for (const int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        prompts->answerMessage(ModalResult::OK, kLimitNotice)
            .answerMessage(ModalResult::Yes, QStringLiteral("Прервать"));
        run(kTestFixed, [&](TRunTestForm& form) {
            QApplication::processEvents();
            const auto shown = [](QWidget* w) {
                return w ? QStringLiteral("%1 '%2'").arg(w->metaObject()->className(), w->objectName()).toStdString()
                         : std::string("nothing");
            };
            // Whatever has the focus after opening is the place the tour starts from and has to
            // come back to.
            QWidget* const start = QApplication::focusWidget();
            QStringList stops;
            // Ends when the focus is back at the start or lands on something that is no control.
            // The limit of 40 stops a tour that never returns.
            for (QWidget* at = start; at && stops.size() < 40; at = QApplication::focusWidget()) {
                const bool control = qobject_cast<QAbstractButton*>(at) || qobject_cast<QLineEdit*>(at);
                EXPECT_TRUE(control) << shown(at);
                // Empty for a control that has been scrolled out of sight, so this also checks
                // that the column follows the focus.
                EXPECT_FALSE(at->visibleRegion().isEmpty()) << shown(at) << " out of view";
                stops << at->objectName();
                QTest::keyClick(at, Qt::Key_Tab);
                if (!control || QApplication::focusWidget() == start)
                    break;
            }
            EXPECT_EQ(QApplication::focusWidget(), start) << "Tab does not come round";
            // The four boxes of A1, the edit of B1 and the first button of C1: the order of the
            // questions in the column.
            EXPECT_EQ(stops.mid(0, 6).join(u' ').toStdString(), "cb1 cb2 cb3 cb4 eAnswer b0");
            EXPECT_EQ(stops.last(), QStringLiteral("bAccept")) << stops.join(u' ').toStdString();
            // Back from the first answer to the button.
            QTest::keyClick(start, Qt::Key_Backtab);
            EXPECT_EQ(QApplication::focusWidget(), form.bAccept);
            form.close();
        }, mode);
    }
}

// Whatever kind of question comes first, the window opens with the focus
// marked on its first answer control, and a key pressed at once works on
// that answer: it never ends the run.
TEST_F(RunWindow, TheWindowOpensOnTheFirstAnswerOfEveryKind)
{
    struct Case
    {
        int question;
        const char* kind;
        const char* first;
    };
    // The object name of the control that should have the focus. For the formula it is left empty,
    // and there it is enough that the focus is in a line edit.
    const Case cases[] = {
        {kQuestA, "A", "cb1"}, {kQuestB, "B", "eAnswer"}, {kQuestC, "C", "b0"},
        {kQuestF, "F", ""},    {kQuestM, "M", "e1"},      {kQuestS, "S", "e1"},
    };
    int test = -120;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Each kind gets a test of its own, numbered -121 to -126, so the question is the first
        // and only one in its window. None has a time limit, so no notice comes first.
        --test;
        exec(QStringLiteral("INSERT INTO Tarnel (TID, BaseID, TName, TType, FixedOrder) VALUES (:T, -1, :N, 0, 1)"),
             {{QStringLiteral("T"), test}, {QStringLiteral("N"), QStringLiteral("Задание ") + QLatin1String(c.kind)}});
        exec(QStringLiteral("INSERT INTO jx_TestQuestion (TestID, QuestionID, JX_Order) VALUES (:T, :Q, 1)"),
             {{QStringLiteral("T"), test}, {QStringLiteral("Q"), c.question}});
        // A composite's button opens its sub-question, which opens on its
        // answer in turn; the pupil leaves it.
        ModalScript<TRunQuestionForm> dialogs;
        if (c.kind == std::string("C")) {
            // Two steps, because the button is pressed twice below, once with Return and once with
            // the space bar, and each press opens the sub-question.
            for (int i = 0; i < 2; ++i)
                dialogs.then([](TRunQuestionForm& dialog) {
                    QApplication::processEvents();
                    EXPECT_EQ(QApplication::focusWidget(), dialog.Frame->FirstAnswerControl());
                    EXPECT_TRUE(dialog.Frame->isAncestorOf(QApplication::focusWidget()));
                    QTest::mouseClick(dialog.bCancel, Qt::LeftButton);
                });
        }
        prompts->answerMessage(ModalResult::Yes, QStringLiteral("Прервать"));
        run(test, [&](TRunTestForm& form) {
            QApplication::processEvents();
            QWidget* const focus = QApplication::focusWidget();
            ASSERT_TRUE(focus);
            ASSERT_EQ(form.Slots.size(), 1);
            TfQuest* frame = form.Slots[0]->Frame;
            ASSERT_TRUE(frame);
            EXPECT_TRUE(frame->pAnswer->isAncestorOf(focus)) << focus->objectName().toStdString();
            if (*c.first)
                EXPECT_EQ(focus->objectName(), QString::fromLatin1(c.first));
            else
                EXPECT_TRUE(qobject_cast<QLineEdit*>(focus)) << focus->metaObject()->className();
            EXPECT_FALSE(focus->visibleRegion().isEmpty());
            // The mark: the control is drawn otherwise without the focus.
            const QImage marked = focus->grab().toImage();
            form.bAccept->setFocus();
            EXPECT_NE(focus->grab().toImage(), marked) << "the focus shows nowhere";
            focus->setFocus();
            QTest::keyClick(focus, Qt::Key_Return);
            // Back from a sub-question, the window active again (offscreen
            // nothing else activates it) with the focus where it was.
            EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
            EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == focus; }));
            // The space bar would press a button that had the focus. That the run is still going
            // afterwards shows that it reached the answer and not the finish button.
            QTest::keyClick(focus, Qt::Key_Space);
            QApplication::processEvents();
            EXPECT_FALSE(form.Finished);
            form.close();
        });
        // The run was broken off at closing, so neither key can have stored an attempt.
        EXPECT_TRUE(attempts().isEmpty());
    }
}
