/*
 * Tests the background filter and search runs that a data module starts, and the window messages
 * that bring their outcome to the GUI thread. A test hands StartFilterThread or StartSearchThread
 * an object id, a shared result list and a receiving window, then pumps the Qt event loop until
 * the window has counted its message. Only then does it look at the list, which is filled in while
 * it waits. MainDM->RunningThreads is shared by all modules and has to drain, either while events
 * are pumped or when the host is shut down.
 */
#include "halvex/browser/tests/HostTestSupport.h"

#include "halvex/browser/datamodule/ApplyThreads.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "platform/fb/Transaction.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <atomic>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

using namespace velmor;
using namespace testsupport::school;

namespace {

// Stands in for the filtered-list and search windows: counts the messages.
struct Receiver : QObject
{
    // Counters instead of flags, so that a second delivery can be told from the first and a
    // duplicate shows up as 2.
    int filterDone = 0, searchDone = 0, editFields = 0;
    // These are overwritten by each message, so they describe the last one received, whatever its
    // type.
    bool failed = false;
    QString errorText;
    qint64 id = 0;

    void customEvent(QEvent* e) override
    {
        // The cast is unchecked and comes before the type is looked at, so every custom event sent
        // to a Receiver must be a TWindowMessage.
        auto* m = static_cast<TWindowMessage*>(e);
        if (e->type() == WM_FILTERDONE)
            ++filterDone;
        else if (e->type() == WM_SEARCHDONE)
            ++searchDone;
        else if (e->type() == WM_EDITFILTERFIELDS)
            ++editFields;
        failed = m->Failed;
        errorText = m->ErrorText;
        id = m->Id();
    }
};

// Messages for a window reach it through this thread's event loop, so waiting has to pump events;
// a plain sleep would hold back the very delivery it waits for. The condition is called many times
// and must have no side effects.
bool waitFor(const std::function<bool()>& done, int ms = 60000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, because the last round of events may have met the condition just as the
    // deadline passed.
    return done();
}

struct ApplyThreadsTest : ::testing::Test
{
    // The order of these members matters: dm holds pointers into the host and to task, and being
    // declared last it is destroyed first.
    browsertest::HostOnFixture f;
    TAssociativeArray task;
    std::unique_ptr<TChildDM> dm;

    ApplyThreadsTest()
    {
        task.SetValue(QStringLiteral("LEVEL_ID"), kBrowserLevel);
        dm = std::make_unique<TChildDM>(&f.host->Connector().CurrentUser, &task, qlonglong(kSchool));
    }
    bool threadsGone()
    {
        // The list covers the threads of all modules, so this also waits for those that dm did not
        // start.
        return waitFor([&] { return MainDM->RunningThreads.isEmpty(); });
    }
    void addFilterRows(qint64 objId, int n)
    {
        // Rows count from 1 and carry their number in VAL, so the item at index 2 must read
        // "строка 3" if the order was kept.
        for (int i = 1; i <= n; ++i)
            f.school.addRow(QStringLiteral("FX_FILTER_APPLY3"), {{"KEY_OBJ_ID", objId}, {"ROW_NUM", i}, {"COL_NUM", 1},
                                                                 {"VAL", QStringLiteral("строка %1").arg(i)}});
    }
    void addSearchRows(qint64 objId, int n)
    {
        for (int i = 1; i <= n; ++i)
            f.school.addRow(QStringLiteral("FX_SEARCH_APPLY"), {{"KEY_OBJ_ID", objId}, {"SEQ", i}, {"COL_NUM", 1},
                                                                {"OBJ_ID", kPupil1}});
    }
    static std::shared_ptr<TAssociativeArrayList> listWith(int n)
    {
        // Shared ownership lets a thread go on using the list after the test has dropped it. The
        // OLD key marks items that were there before a run, which shows whether the run cleared
        // them or kept them.
        auto list = std::make_shared<TAssociativeArrayList>();
        for (int i = 0; i < n; ++i)
            list->Add()->SetValue(QStringLiteral("OLD"), i);
        return list;
    }
};

} // namespace

TEST(WindowMessagesTest, IdsSurviveTheSplitIntoHalves)
{
    // The values sit at the edges of the split: 0xFFFFFFFF fills only the low half, 0x100000000 is
    // the first to need the high one, and -1 sets every bit, so the sign must survive too.
    for (qint64 id : {qint64(0), qint64(1), qint64(0xFFFFFFFF), qint64(0x100000000), kPupil1,
                      std::numeric_limits<qint64>::max(), qint64(-1)}) {
        EXPECT_EQ(JoinIdHalves(IdLowHalf(id), IdHighHalf(id)), id);
        EXPECT_EQ(TWindowMessage::forId(WM_EDITFILTER, id).Id(), id);
    }
    // With halves 9 and 1 the id is 1 * 4294967296 + 9 = 4294967305.
    EXPECT_EQ(IdLowHalf(kPupil1), 9u);
    EXPECT_EQ(IdHighHalf(kPupil1), 1u);
}

