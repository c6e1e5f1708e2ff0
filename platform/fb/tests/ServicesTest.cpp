#include "platform/fb/Fb.h"
#include "testsupport/FileModes.h"
#include "testsupport/FirebirdServer.h"
#include "testsupport/TempDatabase.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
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
    // and the file alone: while a program has it open the restore says so
    db.connect();
    try {
        services.restore(backup, restored, true);
        ADD_FAILURE() << "replaced a database in use";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().startsWith(
            QStringLiteral("Восстановление не выполнено: база данных \"%1\" открыта другой программой").arg(restored)))
            << e.message().toStdString();
    }
    tr.start();
    EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT NAME FROM T WHERE ID = 1")).toString(), QStringLiteral("Строка"));
    tr.commit();
    db.disconnect();
    // a missing source fails with the engine's message
    EXPECT_THROW(services.backup(tmp.dir() + QStringLiteral("/none.fdb"), backup), Error);
    EXPECT_TRUE(services.serverVersion().contains(QStringLiteral("Firebird 3")));
}

// A backup with a thousand rows in it, made by the service manager, and
// copies of it cut short. The service writes a backup in blocks, the last one
// filled up with zeros when the backup is smaller than its buffer: a copy cut
// inside that filling still holds everything, so "just before the end" means
// before the end of its data.
struct CutBackups
{
    QByteArray whole;
    qsizetype dataEnd = 0;

    explicit CutBackups(const testsupport::TempDatabase& tmp)
    {
        const QString file = tmp.dir() + QStringLiteral("/whole.fbk");
        Services({}).backup(tmp.path(), file);
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        whole = f.readAll();
        dataEnd = whole.size();
        while (dataEnd > 0 && whole.at(dataEnd - 1) == 0)
            --dataEnd;
    }
    // The cut points: inside the header, in the middle, a few bytes before the end.
    QList<qsizetype> points() const { return {100, dataEnd / 2, dataEnd - 3}; }
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
};

// A thousand rows, so that most of a backup is data.
const char* const kRowsScript =
    "CREATE TABLE T (ID INTEGER, NAME VARCHAR(60));"
    "INSERT INTO T SELECT FIRST 1000 R.RDB$RELATION_ID, 'строка ' || F.RDB$FIELD_NAME "
    "FROM RDB$RELATIONS R CROSS JOIN RDB$FIELDS F;";

// Standard input as a terminal's where nobody types: a pipe that stays open
// and empty until the guard ends (or a minute has passed, so that a restore
// that waits on it cannot hang the run for good).
class SilentConsole
{
public:
    SilentConsole()
    {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        m_saved = ::dup(STDIN_FILENO);
        ::dup2(fds[0], STDIN_FILENO);
        ::close(fds[0]);
        m_writer = fds[1];
        m_watch = std::thread([this] {
            std::unique_lock lock(m_mutex);
            if (!m_cv.wait_for(lock, std::chrono::minutes(1), [this] { return m_done; }))
                m_expired = true;
            ::close(m_writer);
        });
    }
    ~SilentConsole()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_cv.notify_all();
        m_watch.join();
        ::dup2(m_saved, STDIN_FILENO);
        ::close(m_saved);
    }
    bool expired()
    {
        std::lock_guard lock(m_mutex);
        return m_expired;
    }

private:
    int m_saved = -1;
    int m_writer = -1;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    bool m_expired = false;
    std::thread m_watch;
};

