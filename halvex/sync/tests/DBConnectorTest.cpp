// The connection dialogue with settings files in temporary folders and
// scripted answers, the build gate, the password, and the query operations.
#include "SyncTestSupport.h"
#include "halvex/sync/DBConnector.h"
#include "halvex/sync/MainUnt.h"

#include "platform/os/Paths.h"
#include "testsupport/EnvGuard.h"
#include "testsupport/FirebirdServer.h"

#include "platform/fb/Error.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <gtest/gtest.h>

using os::ModalResult;
using synctest::SyncSetup;
using testsupport::ScriptedPrompts;
using Kind = testsupport::ScriptedPrompts::Kind;

namespace {

// Reduces the recorded prompts to their kinds in the order shown, so one comparison checks both
// which prompts appeared and their sequence. A prompt too many fails it as well.
QList<Kind> kinds(const ScriptedPrompts& p)
{
    QList<Kind> out;
    for (const auto& shown : p.shown())
        out << shown.kind;
    return out;
}

// Turns the outcome of Connect into text. Only EDBConnectorError is caught, so an fb::Error would
// escape and fail the test.
QString connectError(TDBConnector& c)
{
    try {
        c.Connect();
    } catch (const EDBConnectorError& e) {
        return e.message();
    }
    // Reached on any normal return, because the result of Connect is not looked at here. Tests
    // that need true call Connect directly.
    return QStringLiteral("<connected>");
}

} // namespace

TEST(DBConnectorPaths, JoinAndLookUp)
{
    // A folder that already ends in its separator gets no second one.
    EXPECT_EQ(JoinDatabasePath(QStringLiteral("C:\\Tesseran\\DB\\"), QStringLiteral("BASE.FDB")),
              QStringLiteral("C:\\Tesseran\\DB\\BASE.FDB"));
    // The colon after the host name and the one after the drive letter both stay, and the added
    // separator is a backslash like the others in the path.
    EXPECT_EQ(JoinDatabasePath(QStringLiteral("srv:C:\\Tesseran\\DB"), QStringLiteral("BASE.FDB")),
              QStringLiteral("srv:C:\\Tesseran\\DB\\BASE.FDB"));
    // The separator follows the path, not the host prefix: with forward slashes after "srv:" a
    // forward slash is added.
    EXPECT_EQ(JoinDatabasePath(QStringLiteral("srv:/var/db"), QStringLiteral("BASE.FDB")),
              QStringLiteral("srv:/var/db/BASE.FDB"));
    EXPECT_EQ(JoinDatabasePath(QStringLiteral("/var/db/"), QStringLiteral("BASE.FDB")), QStringLiteral("/var/db/BASE.FDB"));

    QTemporaryDir dir;
    // The unnamed QFile is destroyed at the end of the statement, which closes it and leaves an
    // empty file on disk.
    QFile(dir.filePath(QStringLiteral("orrery.INI"))).open(QIODevice::WriteOnly);
    // The result carries the spelling found on disk, orrery.INI, not the one asked for, so it can
    // be opened on a case-sensitive file system.
    EXPECT_EQ(os::findFileAnyCase(dir.path(), QStringLiteral("Orrery.ini")), dir.filePath(QStringLiteral("orrery.INI")));
    EXPECT_EQ(os::findFileAnyCase(dir.path(), QStringLiteral("OrrInfo.ini")), QString());
}

TEST(DBConnectorConnect, BothSettingsKeptAsksOnlyThePassword)
{
    // Has to be set before Connect runs, since the password prompt is expected to come up with
    // this value filled in.
    testsupport::EnvGuard secret("KESTROVA_SYSDBA_PASSWORD", "site-secret");
    SyncSetup s;
    ScriptedPrompts p;
    SyncSetup::scriptConnect(p);
    TDBConnector c;
    EXPECT_TRUE(c.Connect());
    // The order is the question about the school's path, the password, then the question about the
    // environment's path. The indexes 0, 1 and 2 below rely on it.
    EXPECT_EQ(kinds(p), (QList<Kind>{Kind::Message, Kind::Password, Kind::Message}));
    EXPECT_EQ(p.shown()[1].preset, QStringLiteral("site-secret"));
    EXPECT_EQ(p.shown()[0].message.text, QStringLiteral("Путь к базе \"Tesseran 3\" ") + s.school.dir()
                                             + QStringLiteral("/BASE.FDB вы хотите его изменить?"));
    // The two spaces after the closing quote belong to the expected text; the school's question
    // has one.
    EXPECT_EQ(p.shown()[2].message.text,
              QStringLiteral("Путь к базе \"Quillon\"  ") + s.envPath() + QStringLiteral(" вы хотите его изменить?"));
    EXPECT_EQ(p.shown()[2].message.buttons, os::Button::Yes | os::Button::No);
    // With OrrInfo.ini in place the current folder is left alone, unlike the search one folder up,
    // which moves it.
    EXPECT_EQ(QDir::currentPath(), s.startDir());
}

