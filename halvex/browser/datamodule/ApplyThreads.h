#pragma once

// The worker threads that run a stored filter or search on the server, and
// the four messages by which they (and the filter-file import) report to
// their windows. The windows are plain QObjects that take the events in
// customEvent; they may go away while a thread runs.

#include "halvex/base/VelmorUtils.h"

#include <QEvent>
#include <QPointer>
#include <QThread>

#include <memory>

namespace fb {
class Database;
struct TransactionOptions;
} // namespace fb

namespace velmor {

// The messages keep their old numbers above WM_USER, on top of Qt's user range.
constexpr int WM_USER = 0x400;
inline const QEvent::Type WM_EDITFILTER = static_cast<QEvent::Type>(QEvent::User + WM_USER + 1);
inline const QEvent::Type WM_EDITFILTERFIELDS = static_cast<QEvent::Type>(QEvent::User + WM_USER + 2);
inline const QEvent::Type WM_FILTERDONE = static_cast<QEvent::Type>(QEvent::User + WM_USER + 3);
inline const QEvent::Type WM_SEARCHDONE = static_cast<QEvent::Type>(QEvent::User + WM_USER + 4);

// A 64-bit id travels as two 32-bit halves: low in WParam, high in LParam.
constexpr quint32 IdLowHalf(qint64 id)
{
    return static_cast<quint32>(static_cast<quint64>(id) & 0xFFFFFFFFu);
}
constexpr quint32 IdHighHalf(qint64 id)
{
    return static_cast<quint32>(static_cast<quint64>(id) >> 32);
}
constexpr qint64 JoinIdHalves(quint32 low, quint32 high)
{
    return static_cast<qint64>((static_cast<quint64>(high) << 32) | low);
}

class TWindowMessage : public QEvent
{
public:
    TWindowMessage(QEvent::Type type, quint32 wParam = 0, quint32 lParam = 0) : QEvent(type), WParam(wParam), LParam(lParam)
    {
    }
    // The id carried by WM_EDITFILTER and WM_EDITFILTERFIELDS.
    static TWindowMessage forId(QEvent::Type type, qint64 id)
    {
        return TWindowMessage(type, IdLowHalf(id), IdHighHalf(id));
    }
    qint64 Id() const { return JoinIdHalves(WParam, LParam); }

    quint32 WParam;
    quint32 LParam;
    // The done messages say whether the run failed, and why; the thread
    // itself never shows the failure.
    bool Failed = false;
    QString ErrorText;
};

// Posted: queued for the window's thread, dropped when the window is gone by then.
void PostWindowMessage(QObject* window, const TWindowMessage& message);
// Sent: the caller waits until the window's thread has handled it (at once
// when the caller is that thread).
void SendWindowMessage(QObject* window, const TWindowMessage& message);

// What both threads share. The result list is shared with the window, so
// either may go first; the window is watched and only reached in the GUI
// thread. A finished thread leaves RunningThreads and is freed in the GUI
// thread after it has delivered its done message.
class TApplyThread : public QThread
{
public:
    ~TApplyThread() override;

    QVariant ObjID, UserID, LevelID;
    std::shared_ptr<TAssociativeArrayList> Results;
    QPointer<QObject> Window;

protected:
    // Called in the GUI thread: copies dbBase's connection for the worker.
    // clearsResults empties Results before reading.
    TApplyThread(const QVariant& userId, const QVariant& objId, const QVariant& levelId,
                 std::shared_ptr<TAssociativeArrayList> results, QObject* window, const QString& sql,
                 bool clearsResults, QEvent::Type doneMessage);
    // Registers and starts; the last step of a final class's constructor.
    void begin();
    void run() override;

private:
    void finishInGuiThread();

    std::unique_ptr<fb::Database> m_db;
    std::unique_ptr<fb::TransactionOptions> m_options;
    QString m_sql;
    bool m_clearsResults;
    QEvent::Type m_doneMessage;
    bool m_failed = false;
    QString m_errorText;
};

// Runs FILTER_APPLY3 on a connection of its own; Results is emptied first.
class TApplyFilterThred final : public TApplyThread
{
public:
    TApplyFilterThred(const QVariant& userId, const QVariant& objId, const QVariant& levelId,
                      std::shared_ptr<TAssociativeArrayList> results, QObject* window);
};

// Runs SEARCH_APPLY on a connection of its own (never on trBase, which the
// GUI keeps using); appends to Results, which the window empties itself.
class TApplySearchThread final : public TApplyThread
{
public:
    TApplySearchThread(const QVariant& userId, const QVariant& objId, const QVariant& levelId,
                       std::shared_ptr<TAssociativeArrayList> results, QObject* window);
};

} // namespace velmor
