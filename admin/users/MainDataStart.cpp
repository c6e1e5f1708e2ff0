// The start-up sequence of the administration programs: settings, disk and
// client checks, the data module and its database, login, the automatic
// archive and the minimum build.

#include "MainData.h"

#include "Actions.h"
#include "AdmStrings.h"
#include "Login.h"
#include "SrvData.h"
#include "common/WaitDialog.h"
#include "common/mDialogs.h"
#include "common/mFuncs.h"
#include "common/mVerInfo.h"
#include "platform/os/DriveInfo.h"
#include "platform/os/Paths.h"
#include "testing/db/FBCheck.h"
#include "testing/db/FBConnect.h"
#include "testing/db/Global.h"

#include "platform/fb/Services.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// The wait dialog for as long as a service runs.
class WaitDialog
{
public:
    // The dialog lives as long as the object, so it also disappears when the service throws.
    explicit WaitDialog(const QString& text) { CreateWaitDialog(text); }
    ~WaitDialog() { FreeWaitDialog(); }
    WaitDialog(const WaitDialog&) = delete;
    WaitDialog& operator=(const WaitDialog&) = delete;
};

// Returns the login of the open database for its service manager and hands the path without the
// server part back in path. The services work on the server's own files, so the path must be the
// one the server sees.
fb::ServiceParams serviceParams(const TAdmDataBase& database, QString& path)
{
    QString server;
    SplitDBName(database.databaseName(), server, path);
    fb::ServiceParams params;
    params.host = server; // empty: the embedded engine's service manager
    params.user = database.params().user;
    params.password = database.params().password;
    return params;
}

// The dialog's events are handled between the service's progress lines.
void keepResponsive(const QString&)
{
    QCoreApplication::processEvents();
}

// Day, month and year of "dd.mm.yyyy" (one-digit day and month accepted);
// an invalid date otherwise.
QDate parseShortDate(const QString& text)
{
    // An empty text gives one part and so an invalid date, which AutoArchiveDue() takes as "no
    // archive yet". An impossible day such as 31.02.2024 is invalid as well, by the rules of
    // QDate.
    const QStringList parts = text.trimmed().split(FormatSettings.DateSeparator);
    if (parts.size() != 3)
        return {};
    bool d = false, m = false, y = false;
    const QDate date(parts.at(2).toInt(&y), parts.at(1).toInt(&m), parts.at(0).toInt(&d));
    return d && m && y ? date : QDate();
}

QString shortDateText(const QDate& date)
{
    return date.toString(FormatSettings.ShortDateFormat);
}

// The folder of a path with its separator (either kind); empty without one.
QString folderPart(const QString& path)
{
    // The path belongs to the server, so both separators count on whatever system the client runs.
    // For "C:\db\base.fdb" the last one is at index 5 and the first six characters, "C:\db\", are
    // returned. A missing separator gives -1, so max() picks the one that exists.
    const int slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return slash >= 0 ? path.left(slash + 1) : QString();
}

} // namespace

// ---------------------------------------------------------------------------
// Pure parts

TAutoArcDue AutoArchiveDue(int period, bool byEngineer, int userID, bool debugMode, const QString& programID,
                           bool oldYears, const QString& lastDateText, const QDate& today)
{
    TAutoArcDue result;
    // Each of these switches the automatic archive off: a zero period, an archive reserved for the
    // account 0 while someone else is logged in, debug mode, the user manager, and work in an old
    // year. The result then stays "not due", and today is not looked at.
    if (period == 0 || (byEngineer && userID != 0) || debugMode ||
        programID.toUpper() == QStringLiteral("CORRANT") || oldYears)
        return result;
    const QDate last = parseShortDate(lastDateText);
    // The old programs counted days from 30.12.1899 when there was no date.
    const QDate lastOrZero = last.isValid() ? last : QDate(1899, 12, 30);
    result.prefix = last.isValid() ? maindata::ArchiveOutdatedText : maindata::NoArchiveInfoText;
    // Due from the day the period has passed: with a last archive on 01.03.2024 and 7 days,
    // 08.03.2024 is due and 07.03.2024 is not. Without a date the count starts in 1899, so any
    // usual period has long run out.
    result.due = lastOrZero.addDays(period) <= today;
    return result;
}

