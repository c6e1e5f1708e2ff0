/*
 * Connects the testing client to its database, checks that structure and program build fit, and
 * serves the windows with datasets, preferences, rights and SQL helpers. ConnectAndCheck must
 * succeed first: it runs the structure updates, then prepares the queries that depend on optional
 * columns, loads the course codes and chooses the wording. Helpers called without a transaction
 * open and commit their own; with one, the commit is left to the caller. Engine errors pass
 * through HandleFIBError, and a lost connection through dbStatLostConnect, and both behave
 * differently while m_reconnecting is set.
 */
#include "Data.h"

#include "BaseVerUpdate.h"
#include "BlobZlibExFilters.h"
#include "ClassRes.h"
#include "FBConnect.h"
#include "Global.h"
#include "common/mDialogs.h"
#include "common/mFuncs.h"
#include "common/mVerInfo.h"
#include "platform/os/Exceptions.h"
#include "platform/os/ScreenCursor.h"

#include "platform/fb/DataSetModel.h"
#include "platform/fb/Error.h"
#include "platform/fb/UserText.h"

#include <QCoreApplication>
#include <QtDebug>

TdmStat* dmStat = nullptr;
int CurrentUserID = 0;

namespace {

// Depth of nested BeginWaitCursor calls, shared by the whole process.
int g_waitCursor = 0;
bool g_terminating = false;

// The resource whose update right lets the pupils' grid be edited.
constexpr int PupilsResource = 10241;
// The engine's "string right truncation".
constexpr int StringTruncatedStatus = 335544914;

// Counts the columns of the table, not tables: a table that exists gives its number of columns, a
// missing one 0. The engine keeps unquoted names in upper case, so callers convert the name first.
const QString TableExistsSql =
    QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :TABLENAME");
const QString FieldExistsSql = QStringLiteral(
    "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE (RDB$RELATION_NAME = :TABLENAME) AND (RDB$FIELD_NAME = :FIELDNAME)");
const QString PrefIntSql = QStringLiteral("SELECT ValueInt FROM Preferences WHERE (UserID = 0) AND (KeyStr = :KEYSTR)");
const QString PrefStrSql = QStringLiteral("SELECT ValueStr FROM Preferences WHERE (UserID = 0) AND (KeyStr = :KEYSTR)");
const QString BaseTypeSql =
    QStringLiteral("SELECT ValueStr FROM Preferences WHERE UPPER(KeyStr) = 'COMMON.BASETYPE'");

// An integer from the text of a value; Default when it is none.
int toIntDef(const QString& text, int Default)
{
    // The whole text has to be a number apart from surrounding blanks: " 12 " gives 12, while
    // "12a" and an empty text give Default.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : Default;
}

// The integer kept beside a list entry. Null and text that is not a number both become 0, so 0
// does not prove that the column held a zero.
int objectOf(const fb::Value& value)
{
    if (value.isNull())
        return 0;
    if (value.isInteger())
        return value.toInt();
    return toIntDef(value.toString(), 0);
}

void defaultLostConnectAction()
{
    // Set before exit(), which only asks the event loop to end and then returns, so code that
    // still runs meanwhile can ask ApplicationTerminating().
    g_terminating = true;
    QCoreApplication::exit(0);
}

} // namespace

bool ApplicationTerminating()
{
    return g_terminating;
}

void SetApplicationTerminating(bool Value)
{
    g_terminating = Value;
}

fb::TransactionOptions TdmStat::transactionOptions()
{
    return fb::TransactionOptions::readCommitted();
}

TdmStat::TdmStat()
    : m_openDatabase(OpenDatabase), m_lostConnectAction(defaultLostConnectAction)
{
    // Installed before any connection is opened, so a loss is reported from the first attachment
    // on.
    dbStat.setLostConnectHandler([this](fb::Database&, const fb::Error& e) { dbStatLostConnect(e); });
    setUpDataSets();
    qGetBases.setSql(QStringLiteral("SELECT BID,BName FROM BaseDict ORDER BY BName"));
    dmStat = this;
}

TdmStat::~TdmStat()
{
    // A newer instance may have taken over the global pointer; it is cleared only when it still
    // points here.
    if (dmStat == this)
        dmStat = nullptr;
    // The handlers capture this object, so the attachment is ended while its members still exist.
    dbStat.disconnect();
}

QString TdmStat::GetRegistryRoot()
{
    QString root;
    ::GetRegistryRoot(root);
    return root;
}

// ---------------------------------------------------------------------------
// Start-up