TEST(ServicesTest, ABackupCutShortIsRefusedAndLeavesNoDatabase)
{
    testsupport::TempDatabase tmp(QString::fromUtf8(kRowsScript));
    const CutBackups backups(tmp);
    const QString cut = tmp.dir() + QStringLiteral("/cut.fbk");
    const QString restored = tmp.dir() + QStringLiteral("/restored.fdb");
    SilentConsole console;
    Services services({});
    // The window restores a new database, the test restore of the automatic
    // archive replaces its own, with the progress lines asked for.
    bool replace = false;
    for (const qsizetype n : backups.points()) {
        SCOPED_TRACE(n);
        CutBackups::write(cut, backups.whole.left(n));
        QStringList lines;
        try {
            services.restore(cut, restored, replace, replace ? [&](const QString& line) { lines << line; }
                                                             : Services::Progress());
            ADD_FAILURE() << "a backup cut short restored";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Восстановление не завершено")))
                << e.message().toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(restored));
        replace = !replace;
    }
    EXPECT_FALSE(console.expired()) << "the restore waited on the standard input";

    // Cut inside the filling, the copy is whole and restores.
    CutBackups::write(cut, backups.whole.left(backups.dataEnd));
    services.restore(cut, restored, false);
    ConnectParams p = tmp.params();
    p.databaseName = restored;
    Database db(p);
    db.connect();
    Transaction tr(db);
    tr.start();
    EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 1000);
    tr.commit();
}

// Under a terminal, as a program started from one: the engine asks for the
// next volume of a backup cut short on the terminal, where nobody answers.
// The restore is refused all the same, says that the half-made database was
// removed, leaves no file, and the program's own descriptor 0 (a file of its
// own, its standard input having been closed) stays its own throughout.
TEST(ServicesTest, UnderATerminalABackupCutShortIsRefusedAndTheProgramsInputStaysItsOwn)
{
    testsupport::TempDatabase tmp(QString::fromUtf8(kRowsScript));
    const CutBackups backups(tmp);
    const QByteArray cut = QFile::encodeName(tmp.dir() + QStringLiteral("/cut.fbk"));
    const QByteArray restored = QFile::encodeName(tmp.dir() + QStringLiteral("/restored.fdb"));
    const QByteArray own = QFile::encodeName(tmp.dir() + QStringLiteral("/own.txt"));
    CutBackups::write(QFile::decodeName(cut), backups.whole.left(backups.dataEnd / 2));

    QByteArray program = KESTROVA_SIGNAL_CHILD;
    QByteArray mode = "--restore";
    char* argv[] = {program.data(), const_cast<char*>(restored.constData()), mode.data(),
                    const_cast<char*>(cut.constData()), const_cast<char*>(own.constData()), nullptr};
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    // Read what the child shows on the terminal; never type anything.
    QByteArray screen;
    const auto read = [&](int timeout) {
        pollfd p{terminal, POLLIN, 0};
        char buf[4096];
        ssize_t n = 0;
        while (::poll(&p, 1, timeout) > 0 && (n = ::read(terminal, buf, sizeof buf)) > 0)
            screen.append(buf, n);
    };
    int status = 0;
    bool ended = false;
    for (QDeadlineTimer deadline(60000); !ended && !deadline.hasExpired();) {
        read(100);
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    read(0);
    ::close(terminal);
    ASSERT_TRUE(ended) << "the restore waited on the terminal:\n" << screen.constData();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen.constData();
    EXPECT_TRUE(screen.contains("refused")) << screen.constData();
    EXPECT_TRUE(QString::fromUtf8(screen).contains(QStringLiteral(
        "Восстановление не завершено: резервная копия неполна или повреждена. Недостроенная база данных удалена.")))
        << screen.constData();
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(restored)));
    QFile ownFile(QFile::decodeName(own));
    ASSERT_TRUE(ownFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(ownFile.readAll(), "still mine\n");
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

// The engine writes a backup under the umask's rights: it gets the
// database's instead, owner-only, or the group's for a database its group
// shares, also over a backup that all could read.
TEST(ServicesTest, ABackupIsTheDatabasesUsersAloneWhateverTheUmask)
{
    const testsupport::UmaskGuard umask(022);
    testsupport::TempDatabase tmp(QStringLiteral("CREATE TABLE T (ID INTEGER); INSERT INTO T VALUES (1);"));
    const QString fresh = tmp.dir() + QStringLiteral("/fresh.fbk");
    const QString over = tmp.dir() + QStringLiteral("/over.fbk");
    QFile earlier(over);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.close();
    ASSERT_EQ(testsupport::fileMode(over), 0644);
    Services services({});
    for (const QString& backup : {fresh, over}) {
        services.backup(tmp.path(), backup);
        EXPECT_EQ(testsupport::fileMode(backup), 0600) << backup.toStdString();
        EXPECT_GT(QFileInfo(backup).size(), 0);
    }
    if (::geteuid() == 0 && ::getgid() != 100) {
        // A database of a group that shares it (here the group "users").
        ASSERT_EQ(::chown(QFile::encodeName(tmp.path()).constData(), uid_t(-1), 100), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0660), 0);
        const QString shared = tmp.dir() + QStringLiteral("/shared.fbk");
        services.backup(tmp.path(), shared);
        EXPECT_EQ(testsupport::fileMode(shared), 0660);
        EXPECT_EQ(QFileInfo(shared).groupId(), 100u);
    }
}

