#pragma once

// The data module of the administration programs: the connection to the
// administration database with its transactions, the preference store over
// PREFERENCES, the base properties and the connection-loss handling; the
// process-wide state that the administration units share; the programs'
// settings step and help.

#include "DBAdm.h"

#include "testing/db/Data.h"

#include "platform/fb/DataSet.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include <QDate>
#include <QObject>
#include <QString>

#include <functional>

namespace fb {
class Error;
}

// The preference store: integer, string and blob values by section and
// name, global (user 0) or per user (the current user).
class IAdmPreferences
{
public:
    virtual ~IAdmPreferences() = default;
    virtual int getIntPref(const QString& section, const QString& name, int defaultValue, bool perUser) = 0;
    virtual QString getStrPref(const QString& section, const QString& name, const QString& defaultValue,
                               bool perUser) = 0;
    virtual bool getBLOBPref(const QString& section, const QString& name, QString& value, bool perUser) = 0;
    virtual void setIntPref(const QString& section, const QString& name, int value, bool perUser) = 0;
    virtual void setStrPref(const QString& section, const QString& name, const QString& value, bool perUser) = 0;
    virtual void setBLOBPref(const QString& section, const QString& name, const QString& value, bool perUser) = 0;
    virtual void deletePref(const QString& section, const QString& name, bool perUser) = 0;
    virtual bool isPrefExists(const QString& section, const QString& name, bool perUser) = 0;
};

// The store of the running program; set while a data module exists.
extern IAdmPreferences* AdmPreferences;

// What the administration units share in one process.
struct TAdmProcessState
{
    QString ProgramID;        // "Corrant" for the user manager
    QString AdmIniPath;       // Adm.ini in the program's folder
    bool DebugMode = false;   // the switch "/Debug"
    QString BaseCaption;      // caption of the open base, for window titles
    bool IsTradeSchool = false;
    bool IsPreSchool = false;
    bool OnlyMovementMode = false; // the switch "/OnlyMovement"
    bool RegulationMode = false;   // the switch "/RegulationMode"
    int CurrentUserID = 0;         // 0: the account that may do everything
    QString CurrentUserName;
    bool HasProgramAccess = false;
};
extern TAdmProcessState Adm;
// Back to the state of a fresh process (tests).
void ResetAdmState();

// A variant that cannot be converted, as the old variant layer reported it.
class EVariantTypeCastError : public os::Exception
{
public:
    using os::Exception::Exception;
};

class TdmMain : public QObject, public IAdmPreferences
{
    Q_OBJECT

public:
    // Registers dbSchool as the default database of the datasets and
    // publishes the preference store.
    explicit TdmMain(QObject* owner = nullptr);
    // Withdraws the store and disconnects.
    ~TdmMain() override;

    TAdmDataBase dbSchool;
    fb::Transaction dbTransaction;
    fb::Transaction dbUpdateTransaction;
    fb::Transaction tPrefs;
    // The automatic archive's lock; it does not wait for another program's.
    fb::Transaction tAutoArc;
    fb::Query qPrefs;
    fb::DataSet dsPrefs;
    fb::DataSet qTTData;
    // The address classifier; connected for bases of Russia.
    TAdmDataBase dbKladr;

    // Read from the preferences when the database opens, upper case.
    QString BaseType;
    QString BaseCountry;
    QString BaseLevel;

    // IAdmPreferences. Every call ends the store's transaction before it
    // returns (rolled back when it fails).
    int getIntPref(const QString& section, const QString& name, int defaultValue, bool perUser) override;
    QString getStrPref(const QString& section, const QString& name, const QString& defaultValue,
                       bool perUser) override;
    bool getBLOBPref(const QString& section, const QString& name, QString& value, bool perUser) override;
    // The three set operations do nothing while dbSchool is disconnected.
    void setIntPref(const QString& section, const QString& name, int value, bool perUser) override;
    void setStrPref(const QString& section, const QString& name, const QString& value, bool perUser) override;
    void setBLOBPref(const QString& section, const QString& name, const QString& value, bool perUser) override;
    void deletePref(const QString& section, const QString& name, bool perUser) override;
    bool isPrefExists(const QString& section, const QString& name, bool perUser) override;

    // Opens the value's row in dsPrefs; for write it is then in edit, or a
    // new row with its user and key. True when the row existed.
    bool FindPref(const QString& section, const QString& name, bool perUser, bool forWrite);

    // After dbSchool has connected: new tables commit by themselves, and the
    // two long-lived transactions start.
    void dbSchoolConnect();
    // A lost connection: the box, then the lost-connection action; the
    // running operation ends with a silent abort.
    void dbSchoolLostConnect(const fb::Error& error);
    // What a lost connection does after its box: ends the application
    // unless replaced.
    void SetLostConnectAction(std::function<void()> action) { m_lostConnectAction = std::move(action); }
    // After a post or delete of qTTData.
    void qTTDataAfterPost(fb::DataSet& dataSet);

