/*
 * Follows a connection from the settings file to an open database: finding the ini file, reading
 * name, user and password from it, applying the command line switches, connecting with a retry
 * question, and refusing versions that are too old. Error texts are checked from hand-made status
 * codes and again from real engine failures. Scripted prompts answer the message boxes and record
 * them, so a test can check both the wording and how often the user was asked. The later tests
 * need more than one process: a second program holding the file, a private server, or a child that
 * is sent a signal.
 */
#include "testing/db/FBConnect.h"

#include "cipher/Crypt.h"
#include "common/WaitDialog.h"
#include "common/mFuncs.h"
#include "platform/os/SiteSecrets.h"
#include "testsupport/EnvGuard.h"
#include "testsupport/FirebirdRoot.h"
#include "testsupport/FirebirdServer.h"
#include "testsupport/ScriptedPrompts.h"
#include "testsupport/TempDatabase.h"

#include "platform/fb/Database.h"
#include "platform/fb/Error.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using os::ModalResult;

// The ASSERT needs a void function and leaves only this helper, so the calling test runs on after
// a failed open. Opening with WriteOnly cuts the old content, which lets a test rewrite the same
// ini file for each case.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(content);
}

// Only the status codes and the database name vary here. The kind, the engine text and -902 are
// the same in every call, so they cannot account for a difference between two table rows.
QString errorText(const QList<int>& codes, const QString& dbName)
{
    return GetConnectErrorText(fb::Error(fb::Error::Kind::Other, QStringLiteral("engine text"), -902, codes), dbName);
}

// The connect failure of a database name, as the engine reports it.
QString failureText(const QString& dbName, const QString& password = {})
{
    fb::Database db;
    db.setDatabaseName(dbName);
    db.setPassword(password);
    try {
        db.connect();
    } catch (const fb::Error& e) {
        return GetConnectErrorText(e, dbName);
    }
    // An unexpected connection is recorded without stopping the test; the empty text returned next
    // then fails the caller's comparison too.
    ADD_FAILURE() << "connected to " << dbName.toStdString();
    return {};
}

} // namespace

TEST(FBConnect, SplitDBName)
{
    const struct {
        const char* name;
        const char* server;
        const char* path;
    } cases[] = {
        {"C:\\base\\x.fdb", "", "C:\\base\\x.fdb"},
        {"srv:C:\\base\\x.fdb", "srv", "C:\\base\\x.fdb"},
        {"srv:/data/x.fdb", "srv", "/data/x.fdb"},
        {"127.0.0.1/3051:/data/x.fdb", "127.0.0.1/3051", "/data/x.fdb"},
        {"/var/lib/x.fdb", "", "/var/lib/x.fdb"},
        {"/var/lib/a:b.fdb", "", "/var/lib/a:b.fdb"},
        {"x.fdb", "", "x.fdb"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        // Both outputs start with junk, so the cases that expect an empty server or path prove
        // that the function overwrites what was there.
        QString server = QStringLiteral("junk"), path = QStringLiteral("junk");
        SplitDBName(QString::fromLatin1(c.name), server, path);
        EXPECT_EQ(server, QString::fromLatin1(c.server)) << c.name;
        EXPECT_EQ(path, QString::fromLatin1(c.path)) << c.name;
    }
    // The space after the closing quote belongs to the host part, so a message built without a
    // host has no gap. It also explains the space before the full stop in some expected texts
    // further down.
    EXPECT_EQ(QuoteHostName(QStringLiteral("srv")), QStringLiteral("\"srv\" "));
    EXPECT_EQ(QuoteHostName(QString()), QString());
}

// The files appear one at a time because each expectation depends on which exist: none, then only
// the upper one, then both.
TEST(FBConnect, SettingsBesideTheProgramBeforeOneFolderUp)
{
    QTemporaryDir root;
    const QString program = root.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(program));

    EXPECT_EQ(GetIniFileName(program), program + QStringLiteral("/Orrery.ini")); // neither: beside, though missing
    writeFile(root.filePath(QStringLiteral("Orrery.ini")), "[Common]\r\n");
    EXPECT_EQ(GetIniFileName(program), root.filePath(QStringLiteral("Orrery.ini")));
    writeFile(program + QStringLiteral("/Orrery.ini"), "[Common]\r\n");
    // The folder is passed with a trailing slash here, and the result must still hold a single
    // one.
    EXPECT_EQ(GetIniFileName(program + u'/'), program + QStringLiteral("/Orrery.ini"));
}

