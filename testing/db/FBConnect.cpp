/*
 * Takes a database from its settings file to an open connection. The settings file is looked for
 * in a folder and then in its parent; LoadConnectParams puts name, user and password into the
 * Database object, and OpenDatabase applies the command-line switches to the name, connects and,
 * on request, checks versions. ConnectWithRetry turns a failed attempt into a question whose text
 * is worked out from the engine's status codes. The Database object carries the state between
 * these steps, so the parameters must be loaded before it is opened.
 */
#include "FBConnect.h"

#include "cipher/Crypt.h"
#include "common/WaitDialog.h"
#include "common/mDialogs.h"
#include "common/mFuncs.h"
#include "platform/os/Application.h"
#include "platform/os/Exceptions.h"
#include "platform/os/IniFile.h"
#include "platform/os/Paths.h"
#include "platform/os/Prompts.h"
#include "platform/os/SiteSecrets.h"

#include "platform/fb/ClientLibrary.h"
#include "platform/fb/Database.h"
#include "platform/fb/Error.h"
#include "platform/fb/OpenFailure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

const QString SettingsFile = QStringLiteral("Orrery.ini");
const QString Common = QStringLiteral("Common");

QString withSeparator(const QString& folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

QString programFolder(const QString& programDir)
{
    return withSeparator(programDir.isEmpty() ? os::Paths::programDir() : programDir);
}

// Server errors and the suite's own: what a connection attempt may raise and
// the retry question handles. Anything else passes to the caller.
const QString* connectFailureMessage(const std::exception& e, QString& buffer)
{
    if (dynamic_cast<const os::EAbort*>(&e))
        return nullptr; // a silent abort stays silent
    if (const auto* fbError = dynamic_cast<const fb::Error*>(&e)) {
        buffer = fbError->message();
        return &buffer;
    }
    if (const auto* own = dynamic_cast<const os::Exception*>(&e)) {
        buffer = own->message();
        return &buffer;
    }
    // Null makes ConnectWithRetry throw the exception on to its caller instead of asking the user.
    return nullptr;
}

} // namespace

// Looks in the program's folder, then one level up. When neither has the file, the name in the
// program's folder is returned, so the result is a full name but not proof that the file exists.
QString GetIniFileName(const QString& programDir)
{
    const QString folder = programFolder(programDir);
    if (QFileInfo::exists(folder + SettingsFile))
        return folder + SettingsFile;
    const QString withoutSeparator = folder.chopped(1);
    // "/opt/app/bin/" loses its last separator and is cut after the one before it, giving
    // "/opt/app/". For the root "/" the cut leaves nothing and withSeparator makes it "/" again.
    const QString parent = withSeparator(withoutSeparator.left(withoutSeparator.lastIndexOf(u'/') + 1));
    if (QFileInfo::exists(parent + SettingsFile))
        return parent + SettingsFile;
    return folder + SettingsFile;
}

namespace {

// The file of that name in the folder in whatever letter case it is there;
// the name as given when there is none.
QString fileInAnyCase(const QString& folder, const QString& name)
{
    const QString found = os::findFileAnyCase(folder, name);
    return found.isEmpty() ? folder + name : found;
}

// The file in the folder wins over the one in its parent. When neither exists, the name returned
// lies in the parent if that is a folder, otherwise in the folder itself, so callers must still
// check that the file is there.
QString settingsFileNear(const QString& Folder, const QString& name)
{
    const QString folder = NormalDir(Folder);
    const QString here = fileInAnyCase(folder, name);
    if (QFileInfo::exists(here))
        return here;
    // The folder without its trailing separator, cut after its last one.
    const QString bare = folder.chopped(1);
    // Both kinds of separator count, as the folder may be written either way. With none left the
    // cut is -1 and the parent comes out empty, which the test below turns away.
    const qsizetype cut = std::max(bare.lastIndexOf(u'/'), bare.lastIndexOf(u'\\'));
    const QString parent = bare.left(cut + 1);
    if (!parent.isEmpty() && QFileInfo(parent).isDir())
        return fileInAnyCase(parent, name);
    return here;
}

os::IniFile environmentInfo()
{
    const QString folder = withSeparator(os::Paths::systemDir());
    return os::IniFile(fileInAnyCase(folder, QStringLiteral("OrrInfo.ini")));
}

} // namespace

