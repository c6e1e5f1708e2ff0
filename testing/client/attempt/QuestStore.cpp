// Storing an attempt: the test record with its element results, the mark and
// the answers, all in one transaction.

#include "QuestStore.h"

#include "QuestInfo.h"
#include "StorableText.h"
#include "ZunInfo.h"
#include "common/mDialogs.h"
#include "platform/os/Exceptions.h"
#include "testing/db/Data.h"
#include "testing/db/Global.h"
#include "testing/db/TestSqlHelpers.h"

#include "platform/fb/Error.h"
#include "platform/fb/UserText.h"

namespace {

const QString CourseCodeSql = QStringLiteral(
    "select B.BCode from   Tarnel T   inner join BaseDict B on T.BaseID = B.BID where   T.TID = :TID");
const QString TestNameSql = QStringLiteral("select TName from Tarnel where TID = :TID");
const QString ZunCourseCodeSql = QStringLiteral(
    "SELECT B.BCode FROM   ZunDict Z   INNER JOIN TopicDict T ON Z.ZTopicID = T.TID   INNER JOIN BaseDict B ON "
    "T.TBaseID = B.BID WHERE   Z.ZID = :ZID");
const QString ZunOrderSql = QStringLiteral("SELECT ZOrder FROM ZunDict WHERE ZID = :ZID");
const QString SetMarkSql = QStringLiteral("update TestInfo set TIMark = :MARK where TIID = :TIID");
const QString ClearAnswersSql = QStringLiteral("DELETE FROM jx_Result WHERE TestInfoID = :TIID");
const QString InsertAnswerSql = QStringLiteral(
    "INSERT INTO jx_Result (TestInfoID, QuestionID, Answer, SuccessPercent) VALUES (:TIID, :QID, :ANSWER, :PERCENT)");

// The course code of an element row holds at most ten characters.
constexpr int ZunCourseCodeLength = 10;

QString sqlValue(const QString& Sql, const QString& Name, int ID, fb::Transaction& Transaction)
{
    return dmStat->GetSQLValue(Sql, 0, {{Name, ID}}, &Transaction);
}

bool anyLevelZero(const TQuestList& List)
{
    for (int i = 0; i < List.Count(); ++i) {
        const TQuest* q = List.Items(i);
        if (q->Level == 0 || anyLevelZero(q->SubQuestions))
            return true;
    }
    return false;
}

// One element record per element met among the top-level questions, in order
// of first appearance; the number of questions judged correct.
int BuildElementResults(const TQuestList& List, TZunResultList& Records, fb::Transaction& Transaction)
{
    TZunInfoList infos;
    for (int i = 0; i < List.Count(); ++i) {
        const TQuest* q = List.Items(i);
        TZunInfo& info = infos.Get(q->ResultZunID);
        ++info.QuestionCount;
        if (q->Correct)
            ++info.CorrectCount;
        info.PointsSum += q->Points;
        info.LevelSum += q->Level;
    }
    int right = 0;
    for (int i = 0; i < infos.Count(); ++i) {
        const TZunInfo& info = infos.Items(i);
        right += info.CorrectCount;
        TZunResultRec rec;
        rec.ZunID = info.ZunID;
        rec.CourseCode = sqlValue(ZunCourseCodeSql, QStringLiteral("ZID"), info.ZunID, Transaction).left(ZunCourseCodeLength);
        bool ok = false;
        rec.ZunOrder = sqlValue(ZunOrderSql, QStringLiteral("ZID"), info.ZunID, Transaction).trimmed().toInt(&ok);
        if (!ok)
            rec.ZunOrder = 0;
        rec.Percent = info.Percent();
        rec.Date = QDate::currentDate();
        Records.append(rec);
    }
    return right;
}

// The new percentages averaged with what the pupil had for each element.
void AverageWithStored(int UserID, TZunResultList& Records, fb::Transaction& Transaction)
{
    const TZunResultList stored = dmStat->LoadZunResults(UserID, &Transaction);
    for (TZunResultRec& rec : Records) {
        for (const TZunResultRec& old : stored) {
            if (old.ZunID == rec.ZunID) {
                rec.Percent = RoundHalfEven((old.Percent + rec.Percent) / 2.0);
                break;
            }
        }
    }
}

// What the pupil is told about the store, shown once its transaction has
// ended: a box up while the transaction is open would keep its locks for as
// long as the box waits, and a program closed or killed meanwhile would take
// the whole attempt with it.
using Notes = QStringList;

void StoreAnswerRow(const TQuest& Quest, int Attempt, fb::Transaction& Transaction, Notes& Told)
{
    // The answer fields refuse what the database cannot hold, so this is a
    // last resort: the row is written all the same, with "?" for each such
    // character, and the pupil is told, rather than lost.
    const QStringList refused = UnstorableCharacters(Quest.UserAnswer);
    const QString answer = refused.isEmpty() ? Quest.UserAnswer : StoredText(Quest.UserAnswer);
    dmStat->ExecCommonSQL(InsertAnswerSql, false,
                          {{QStringLiteral("TIID"), Attempt},
                           {QStringLiteral("QID"), Quest.QID},
                           {QStringLiteral("ANSWER"), answer},
                           {QStringLiteral("PERCENT"), FormatFloat2(Quest.Points * 100 / Quest.Level)}},
                          &Transaction);
    if (!refused.isEmpty())
        Told << queststore::ReplacedText.arg(Quest.QuestionCaption(),
                                             QStringLiteral("«") + refused.join(QStringLiteral("», «")) +
                                                 QStringLiteral("»"),
                                             answer);
}

// A failing answer row is told of, and the others are still written: the
// engine undoes only the failing statement. A lost connection, and a row
// another program holds past the lock time-out, end the whole store: the
// attempt is then stored whole or not at all.
void StoreAnswerRowGuarded(const TQuest& Quest, int Attempt, fb::Transaction& Transaction, Notes& Told)
{
    try {
        StoreAnswerRow(Quest, Attempt, Transaction, Told);
    } catch (const fb::Error& e) {
        if (e.isLostConnection() || e.kind() == fb::Error::Kind::Conflict)
            throw;
        Told << fb::userText(e, {QStringLiteral("Ответ на вопрос «%1» не сохранён").arg(Quest.QuestionCaption()), {}});
    }
}

// The mark of the attempt as an integer, or null for a training test and when
// the scale gives none.
fb::Value markOf(const TTestQuestList& List)
{
    if (IsTrainingTest(List.TestID))
        return {};
    double points = 0;
    int max = 0;
    List.Totals(points, max);
    if (max == 0)
        return {};
    QString mark;
    GetTestMark(List.TestID, points * 100 / max, mark);
    bool ok = false;
    const int value = mark.toInt(&ok);
    return ok ? fb::Value(value) : fb::Value();
}

class ReconnectingGuard
{
public:
    explicit ReconnectingGuard(TdmStat& dm) : m_dm(dm) { m_dm.SetReconnecting(true); }
    ~ReconnectingGuard() { m_dm.SetReconnecting(false); }
    ReconnectingGuard(const ReconnectingGuard&) = delete;
    ReconnectingGuard& operator=(const ReconnectingGuard&) = delete;

private:
    TdmStat& m_dm;
};

void tellNotStored(const QString& Message)
{
    Err(queststore::NotStoredText + QStringLiteral("\r\r") + Message);
}

bool reconnect(const QString& Message)
{
    if (!SureMsg(queststore::ReconnectText.arg(Message), true))
        return false;
    try {
        return dmStat->ReopenDatabase(true, false);
    } catch (const os::EAbort&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

void TTestQuestList::Store(int UserID, bool Overwrite, const QDateTime& TestDate, const QTime& ExecTime,
                           bool UpdateZunResults)
{
    store(UserID, Overwrite, TestDate, ExecTime, UpdateZunResults, false);
}

void TTestQuestList::StorePlaceholder(int UserID, const QDateTime& TestDate)
{
    store(UserID, false, TestDate, QTime(0, 0), false, true);
}

void TTestQuestList::store(int UserID, bool Overwrite, const QDateTime& TestDate, const QTime& ExecTime,
                           bool UpdateZunResults, bool Placeholder)
{
    if (anyLevelZero(*this)) {
        Err(queststore::BadLevelText);
        os::Abort();
    }

    // Read committed, so that a Tests row another pupil's store has just
    // committed is found after this store's own insert of it failed.
    fb::Transaction tr(dmStat->dbStat, fb::TransactionOptions::readCommitted());
    fb::TransactionGuard guard(tr);

    TTestResultRec test;
    test.CourseCode = sqlValue(CourseCodeSql, QStringLiteral("TID"), TestID, tr);
    test.TestName = sqlValue(TestNameSql, QStringLiteral("TID"), TestID, tr);
    test.TestFileName = QString::number(TestID);
    test.TestDate = TestDate;
    test.ExecTime = ExecTime;
    test.QuestionCount = Count();
    test.RightCount = BuildElementResults(*this, test.ZunResults, tr);
    TTestResultList tests{test};

    const bool earlier = FindTestInfo(TestID, UserID, &tr) != 0;
    dmStat->SaveTestResult(UserID, &tests, Overwrite, &tr);

    if (Overwrite || !earlier)
        dmStat->ExecCommonSQL(SetMarkSql, false,
                              {{QStringLiteral("MARK"), markOf(*this)},
                               {QStringLiteral("TIID"), FindTestInfo(TestID, UserID, &tr)}},
                              &tr);

    if ((UpdateZunResults || !earlier) && !Placeholder) {
        TZunResultList& records = tests.first().ZunResults;
        AverageWithStored(UserID, records, tr);
        int updated = 0;
        int inserted = 0;
        dmStat->SaveZunResults(UserID, true, &records, updated, inserted, {}, &tr);
    }

    const int attempt = FindTestInfo(TestID, UserID, &tr);
    if (attempt == 0) {
        guard.commit();
        Err(queststore::NotStoredText);
        return;
    }
    Notes told;
    if (Overwrite || !earlier) {
        dmStat->ExecCommonSQL(ClearAnswersSql, false, {{QStringLiteral("TIID"), attempt}}, &tr);
        for (int i = 0; i < Count(); ++i) {
            const TQuest* q = Items(i);
            StoreAnswerRowGuarded(*q, attempt, tr, told);
            for (int j = 0; j < q->SubQuestions.Count(); ++j)
                StoreAnswerRowGuarded(*q->SubQuestions.Items(j), attempt, tr, told);
        }
    }
    guard.commit();
    for (const QString& note : told)
        Err(note);
}

bool StoreWithReconnect(const std::function<void()>& Store)
{
    ReconnectingGuard reconnecting(*dmStat);
    for (;;) {
        try {
            Store();
            return true;
        } catch (const os::EAbort&) {
            throw;
        } catch (const fb::Error& e) {
            if (e.kind() == fb::Error::Kind::Conflict) {
                // Nothing of the attempt was written, and the run keeps it:
                // once the other program lets the row go, it is stored whole.
                if (SureMsg(queststore::BusyText.arg(e.message()), true))
                    continue;
                tellNotStored(e.message());
                return false;
            }
            if (!e.isLostConnection() || !reconnect(e.message())) {
                tellNotStored(e.message());
                return false;
            }
        } catch (const std::exception& e) {
            tellNotStored(os::exceptionMessage(e));
            return false;
        }
    }
}

bool StoreWithReconnect(TTestQuestList& Questions, int UserID, bool Overwrite, const QDateTime& TestDate,
                        const QTime& ExecTime, bool UpdateZunResults)
{
    return StoreWithReconnect(
        [&] { Questions.Store(UserID, Overwrite, TestDate, ExecTime, UpdateZunResults); });
}

bool StorePlaceholderWithReconnect(TTestQuestList& Questions, int UserID, const QDateTime& TestDate)
{
    return StoreWithReconnect([&] { Questions.StorePlaceholder(UserID, TestDate); });
}