bool TdmStat::ConnectAndCheck(const QString& ProgID, const QString& RequiredTable)
{
    ::ProgID = ProgID;
    // Parameters and blob filter are set up on a closed connection and are in place when the
    // database opens.
    dbStat.disconnect();
    LoadConnectParams(dbStat, {});
    // Read mode 0 delivers the blobs as plain rich text.
    RegisterZipBlobFilter(dbStat, 0);
    if (!m_openDatabase(dbStat, !RequiredTable.isEmpty(), false))
        return false;
    // Hooked in only after opening has succeeded, so errors of a first opening do not go through
    // HandleFIBError.
    dbStat.setErrorHook([this](const fb::Error& e) { HandleFIBError(e); });

    // Without a required table both the table check and the structure updates are skipped; the
    // build check below still applies.
    if (!RequiredTable.isEmpty()) {
        const QString count = GetSQLValue(TableExistsSql, 0, {{QStringLiteral("TABLENAME"), RequiredTable.toUpper()}});
        if (count.isEmpty() || count == QLatin1String("0")) {
            Warning(dmstat::UpdateNeededText);
            return false;
        }
        // False also when the user declined the update, so the program does not go on with an old
        // structure.
        if (!UpdateDatabase())
            return false;
    }

    // The key is made of ProgCode, ProgID and "MinBuild". A missing preference reads as 0. With
    // 120 stored, build 119 is refused and build 120 passes.
    const int minBuild = GetPrefInt(ProgCode, ProgID + QStringLiteral(".MinBuild"));
    if (GetFileVersion({}).Build < minBuild) {
        Warning(dmstat::BuildTooOldText.arg(minBuild));
        return false;
    }

    // Has to follow UpdateDatabase(), because the update steps may add the columns these queries
    // look for.
    PrepareTopicQueries();
    LoadCourseCodes();

    // Order of precedence: the command line, then the database's base type, and last the settings
    // file, which InitClassTerms reads only while the flag is still false.
    if (ExistCmdLineParam(QStringLiteral("/TradeSchool")))
        IsTradeSchool = true;
    else
        IsTradeSchool = GetSQLValue(BaseTypeSql).toUpper() == QLatin1String("TRADESCHOOL");
    InitClassTerms(ProgCode + QStringLiteral(".ini"));
    return true;
}

bool TdmStat::UpdateDatabase()
{
    // This column serves as the sign that the basic structure is there. Without it no step is run,
    // as the chain only extends an existing structure.
    if (!FieldExists(QStringLiteral("jx_Question"), QStringLiteral("AnswerHint"))) {
        Warning(dmstat::NoMetadataText);
        return false;
    }
    QString stored;
    GetPrefStr(ProgCode, QStringLiteral("BaseVersion"), stored);
    // A missing or unreadable version counts as 0, so every registered step with a positive number
    // is due.
    const int version = toIntDef(stored, 0);

    // Kept in a variable because the reconnect below must happen before the outcome is returned,
    // even after a failed step.
    const bool result = RunBaseUpdates(version, tTemp);
    // The blob sub-types that step 8 sets take effect on a new attachment
    // only; reconnect however the chain ended.
    if (version < 8) {
        dbStat.disconnect();
        dbStat.connect();
    }
    return result;
}

void TdmStat::PrepareTopicQueries()
{
    // Databases differ in whether they have the ordering column, and naming a missing column would
    // make the statement fail. The fragments are therefore empty when it is absent, and the lists
    // are then sorted by TID or ZOrder alone.
    const bool ordered = FieldExists(QStringLiteral("TopicDict"), QStringLiteral("jx_Order"));
    const QString orderColumn = ordered ? QStringLiteral(", jx_Order") : QString();
    const QString orderPrefix = ordered ? QStringLiteral("jx_Order, ") : QString();
    const QString sumColumn = FieldExists(QStringLiteral("ZunDict"), QStringLiteral("IsSum")) ? QStringLiteral(", IsSum") : QString();
    qGetBaseTopicList.setSql(QStringLiteral("SELECT TID, TName %1 FROM TopicDict WHERE TBaseID = ?TID ORDER BY %2 TID")
                                 .arg(orderColumn, orderPrefix));
    // The optional columns shift positions: IsSum is column 3 when jx_Order is selected and column
    // 2 when it is not. Code reading by index has to allow for that.
    qGetTopicZunList.setSql(QStringLiteral("SELECT ZID, ZName%1%2 FROM ZunDict WHERE ZTopicID = ?TID ORDER BY %3 ZOrder")
                                .arg(orderColumn, sumColumn, orderPrefix));
}