TEST(WindowMessagesTest, ASentMessageReturnsOnlyAfterTheWindowHandledIt)
{
    Receiver window;
    std::atomic<int> seenAfterReturn{-1};
    std::atomic<bool> returned{false};
    // The send has to come from another thread: it blocks until the window has handled the
    // message, and the window lives on this thread, which does the pumping.
    std::thread sender([&] {
        SendWindowMessage(&window, TWindowMessage::forId(WM_EDITFILTERFIELDS, kPupil1));
        returned = true;
    });
    // The GUI thread reads the count only after the sender came back.
    ASSERT_TRUE(waitFor([&] { return returned.load(); }, 10000));
    sender.join();
    // Had the send come back early, the wait could have ended before the message was handled, and
    // the count could still be 0 here.
    seenAfterReturn = window.editFields;
    EXPECT_EQ(seenAfterReturn.load(), 1);
    EXPECT_EQ(window.id, kPupil1);
}

TEST_F(ApplyThreadsTest, AFilterDeliversItsRowsOrItsFailure)
{
    addFilterRows(kClass5A, 3);
    Receiver window;
    // Two old items against three new rows: a list that was not emptied would end with 5 items,
    // not 3.
    auto results = listWith(2);
    dm->StartFilterThread(qlonglong(kClass5A), results, &window);
    ASSERT_TRUE(waitFor([&] { return window.filterDone == 1; }));
    EXPECT_FALSE(window.failed);
    ASSERT_EQ(results->GetCount(), 3); // emptied first
    EXPECT_EQ(results->GetItem(2)->GetValue(QStringLiteral("VAL")).toString(), "строка 3");
    const auto calls = f.school.calls(QStringLiteral("FILTER_APPLY3"));
    ASSERT_EQ(calls.size(), 1);
    const auto& call = calls[0];
    EXPECT_EQ(call.arg(QStringLiteral("USER_ID")).toInt64(), kAdminUser);
    EXPECT_EQ(call.arg(QStringLiteral("LEVEL_ID")).toInt(), kBrowserLevel);

    // A run that fails must still send its message, now with the error text, and the three rows
    // left by the first run must be gone.
    f.school.setBehaviour(QStringLiteral("FILTER_APPLY3"), QStringLiteral("raise"), QStringLiteral("Фильтр сломан"));
    dm->StartFilterThread(qlonglong(kClass5A), results, &window);
    ASSERT_TRUE(waitFor([&] { return window.filterDone == 2; }));
    EXPECT_TRUE(window.failed);
    EXPECT_TRUE(window.errorText.contains(QStringLiteral("Фильтр сломан"))) << window.errorText.toStdString();
    EXPECT_EQ(results->GetCount(), 0);
    EXPECT_TRUE(threadsGone());
}

