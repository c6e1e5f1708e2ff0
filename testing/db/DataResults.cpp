// Storing test results: the Tests, TestInfo, TestResult and ZunResult rows of
// a pupil's attempts.

#include "Data.h"

#include "DravSubject.h"
#include "Global.h"
#include "platform/os/Exceptions.h"
#include "platform/os/Prompts.h"

#include "platform/fb/Error.h"

namespace {

// A short string of the old records: the course code of an element holds at
// most ten characters.
constexpr int ZunCourseCodeLength = 10;

// A test is recognised by its name within one course; the file name plays no part in the match.
const QString FindTestsSql = QStringLiteral("SELECT TID FROM Tests WHERE (TName = :TNAME) AND (TBaseID = :TBASEID)");
const QString InsertTestsSql =
    QStringLiteral("INSERT INTO Tests (TID, TName, TFileName, TBaseID) VALUES (:TID, :TNAME, :TFILENAME, :TBASEID)");
const QString UpdateTestInfoSql = QStringLiteral(
    "UPDATE TestInfo SET TIDate = :TIDATE, TIExecTime = :TIEXECTIME, TIQAll = :TIQALL, TIQRight = :TIQRIGHT "
    "WHERE TIID = :TIID");
const QString ClearTestResultSql = QStringLiteral("DELETE FROM TestResult WHERE TRTestInfoID = :TIID");
const QString InsertTestInfoSql = QStringLiteral(
    "INSERT INTO TestInfo (TIID, TIUserID, TITestID, TIDate, TIExecTime, TIQAll, TIQRight) "
    "VALUES (:TIID, :TIUSERID, :TITESTID, :TIDATE, :TIEXECTIME, :TIQALL, :TIQRIGHT)");
const QString InsertTestResultSql =
    QStringLiteral("INSERT INTO TestResult (TRTestInfoID, TRZunID, TRPercent) VALUES (:TIID, :ZUNID, :PERCENT)");
// An element is addressed by the code of its course and its order number, and the course is
// reached through the element's topic.
const QString FindZunSql = QStringLiteral(
    "SELECT ZD.ZID FROM ZunDict ZD "
    "INNER JOIN TopicDict TD ON (ZD.ZTopicID = TD.TID) "
    "INNER JOIN BaseDict BD ON (TD.TBaseID = BD.BID) "
    "WHERE (BD.BCode = :BCODE) AND (ZD.ZOrder = :ZORDER)");
const QString LoadZunSql = QStringLiteral("SELECT ZRZunID, ZRPercent, ZRDate FROM ZunResult WHERE ZRUserID = ?UID");
// Takes the same four parameter names as InsertZunSql, so saveZunRows can build one parameter list
// and use it for either statement.
const QString UpdateZunSql = QStringLiteral(
    "UPDATE ZunResult SET ZRPercent = :PERCENT, ZRDate = :ZRDATE WHERE (ZRUserID = :USERID) AND (ZRZunID = :ZUNID)");
const QString InsertZunSql = QStringLiteral(
    "INSERT INTO ZunResult (ZRPercent, ZRDate, ZRUserID, ZRZunID) VALUES (:PERCENT, :ZRDATE, :USERID, :ZUNID)");

// Dates and times go to the database as the old text forms had them: the
// day, and the time to the second.
fb::Value dateValue(const QDate& date)
{
    return date.isValid() ? fb::Value(date) : fb::Value();
}

fb::Value timeValue(const QTime& time)
{
    // Rebuilding the time from three parts drops the milliseconds: 10:20:30.456 is stored as
    // 10:20:30. An invalid time becomes an empty value.
    return time.isValid() ? fb::Value(QTime(time.hour(), time.minute(), time.second())) : fb::Value();
}

// Runs Body in the caller's transaction, or in Own committed at the end and
// rolled back when Body fails.
template <class F>
void inTransaction(fb::Transaction* Caller, fb::Transaction& Own, F&& Body)
{
    // A caller's transaction is neither committed nor rolled back here; that stays with the
    // caller, also when Body throws.
    if (Caller) {
        Body(*Caller);
        return;
    }
    fb::TransactionGuard guard(Own);
    Body(Own);
    guard.commit();
}

} // namespace

