/*
 * Provides the base dialog of the list windows, with saved geometry and guarded closing, and runs
 * database reads on a worker thread while the window waits. ReadRecords handles the transaction
 * and hands the fetch to RunOffTheWindow, which shows a wait display for a slow read and passes
 * failures back to the caller. The two sides meet in a property set on the window: while it is
 * true, the window refuses to close and a second read throws EAbort. Both functions belong on the
 * GUI thread, as they touch widgets and the cursor.
 */
#include "ListWindow.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/base/RecordRows.h"
#include "halvex/base/VelmorUtils.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Application.h"
#include "platform/os/Exceptions.h"
#include "platform/fb/Database.h"
#include "platform/fb/Error.h"
#include "WaitDisplay.h"

#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>

#include <optional>

namespace velmor {

TListWindow::TListWindow(QWidget* owner, const QString& geometrySection, const TGeometryKeys& savedKeys)
    : QDialog(owner), m_geometrySection(geometrySection), m_savedKeys(savedKeys)
{
}

TListWindow::~TListWindow() = default;

int TListWindow::ShowModal()
{
    // Clears the result of an earlier showing. Whatever the dialog ends with other than mrOk is
    // reported as mrCancel.
    setResult(0);
    return os::execModal(*this) == mrOk ? mrOk : mrCancel;
}

void TListWindow::restoreSavedGeometry()
{
    TGeometryKeys keys = m_savedKeys;
    // Only this copy drops the editor mode; done still saves with the full m_savedKeys.
    keys.editorMode = false;
    RestoreWindowGeometry(*this, m_geometrySection, keys);
}

QHBoxLayout* TListWindow::makeBottomRow(QPushButton*& goTo, QPushButton*& exportButton, QPushButton*& close)
{
    auto* bottom = new QHBoxLayout;
    goTo = new QPushButton(QStringLiteral("Перейти к объекту"), this);
    goTo->setEnabled(false);
    exportButton = new QPushButton(QStringLiteral("Экспорт"), this);
    exportButton->setToolTip(
        QStringLiteral("Быстрый экспорт списка в электронную таблицу (MS Excel, OpenOffice Calc)"));
    close = new QPushButton(QStringLiteral("Скрыть"), this);
    bottom->addWidget(goTo);
    bottom->addWidget(exportButton);
    bottom->addStretch(1);
    bottom->addWidget(close);
    connect(close, &QPushButton::clicked, this, [this] { done(mrCancel); });
    return bottom;
}

void TListWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimized window is restored;
    // fitting again then would undo the user's own size.
    if (!event->spontaneous())
        FitWindowToContent(*this);
}

void TListWindow::closeEvent(QCloseEvent* event)
{
    // Tested before QDialog::closeEvent, which would otherwise call reject for a window that must
    // stay open.
    if (!isEnabled() || IsReading(*this)) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TListWindow::reject()
{
    // Escape arrives here as well, so it meets the same guard and geometry saving as the close
    // button.
    done(mrCancel);
}

void TListWindow::done(int result)
{
    // Closing is refused while an export or a read runs.
    if (!isEnabled() || IsReading(*this))
        return;
    // Saved before QDialog::done hides the window; a window not on screen leaves the stored
    // geometry alone.
    if (isVisible())
        SaveWindowGeometry(*this, m_geometrySection, m_savedKeys);
    QDialog::done(result);
}

namespace {

const char* const kReading = "velmorReading";

} // namespace

bool IsReading(const QWidget& window)
{
    // A window that never ran a read has no such property, and the invalid variant reads as false.
    return window.property(kReading).toBool();
}

void RunOffTheWindow(QWidget& window, fb::Database& db, const std::function<void()>& work)
{
    // The event loop below can let a user action start another read. The throw comes before the
    // guards exist, so it doesn't clear the flag of the read still running.
    if (IsReading(window))
        throw os::EAbort();
    window.setProperty(kReading, true);
    const auto reading = qScopeGuard([&window] { window.setProperty(kReading, false); });
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const auto cursor = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });

    // The handler of a lost attachment asks the user: never on the worker.
    const fb::Database::LostConnectHandler lostHandler = db.lostConnectHandler();
    // Declared before the guard that restores the handler, so it outlives the temporary handler
    // that refers to it.
    std::optional<fb::Error> lost;
    db.setLostConnectHandler([&lost](fb::Database&, const fb::Error& error) { lost = error; });
    const auto handler = qScopeGuard([&] { db.setLostConnectHandler(lostHandler); });

    // An exception must not leave the thread function; it is kept here and rethrown on the calling
    // thread at the end.
    std::exception_ptr failure;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    worker->start();
    // A quick read is simply waited for: nothing else runs meanwhile, and the
    // caller finds the rows in as before.
    bool answered = true;
    TWaitDisplay* wait = nullptr;
    if (!worker->wait(QDeadlineTimer(kReadWaitAfterMs))) {
        wait = window.findChild<TWaitDisplay*>(QString(), Qt::FindDirectChildrenOnly);
        if (!wait)
            wait = new TWaitDisplay(window, nullptr);
        QEventLoop loop;
        QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
        wait->Begin(QStringLiteral("Загрузка данных..."), 100, 0);
        // The signal is connected before this test: a worker that ended during Begin is caught
        // here, one that ends later quits the loop.
        if (!worker->isFinished())
            loop.exec();
        answered = worker->isFinished();
    }
    // A loop left otherwise: the program quits; the work ends first.
    worker->wait();
    if (wait && wait->IsWaiting()) {
        if (answered) {
            // Covers both ways End may call back. If it does so at once, the loop must not start,
            // because its quit has already passed.
            bool ended = false;
            QEventLoop rest;
            wait->End([&] {
                ended = true;
                rest.quit();
            });
            if (!ended)
                rest.exec();
        } else {
            wait->Abandon();
        }
    }
    // The worker has ended by now, so the original handler runs on the calling thread, and before
    // the failure is rethrown.
    if (lost && lostHandler) {
        const fb::Database::LostConnectHandler told = lostHandler;
        told(db, *lost);
    }
    if (failure)
        std::rethrow_exception(failure);
}

void ReadRecords(QWidget& window, TChildDM& dm, const QString& sql, const std::function<void(fb::Query&)>& bind,
                 TAssociativeArrayList& rows)
{
    // Checked here as well as in RunOffTheWindow, because the rollback below would otherwise hit
    // the transaction of the read still running.
    if (IsReading(window))
        throw os::EAbort();
    // Filled instead of the caller's list, which is replaced only after the commit; a failed read
    // leaves the old rows in place.
    TAssociativeArrayList read;
    fb::Transaction& tr = dm.Connector().trBase;
    // A read after what the window held uncommitted: as the windows' writes.
    if (tr.isActive())
        tr.rollback();
    fb::TransactionGuard guard(tr);
    {
        // The enclosing block destroys the query before the commit.
        std::unique_ptr<fb::Query> q = dm.NewQuery(tr, sql);
        bind(*q);
        // The binding above runs on the calling thread, the fetch on the worker. Capturing by
        // reference holds because the call returns only after the worker has ended.
        RunOffTheWindow(window, dm.Connector().dbBase, [&] {
            q->execute();
            RowsToRecords(*q, read);
            q->close();
        });
    }
    guard.commit();
    rows.Assign(&read);
}

} // namespace velmor