QString ServerFolderOf(const QString& databaseName)
{
    // Works on the whole name, so a server prefix stays in front: "srv:/data/base.fdb" gives
    // "srv:/data/". That makes the result usable for naming another database on the same server,
    // unlike the bare path from serviceParams().
    return folderPart(databaseName);
}

QString AutoArchiveName(const QString& databaseName, const QDate& today)
{
    QString server, path;
    SplitDBName(databaseName, server, path);
    QString file = path.mid(folderPart(path).size());
    // Only the last extension goes: "/data/school.1.fdb" on 08.03.2024 gives
    // "school.1_auto_20240308.fbk". The folder is left out because BackupDatabase() puts it in
    // front.
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        file.truncate(dot);
    return QStringLiteral("%1_auto_%2%3").arg(file, today.toString(QStringLiteral("yyyyMMdd")), QStringLiteral(".fbk"));
}

// ---------------------------------------------------------------------------
// Start-up

bool HasFreeDiskRoom(int megabytes)
{
    // The system folder's file system stands for the Windows folder's drive.
    QString dir = os::Paths::systemDir();
    // Climbs to the nearest folder that exists, since free space can only be asked for a real one.
    // At the root the parent equals the folder itself, and the break keeps the loop from running
    // forever.
    while (!dir.isEmpty() && !QFileInfo(dir).isDir()) {
        const QString parent = QFileInfo(dir).absolutePath();
        if (parent == dir)
            break;
        dir = parent;
    }
    const qint64 free = os::driveInfo().freeBytes(dir);
    // A negative answer means the disk could not be asked and counts as enough. The product is
    // computed in 64 bits, because an int would overflow from 2048 megabytes on.
    return free < 0 || free >= qint64(megabytes) * 1048576;
}

void ReadAutoArcSettings(int& period, bool& byEngineer)
{
    // Both are global preferences, and a base that never stored them gets an archive every 7 days,
    // offered to every user. AdmPreferences must already be set, so a data module has to exist.
    period = AdmPreferences->getIntPref(QStringLiteral("Options"), QStringLiteral("AutoArcPeriod"), 7, false);
    byEngineer = AdmPreferences->getIntPref(QStringLiteral("Options"), QStringLiteral("AutoArcByEngineer"), 0, false) != 0;
}

void FreeAdmProgram()
{
    FreeActionSet();
    // The destructor resets dmMain, so a repeated call deletes a null pointer, which does nothing.
    delete dmMain; // clears dmMain
}

bool StartAdmProgram(const QString& programID, bool skipLogin)
{
    Adm.ProgramID = programID;
    InitProgramSettings();
    if (!HasFreeDiskRoom(10)) {
        Err(maindata::NoDiskRoomText.arg(10));
        return false;
    }
    FBCheck();
    // An earlier module must be gone before the new one is created. Its destructor clears the
    // default database, which would otherwise take away the one the new module has just
    // registered.
    FreeAdmProgram();
    // The pointer is not kept here because the constructor stores it in dmMain.
    new TdmMain(QCoreApplication::instance());
    if (!dmMain->OpenDatabase(true)) {
        FreeAdmProgram();
        return false;
    }
    // The order matters: the archive check uses the user id set by the login, and a refused login
    // ends the start before any question about archives.
    if (!LoginAndCheckAccess(skipLogin) || !dmMain->CheckAutoArchive()) {
        FreeAdmProgram();
        return false;
    }
    // For "Corrant" the key becomes "COMMON.CORRANT.MINBUILD". A base without it requires build 0,
    // and a build equal to the minimum passes.
    const int minBuild = AdmPreferences->getIntPref(QStringLiteral("Common"), programID + QStringLiteral(".MinBuild"), 0, false);
    if (GetFileVersion(QString()).Build < minBuild) {
        Warning(maindata::BuildTooOldText.arg(minBuild));
        return false;
    }
    InitAdmStrings();
    Adm.OnlyMovementMode = ExistCmdLineParam(QStringLiteral("/OnlyMovement"));
    Adm.RegulationMode = ExistCmdLineParam(QStringLiteral("/RegulationMode"));
    return true;
}