TEST(FBConnect, LoadConnectParams)
{
    // Clears the variable first, so that a password set on the machine running the tests cannot
    // replace the built-in one that the last two cases expect.
    testsupport::EnvGuard sysdba(os::SiteSecrets::SysdbaPasswordVariable, QByteArray());
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Orrery.ini"));
    const QByteArray crypted = SimpleEncryptText(QStringLiteral("тайна 1"), CryptProgramKey(),
                                                 QString::fromLatin1(CryptHeaderTag)).toLatin1();
    // CryptedPassword wins over Password, and text in it that was not enciphered is taken as it
    // stands. An empty User or Password counts the same as a missing one and gives the default,
    // while a missing DBName leaves the name empty.
    const struct {
        QByteArray content;
        const char16_t* db;
        const char16_t* user;
        const char16_t* password;
    } cases[] = {
        {"[Common]\r\nDBName=srv:C:\\base\\Orrery.fdb\r\nUser=teacher\r\nPassword=plain\r\n",
         u"srv:C:\\base\\Orrery.fdb", u"teacher", u"plain"},
        {"[Common]\r\nDBName=/db/o.fdb\r\nCryptedPassword=" + crypted + "\r\nPassword=ignored\r\n",
         u"/db/o.fdb", u"SYSDBA", u"тайна 1"},
        {"[Common]\r\nCryptedPassword=not enciphered\r\n", u"", u"SYSDBA", u"not enciphered"},
        {"[Common]\r\nUser=\r\nPassword=\r\n", u"", u"SYSDBA", u"quintabel"},
        {"", u"", u"SYSDBA", u"quintabel"},
    };
    for (const auto& c : cases) {
        writeFile(ini, c.content);
        // A fresh object for each case keeps the values loaded by the case before from hiding a
        // field that was not set.
        fb::Database db;
        LoadConnectParams(db, ini);
        EXPECT_EQ(db.databaseName(), QString::fromUtf16(c.db)) << c.content.toStdString();
        EXPECT_EQ(db.params().user, QString::fromUtf16(c.user)) << c.content.toStdString();
        EXPECT_EQ(db.params().password, QString::fromUtf16(c.password)) << c.content.toStdString();
    }

    // A site's own SYSDBA password replaces the built-in one.
    testsupport::EnvGuard site(os::SiteSecrets::SysdbaPasswordVariable, "site-secret");
    // The file gives no password, which is the condition for the environment variable to matter.
    writeFile(ini, "[Common]\r\n");
    fb::Database db;
    LoadConnectParams(db, ini);
    EXPECT_EQ(db.params().password, QStringLiteral("site-secret"));
}

TEST(FBConnect, DamagedCryptedPasswordIsReported)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Orrery.ini"));
    QByteArray crypted = SimpleEncryptText(QStringLiteral("secret"), CryptProgramKey(),
                                           QString::fromLatin1(CryptHeaderTag)).toLatin1();
    // The cut leaves the start of the value intact, so it is still recognised as enciphered but
    // can no longer be deciphered. This differs from the plain text case above, which is accepted
    // without a warning.
    crypted.chop(4);
    writeFile(ini, "[Common]\r\nCryptedPassword=" + crypted + "\r\n");

    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::OK, QStringLiteral("поврежден"));
    fb::Database db;
    LoadConnectParams(db, ini);
    // Loading carries on after the warning, with this fixed password in place of the damaged text.
    EXPECT_EQ(db.params().password, QStringLiteral("1"));
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_EQ(prompts.shown()[0].message.type, os::MsgType::Warning);
    // The warning must say which file to repair, in the platform's own path form, but must not
    // display the stored value.
    EXPECT_TRUE(prompts.messageTexts()[0].contains(QDir::toNativeSeparators(ini)));
    EXPECT_FALSE(prompts.messageTexts()[0].contains(QString::fromLatin1(crypted)));
}

