/*
 * Runs TProgressPanelThread against a host's status bar and database, with the thread's work given
 * as a lambda. Launch starts a TestThread from the GUI thread; the worker reports through a shared
 * Probe and may stop at a semaphore while the test looks at it. A test then releases the worker
 * and calls WaitGone, which runs events until the thread object is deleted. From the release on,
 * only the Probe and the host may be looked at, because the thread pointer can go stale. The
 * rounding test calls BarPosition directly and needs none of this.
 */
#include "halvex/exchange/threads/TesseranReportUnit.h"

#include <gtest/gtest.h>

#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/mainwindow/StatusBarPanels.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Application.h"
#include "testsupport/ScriptedPrompts.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSemaphore>

#include <atomic>
#include <cmath>
#include <cstdint>

using namespace velmor;

namespace {

// What the test sees of a thread that may be gone.
struct Probe
{
    std::atomic<int> freed{0};
    std::atomic<int> done{0};
    // Set in ~TestThread, before the base destructor. The deletion runs inside processEvents of
    // the same thread, so WaitGone sees the flag after the whole object is gone.
    std::atomic<bool> destroyed{false};
    QSemaphore reached;  // the body got to its waiting point
    QSemaphore go;       // the test lets it go on
    QStringList rows;    // written by the worker, read after the end
    QList<bool> answers; // the wrappers' answers
};

class TestThread final : public TProgressPanelThread
{
public:
    using Body = std::function<void(TestThread&)>;

    // Works on a copy of source (the host's dbBase when none).
    TestThread(std::shared_ptr<Probe> probe, Body body, const fb::Database* source,
               TStatusPanel* panel, QProgressBar* bar, TEndNotification done)
        : TProgressPanelThread(panel, bar,
                               [probe, done] {
                                   // The base is built before Probe_, so probe is still whole when
                                   // this lambda copies it. Holding its own copy, the notification
                                   // needs nothing from the thread object.
                                   ++probe->done;
                                   if (done)
                                       done();
                               }),
          Probe_(std::move(probe)), m_body(std::move(body))
    {
        // Runs in the launching thread: a throw here comes out of Launch, and neither the
        // destructor nor FreeResources runs. The transaction needs the database, and the query
        // needs both, hence the order.
        Db = CloneDatabase(source ? *source : VelmorDMConnector->dbBase);
        Tr = CreateTransaction(*Db);
        Q = CreateDataSet(*Db, *Tr);
    }
    ~TestThread() override { Probe_->destroyed = true; }

    using TProgressPanelThread::CommitTransaction;
    using TProgressPanelThread::NextRecord;
    using TProgressPanelThread::OpenQuery;
    using TProgressPanelThread::PrepareQuery;
    using TProgressPanelThread::SetHint;
    using TProgressPanelThread::SetParamValue;
    using TProgressPanelThread::SetProgress;
    using TProgressPanelThread::SetProgressRange;
    using TProgressPanelThread::ShowInfo;

    std::shared_ptr<Probe> Probe_;
    // Members are destroyed in reverse, so query, transaction and database go in that order when
    // the constructor fails part way.
    std::unique_ptr<fb::Database> Db;
    std::unique_ptr<fb::Transaction> Tr;
    std::unique_ptr<fb::Query> Q;