QString GetOrreryIniPath(const QString& Folder)
{
    return settingsFileNear(Folder, QStringLiteral("ORRERY.INI"));
}

QString FindEnvIniFile(const QString& Folder)
{
    return settingsFileNear(Folder, SettingsFile);
}

// Folder is overwritten in both cases: on false it is empty, not the caller's old value.
bool GetServerDBPath(QString& Folder)
{
    const QString path = environmentInfo().readString(QStringLiteral("Orrery"), QStringLiteral("ServerPath"));
    Folder = path.isEmpty() ? QString() : NormalDir(path) + QStringLiteral("SrvPart");
    return !path.isEmpty();
}

// The program's id is part of the section name: "X1" is read from "Orrery_X1". The path is
// returned as stored, without the subfolder that GetServerDBPath adds.
bool GetProgramDBPath(const QString& ProgramId, QString& Folder)
{
    Folder = environmentInfo().readString(QStringLiteral("Orrery_") + ProgramId, QStringLiteral("Path"));
    return !Folder.isEmpty();
}

bool ConnectBySettingsFile(fb::Database& Database, const QString& IniFileName)
{
    // An empty name stops here too, so LoadConnectParams's own search for a settings file is not
    // reached from this function.
    if (!QFileInfo::exists(IniFileName)) {
        Err(fbconnect::FileNotFoundText.arg(IniFileName));
        return false;
    }
    LoadConnectParams(Database, IniFileName);
    // Versions are not checked on this route, but the command-line switches and the retry question
    // still apply.
    return OpenDatabase(Database, false, false);
}

// Fills in the parameters without connecting. The password comes from the first source that has
// one: CryptedPassword, then Password, then the site's secrets. Once CryptedPassword is present,
// the other two are not consulted, even if it cannot be decrypted.
void LoadConnectParams(fb::Database& Database, const QString& IniFileName)
{
    const QString fileName = IniFileName.isEmpty() ? GetIniFileName() : IniFileName;
    const os::IniFile ini(fileName);

    Database.setDatabaseName(ini.readString(Common, QStringLiteral("DBName")));

    QString user = ini.readString(Common, QStringLiteral("User"));
    if (user.isEmpty())
        user = QStringLiteral("SYSDBA");

    QString password = ini.readString(Common, QStringLiteral("CryptedPassword"));
    if (!password.isEmpty()) {
        try {
            password = SimpleDecryptString(password, CryptProgramKey(), QString::fromLatin1(CryptHeaderTag));
        } catch (const std::exception&) {
            // Going on with a made-up password would only end in a puzzling
            // login refusal: say where the damage is first.
            Warning(QStringLiteral("Зашифрованный пароль (CryptedPassword) в файле настроек\r\"%1\"\r"
                                   "поврежден и не может быть расшифрован.\r"
                                   "Запишите пароль заново программой шифрования строк.")
                        .arg(QDir::toNativeSeparators(fileName)));
            password = QStringLiteral("1");
        }
    } else {
        password = ini.readString(Common, QStringLiteral("Password"));
        if (password.isEmpty())
            password = os::SiteSecrets::sysdbaPassword();
    }

    Database.setUser(user);
    Database.setPassword(password);
}

// /DBName replaces the whole name and wins over /Base, which changes just the file name and keeps
// server and folder: with /Base "test", "srv:/data/main.fdb" becomes "srv:/data/test.fdb".
QString ApplyDBNameSwitches(const QString& DBName, const QString& programDir)
{
    const QString name = GetCmdLineParamValue(QStringLiteral("/DBName"));
    if (!name.isEmpty())
        return name;

    const QString base = GetCmdLineParamValue(QStringLiteral("/Base"));
    if (base.isEmpty())
        return DBName;

    // Windows names end their folder at "\" or the drive's ":"; Linux names at "/".
    qsizetype cut = -1;
    // The rightmost of the three ends the folder. In "srv:main" that is the colon, so the server's
    // name is kept: "srv:test.fdb".
    for (QChar separator : {u'\\', u':', u'/'})
        cut = qMax(cut, DBName.lastIndexOf(separator));
    QString folder = DBName.left(cut + 1);
    // A bare file name has no separator: the cut stays -1 and the folder is empty.
    if (folder.isEmpty())
        folder = programFolder(programDir);
    QString result = folder + base;
    // Compared in lower case, so "Test.FDB" does not get a second extension.
    if (base.right(4).toLower() != u".fdb")
        result += QStringLiteral(".fdb");
    return result;
}

