/*
 * Keeps the connection to the administration database and the preference store that the
 * administration units reach through dmMain, AdmPreferences and Adm. Reading or setting a
 * preference creates a PrefsCall, lets FindPref() place dsPrefs on the row for the user and key,
 * reads or posts that row, and calls finish(), which commits tPrefs; leaving early rolls it back.
 * Constructing a TdmMain publishes it in the two global pointers, and destroying it withdraws
 * them. dbSchoolConnect() has to follow a successful connect, because it starts the long-lived
 * transactions and rearms the message that dbSchoolLostConnect() shows once per connection.
 */
#include "MainData.h"

#include "Actions.h"
#include "common/mDialogs.h"
#include "common/mFuncs.h"
#include "platform/fb/Error.h"
#include "platform/os/Exceptions.h"
#include "platform/os/Paths.h"
#include "platform/os/Shell.h"
#include "testing/db/Global.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

IAdmPreferences* AdmPreferences = nullptr;
TAdmProcessState Adm;
TdmMain* dmMain = nullptr;

void ResetAdmState()
{
    Adm = TAdmProcessState();
}

namespace {

// With waiting off, a conflict with another transaction's uncommitted row is reported at once
// instead of blocking. AutoArchive() relies on this to notice that another program holds the lock
// row.
fb::TransactionOptions noWait()
{
    fb::TransactionOptions o = fb::TransactionOptions::readCommitted();
    o.wait = false;
    return o;
}

void defaultLostConnectAction()
{
    QCoreApplication::exit(0);
}

// Ends a call of the store: dsPrefs closed and tPrefs committed by
// finish(), or rolled back when the call fails on the way.
class PrefsCall
{
public:
    explicit PrefsCall(TdmMain& dm) : m_dm(dm) {}
    // Without a completed finish() the call is being left by an exception, so the dataset is
    // closed and its changes are dropped. The next call then starts without an open row or a
    // half-done transaction.
    ~PrefsCall()
    {
        if (m_done)
            return;
        m_dm.dsPrefs.close();
        m_dm.tPrefs.rollbackQuietly();
    }
    PrefsCall(const PrefsCall&) = delete;
    PrefsCall& operator=(const PrefsCall&) = delete;
    void finish()
    {
        m_dm.dsPrefs.close();
        if (m_dm.tPrefs.isActive())
            m_dm.tPrefs.commit();
        // Set last, so that a commit that throws still gets the destructor's rollback.
        m_done = true;
    }

private:
    TdmMain& m_dm;
    bool m_done = false;
};

} // namespace

// The transactions are built on dbSchool, and the query and datasets on the transactions, so the
// members must stay declared in that order in the class.
TdmMain::TdmMain(QObject* owner)
    : QObject(owner),
      dbTransaction(dbSchool, fb::TransactionOptions::readCommitted()),
      dbUpdateTransaction(dbSchool, fb::TransactionOptions::readCommitted()),
      tPrefs(dbSchool, fb::TransactionOptions::readCommitted()),
      tAutoArc(dbSchool, noWait()),
      qPrefs(tPrefs),
      dsPrefs(tPrefs),
      qTTData(dbTransaction),
      m_lostConnectAction(defaultLostConnectAction)
{
    setObjectName(QStringLiteral("dmMain"));
    dsPrefs.setObjectName(QStringLiteral("dsPrefs"));
    qTTData.setObjectName(QStringLiteral("qTTData"));

    dbSchool.setRole(maindata::SchoolRole);
    dbSchool.setDefaultTransaction(&dbTransaction);
    dbSchool.setLostConnectHandler([this](fb::Database&, const fb::Error& e) { dbSchoolLostConnect(e); });

    qPrefs.setStartsTransaction(true);
    dsPrefs.setSelectSql(QStringLiteral("select * from PREFERENCES where USERID = :ID and KEYSTR = :KSTR"));
    dsPrefs.setInsertSql(QStringLiteral("INSERT INTO PREFERENCES (USERID, KEYSTR, VALUEINT, VALUESTR, VALUEBLOB) "
                                        "VALUES (:USERID, :KEYSTR, :VALUEINT, :VALUESTR, :VALUEBLOB)"));
    // The OLD_ parameters find the row by its key, while the new values stand in the SET part. A
    // preference therefore never changes its user or key through an edit; qTTData below, in
    // contrast, can also change its TTCODE.
    dsPrefs.setUpdateSql(QStringLiteral("UPDATE PREFERENCES SET VALUEINT = :VALUEINT, VALUESTR = :VALUESTR, "
                                        "VALUEBLOB = :VALUEBLOB WHERE USERID = :OLD_USERID AND KEYSTR = :OLD_KEYSTR"));
    dsPrefs.setDeleteSql(
        QStringLiteral("DELETE FROM PREFERENCES WHERE USERID = :OLD_USERID AND KEYSTR = :OLD_KEYSTR"));

    qTTData.setSelectSql(QStringLiteral("SELECT TTCode, TTData FROM TTDict WHERE TTCode = ?TTCode"));
    qTTData.setInsertSql(QStringLiteral("INSERT INTO TTDICT (TTCODE, TTDATA) VALUES (:TTCODE, :TTDATA)"));
    qTTData.setUpdateSql(QStringLiteral("UPDATE TTDICT SET TTCODE = :TTCODE, TTDATA = :TTDATA WHERE TTCODE = :OLD_TTCODE"));
    qTTData.setDeleteSql(QStringLiteral("DELETE FROM TTDICT WHERE TTCODE = :OLD_TTCODE"));
    qTTData.setRefreshSql(QStringLiteral("SELECT TTCode, TTData FROM TTDict WHERE TTCode = :TTCODE"));
    qTTData.afterPost = [this](fb::DataSet& d) { qTTDataAfterPost(d); };
    qTTData.afterDelete = [this](fb::DataSet& d) { qTTDataAfterPost(d); };

    // dmMainCreate
    SetDefaultAdmDatabase(&dbSchool);
    // From here on, units that know only the interface reach the store through AdmPreferences, so
    // it must not be used before a TdmMain exists.
    AdmPreferences = this;
    dmMain = this;
}

