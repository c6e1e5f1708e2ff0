#include "Events.h"

#include "ClientApi.h"
#include "Database.h"
#include "Error.h"
#include "platform/os/Cp1251.h"

#include <QHash>
#include <QMetaObject>
#include <QPointer>

#include <mutex>

namespace fb {
namespace {

// The engine calls back with a plain pointer that may arrive after the
// listener is gone, so the callback gets a number and looks it up here.
std::mutex g_mutex;
QHash<quintptr, QPointer<EventListener>> g_listeners;
quintptr g_nextId = 1;

} // namespace

struct EventListener::Registration
{
    quintptr id = 0;
    ISC_LONG eventId = 0;
    QByteArray events;  // the counts last seen
    QByteArray result;  // the counts the engine reported
    bool queued = false;
    bool initialised = false; // the first delivery only reports the current counts
};

namespace {

QByteArray eventBlock(const QStringList& names)
{
    QByteArray b;
    b.append(char(1)); // the event block's version
    for (const QString& n : names) {
        const QByteArray name = os::toCp1251(n).left(255);
        b.append(static_cast<char>(name.size()));
        b.append(name);
        b.append(QByteArray(4, '\0'));
    }
    return b;
}

} // namespace

void EventListener::onEngineEvent(void* arg, unsigned short length, const unsigned char* updated)
{
    const auto id = reinterpret_cast<quintptr>(arg);
    if (!updated || length == 0)
        return; // cancelled
    const QByteArray copy(reinterpret_cast<const char*>(updated), length);
    std::lock_guard lock(g_mutex);
    QPointer<EventListener> listener = g_listeners.value(id);
    if (!listener)
        return;
    // Posted to the listener's thread; dropped if the listener dies first.
    QMetaObject::invokeMethod(
        listener.data(),
        [listener, copy, id] {
            if (listener && listener->m_reg && listener->m_reg->id == id)
                listener->delivered(copy);
        },
        Qt::QueuedConnection);
}

EventListener::EventListener(Database& db, const QStringList& names, QObject* parent)
    : QObject(parent), m_db(db), m_names(names)
{
}

EventListener::~EventListener()
{
    stop();
}

bool EventListener::isListening() const
{
    return m_reg != nullptr;
}

void EventListener::start()
{
    if (m_reg)
        return;
    if (m_names.isEmpty() || m_names.size() > 15)
        throw Error(Error::Kind::Usage, QStringLiteral("An event listener takes 1 to 15 names"));
    auto reg = std::make_shared<Registration>();
    reg->events = eventBlock(m_names);
    reg->result = reg->events;
    {
        std::lock_guard lock(g_mutex);
        reg->id = g_nextId++;
        g_listeners.insert(reg->id, this);
    }
    m_reg = reg;
    queue();
}

void EventListener::queue()
{
    Registration& r = *m_reg;
    ISC_STATUS_ARRAY status;
    detail::api().isc_que_events(status, m_db.nativeHandle(), &r.eventId,
                                 static_cast<short>(r.events.size()),
                                 reinterpret_cast<const ISC_UCHAR*>(r.events.constData()),
                                 onEngineEvent, reinterpret_cast<void*>(r.id));
    if (detail::failed(status)) {
        std::lock_guard lock(g_mutex);
        g_listeners.remove(r.id);
        m_reg.reset();
        detail::raise(status, &m_db);
    }
    r.queued = true;
}

void EventListener::stop()
{
    if (!m_reg)
        return;
    {
        std::lock_guard lock(g_mutex);
        g_listeners.remove(m_reg->id);
    }
    if (m_reg->queued && m_db.isConnected()) {
        ISC_STATUS_ARRAY status;
        detail::api().isc_cancel_events(status, m_db.nativeHandle(), &m_reg->eventId);
    }
    m_reg.reset();
}

void EventListener::delivered(const QByteArray& updated)
{
    if (!m_reg)
        return;
    Registration& r = *m_reg;
    r.queued = false;
    r.result = updated.left(r.events.size());
    // Compare counts name by name: block = version, then (length, name, 4-byte count)...
    QList<std::pair<QString, int>> posted;
    int pos = 1;
    for (const QString& name : m_names) {
        const int len = static_cast<unsigned char>(r.events[pos]);
        const int countPos = pos + 1 + len;
        if (countPos + 4 > r.result.size())
            break;
        const qint64 before = detail::readInt(r.events.constData() + countPos, 4);
        const qint64 after = detail::readInt(r.result.constData() + countPos, 4);
        if (r.initialised && after > before)
            posted.append({name, static_cast<int>(after - before)});
        pos = countPos + 4;
    }
    r.events = r.result;
    r.initialised = true;
    if (m_db.isConnected())
        queue(); // listen again before the signals: a slot may stop() us
    for (const auto& [name, count] : posted) {
        emit eventPosted(name, count);
        if (!m_reg)
            break;
    }
}

} // namespace fb
