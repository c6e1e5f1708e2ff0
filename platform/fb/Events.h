#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

namespace fb {

class Database;

// Waits for events posted by the database (POST_EVENT in triggers and
// procedures) and signals them on this object's thread. The engine's
// notification arrives on a thread of the client library; the signal is
// queued to the listener's thread, which must run an event loop. The database
// must stay connected and outlive the listener.
class EventListener : public QObject
{
    Q_OBJECT
public:
    EventListener(Database& db, const QStringList& names, QObject* parent = nullptr);
    ~EventListener() override; // stops listening

    void start();
    void stop();
    bool isListening() const;
    const QStringList& names() const { return m_names; }

signals:
    // `count`: how many times the event was posted (and committed) since the
    // last signal for it.
    void eventPosted(const QString& name, int count);

private:
    struct Registration;
    // The engine's callback (on its own thread).
    static void onEngineEvent(void* arg, unsigned short length, const unsigned char* updated);
    void queue();
    void delivered(const QByteArray& updated);

    Database& m_db;
    QStringList m_names;
    std::shared_ptr<Registration> m_reg;
};

} // namespace fb