TdmMain::~TdmMain()
{
    // dmMainDestroy; the rights read through this module's database go first.
    FreeActionSet();
    // The pointers are cleared only when they still name this object; a module published later
    // keeps its place.
    if (AdmPreferences == this)
        AdmPreferences = nullptr;
    if (dmMain == this)
        dmMain = nullptr;
    SetDefaultAdmDatabase(nullptr);
    dbKladr.disconnect();
    dbSchool.disconnect();
}

void TdmMain::dbSchoolConnect()
{
    // A new connection makes the next loss worth reporting again.
    m_connectionLost = false;
    SetDefaultAdmAutoCommit(true);
    dbTransaction.start();
    dbUpdateTransaction.start();
}

void TdmMain::dbSchoolLostConnect(const fb::Error&)
{
    // Every call that finds the attachment gone comes here; the user hears
    // of it once.
    if (!m_connectionLost) {
        // Set before the box opens, so a further call that fails while the box is showing does not
        // open a second one.
        m_connectionLost = true;
        Err(maindata::ConnectionLostText);
        if (m_lostConnectAction)
            m_lostConnectAction();
    }
    // Runs on every call, also when the box was shown earlier, because the operation that found
    // the connection gone cannot go on in any case.
    os::Abort();
}

void TdmMain::qTTDataAfterPost(fb::DataSet& dataSet)
{
    // The changed row is committed at once, but the transaction context stays open. A plain commit
    // would end dbTransaction, which dbSchoolConnect() starts once for the whole session.
    if (dataSet.transaction().isActive())
        dataSet.transaction().commitRetaining();
}

// ---------------------------------------------------------------------------
// Preference store

QString TdmMain::prefKey(const QString& section, const QString& name)
{
    // Upper case makes keys independent of how callers write them: "Common" and "AutoArcDate" give
    // "COMMON.AUTOARCDATE". SQL that names a key directly must use this form, as the lock row in
    // AutoArchive() does.
    return (section + QLatin1Char('.') + name).toUpper();
}

int TdmMain::prefUser(bool perUser)
{
    // For the account 0 both kinds of preference land in the same row, since global values are
    // stored under user 0 too.
    return perUser ? Adm.CurrentUserID : 0;
}

// Leaves dsPrefs open and, for write, with an unposted row. The caller must hold a PrefsCall to
// end the transaction, and must call postPref() after setting the values.
bool TdmMain::FindPref(const QString& section, const QString& name, bool perUser, bool forWrite)
{
    dsPrefs.close();
    dsPrefs.setParam(QStringLiteral("ID"), prefUser(perUser));
    dsPrefs.setParam(QStringLiteral("KSTR"), prefKey(section, name));
    dsPrefs.open();
    dsPrefs.first();
    const bool found = dsPrefs.recordCount() > 0;
    if (forWrite) {
        if (!found) {
            dsPrefs.append();
            // A new row gets its key here, so the set operations fill in only their value columns
            // and leave the others null.
            dsPrefs.setValue(QStringLiteral("USERID"), prefUser(perUser));
            dsPrefs.setValue(QStringLiteral("KEYSTR"), prefKey(section, name));
        } else {
            dsPrefs.edit();
        }
    }
    return found;
}

int TdmMain::getIntPref(const QString& section, const QString& name, int defaultValue, bool perUser)
{
    PrefsCall call(*this);
    int result = defaultValue;
    if (FindPref(section, name, perUser, false)) {
        const fb::Value v = dsPrefs.value(QStringLiteral("VALUEINT"));
        // The default stands in only for a missing row. A row with no integer, such as one created
        // by setStrPref(), raises the error instead, and PrefsCall rolls back.
        if (v.isNull())
            throw EVariantTypeCastError(maindata::NullToIntegerText);
        result = v.toInt();
    }
    call.finish();
    return result;
}