// The engine makes its files for the user's whole group whatever the umask:
// a database made or restored here is the user's alone.
TEST(ServicesTest, ADatabaseMadeOrRestoredIsTheUsersAloneWhateverTheUmask)
{
    const testsupport::UmaskGuard umask(022);
    testsupport::TempDatabase tmp(QStringLiteral("CREATE TABLE T (ID INTEGER);"));
    EXPECT_EQ(testsupport::fileMode(tmp.path()), 0600);
    const QString backup = tmp.dir() + QStringLiteral("/b.fbk");
    const QString restored = tmp.dir() + QStringLiteral("/restored.fdb");
    Services services({});
    services.backup(tmp.path(), backup);
    services.restore(backup, restored, false);
    EXPECT_EQ(testsupport::fileMode(restored), 0600);
}

// A backup names its shadows' files by absolute paths of its maker's choice:
// a restore, new or over a database, makes none of them.
TEST(ServicesTest, ARestoreMakesNoShadowTheBackupDefines)
{
    QTemporaryDir dir;
    const QString backup = dir.filePath(QStringLiteral("shadowed.fbk"));
    const QString shadow = dir.filePath(QStringLiteral("elsewhere/shadow.shd"));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("elsewhere")));
    testsupport::writeShadowedBackup(backup, shadow);
    const QString restored = dir.filePath(QStringLiteral("restored.fdb"));
    Services services({});
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "over a database" : "a new database");
        services.restore(backup, restored, replace);
        EXPECT_FALSE(QFileInfo::exists(shadow));
        ConnectParams p;
        p.databaseName = restored;
        Database db(p);
        db.connect();
        EXPECT_EQ(testsupport::shadowFileCount(db), 0);
        Transaction tr(db);
        tr.start();
        EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 1);
        tr.commit();
    }
}

// A backup's database runs none of its code before it has been looked at,
// and one that would run code reaching beyond itself is refused in words
// and removed: the other database of the computer stays as it was.
TEST(ServicesTest, ARestoreRefusesADatabaseWhoseCodeWouldReachOutside)
{
    testsupport::TempDatabase victim(QStringLiteral("CREATE TABLE VICTIM (ID INTEGER);"));
    QTemporaryDir dir;
    const QString backup = dir.filePath(QStringLiteral("crafted.fbk"));
    testsupport::writeBackupReachingOut(backup, victim.path());
    const int before = testsupport::victimRows(victim.path());
    const QString restored = dir.filePath(QStringLiteral("restored.fdb"));
    Services services({});
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "over a database" : "a new database");
        if (replace)
            Database::create({restored});
        try {
            services.restore(backup, restored, replace);
            ADD_FAILURE() << "restored";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("База данных из этой резервной копии не "
                                                               "восстановлена")))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("Восстановленный файл удалён.")));
            EXPECT_TRUE(e.message().contains(QStringLiteral("REACH_OUT"))) << e.message().toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(restored));
        EXPECT_EQ(testsupport::victimRows(victim.path()), before);
    }
}