TEST(DBConnectorConnect, NoSchoolSettingsAndDialogCancelledStopsBeforeThePassword)
{
    SyncSetup s;
    // With no stored path there is nothing to keep or change, so the file dialog comes first and
    // no question is asked.
    s.removeBaseIni();
    ScriptedPrompts p;
    // An empty file name plays the cancelled dialog.
    p.answerOpenFile(QString());
    TDBConnector c;
    EXPECT_EQ(connectError(c), QStringLiteral("Ошибка подключения к базе данных \"Tesseran 3\""));
    EXPECT_EQ(kinds(p), (QList<Kind>{Kind::OpenFile}));
    EXPECT_EQ(p.shown()[0].message.caption, QStringLiteral("Выберите базу данных АИС \"Tesseran 3\""));
}

TEST(DBConnectorConnect, ChangedPathsComeFromTheDialogs)
{
    SyncSetup s;
    // The folder does not exist, yet the question about the path is still expected: it comes
    // before the path is used, and Yes leads to the dialog.
    s.writeBaseIni(QStringLiteral("/nowhere/"));
    s.removeOrrInfo();
    ScriptedPrompts p;
    // The two databases take different routes. The school has a stored path, so a question
    // precedes its dialog; the environment has none once OrrInfo.ini is removed, so its dialog
    // follows the password directly.
    p.answerMessage(ModalResult::Yes)
        .answerOpenFile(s.school.basePath())
        .answerPassword(QStringLiteral("pwd"))
        .answerOpenFile(s.envPath());
    TDBConnector c;
    EXPECT_TRUE(c.Connect());
    EXPECT_EQ(c.SchoolDatabase().databaseName(), s.school.basePath());
    EXPECT_EQ(c.EnvDatabase().databaseName(), s.envPath());
}

// Without OrrInfo.ini the environment's settings file is looked for one
// folder up, which becomes the current folder; the log is written there.
TEST(DBConnectorConnect, EnvironmentFromTheFolderAbove)
{
    for (const char* spelling : {"Orrery.ini", "ORRERY.INI"}) {
        SCOPED_TRACE(spelling);
        // Made anew for each spelling, so the settings file written in the first pass cannot
        // satisfy the second.
        SyncSetup s;
        s.removeOrrInfo();
        // Taken before the run, because bStartClick changes the current folder. QFileInfo::path
        // drops the last part of the start folder.
        const QString above = QFileInfo(s.startDir()).path();
        SyncSetup::writeOrreryIni(above + QLatin1Char('/') + QString::fromLatin1(spelling), s.envPath());
        testsupport::ScriptedPrompts p;
        SyncSetup::scriptConnect(p);
        TMainForm form;
        form.bStartClick();
        // The fourth line of the log. value(3) gives an empty string when the log is shorter, so
        // the check fails instead of reading past the end.
        EXPECT_EQ(form.memoLog->toPlainText().split(QLatin1Char('\n')).value(3), QStringLiteral("Успешно."));
        EXPECT_EQ(QDir::currentPath(), above);
        // The log file is looked for only after this call, and it must land in the folder that
        // became current during the run.
        form.bFinishClick();
        EXPECT_TRUE(QFile::exists(above + QStringLiteral("/HALVEX_LOG.txt")));
        EXPECT_FALSE(QFile::exists(s.startDir() + QStringLiteral("/HALVEX_LOG.txt")));
    }
}

TEST(DBConnectorConnect, LeastBuildOfTheTestingModule)
{
    for (const int build : {269, 270}) {
        SCOPED_TRACE(build);
        SyncSetup s;
        s.envExec(QStringLiteral("UPDATE PREFERENCES SET VALUEINT = ? WHERE KEYSTR = 'JX.JX_BUILD.MINBUILD'"),
                  fb::Params::positional({build}));
        ScriptedPrompts p;
        SyncSetup::scriptConnect(p);
        TDBConnector c;
        if (build == 269) {
            EXPECT_EQ(connectError(c), QStringLiteral("Для конвертации данных должен быть установлен модуль Quillon "
                                                      "версии 1.7.3.270. или выше Выполните обновление Quillonа до "
                                                      "версии 1.7.3.270 или выше."));
            // The build is stored in the environment database, so a connection was already open
            // when it was refused. The error must leave neither database connected.
            EXPECT_FALSE(c.Connected());
            EXPECT_FALSE(c.SchoolDatabase().isConnected());
            EXPECT_FALSE(c.EnvDatabase().isConnected());
        } else {
            EXPECT_TRUE(c.Connect());
        }
    }
}