TEST_F(ApplyThreadsTest, ASearchRunsOnItsOwnAttachmentAndLeavesTheGuiTransactionAlone)
{
    fb::Transaction& trBase = f.host->Connector().trBase;
    trBase.start();
    // The GUI's attachment number is kept to compare with the one logged for SEARCH_APPLY. The
    // uncommitted row inserted next is the witness that nobody ends this transaction meanwhile.
    const qint64 guiAttachment = trBase.queryValue(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE")).toInt64();
    trBase.execute(QStringLiteral("INSERT INTO LISTVALS (LISTVAL_ID, LIST_ID, LANG_CODE, VAL) "
                                  "VALUES (NEXT VALUE FOR FX_ID_GEN, 30, 'ru', 'pending')"));

    Receiver window;
    auto results = listWith(1);
    // Unlike a filter, a search does not empty the list, so the OLD item is still there when
    // nothing was found.
    dm->StartSearchThread(qlonglong(kClass5B), results, &window); // no rows for this object
    ASSERT_TRUE(waitFor([&] { return window.searchDone == 1; }));
    EXPECT_FALSE(window.failed);
    ASSERT_EQ(results->GetCount(), 1);
    EXPECT_TRUE(results->GetItem(0)->HasKey(QStringLiteral("OLD")));

    const auto calls = f.school.calls(QStringLiteral("SEARCH_APPLY"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_NE(calls[0].attachmentId, guiAttachment);
    ASSERT_TRUE(trBase.isActive());
    EXPECT_EQ(trBase.queryValue(QStringLiteral("SELECT COUNT(*) FROM LISTVALS WHERE VAL = 'pending'")).toInt(), 1);
    trBase.rollback();

    // Two more rows on top of the one old item give the 3 expected below.
    addSearchRows(kClass5A, 2);
    dm->StartSearchThread(qlonglong(kClass5A), results, &window);
    ASSERT_TRUE(waitFor([&] { return window.searchDone == 2; }));
    EXPECT_EQ(results->GetCount(), 3); // appended
    EXPECT_TRUE(threadsGone());
}

TEST_F(ApplyThreadsTest, AWindowClosedWhileItsThreadRunsIsNotReached)
{
    addFilterRows(kClass5A, 50);
    auto window = std::make_unique<Receiver>();
    dm->StartFilterThread(qlonglong(kClass5A), listWith(1), window.get());
    dm->StartSearchThread(qlonglong(kClass5A), listWith(1), window.get());
    // The test pumps no events between the starts and this point, so neither message has been
    // handled when the window goes.
    window.reset(); // and the lists go with it: the threads keep theirs
    // A sender that kept waiting for the destroyed window would never leave the list, and this
    // would run into the timeout.
    EXPECT_TRUE(threadsGone());
}

TEST_F(ApplyThreadsTest, TheHostJoinsRunningThreadsAtShutdown)
{
    addFilterRows(kClass5A, 50);
    Receiver window;
    dm->StartFilterThread(qlonglong(kClass5A), listWith(0), &window);
    ASSERT_EQ(MainDM->RunningThreads.size(), 1);
    // QPointer becomes null when the object is deleted, so the test can ask whether the thread was
    // freed without touching it.
    const QPointer<QThread> thread = MainDM->RunningThreads.first();
    dm.reset();
    // Nothing pumps events after this, so the message counted below must have been delivered
    // during the teardown itself.
    f.host.reset();
    EXPECT_TRUE(thread.isNull()); // finished, delivered and freed
    EXPECT_EQ(window.filterDone, 1);
}

// Many threads from several modules while the GUI thread keeps writing
// through trBase: every window hears exactly once, with complete lists.
TEST_F(ApplyThreadsTest, ManyThreadsBesideGuiWrites)
{
    // The counts differ so that mixed-up lists are noticed. A filter list starts with one old item
    // and must end at 7, not 8; a search list starts empty and must end at 5.
    constexpr int kThreads = 20, kFilterRows = 7, kSearchRows = 5;
    addFilterRows(kClass5A, kFilterRows);
    addSearchRows(kClass5A, kSearchRows);
    TChildDM second(&f.host->Connector().CurrentUser, &task, qlonglong(kSchool));
    std::vector<std::unique_ptr<Receiver>> windows;
    std::vector<std::shared_ptr<TAssociativeArrayList>> filterLists, searchLists;
    for (int i = 0; i < kThreads; ++i) {
        // Even rounds go to dm, odd ones to the second module, and each round starts a filter and
        // a search that report to the same window.
        TChildDM& module = i % 2 ? second : *dm;
        windows.push_back(std::make_unique<Receiver>());
        filterLists.push_back(listWith(1));
        searchLists.push_back(listWith(0));
        module.StartFilterThread(qlonglong(kClass5A), filterLists.back(), windows.back().get());
        module.StartSearchThread(qlonglong(kClass5A), searchLists.back(), windows.back().get());
    }
    int writes = 0;
    // Tests for at least one message, not exactly one, so a duplicate does not stall the loop but
    // fails the exact comparison afterwards.
    const auto allDone = [&] {
        for (const auto& w : windows)
            if (w->filterDone < 1 || w->searchDone < 1)
                return false;
        return MainDM->RunningThreads.isEmpty();
    };
    QDeadlineTimer deadline(120000);
    while (!allDone() && !deadline.hasExpired()) {
        TAssociativeArray value;
        value.SetValue(QStringLiteral("LIST_ID"), 30);
        value.SetValue(QStringLiteral("VAL"), QStringLiteral("запись %1").arg(++writes));
        ASSERT_NO_THROW(dm->AddListValue(value));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(allDone());
    // One more round gives a surplus message the chance to arrive before the counts are compared.
    QCoreApplication::processEvents();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(windows[i]->filterDone, 1);
        EXPECT_EQ(windows[i]->searchDone, 1);
        EXPECT_FALSE(windows[i]->failed) << windows[i]->errorText.toStdString();
        EXPECT_EQ(filterLists[i]->GetCount(), kFilterRows);
        EXPECT_EQ(searchLists[i]->GetCount(), kSearchRows);
    }
    EXPECT_EQ(f.school.value(QStringLiteral("SELECT COUNT(*) FROM LISTVALS WHERE VAL STARTING WITH 'запись '"))
                  .toInt(),
              writes);
}