bool TdmStat::FieldExists(const QString& Table, const QString& Field)
{
    // The system table holds unquoted names in upper case, so "jx_Order" is looked up as
    // "JX_ORDER"; without the conversion the count would be 0.
    const QString count = GetSQLValue(
        FieldExistsSql, 0,
        {{QStringLiteral("TABLENAME"), Table.toUpper()}, {QStringLiteral("FIELDNAME"), Field.toUpper()}});
    return toIntDef(count, 0) > 0;
}

// ---------------------------------------------------------------------------
// Preferences

int TdmStat::GetPrefInt(const QString& Section, const QString& Name)
{
    // "Common" and "BaseType" give "COMMON.BASETYPE". Only the search key is converted, so the
    // stored key must be in upper case to be found.
    const QString key = (Section + u'.' + Name).toUpper();
    // A missing preference and one holding 0 give the same result.
    return toIntDef(GetSQLValue(PrefIntSql, 0, {{QStringLiteral("KEYSTR"), key}}), 0);
}

void TdmStat::GetPrefStr(const QString& Section, const QString& Name, QString& Value)
{
    const QString key = (Section + u'.' + Name).toUpper();
    // Value is overwritten even when no row is found: it is then empty and does not keep a default
    // the caller put there.
    GetSQLValue(PrefStrSql, 0, Value, {{QStringLiteral("KEYSTR"), key}});
}

// ---------------------------------------------------------------------------
// SQL helpers. Each call of the helpers without a caller's transaction runs
// in a transaction of its own, so no call can disturb a result another one
// is still reading.

int TdmStat::ExecWorkSQL(const QString& SQL, fb::Transaction& Transaction, bool WantRowCount, const fb::Params& Params)
{
    // Works in the given transaction and does not commit, so several statements can be joined into
    // one unit by the caller.
    fb::Query q(Transaction, SQL);
    q.setParams(Params);
    q.execute();
    // Without WantRowCount the result is 0 whatever the statement changed, so it must not be read
    // as "no rows affected".
    return WantRowCount ? q.rowsAffected() : 0;
}

int TdmStat::ExecCommonSQL(const QString& SQL, bool WantRowCount, const fb::Params& Params, fb::Transaction* Transaction)
{
    // The caller's transaction stays open and uncommitted here, also after success.
    if (Transaction)
        return ExecWorkSQL(SQL, *Transaction, WantRowCount, Params);
    fb::Transaction own(dbStat, transactionOptions());
    fb::TransactionGuard guard(own);
    const int rows = ExecWorkSQL(SQL, own, WantRowCount, Params);
    // Reached only when the statement succeeded; an exception leaves the function before the
    // commit.
    guard.commit();
    return rows;
}

void TdmStat::GetSQLValue(const QString& SQL, int Column, QString& Value, const fb::Params& Params,
                          fb::Transaction* Transaction)
{
    // Shared by both branches. The value is copied into a string and the query closed before the
    // transaction can end. Without a row the result is empty, which the caller cannot tell from an
    // empty text.
    auto read = [&](fb::Transaction& tr) {
        fb::Query q(tr, SQL);
        q.setParams(Params);
        q.execute();
        QString result;
        if (q.next())
            result = q.value(Column).toString();
        q.close();
        return result;
    };
    if (Transaction) {
        Value = read(*Transaction);
        return;
    }
    fb::Transaction own(dbStat, transactionOptions());
    fb::TransactionGuard guard(own);
    const QString result = read(own);
    guard.commit();
    // Assigned only after the commit, so an exception leaves the caller's variable as it was.
    Value = result;
}

QString TdmStat::GetSQLValue(const QString& SQL, int Column, const fb::Params& Params, fb::Transaction* Transaction)
{
    QString value;
    GetSQLValue(SQL, Column, value, Params, Transaction);
    return value;
}

// The statement must select the number first and the text second, while the entries hold them the
// other way round: a row (7, "Algebra") becomes {"Algebra", 7}.
TSQLList TdmStat::GetSQLList(const QString& SQL, int Arg)
{
    fb::Transaction own(dbStat, transactionOptions());
    fb::TransactionGuard guard(own);
    fb::Query q(own, SQL);
    // Arg is ignored by a statement without parameters. Only the first parameter is set, so a
    // statement with more needs the other overload.
    if (q.paramCount() > 0)
        q.setParam(0, Arg);
    q.execute();
    TSQLList result;
    while (q.next())
        result.append({q.value(1).toString(), objectOf(q.value(0))});
    guard.commit();
    return result;
}

