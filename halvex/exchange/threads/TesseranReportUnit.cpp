/*
 * Runs a long operation in a worker thread and reports on it in the GUI thread. The constructor
 * registers the thread and copies the host's settings; run() calls the descendant's Execute() and
 * FreeResources(), and then queues finishInGuiThread(), which deletes the object. The database
 * steps call checkStop() first, so a requested stop leaves Execute() as a TStop exception.
 * Progress, texts and messages go through InGuiThread(), which holds the worker until the GUI
 * thread has made the call.
 */
#include "TesseranReportUnit.h"

#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/mainwindow/StatusBarPanels.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/base/MessageBoxForm.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Application.h"
#include "platform/os/Prompts.h"
#include "platform/os/Exceptions.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velmor {

std::function<void()> ProgressPanelDoneNotification()
{
    // The QPointer turns null when the window is destroyed, so a notification that comes later
    // does nothing.
    QPointer<TMainMDIForm> main = MainMDIForm;
    return [main] {
        if (main)
            main->ProgressPanelDone(nullptr);
    };
}

void DropProgressPanel(const TProgressPanel& progress)
{
    if (progress.Panel && MainMDIForm) {
        MainMDIForm->StatusBar()->RemovePanel(progress.Panel);
        MainMDIForm->AdjustStatusBar();
    }
}

TProgressPanelThread::TProgressPanelThread(TStatusPanel* panel, QProgressBar* bar,
                                           TEndNotification done)
    : m_panel(panel), m_bar(bar), m_done(std::move(done))
{
    if (MainDM) {
        MainDM->AddThread(this);
        // Remembered so that the destructor removes only a thread that was really added, also when
        // a descendant's constructor throws after this one.
        m_registered = true;
    }
    if (VelmorDMConnector) {
        const TVelmorDMConnector& c = *VelmorDMConnector;
        m_host.Settings.Assign(&c.Settings);
        m_host.CurrentUser.Assign(&c.CurrentUser);
        m_host.OrganizationInfo.Assign(&c.OrganizationInfo);
        m_host.DataFolder = c.DataFolder;
        m_host.ExchangeFolder = c.ExchangeFolder;
        m_host.FormatSettings = c.FormatSettings;
        m_host.DatabaseLevel = c.DatabaseLevel;
    }
    if (UserSettingsForm)
        m_host.OpenOfficePreferred = UserSettingsForm->IsOpenOfficePreferred();
}

// Runs in the GUI thread: after the end (the worker has finished) or when a
// descendant's constructor failed (the worker never started).
TProgressPanelThread::~TProgressPanelThread()
{
    // Returns at once for a thread that never started.
    wait();
    if (m_registered && MainDM)
        MainDM->RemoveThread(this);
}

void TProgressPanelThread::begin()
{
    start();
}

void TProgressPanelThread::run()
{
    try {
        // TStop has no base class, so the std::exception handlers in the steps and in descendants
        // let it through to this point.
        Execute();
    } catch (const TStop&) {
        m_stopped = true;
    } catch (const os::EAbort&) {
        // A silent abort ends the work without a message.
    } catch (const std::exception& e) {
        // The message names the work by the last SetHint() text, or by a general word when no hint
        // was set.
        if (os::isOutOfMemory(e))
            ShowError(QStringLiteral("Не хватает памяти. %1 — не выполнено, изменения в базе данных отменены.")
                          .arg(m_hint.isEmpty() ? QStringLiteral("Работа") : m_hint),
                      os::exceptionDetails(e));
        else
            ShowError(os::exceptionMessage(e), os::exceptionDetails(e));
    } catch (...) {
        ShowError(QStringLiteral("Неизвестная ошибка"));
    }
    // FreeResources() should free with FreeDataSet() and FreeTransaction(), which do not check for
    // a stop. CloseQuery() or CommitTransaction() would throw TStop again after a stop request,
    // and the handler here does not take it.
    try {
        FreeResources();
    } catch (const std::exception&) {
        // Freeing rolls back and disconnects; a lost attachment has nothing
        // left to free.
    }
    // Queued, not blocking: the GUI thread waits for this thread to end in finishInGuiThread(), so
    // a blocking call would deadlock.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [this] { finishInGuiThread(); }, Qt::QueuedConnection);
}

