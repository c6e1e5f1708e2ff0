/*
 * Runs a stored procedure's select in a worker thread on a connection of its own and reports the
 * end to a window as an event. The constructor clones the connection, begin registers and starts
 * the thread, run reads the rows and commits, and finishInGuiThread unregisters the thread,
 * delivers the done message and deletes the object. The rows travel through the shared result
 * list; the done message carries just the failure flag and its text. The application's event loop
 * has to be running for that last step.
 */
#include "ApplyThreads.h"

#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/base/RecordRows.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Exceptions.h"

#include <QCoreApplication>

#include <exception>

namespace velmor {

namespace {

// A queued message is delivered after the caller has returned, so it needs a copy that does not
// depend on the caller's object.
std::unique_ptr<TWindowMessage> copyOf(const TWindowMessage& m)
{
    auto copy = std::make_unique<TWindowMessage>(m.type(), m.WParam, m.LParam);
    copy->Failed = m.Failed;
    copy->ErrorText = m.ErrorText;
    return copy;
}

} // namespace

void PostWindowMessage(QObject* window, const TWindowMessage& message)
{
    QPointer<QObject> target(window);
    if (!target)
        return;
    // The check runs in the window's thread, where the window can die.
    QMetaObject::invokeMethod(
        target.data(),
        [target, m = std::shared_ptr<TWindowMessage>(copyOf(message))] {
            if (target)
                QCoreApplication::sendEvent(target.data(), m.get());
        },
        Qt::QueuedConnection);
}

void SendWindowMessage(QObject* window, const TWindowMessage& message)
{
    if (!window)
        return;
    auto m = copyOf(message);
    // A blocking queued call into the current thread would wait for itself forever, so this case
    // delivers directly.
    if (window->thread() == QThread::currentThread()) {
        QCoreApplication::sendEvent(window, m.get());
        return;
    }
    QPointer<QObject> target(window);
    QMetaObject::invokeMethod(
        window,
        [&] {
            if (target)
                QCoreApplication::sendEvent(target.data(), m.get());
        },
        Qt::BlockingQueuedConnection);
}

TApplyThread::TApplyThread(const QVariant& userId, const QVariant& objId, const QVariant& levelId,
                           std::shared_ptr<TAssociativeArrayList> results, QObject* window, const QString& sql,
                           bool clearsResults, QEvent::Type doneMessage)
    : ObjID(objId), UserID(userId), LevelID(levelId), Results(std::move(results)), Window(window), m_sql(sql),
      m_clearsResults(clearsResults), m_doneMessage(doneMessage)
{
    if (!VelmorDMConnector)
        throw os::Exception(QStringLiteral("Соединение с базой данных не установлено."));
    m_db = VelmorDMConnector->dbBase.cloneUnconnected();
    m_options = std::make_unique<fb::TransactionOptions>(VelmorDMConnector->trBase.options());
    if (!Results)
        Results = std::make_shared<TAssociativeArrayList>();
}

TApplyThread::~TApplyThread()
{
    wait();
}

void TApplyThread::begin()
{
    // Registered before the start, so that a running thread is already in the main data module's
    // list.
    if (MainDM)
        MainDM->AddThread(this);
    start();
}

void TApplyThread::run()
{
    // An exception that left run would end the program; a failure is kept in m_failed and
    // m_errorText for the done message.
    try {
        m_db->connect();
        fb::Transaction tr(*m_db, *m_options);
        fb::TransactionGuard guard(tr);
        fb::Query q(tr, m_sql);
        q.setParam(QStringLiteral("OBJ_ID"), fb::Value::fromVariant(ObjID));
        q.setParam(QStringLiteral("USER_ID"), fb::Value::fromVariant(UserID));
        q.setParam(QStringLiteral("LEVEL_ID"), fb::Value::fromVariant(LevelID));
        // Emptied after the connection and the transaction are up, so a failed connect leaves the
        // earlier results in place.
        if (m_clearsResults)
            Results->Clear();
        q.execute();
        RowsToRecords(q, *Results);
        guard.commit();
    } catch (const std::exception& e) {
        m_failed = true;
        m_errorText = os::exceptionMessage(e);
    } catch (...) {
        m_failed = true;
        m_errorText = QStringLiteral("Неизвестная ошибка");
    }
    // The attachment ends in the thread that made it.
    m_db.reset();
    // Queued to the application object and not to the window, which may be gone; the thread has to
    // be freed in either case.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [this] { finishInGuiThread(); }, Qt::QueuedConnection);
}

void TApplyThread::finishInGuiThread()
{
    // The queued call can arrive while run is still returning, and a running QThread must not be
    // deleted.
    wait();
    if (MainDM)
        MainDM->RemoveThread(this);
    if (Window) {
        TWindowMessage done(m_doneMessage);
        done.Failed = m_failed;
        done.ErrorText = m_errorText;
        QCoreApplication::sendEvent(Window.data(), &done);
    }
    delete this;
}

TApplyFilterThred::TApplyFilterThred(const QVariant& userId, const QVariant& objId, const QVariant& levelId,
                                     std::shared_ptr<TAssociativeArrayList> results, QObject* window)
    : TApplyThread(userId, objId, levelId, std::move(results), window,
                   QStringLiteral("SELECT * FROM FILTER_APPLY3(:OBJ_ID,:USER_ID,:LEVEL_ID)"), true, WM_FILTERDONE)
{
    begin();
}

TApplySearchThread::TApplySearchThread(const QVariant& userId, const QVariant& objId, const QVariant& levelId,
                                       std::shared_ptr<TAssociativeArrayList> results, QObject* window)
    : TApplyThread(userId, objId, levelId, std::move(results), window,
                   QStringLiteral("SELECT * FROM SEARCH_APPLY(:USER_ID,:OBJ_ID,:LEVEL_ID)"), false, WM_SEARCHDONE)
{
    begin();
}

} // namespace velmor
