#pragma once

#include "FirebirdRoot.h"
#include "platform/fb/Database.h"

#include <QProcess>
#include <QString>

#include <memory>

namespace testsupport {

// A private Firebird server for tests that need real password checks (the
// embedded engine accepts any password): its own root and security database
// (made from the system's security.sql, SYSDBA with the given password),
// listening on a free loopback port, in a UTF-8 locale. start() takes about two seconds; the
// server stops with the object (and with the test process, should it die).
//
//   testsupport::FirebirdServer server("s3cret");
//   server.start();
//   fb::ConnectParams p = server.params(dir + "/x.fdb");
class FirebirdServer
{
public:
    explicit FirebirdServer(const QString& sysdbaPassword = QStringLiteral("masterkey"));
    ~FirebirdServer();
    FirebirdServer(const FirebirdServer&) = delete;
    FirebirdServer& operator=(const FirebirdServer&) = delete;

    // Throws std::runtime_error with the reason when the server cannot start
    // (no server program installed, security database not made, no answer).
    void start();
    void stop();
    // The port of start()'s first attempt instead of a free one (tests of
    // the retry: a taken port makes it go on with another).
    void setFirstPort(int port) { m_firstPort = port; }
    bool isRunning() const;

    int port() const { return m_port; }
    // "127.0.0.1/<port>": the host part of database and service names.
    QString host() const;
    // "127.0.0.1/<port>:<path>"
    QString databaseName(const QString& path) const;
    // Connect parameters as SYSDBA with the current password.
    fb::ConnectParams params(const QString& path) const;
    QString sysdbaPassword() const { return m_password; }
    // Changes SYSDBA's password on the running server.
    void setSysdbaPassword(const QString& password);

    // The server program of the installed Firebird, or empty.
    static QString serverProgram();

private:
    QString m_password;
    int m_port = 0;
    int m_firstPort = 0;
    std::unique_ptr<FirebirdRoot> m_root;
    std::unique_ptr<QProcess> m_process;
};

} // namespace testsupport
