// Worker threads with a progress panel in the host program on a copy of the
// demo school: the bar in the main window's status bar, the thread's own
// connection, and closing the host while one runs.

#include "halvex/host/HostProgram.h"

#include "HostOnDemoSchool.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/mainwindow/MainUnit.h"
#include "halvex/browser/mainwindow/StatusBarPanels.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/exchange/threads/TesseranReportUnit.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSemaphore>

#include <atomic>

using hosttest::HostOnDemoSchool;

namespace {

// The test and the worker each hold this through a shared_ptr, so the counts can still be read
// after the thread object is gone. The plain values are atomic because one thread writes them
// while the other reads.
struct Probe
{
    std::atomic<int> freed{0};
    std::atomic<int> done{0};
    std::atomic<bool> destroyed{false};
    // Stays -1 until a count has been read, so a query that fails can't pass the test's check for
    // more than 0.
    std::atomic<qint64> objects{-1};
    // The worker releases reached after its first pass and then waits on go, which holds it still
    // while the test looks at the bar.
    QSemaphore reached;
    QSemaphore go;
};

// Counts the school's objects on its own copy of dbBase; with keepReading it
// reads on until it is asked to stop.
class CountingThread final : public velmor::TProgressPanelThread
{
public:
    CountingThread(std::shared_ptr<Probe> probe, bool keepReading, velmor::TStatusPanel* panel,
                   QProgressBar* bar, TEndNotification done)
        : TProgressPanelThread(panel, bar,
                               [probe, done] {
                                   // The lambda takes its own copy of the probe. The base is
                                   // initialised before m_probe, so that copy is made before the
                                   // move empties the argument.
                                   ++probe->done;
                                   done();
                               }),
          m_probe(std::move(probe)), m_keepReading(keepReading)
    {
        Db = CloneDatabase(velmor::VelmorDMConnector->dbBase);
        m_tr = CreateTransaction(*Db);
        m_q = CreateDataSet(*Db, *m_tr);
    }
    ~CountingThread() override { m_probe->destroyed = true; }

    std::unique_ptr<fb::Database> Db;

protected:
    void Execute() override
    {
        // The hint and the 50 are both set before reached is released, so the test looks for them
        // only after that.
        SetHint(QStringLiteral("Подсчёт объектов"));
        // The test releases go once, so only the first pass may wait on it.
        bool paused = false;
        do {
            if (PrepareQuery(*m_q, QStringLiteral("SELECT COUNT(*) FROM OBJECTS")) &&
                OpenQuery(*m_q) && NextRecord(*m_q))
                m_probe->objects = m_q->field(0).toInt64();
            SetProgress(50);
            if (!paused) {
                paused = true;
                m_probe->reached.release();
                m_probe->go.acquire();
            }
        } while (m_keepReading);
        // With keepReading the loop condition stays true, so this is reached only by the worker
        // that reads once; the other leaves the loop by an exception from a call inside it.
        SetProgress(100);
    }
    void FreeResources() override
    {
        ++m_probe->freed;
        // The reverse of the order of creation: the query was made on the transaction and the
        // database, the transaction on the database.
        FreeDataSet(m_q);
        FreeTransaction(m_tr);
        Db.reset();
    }

private:
    std::shared_ptr<Probe> m_probe;
    bool m_keepReading;
    std::unique_ptr<fb::Transaction> m_tr;
    std::unique_ptr<fb::Query> m_q;
};

bool Reached(QSemaphore& s)
{
    QDeadlineTimer deadline(60000);
    // Waits in slices of 20 ms and runs the events in between, since the main thread would
    // otherwise handle nothing the worker needs from it.
    while (!s.tryAcquire(1, 20))
        if (deadline.hasExpired())
            return false;
        else
            QCoreApplication::processEvents();
    return true;
}

} // namespace

TEST_F(HostOnDemoSchool, AWorkerShowsItsBarWhileItReadsAndClosingTheHostStopsTheOther)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    velmor::TMainMDIForm& w = program->MainWindow();
    velmor::TStatusBar& bar = *w.StatusBar();
    const int panels = bar.PanelCount();

    auto first = std::make_shared<Probe>();
    CountingThread* t = velmor::TProgressPanelThread::Launch<CountingThread>(first, false);
    ASSERT_TRUE(Reached(first->reached));
    EXPECT_NE(t->Db.get(), &velmor::VelmorDMConnector->dbBase);
    EXPECT_GT(first->objects, 0);
    ASSERT_EQ(bar.PanelCount(), panels + 1);
    ASSERT_NE(t->Bar(), nullptr);
    EXPECT_EQ(t->Bar()->parentWidget(), bar.Panel(1)->Container());
    EXPECT_TRUE(t->Bar()->isVisibleTo(&w));
    EXPECT_EQ(t->Bar()->value(), 50);
    EXPECT_EQ(t->Bar()->toolTip(), QStringLiteral("Подсчёт объектов"));
    EXPECT_TRUE(program->Host().MainData().RunningThreads.contains(t));
    // Once released the worker may finish and be destroyed, so from here the test reads the probe
    // and leaves t alone.
    first->go.release();
    QDeadlineTimer deadline(60000);
    while (!first->destroyed && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(first->destroyed);
    EXPECT_EQ(bar.PanelCount(), panels);
    EXPECT_EQ(first->done, 1);
    EXPECT_EQ(first->freed, 1);

    // The second reads on until the host closes and asks it to stop.
    auto second = std::make_shared<Probe>();
    velmor::TProgressPanelThread::Launch<CountingThread>(second, true);
    ASSERT_TRUE(Reached(second->reached));
    // Released before the host closes: a worker still waiting on go would not get to a call that
    // can stop it.
    second->go.release();
    program.reset();
    // No events are run after the reset, so closing the host must itself have waited for the
    // thread to be destroyed.
    EXPECT_TRUE(second->destroyed);
    EXPECT_EQ(second->freed, 1);
    // A worker stopped by the closing host frees its resources but does not report that it is
    // done.
    EXPECT_EQ(second->done, 0);
    EXPECT_EQ(velmor::MainDM, nullptr);
}