void TProgressPanelThread::finishInGuiThread()
{
    // The queued call can arrive while run() is still returning, and a QThread must not be
    // destroyed while it runs.
    wait();
    // A stopped thread leaves its panel to the host.
    if (!m_stopped) {
        // m_stopped is set only when a step threw the stop. A request that comes after the last
        // check ends like a normal finish, with the panel removed and m_done called.
        if (m_panel && MainMDIForm)
            MainMDIForm->StatusBar()->RemovePanel(m_panel);
        if (m_done)
            m_done();
    }
    // Nothing may touch the members after this, and the pointer Launch() returned is no longer
    // valid.
    delete this;
}

void TProgressPanelThread::checkStop()
{
    if (isInterruptionRequested())
        throw TStop();
}

void TProgressPanelThread::InGuiThread(const std::function<void()>& f)
{
    QCoreApplication* app = QCoreApplication::instance();
    // A blocking call from the GUI thread to itself would deadlock, so f runs directly there.
    // Because the call waits, callers may capture locals by reference; in turn the GUI thread must
    // not wait for a worker without handling events.
    if (!app || QThread::currentThread() == app->thread())
        f();
    else
        QMetaObject::invokeMethod(app, f, Qt::BlockingQueuedConnection);
}

std::unique_ptr<fb::Database> TProgressPanelThread::CloneDatabase(const fb::Database& host)
{
    std::unique_ptr<fb::Database> db = host.cloneUnconnected();
    db->connect();
    return db;
}

std::unique_ptr<fb::Transaction> TProgressPanelThread::CreateTransaction(fb::Database& db)
{
    return std::make_unique<fb::Transaction>(db);
}

std::unique_ptr<fb::Query> TProgressPanelThread::CreateDataSet(fb::Database& db,
                                                               fb::Transaction& tr)
{
    // The query is made from the transaction alone; db serves only to catch a mismatched pair.
    if (&tr.database() != &db)
        throw os::Exception(
            QStringLiteral("Транзакция набора данных относится к другой базе данных."));
    return std::make_unique<fb::Query>(tr);
}

void TProgressPanelThread::FreeDataSet(std::unique_ptr<fb::Query>& q)
{
    if (q && q->isOpen())
        q->close();
    q.reset();
}

void TProgressPanelThread::FreeTransaction(std::unique_ptr<fb::Transaction>& tr)
{
    // Work not committed by now is rolled back, which is how a stopped or failed operation leaves
    // no partial changes from its open transaction.
    if (tr && tr->isActive())
        tr->rollbackQuietly();
    tr.reset();
}

bool TProgressPanelThread::PrepareQuery(fb::Query& q, const QString& sql)
{
    checkStop();
    try {
        fb::Transaction& tr = q.transaction();
        // Commits whatever is pending in the query's transaction, including the work of other
        // queries that share it, before the new statement is prepared in a newly started one.
        if (tr.isActive())
            tr.commit();
        q.setSql(sql);
        if (!tr.isActive())
            tr.start();
        q.prepare();
        return true;
    } catch (const std::exception& e) {
        ShowError(os::exceptionMessage(e), os::exceptionDetails(e));
        return false;
    }
}

bool TProgressPanelThread::OpenQuery(fb::Query& q)
{
    checkStop();
    try {
        q.execute();
        return true;
    } catch (const std::exception& e) {
        ShowError(os::exceptionMessage(e), os::exceptionDetails(e));
        return false;
    }
}

// Unlike PrepareQuery(), keeps the SQL and the transaction as they are and lets a database error
// pass to the caller.
void TProgressPanelThread::PrepareOnly(fb::Query& q)
{
    checkStop();
    q.prepare();
}

void TProgressPanelThread::CloseQuery(fb::Query& q)
{
    checkStop();
    q.close();
}

bool TProgressPanelThread::NextRecord(fb::Query& q)
{
    // Checking at every row lets a long fetch loop be stopped between two records.
    checkStop();
    return q.next();
}

const QList<fb::Column>& TProgressPanelThread::GetFields(fb::Query& q)
{
    checkStop();
    return q.columns();
}

QStringList TProgressPanelThread::GetParams(fb::Query& q)
{
    checkStop();
    return q.paramNames();
}

void TProgressPanelThread::SetParamValue(fb::Query& q, int position, const QVariant& value)
{
    checkStop();
    // The negative position FindParam() leaves for an unknown name is ignored here, so its result
    // can be passed on unchecked.
    if (position < 0 || position >= q.paramCount())
        return;
    q.setParam(position, fb::Value::fromVariant(value));
}

bool TProgressPanelThread::FindParam(fb::Query& q, const QString& name, int& position)
{
    checkStop();
    position = q.paramIndex(name);
    return position >= 0;
}

