/*
 * Runs short SELECTs about tests, questions and marks, and hands the results back as plain values
 * or shows them in a box. Number lookups go through intBySQL, which turns the text from the data
 * module into an integer, so "not found" and 0 look the same to callers. dm() guards the access to
 * the data module. GetCorrectAnswers opens a transaction of its own, while FindTestsID and
 * FindTestInfo can work inside the caller's. The default rich-text font and the stop-sound handler
 * are state shared by the whole process.
 */
#include "TestSqlHelpers.h"

#include "Data.h"
#include "Global.h"
#include "common/mDialogs.h"
#include "mRTF.h"
#include "platform/os/Exceptions.h"

#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include <cstdlib>

namespace {

// The handler lives in a function-local static, so it is built on first use and works even when it
// is registered during static start-up.
std::function<void()>& stopSoundHandler()
{
    static std::function<void()> handler;
    return handler;
}

// Turns a call made before the data module exists into an exception with a readable text instead
// of a null dereference.
TdmStat& dm()
{
    if (!dmStat)
        throw os::Exception(QStringLiteral("Модуль данных не создан."));
    return *dmStat;
}

// Blanks around the number are ignored, anything else that is no integer gives Default: " 12 "
// reads as 12, "12.5" and "" as Default.
int toIntDef(const QString& text, int Default)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : Default;
}

int intBySQL(const QString& SQL, const fb::Params& Params, fb::Transaction* Transaction)
{
    return toIntDef(dm().GetSQLValue(SQL, 0, Params, Transaction), 0);
}

fb::Params byID(const QString& name, int id)
{
    return {{name, id}};
}

const QString TrainingSql = QStringLiteral("select Training from Tarnel where TID = :TID");
const QString TestNameSql = QStringLiteral("SELECT TName FROM Tarnel WHERE TID = :TID");

} // namespace

int GetIntBySQL(const QString& SQL, const fb::Params& Params)
{
    return intBySQL(SQL, Params, nullptr);
}

void GetCorrectAnswers(int QuestionID, int& VariantCount, QString& CorrectList)
{
    // Both results are reset first, so values from an earlier question cannot leak into this one.
    CorrectList.clear();
    VariantCount = 0;
    fb::Transaction transaction(dm().dbStat, fb::TransactionOptions::readCommitted());
    transaction.start();
    try {
        fb::Query q(transaction, QStringLiteral("SELECT Num, IsCorrect FROM JX_Answer WHERE QuestionID = :QID ORDER BY Num"));
        q.setParam(QStringLiteral("QID"), QuestionID);
        q.execute();
        while (q.next()) {
            // With variants 1 to 4, of which 2 and 4 are correct, the list grows to "2,4," and the
            // count to 4; the last comma is cut after the commit.
            if (q.field(1).toInt() != 0)
                CorrectList += q.field(0).toString() + u',';
            ++VariantCount;
        }
    } catch (...) {
        // Nothing was written: ending the read either way loses nothing.
        transaction.rollbackQuietly();
        throw;
    }
    transaction.commit();
    if (CorrectList.endsWith(u','))
        CorrectList.chop(1);
}

int GetQuestionZunID(int QuestionID)
{
    return intBySQL(QStringLiteral("SELECT ZunID FROM jx_Question WHERE QID = :QID"), byID(QStringLiteral("QID"), QuestionID), nullptr);
}

int GetQuestionBaseID(int QuestionID)
{
    return intBySQL(QStringLiteral("select T.TBaseID from TopicDict T join ZunDict Z on T.TID = Z.ZTopicID "
                                   "join jx_Question Q on Z.ZID = Q.ZunID where Q.QID = :QID"),
                    byID(QStringLiteral("QID"), QuestionID), nullptr);
}

bool IsTrainingTest(int TestID)
{
    // Only the stored value 1 counts as training; a missing test reads as 0 and so is an ordinary
    // one.
    return intBySQL(TrainingSql, byID(QStringLiteral("TID"), TestID), nullptr) == 1;
}

int GetTestMode(int TestID)
{
    return IsTrainingTest(TestID) ? 2 : 1;
}