TEST(FBConnect, Switches)
{
    const QString program = QStringLiteral("/opt/prog");
    // Switch names ignore letter case and must match whole, so /DBNameX and /Basement do nothing.
    // The first of two /DBName switches wins, a filled one beats /Base, and an empty one counts as
    // absent. /Base swaps only the file name, keeping server and folder, and adds .fdb when there
    // is no extension: school gives school.fdb, but school.FDB stays. With neither server nor
    // folder in the old name, the program's folder is used.
    const struct {
        QStringList params;
        const char* iniName;
        const char* result;
    } cases[] = {
        {{"/DBName=srv:D:\\db\\a.fdb", "/Base=x"}, "srv:C:\\base\\old.fdb", "srv:D:\\db\\a.fdb"},
        {{"/dbname=first.fdb", "/DBName=second.fdb"}, "old.fdb", "first.fdb"},
        {{"/DBName=", "/Base=school"}, "srv:C:\\base\\old.fdb", "srv:C:\\base\\school.fdb"},
        {{"/Base=school.FDB"}, "srv:C:\\base\\old.fdb", "srv:C:\\base\\school.FDB"},
        {{"/Base=school"}, "srv:old.fdb", "srv:school.fdb"},
        {{"/Base=school"}, "host:/var/db/old.fdb", "host:/var/db/school.fdb"},
        {{"/Base=school"}, "old.fdb", "/opt/prog/school.fdb"},
        {{"/Base=school"}, "", "/opt/prog/school.fdb"},
        {{"/DBNameX=1", "/Basement=2"}, "old.fdb", "old.fdb"},
        {{}, "srv:C:\\base\\old.fdb", "srv:C:\\base\\old.fdb"},
    };
    for (const auto& c : cases) {
        ScopedCmdLineParams switches(c.params);
        EXPECT_EQ(ApplyDBNameSwitches(QString::fromLatin1(c.iniName), program), QString::fromLatin1(c.result))
            << c.params.join(u' ').toStdString() << " / " << c.iniName;
    }
}

TEST(FBConnect, ReadableTextsByStatusCode)
{
    // One code is not enough to pick a text: 335544721 stands in four rows with four results,
    // decided by the codes beside it or by the name. The pair 335544344, 335544734 gives a short
    // text for a name with a server, while for a local path it adds that the file does not exist
    // and what to do. A code without a text of its own gives an empty string. Lines are parted by
    // a bare \r, so the comparison needs exactly that.
    const struct {
        QList<int> codes;
        const char* dbName;
        const char16_t* text;
    } cases[] = {
        {{335544721, 335544704, 335544706}, "nohost:/x.fdb", u"Компьютер \"nohost\" не найден."},
        {{335544344, 335544734}, "srv:/x.fdb", u"На компьютере \"srv\" не открывается\rфайл БД \"/x.fdb\"."},
        {{335544344, 335544734}, "/x.fdb",
         u"На компьютере не открывается\rфайл БД \"/x.fdb\".\rТакого файла нет.\rПроверьте путь к базе данных в "
         u"настройках программы или восстановите базу данных из резервной копии."},
        // A file another program holds alone, and one shut down for an update or maintenance.
        {{335544344, 335545107}, "/x.fdb",
         u"Файл БД \"/x.fdb\" не открывается.\rФайл открыт другой программой, которая держит его одна: "
         u"сервером Firebird, восстановлением или заменой базы данных либо программой, работающей с другой папкой "
         u"блокировок (FIREBIRD_LOCK).\rЗакройте ту программу или дождитесь конца её работы и повторите попытку."},
        {{335544528}, "/x.fdb",
         u"Файл БД \"/x.fdb\" не открывается.\rБаза данных закрыта для других программ на время её обновления или "
         u"обслуживания (восстановления, замены).\rНа этом компьютере эта работа сейчас не идёт. Если обновление "
         u"базы данных было прервано, запустите программу обновления снова: она вернёт базу данных в обычный режим. "
         u"Иначе обратитесь к администратору: он вернёт её в обычный режим командой gfix -online."},
        {{335544352}, "/x.fdb", u"Нет прав на изменение файла базы данных.\rВозможно, файл имеет атрибут \"только для чтения\".\rФайл: /x.fdb."},
        {{335544344, 335544736}, "/x.fdb", u"Файл \"/x.fdb\"\rимеет неверный формат."},
        {{335544323}, "/x.fdb", u"Файл \"/x.fdb\"\rимеет неверный формат."},
        {{335544472, 335544721}, "srv:/x.fdb", u"Неизвестное имя пользователя и/или пароль."},
        {{335544721, 335544722}, "C:\\x.fdb", u"На компьютере должен быть запущен Firebird."},
        {{335544375}, "srv:/x.fdb",
         u"Невозможно завершить запрос к компьютеру \"srv\" .\r\rДля устранения проблемы проверьте:\r"
         u"  - запущен ли сервер Firebird на компьютере \"srv\" ;\r"
         u"  - открыт ли порт сервера Firebird (по умолчанию 3050);\r  - правильность настроек DNS-сервера."},
        {{335544569}, "/x.fdb", u""},
        {{335544721}, "", u"Не определен путь к базе данных."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorText(c.codes, QString::fromLatin1(c.dbName)), QString::fromUtf16(c.text)) << c.dbName;

    // Only database errors have readable texts, but an empty name always has one.
    EXPECT_EQ(GetConnectErrorText(std::runtime_error("x"), QStringLiteral("/x.fdb")), QString());
    EXPECT_EQ(GetConnectErrorText(std::runtime_error("x"), QString()), QStringLiteral("Не определен путь к базе данных."));
}

TEST(FBConnect, EngineFailuresGetReadableTexts)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.fdb"));
    // Only the start is compared, because advice on what to do follows it.
    EXPECT_TRUE(failureText(missing).startsWith(
        QStringLiteral("На компьютере не открывается\rфайл БД \"%1\".\rТакого файла нет.").arg(missing)));

    const QString random = dir.filePath(QStringLiteral("random.fdb"));
    // Fills 64 KiB with a repeatable pattern, so the file is long enough to be read but holds no
    // valid header. Byte 0 is 13 and byte 1 is 151, from 7932 - 31 * 251. The largest product,
    // 65535 * 7919, is about 519 million and fits an int.
    QByteArray bytes(64 * 1024, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7919 + 13) % 251);
    writeFile(random, bytes);
    EXPECT_EQ(failureText(random), QStringLiteral("Файл \"%1\"\rимеет неверный формат.").arg(random));

    // A folder given as the database ends in the same text as a file with foreign content.
    EXPECT_EQ(failureText(dir.path()), QStringLiteral("Файл \"%1\"\rимеет неверный формат.").arg(dir.path()));

    // Nothing listens on port 1: the server-unreachable text names the host.
    EXPECT_TRUE(failureText(QStringLiteral("127.0.0.1/1:/tmp/x.fdb"))
                    .startsWith(QStringLiteral("Невозможно завершить запрос к компьютеру \"127.0.0.1/1\" .")));
}