bool OpenDatabase(fb::Database& Database, bool CheckServer, bool CheckClient)
{
    // The changed name is stored back, so the connection and the error texts use the same one.
    // Applying the switches again to the result gives the same name.
    Database.setDatabaseName(ApplyDBNameSwitches(Database.databaseName()));

    if (!ConnectWithRetry(Database, false))
        return false;
    if (!CheckServer)
        return true;

    // The server is asked for its version after the connection is open. The 0 for the client is a
    // filler: CheckVersions does not look at it when CheckClient is false.
    return CheckVersions(Database, CheckClient, GetServerVersion(Database),
                         CheckClient ? fb::ClientLibrary::clientVersion() : 0);
}

// On false the database has been disconnected again. Server 14 is refused and 15 accepted. With
// CheckClient, client 62 passes with server 62 but not with server 30, while client 63 passes with
// either.
bool CheckVersions(fb::Database& Database, bool CheckClient, int ServerVersion, int ClientVersion)
{
    if (ServerVersion <= 14) {
        Warning(fbconnect::ServerTooOldText);
        Database.disconnect();
        return false;
    }
    if (CheckClient && ClientVersion <= 62 && ClientVersion != ServerVersion) {
        Warning(fbconnect::ClientTooOldText);
        Database.disconnect();
        return false;
    }
    return true;
}

// Repeats the attempt until it succeeds or the user answers No. With Silent there is one attempt,
// no wait dialog and no question.
bool ConnectWithRetry(fb::Database& Database, bool Silent)
{
    for (;;) {
        try {
            if (!Silent)
                CreateWaitDialog(fbconnect::WaitText);
            try {
                // Lets the wait dialog be drawn before the connection attempt occupies the thread.
                QCoreApplication::processEvents();
                Database.connect();
            } catch (...) {
                // The wait dialog has to go before the outer handler opens its question box. The
                // plain rethrow keeps the exception's real type, which the casts in that handler
                // depend on.
                if (!Silent)
                    FreeWaitDialog();
                throw;
            }
            if (!Silent)
                FreeWaitDialog();
            return true;
        } catch (const std::exception& e) {
            QString message;
            // Tested before Silent, so a silent call too lets aborts and foreign exceptions
            // through to its caller.
            if (!connectFailureMessage(e, message))
                throw;
            if (Silent)
                return false;

            // The reason in the user's words; the engine's own text goes
            // to the box's details.
            QString text = GetConnectErrorText(e, Database.databaseName());
            // No text was found for this error: the exception's own message is shown instead.
            if (text.isEmpty())
                text = os::exceptionMessage(e);

            os::MessageRequest request;
            request.text = fbconnect::RetryQuestion.arg(text);
            request.details = os::exceptionDetails(e);
            request.type = os::MsgType::Warning;
            request.buttons = os::Button::Yes | os::Button::No;
            // A request to end the program answers No: asking again would
            // loop without a pause.
            if (os::prompts().message(request) == os::ModalResult::No || os::terminationRequested())
                return false;
        }
    }
}

