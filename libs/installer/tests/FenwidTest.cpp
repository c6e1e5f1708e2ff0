// libfenwid.so as an installer uses it: loaded with dlopen, strings in CP1251.
#include "cipher/Crypt.h"
#include "platform/os/Cp1251.h"
#include "platform/os/SiteSecrets.h"
#include "testsupport/EnvGuard.h"
#include "testsupport/FirebirdRoot.h"
#include "testsupport/FirebirdServer.h"
#include "testsupport/TempDatabase.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using testsupport::EnvGuard;

namespace {

using OneArg = const char* (*)(const char*);
using TwoArgs = const char* (*)(const char*, const char*);
using ThreeArgs = const char* (*)(const char*, const char*, const char*);

struct Fenwid
{
    Fenwid()
    {
        library = dlopen(FENWID_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return;
        CheckUserPassword = reinterpret_cast<TwoArgs>(dlsym(library, "CheckUserPassword"));
        TryConnectToDB = reinterpret_cast<ThreeArgs>(dlsym(library, "TryConnectToDB"));
        Mizzel = reinterpret_cast<OneArg>(dlsym(library, "Mizzel"));
    }
    bool loaded() const { return CheckUserPassword && TryConnectToDB && Mizzel; }

    void* library = nullptr;
    TwoArgs CheckUserPassword = nullptr;
    ThreeArgs TryConnectToDB = nullptr;
    OneArg Mizzel = nullptr;
};

Fenwid& fenwid()
{
    static Fenwid f;
    return f;
}

QString text(const char* result)
{
    return result ? os::fromCp1251(QByteArrayView(result)) : QStringLiteral("<null pointer>");
}

QString decipher(const QString& value)
{
    return SimpleDecryptString(value, CryptProgramKey(), QString::fromLatin1(CryptHeaderTag));
}

// A loopback port where nothing listens: "no server running".
int deadPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(s);
    return ntohs(addr.sin_port);
}

const QString WrongPassword = QStringLiteral("Неверный пароль.\r\rОригинальное сообщение:\r\r");
const QString NotRunning = QStringLiteral("Firebird должен быть запущен.\r\rОригинальное сообщение:\r\r");
const QString Heading = QStringLiteral("Оригинальное сообщение:\r\r");

// The heading, then the engine's own (non-empty) message.
void expectFailure(const QString& result, const QString& start)
{
    EXPECT_TRUE(result.startsWith(start)) << result.toStdString();
    EXPECT_GT(result.size(), start.size()) << result.toStdString();
}

// One export in a child process, whose Firebird client reads `root`: that is
// how the local server's port is chosen for the password check.
QString probe(const QProcessEnvironment& env, const QStringList& args)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(FENWID_PROBE), QStringList{QStringLiteral(FENWID_LIBRARY)} + args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<probe failed: %1>").arg(QString::fromLocal8Bit(p.readAllStandardError()));
    return os::fromCp1251(p.readAllStandardOutput());
}

} // namespace

TEST(Fenwid, ExportsOnlyItsThreeFunctions)
{
    ASSERT_TRUE(fenwid().loaded()) << dlerror();
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                    QStringLiteral(FENWID_LIBRARY)});
    ASSERT_TRUE(nm.waitForFinished(30000));
    QStringList functions;
    for (const QByteArray& line : nm.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 3 && (parts[1] == "T" || parts[1] == "W"))
            functions << QString::fromLatin1(parts[2]);
    }
    functions.sort();
    EXPECT_EQ(functions, (QStringList{"CheckUserPassword", "Mizzel", "TryConnectToDB"}));
}

TEST(Fenwid, MizzelEnciphersForTheIniFile)
{
    ASSERT_TRUE(fenwid().loaded());
    const QByteArray cyrillic = os::toCp1251(u"Пароль = \"1\"");
    for (int i = 0; i < 20; ++i) {
        const QString result = text(fenwid().Mizzel(cyrillic.constData()));
        ASSERT_TRUE(result.startsWith(QStringLiteral("<|-"))) << result.toStdString();
        ASSERT_FALSE(result.contains(u'=') || result.contains(u'"')) << result.toStdString();
        ASSERT_EQ(decipher(result), QStringLiteral("Пароль = \"1\""));
    }
    EXPECT_EQ(decipher(text(fenwid().Mizzel(nullptr))), QString());
    EXPECT_EQ(decipher(text(fenwid().Mizzel(""))), QString());

    // A text with no clean enciphered form ends with an error, not a hang.
    const QByteArray longText(5000, 'x');
    EXPECT_EQ(text(fenwid().Mizzel(longText.constData())),
              QStringLiteral("Не удалось зашифровать строку: текст слишком длинный."));
}