TEST(DBConnectorConnect, PasswordCancelled)
{
    SyncSetup s;
    ScriptedPrompts p;
    // The school's path is kept, then the password is cancelled. The resulting error is the
    // general one and names no database.
    p.answerMessage(ModalResult::No).cancelPassword();
    TDBConnector c;
    EXPECT_EQ(connectError(c), QStringLiteral("Невозможно подключится к базе данных"));
}

// The school's database through a server that checks passwords: the error
// names the file chosen in the dialog, nothing when the path was kept.
TEST(DBConnectorConnect, WrongPasswordNamesTheChosenFile)
{
    testsupport::FirebirdServer server(QStringLiteral("right"));
    try {
        // A machine where the server cannot be started skips the test instead of failing it.
        server.start();
    } catch (const std::exception& e) {
        GTEST_SKIP() << e.what();
    }
    SyncSetup s;
    s.school.disconnect();
    const QString remote = server.databaseName(s.school.basePath());
    {
        // The settings hold only the folder, in the server's form with a closing slash. Connect
        // adds BASE.FDB, so the kept path is expected in the error just like a chosen one.
        s.writeBaseIni(server.databaseName(s.school.dir()) + QLatin1Char('/'));
        ScriptedPrompts p;
        p.answerMessage(ModalResult::No).answerPassword(QStringLiteral("wrong"));
        TDBConnector c;
        // Only the beginning is compared, since the text after the opening bracket comes from the
        // engine.
        EXPECT_TRUE(connectError(c).startsWith(QStringLiteral("Ошибка подключения к базе данных \"Tesseran 3\" - ") +
                                               remote + QStringLiteral(": неверное имя пользователя или пароль (")));
    }
    {
        // The settings file stays removed for the next block too, which is why both begin with the
        // file dialog.
        s.removeBaseIni();
        ScriptedPrompts p;
        p.answerOpenFile(remote).answerPassword(QStringLiteral("wrong"));
        TDBConnector c;
        EXPECT_TRUE(connectError(c).startsWith(QStringLiteral("Ошибка подключения к базе данных \"Tesseran 3\" - ") +
                                               remote + QStringLiteral(": неверное имя пользователя или пароль (")));
    }
    {
        ScriptedPrompts p;
        // The right password leads on to the environment's question, which the wrong one never
        // reached; No keeps that path.
        p.answerOpenFile(remote).answerPassword(QStringLiteral("right")).answerMessage(ModalResult::No);
        TDBConnector c;
        EXPECT_TRUE(c.Connect());
    }
}

// Another program that has the school's database open: the log names the
// file and says who holds it, with the engine's words after ours.
TEST(DBConnectorConnect, ADatabaseAnotherProgramHoldsIsNamedAndSaidSo)
{
    SyncSetup s;
    // The setup's own connection is closed first, so that isql is the one holding the file.
    s.school.disconnect();
    QProcess holder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // isql is started without a user option and takes the name from this variable.
    environment.insert(QStringLiteral("ISC_USER"), QStringLiteral("SYSDBA"));
    // The system's settings: the engine's exclusive mode, as a server's.
    environment.remove(QStringLiteral("FIREBIRD"));
    holder.setProcessEnvironment(environment);
    holder.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), s.school.basePath()});
    if (!holder.waitForStarted())
        GTEST_SKIP() << "isql-fb did not start";
    holder.write("SELECT 'held' FROM RDB$DATABASE;\n");
    QByteArray out;
    // Output may arrive in pieces, so it is gathered until the word appears or ten seconds pass
    // without any. Seeing it proves isql has the database open; without this wait Connect could
    // get there first.
    while (!out.contains("held") && holder.waitForReadyRead(10000))
        out += holder.readAll();
    ASSERT_TRUE(out.contains("held")) << out.constData();

    ScriptedPrompts p;
    p.answerMessage(ModalResult::No).answerPassword(QStringLiteral("masterkey"));
    TDBConnector c;
    const QString error = connectError(c);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Ошибка подключения к базе данных \"Tesseran 3\" - ") +
                                 s.school.basePath() +
                                 QStringLiteral(": база данных открыта другой программой; закройте её и повторите "
                                                "попытку (")))
        << error.toStdString();
    EXPECT_TRUE(error.endsWith(u')')) << error.toStdString();

    // End of input makes isql quit and release the file. The wait after it lets the process finish
    // before the setup is torn down.
    holder.closeWriteChannel();
    holder.waitForFinished(10000);
}