// Draws the next id in a short transaction of its own. Firebird does not take a generator value
// back on rollback, so an id drawn for a store that later fails leaves a gap and is not handed out
// again.
int TdmStat::nextBaseGen()
{
    fb::Transaction own(dbStat, transactionOptions());
    fb::TransactionGuard guard(own);
    const int id = own.queryValue(QStringLiteral("SELECT GEN_ID(BASEGEN, 1) FROM RDB$DATABASE")).toInt();
    guard.commit();
    return id;
}

int TdmStat::testInfoID(int TestsID, int UserID, fb::Transaction* Transaction)
{
    return Transaction ? GetTestInfoID(*Transaction, TestsID, UserID) : GetTestInfoID(dbStat, TestsID, UserID);
}

// Works in two stages: first every test gets its Tests row, found or inserted, then saveTestRows
// writes the attempts in one transaction. TestsID carries the outcome between the stages, and a
// negative value makes the second stage skip the test. The passed list is changed: names are
// shortened, ids filled in and, without a caller's transaction, unknown elements removed.
void TdmStat::SaveTestResult(int UserID, TTestResultList* Tests, bool Overwrite, fb::Transaction* Transaction)
{
    if (!Tests)
        return;
    // ResolveZuns may ask the user a question, so it runs only when no caller's transaction is
    // open that would have to wait for the answer. With a caller's transaction, unknown elements
    // are passed over later in saveTestRows.
    if (!Transaction)
        for (TTestResultRec& test : *Tests)
            ResolveZuns(test.ZunResults);
    LoadCourseCodes(Transaction);
    for (TTestResultRec& test : *Tests) {
        test.TestsID = -1;
        // Cut before the lookup, so that the name searched for is the same as the name inserted. A
        // file name such as LongFileName.tst, 16 characters, is stored as LongFileName.
        test.TestFileName.truncate(12);
        test.TestName.truncate(100);
        const std::optional<int> course = findCourse(test.CourseCode);
        if (!course)
            continue;
        // Three outcomes: an id means the row exists and may be used, -2 means the pupil's attempt
        // is to be kept, and -1 means there is no such row. Only -1 goes on to the insert.
        test.TestsID = FindTestsRow(test.TestName, *course, UserID, Overwrite, Transaction);
        if (test.TestsID != -1)
            continue;
        const int id = nextBaseGen();
        try {
            ExecCommonSQL(InsertTestsSql, false,
                          {{QStringLiteral("TID"), id},
                           {QStringLiteral("TNAME"), test.TestName},
                           {QStringLiteral("TFILENAME"), test.TestFileName},
                           {QStringLiteral("TBASEID"), *course}},
                          Transaction);
            test.TestsID = id;
        } catch (const fb::Error& e) {
            // A row held past the lock time-out (another pupil's store that
            // has not ended yet), or a lost connection, ends the store.
            if (e.isLostConnection() || e.kind() == fb::Error::Kind::Conflict)
                throw;
            // Most likely another pupil's program stored the same test just
            // now. A key that is there and cannot be read is another store's
            // that has not ended yet (the wait for it timed out): a conflict,
            // never an attempt without its test.
            test.TestsID = FindTestsRow(test.TestName, *course, UserID, Overwrite, Transaction);
            // The insert hit an existing key, yet the lookup still finds no row. The error is
            // raised again as a Conflict with its message, codes and statement kept, so callers
            // can treat it like other lock conflicts.
            if (test.TestsID == -1 && e.isUniqueViolation())
                throw fb::Error(fb::Error::Kind::Conflict, e.message(), e.sqlCode(), e.statusCodes(), {}, {}, e.sql());
            if (test.TestsID == -1)
                throw;
        }
    }
    inTransaction(Transaction, tChange, [&](fb::Transaction& tr) { saveTestRows(UserID, *Tests, tr); });
}