// Same column order and result as the overload above, for statements with several or named
// parameters.
TSQLList TdmStat::GetSQLList(const QString& SQL, const fb::Params& Params)
{
    fb::Transaction own(dbStat, transactionOptions());
    fb::TransactionGuard guard(own);
    fb::Query q(own, SQL);
    q.setParams(Params);
    q.execute();
    TSQLList result;
    while (q.next())
        result.append({q.value(1).toString(), objectOf(q.value(0))});
    guard.commit();
    return result;
}

void TdmStat::LoadCourseCodes(fb::Transaction* Transaction)
{
    // Created at the first load. Until then the pointer is null and findCourse() reports every
    // code as unknown.
    if (!m_courseCodes)
        m_courseCodes = std::make_unique<QList<std::pair<QString, int>>>();
    // Emptied before reading, because the duplicate check below searches this same list and must
    // see only codes from the current load.
    m_courseCodes->clear();
    auto read = [&](fb::Transaction& tr) {
        // The select has no ORDER BY, so which of two codes counts as the first is up to the
        // server.
        for (const fb::Row& row : tr.queryRows(QStringLiteral("SELECT BID, BCode FROM BaseDict"))) {
            const QString code = row[1].toString();
            // The first of codes that differ only in letter case wins.
            if (!findCourse(code))
                m_courseCodes->append({code, objectOf(row[0])});
        }
    };
    if (Transaction) {
        read(*Transaction);
        return;
    }
    fb::Transaction own(dbStat, transactionOptions());
    fb::TransactionGuard guard(own);
    read(own);
    guard.commit();
}

int TdmStat::FindCourseID(const QString& Code) const
{
    // Returns -1 for an unknown code as well as before the codes are loaded.
    return findCourse(Code).value_or(-1);
}

// The optional keeps "not found" apart from any number the table may hold, including the 0 that
// objectOf() gives for a null ID. LoadCourseCodes relies on this to detect duplicates.
std::optional<int> TdmStat::findCourse(const QString& Code) const
{
    if (!m_courseCodes)
        return std::nullopt;
    for (const auto& c : *m_courseCodes) {
        if (c.first.compare(Code, Qt::CaseInsensitive) == 0)
            return c.second;
    }
    return std::nullopt;
}

QDate TdmStat::GetServerDate()
{
    fb::Transaction own(dbStat, transactionOptions());
    fb::TransactionGuard guard(own);
    // Asks the server's clock, so a wrong date on the pupil's computer has no effect. The time of
    // day is dropped.
    const QDate date = own.queryValue(QStringLiteral("SELECT CURRENT_TIMESTAMP FROM RDB$DATABASE")).toDateTime().date();
    guard.commit();
    return date;
}

// ---------------------------------------------------------------------------
// Rights

void TdmStat::GetRights(int ResourceID, QString& Rights) const
{
    // User 0 has the full set of letters and user -1 only "V"; for these two m_rights is not
    // consulted. HasUpdateRight() is therefore true for 0 and false for -1 on any resource.
    if (CurrentUserID == 0) {
        Rights = QStringLiteral("VIUD");
        return;
    }
    if (CurrentUserID == -1) {
        Rights = QStringLiteral("V");
        return;
    }
    // Cleared first, so a resource without an entry gives no rights at all. The first matching
    // entry decides.
    Rights.clear();
    for (const auto& line : m_rights) {
        if (line.second == ResourceID) {
            Rights = line.first;
            return;
        }
    }
}

bool TdmStat::HasUpdateRight(int ResourceID) const
{
    QString rights;
    GetRights(ResourceID, rights);
    return rights.contains(u'U');
}

// ---------------------------------------------------------------------------
// Classes and pupils

