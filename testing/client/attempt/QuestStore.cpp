// Storing an attempt: the test record with its element results, the mark and
// the answers, all in one transaction.

#include "QuestStore.h"

#include "UnsavedAttempts.h"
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

#include <QApplication>
#include <QWidget>
#include <QtDebug>

#include <algorithm>
#include <optional>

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

QString sqlValue(const QString& Sql, const QString& Name, int ID, fb::Transaction* Transaction = nullptr)
{
    return dmStat->GetSQLValue(Sql, 0, {{Name, ID}}, Transaction);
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
// of first appearance; the number of questions judged correct. Read before
// the store's transaction starts, each in a transaction of its own.
int BuildElementResults(const TAttemptRecord& Attempt, TZunResultList& Records)
{
    TZunInfoList infos;
    for (const AttemptQuestion& q : Attempt.Questions) {
        TZunInfo& info = infos.Get(q.ZunID);
        ++info.QuestionCount;
        if (q.Correct)
            ++info.CorrectCount;
        info.PointsSum += q.Points;
        info.LevelSum += q.Level;
    }
    int right = 0;
    for (int i = 0; i < infos.Count(); ++i) {
        const TZunInfo& info = infos.Items(i);
        right += info.CorrectCount;
        TZunResultRec rec;
        rec.ZunID = info.ZunID;
        rec.CourseCode = sqlValue(ZunCourseCodeSql, QStringLiteral("ZID"), info.ZunID).left(ZunCourseCodeLength);
        bool ok = false;
        rec.ZunOrder = sqlValue(ZunOrderSql, QStringLiteral("ZID"), info.ZunID).trimmed().toInt(&ok);
        if (!ok)
            rec.ZunOrder = 0;
        rec.Percent = info.Percent();
        rec.Date = Attempt.ElementDate.isValid() ? Attempt.ElementDate : QDate::currentDate();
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

void StoreAnswerRow(const AttemptAnswer& Row, int Attempt, fb::Transaction& Transaction, Notes& Told)
{
    // The answer fields refuse what the database cannot hold, so this is a
    // last resort: the row is written all the same, with "?" for each such
    // character, and the pupil is told, rather than lost.
    const QStringList refused = UnstorableCharacters(Row.Answer);
    const QString answer = refused.isEmpty() ? Row.Answer : StoredText(Row.Answer);
    dmStat->ExecCommonSQL(InsertAnswerSql, false,
                          {{QStringLiteral("TIID"), Attempt},
                           {QStringLiteral("QID"), Row.QID},
                           {QStringLiteral("ANSWER"), answer},
                           {QStringLiteral("PERCENT"), FormatFloat2(Row.Points * 100 / Row.Level)}},
                          &Transaction);
    if (!refused.isEmpty())
        Told << queststore::ReplacedText.arg(Row.Caption,
                                             QStringLiteral("«") + refused.join(QStringLiteral("», «")) +
                                                 QStringLiteral("»"),
                                             answer);
}

// A failing answer row is told of, and the others are still written: the
// engine undoes only the failing statement. A lost connection, and a row
// another program holds past the lock time-out, end the whole store: the
// attempt is then stored whole or not at all.
void StoreAnswerRowGuarded(const AttemptAnswer& Row, int Attempt, fb::Transaction& Transaction, Notes& Told)
{
    try {
        StoreAnswerRow(Row, Attempt, Transaction, Told);
    } catch (const fb::Error& e) {
        if (e.isLostConnection() || e.kind() == fb::Error::Kind::Conflict)
            throw;
        qWarning().noquote() << "answer row not stored:" << e.message();
        Told << queststore::AnswerRefusedText.arg(Row.Caption);
    }
}

// The mark of the attempt as an integer, or null for a training test and when
// the scale gives none.
fb::Value markOf(const TAttemptRecord& Attempt)
{
    if (IsTrainingTest(Attempt.TestID) || Attempt.MaxPoints == 0)
        return {};
    QString mark;
    GetTestMark(Attempt.TestID, Attempt.Points * 100 / Attempt.MaxPoints, mark);
    bool ok = false;
    const int value = mark.toInt(&ok);
    return ok ? fb::Value(value) : fb::Value();
}

// What a kept attempt meets in the database.
enum class KeptAgainst {
    Same,    // the attempt itself: its file outlived the store that wrote it
    Replace, // a once-only run's placeholder, or a training attempt of an earlier day
    Stays,   // an attempt that the kept one may not replace
};

// Locked: what is decided on it stands until the attempt is written.
const QString StoredAttemptSql = QStringLiteral(
    "SELECT TIDate, TIExecTime, TIQAll, TIQRight, TIMark FROM TestInfo WHERE TIID = :TIID WITH LOCK");
const QString StoredAnswersSql = QStringLiteral(
    "SELECT QuestionID, COALESCE(Answer, '') FROM jx_Result WHERE TestInfoID = :TIID ORDER BY QuestionID, Answer");

QString answerKey(int QID, const QString& Answer)
{
    return QString::number(QID) + u'|' + Answer;
}

KeptAgainst keptAgainst(const TAttemptRecord& Attempt, const TTestResultRec& Test, int Stored,
                        fb::Transaction& Transaction)
{
    const fb::Params id{{QStringLiteral("TIID"), Stored}};
    const std::optional<fb::Row> row = Transaction.queryOptionalRow(StoredAttemptSql, id);
    if (!row)
        return KeptAgainst::Stays;
    const QDate date = (*row)[0].isNull() ? QDate() : (*row)[0].toDate();
    const QTime time = (*row)[1].isNull() ? QTime() : (*row)[1].toTime();
    QStringList storedAnswers;
    for (const fb::Row& answer : Transaction.queryRows(StoredAnswersSql, id))
        storedAnswers << answerKey(answer[0].toInt(), answer[1].toString());
    QStringList keptAnswers;
    for (const AttemptAnswer& answer : Attempt.Answers)
        keptAnswers << answerKey(answer.QID, StoredText(answer.Answer));
    std::sort(keptAnswers.begin(), keptAnswers.end());
    std::sort(storedAnswers.begin(), storedAnswers.end());
    const QTime keptTime(Attempt.ExecTime.hour(), Attempt.ExecTime.minute(), Attempt.ExecTime.second());
    const fb::Value mark = markOf(Attempt);
    const bool sameMark = (*row)[4].isNull() ? mark.isNull() : !mark.isNull() && mark.toInt() == (*row)[4].toInt();
    if (date == Attempt.TestDate.date() && time == keptTime && (*row)[2].toInt() == Test.QuestionCount
        && (*row)[3].toInt() == Test.RightCount && sameMark && storedAnswers == keptAnswers)
        return KeptAgainst::Same;
    // A once-only run's start: no time taken and not one answer given.
    bool placeholder = time == QTime(0, 0);
    for (const QString& answer : storedAnswers)
        placeholder = placeholder && answer.endsWith(u'|');
    if (placeholder && date <= Attempt.TestDate.date())
        return KeptAgainst::Replace;
    if (IsTrainingTest(Attempt.TestID) && date.isValid() && date < Attempt.TestDate.date())
        return KeptAgainst::Replace;
    return KeptAgainst::Stays;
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

// The program's windows painted as they stand now: the store blocks the
// event loop while it waits for a row, and a box closed just before would
// otherwise stay drawn on the window beneath it for as long as it waits.
void paintWindows()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            window->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The hourglass, shown at once on the painted windows, for as long as a
// store writes (and may wait for a row).
class WaitCursor
{
public:
    WaitCursor()
    {
        TdmStat::BeginWaitCursor();
        paintWindows();
    }
    ~WaitCursor() { TdmStat::EndWaitCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The store's own refusals, worded for the pupil.
class StoreRefused : public os::Exception
{
public:
    using os::Exception::Exception;
};

// Why a store failed, in the pupil's words; the engine's own text goes to
// the log.
QString whyNotStored(const std::exception& e)
{
    if (const auto* error = dynamic_cast<const fb::Error*>(&e)) {
        qWarning().noquote() << "attempt not stored:" << error->message();
        if (error->isLostConnection())
            return queststore::LostConnectionText;
        if (error->isConflict())
            return queststore::BusyReason;
        if (error->isDatabaseException() && !error->exceptionMessage().trimmed().isEmpty()
            && !fb::isBareEngineText(error->exceptionMessage()))
            return error->exceptionMessage().trimmed();
        if (error->kind() == fb::Error::Kind::Usage)
            return error->message();
        return queststore::RefusedText;
    }
    return os::exceptionMessage(e);
}

void tellNotStored(const QString& Why)
{
    Err(queststore::NotStoredText + QStringLiteral("\r\r") + Why);
}

bool reconnect()
{
    if (!SureMsg(queststore::ReconnectText.arg(queststore::LostConnectionText), true))
        return false;
    try {
        return dmStat->ReopenDatabase(true, false);
    } catch (const os::EAbort&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

// What becomes of an attempt not written now.
enum class Keeping {
    None,       // nothing to keep (a start's placeholder)
    KeepNew,    // keep it in a file of this computer
    AlreadyKept // it comes from such a file, which stays
};

// The pupil is told that the attempt is kept on this computer; False when
// keeping it failed (then it is lost, and the pupil told so).
StoreOutcome keepOnComputer(const TAttemptRecord& Attempt, Keeping How, const QString& Why, const QString& Details)
{
    QString failed;
    if (How == Keeping::KeepNew && !KeepUnsavedAttempt(Attempt, dmStat->dbStat.databaseName(), failed)) {
        Err(queststore::NotStoredText + QStringLiteral("\r\r") + Why + QStringLiteral("\r\r")
                + queststore::KeptNoKeepText.arg(failed),
            Details);
        return StoreOutcome::NotStored;
    }
    Err(queststore::KeptText.arg(Why), Details);
    return StoreOutcome::KeptOnComputer;
}

StoreOutcome storeWithRetry(const std::function<StoreOutcome()>& Store, const TAttemptRecord* Attempt, Keeping How)
{
    ReconnectingGuard reconnecting(*dmStat);
    // An attempt the database could not take now, or refused, is kept.
    const auto notStored = [&](const QString& why, bool keep, const QString& details = {}) {
        if (Attempt && How != Keeping::None && keep)
            return keepOnComputer(*Attempt, How, why, details);
        tellNotStored(why);
        return StoreOutcome::NotStored;
    };
    const bool keeps = Attempt && How != Keeping::None;
    for (;;) {
        try {
            WaitCursor busy;
            return Store();
        } catch (const os::EAbort&) {
            throw;
        } catch (const fb::Error& e) {
            if (e.kind() == fb::Error::Kind::Conflict) {
                qWarning().noquote() << "attempt not stored yet:" << e.message();
                // Nothing of the attempt was written, and the run keeps it:
                // once the other program lets the row go, it is stored whole.
                if (SureMsg(queststore::BusyText, true))
                    continue;
                return notStored(queststore::BusyReason, true);
            }
            if (e.isLostConnection()) {
                qWarning().noquote() << "connection lost while storing:" << e.message();
                if (reconnect())
                    continue;
                return notStored(queststore::LostConnectionText, true);
            }
            if (keeps && e.kind() != fb::Error::Kind::Usage) {
                qWarning().noquote() << "attempt refused:" << e.message();
                return notStored(queststore::RefusedKeptReason, true, e.message());
            }
            return notStored(whyNotStored(e), false);
        } catch (const StoreRefused& e) {
            return notStored(os::exceptionMessage(e), true);
        } catch (const std::exception& e) {
            return notStored(whyNotStored(e), false);
        }
    }
}

} // namespace

QTime StrToTime(const QString& Text)
{
    const QString t = Text.trimmed();
    QTime time = QTime::fromString(t, QStringLiteral("h:m:s"));
    if (!time.isValid())
        time = QTime::fromString(t, QStringLiteral("h:m"));
    if (!time.isValid())
        throw os::Exception(QStringLiteral("'%1' is not a valid time").arg(Text));
    return time;
}

QTime TestTimeLimit(int TestID)
{
    const QString text = sqlValue(QStringLiteral("SELECT MaxTime FROM Tarnel WHERE TID = :TID"), QStringLiteral("TID"),
                                  TestID);
    return text.isEmpty() ? QTime() : StrToTime(text);
}

TAttemptRecord RecordAttempt(const TTestQuestList& Questions, int UserID, bool Overwrite, const QDateTime& TestDate,
                             const QTime& ExecTime, bool UpdateZunResults, bool Placeholder)
{
    TAttemptRecord a;
    a.TestID = Questions.TestID;
    a.UserID = UserID;
    a.Overwrite = Overwrite;
    a.UpdateZunResults = UpdateZunResults;
    a.Placeholder = Placeholder;
    a.TestDate = TestDate;
    a.ExecTime = ExecTime;
    a.ElementDate = QDate::currentDate();
    Questions.Totals(a.Points, a.MaxPoints);
    a.AnyLevelZero = anyLevelZero(Questions);
    const auto answer = [](const TQuest& q) {
        return AttemptAnswer{q.QID, q.QuestionCaption(), q.UserAnswer, q.Points, q.Level};
    };
    for (int i = 0; i < Questions.Count(); ++i) {
        const TQuest* q = Questions.Items(i);
        a.Questions.append({q->QID, q->ResultZunID, q->Correct, q->Points, q->Level});
        a.Answers.append(answer(*q));
        for (int j = 0; j < q->SubQuestions.Count(); ++j)
            a.Answers.append(answer(*q->SubQuestions.Items(j)));
    }
    return a;
}

StoreOutcome StoreAttempt(const TAttemptRecord& Attempt)
{
    if (Attempt.AnyLevelZero) {
        Err(queststore::BadLevelText);
        os::Abort();
    }

    // Read before the transaction: the element question waits for the pupil.
    TTestResultRec test;
    test.CourseCode = sqlValue(CourseCodeSql, QStringLiteral("TID"), Attempt.TestID);
    test.TestName = sqlValue(TestNameSql, QStringLiteral("TID"), Attempt.TestID);
    test.TestFileName = QString::number(Attempt.TestID);
    test.TestDate = Attempt.TestDate;
    test.ExecTime = Attempt.ExecTime;
    test.QuestionCount = Attempt.Questions.size();
    test.RightCount = BuildElementResults(Attempt, test.ZunResults);
    dmStat->ResolveZuns(test.ZunResults);

    // Read committed, so that a Tests row another pupil's store has just
    // committed is found after this store's own insert of it failed.
    fb::Transaction tr(dmStat->dbStat, fb::TransactionOptions::readCommitted());
    fb::TransactionGuard guard(tr);

    const int earlierID = FindTestInfo(Attempt.TestID, Attempt.UserID, &tr);
    const bool earlier = earlierID != 0;
    // A kept attempt is decided on what its transaction holds: the stored
    // attempt it met is locked, and where it met none it is inserted as the
    // first, so that another computer's store meanwhile is never overwritten.
    test.NewOnly = Attempt.Kept && !earlier;
    TTestResultList tests{test};
    bool overwrite = Attempt.Overwrite && !Attempt.Kept;
    if (Attempt.Kept && earlier) {
        switch (keptAgainst(Attempt, test, earlierID, tr)) {
        case KeptAgainst::Same:
            guard.commit();
            return StoreOutcome::AlreadyStored;
        case KeptAgainst::Stays:
            guard.commit();
            return StoreOutcome::EarlierKept;
        case KeptAgainst::Replace:
            overwrite = true;
            break;
        }
    }
    try {
        dmStat->SaveTestResult(Attempt.UserID, &tests, overwrite, &tr);
    } catch (const fb::Error& e) {
        if (!test.NewOnly || !e.isUniqueViolation())
            throw;
        qWarning().noquote() << "kept attempt met another store:" << e.message();
        throw StoreRefused(queststore::StoredMeanwhileText);
    }
    // -1: the test's course is not in the database; -2: the pupil's earlier
    // attempt is kept (also one another computer stored meanwhile).
    const int testsID = tests.first().TestsID;
    if (testsID == -1)
        throw StoreRefused(queststore::NoCourseText);
    const bool written = testsID >= 0;
    const int attempt = written ? FindTestInfo(Attempt.TestID, Attempt.UserID, &tr) : 0;
    if (written && attempt == 0)
        throw StoreRefused(queststore::RefusedText);

    if (written)
        dmStat->ExecCommonSQL(SetMarkSql, false,
                              {{QStringLiteral("MARK"), markOf(Attempt)}, {QStringLiteral("TIID"), attempt}}, &tr);

    // A kept attempt not written leaves the database as it was, so that a
    // file that outlived its store changes nothing when it is met again.
    if ((Attempt.UpdateZunResults || !earlier) && !Attempt.Placeholder && (written || !Attempt.Kept)) {
        TZunResultList& records = tests.first().ZunResults;
        AverageWithStored(Attempt.UserID, records, tr);
        int updated = 0;
        int inserted = 0;
        dmStat->SaveZunResults(Attempt.UserID, true, &records, updated, inserted, {}, &tr);
    }

    Notes told;
    if (written) {
        dmStat->ExecCommonSQL(ClearAnswersSql, false, {{QStringLiteral("TIID"), attempt}}, &tr);
        for (const AttemptAnswer& row : Attempt.Answers)
            StoreAnswerRowGuarded(row, attempt, tr, told);
    }
    guard.commit();
    for (const QString& note : told)
        Err(note);
    return written ? StoreOutcome::Stored : StoreOutcome::EarlierKept;
}

void TTestQuestList::Store(int UserID, bool Overwrite, const QDateTime& TestDate, const QTime& ExecTime,
                           bool UpdateZunResults)
{
    StoreAttempt(RecordAttempt(*this, UserID, Overwrite, TestDate, ExecTime, UpdateZunResults, false));
}

void TTestQuestList::StorePlaceholder(int UserID, const QDateTime& TestDate)
{
    StoreAttempt(RecordAttempt(*this, UserID, false, TestDate, QTime(0, 0), false, true));
}

bool StoreWithReconnect(const std::function<void()>& Store)
{
    return storeWithRetry(
               [&] {
                   Store();
                   return StoreOutcome::Stored;
               },
               nullptr, Keeping::None)
        == StoreOutcome::Stored;
}

StoreOutcome StoreWithReconnect(const TAttemptRecord& Attempt, bool KeepOnComputer)
{
    return storeWithRetry([&] { return StoreAttempt(Attempt); }, &Attempt,
                          KeepOnComputer ? Keeping::KeepNew : Keeping::AlreadyKept);
}

StoreOutcome StoreWithReconnect(TTestQuestList& Questions, int UserID, bool Overwrite, const QDateTime& TestDate,
                                const QTime& ExecTime, bool UpdateZunResults)
{
    const TAttemptRecord attempt = RecordAttempt(Questions, UserID, Overwrite, TestDate, ExecTime, UpdateZunResults,
                                                 false);
    const StoreOutcome outcome = StoreWithReconnect(attempt, true);
    // The attempts this computer kept for the database go with a store that worked.
    if (outcome == StoreOutcome::Stored || outcome == StoreOutcome::EarlierKept)
        StoreUnsavedAttempts(dmStat->dbStat.databaseName());
    return outcome;
}

bool StorePlaceholderWithReconnect(TTestQuestList& Questions, int UserID, const QDateTime& TestDate)
{
    const TAttemptRecord attempt = RecordAttempt(Questions, UserID, false, TestDate, QTime(0, 0), false, true);
    return storeWithRetry([&] { return StoreAttempt(attempt); }, &attempt, Keeping::None) == StoreOutcome::Stored;
}