TEST(DBConnectorQueries, NeedAConnection)
{
    TDBConnector c;
    // Connect has not been called, so each of the three operations must refuse by itself.
    // ADD_FAILURE does not stop the loop, and the remaining calls are still checked.
    for (const auto& call : std::initializer_list<std::function<void()>>{
             [&] { c.GetValue(QStringLiteral("SELECT 1 FROM RDB$DATABASE"), c.EnvQuery()); },
             [&] { c.GetValueParams(QStringLiteral("SELECT 1 FROM RDB$DATABASE"), {}, c.EnvQuery()); },
             [&] { c.OpenQuery(QStringLiteral("SELECT 1 FROM RDB$DATABASE"), {}, c.EnvDataset()); }}) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const EDBConnectorError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Нет соединения с БД."));
        }
    }
}

TEST(DBConnectorQueries, CommitsAndValues)
{
    SyncSetup s;
    ScriptedPrompts p;
    SyncSetup::scriptConnect(p);
    TDBConnector c;
    ASSERT_TRUE(c.Connect());
    // The calls below share this query and its transaction, so what one leaves open or commits
    // matters to the next.
    fb::Query& q = c.EnvQuery();

    // Named parameters are set by position.
    EXPECT_FALSE(c.GetValueParams(QStringLiteral("INSERT INTO FORMDICT (FORMCODE, FORMNAME) VALUES (:B, :A)"),
                                  {7, QStringLiteral("7А")}, q)
                     .isValid());
    EXPECT_EQ(c.LastRowsAffected(), 1);
    // Read through the setup rather than the connector, so the row shows that the insert was
    // committed. :B comes first in the statement and therefore took 7, the first value.
    EXPECT_EQ(s.envValue(QStringLiteral("SELECT FORMNAME FROM FORMDICT WHERE FORMCODE = 7")).toString(),
              QStringLiteral("7А"));

    // A select leaves the transaction open; a text blob reads as text; no row is Unassigned.
    s.envExec(QStringLiteral("UPDATE PREFERENCES SET VALUEBLOB = 'длинный текст' WHERE KEYSTR = 'JX.JX_BUILD.MINBUILD'"));
    const QVariant blob = c.GetValue(QStringLiteral("SELECT VALUEBLOB FROM PREFERENCES WHERE VALUEBLOB IS NOT NULL"), q);
    EXPECT_EQ(blob.typeId(), QMetaType::QString);
    EXPECT_EQ(blob.toString(), QStringLiteral("длинный текст"));
    EXPECT_TRUE(q.transaction().isActive());
    EXPECT_FALSE(c.GetValue(QStringLiteral("SELECT 1 FROM FORMDICT WHERE FORMCODE = 0"), q).isValid());

    // A failed statement still commits what its transaction did before it.
    q.transaction().execute(QStringLiteral("INSERT INTO FORMDICT (FORMCODE, FORMNAME) VALUES (8, '8А')"));
    // Code 7 is already taken. The engine's error comes through as fb::Error, not as
    // EDBConnectorError.
    EXPECT_THROW(c.GetValue(QStringLiteral("INSERT INTO FORMDICT (FORMCODE, FORMNAME) VALUES (7, 'dup')"), q),
                 fb::Error);
    EXPECT_FALSE(q.transaction().isActive());
    s.closeEnv();
    // Rows 7 and 8: the second was inserted directly in the transaction and survived the failed
    // statement, while the duplicate added nothing.
    EXPECT_EQ(s.envValue(QStringLiteral("SELECT COUNT(*) FROM FORMDICT")).toInt(), 2);

    // OpenQuery leaves the dataset on its first row.
    ASSERT_TRUE(c.OpenQuery(QStringLiteral("SELECT FORMNAME FROM FORMDICT WHERE FORMCODE > :X ORDER BY 1"), {7},
                            c.EnvDataset()));
    // Only code 8 lies above 7, and its name is readable without a call to move to the first row.
    // Above 8 nothing is left, so the next OpenQuery returns false.
    EXPECT_EQ(c.EnvDataset().value(0).toString(), QStringLiteral("8А"));
    EXPECT_FALSE(c.OpenQuery(QStringLiteral("SELECT FORMNAME FROM FORMDICT WHERE FORMCODE > :X"), {8}, c.EnvDataset()));
}