void TdmStat::setUpDataSets()
{
    // One handler for posting and deleting, copied into each dictionary dataset below, so that
    // every single change is committed at once.
    const auto commitRetaining = [this](fb::DataSet& ds) { qFormsAfterPost(ds); };

    qForms.setSelectSql(QStringLiteral("SELECT FormCode, FormName, FormNum FROM FormDict ORDER BY FormNum, FormName"));
    qForms.setInsertSql(QStringLiteral("INSERT INTO FORMDICT (FORMCODE, FORMNAME, FORMNUM) VALUES (:FORMCODE, :FORMNAME, :FORMNUM)"));
    // Parameters with the prefix OLD_ take the value the row had before the edit, so the update
    // and delete below find the row by its original key.
    qForms.setUpdateSql(QStringLiteral("UPDATE FORMDICT SET FORMNAME = :FORMNAME, FORMNUM = :FORMNUM WHERE FORMCODE = :OLD_FORMCODE"));
    qForms.setDeleteSql(QStringLiteral("DELETE FROM FORMDICT WHERE FORMCODE = :OLD_FORMCODE"));
    qForms.setRefreshSql(QStringLiteral("SELECT FormCode, FormName, FormNum FROM FormDict WHERE FormCode = :FORMCODE"));
    qForms.setKeyField(QStringLiteral("FORMCODE"));
    // Classes and pupils both take new keys from this generator, so their codes come from one
    // sequence.
    qForms.setGenerator(QStringLiteral("DICT_GEN"));
    qForms.fieldInfo(QStringLiteral("FORMCODE")).visible = false;
    qForms.fieldInfo(QStringLiteral("FORMNAME")) = {QStringLiteral("Кл."), 6, true, false, true, {}};
    qForms.fieldInfo(QStringLiteral("FORMNUM")).label = QStringLiteral("Пар.");
    qForms.beforePost = [this](fb::DataSet& ds) { qFormsBeforePost(ds); };
    qForms.beforeScroll = [this](fb::DataSet& ds) { qFormsBeforeScroll(ds); };
    // Copies the handler just assigned, so this line has to stay after it. Starting to edit a
    // class thus settles a pending pupil edit just as moving to another class does.
    qForms.beforeEdit = qForms.beforeScroll;
    // The message is shown here, and Abort then ends the post without a second one. A duplicate is
    // reported with the class wording chosen at start-up.
    qForms.onPostError = [this](fb::DataSet&, const std::exception& e) {
        ShowPostError(e, ctClassExists);
        return fb::DataSet::ErrorAction::Abort;
    };
    qForms.afterPost = commitRetaining;
    qForms.afterDelete = commitRetaining;

    qUsers.setSelectSql(QStringLiteral("SELECT ScBoyCode, Form, FirstName, Name, LastName, UName, UPassword, ULocked "
                                       "FROM ScBoyDic WHERE Form = ?FORMID ORDER BY UName"));
    // UNAME is selected and refreshed but appears neither here nor in the update; a change to it
    // in the dataset would not be stored.
    qUsers.setInsertSql(QStringLiteral("INSERT INTO SCBOYDIC (SCBOYCODE, FORM, FIRSTNAME, NAME, LASTNAME, UPASSWORD, ULOCKED) "
                                       "VALUES (:SCBOYCODE, :FORM, :FIRSTNAME, :NAME, :LASTNAME, :UPASSWORD, :ULOCKED)"));
    qUsers.setUpdateSql(QStringLiteral("UPDATE SCBOYDIC SET FORM = :FORM, FIRSTNAME = :FIRSTNAME, NAME = :NAME, "
                                       "LASTNAME = :LASTNAME, UPASSWORD = :UPASSWORD, ULOCKED = :ULOCKED "
                                       "WHERE SCBOYCODE = :OLD_SCBOYCODE"));
    qUsers.setDeleteSql(QStringLiteral("DELETE FROM SCBOYDIC WHERE SCBOYCODE = :OLD_SCBOYCODE"));
    qUsers.setRefreshSql(QStringLiteral("SELECT ScBoyCode, Form, FirstName, Name, LastName, UName, UPassword, ULocked "
                                        "FROM ScBoyDic WHERE ScBoyCode = :SCBOYCODE"));
    qUsers.setKeyField(QStringLiteral("SCBOYCODE"));
    qUsers.setGenerator(QStringLiteral("DICT_GEN"));
    qUsers.fieldInfo(QStringLiteral("SCBOYCODE")).visible = false;
    qUsers.fieldInfo(QStringLiteral("FORM")).visible = false;
    // The column is hidden, so the user cannot fill it; qUsersNewRecord supplies the value that
    // makes the required check pass.
    qUsers.fieldInfo(QStringLiteral("FORM")).required = true;
    qUsers.fieldInfo(QStringLiteral("UNAME")) = {QStringLiteral("Учащийся"), 61, false, true, true, {}};
    qUsers.fieldInfo(QStringLiteral("UPASSWORD")) = {QStringLiteral("Пароль"), 10, false, false, true,
                                                     [](const fb::DataSet&, const fb::Value& v, bool display) {
                                                         // qUsersUPASSWORDGetText
                                                         if (v.isNull())
                                                             return QString();
                                                         // The mask is for display only; otherwise the real
                                                         // text is returned, as an editor needs it. The null
                                                         // case above shows a blank, so a pupil without a
                                                         // password can be recognised.
                                                         return display ? dmstat::PasswordMask : v.toString();
                                                     }};
    qUsers.fieldInfo(QStringLiteral("ULOCKED")) = {QStringLiteral("Блокировка"), 40, false, false, true, {}};
    qUsers.fieldInfo(QStringLiteral("FIRSTNAME")) = {QStringLiteral("Фамилия"), 30, true, false, true, {}};
    qUsers.fieldInfo(QStringLiteral("NAME")) = {QStringLiteral("Имя"), 30, true, false, true, {}};
    qUsers.fieldInfo(QStringLiteral("LASTNAME")) = {QStringLiteral("Отчество"), 30, false, false, true, {}};
    qUsers.beforeInsert = [this](fb::DataSet& ds) { qUsersBeforeInsert(ds); };
    qUsers.onNewRecord = [this](fb::DataSet& ds) { qUsersNewRecord(ds); };
    qUsers.onPostError = [this](fb::DataSet&, const std::exception& e) {
        ShowPostError(e, dmstat::PupilExistsText);
        return fb::DataSet::ErrorAction::Abort;
    };
    qUsers.afterPost = commitRetaining;
    qUsers.afterDelete = commitRetaining;

    // Builds the statements of a two-column dictionary from its names. For the class groups the
    // update becomes UPDATE FORMGROUPDICT SET FGNAME = :FGNAME WHERE FGID = :OLD_FGID. The names
    // go into the SQL as they are, so they must be constants like those below.
    const auto groupDict = [&](fb::DataSet& ds, const QString& table, const QString& key, const QString& name) {
        ds.setSelectSql(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, name));
        ds.setInsertSql(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (:%2, :%3)").arg(table, key, name));
        ds.setUpdateSql(QStringLiteral("UPDATE %1 SET %3 = :%3 WHERE %2 = :OLD_%2").arg(table, key, name));
        ds.setDeleteSql(QStringLiteral("DELETE FROM %1 WHERE %2 = :OLD_%2").arg(table, key));
        ds.setKeyField(key);
        ds.setGenerator(QStringLiteral("BASEGEN"));
        ds.fieldInfo(key).visible = false;
        ds.fieldInfo(name) = {QStringLiteral("Название"), 30, true, false, true, {}};
        ds.afterPost = commitRetaining;
        ds.afterDelete = commitRetaining;
    };
    groupDict(qFormGroupDict, QStringLiteral("FORMGROUPDICT"), QStringLiteral("FGID"), QStringLiteral("FGNAME"));
    groupDict(qUserGroupDict, QStringLiteral("USERGROUPDICT"), QStringLiteral("UGID"), QStringLiteral("UGNAME"));

    // Only a select is set, so this dataset serves as a list and has no statements for storing
    // changes.
    qBaseDict.setSelectSql(QStringLiteral("SELECT BID, BName FROM BaseDict ORDER BY BName"));
    qBaseDict.fieldInfo(QStringLiteral("BID")).visible = false;
    qBaseDict.fieldInfo(QStringLiteral("BNAME")) = {QStringLiteral("Название"), 100, false, false, true, {}};

    // The pupil's name is selected as UN because the calculated field added below takes the name
    // UNAME.
    qUserList.setSelectSql(QStringLiteral("SELECT S.ScBoyCode, S.UName AS UN, FD.FormName FROM ScBoyDic S "
                                          "INNER JOIN FormDict FD ON (S.Form = FD.FormCode) "
                                          "ORDER BY FD.FormNum, FD.FormName, S.UName"));
    qUserList.addCalcField(QStringLiteral("UNAME"), {QString(), 50, false, true, true, {}});
    qUserList.onCalcFields = [this](fb::DataSet& ds) { qUserListCalcFields(ds); };

    qUFiles.setSelectSql(QStringLiteral("SELECT RECID, USERID, BASEID, FILENAME, FCONT FROM USERFILES WHERE USERID = ?UID"));
    qUFiles.setInsertSql(QStringLiteral("INSERT INTO USERFILES (RECID, USERID, BASEID, FILENAME, FCONT) "
                                        "VALUES (:RECID, :USERID, :BASEID, :FILENAME, :FCONT)"));
    // Unlike the dictionaries above, this dataset gets no commit handler here, so a post alone
    // does not commit.
    qUFiles.setUpdateSql(QStringLiteral("UPDATE USERFILES SET USERID = :USERID, BASEID = :BASEID, FILENAME = :FILENAME, "
                                        "FCONT = :FCONT WHERE RECID = :OLD_RECID"));
    qUFiles.setKeyField(QStringLiteral("RECID"));
    qUFiles.setGenerator(QStringLiteral("BASEGEN"));

    qChildren.setSelectSql(QStringLiteral("SELECT ZunID FROM jx_ZunLink WHERE ParentID = ?ParentID"));

    qGetChildren.setSql(QStringLiteral("SELECT T.NodeID, T.NodeName, T.ZunID, T.NodeType FROM Tree T "
                                       "WHERE T.ParentID = ?ParID ORDER BY T.OrderNo"));
    qFormUserList.setSql(QStringLiteral("SELECT S.ScBoyCode, S.UName FROM ScBoyDic S WHERE S.Form = ?FID ORDER BY S.UName"));
    qFormGroupList.setSql(QStringLiteral("SELECT S.ScBoyCode, S.UName FROM FormGroups FG "
                                         "INNER JOIN ScBoyDic S ON (FG.FID = S.Form) WHERE FG.FGID = ?GroupID "
                                         "ORDER BY S.UName"));
    qUserGroupList.setSql(QStringLiteral("SELECT S.ScBoyCode, S.UName FROM ScBoyDic S "
                                         "INNER JOIN UserGroups UG ON (S.ScBoyCode = UG.UID) WHERE UG.UGID = ?GroupID "
                                         "ORDER BY S.UName"));
    qUser.setSql(QStringLiteral("SELECT ScBoyCode, UName FROM ScBoyDic WHERE ScBoyCode = ?GroupID"));
    // The user's own entries, joined with the default action of each existing resource for which
    // the user has no entry. An own entry thus replaces the default instead of adding to it. UID1
    // and UID2 must both be given the same user.
    qRights.setSql(QStringLiteral("SELECT ResID, AAction FROM AccDict WHERE UserID = ?UID1 "
                                  "UNION "
                                  "SELECT ResID, DefAction AS AAction FROM ResDict "
                                  "WHERE (DefAction <> '') AND (Exist IS NOT NULL) "
                                  "AND NOT EXISTS (SELECT * FROM AccDict A WHERE A.UserID = ?UID2 AND A.ResID = ResDict.ResID)"));
    pFIBQuerySchoolKindDict.setSql(
        QStringLiteral("SELECT FROMDB, CODEFIELD, NAMEFIELD, DICTSHORTNAME FROM DICTLIST WHERE DICTID = :DICTID"));
    pFIBQuerySchoolKindDict.setStartsTransaction(true);
}