// What a database may define and what it may not, each restored from a
// backup of its own.
TEST(ServicesTest, TheCodeADatabaseMayHoldIsTheSuitesOwnKind)
{
    struct Case
    {
        const char* name;
        const char* script;
        const char* found; // empty: restored
    };
    const Case cases[] = {
        {"a table trigger and a procedure of plain PSQL",
         "CREATE TRIGGER T_BI FOR T BEFORE INSERT AS BEGIN NEW.ID = COALESCE(NEW.ID, 0); END^\n"
         "CREATE PROCEDURE P (A INTEGER) RETURNS (B INTEGER) AS BEGIN B = A /* EXECUTE STATEMENT */; "
         "SUSPEND; END^\n",
         ""},
        {"a table trigger reaching another database",
         "CREATE TRIGGER T_BI FOR T BEFORE INSERT AS BEGIN EXECUTE STATEMENT 'DELETE FROM X' "
         "ON EXTERNAL DATA SOURCE '/elsewhere.fdb'; END^\n",
         "триггер T_BI содержит EXECUTE STATEMENT"},
        {"a procedure building its statement at run time",
         "CREATE PROCEDURE P AS DECLARE S VARCHAR(200); BEGIN S = 'EXECUTE BLOCK AS BEGIN END'; "
         "EXECUTE STATEMENT S; END^\n",
         "процедура P содержит EXECUTE STATEMENT"},
        {"a function running dynamic SQL",
         "CREATE FUNCTION F RETURNS INTEGER AS DECLARE R INTEGER; BEGIN "
         "EXECUTE STATEMENT 'SELECT 1 FROM RDB$DATABASE' INTO :R; RETURN R; END^\n",
         "функция F содержит EXECUTE STATEMENT"},
        {"a transaction trigger", "CREATE TRIGGER TX ON TRANSACTION START AS BEGIN END^\n",
         "триггер всей базы данных TX"},
        {"an external function",
         "DECLARE EXTERNAL FUNCTION LIBFUNC INTEGER RETURNS INTEGER BY VALUE ENTRY_POINT 'f' MODULE_NAME 'lib'^\n",
         "внешняя функция LIBFUNC"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDatabase source(QStringLiteral("CREATE TABLE T (ID INTEGER);"));
        source.runScript(QStringLiteral("SET TERM ^ ;\n") + QString::fromUtf8(c.script) +
                         QStringLiteral("SET TERM ; ^\n"));
        const QString backup = dir.filePath(QStringLiteral("case.fbk"));
        const QString restored = dir.filePath(QStringLiteral("case.fdb"));
        QFile::remove(backup);
        Services({}).backup(source.path(), backup);
        const QString found = QString::fromUtf8(c.found);
        try {
            Services({}).restore(backup, restored, false);
            EXPECT_TRUE(found.isEmpty()) << "restored";
            EXPECT_TRUE(QFile::remove(restored));
        } catch (const Error& e) {
            EXPECT_FALSE(found.isEmpty()) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(found)) << e.message().toStdString();
            EXPECT_FALSE(QFileInfo::exists(restored));
        }
    }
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

TEST_F(ServerTest, ABackupCutShortIsRefusedThroughTheServerAndTheHalfMadeDatabaseGoes)
{
    testsupport::TempDatabase tmp(QString::fromUtf8(kRowsScript));
    const CutBackups backups(tmp);
    const QString cut = dir.filePath(QStringLiteral("cut.fbk"));
    const QString restored = dir.filePath(QStringLiteral("restored.fdb"));
    CutBackups::write(cut, backups.whole.left(backups.dataEnd / 2));
    Services services({s_server->host(), QStringLiteral("SYSDBA"), s_server->sysdbaPassword()});
    EXPECT_THROW(services.restore(cut, restored, true), Error);
    EXPECT_FALSE(QFileInfo::exists(restored));
}

TEST_F(ServerTest, ARestoreThroughTheServerMakesNoShadowTheBackupDefines)
{
    const QString backup = dir.filePath(QStringLiteral("shadowed.fbk"));
    const QString shadow = dir.filePath(QStringLiteral("shadow.shd"));
    testsupport::writeShadowedBackup(backup, shadow);
    const QString restored = dir.filePath(QStringLiteral("restored.fdb"));
    Services services({s_server->host(), QStringLiteral("SYSDBA"), s_server->sysdbaPassword()});
    services.restore(backup, restored, false);
    EXPECT_FALSE(QFileInfo::exists(shadow));
    Database db(s_server->params(restored));
    db.connect();
    EXPECT_EQ(testsupport::shadowFileCount(db), 0);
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