TEST(Fenwid, ResultsAreKeptPerExport)
{
    ASSERT_TRUE(fenwid().loaded());
    const char* enciphered = fenwid().Mizzel("secret");
    const QByteArray copy(enciphered);
    const char* failure = fenwid().TryConnectToDB("/nonexistent/kestrova/x.fdb", nullptr, nullptr);
    EXPECT_FALSE(QByteArray(failure).isEmpty());
    EXPECT_EQ(QByteArray(enciphered), copy) << "another export leaves the result alone";
}

TEST(Fenwid, TryConnectToDBEmbedded)
{
    ASSERT_TRUE(fenwid().loaded());
    testsupport::TempDatabase db;
    const QByteArray path = db.path().toLocal8Bit();
    EXPECT_EQ(text(fenwid().TryConnectToDB(path.constData(), "SYSDBA", "any")), QString());
    EXPECT_EQ(text(fenwid().TryConnectToDB(path.constData(), nullptr, nullptr)), QString());
    EXPECT_EQ(text(fenwid().TryConnectToDB(path.constData(), "SYSDBA", "")), QString());

    // A missing file has no text of its own: the heading and the engine's message.
    QTemporaryDir dir;
    const QByteArray missing = dir.filePath(QStringLiteral("missing.fdb")).toLocal8Bit();
    expectFailure(text(fenwid().TryConnectToDB(missing.constData(), nullptr, nullptr)), Heading);
    expectFailure(text(fenwid().TryConnectToDB(nullptr, nullptr, nullptr)), Heading);
}

TEST(Fenwid, AgainstThePrivateServer)
{
    ASSERT_TRUE(fenwid().loaded());
    const QString password = QStringLiteral("s3cret");
    testsupport::FirebirdServer server(password);
    ASSERT_NO_THROW(server.start());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.fdb"));
    fb::Database::create(server.params(path));
    const QByteArray name = server.databaseName(path).toLocal8Bit();

    // TryConnectToDB in this process.
    EXPECT_EQ(text(fenwid().TryConnectToDB(name.constData(), "SYSDBA", "s3cret")), QString());
    expectFailure(text(fenwid().TryConnectToDB(name.constData(), "SYSDBA", "wrong")), WrongPassword);
    // An empty password is used as it is.
    expectFailure(text(fenwid().TryConnectToDB(name.constData(), "SYSDBA", "")), WrongPassword);
    {
        // Null pointers: SYSDBA and the default password of the shared setting.
        EnvGuard setting(os::SiteSecrets::SysdbaPasswordVariable, password.toUtf8());
        EXPECT_EQ(text(fenwid().TryConnectToDB(name.constData(), nullptr, nullptr)), QString());
    }
    {
        EnvGuard setting(os::SiteSecrets::SysdbaPasswordVariable, QByteArray());
        expectFailure(text(fenwid().TryConnectToDB(name.constData(), nullptr, nullptr)), WrongPassword);
    }
    const QByteArray noServer = QStringLiteral("127.0.0.1/%1:%2").arg(deadPort()).arg(path).toLocal8Bit();
    expectFailure(text(fenwid().TryConnectToDB(noServer.constData(), "SYSDBA", "s3cret")), NotRunning);
    // An unknown host is not a stopped server: the engine's message says what is wrong.
    const QByteArray noHost = QStringLiteral("no-such-host.invalid:%1").arg(path).toLocal8Bit();
    expectFailure(text(fenwid().TryConnectToDB(noHost.constData(), "SYSDBA", "s3cret")), Heading);

    // CheckUserPassword asks the local server; a child's client finds it on
    // the private server's port.
    testsupport::FirebirdRoot client({QStringLiteral("RemoteServicePort = %1").arg(server.port())});
    QProcessEnvironment env = client.environment();
    env.remove(QString::fromLatin1(os::SiteSecrets::SysdbaPasswordVariable));
    EXPECT_EQ(probe(env, {"CheckUserPassword", "SYSDBA", "s3cret"}), QString());
    expectFailure(probe(env, {"CheckUserPassword", "SYSDBA", "wrong"}), WrongPassword);
    expectFailure(probe(env, {"CheckUserPassword", "@null", "@null"}), WrongPassword);
    env.insert(QString::fromLatin1(os::SiteSecrets::SysdbaPasswordVariable), password);
    EXPECT_EQ(probe(env, {"CheckUserPassword", "@null", "@null"}), QString());

    testsupport::FirebirdRoot noServerClient({QStringLiteral("RemoteServicePort = %1").arg(deadPort())});
    expectFailure(probe(noServerClient.environment(), {"CheckUserPassword", "SYSDBA", "s3cret"}), NotRunning);
}

TEST(Fenwid, MissingClientLibraryGivesOnlyTheHeadingAndTheMessage)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KESTROVA_FBCLIENT"), QStringLiteral("/nonexistent/libfbclient.so.2"));
    const QString result = probe(env, {"TryConnectToDB", "/tmp/x.fdb", "@null", "@null"});
    expectFailure(result, Heading);
    EXPECT_TRUE(result.contains(QStringLiteral("libfbclient"))) << result.toStdString();
}