void TdmStat::OpenFormPupils(fb::DataSet& Classes, fb::DataSet& Pupils, fb::DataSetModel* Grid)
{
    // Without a class there is nothing to attach a pupil to, so the list is closed and the grid
    // locked.
    if (Classes.isEmpty()) {
        Pupils.close();
        if (Grid)
            Grid->setReadOnly(true);
        return;
    }
    if (Grid)
        Grid->setReadOnly(!HasUpdateRight(PupilsResource));
    // Keeps the controls still while the list is closed and opened. Every path from here on
    // enables them again, the exception path included; a missed call would leave them frozen.
    Pupils.disableControls();
    try {
        // The parameter takes effect on opening, so the old list is closed first and then fetched
        // for the new class.
        Pupils.close();
        Pupils.setParam(QStringLiteral("FORMID"), Classes.value(QStringLiteral("FORMCODE")));
        Pupils.open();
    } catch (...) {
        Pupils.enableControls();
        throw;
    }
    Pupils.enableControls();
}

void TdmStat::qFormsBeforeScroll(fb::DataSet&)
{
    // Settles a pupil edit still in progress before the class changes, since the pupils' list is
    // then reopened for another class.
    if (qUsers.isOpen())
        qUsers.checkBrowseMode();
}

void TdmStat::qUsersBeforeInsert(fb::DataSet&)
{
    // A new class is posted before pupils are added to it.
    qForms.checkBrowseMode();
}