void TProgressPanelThread::StartTransaction(fb::Transaction& tr)
{
    checkStop();
    if (!tr.isActive())
        tr.start();
}

void TProgressPanelThread::CommitTransaction(fb::Transaction& tr)
{
    // A stop requested before the commit throws here, and the transaction stays uncommitted.
    checkStop();
    if (tr.isActive())
        tr.commit();
}

int TProgressPanelThread::BarPosition(int rangeMin, int rangeMax, int percentage)
{
    // The product wraps as the 32-bit arithmetic it stands for.
    const auto product = static_cast<std::int32_t>(static_cast<std::uint32_t>(rangeMax - rangeMin) *
                                                   static_cast<std::uint32_t>(percentage));
    // Range 0 to 250 at 50 percent gives 12500 / 100 = 125; range 0 to 5 gives 2.5, rounded to the
    // even 2. At 100 percent a width above 21474836 overflows: 50000000 * 100 wraps to 705032704,
    // which gives 7050327.
    return static_cast<int>(std::nearbyint(product / 100.0 + rangeMin));
}

// Changes only how percentages map to positions, not the bar's own limits. With 50 to 100,
// SetProgress(40) shows 2000 / 100 + 50 = 70.
void TProgressPanelThread::SetProgressRange(double minimum, double maximum)
{
    m_rangeMin = static_cast<int>(std::nearbyint(minimum));
    m_rangeMax = static_cast<int>(std::nearbyint(maximum));
    SetProgress(0);
}

void TProgressPanelThread::SetProgress(int percentage)
{
    m_percentage = percentage;
    const int position = BarPosition(m_rangeMin, m_rangeMax, percentage);
    // Only a moved bar costs a trip to the GUI thread.
    if (position == m_shownPosition)
        return;
    // The initial -1 lets a first position of 0 through to the bar.
    m_shownPosition = position;
    InGuiThread([this, position] {
        if (m_bar)
            m_bar->setValue(position);
    });
}

// Leaves m_hint alone, so the out-of-memory message in run() still names the work and not the
// wait.
void TProgressPanelThread::SetWaitText(const QString& text)
{
    InGuiThread([this, &text] {
        if (!m_bar)
            return;
        // The bar shows no percentage of its own: only the note.
        m_bar->setFormat(text);
        m_bar->setTextVisible(!text.isEmpty());
        if (!text.isEmpty())
            m_bar->setToolTip(text);
    });
}

void TProgressPanelThread::SetHint(const QString& text)
{
    m_hint = text;
    InGuiThread([this, &text] {
        if (m_bar)
            m_bar->setToolTip(text);
    });
}

void TProgressPanelThread::SetStep(const QString& text)
{
    InGuiThread([this, &text] {
        if (!m_bar)
            return;
        m_bar->setFormat(text);
        m_bar->setTextVisible(!text.isEmpty());
        if (!m_panel)
            return;
        constexpr int kMaxWidth = 360;
        // The text's width plus two average characters and 8 pixels: 200 pixels of text with
        // 7-pixel characters need 222, so a panel of 150 grows to 222. A need of 422 is cut to
        // 360.
        const int wanted = m_bar->fontMetrics().horizontalAdvance(text) + 2 * m_bar->fontMetrics().averageCharWidth()
                           + 8;
        if (wanted > m_panel->Width()) {
            m_panel->SetWidth(std::min(wanted, kMaxWidth));
            m_panel->updateGeometry();
        }
    });
}

void TProgressPanelThread::ShowInfo(const QString& text)
{
    if (isInterruptionRequested())
        return;
    InGuiThread([&text] {
        os::MessageRequest r;
        r.text = text;
        r.caption = os::applicationTitle();
        r.type = os::MsgType::Custom;
        r.buttons = os::Button::OK;
        os::prompts().message(r);
    });
}

void TProgressPanelThread::ShowError(const QString& text, const QString& details)
{
    // Returns instead of throwing the stop: run() calls this from its catch blocks, where a new
    // exception would escape the thread.
    if (isInterruptionRequested())
        return;
    InGuiThread([&text, &details] { ShowMessageBox(nullptr, text, os::applicationTitle(), 2, 0, details); });
}

// Does not check for a stop, so the refresh is still made after one was requested.
void TProgressPanelThread::RefreshObject(const QVariant& objId)
{
    InGuiThread([&objId] {
        if (MainMDIForm)
            MainMDIForm->RefreshBranchInChildren(objId);
    });
}

} // namespace velmor