    // The body waits here until the test lets it go.
    void Pause()
    {
        // Reports first and blocks second; in the other order the test and the worker would wait
        // for each other.
        Probe_->reached.release();
        Probe_->go.acquire();
    }

protected:
    void Execute() override { m_body(*this); }
    void FreeResources() override
    {
        ++Probe_->freed;
        FreeDataSet(Q);
        FreeTransaction(Tr);
        Db.reset();
    }

private:
    Body m_body;
};

// Events run until the thread object is gone (it frees itself in the GUI
// thread), at most 30 seconds.
bool WaitGone(const std::shared_ptr<Probe>& probe)
{
    QDeadlineTimer deadline(30000);
    while (!probe->destroyed && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return probe->destroyed;
}

// The semaphore is taken while events run (the worker may be waiting on the
// GUI thread).
bool Reached(QSemaphore& s)
{
    QDeadlineTimer deadline(30000);
    // Each try sleeps up to 20 ms, then events run. A plain acquire would hang for good if the
    // worker were itself held up by the GUI thread.
    while (!s.tryAcquire(1, 20))
        if (deadline.hasExpired())
            return false;
        else
            QCoreApplication::processEvents();
    return true;
}

class ProgressPanelThreadTest : public ::testing::Test
{
protected:
    TStatusBar& Bar() { return *h.host->MainWindow().StatusBar(); }
    QList<QThread*>& Running() { return h.host->MainData().RunningThreads; }

    // The base's Launch receives three of the constructor's six arguments and has to supply the
    // panel, the bar and the notification itself. The pointer returned is good only while the
    // worker is known to be held, as in Pause.
    TestThread* Launch(const std::shared_ptr<Probe>& probe, TestThread::Body body,
                       const fb::Database* source = nullptr)
    {
        return TProgressPanelThread::Launch<TestThread>(probe, std::move(body), source);
    }

    browsertest::HostOnFixture h;
    testsupport::ScriptedPrompts prompts;
};

TEST_F(ProgressPanelThreadTest, ThePanelComesAtIndexOneAndGoesAtTheEnd)
{
    const int panels = Bar().PanelCount();
    auto probe = std::make_shared<Probe>();
    TestThread* t = Launch(probe, [](TestThread& self) {
        // 20 + (40 - 20) * 50 / 100 = 30, the value the bar is checked for below.
        self.SetProgressRange(20, 40);
        self.SetProgress(50);
        self.SetHint(QStringLiteral("Экспорт данных"));
        self.PrepareQuery(*self.Q,
                          QStringLiteral("SELECT RDB$CHARACTER_SET_NAME FROM RDB$DATABASE"));
        self.OpenQuery(*self.Q);
        while (self.NextRecord(*self.Q))
            self.Probe_->rows << self.Q->field(0).toString();
        self.Pause();
        self.ShowInfo(QStringLiteral("Экспорт данных завершен."));
    });
    ASSERT_TRUE(Reached(probe->reached));
    EXPECT_EQ(Bar().PanelCount(), panels + 1);
    TStatusPanel* panel = Bar().Panel(1);
    EXPECT_EQ(panel, t->Panel());
    EXPECT_EQ(panel->PanelStyle(), TStatusPanel::Style::Container);
    EXPECT_EQ(panel->Width(), 150);
    ASSERT_NE(t->Bar(), nullptr);
    EXPECT_EQ(t->Bar()->parentWidget(), panel->Container());
    EXPECT_EQ(t->Bar()->value(), 30);
    EXPECT_EQ(t->Bar()->toolTip(), QStringLiteral("Экспорт данных"));
    EXPECT_TRUE(Running().contains(t));
    EXPECT_EQ(t->Host().DatabaseLevel, h.host->Connector().DatabaseLevel);

    // Queued while the worker is still held in Pause, so the answer is there before ShowInfo asks
    // for it.
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Экспорт данных завершен."));
    probe->go.release();
    ASSERT_TRUE(WaitGone(probe));
    EXPECT_EQ(Bar().PanelCount(), panels);
    EXPECT_EQ(probe->done, 1);
    EXPECT_EQ(probe->freed, 1);
    EXPECT_TRUE(Running().isEmpty());
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_EQ(prompts.shown()[0].message.type, os::MsgType::Custom);
    EXPECT_EQ(prompts.shown()[0].message.caption, os::applicationTitle());
    EXPECT_EQ(probe->rows.size(), 1);
}

TEST_F(ProgressPanelThreadTest, AFullStatusBarGivesNoBarAndTheNotificationStillRuns)
{
    // Fills the bar to 14 panels, whatever the host started with; at that count the thread gets no
    // panel. SetProgress and SetHint in the body then run with a null bar and must cope with it.
    while (Bar().PanelCount() < 14)
        Bar().AddPanel(TStatusPanel::Style::Text, 10);
    auto probe = std::make_shared<Probe>();
    TestThread* t = Launch(probe, [](TestThread& self) {
        self.SetProgress(50);
        self.SetHint(QStringLiteral("x"));
        self.Pause();
    });
    ASSERT_TRUE(Reached(probe->reached));
    EXPECT_EQ(t->Panel(), nullptr);
    EXPECT_EQ(t->Bar(), nullptr);
    EXPECT_EQ(Bar().PanelCount(), 14);
    EXPECT_TRUE(Running().contains(t));
    probe->go.release();
    ASSERT_TRUE(WaitGone(probe));
    EXPECT_EQ(Bar().PanelCount(), 14);
    EXPECT_EQ(probe->done, 1);
    EXPECT_TRUE(Running().isEmpty());
}

TEST_F(ProgressPanelThreadTest, AFailingStatementGivesOneBoxPerFailingStepAndTheThreadGoesOn)
{
    auto probe = std::make_shared<Probe>();
    // The failed prepare leaves nothing to open, so both steps answer false, one box each. The
    // work then goes on: the second statement prepares and opens, :T is parameter 0 and set to 1,
    // so 1 = 1 holds and one row comes.
    Launch(probe, [](TestThread& self) {
        Probe& p = *self.Probe_;
        p.answers << self.PrepareQuery(*self.Q, QStringLiteral("SELEC * FROM RDB$DATABASE"));
        p.answers << self.OpenQuery(*self.Q);
        p.answers << self.PrepareQuery(*self.Q,
                                       QStringLiteral("SELECT 1 FROM RDB$DATABASE WHERE 1 = :T"));
        self.SetParamValue(*self.Q, 0, 1);
        self.SetParamValue(*self.Q, 1, 2); // beyond the parameters: nothing
        p.answers << self.OpenQuery(*self.Q);
        while (self.NextRecord(*self.Q))
            p.rows << self.Q->field(0).toString();
        self.CommitTransaction(*self.Tr);
    });
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("SELEC"));
    prompts.answerMessage(os::ModalResult::OK);
    ASSERT_TRUE(WaitGone(probe));
    EXPECT_EQ(probe->answers, QList<bool>({false, false, true, true}));
    EXPECT_EQ(probe->rows, QStringList({"1"}));
    ASSERT_EQ(prompts.shown().size(), 2);
    for (const auto& shown : prompts.shown()) {
        EXPECT_EQ(shown.message.type, os::MsgType::Error);
        EXPECT_EQ(shown.message.caption, os::applicationTitle());
    }
    EXPECT_EQ(probe->freed, 1);
}

TEST_F(ProgressPanelThreadTest, AStopDuringAnOpenEndsAtTheNextStepAndLeavesThePanel)
{
    const int panels = Bar().PanelCount();
    auto probe = std::make_shared<Probe>();
    // The open waits inside the statement: its blob parameter goes through a
    // filter of the copy, which holds the worker until the stop was asked.
    // The filter is the source's, given before the worker starts: the copy
    // takes it with the parameters, and nothing changes under the worker.
    std::unique_ptr<fb::Database> source = VelmorDMConnector->dbBase.cloneUnconnected();
    // The -7 must equal the SUB_TYPE in the statement below; otherwise the filter is not called,
    // and Reached runs into its time limit.
    source->registerBlobFilter(-7, fb::BlobFilter{[](const QByteArray& b) { return b; },
                                                  [probe](const QByteArray& b) {
                                                      probe->reached.release();
                                                      probe->go.acquire();
                                                      return b;
                                                  }});
    TestThread* t = Launch(
        probe,
        [](TestThread& self) {
            Probe& p = *self.Probe_;
            p.answers << self.PrepareQuery(
                *self.Q,
                QStringLiteral("SELECT CHAR_LENGTH(CAST(:B AS BLOB SUB_TYPE -7)) FROM RDB$DATABASE"));
            self.Q->setParam(0, fb::Value(QByteArray("abc")));
            p.answers << self.OpenQuery(*self.Q);
            p.rows << QStringLiteral("opened");
            self.NextRecord(*self.Q);
            p.rows << QStringLiteral("not reached");
        },
        source.get());
    ASSERT_TRUE(Reached(probe->reached));
    // The stop is asked while OpenQuery is still inside the statement. The open completes and
    // answers true, "opened" is noted, and NextRecord, the first wrapper to start after the
    // request, ends the work.
    t->requestInterruption();
    probe->go.release();
    ASSERT_TRUE(WaitGone(probe));
    EXPECT_EQ(probe->answers, QList<bool>({true, true}));
    EXPECT_EQ(probe->rows, QStringList({"opened"}));
    EXPECT_EQ(probe->freed, 1);
    // Work cut short by a stop gives no notification, though its resources are freed; the next
    // test, where the body runs to its end, gets one.
    EXPECT_EQ(probe->done, 0);
    EXPECT_TRUE(prompts.shown().isEmpty());
    EXPECT_EQ(Bar().PanelCount(), panels + 1); // the panel stays for the host
    EXPECT_TRUE(Running().isEmpty());
}

TEST_F(ProgressPanelThreadTest, AStopAfterTheLastStepStillFreesAndLeavesTheList)
{
    const int panels = Bar().PanelCount();
    auto probe = std::make_shared<Probe>();
    TestThread* t = Launch(probe, [](TestThread& self) {
        self.PrepareQuery(*self.Q, QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
        self.OpenQuery(*self.Q);
        self.Pause();
        self.ShowInfo(QStringLiteral("dropped")); // after the stop request
    });
    ASSERT_TRUE(Reached(probe->reached));
    // No wrapper that ends the work comes after this request, only ShowInfo, whose message is
    // dropped. The body thus finishes normally, and the panel goes and the notification runs as
    // without a stop.
    t->requestInterruption();
    probe->go.release();
    ASSERT_TRUE(WaitGone(probe));
    EXPECT_EQ(probe->freed, 1);
    EXPECT_EQ(probe->done, 1);
    EXPECT_TRUE(prompts.shown().isEmpty());
    EXPECT_EQ(Bar().PanelCount(), panels);
    EXPECT_TRUE(Running().isEmpty());
}

TEST_F(ProgressPanelThreadTest, AnErrorEscapingTheWorkIsShownOnce)
{
    auto probe = std::make_shared<Probe>();
    Launch(probe, [](TestThread& self) {
        self.PrepareQuery(*self.Q, QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
        // Outside the wrappers: the error leaves the work.
        self.Q->setSql(QStringLiteral("SELECT NO_SUCH_COLUMN FROM RDB$DATABASE"));
        // setSql and execute are called on the query directly, so the exception leaves the lambda
        // and Execute. The base shows it in one box and still frees and notifies.
        self.Q->execute();
        self.Probe_->rows << QStringLiteral("not reached");
    });
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("NO_SUCH_COLUMN"));
    ASSERT_TRUE(WaitGone(probe));
    EXPECT_EQ(prompts.shown().size(), 1);
    EXPECT_TRUE(probe->rows.isEmpty());
    EXPECT_EQ(probe->freed, 1);
    EXPECT_EQ(probe->done, 1);
}

TEST_F(ProgressPanelThreadTest, ACopyThatCannotConnectFailsInTheLauncher)
{
    const int panels = Bar().PanelCount();
    fb::ConnectParams params = h.host->Connector().dbBase.params();
    params.databaseName = h.school.dir() + QStringLiteral("/missing.fdb");
    const fb::Database missing(params);
    auto probe = std::make_shared<Probe>();
    EXPECT_THROW(Launch(
                     probe, [](TestThread&) {}, &missing),
                 std::exception);
    EXPECT_EQ(probe->freed, 0);
    EXPECT_EQ(probe->done, 0);
    EXPECT_EQ(Bar().PanelCount(), panels);
    EXPECT_TRUE(Running().isEmpty());
}

TEST_F(ProgressPanelThreadTest, CharValuesKeepTheirTrailingBlanks)
{
    auto probe = std::make_shared<Probe>();
    Launch(probe, [](TestThread& self) {
        self.PrepareQuery(*self.Q,
                          QStringLiteral("SELECT CAST('ab' AS CHAR(5)) FROM RDB$DATABASE"));
        self.OpenQuery(*self.Q);
        while (self.NextRecord(*self.Q))
            self.Probe_->rows << self.Q->field(0).toString();
    });
    ASSERT_TRUE(WaitGone(probe));
    // CHAR(5) pads 'ab' with three blanks, and they must reach the reader untrimmed.
    EXPECT_EQ(probe->rows, QStringList({"ab   "}));
}

// 50000000 * 100 is 5000000000, which wraps to 705032704 in 32 bits; divided by 100 that rounds to
// 7050327. A wider product would give 50000000 and fail.
TEST(ProgressPanelThreadRounding, RangesAndPositionsRoundHalfToEven)
{
    struct Case
    {
        int min, max, percentage, position;
    };
    // At 50 the halves decide: 2.5 gives 2 and 0.5 gives 0, where rounding up would give 3 and 1;
    // 3.5 gives 4 and 1.5 gives 2, where cutting would give 3 and 1. For 8 to 31 the exact
    // position is 19.5, shown as 20.
    const Case cases[] = {{20, 40, 50, 30}, {10, 20, 0, 10}, {0, 100, 100, 100}, {0, 5, 50, 2},
                          {0, 7, 50, 4},    {8, 31, 50, 20}, {0, 1, 50, 0},      {0, 3, 50, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(TProgressPanelThread::BarPosition(c.min, c.max, c.percentage), c.position)
            << c.min << ".." << c.max << " at " << c.percentage;
    // The product is 32 bits wide, as the bar's arithmetic has always been.
    EXPECT_EQ(TProgressPanelThread::BarPosition(0, 50000000, 100),
              static_cast<int>(std::nearbyint(static_cast<std::int32_t>(705032704) / 100.0)));
}

TEST_F(ProgressPanelThreadTest, ARangeOfHalvesRoundsToEven)
{
    auto probe = std::make_shared<Probe>();
    TestThread* t = Launch(probe, [](TestThread& self) {
        self.SetProgressRange(10.5, 20.5);
        self.Pause();
    });
    ASSERT_TRUE(Reached(probe->reached));
    // 10.5 and 20.5 both go down to the even neighbour; rounding halves up would give 11 and 21.
    // The bar stands at the start of the range, although SetProgress was not called.
    EXPECT_EQ(t->RangeMin(), 10);
    EXPECT_EQ(t->RangeMax(), 20);
    EXPECT_EQ(t->Bar()->value(), 10);
    probe->go.release();
    ASSERT_TRUE(WaitGone(probe));
}

} // namespace