void GetTestName(int TestID, QString& Name)
{
    dm().GetSQLValue(TestNameSql, 0, Name, byID(QStringLiteral("TID"), TestID));
}

void GetZunName(int ZunID, QString& Name)
{
    dm().GetSQLValue(QStringLiteral("SELECT ZName FROM ZunDict WHERE ZID = :ZID"), 0, Name, byID(QStringLiteral("ZID"), ZunID));
}

// Tarnel and Tests are matched by test name and course, not by a common id, so a test renamed in
// only one of them is no longer found. The three reads share Transaction, which lets them see the
// caller's uncommitted rows.
int FindTestsID(int TestID, fb::Transaction* Transaction)
{
    const int course = intBySQL(QStringLiteral("SELECT BaseID FROM TARNEL WHERE TID = :TID"), byID(QStringLiteral("TID"), TestID),
                                Transaction);
    const QString name = dm().GetSQLValue(TestNameSql, 0, byID(QStringLiteral("TID"), TestID), Transaction);
    return intBySQL(QStringLiteral("SELECT TID FROM Tests WHERE (TName = :TNAME) AND (TBaseID = :TBASEID)"),
                    {{QStringLiteral("TNAME"), name}, {QStringLiteral("TBASEID"), course}}, Transaction);
}

int FindTestInfo(int TestID, int UserID, fb::Transaction* Transaction)
{
    const int testsID = FindTestsID(TestID, Transaction);
    // Without a transaction the search runs on the database itself; with one it stays inside, like
    // the lookup above it.
    return Transaction ? GetTestInfoID(*Transaction, testsID, UserID) : GetTestInfoID(dm().dbStat, testsID, UserID);
}