// A file that a program in the engine's exclusive mode holds (as a server
// does): the question names the file and says why and what to do, the
// engine's text after that.
TEST(FBConnect, AFileHeldAloneByAnotherProgramIsNamedAndSaidSo)
{
    testsupport::TempDatabase tmp;
    const testsupport::FirebirdRoot exclusive({QStringLiteral("ServerMode = Super")});
    QProcess holder;
    // The exclusive mode is passed in the child's environment only, so this process goes on with
    // its own engine settings.
    QProcessEnvironment environment = exclusive.environment();
    environment.insert(QStringLiteral("ISC_USER"), QStringLiteral("SYSDBA"));
    holder.setProcessEnvironment(environment);
    holder.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), tmp.path()});
    ASSERT_TRUE(holder.waitForStarted());
    // The answer to this query proves that isql has the database open. Its input stays open
    // afterwards, so it waits for more and keeps holding the file while the test tries to connect.
    holder.write("SELECT 'held' FROM RDB$DATABASE;\n");
    QByteArray out;
    // Output may arrive in pieces, so it is collected until the word shows up. The loop also ends
    // when nothing comes for 30 seconds or the process exits, and the assertion after it then
    // reports what was read.
    while (!out.contains("held") && holder.waitForReadyRead(30000))
        out += holder.readAll();
    ASSERT_TRUE(out.contains("held")) << out.constData();

    fb::Database db(tmp.params());
    testsupport::ScriptedPrompts prompts;
    // No ends the retrying after the first attempt, hence the single box expected below.
    prompts.answerMessage(ModalResult::No);
    EXPECT_FALSE(ConnectWithRetry(db, false));
    ASSERT_EQ(prompts.shown().size(), 1);
    const QString text = prompts.shown()[0].message.text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Ошибка подключения к базе.\rФайл БД \"%1\" не открывается.\r"
                                               "Файл открыт другой программой, которая держит его одна")
                                    .arg(tmp.path())))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\r\rОригинальное сообщение:\rI/O error during \"lock\" operation")))
        << text.toStdString();

    // End of input makes isql quit and let go of the file before the temporary database is removed
    // at the end of the test.
    holder.closeWriteChannel();
    holder.waitForFinished(30000);
}