    // Start-up: connect to the administration database named by the
    // settings (or an archived year with "/OldYears"), check that it is one,
    // read the base's type, country and level and make the caption.
    bool OpenDatabase(bool checkServer);
    // The automatic archive when one is due; False refuses the start.
    bool CheckAutoArchive();
    bool AutoArchive(const QString& questionPrefix);
    bool TestArchive(const QString& archiveName);
    // The server's date.
    QDate ServerToday();

private:
    static QString prefKey(const QString& section, const QString& name);
    static int prefUser(bool perUser);
    void postPref();

    std::function<void()> m_lostConnectAction;
    bool m_connectionLost = false;
};

// The program's one data module; set while a TdmMain exists.
extern TdmMain* dmMain;

// True when the open base is a school's (not a district's).
bool IsSchoolLevel();

// The formats of dates, times and numbers, Adm.ini's path and the debug
// switch: the first step of every administration program.
void InitProgramSettings();

// The start-up of an administration program; True when it may run. The data
// module is freed on every refusal before the minimum-build check.
bool StartAdmProgram(const QString& programID, bool skipLogin);
// Frees the data module and the rights (the program's end, tests).
void FreeAdmProgram();
// At least the megabytes free on the disk of the system folder; a disk that
// cannot be asked passes.
bool HasFreeDiskRoom(int megabytes);
// Period in days (0: no archives) and whether only the account 0 archives.
void ReadAutoArcSettings(int& period, bool& byEngineer);

// Whether an automatic archive is due, and the question's first line.
struct TAutoArcDue
{
    bool due = false;
    QString prefix;
};
TAutoArcDue AutoArchiveDue(int period, bool byEngineer, int userID, bool debugMode, const QString& programID,
                           bool oldYears, const QString& lastDateText, const QDate& today);
// "<file>_auto_<yyyymmdd>.fbk" for a database name (Windows or Linux path,
// with or without a server part).
QString AutoArchiveName(const QString& databaseName, const QDate& today);
// The folder part of a database name as the server sees it (server prefix
// kept), with its trailing separator; empty without one.
QString ServerFolderOf(const QString& databaseName);

// Server backup of the database into a file in its folder, and a restore
// from such a file; errors are shown, the result says whether it worked.
bool BackupDatabase(TAdmDataBase& database, const QString& fileName);
bool RestoreBackup(TAdmDataBase& database, const QString& backupName, const QString& targetName,
                   const QString& waitText, bool replace);

// Opens a topic of a Windows Help file of the administration programs (a
// name without a folder is looked for in the program's folder); a warning
// when the file is missing or nothing can show it.
void ShowAdmHelp(const QString& file, int context);

namespace maindata {
inline const QString BlobMarker = QStringLiteral("-=BLOB=-");
// Strings longer than this go to VALUEBLOB.
constexpr int MaxStrPrefLength = 1000;
inline const QString SchoolRole = QStringLiteral("YfwzBdhj");
// The testing module's texts: the administration programs say the same words.
inline const QString& ConnectionLostText = dmstat::ConnectionLostText;
inline const QString HelpMissingText = QStringLiteral("Справка недоступна: файл \"%1\" не удалось открыть.");
inline const QString NoDiskRoomText =
    QStringLiteral("Должно быть по крайней мере %1МБ\rсвободного места на системном диске.");
inline const QString NotEnvironmentText =
    QStringLiteral("%1\r\rПодключенная база не является базой данных\rOrrery.");
inline const QString& BuildTooOldText = dmstat::BuildTooOldText;
inline const QString NoArchiveInfoText = QStringLiteral("Нет информации о созданном архиве.");
inline const QString ArchiveOutdatedText = QStringLiteral("Автоматически созданный архив устарел.");
inline const QString CreateArchiveText = QStringLiteral("Создать новый архив (%1)?");
inline const QString FolderLetterText = QStringLiteral(
    "Для корректного создания архивов\rбаза данных (серверная часть) должна быть установлена\rв папку, название "
    "которой не содержит буквы \"я\".");
inline const QString TestArchiveText = QStringLiteral(
    "Проверить созданный архив?\r\rПроверка может занять продолжительное время,\rно позволит убедиться в "
    "целостности архива.");
inline const QString BackupWaitText = QStringLiteral("Создание резервной копии.");
inline const QString RestoreWaitText = QStringLiteral("Распаковка архива.");
inline const QString TestRestoreWaitText = QStringLiteral("Проверка архива.");
inline const QString TestDatabaseName = QStringLiteral("auto_vorn_test.fdb");
inline const QString BackupFailedText = QStringLiteral("Резервная копия не создана.\r\r%1");
inline const QString RestoreFailedText = QStringLiteral("База данных не создана.\r\r%1");
inline const QString NoOldYearsText = QStringLiteral("Нет архивов прошлых лет.\rОни появляются в результате перевода года.");
inline const QString NullToIntegerText = QStringLiteral("Could not convert variant of type (Null) into type (Integer)");
} // namespace maindata