QString TdmMain::getStrPref(const QString& section, const QString& name, const QString& defaultValue, bool perUser)
{
    PrefsCall call(*this);
    QString result = defaultValue;
    if (FindPref(section, name, perUser, false)) {
        result = dsPrefs.value(QStringLiteral("VALUESTR")).toString();
        // The marker means that setStrPref() found the text too long for VALUESTR and put it in
        // VALUEBLOB. Callers get the full text either way.
        if (result == maindata::BlobMarker)
            result = dsPrefs.value(QStringLiteral("VALUEBLOB")).toString();
    }
    call.finish();
    return result;
}

bool TdmMain::getBLOBPref(const QString& section, const QString& name, QString& value, bool perUser)
{
    PrefsCall call(*this);
    // Cleared first, so a missing row gives an empty value along with false, whatever the caller
    // passed in.
    value.clear();
    const bool found = FindPref(section, name, perUser, false);
    if (found)
        value = dsPrefs.value(QStringLiteral("VALUEBLOB")).toString();
    call.finish();
    return found;
}

bool TdmMain::isPrefExists(const QString& section, const QString& name, bool perUser)
{
    PrefsCall call(*this);
    const bool found = FindPref(section, name, perUser, false);
    call.finish();
    return found;
}

void TdmMain::postPref()
{
    dsPrefs.post();
}

void TdmMain::setIntPref(const QString& section, const QString& name, int value, bool perUser)
{
    if (!dbSchool.isConnected())
        return;
    PrefsCall call(*this);
    FindPref(section, name, perUser, true);
    dsPrefs.setValue(QStringLiteral("VALUEINT"), value);
    postPref();
    call.finish();
}

void TdmMain::setStrPref(const QString& section, const QString& name, const QString& value, bool perUser)
{
    if (!dbSchool.isConnected())
        return;
    PrefsCall call(*this);
    FindPref(section, name, perUser, true);
    // The limit itself still fits: 1000 characters go to VALUESTR, 1001 go to VALUEBLOB with the
    // marker in VALUESTR. A blob left from an earlier long text is not read once the marker is
    // gone.
    if (value.size() <= maindata::MaxStrPrefLength) {
        dsPrefs.setValue(QStringLiteral("VALUESTR"), value);
    } else {
        dsPrefs.setValue(QStringLiteral("VALUESTR"), maindata::BlobMarker);
        dsPrefs.setValue(QStringLiteral("VALUEBLOB"), value);
    }
    postPref();
    call.finish();
}

void TdmMain::setBLOBPref(const QString& section, const QString& name, const QString& value, bool perUser)
{
    if (!dbSchool.isConnected())
        return;
    PrefsCall call(*this);
    FindPref(section, name, perUser, true);
    dsPrefs.setValue(QStringLiteral("VALUEBLOB"), value);
    postPref();
    call.finish();
}

void TdmMain::deletePref(const QString& section, const QString& name, bool perUser)
{
    // Work still open in tPrefs is committed first, so that the guard covers the delete alone.
    // Deleting a key that does not exist removes no row and is not an error.
    if (tPrefs.isActive())
        tPrefs.commit();
    fb::TransactionGuard guard(tPrefs);
    qPrefs.setSql(QStringLiteral("DELETE FROM Preferences WHERE (UserID = ?) AND (KeyStr = ?)"));
    qPrefs.setParam(0, prefUser(perUser));
    qPrefs.setParam(1, prefKey(section, name));
    qPrefs.execute();
    guard.commit();
}

// ---------------------------------------------------------------------------
// Process-wide services

bool IsSchoolLevel()
{
    // The comparison is exact because OpenDatabase() stores the level in upper case. Without a
    // data module, or before the level is read, the answer is false.
    return dmMain && dmMain->BaseLevel == QStringLiteral("SCHOOL");
}

void InitProgramSettings()
{
    // Fixed formats keep stored dates independent of the user's regional settings: shortDateText()
    // writes "08.03.2024" and parseShortDate() splits it at the same separator.
    FormatSettings.ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    FormatSettings.DateSeparator = u'.';
    FormatSettings.ShortTimeFormat = QStringLiteral("hh:mm:ss");
    FormatSettings.TimeSeparator = u':';
    FormatSettings.DecimalSeparator = u'.';
    Adm.AdmIniPath = QDir(os::Paths::programDir()).filePath(QStringLiteral("Adm.ini"));
    Adm.DebugMode = ExistCmdLineParam(QStringLiteral("/Debug"));
}

void ShowAdmHelp(const QString& file, int context)
{
    // An absolute file name ignores the program's folder; a relative one is resolved against it.
    const QFileInfo info(QDir(os::Paths::programDir()), file);
    const QString fullName = info.absoluteFilePath();
    if (!info.isFile() || !os::shell().showHelp(fullName, QString::number(context)))
        Warning(maindata::HelpMissingText.arg(fullName));
}