TEST(FBConnect, RetryRepeatsTheAttemptUntilNo)
{
    QTemporaryDir dir;
    fb::Database db;
    db.setDatabaseName(dir.filePath(QStringLiteral("none.fdb")));
    testsupport::ScriptedPrompts prompts;
    // Starts as true so that the check below also fails if the hook did not run. The hook looks at
    // the moment of the question; after the call returns it would be too late to tell when the
    // dialog closed.
    bool waitDialogUp = true;
    prompts.onNext([&waitDialogUp] { waitDialogUp = WaitDialogForm() != nullptr; });
    // Yes leads to a second attempt, which fails the same way and asks again; No then ends it.
    // That makes two boxes.
    prompts.answerMessage(ModalResult::Yes).answerMessage(ModalResult::No);
    EXPECT_FALSE(ConnectWithRetry(db, false));
    EXPECT_FALSE(waitDialogUp); // closed before the question
    EXPECT_FALSE(db.isConnected());
    const QStringList texts = prompts.messageTexts();
    ASSERT_EQ(texts.size(), 2);
    // The parts of the question come in a fixed order: heading, readable text, the engine's own
    // message, and the question last.
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Ошибка подключения к базе.\rНа компьютере не открывается\rфайл БД")));
    EXPECT_TRUE(texts[0].contains(QStringLiteral("\".\rТакого файла нет.")));
    EXPECT_TRUE(texts[0].contains(QStringLiteral("резервной копии.\r\rОригинальное сообщение:\r")));
    EXPECT_TRUE(texts[0].endsWith(QStringLiteral("\r\rПовторить операцию?")));
    EXPECT_EQ(prompts.shown()[0].message.type, os::MsgType::Warning);
    EXPECT_EQ(prompts.shown()[0].message.buttons, os::Button::Yes | os::Button::No);

    // Silent: one attempt, no question.
    EXPECT_FALSE(ConnectWithRetry(db, true));
}

TEST(FBConnect, RetrySucceedsOnceTheDatabaseIsThere)
{
    testsupport::TempDatabase tmp;
    fb::Database db(tmp.params());
    const QString path = tmp.path();
    // The first attempt must fail, so the name points to a file that does not exist.
    db.setDatabaseName(path + QStringLiteral(".moved"));
    testsupport::ScriptedPrompts prompts;
    // Corrects the name while the question is up. The retry can succeed only if each attempt takes
    // the name from the database object again instead of keeping the one it began with.
    prompts.onNext([&db, path] { db.setDatabaseName(path); });
    prompts.answerMessage(ModalResult::Yes, QStringLiteral("Повторить операцию?"));
    EXPECT_TRUE(ConnectWithRetry(db, false));
    EXPECT_TRUE(db.isConnected());
}

TEST(FBConnect, OpenDatabaseAndTheVersionGates)
{
    testsupport::TempDatabase tmp;
    fb::Database db(tmp.params());
    {
        testsupport::ScriptedPrompts none;
        ASSERT_TRUE(OpenDatabase(db, true, true)); // Firebird 3 passes both gates
        // The version is a whole number with the major version in the tens, so Firebird 3 gives
        // 30.
        EXPECT_EQ(GetServerVersion(db), 30);
    }

    // The lowest server accepted is 15: 14 is refused and 15 passes. The client has no fixed floor
    // but is measured against the server, since client 15 passes with server 15 and fails with
    // server 20. For 14 and 14 the server warning is the one shown.
    const struct {
        int server;
        int client;
        bool checkClient;
        const QString* warning; // null: passes
    } cases[] = {
        {10, 30, false, &fbconnect::ServerTooOldText},
        {0, 30, false, &fbconnect::ServerTooOldText}, // not Firebird
        {14, 14, true, &fbconnect::ServerTooOldText},
        {15, 30, false, nullptr},
        {15, 15, true, nullptr},
        {20, 63, true, nullptr},
        {20, 15, true, &fbconnect::ClientTooOldText},
    };
    for (const auto& c : cases) {
        // A refused version closes the connection, so each pass connects before it checks.
        db.connect();
        testsupport::ScriptedPrompts prompts;
        if (c.warning)
            prompts.answerMessage(ModalResult::OK, *c.warning);
        // The result and the connection state must agree: true leaves the database open, false
        // leaves it closed.
        EXPECT_EQ(CheckVersions(db, c.checkClient, c.server, c.client), c.warning == nullptr) << c.server;
        EXPECT_EQ(db.isConnected(), c.warning == nullptr) << c.server;
    }
}

TEST(FBConnect, OpenDatabaseFollowsTheSwitch)
{
    testsupport::TempDatabase tmp;
    fb::Database db(tmp.params());
    // Nothing can be opened under this name, so success proves that the switch was applied before
    // connecting.
    db.setDatabaseName(QStringLiteral("/nowhere/old.fdb"));
    ScopedCmdLineParams switches({QStringLiteral("/DBName=") + tmp.path()});
    testsupport::ScriptedPrompts none;
    EXPECT_TRUE(OpenDatabase(db, false, false));
    // The name from the switch is stored in the database object, not just used for the one
    // attempt.
    EXPECT_EQ(db.databaseName(), tmp.path());
}