void TdmStat::qUsersNewRecord(fb::DataSet& DataSet)
{
    // Takes the class the list was opened for from the query's own parameter, so the new pupil
    // belongs to the list on screen.
    DataSet.setValue(QStringLiteral("FORM"), DataSet.param(QStringLiteral("FORMID")));
}

void TdmStat::qFormsBeforePost(fb::DataSet& DataSet)
{
    // A number the user entered is kept; only a missing one is derived from the class name. It
    // matters because the classes are sorted by it first.
    if (DataSet.isNull(QStringLiteral("FORMNUM")))
        DataSet.setValue(QStringLiteral("FORMNUM"), LeadingNumber(DataSet.value(QStringLiteral("FORMNAME")).toString()));
}

void TdmStat::qFormsAfterPost(fb::DataSet& DataSet)
{
    // Makes the change permanent but keeps the transaction context, so datasets open in it need
    // not be reopened.
    DataSet.transaction().commitRetaining();
}

void TdmStat::qUserListCalcFields(fb::DataSet& DataSet)
{
    // Class "10А" and pupil "Иванов" give "10А - Иванов".
    DataSet.setValue(QStringLiteral("UNAME"), DataSet.value(QStringLiteral("FORMNAME")).toString() + QStringLiteral(" - ")
                                                  + DataSet.value(QStringLiteral("UN")).toString());
}