bool TdmMain::OpenDatabase(bool checkServer)
{
    LoadConnectParams(dbSchool);
    Adm.BaseCaption.clear();
    QString path = dbSchool.databaseName();
    // "/Base" wins over "/OldYears". Giving up the choice of a year ends the start before anything
    // is connected.
    if (ExistCmdLineParam(QStringLiteral("/OldYears")) && !ExistCmdLineParam(QStringLiteral("/Base"))) {
        if (!ChooseOldYear(path))
            return false;
    }
    dbSchool.setDatabaseName(path);
    // The leading "::" is needed, since inside the class the plain name finds this method instead
    // of the global function.
    if (!::OpenDatabase(dbSchool, checkServer, false))
        return false;
    dbSchoolConnect();

    bool environment = false;
    try {
        // Both tables must exist for the base to be accepted. An error while asking counts as "not
        // such a base", but the silent abort of a lost connection is passed on, because its
        // message has already been shown.
        environment = IsTableExists(QStringLiteral("PREFERENCES")) && IsTableExists(QStringLiteral("EDITFLAG"));
    } catch (const os::EAbort&) {
        throw;
    } catch (const std::exception&) {
        environment = false;
    }
    if (!environment) {
        Err(maindata::NotEnvironmentText.arg(dbSchool.databaseName()));
        return false;
    }

    const QString common = QStringLiteral("Common");
    BaseType = getStrPref(common, QStringLiteral("BaseType"), QStringLiteral("SCHOOL"), false).toUpper();
    BaseCountry = getStrPref(common, QStringLiteral("BaseCountry"), QStringLiteral("BY"), false).toUpper();
    BaseLevel = getStrPref(common, QStringLiteral("BaseLevel"), QString(), false).toUpper();
    // A base that does not state its level is judged by its structure: a field OLDID in PERSDICT
    // marks a district's base, and its absence a school's.
    if (BaseLevel.isEmpty())
        BaseLevel = IsFieldExists(QStringLiteral("PERSDICT"), QStringLiteral("OLDID")) ? QStringLiteral("DISTRICT")
                                                                                     : QStringLiteral("SCHOOL");
    Adm.IsTradeSchool = BaseType == QStringLiteral("TRADESCHOOL");
    Adm.IsPreSchool = BaseType == QStringLiteral("PRESCHOOL");

    Adm.BaseCaption = getStrPref(common, QStringLiteral("BaseCapt"), QString(), false);
    // The switch "/Capt" replaces the stored caption completely. Otherwise the database name is
    // added in brackets when there is no caption or in debug mode, where "Lyceum" becomes "Lyceum
    // (<database name>)".
    const QString caption = GetCmdLineParamValue(QStringLiteral("/Capt"));
    if (!caption.isEmpty())
        Adm.BaseCaption = caption;
    else if (Adm.BaseCaption.isEmpty() || Adm.DebugMode)
        Adm.BaseCaption = Adm.BaseCaption.trimmed() + QStringLiteral(" (") + dbSchool.databaseName() + QLatin1Char(')');

    if (BaseCountry == QStringLiteral("RU")) {
        // The classifier is expected in the same folder on the same server as the main database,
        // and is opened with the same user and password.
        dbKladr.setDatabaseName(ServerFolderOf(dbSchool.databaseName()) + QStringLiteral("kladr.fdb"));
        dbKladr.setUser(dbSchool.params().user);
        dbKladr.setPassword(dbSchool.params().password);
        try {
            ConnectWithRetry(dbKladr, true);
        } catch (const std::exception&) {
            // Without the address classifier the program still works.
        }
    }
    return true;
}

QDate TdmMain::ServerToday()
{
    // The date comes from the server, so all workstations agree on when an archive is due even if
    // their own clocks differ. RDB$DATABASE holds exactly one row, which makes the query return
    // one value.
    return GetSQLValue(QStringLiteral("SELECT CAST('NOW' AS TIMESTAMP) from RDB$DATABASE")).toDateTime().date();
}

