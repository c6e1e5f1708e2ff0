/*
 * Runs a real Firebird server as a child process and builds the connection details that reach it.
 * start() makes up to five attempts, each with a port, a fresh FirebirdRoot and a security
 * database made by a separate tool, and then polls /proc until that very process listens. Only a
 * success moves the root and the process into the members that isRunning() and stop() work on. The
 * port and password kept here feed host(), params() and setSysdbaPassword(), so those are of use
 * only after start().
 */
#include "FirebirdServer.h"

#include "platform/fb/Services.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testsupport {
namespace {

// Binding to port 0 lets the kernel pick a free port, which getsockname() then reads back. The
// socket is closed before returning, so the port is no longer held; 0 means that none could be
// found.
int freeLoopbackPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0
        && ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(s);
    return port;
}

// Whether the process itself listens on the loopback port: a connection
// that succeeds might reach another program that had the port first.
bool listensOn(qint64 pid, int port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    // The kernel's table holds address and port in hex, the address in the byte order of a
    // little-endian machine: port 3050 gives 0100007F:0BEA. Padding to four digits matters, as the
    // whole text is compared.
    const QByteArray local = QByteArrayLiteral("0100007F:") + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    QSet<QByteArray> sockets;
    table.readLine(); // the heading
    while (!table.atEnd()) {
        const QList<QByteArray> f = table.readLine().simplified().split(' ');
        // sl local_address rem_address st ... inode (the tenth field)
        if (f.size() > 9 && f[1] == local && f[3] == "0A")
            sockets.insert("socket:[" + f[9] + ']');
    }
    if (sockets.isEmpty())
        return false;
    // Matching the inodes of listening sockets against the process's own open descriptors ties the
    // port to this pid. QDir::System is needed because socket links lead to no real file, and Qt
    // would otherwise leave them out.
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        // readlink() adds no terminating zero; the zeroed buffer and the byte held back supply it.
        char target[64] = {};
        const QByteArray link = QFile::encodeName(fds.filePath(fd));
        if (::readlink(link.constData(), target, sizeof target - 1) > 0 && sockets.contains(QByteArray(target)))
            return true;
    }
    return false;
}

QString runTool(const QStringList& args, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(KESTROVA_FB_SECDB_TOOL), args);
    // Also false when the tool could not be started at all, so that case returns this same
    // message.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return QStringLiteral("security database tool did not finish");
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString::fromLocal8Bit(p.readAll());
    return {};
}

} // namespace

FirebirdServer::FirebirdServer(const QString& sysdbaPassword)
    : m_password(sysdbaPassword)
{
}

FirebirdServer::~FirebirdServer()
{
    stop();
}

QString FirebirdServer::serverProgram()
{
    // A set variable wins and is returned without the check for an executable that the fixed paths
    // get.
    const QString env = qEnvironmentVariable("KESTROVA_FB_SERVER");
    if (!env.isEmpty())
        return env;
    for (const char* p : {"/usr/sbin/firebird", "/usr/lib/x86_64-linux-gnu/firebird/3.0/bin/firebird",
                          "/opt/firebird/bin/firebird"}) {
        if (QFileInfo(QString::fromLatin1(p)).isExecutable())
            return QString::fromLatin1(p);
    }
    return {};
}

void FirebirdServer::start()
{
    if (isRunning())
        return;
    const QString program = serverProgram();
    if (program.isEmpty())
        throw std::runtime_error("no Firebird server program installed (firebird3.0-server)");
    QString lastError;
    for (int attempt = 0; attempt < 5; ++attempt) {
        // A port found free may be taken by a parallel test before the server
        // binds it: then this attempt fails and the next takes another port.
        m_port = attempt == 0 && m_firstPort > 0 ? m_firstPort : freeLoopbackPort();
        m_root.reset(); // a fresh root for every attempt
        // Kept local until the server listens. Being declared before the process, it is destroyed
        // after it, so the folder outlives the server when an attempt fails.
        auto root = std::make_unique<FirebirdRoot>(QStringList{
            QStringLiteral("RemoteServicePort = %1").arg(m_port),
            QStringLiteral("RemoteBindAddress = 127.0.0.1"),
            QStringLiteral("SecurityDatabase = $(root)/security3.fdb"),
            QStringLiteral("AuthServer = Srp"),
            QStringLiteral("UserManager = Srp"),
            QStringLiteral("WireCrypt = Enabled"),
            QStringLiteral("ServerMode = Super"),
            QStringLiteral("IpcName = kestrova_test_%1_%2").arg(::getpid()).arg(m_port),
        });
        const QString security = root->path() + QStringLiteral("/security3.fdb");
        // The database must exist before the server starts, as the SecurityDatabase setting names
        // it. A failure here ends start() at once; only the steps after it lead to another
        // attempt.
        const QString toolError = runTool({security, m_password}, root->environment());
        if (!toolError.isEmpty())
            throw std::runtime_error("cannot make the private security database: "
                                     + toolError.toStdString());
        QProcessEnvironment env = root->environment();
        // A server in a UTF-8 locale, as servers run today: user names and
        // passwords must reach it intact all the same.
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        // No input, as for a server the system starts: a restore that runs out
        // of backup asks on it for the next volume and would wait for good.
        process->setStandardInputFile(QProcess::nullDevice());
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(root->path() + QStringLiteral("/server.log"));
        // The server goes with the test process, even when that one crashes.
        process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        process->start(program, {});
        if (!process->waitForStarted(10000)) {
            lastError = process->errorString();
            continue;
        }
        QDeadlineTimer deadline(15000);
        bool up = false;
        while (!deadline.hasExpired() && process->state() == QProcess::Running) {
            if (listensOn(process->processId(), m_port)) {
                up = true;
                break;
            }
            process->waitForFinished(50); // also notices a server that gave up
        }
        if (up) {
            m_root = std::move(root);
            m_process = std::move(process);
            return;
        }
        // Reached when the 15 seconds ran out or the server ended by itself, for example because
        // its port was taken.
        lastError = QStringLiteral("the server did not listen on port %1").arg(m_port);
        process->terminate();
        if (!process->waitForFinished(5000))
            process->kill();
        process->waitForFinished();
    }
    throw std::runtime_error("cannot start a private Firebird server: " + lastError.toStdString());
}

// The process has to end before m_root is reset, because that removes the folder holding its
// security database, log and lock files. Calling this again, or without a start, does nothing.
void FirebirdServer::stop()
{
    if (m_process) {
        if (m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            if (!m_process->waitForFinished(10000)) {
                m_process->kill();
                m_process->waitForFinished(5000);
            }
        }
        m_process.reset();
    }
    m_root.reset();
}

bool FirebirdServer::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

QString FirebirdServer::host() const
{
    return QStringLiteral("127.0.0.1/%1").arg(m_port);
}

QString FirebirdServer::databaseName(const QString& path) const
{
    return host() + QLatin1Char(':') + path;
}

fb::ConnectParams FirebirdServer::params(const QString& path) const
{
    fb::ConnectParams p;
    p.databaseName = databaseName(path);
    p.user = QStringLiteral("SYSDBA");
    p.password = m_password;
    return p;
}

void FirebirdServer::setSysdbaPassword(const QString& password)
{
    // Logs in with the old password. m_password follows only after the change, so if the call
    // throws, params() still gives the old one.
    fb::Services services({host(), QStringLiteral("SYSDBA"), m_password});
    services.modifyUserPassword(QStringLiteral("SYSDBA"), password);
    m_password = password;
}

} // namespace testsupport
