/*
 * Starts the data manager as one copy per desktop user, using a local socket both as the mark of a
 * running copy and as the way to reach it. DessaryMain first asks a running copy to show itself,
 * then checks the password, builds the window and only then listens, so a copy still at its
 * password dialog does not answer later starts. Request and answer are one line each; a start that
 * gets no proper answer goes on as a copy of its own.
 */
#include "Dessary.h"

#include "DMLogin.h"
#include "DessaryMainForm.h"
#include "NextPart.h"
#include "admin/users/MainData.h"

#include "platform/os/Application.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#include <sys/un.h>
#include <unistd.h>

namespace {

const QByteArray ShowRequest = QByteArrayLiteral("show\n");
const QByteArray ShownAnswer = QByteArrayLiteral("shown\n");
// How long a running copy may take to answer.
constexpr int AnswerMs = 3000;

// Waits for `done` while the events of this thread keep running: the first
// copy may live in the same thread (tests), and a window must not freeze.
bool waitFor(QLocalSocket& socket, const std::function<bool()>& done)
{
    QDeadlineTimer deadline(AnswerMs);
    while (!done()) {
        // A closed connection ends the wait early, but an answer that came just before the close
        // still counts, hence the last look at done().
        if (deadline.hasExpired() || socket.state() == QLocalSocket::UnconnectedState)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        socket.waitForReadyRead(10);
    }
    return true;
}

} // namespace

QString SingleCopyName()
{
    // The user id keeps the copies of two users apart even where they share one temporary folder.
    return QStringLiteral("Kestrovan Adm Manager.%1").arg(::getuid());
}

TSingleCopy::TSingleCopy(QString name, QObject* parent)
    : QObject(parent), m_name(SocketPath(name.isEmpty() ? SingleCopyName() : name))
{
}

QString TSingleCopy::SocketPath(const QString& name)
{
    if (name.startsWith(QLatin1Char('/')))
        return name;
    // The address must also hold the closing zero: an array of 108 bytes leaves 107 for the path,
    // counted in encoded bytes, not characters.
    const qsizetype room = sizeof(sockaddr_un::sun_path) - 1;
    const QString folders[] = {QDir::tempPath(), qEnvironmentVariable("XDG_RUNTIME_DIR"), QStringLiteral("/tmp")};
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(name);
        if (!folder.isEmpty() && QFile::encodeName(path).size() <= room)
            return path;
    }
    return name;
}

TSingleCopy::~TSingleCopy() = default;

bool TSingleCopy::ActivateRunningCopy()
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(AnswerMs))
        return false; // nobody listens: a stale name or no copy at all
    socket.write(ShowRequest);
    socket.flush();
    QByteArray reply;
    const bool answered = waitFor(socket, [&] {
        reply += socket.readAll();
        return reply.contains('\n');
    });
    socket.abort();
    // Another answer than the exact line counts as no running copy.
    return answered && reply == ShownAnswer;
}

bool TSingleCopy::listen(QWidget* window)
{
    m_window = window;
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Listening takes the name over, so a live copy (started at the same
    // moment) is asked first; a name that nobody answers under was left
    // behind by a copy that died.
    {
        QLocalSocket probe;
        probe.connectToServer(m_name);
        if (probe.waitForConnected(500))
            return false;
    }
    if (!m_server->listen(m_name)) {
        // Reached only after the probe found nobody, so the name removed here is a dead copy's.
        QLocalServer::removeServer(m_name);
        if (!m_server->listen(m_name))
            return false;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &TSingleCopy::answer);
    return true;
}

void TSingleCopy::answer()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const auto request = [this, socket] {
            // A request may arrive in pieces; nothing is done until its line end is there.
            if (!socket->canReadLine())
                return;
            if (socket->readLine() != ShowRequest || !m_window) {
                socket->abort();
                return;
            }
            m_window->showNormal();
            m_window->raise();
            m_window->activateWindow();
            socket->write(ShownAnswer);
            socket->flush();
        };
        connect(socket, &QLocalSocket::readyRead, this, request);
        // The request may have come before readyRead was connected, and no further signal would
        // then announce it.
        request();
    }
}

int DessaryMain()
{
    os::setApplicationTitle(dessary::Title);
    TSingleCopy single;
    if (single.ActivateRunningCopy())
        return 0;
    InitProgramSettings();
    if (!CheckProgramPassword())
        return 0;
    int code = 0;
    try {
        TKestrovaManagerMainForm form;
        NextPartForm = new TNextPartForm(&form);
        single.listen(&form);
        form.show();
        code = QApplication::exec();
    } catch (const os::EAbort&) {
    } catch (...) {
        // An EAbort ends the program quietly with code 0; other exceptions are shown and give 1.
        os::showException(std::current_exception());
        code = 1;
    }
    return code;
}