void TdmStat::saveTestRows(int UserID, TTestResultList& Tests, fb::Transaction& Transaction)
{
    for (TTestResultRec& test : Tests) {
        if (test.TestsID < 0)
            continue;
        // Zero stands for no earlier attempt. NewOnly forces it, so such a test gets a new
        // TestInfo row even if the pupil already has one.
        int tiid = test.NewOnly ? 0 : testInfoID(test.TestsID, UserID, &Transaction);
        const fb::Value date = dateValue(test.TestDate.date());
        const fb::Value time = timeValue(test.ExecTime);
        if (tiid != 0) {
            ExecWorkSQL(UpdateTestInfoSql, Transaction, false,
                        {{QStringLiteral("TIDATE"), date},
                         {QStringLiteral("TIEXECTIME"), time},
                         {QStringLiteral("TIQALL"), test.QuestionCount},
                         {QStringLiteral("TIQRIGHT"), test.RightCount},
                         {QStringLiteral("TIID"), tiid}});
            // The attempt keeps its TIID and its element rows are written afresh below; without
            // this delete the old percentages would stay beside the new ones.
            ExecWorkSQL(ClearTestResultSql, Transaction, false, {{QStringLiteral("TIID"), tiid}});
        } else {
            tiid = nextBaseGen();
            ExecWorkSQL(InsertTestInfoSql, Transaction, false,
                        {{QStringLiteral("TIID"), tiid},
                         {QStringLiteral("TIUSERID"), UserID},
                         {QStringLiteral("TITESTID"), test.TestsID},
                         {QStringLiteral("TIDATE"), date},
                         {QStringLiteral("TIEXECTIME"), time},
                         {QStringLiteral("TIQALL"), test.QuestionCount},
                         {QStringLiteral("TIQRIGHT"), test.RightCount}});
        }
        for (TZunResultRec& zun : test.ZunResults) {
            int zunID = 0;
            // Asked about before the transaction (ResolveZuns), or gone since.
            if (!FindZunByCode(zun.CourseCode.left(ZunCourseCodeLength), zun.ZunOrder, zunID, &Transaction))
                continue;
            // The id is also handed back to the caller through the record.
            zun.ZunID = zunID;
            ExecWorkSQL(InsertTestResultSql, Transaction, false,
                        {{QStringLiteral("TIID"), tiid},
                         {QStringLiteral("ZUNID"), zunID},
                         {QStringLiteral("PERCENT"), zun.Percent}});
        }
    }
}

// Returns the row's id, -1 when the course has no test of that name, or -2 when Overwrite is off
// and the pupil already has an attempt at it. Both negative values keep saveTestRows away from the
// test, but only -1 lets SaveTestResult insert a row.
int TdmStat::FindTestsRow(const QString& TestName, int CourseID, int UserID, bool Overwrite, fb::Transaction* Transaction)
{
    const QString value = GetSQLValue(
        FindTestsSql, 0, {{QStringLiteral("TNAME"), TestName}, {QStringLiteral("TBASEID"), CourseID}}, Transaction);
    if (value.isEmpty())
        return -1;
    const int tid = value.toInt();
    if (!Overwrite && testInfoID(tid, UserID, Transaction) != 0)
        return -2;
    return tid;
}

// Returns false and leaves ZunID as it was when the lookup gives an empty value. The code is
// compared as passed, so callers cut it to ZunCourseCodeLength first.
bool TdmStat::FindZunByCode(const QString& CourseCode, int ZunOrder, int& ZunID, fb::Transaction* Transaction)
{
    const QString value = GetSQLValue(
        FindZunSql, 0, {{QStringLiteral("BCODE"), CourseCode}, {QStringLiteral("ZORDER"), ZunOrder}}, Transaction);
    if (value.isEmpty())
        return false;
    ZunID = value.toInt();
    return true;
}

// Fills in ZunID for the known elements and removes the others from the caller's list once the
// user has chosen to ignore them. It takes no transaction, because the question may stay open for
// a long time.
void TdmStat::ResolveZuns(TZunResultList& Records)
{
    for (auto it = Records.begin(); it != Records.end();) {
        const QString code = it->CourseCode.left(ZunCourseCodeLength);
        int zunID = 0;
        if (FindZunByCode(code, it->ZunOrder, zunID)) {
            it->ZunID = zunID;
            ++it;
            continue;
        }
        ReportUnknownZun(code, it->ZunOrder);
        // The iterator returned by erase already points to the next record, so it is not advanced
        // again.
        it = Records.erase(it);
    }
}

