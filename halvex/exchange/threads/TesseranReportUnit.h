#pragma once

// TProgressPanelThread: the base of the framework's long operations (reports,
// data packets, object list exports, filter files). A thread of this kind
// works on its own connected copies of the host's databases, shows its
// progress in a bar in a panel of the main window's status bar, and reaches
// the GUI (the bar, message boxes, the object windows) only through blocking
// calls into the GUI thread. It is registered with the main data module
// while it lives and frees itself in the GUI thread when it has ended.
//
// A stop request (QThread::requestInterruption) is honoured at the next
// database step: the step throws a private stop that no descendant catches
// (descendants catch std::exception), the resources are freed, nothing more
// is shown and the panel stays in the status bar.

#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/base/VelmorUtils.h"

#include <QList>
#include <QPointer>
#include <QProgressBar>
#include <QThread>

#include <functional>
#include <memory>
#include <utility>

namespace fb {
class Database;
class Query;
class Transaction;
struct Column;
struct TransactionOptions;
} // namespace fb

namespace velmor {

class TStatusPanel;

// The end notification every launcher passes: the main window's
// ProgressPanelDone, while the window lives.
std::function<void()> ProgressPanelDoneNotification();
// Takes away the panel of a thread that did not start.
void DropProgressPanel(const TProgressPanel& progress);

// What a worker reads of the host, copied in the GUI thread when the thread
// is made: the worker reads no widget and no connector.
struct THostCopy
{
    TAssociativeArray Settings;
    TAssociativeArray CurrentUser;
    TAssociativeArray OrganizationInfo;
    QString DataFolder;
    QString ExchangeFolder;
    TFormatSettings FormatSettings;
    unsigned DatabaseLevel = 0;
    bool OpenOfficePreferred = true;

    // LANG of the settings record.
    QVariant LangCode() const { return Settings.GetValue(QStringLiteral("LANG")); }
};

class TProgressPanelThread : public QThread
{
public:
    using TEndNotification = std::function<void()>;

    // Inserts the panel (InsertProgressPanel of the main window), makes the
    // thread with it, the arguments before it and the main window's end
    // notification, and starts it. A thread that cannot be made leaves
    // nothing registered and no panel; the error reaches the caller.
    template <class T, class... Args> static T* Launch(Args&&... args);

    ~TProgressPanelThread() override;

    const THostCopy& Host() const { return m_host; }
    TStatusPanel* Panel() const { return m_panel; }
    QProgressBar* Bar() const { return m_bar; }
    int Percentage() const { return m_percentage; }
    int RangeMin() const { return m_rangeMin; }
    int RangeMax() const { return m_rangeMax; }

    // The bar position for a percentage of a range: (max - min) * percentage
    // as a 32-bit product, divided by 100.0, plus min, rounded half to even.
    static int BarPosition(int rangeMin, int rangeMax, int percentage);

protected:
    // Made in the GUI thread: registers the thread and copies the host.
    // Descendants then make their own resources; the thread runs once
    // started (Launch does it).
    TProgressPanelThread(TStatusPanel* panel, QProgressBar* bar, TEndNotification done);

    // The work, in the worker thread.
    virtual void Execute() = 0;
    // Frees the descendant's database resources; runs once, at the end of
    // run() in the worker, on every path.
    virtual void FreeResources() {}

    // Starts a thread made with a panel of its caller's; it then ends itself.
    template <class T> static T* StartMade(std::unique_ptr<T> thread);

    // Resources, made in the GUI thread from the descendant's constructor.
    // A copy that cannot connect raises there.
    static std::unique_ptr<fb::Database> CloneDatabase(const fb::Database& host);
    static std::unique_ptr<fb::Transaction> CreateTransaction(fb::Database& db);
    static std::unique_ptr<fb::Query> CreateDataSet(fb::Database& db, fb::Transaction& tr);
    static void FreeDataSet(std::unique_ptr<fb::Query>& q);
    static void FreeTransaction(std::unique_ptr<fb::Transaction>& tr);

    // Database steps; each first ends the thread when a stop was asked.
    // Prepare and open show a database error with ShowError and answer
    // false; true when the step worked.
    bool PrepareQuery(fb::Query& q, const QString& sql);
    bool OpenQuery(fb::Query& q);
    void PrepareOnly(fb::Query& q);
    void CloseQuery(fb::Query& q);
    bool NextRecord(fb::Query& q);
    const QList<fb::Column>& GetFields(fb::Query& q);
    QStringList GetParams(fb::Query& q);
    // A position at or beyond the parameter count changes nothing.
    void SetParamValue(fb::Query& q, int position, const QVariant& value);
    bool FindParam(fb::Query& q, const QString& name, int& position);
    void StartTransaction(fb::Transaction& tr);
    void CommitTransaction(fb::Transaction& tr);
    // Ends the thread when a stop was asked, between two steps of a long
    // write that are no database step of the above.
    void StopIfAsked() { checkStop(); }
    // The text the bar and its hint show while the work waits (for a row
    // another user holds); empty: the bar alone again (the hint stays until
    // SetHint).
    void SetWaitText(const QString& text);

    // Progress and messages; the two messages are dropped after a stop
    // request.
    void SetProgressRange(double minimum, double maximum);
    void SetProgress(int percentage);
    void SetHint(const QString& text);
    // What the thread does now, in words on the bar (the panel widens for
    // them): a step whose length no percentage measures, such as the office
    // program starting, is said rather than left as a bar that stands still.
    void SetStep(const QString& text);
    void ShowInfo(const QString& text);
    // The engine's own text of a failure goes into the box's details.
    void ShowError(const QString& text, const QString& details = {});
    void RefreshObject(const QVariant& objId);

    // Runs f in the GUI thread and waits for it (directly when called there).
    static void InGuiThread(const std::function<void()>& f);

private:
    struct TStop
    {
    };

    void begin();
    void run() final;
    void checkStop();
    void finishInGuiThread();

    THostCopy m_host;
    QPointer<TStatusPanel> m_panel;
    QPointer<QProgressBar> m_bar;
    TEndNotification m_done;
    int m_percentage = 0;
    int m_rangeMin = 0;
    int m_rangeMax = 100;
    int m_shownPosition = -1;
    bool m_registered = false;
    bool m_stopped = false;
    QString m_hint; // what the work is, as SetHint said it last (the worker's own)
};

template <class T, class... Args> T* TProgressPanelThread::Launch(Args&&... args)
{
    const TProgressPanel progress =
        MainMDIForm ? MainMDIForm->InsertProgressPanel() : TProgressPanel();
    std::unique_ptr<T> thread;
    try {
        thread = std::make_unique<T>(std::forward<Args>(args)..., progress.Panel, progress.Bar,
                                     ProgressPanelDoneNotification());
    } catch (...) {
        DropProgressPanel(progress);
        throw;
    }
    thread->begin();
    return thread.release();
}

template <class T> T* TProgressPanelThread::StartMade(std::unique_ptr<T> thread)
{
    thread->begin();
    return thread.release();
}

} // namespace velmor
