#include "platform/fb/Fb.h"
#include "testsupport/FirebirdServer.h"
#include "testsupport/TempDatabase.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace fb;

namespace {

TEST(ServicesTest, BackupAndRestoreThroughTheEmbeddedServiceManager)
{
    testsupport::TempDatabase tmp(QStringLiteral(
        "CREATE TABLE T (ID INTEGER, NAME VARCHAR(20)); INSERT INTO T VALUES (1, 'Строка');"));
    const QString backup = tmp.dir() + QStringLiteral("/copy.fbk");
    const QString restored = tmp.dir() + QStringLiteral("/restored.fdb");

    Services services({});
    QStringList lines;
    services.backup(tmp.path(), backup, [&](const QString& line) { lines << line; });
    EXPECT_GT(QFileInfo(backup).size(), 0);
    EXPECT_GT(lines.size(), 5);
    EXPECT_TRUE(lines.join('\n').contains(QStringLiteral("closing file"), Qt::CaseInsensitive))
        << lines.join('\n').toStdString();

    lines.clear();
    services.restore(backup, restored, false, [&](const QString& line) { lines << line; });
    EXPECT_FALSE(lines.isEmpty());
    ConnectParams p = tmp.params();
    p.databaseName = restored;
    Database db(p);
    db.connect();
    Transaction tr(db);
    tr.start();
    EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT NAME FROM T WHERE ID = 1")).toString(),
              QStringLiteral("Строка"));
    tr.commit();
    db.disconnect();

    // restoring over an existing database needs the replace option
    EXPECT_THROW(services.restore(backup, restored, false), Error);
    EXPECT_NO_THROW(services.restore(backup, restored, true));
    // a missing source fails with the engine's message
    EXPECT_THROW(services.backup(tmp.dir() + QStringLiteral("/none.fdb"), backup), Error);
    EXPECT_TRUE(services.serverVersion().contains(QStringLiteral("Firebird 3")));
}

TEST(EventsTest, PostedEventReachesTheListenerAfterCommit)
{
    testsupport::TempDatabase tmp;
    auto db = tmp.connect();
    EventListener listener(*db, {QStringLiteral("SHUTDOWN"), QStringLiteral("OTHER")});
    QStringList seen;
    QObject::connect(&listener, &EventListener::eventPosted,
                     [&](const QString& name, int count) { seen << QStringLiteral("%1:%2").arg(name).arg(count); });
    listener.start();

    auto poster = tmp.connect();
    Transaction tr(*poster);
    tr.start();
    tr.execute(QStringLiteral("EXECUTE BLOCK AS BEGIN POST_EVENT 'SHUTDOWN'; END"));
    const auto waitFor = [&](int n, int ms = 10000) {
        QDeadlineTimer deadline(ms);
        while (seen.size() < n && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    };
    waitFor(1, 1000);
    EXPECT_TRUE(seen.isEmpty()); // not before the commit
    tr.commit();
    waitFor(1);
    EXPECT_EQ(seen, QStringList{QStringLiteral("SHUTDOWN:1")});

    // listening goes on after a delivery
    tr.start();
    tr.execute(QStringLiteral("EXECUTE BLOCK AS BEGIN POST_EVENT 'OTHER'; END"));
    tr.commit();
    waitFor(2);
    EXPECT_EQ(seen.value(1), QStringLiteral("OTHER:1"));
    listener.stop();
}

// One private server for the tests of this group: starting one takes seconds.
class ServerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_server = new testsupport::FirebirdServer(QStringLiteral("first-pw"));
        s_server->start();
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    static testsupport::FirebirdServer* s_server;
    QTemporaryDir dir;
};
testsupport::FirebirdServer* ServerTest::s_server = nullptr;