TEST(FBConnect, PasswordsThroughAPrivateServer)
{
    testsupport::FirebirdServer server(QStringLiteral("s3cret"));
    server.start();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("orrery.fdb"));
    fb::Database::create(server.params(path));
    const QString ini = dir.filePath(QStringLiteral("Orrery.ini"));
    // The name carries the server, so the connection goes through the private server and the
    // password is really checked.
    const QByteArray dbLine = "DBName=" + server.databaseName(path).toUtf8() + "\r\n";

    // Plain and enciphered passwords both open the database, version gate included.
    const QByteArray crypted = SimpleEncryptText(QStringLiteral("s3cret"), CryptProgramKey(),
                                                 QString::fromLatin1(CryptHeaderTag)).toLatin1();
    for (const QByteArray& passwordLine : {QByteArray("Password=s3cret\r\n"), "CryptedPassword=" + crypted + "\r\n"}) {
        writeFile(ini, "[Common]\r\n" + dbLine + passwordLine);
        fb::Database db;
        LoadConnectParams(db, ini);
        testsupport::ScriptedPrompts none;
        EXPECT_TRUE(OpenDatabase(db, true, false)) << passwordLine.toStdString();
        EXPECT_TRUE(db.isConnected());
    }

    // A wrong password: the login text, and No ends the attempt.
    writeFile(ini, "[Common]\r\n" + dbLine + "Password=wrong\r\n");
    {
        fb::Database db;
        LoadConnectParams(db, ini);
        testsupport::ScriptedPrompts prompts;
        // The expected text runs up to the blank line, which pins the login message as the whole
        // readable part, before the engine's own text.
        prompts.answerMessage(ModalResult::No, QStringLiteral("Ошибка подключения к базе.\rНеизвестное имя пользователя и/или пароль.\r\r"));
        EXPECT_FALSE(OpenDatabase(db, true, false));
        EXPECT_FALSE(db.isConnected());
    }

    // The right password is given so that the login passes and the missing file is what fails. The
    // text is compared whole: for a name with a server it must not add that the file does not
    // exist.
    EXPECT_EQ(failureText(server.databaseName(dir.filePath(QStringLiteral("none.fdb"))), server.sysdbaPassword()),
              QStringLiteral("На компьютере \"%1\" не открывается\rфайл БД \"%2\".")
                  .arg(server.host(), dir.filePath(QStringLiteral("none.fdb"))));

    // The server has gone: the unreachable text with its host.
    const QString name = server.databaseName(path);
    // The same name and password opened the database above, so the stopped server is what makes
    // this attempt fail.
    server.stop();
    EXPECT_TRUE(failureText(name, QStringLiteral("s3cret")).startsWith(
        QStringLiteral("Невозможно завершить запрос к компьютеру \"%1\" .\r\r").arg(server.host())));
}

// The signal must end the whole program, so the retry question runs in a child process. It is
// given a file that does not exist, which brings it to the question.
TEST(ConnectWithRetryQuestion, SigtermEndsTheProgramAtTheQuestion)
{
    QTemporaryDir dir;
    QProcess child;
    // Only the error channel is passed through; standard output stays readable here for the ready
    // line.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(KESTROVA_RETRY_CHILD), {dir.filePath(QStringLiteral("missing.fdb"))});
    ASSERT_TRUE(child.waitForStarted(10000));
    // Waits for a full line, since a part of it could arrive first. The loop also stops if the
    // child exits or stays silent for 30 seconds.
    while (!child.canReadLine() && child.waitForReadyRead(30000)) {
    }
    ASSERT_EQ(child.readLine().trimmed(), QByteArray("ready"));
    // The failed attempt and the question come well within this.
    QThread::msleep(1500);
    ::kill(static_cast<pid_t>(child.processId()), SIGTERM);
    // If the signal closed only the current box and the retry asked again, the child would outlive
    // this second.
    const bool ended = child.waitForFinished(1000);
    // The child is killed before the assertion, which leaves the test at once when it fails.
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    ASSERT_TRUE(ended) << "the question came back";
    // A normal exit shows that the program handled the signal and left by itself; the default
    // action of SIGTERM would be reported as a crash.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << "the connection is given up";
}
