#pragma once

// The program block of Dessary, the data manager: one copy per desktop user,
// the settings, the program password, the main window and the next-part
// dialog.

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QWidget;

// One running copy per desktop user. The first copy listens under a local
// name; a later start asks it to show its window and ends.
class TSingleCopy : public QObject
{
    Q_OBJECT

public:
    // name: the local name; empty: "Kestrovan Adm Manager" and the user's id.
    explicit TSingleCopy(QString name = {}, QObject* parent = nullptr);
    ~TSingleCopy() override;

    // The socket's full path: the name in the temporary folder, or, where
    // that folder's path leaves a socket address no room for the name, in
    // the user's runtime folder or /tmp.
    static QString SocketPath(const QString& name);
    QString name() const { return m_name; }

    // True when a running copy answered and brought its window forward; a
    // copy that does not answer counts as none.
    bool ActivateRunningCopy();
    // Listens for later starts and brings `window` forward when one asks. A
    // name left by a copy that died is taken over; a live copy's is not.
    bool listen(QWidget* window);

private:
    void answer();

    QString m_name;
    QWidget* m_window = nullptr;
    std::unique_ptr<QLocalServer> m_server;
};

// The local name of the single-copy check for this user.
QString SingleCopyName();

// The whole program: the start, the message loop, the end.
int DessaryMain();