TEST_F(ServerTest, WrongPasswordIsRefusedAndPasswordChangesTakeEffect)
{
    const QString path = dir.filePath(QStringLiteral("srv.fdb"));
    Database::create(s_server->params(path));
    {
        Database db(s_server->params(path));
        db.connect();
        EXPECT_EQ(db.attachedUserCount(), 1);
    }

    ConnectParams wrong = s_server->params(path);
    wrong.password = QStringLiteral("not-the-password");
    Database refused(wrong);
    try {
        refused.connect();
        FAIL() << "a wrong password was accepted";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::LoginFailure);
        EXPECT_TRUE(e.hasStatusCode(status::LoginFailed));
    }
    EXPECT_FALSE(refused.isConnected());

    s_server->setSysdbaPassword(QStringLiteral("second-pw"));
    ConnectParams stale = s_server->params(path);
    stale.password = QStringLiteral("first-pw");
    EXPECT_THROW(Database(stale).connect(), Error);
    Database fresh(s_server->params(path));
    EXPECT_NO_THROW(fresh.connect());

    Services services({s_server->host(), QStringLiteral("SYSDBA"), QStringLiteral("second-pw")});
    const ServerProperties props = services.serverProperties();
    EXPECT_TRUE(props.version.contains(QStringLiteral("Firebird 3")));
    EXPECT_GE(props.attachments, 1);
    Services badLogin({s_server->host(), QStringLiteral("SYSDBA"), QStringLiteral("wrong")});
    EXPECT_THROW(badLogin.attach(), Error);
}

TEST_F(ServerTest, CyrillicPasswordIsSetAndUsedOnAServerInAUtf8Locale)
{
    const QString path = dir.filePath(QStringLiteral("cyr.fdb"));
    Database::create(s_server->params(path));
    s_server->setSysdbaPassword(QStringLiteral("Пароль-ё"));
    Database db(s_server->params(path));
    EXPECT_NO_THROW(db.connect());
    EXPECT_NO_THROW(Services({s_server->host(), QStringLiteral("SYSDBA"), QStringLiteral("Пароль-ё")}).attach());

    ConnectParams other = s_server->params(path);
    other.password = QStringLiteral("Пароль-е"); // one letter apart
    EXPECT_THROW(Database(other).connect(), Error);
}

TEST_F(ServerTest, APasswordNoLoginCouldCarryIsRefusedBeforeTheServerKeepsIt)
{
    const QString longest = QString(127, QChar(u'ж')) + u'a'; // 255 bytes in UTF-8
    const QString tooLong = QString(128, QChar(u'ж'));        // 256 bytes, 128 characters
    ASSERT_TRUE(passwordFits(longest));
    ASSERT_FALSE(passwordFits(tooLong));

    const QString before = s_server->params({}).password;
    Services services({s_server->host(), QStringLiteral("SYSDBA"), before});
    try {
        services.modifyUserPassword(QStringLiteral("SYSDBA"), tooLong);
        FAIL() << "a password of 256 bytes was sent";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::Usage);
    }
    EXPECT_THROW(services.addUser(QStringLiteral("LONGPW"), tooLong), Error);
    EXPECT_NO_THROW(Services({s_server->host(), QStringLiteral("SYSDBA"), before}).attach())
        << "the old password still logs in";

    s_server->setSysdbaPassword(longest);
    EXPECT_NO_THROW(Services({s_server->host(), QStringLiteral("SYSDBA"), longest}).attach());
}

TEST_F(ServerTest, LostConnectionRunsTheHandlerAndMarksTheDatabaseClosed)
{
    const QString path = dir.filePath(QStringLiteral("lost.fdb"));
    Database::create(s_server->params(path));
    Database db(s_server->params(path));
    db.connect();
    int lost = 0;
    db.setLostConnectHandler([&](Database& d, const Error& e) {
        ++lost;
        EXPECT_FALSE(d.isConnected());
        EXPECT_TRUE(e.isLostConnection());
    });
    Transaction tr(db);
    tr.start();
    // the attachment is cut from another one, as a server shutdown would
    {
        Database admin(s_server->params(path));
        admin.connect();
        Transaction t(admin);
        t.start();
        t.execute(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                 "AND MON$SYSTEM_FLAG = 0"));
        t.commit();
    }
    try {
        tr.execute(QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
        FAIL() << "the cut attachment still answered";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::LostConnection) << e.what();
    }
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(db.isConnected());
    EXPECT_FALSE(tr.isActive());
    db.connect(); // and it can connect again
    EXPECT_TRUE(db.isConnected());
}

TEST(FirebirdServerTest, APortTakenBeforeTheServerBindsItMakesItTryAnother)
{
    // Someone else listens on the port the first attempt takes.
    const int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); // not inherited by the server
    ASSERT_GE(taken, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(taken, 4), 0);
    ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const int port = ntohs(addr.sin_port);

    testsupport::FirebirdServer server(QStringLiteral("retry-pw"));
    server.setFirstPort(port);
    server.start();
    EXPECT_NE(server.port(), port);
    EXPECT_NO_THROW(Services({server.host(), QStringLiteral("SYSDBA"), QStringLiteral("retry-pw")}).attach());
    ::close(taken);
}

} // namespace
