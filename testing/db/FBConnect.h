#pragma once

// One way for every database program of the suite to find, open and check
// the environment database: the settings of Orrery.ini, the switches
// "/DBName" and "/Base", connecting under the wait dialog with a retry
// question, readable texts for failed connections and the server version gate.

#include <QList>
#include <QString>

#include <exception>

namespace fb {
class Database;
}

// Orrery.ini beside the program, else one folder up, else (although missing)
// beside the program. programDir: the folder to start from; empty: the
// running program's.
QString GetIniFileName(const QString& programDir = {});

// The environment's settings file for a database folder, as the course
// import looks for it: "ORRERY.INI" in the folder; else in its parent folder
// when that folder exists, whether or not the file is there; else in the
// folder. The name is matched in any letter case.
QString GetOrreryIniPath(const QString& Folder);
// The same lookup as the update runner makes it, for "Orrery.ini".
QString FindEnvIniFile(const QString& Folder);
// The environment information file OrrInfo.ini in the system folder: the
// server part's database folder ([Orrery] ServerPath + "SrvPart"), and a
// program's installation folder ([Orrery_<ProgramId>] Path). False (and an
// empty Folder) when the entry is empty.
bool GetServerDBPath(QString& Folder);
bool GetProgramDBPath(const QString& ProgramId, QString& Folder);

// Connects with the settings of the file when it exists: LoadConnectParams,
// then OpenDatabase without the version gates (the switches apply, failures
// ask to retry). Otherwise the box "Не найден файл ..." and False.
bool ConnectBySettingsFile(fb::Database& Database, const QString& IniFileName);

// Reads [Common] DBName, User, CryptedPassword or Password into the database.
// An empty IniFileName means GetIniFileName(). A CryptedPassword that cannot
// be deciphered is reported to the user and replaced by "1".
void LoadConnectParams(fb::Database& Database, const QString& IniFileName = {});

// The database name after the switches: "/DBName" replaces it; otherwise
// "/Base" replaces the file name in its folder (the program's folder when the
// name has none), adding ".fdb" when missing.
QString ApplyDBNameSwitches(const QString& DBName, const QString& programDir = {});

// Applies the switches, connects with retry and checks the server (and the
// client library). True when connected and the checks passed; otherwise the
// database is left disconnected.
bool OpenDatabase(fb::Database& Database, bool CheckServer, bool CheckClient);

// The version gates of OpenDatabase on a connected database: a server that is
// not Firebird or older than 1.5 (ServerVersion <= 14) and, with CheckClient,
// a client library that neither matches the server nor is above 6.2 get a
// warning and a disconnect (False).
bool CheckVersions(fb::Database& Database, bool CheckClient, int ServerVersion, int ClientVersion);

// Connects; Silent = False shows the wait dialog and asks whether to retry
// after a failure, Silent = True makes one attempt without any dialog.
// Failures that are no database or suite error pass to the caller.
bool ConnectWithRetry(fb::Database& Database, bool Silent);

// A readable text for a failed connection; empty when no rule applies.
QString GetConnectErrorText(const std::exception& E, const QString& DBName);

// Splits "server:path" into its parts. A one-letter prefix is a drive
// ("C:\x.fdb" is local); a longer one is a server ("srv:C:\x.fdb",
// "srv:/data/x.fdb"); a name without a colon is a local path.
void SplitDBName(const QString& DBName, QString& Server, QString& Path);

// The server name in double quotes and one blank; empty for an empty name.
QString QuoteHostName(const QString& Server);

// Status codes of the calling thread's last failed database call.
QList<qint32> GetStatusCodes();

// Server major version * 10 + minor (30 for Firebird 3.0); 0 when the server
// is not Firebird.
int GetServerVersion(fb::Database& Database);

// Texts of the connection code, for callers and tests.
namespace fbconnect {
inline const QString WaitText = QStringLiteral("Идет подключение к базе данных.");
inline const QString RetryQuestion = QStringLiteral("Ошибка подключения к базе.\r%1\r\rПовторить операцию?");
inline const QString FileNotFoundText = QStringLiteral("Не найден файл \"%1\".");
inline const QString NoPathText = QStringLiteral("Не определен путь к базе данных.");
inline const QString ServerTooOldText = QStringLiteral("Для корректной работы требуется\rFirebird версии 1.5.");
inline const QString ClientTooOldText =
    QStringLiteral("Для корректной работы программы на компьютере\rнужно установить клиентскую часть Firebird 1.5.");
} // namespace fbconnect