namespace {

// The error's status codes; those of the thread's last engine error when it
// carries none.
QList<int> statusCodesOf(const fb::Error& error)
{
    return error.statusCodes().isEmpty() ? fb::Error::lastStatusCodes() : error.statusCodes();
}

// The texts by status code the suite has always shown.
QString knownConnectErrorText(const std::exception& E, const QString& DBName)
{
    // Tested before the kind of error, so that with no name set any failure is reported as a
    // missing path.
    if (DBName.isEmpty())
        return fbconnect::NoPathText;

    QString server;
    QString path;
    SplitDBName(DBName, server, path);

    const auto* error = dynamic_cast<const fb::Error*>(&E);
    if (!error)
        return {};
    const QList<int> codes = statusCodesOf(*error);
    // An error can carry several codes, and the order of the tests below decides: with 335544721
    // and 335544734 together, the text for 335544734 is shown, as it is tested first.
    const auto any = [&codes](std::initializer_list<int> wanted) {
        for (int code : wanted) {
            if (codes.contains(code))
                return true;
        }
        return false;
    };

    // The quoted host ends in a space of its own, which is why the texts have none after %1. For a
    // local name it is empty and the sentence still reads properly.
    const QString host = QuoteHostName(server);
    if (any({335544706}))
        return QStringLiteral("Компьютер %1не найден.").arg(host);
    if (any({335544734}))
        return QStringLiteral("На компьютере %1не открывается\rфайл БД \"%2\".").arg(host, path);
    if (any({335544352}))
        return QStringLiteral("Нет прав на изменение файла базы данных.\r"
                              "Возможно, файл имеет атрибут \"только для чтения\".\rФайл: %1.")
            .arg(DBName);
    // Firebird 3 on Linux says "not a valid database" (335544323) where the
    // Windows servers gave 335544736.
    if (any({335544736, 335544323}))
        return QStringLiteral("Файл \"%1\"\rимеет неверный формат.").arg(DBName);
    if (any({335544472}))
        return QStringLiteral("Неизвестное имя пользователя и/или пароль.");
    if (any({335544375, 335544721, 335544722})) {
        if (server.isEmpty())
            return QStringLiteral("На компьютере должен быть запущен Firebird.");
        return QStringLiteral("Невозможно завершить запрос к компьютеру %1.\r\r"
                              "Для устранения проблемы проверьте:\r"
                              "  - запущен ли сервер Firebird на компьютере %1;\r"
                              "  - открыт ли порт сервера Firebird (по умолчанию 3050);\r"
                              "  - правильность настроек DNS-сервера.")
            .arg(host);
    }
    return {};
}

} // namespace

// Adds to the known text, for a file on this computer, the reason it did not open, on a line of
// its own. If there is a reason but no known text, a general sentence naming the file goes first.
// An empty result tells ConnectWithRetry to use the exception's message.
QString GetConnectErrorText(const std::exception& E, const QString& DBName)
{
    QString text = knownConnectErrorText(E, DBName);
    const auto* error = dynamic_cast<const fb::Error*>(&E);
    if (DBName.isEmpty() || !error)
        return text;
    // A file of this computer: why it did not open and what to do.
    QString server;
    QString path;
    SplitDBName(DBName, server, path);
    // An empty server part means a local file; for a remote one the path belongs to another
    // machine and is not examined here.
    const QString reason = server.isEmpty() ? fb::openFailureReason(statusCodesOf(*error), path) : QString();
    if (reason.isEmpty())
        return text;
    if (text.isEmpty())
        text = QStringLiteral("Файл БД \"%1\" не открывается.").arg(path);
    return text + u'\r' + reason;
}

// Cuts at the first colon: "srv:C:\a.fdb" gives "srv" and "C:\a.fdb", while "C:\a.fdb" has its
// colon at position 1 and stays whole, with an empty server.
void SplitDBName(const QString& DBName, QString& Server, QString& Path)
{
    const qsizetype colon = DBName.indexOf(u':');
    // One letter before the colon is a drive; a prefix that starts like a
    // Linux path is part of a file name.
    if (colon < 0 || colon == 1 || DBName.startsWith(u'/')) {
        Server.clear();
        Path = DBName;
        return;
    }
    Server = DBName.left(colon);
    Path = DBName.mid(colon + 1);
}

// Gives the name in quotes with a space after it, or nothing at all for an empty name, ready to be
// set into the middle of a sentence.
QString QuoteHostName(const QString& Server)
{
    if (Server.isEmpty())
        return {};
    return u'"' + Server + QStringLiteral("\" ");
}

// The codes are kept per thread, so ask in the thread where the attempt failed.
QList<qint32> GetStatusCodes()
{
    return fb::Error::lastStatusCodes();
}

int GetServerVersion(fb::Database& Database)
{
    return Database.serverVersionNumber();
}
