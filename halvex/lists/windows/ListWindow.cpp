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
#include "WaitDisplay.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>

namespace velmor {

TListWindow::TListWindow(QWidget* owner, const QString& geometrySection, const TGeometryKeys& savedKeys)
    : QDialog(owner), m_geometrySection(geometrySection), m_savedKeys(savedKeys)
{
}

TListWindow::~TListWindow() = default;

int TListWindow::ShowModal()
{
    setResult(0);
    return os::execModal(*this) == mrOk ? mrOk : mrCancel;
}

void TListWindow::restoreSavedGeometry()
{
    TGeometryKeys keys = m_savedKeys;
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
    if (!event->spontaneous())
        FitWindowToContent(*this);
}

void TListWindow::closeEvent(QCloseEvent* event)
{
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TListWindow::reject()
{
    done(mrCancel);
}

void TListWindow::done(int result)
{
    // Closing is refused while an export runs.
    if (!isEnabled())
        return;
    if (isVisible())
        SaveWindowGeometry(*this, m_geometrySection, m_savedKeys);
    QDialog::done(result);
}

void ReadRecords(QWidget& window, TChildDM& dm, const QString& sql, const std::function<void(fb::Query&)>& bind,
                 TAssociativeArrayList& rows)
{
    static const char* const kReading = "velmorReading";
    if (window.property(kReading).toBool())
        throw os::EAbort();
    window.setProperty(kReading, true);
    const auto reading = qScopeGuard([&window] { window.setProperty(kReading, false); });
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const auto cursor = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });

    std::unique_ptr<fb::Database> db = dm.Connector().dbBase.cloneUnconnected();
    const fb::TransactionOptions options = dm.Connector().trBase.options();
    TAssociativeArrayList read;
    std::exception_ptr failure;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            db->connect();
            fb::Transaction tr(*db, options);
            fb::TransactionGuard guard(tr);
            std::unique_ptr<fb::Query> q = dm.NewQuery(tr, sql);
            bind(*q);
            q->execute();
            RowsToRecords(*q, read);
            q->close();
            q.reset();
            guard.commit();
        } catch (...) {
            failure = std::current_exception();
        }
        // The attachment ends in the thread that made it.
        db.reset();
    }));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    auto* wait = window.findChild<TWaitDisplay*>(QString(), Qt::FindDirectChildrenOnly);
    if (!wait)
        wait = new TWaitDisplay(window, nullptr);
    QTimer later;
    later.setSingleShot(true);
    QObject::connect(&later, &QTimer::timeout, &window, [&] {
        if (!worker->isFinished())
            wait->Begin(QStringLiteral("Загрузка данных..."), 100, 0);
    });
    later.start(kReadWaitAfterMs);
    worker->start();
    loop.exec();
    worker->wait();
    later.stop();
    if (wait->IsWaiting()) {
        QEventLoop rest;
        bool ended = false;
        wait->End([&] {
            ended = true;
            rest.quit();
        });
        if (!ended)
            rest.exec();
    }
    if (failure)
        std::rethrow_exception(failure);
    rows.Assign(&read);
}

} // namespace velmor