// Returns only when the user answers Ignore; any other answer calls os::Abort(). Both saves ask
// before they write their rows. The message shows the subject's name, or the course code when no
// name is found.
void TdmStat::ReportUnknownZun(const QString& CourseCode, int ZunOrder)
{
    QString name;
    if (!DravSubjectName(CourseCode, name) || name.isEmpty())
        name = CourseCode;
    os::MessageRequest request;
    request.text = dmstat::UnknownZunText.arg(ZunOrder).arg(name);
    request.type = os::MsgType::Warning;
    request.buttons = os::Button::Abort | os::Button::Ignore;
    if (os::prompts().message(request) != os::ModalResult::Ignore)
        os::Abort();
}

TZunResultList TdmStat::LoadZunResults(int UserID, fb::Transaction* Transaction)
{
    TZunResultList result;
    fb::Transaction own(dbStat, transactionOptions());
    // A caller's transaction also shows its own uncommitted rows; otherwise the read runs in a
    // separate transaction that ends here.
    inTransaction(Transaction, own, [&](fb::Transaction& tr) {
        for (const fb::Row& row : tr.queryRows(LoadZunSql, {{QStringLiteral("UID"), UserID}})) {
            TZunResultRec rec;
            rec.ZunID = row[0].toInt();
            rec.Percent = row[1].toInt();
            rec.Date = row[2].toDate();
            result.append(rec);
        }
    });
    return result;
}

// Stores percentages per element and counts the rows updated and inserted. The counters are
// cleared before the null check, so they hold zero even when there is no list. The stored results
// are read before the change transaction begins, and not at all with NoCompare.
void TdmStat::SaveZunResults(int UserID, bool NoCompare, TZunResultList* Records, int& Updated, int& Inserted,
                             const TProgressFunc& Progress, fb::Transaction* Transaction)
{
    Updated = 0;
    Inserted = 0;
    if (!Records)
        return;
    if (!Transaction)
        ResolveZuns(*Records);
    // Reported after ResolveZuns, so the maximum counts only the records that are left.
    if (Progress)
        Progress(0, static_cast<int>(Records->size()));
    const TZunResultList stored = NoCompare ? TZunResultList() : LoadZunResults(UserID, Transaction);
    inTransaction(Transaction, tChange, [&](fb::Transaction& tr) {
        saveZunRows(UserID, NoCompare, *Records, stored, Updated, Inserted, Progress, tr);
    });
}

void TdmStat::saveZunRows(int UserID, bool NoCompare, TZunResultList& Records, const TZunResultList& Stored,
                          int& Updated, int& Inserted, const TProgressFunc& Progress, fb::Transaction& Transaction)
{
    int position = 0;
    const int maximum = static_cast<int>(Records.size());
    for (TZunResultRec& rec : Records) {
        int zunID = 0;
        const QString code = rec.CourseCode.left(ZunCourseCodeLength);
        if (!FindZunByCode(code, rec.ZunOrder, zunID, &Transaction))
            continue; // asked about before the transaction (ResolveZuns), or gone since
        rec.ZunID = zunID;
        // A stored higher percentage stays; an equal one is written again,
        // which renews its date.
        if (!NoCompare && std::any_of(Stored.cbegin(), Stored.cend(), [&](const TZunResultRec& s) {
                // With 80 stored, a new 70 is skipped, while a new 80 or 90 is written.
                return s.ZunID == zunID && s.Percent > rec.Percent;
            }))
            continue;
        const fb::Params params{{QStringLiteral("PERCENT"), rec.Percent},
                                {QStringLiteral("ZRDATE"), dateValue(rec.Date)},
                                {QStringLiteral("USERID"), UserID},
                                {QStringLiteral("ZUNID"), zunID}};
        // The update is tried first, and a count of zero rows means the pupil has no result for
        // this element yet, so it is inserted.
        if (ExecWorkSQL(UpdateZunSql, Transaction, true, params) != 0) {
            ++Updated;
        } else {
            ExecWorkSQL(InsertZunSql, Transaction, false, params);
            ++Inserted;
        }
        if (Progress)
            Progress(++position, maximum);
    }
}