void TdmStat::ShowPostError(const std::exception& E, const QString& Prefix)
{
    // The user's sentences only: the engine's own text goes to the log.
    QString text;
    // Null for exceptions that do not come from the database layer. These, and the usage and
    // missing-library kinds, are shown with their own message in the last branch.
    const auto* error = dynamic_cast<const fb::Error*>(&E);
    if (error && error->kind() != fb::Error::Kind::Usage && error->kind() != fb::Error::Kind::LibraryMissing) {
        // The order of the tests matters, as the first match gives the text. SQL code -803 is the
        // engine's duplicate key error; Prefix is then the complete message, not an introduction.
        // An error of the Conflict kind is left to the next test even if it carries that code.
        if (error->kind() != fb::Error::Kind::Conflict && error->sqlCode() == -803)
            text = Prefix;
        else if (error->isConflict())
            text = fb::conflictText(dmstat::NotSavedText);
        else if (error->isDatabaseException() && !error->exceptionMessage().trimmed().isEmpty()
                 && !fb::isBareEngineText(error->exceptionMessage()))
            text = dmstat::NotSavedText + QStringLiteral(": ") + error->exceptionMessage().trimmed();
        else if (error->isLostConnection())
            text = dmstat::NotSavedText + QStringLiteral(": соединение с базой данных потеряно.");
        else if (error->hasStatusCode(StringTruncatedStatus))
            text = dmstat::NotSavedText + QStringLiteral(": текст слишком длинный для поля базы данных.");
        else
            text = dmstat::NotSavedText + QStringLiteral(": сервер базы данных их не принял.");
        // The duplicate message already tells the whole cause; the other texts are general, so the
        // engine's message is logged for them.
        if (text != Prefix)
            qWarning().noquote() << "post refused:" << error->message();
    } else {
        text = os::exceptionMessage(E);
    }
    Err(text);
}

// ---------------------------------------------------------------------------
// Cursor, errors and the connection

void TdmStat::BeginWaitCursor()
{
    // Calls may be nested: after two calls to begin, the first EndWaitCursor() leaves the
    // hourglass and the second restores the normal cursor.
    ++g_waitCursor;
    os::setScreenCursor(os::Cursor::HourGlass);
}

void TdmStat::EndWaitCursor()
{
    // A surplus call stops at 0 instead of going negative, so the next BeginWaitCursor() still
    // counts to 1 and needs just one matching end.
    if (g_waitCursor > 0)
        --g_waitCursor;
    if (g_waitCursor <= 0)
        os::setScreenCursor(os::Cursor::Default);
}

bool TdmStat::ReopenDatabase(bool CheckServer, bool CheckClient)
{
    // What is left of the lost attachment goes first; its transactions end with it.
    dbStat.disconnect();
    // Opens through the same replaceable function as the start-up, but the caller chooses both
    // checks.
    return m_openDatabase(dbStat, CheckServer, CheckClient);
}

void TdmStat::HandleFIBError(const fb::Error& E)
{
    // Tested first, so a lost connection is not shown as a refusal of the database.
    if (E.isLostConnection()) {
        // While the test run reconnects the error reaches it; otherwise the
        // lost-connection handler has spoken and the operation ends quietly.
        if (!m_reconnecting)
            os::Abort();
        // Returning lets the original error go on to the code that is reconnecting.
        return;
    }
    if (E.isDatabaseException()) {
        // The test run's store tells the pupil itself what was not stored and why.
        if (m_reconnecting)
            return;
        // The database's own refusal: its text is meant for the user.
        Warning(E.exceptionMessage().isEmpty() ? E.message() : E.exceptionMessage());
        // The message has been shown, so the operation ends with a silent abort. Errors of other
        // kinds fall through and are left to the caller.
        os::Abort();
    }
}

void TdmStat::dbStatLostConnect(const fb::Error&)
{
    // While a reconnect is under way neither the message nor the action runs, as the default
    // action would end the program in the middle of it.
    if (m_reconnecting)
        return;
    Err(dmstat::ConnectionLostText);
    // The action comes after the message because it may end the program. It can be empty; then
    // only the message is shown.
    if (m_lostConnectAction)
        m_lostConnectAction();
}