void QuotedSQLStr(const QString& Text, QString& Quoted)
{
    // Inner quotes are doubled on a copy, because replace changes the string it is called on:
    // O'Neil becomes 'O''Neil'.
    Quoted = u'\'' + QString(Text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

QString QuotedSQLStr(const QString& Text)
{
    QString quoted;
    QuotedSQLStr(Text, quoted);
    return quoted;
}

void CutTo70(const QString& Text, QString& Result)
{
    // The dots come on top of the 70 characters, so a cut text is 73 long; one of exactly 70 stays
    // whole.
    Result = Text.size() > 70 ? Text.left(70) + QStringLiteral("...") : Text;
}

QString CutTo70(const QString& Text)
{
    QString result;
    CutTo70(Text, result);
    return result;
}

// Walks the thresholds from the highest down and takes the first one that Percent reaches. With 85
// for mark 5 and 70 for mark 4, 72.5 misses 85, reaches 70 and gives "4". The descending order in
// both queries is what makes the first hit the best one.
void GetTestMark(int TestID, double Percent, QString& Mark)
{
    Mark.clear();
    const int scale = intBySQL(QStringLiteral("select ScaleID from Tarnel where TID = :TID"), byID(QStringLiteral("TID"), TestID),
                               nullptr);
    // GetSQLList pairs the second column as text with the first as a number, so row.first is the
    // percentage and row.second the mark. A scale of 0 means the test has none.
    const TSQLList rows =
        scale != 0 ? dm().GetSQLList(QStringLiteral("select Mark, Percent from MarkPercents where ScaleID = :SCALEID "
                                                    "order by Percent desc"),
                                     fb::Params{{QStringLiteral("SCALEID"), scale}})
                   : dm().GetSQLList(QStringLiteral("select Mark, Percent from MarkPercents where ScaleID is null "
                                                    "order by Percent desc"));
    for (const auto& row : rows) {
        bool ok = false;
        const int threshold = row.first.toInt(&ok);
        if (!ok)
            continue;
        if (threshold <= Percent) {
            // A mark above 100 leaves the result empty, and the search still ends here: no lower
            // threshold is tried.
            if (row.second <= 100)
                Mark = QString::number(row.second);
            return;
        }
    }
}

void ShowQuestionInfo(int QuestionID)
{
    TdmStat& d = dm();
    const QString zun = d.GetSQLValue(
        QStringLiteral("SELECT Z.ZID FROM jx_Question Q INNER JOIN ZunDict Z ON Q.ZunID = Z.ZID WHERE Q.QID = :QID"), 0,
        byID(QStringLiteral("QID"), QuestionID));
    // A question without an element leaves the names empty.
    const fb::Params params{{QStringLiteral("ZID"), zun}};
    const QString course = CutTo70(d.GetSQLValue(QStringLiteral("SELECT B.BName FROM ZunDict Z "
                                                                 "INNER JOIN TopicDict T ON Z.ZTopicID = T.TID "
                                                                 "INNER JOIN BaseDict B ON T.TBaseID = B.BID "
                                                                 "WHERE Z.ZID = :ZID"),
                                                  0, params));
    const QString topic = CutTo70(d.GetSQLValue(
        QStringLiteral("SELECT T.TName FROM ZunDict Z INNER JOIN TopicDict T ON Z.ZTopicID = T.TID WHERE Z.ZID = :ZID"), 0, params));
    const QString element = CutTo70(d.GetSQLValue(QStringLiteral("SELECT ZName FROM ZunDict WHERE ZID = :ZID"), 0, params));
    // The number is shown without its sign, and widening before llabs keeps the smallest int from
    // overflowing. The texts go into one arg call, so a "%2" inside a course name is not taken for
    // a placeholder.
    Info(QStringLiteral("Задание #%1\r\rУчебный курс: %2\rРаздел: %3\rУчебный элемент: %4")
             .arg(QString::number(std::llabs(static_cast<long long>(QuestionID))), course, topic, element));
}

void LoadAnswerSynonyms(int QuestionID, QList<std::pair<QString, int>>& List)
{
    // The id is selected first and the name second, because the list's pairs come out the other
    // way round, name then id.
    List = dm().GetSQLList(QStringLiteral("select AnswerSynonymID, AnswerSynonymName from jx_AnswerSynonym "
                                          "where QuestionID = :QID"),
                           QuestionID);
}

// An empty name or a size of 0 falls back to Times New Roman or 14, each on its own, so unset
// preferences still give a usable font.
void SetDefaultFont(const QString& Name, int Size)
{
    TRichDefaultFont& font = RichDefaultFont();
    font.Name = Name.isEmpty() ? QStringLiteral("Times New Roman") : Name;
    font.Size = Size == 0 ? 14 : Size;
}

void LoadDefaultFont()
{
    QString name;
    dm().GetPrefStr(QStringLiteral("JX"), QStringLiteral("DefFontName"), name);
    SetDefaultFont(name, dm().GetPrefInt(QStringLiteral("JX"), QStringLiteral("DefFontSize")));
}

// The comparison is case-sensitive: "a" is not a known kind.
bool IsKnownKind(const QString& Kind)
{
    static const QStringList kinds{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                   QStringLiteral("M"), QStringLiteral("S"), QStringLiteral("F")};
    return kinds.contains(Kind);
}

void CheckQuestionKind(const QString& Kind)
{
    if (IsKnownKind(Kind))
        return;
    Err(QStringLiteral("Тип задания \"%1\" не поддерживается.").arg(Kind));
    os::Abort();
}

bool IsVariantKind(const QString& Kind)
{
    return Kind == QLatin1String("A") || Kind == QLatin1String("M") || Kind == QLatin1String("S");
}

// Does nothing while no handler is registered.
void StopSound()
{
    if (stopSoundHandler())
        stopSoundHandler()();
}

// Replaces the earlier handler; an empty function removes it. A handler that captures an object
// has to be removed before that object dies.
void SetStopSoundHandler(std::function<void()> Handler)
{
    stopSoundHandler() = std::move(Handler);
}

bool ConfirmOnceOnly()
{
    return SureMsg(QStringLiteral("Многократное выполнение данного теста запрещено.\r\n\r\nПродолжить?"), false);
}

// The list is built once and lives until the program ends, so callers may keep the reference.
const QList<std::pair<QString, int>>& TestKinds()
{
    static const QList<std::pair<QString, int>> kinds{{QStringLiteral("обычный"), 0},
                                                      {QStringLiteral("с группами заданий"), 1}};
    return kinds;
}