bool TdmMain::CheckAutoArchive()
{
    int period = 7;
    bool byEngineer = false;
    ReadAutoArcSettings(period, byEngineer);
    const TAutoArcDue due = AutoArchiveDue(
        period, byEngineer, Adm.CurrentUserID, Adm.DebugMode, Adm.ProgramID,
        ExistCmdLineParam(QStringLiteral("/OldYears")),
        getStrPref(QStringLiteral("Common"), QStringLiteral("AutoArcDate"), QString(), false),
        period == 0 ? QDate() : ServerToday());
    if (!due.due)
        return true;
    return AutoArchive(due.prefix);
}

// True lets the program start, also when the user declines or another program is archiving. False,
// from a failed backup or a failed test restore, makes StartAdmProgram() refuse.
bool TdmMain::AutoArchive(const QString& questionPrefix)
{
    // The uncommitted lock row keeps every other program from archiving at
    // the same time; rolling back takes it away again.
    struct Unlock
    {
        fb::Transaction& t;
        ~Unlock() { t.rollbackQuietly(); }
    } unlock{tAutoArc};
    tAutoArc.start();
    try {
        // The row is never committed. A second program inserting the same key gets an error at
        // once, because tAutoArc does not wait, and treats it as a sign that the archive is
        // already being made.
        GetSQLValue(QStringLiteral("insert into Preferences (UserID, KeyStr) values (0, 'COMMON.AUTOARCSTART')"),
                    &tAutoArc);
    } catch (const os::EAbort&) {
        throw;
    } catch (const std::exception&) {
        return true; // another program is archiving
    }

    const QDate today = ServerToday();
    const QString name = AutoArchiveName(dbSchool.databaseName(), today);
    if (!SureMsg(questionPrefix + QLatin1Char('\r') + maindata::CreateArchiveText.arg(name), true))
        return true;
    // Looks for the letter "я" in either case, in the folder only and not in the file name. No
    // backup is tried then, but the program still starts.
    if (ServerFolderOf(dbSchool.databaseName()).contains(QChar(0x044F), Qt::CaseInsensitive)) {
        Warning(maindata::FolderLetterText);
        return true;
    }
    if (!BackupDatabase(dbSchool, name))
        return false;
    // Recorded only after a successful backup, so a declined or failed one is offered again at the
    // next start. setStrPref() commits in tPrefs, so the rollback of the lock row does not undo
    // it.
    setStrPref(QStringLiteral("Common"), QStringLiteral("AutoArcDate"), shortDateText(today), false);
    return TestArchive(name);
}

bool TdmMain::TestArchive(const QString& archiveName)
{
    if (!SureMsg(maindata::TestArchiveText, false))
        return true;
    // The test restores into a database of fixed name beside the real one. Replacing is allowed
    // because the file of an earlier test may still be there.
    return RestoreBackup(dbSchool, archiveName, maindata::TestDatabaseName, maindata::TestRestoreWaitText, true);
}

bool BackupDatabase(TAdmDataBase& database, const QString& fileName)
{
    try {
        QString path;
        const fb::ServiceParams params = serviceParams(database, path);
        // Declared inside the try block, so the wait dialog is already gone when the handler shows
        // its error box.
        WaitDialog wait(maindata::BackupWaitText);
        fb::Services services(params);
        services.backup(path, folderPart(path) + fileName, keepResponsive);
    } catch (const os::EAbort&) {
        // A silent abort passes through without the error box; it must be caught before
        // std::exception, which would turn it into a failure message.
        throw;
    } catch (const std::exception& e) {
        Err(maindata::BackupFailedText.arg(os::exceptionMessage(e)), os::exceptionDetails(e));
        return false;
    }
    return true;
}

bool RestoreBackup(TAdmDataBase& database, const QString& backupName, const QString& targetName,
                   const QString& waitText, bool replace)
{
    try {
        QString path;
        const fb::ServiceParams params = serviceParams(database, path);
        const QString folder = folderPart(path);
        // An empty wait text selects the general one for unpacking an archive; TestArchive()
        // passes its own.
        WaitDialog wait(waitText.isEmpty() ? maindata::RestoreWaitText : waitText);
        fb::Services services(params);
        services.restore(folder + backupName, folder + targetName, replace, keepResponsive);
    } catch (const os::EAbort&) {
        throw;
    } catch (const std::exception& e) {
        Err(maindata::RestoreFailedText.arg(os::exceptionMessage(e)), os::exceptionDetails(e));
        return false;
    }
    return true;
}
