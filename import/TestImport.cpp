// The writers that put the records of a course data file into the tables of
// the environment database, and the run that reads one file into them.
//
// Every value is bound as a parameter: names and order texts come from files
// that anybody can make. Each statement is prepared once per run, since a
// course holds thousands of records.

#include "TestImport.h"

#include "ExtData.h"
#include "ExtQuestion.h"
#include "ExtTest.h"
#include "common/ProcDialog.h"
#include "common/WaitDialog.h"
#include "common/mDialogs.h"
#include "testing/db/BlobZlibExFilters.h"
#include "testing/db/Data.h"

#include "platform/fb/HeldRows.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Cp1251.h"
#include "platform/os/ChosenFiles.h"

#include <QCoreApplication>
#include <QLabel>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>

namespace courseimport {

// Builds the question put to the user before any question or test is written. Names that differ
// only in case count as one, and the first spelling stays: "Physics", "algebra", "PHYSICS" are
// listed as "algebra" and "Physics", each on a line of its own.
QString ConfirmationText(const QStringList& CourseNames, int Zuns, int Questions, int Tests)
{
    QStringList names;
    for (const QString& name : CourseNames) {
        const bool known = std::any_of(names.cbegin(), names.cend(), [&](const QString& n) {
            return n.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (!known)
            names.append(name);
    }
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    QString list;
    for (const QString& name : names)
        list += name + QStringLiteral(".\r\n");
    // One substitution pass: a course name may hold "%2" itself.
    return ConfirmText.arg(list, QString::number(Zuns), QString::number(Questions), QString::number(Tests));
}

// One step for each full 50 questions and one more for the end: 120 questions give 3, with steps
// after 50 and 100 and the last from MaxPosition. No questions give 1, so the range is never
// empty.
int ProgressMaximum(int QuestionCount)
{
    return qMax(0, QuestionCount) / 50 + 1;
}

// Takes the number of questions already handled, counted from 1: false after 49, true after 50.
// Zero is ruled out by itself, as 0 % 50 is 0 too.
bool ProgressStepsAfter(int CountedQuestions)
{
    return CountedQuestions > 0 && CountedQuestions % 50 == 0;
}

// An empty text means no order and ends up as NULL in the table. Anything else must be a decimal
// int with an optional sign: " +12 " gives 12, while "12a", "-" and a text of blanks alone throw.
std::optional<int> ParseOrderText(const QByteArray& Text)
{
    if (Text.isEmpty())
        return std::nullopt;
    const QByteArray t = Text.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    // Lets just a sign and digits through to toInt. What can still fail there is the range:
    // "2147483648" passes this test but leaves ok false, and so throws below.
    const bool digitsOnly = i < t.size() && std::all_of(t.cbegin() + i, t.cend(), [](char c) {
        return c >= '0' && c <= '9';
    });
    bool ok = false;
    const int value = digitsOnly ? t.toInt(&ok, 10) : 0;
    if (!ok)
        throw EReadError("An order text is no whole number");
    return value;
}

// Turns a fraction of a day into a time of day: 0.5 gives 12:00:00, and 1.25 gives 06:00:00
// because whole days are dropped. Exactly 0 means no limit and gives no value.
std::optional<QTime> TimeLimit(double DayFraction)
{
    // Must come before llround, which has no defined result for an infinity or a NaN.
    if (!std::isfinite(DayFraction) || DayFraction < 0)
        throw EReadError("A time limit is negative or no number");
    if (DayFraction == 0)
        return std::nullopt;
    constexpr qint64 MSecsPerDay = 24 * 60 * 60 * 1000;
    // Rounding first keeps a fraction stored a trifle low from losing a second: 59999.9999 ms
    // counts as 60000. It can also round up to a full day, 86400000 ms, which QTime cannot hold;
    // the last remainder brings that back to 0.
    const qint64 ms = std::llround((DayFraction - std::floor(DayFraction)) * MSecsPerDay) % MSecsPerDay;
    // Cuts to whole seconds: 61500 ms becomes 00:01:01.
    return QTime::fromMSecsSinceStartOfDay(int(ms - ms % 1000));
}

} // namespace courseimport

using namespace courseimport;

namespace {

// Name cuts before lookups and inserts.
constexpr int CourseNameLength = 50;
constexpr int TopicNameLength = 100;
constexpr int ZunNameLength = 150;
constexpr int HeaderNameLength = 50;

// For texts shown to the user. Names go to the statements as the undecoded bytes of the file.
QString text(const QByteArray& cp1251)
{
    return os::fromCp1251(cp1251);
}

// An optional int as a parameter value.
fb::Value orNull(std::optional<int> value)
{
    return value ? fb::Value(*value) : fb::Value();
}

// A blob for a new row: nothing is written for empty content.
fb::Value blobOrNull(const QByteArray& content)
{
    return content.isEmpty() ? fb::Value() : fb::Value(content);
}

// A file id to database id map of the run; the first entry of a key stays.
class TIdMap
{
public:
    void add(qint32 fileId, qint32 dbId) { m_ids.try_emplace(fileId, dbId); }
    // Leaves it to the caller what a missing id means: a test skips such a question, and a
    // question's parent becomes NULL.
    std::optional<qint32> find(qint32 fileId) const
    {
        const auto it = m_ids.find(fileId);
        return it == m_ids.end() ? std::nullopt : std::optional<qint32>(it->second);
    }
    // For references that must resolve. The exception leaves the run and reaches ReadCourseFile,
    // which reports the file as unusable and aborts.
    qint32 zun(qint32 fileId) const
    {
        if (const auto id = find(fileId))
            return *id;
        throw EReadError(QStringLiteral("Zun \"%1\" not found.").arg(fileId).toStdString());
    }

private:
    std::map<qint32, qint32> m_ids;
};

// The run's wait for a row another user holds: the wait dialog says so while
// the run waits, and goes when the row was let go.
fb::HeldRowWait heldRowWait()
{
    // State shared by the two callbacks. Each holds the shared pointer, so it outlives this
    // function for as long as either callback exists.
    struct TShown
    {
        bool created = false;
        QString before;
    };
    auto shown = std::make_shared<TShown>();
    fb::HeldRowWait wait;
    wait.waiting = [shown](bool first) {
        // The text is changed on the first notice alone. On a later one the label already holds
        // the waiting text, which would then be saved as the text to go back to.
        if (first) {
            const QString text = HeldWaitText.arg(fb::defaultLockTimeoutSeconds());
            if (TWaitDialogForm* dialog = WaitDialogForm()) {
                shown->before = dialog->Label1->text();
                dialog->Label1->setText(text);
            } else {
                shown->created = true;
                CreateWaitDialog(text);
            }
        }
        // Lets the window repaint, since the run does not return to the event loop while it waits.
        QCoreApplication::processEvents();
    };
    // Undoes exactly what waiting did: a dialog made for the wait is freed, a dialog that was
    // there before gets its old text back. It is looked up again, as it may be gone by now.
    wait.resumed = [shown] {
        if (shown->created)
            FreeWaitDialog();
        else if (TWaitDialogForm* dialog = WaitDialogForm())
            dialog->Label1->setText(shown->before);
    };
    return wait;
}

// The writers of one run, over its transaction.
class TCourseWriter
{
public:
    // Keeps references alone, so the data module and the transaction must outlive the writer and
    // its prepared statements.
    TCourseWriter(TdmStat& dm, fb::Transaction& tr) : m_dm(dm), m_tr(tr) {}

    // From the file's ids to database ids. The maps are filled by readAndWrite as the records are
    // written, so a record can refer only to what came before it: questions need zunMap and
    // headerMap, tests need questionMap.
    TIdMap zunMap, headerMap, questionMap;

    int FindOrCreateBase(const QByteArray& courseName);
    int FindOrCreateTopic(int courseId, const QByteArray& topicName, const QByteArray& orderText);
    int FindOrCreateZun(int topicId, const QByteArray& zunName, const QByteArray& orderText, int isSum,
                        const QByteArray& theory);
    int ImportHeader(const QByteArray& courseName, const QByteArray& headerName, const QByteArray& content);
    int ImportQuestion(const TExtQuestion& q);
    void ImportTest(const TExtTest& t);
    void ImportTerm(const TExtTerm& t);
    void ImportPage(TExtPage& p);
    void ImportTheoryFragment(const TTheoryFragment& f);
    void ImportLesson(const TExtLesson& l);
    void ImportExperiment(TExtExperiment& e);
    void ImportExperimentFile(const TExtExperimentFile& f, const TExtItemList<TExtExperiment>& experiments);
    void SetSupportScheme(int questionId, int pageId);
    void AddZunLink(int zunId, int parentId) { m_dm.AddZunLink(zunId, parentId, m_tr, heldRowWait()); }

private:
    // The run's prepared statement for the text; values bound by position.
    fb::Query& statement(const QString& sql)
    {
        // The SQL text is the key, and a new text first gets an empty slot. Each query lives in
        // its own heap object, so a returned reference stays good while others are added. Two uses
        // of the same text share one query, so the first must be finished before the second binds.
        auto& q = m_statements[sql];
        if (!q) {
            q = std::make_unique<fb::Query>(m_tr, sql);
            q->prepare();
        }
        return *q;
    }
    fb::Query& bind(const QString& sql, std::initializer_list<fb::Value> values)
    {
        fb::Query& q = statement(sql);
        // Drops the values of the previous record, as the query is used again and again.
        q.clearParams();
        // Positions count from 0 in the order of the question marks, so each list of values must
        // follow its SQL text exactly.
        int i = 0;
        for (const fb::Value& v : values)
            q.setParam(i++, v);
        return q;
    }
    // A row another user holds is waited for (HeldRowWait): a write of the
    // import never skips one.
    void exec(const QString& sql, std::initializer_list<fb::Value> values)
    {
        fb::Query& q = bind(sql, values);
        // Only the execution runs under the wait; the values are bound before it.
        heldRowWait().run(m_tr, [&] { q.execute(); });
    }
    // The first column of the first row as an int; 0 for no row, NULL or a
    // value that is no whole number.
    int lookup(const QString& sql, std::initializer_list<fb::Value> values)
    {
        // Since 0 stands for "not found", the callers rely on no row having the id 0. Negative ids
        // are ordinary results.
        fb::Query& q = bind(sql, values);
        q.execute();
        int result = 0;
        if (q.next() && !q.field(0).isNull()) {
            try {
                result = q.field(0).toInt();
            } catch (const std::exception&) {
                result = 0;
            }
        }
        // Ends the result set, so that the shared statement can be executed again for the next
        // record.
        q.close();
        return result;
    }
    QString lookupText(const QString& sql, std::initializer_list<fb::Value> values)
    {
        fb::Query& q = bind(sql, values);
        q.execute();
        const QString result = q.next() ? q.field(0).toString() : QString();
        q.close();
        return result;
    }
    // RDB$DATABASE has exactly one row, so the generator advances by one per call. The caller
    // chooses the sign: courses, topics, learning elements, headers, questions, answers, tests and
    // groups store the negated number, the other kinds the number itself.
    int newId() { return lookup(QStringLiteral("SELECT GEN_ID(BASEGEN, 1) FROM RDB$DATABASE"), {}); }
    void UpdateBlobField(const QString& table, const QString& keyColumn, int id, const QByteArray& content,
                         const QString& blobColumn)
    {
        // Empty content leaves the stored blob alone, so a file without, say, a theory does not
        // erase one that is there.
        if (content.isEmpty())
            return;
        // Table and column names cannot be parameters, so they are put into the text; the callers
        // pass literals. Each combination becomes a prepared statement of its own.
        exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(table, blobColumn, keyColumn), {content, id});
    }
    [[noreturn]] void refuseStructure(const QString& what)
    {
        // The message is given here, and ReadCourseFile passes the abort on without a second one.
        Err(ReadOnlyStructureText.arg(what));
        os::Abort();
    }
    int FindOrCreateContentLine(int courseId, const QByteArray& name);
    int FindOrCreateKnowledge(int courseId, const QByteArray& name);
    int FindOrCreateTestSet(int courseId, const QByteArray& name);
    int ImportScale(const TExtScale& scale);
    int FindOrCreatePageType(int courseId, const QByteArray& listName);
    void ImportTFZun(int courseId, int fragmentId, const TTheoryFragmentZun& link);
    void ImportLessonMaterial(int courseId, int lessonId, const TExtLessonMaterial& m);
    void insertTestQuestions(int testId, const TExtTest& t);

    TdmStat& m_dm;
    fb::Transaction& m_tr;
    std::map<QString, std::unique_ptr<fb::Query>> m_statements;
};

// Finds the course by name or makes it. The other writers call it with the name in their own
// record, so a course first named by a test or a term is created there as well.
int TCourseWriter::FindOrCreateBase(const QByteArray& courseName)
{
    // Every record names its course; a blank name is a damaged length field,
    // never a course to offer ("." in the question) or to create.
    if (courseName.trimmed().isEmpty())
        throw EReadError("A course name is blank");
    // Cut before the lookup, not just before the insert: otherwise a name of 60 bytes would be
    // stored with 50 and not be found by the next record that uses it.
    const QByteArray name = courseName.left(CourseNameLength);
    int id = lookup(QStringLiteral("SELECT BID FROM BaseDict WHERE BName = ?"), {name});
    if (id == 0) {
        // The minus sign marks a course made by an import. FindOrCreateTopic reads it later to
        // decide whether topics may be added.
        id = -newId();
        exec(QStringLiteral("INSERT INTO BaseDict (BID, BName, BCode) VALUES (?, ?, ?)"),
             {id, name, QString::number(id)});
    }
    return id;
}

int TCourseWriter::FindOrCreateTopic(int courseId, const QByteArray& topicName, const QByteArray& orderText)
{
    // Parsed before the lookup, so a malformed order stops the import even when the topic exists
    // and its order would not be used.
    const std::optional<int> order = ParseOrderText(orderText);
    const QByteArray name = topicName.left(TopicNameLength);
    int id = lookup(QStringLiteral("SELECT TID FROM TopicDict WHERE (TBaseID = ?) AND (TName = ?)"), {courseId, name});
    if (id != 0)
        return id;
    // A course with a positive id is closed to new topics: those it has are found above, a new one
    // ends the import. With course id -40 the insert goes ahead, with 40 it is refused.
    if (courseId > 0)
        refuseStructure(TopicWord);
    id = -newId();
    exec(QStringLiteral("INSERT INTO TopicDict (TID, TBaseID, TName, jx_Order) VALUES (?, ?, ?, ?)"),
         {id, courseId, name, orNull(order)});
    return id;
}

int TCourseWriter::FindOrCreateZun(int topicId, const QByteArray& zunName, const QByteArray& orderText, int isSum,
                                   const QByteArray& theory)
{
    const std::optional<int> order = ParseOrderText(orderText);
    const QByteArray name = zunName.left(ZunNameLength);
    int id = lookup(QStringLiteral("SELECT ZID FROM ZunDict WHERE (ZTopicID = ?) AND (ZName = ?)"), {topicId, name});
    if (id != 0) {
        // A learning element that exists gets a new IsSum and, below, a new theory if the file has
        // one. Its stored orders stay, although the order text has been checked.
        exec(QStringLiteral("UPDATE ZunDict SET IsSum = ? WHERE ZID = ?"), {isSum, id});
    } else {
        // The rule for topics one level down: a topic with a positive id takes no new learning
        // elements.
        if (topicId > 0)
            refuseStructure(ZunWord);
        id = -newId();
        exec(QStringLiteral(
                 "INSERT INTO ZunDict (ZID, ZTopicID, ZName, ZOrder, jx_Order, IsSum) VALUES (?, ?, ?, ?, ?, ?)"),
             {id, topicId, name, id, orNull(order), isSum});
    }
    // Runs for found and new rows alike, as the insert above leaves the theory out.
    UpdateBlobField(QStringLiteral("ZUNDICT"), QStringLiteral("ZID"), id, theory, QStringLiteral("THEORY"));
    return id;
}

// Finds the header by course and cut name, or adds it. There is no refusal here: unlike a topic, a
// header may be added to a course with a positive id.
int TCourseWriter::ImportHeader(const QByteArray& courseName, const QByteArray& headerName,
                                const QByteArray& content)
{
    const int courseId = FindOrCreateBase(courseName);
    const QByteArray name = headerName.left(HeaderNameLength);
    int id = lookup(QStringLiteral("SELECT HeaderID FROM jx_Header WHERE (BaseID = ?) AND (HeaderName = ?)"),
                    {courseId, name});
    if (id == 0) {
        id = -newId();
        exec(QStringLiteral("INSERT INTO jx_Header (HeaderID, BaseID, HeaderName) VALUES (?, ?, ?)"),
             {id, courseId, name});
    }
    UpdateBlobField(QStringLiteral("JX_HEADER"), QStringLiteral("HEADERID"), id, content, QStringLiteral("HEADER"));
    return id;
}

// Looks within one course, so the same name in two courses makes two rows. The name is neither cut
// nor checked here; ImportQuestion calls this only for a name that is not empty.
int TCourseWriter::FindOrCreateContentLine(int courseId, const QByteArray& name)
{
    int id = lookup(
        QStringLiteral("SELECT ContentLineID FROM jx_ContentLine WHERE (BaseID = ?) AND (ContentLineName = ?)"),
        {courseId, name});
    if (id == 0) {
        id = newId();
        exec(QStringLiteral("INSERT INTO jx_ContentLine (ContentLineID, BaseID, ContentLineName) VALUES (?, ?, ?)"),
             {id, courseId, name});
    }
    return id;
}

int TCourseWriter::FindOrCreateKnowledge(int courseId, const QByteArray& name)
{
    int id = lookup(QStringLiteral("SELECT KnowledgeID FROM jx_Knowledge WHERE (BaseID = ?) AND (KnowledgeName = ?)"),
                    {courseId, name});
    if (id == 0) {
        id = newId();
        exec(QStringLiteral("INSERT INTO jx_Knowledge (KnowledgeID, BaseID, KnowledgeName) VALUES (?, ?, ?)"),
             {id, courseId, name});
    }
    return id;
}

// Has 28 parameters, bound by position in ImportQuestion. A column added here needs its question
// mark and its value at the same place in that list.
const QString InsertQuestionSql = QStringLiteral(
    "insert into jx_Question \r  (ZunID, Name, \r   QType, Answer, CaseSensitive, \r"
    "   QLevel, QYear, QFormID, HeaderID, \r   AnswerHint, IgnoreSpaces, jx_Order, \r"
    "   ContentLineID, KnowledgeID, \r   VariantArrange, OnlyForControl, \r"
    "   EnoughVarCount, LoyalMark, \r   ParentID, ObligSubQuest, ForkParentID, ForkAnswerNo, \r"
    "   QID, \r   Question, Picture, Hint, Solution, Sound) \r"
    "values \r  (?, ?, \r   ?, ?, ?, \r   ?, ?, ?, ?, \r   ?, ?, ?, \r   ?, ?, \r   ?, ?, \r"
    "   ?, ?, \r   ?, ?, ?, ?, \r   ?, \r   ?, ?, ?, ?, ?)");
// Leaves out ZunID, Name and QType, since the row was found by them, and Picture and Sound, which
// are updated separately. QID comes last, as the 23rd value.
const QString UpdateQuestionSql = QStringLiteral(
    "update jx_Question \rset \r  Answer = ?, \r  CaseSensitive = ?, \r  QLevel = ?, \r  QYear = ?, \r"
    "  QFormID = ?, \r  HeaderID = ?, \r  AnswerHint = ?, \r  IgnoreSpaces = ?, \r  jx_Order = ?, \r"
    "  ContentLineID = ?, \r  KnowledgeID = ?, \r  VariantArrange = ?, \r  OnlyForControl = ?, \r"
    "  EnoughVarCount = ?, \r  LoyalMark = ?, \r  ParentID = ?, \r  ObligSubQuest = ?, \r"
    "  ForkParentID = ?, \r  ForkAnswerNo = ?, \r  Question = ?, \r  Hint =  ?, \r  Solution =  ? \r"
    "where \r  QID = ?");

// A question is the same one when learning element, name and kind all agree; with another kind it
// becomes a new row. Returns the database id for a found and a new question alike, and the caller
// enters it in questionMap for later questions and the tests.
int TCourseWriter::ImportQuestion(const TExtQuestion& q)
{
    const int zunId = zunMap.zun(q.zunId);

    std::optional<int> headerId;
    // A header id of 0 means none. An id missing from headerMap is put to the user: going on
    // stores the question without a header, declining ends the import.
    if (q.headerId != 0) {
        headerId = headerMap.find(q.headerId);
        if (!headerId && !SureMsg(NoHeaderQuestion, true))
            os::Abort();
    }

    int id = lookup(QStringLiteral("SELECT QID FROM jx_Question WHERE   (ZunID = ?) AND   (Name  = ?) AND   (QType = ?) "),
                    {zunId, q.name, q.kind});

    // Such a record is a mere reference. If the question exists, its id is returned and nothing in
    // the row is changed, so tests of this file can use it; if not, the user is told which
    // question and course are meant and the import ends.
    if (q.level == -2) {
        if (id != 0)
            return id;
        // The record has no course name of its own, so it is found by way of the learning element
        // and its topic.
        const QString course = lookupText(
            QStringLiteral("select B.BName from   BaseDict B   join TopicDict T on B.BID = T.TBaseID   join ZunDict Z "
                           "on T.TID = Z.ZTopicID where   Z.ZID = ?"),
            {zunId});
        Warning(MissingQuestionText.arg(text(q.name), course));
        os::Abort();
    }

    // The fields mark "no value" differently: 0 for the level and the fork answer number, -1 for
    // the year and the order. So a year of 0 is stored as 0, but a level of 0 as NULL.
    const auto nonZero = [](qint32 v) { return v != 0 ? std::optional<int>(v) : std::nullopt; };
    const auto notMinusOne = [](qint32 v) { return v != -1 ? std::optional<int>(v) : std::nullopt; };
    std::optional<int> contentLineId, knowledgeId;
    if (!q.contentLineName.isEmpty() || !q.knowledgeName.isEmpty()) {
        // Asked only when one of the two names is there, which spares a lookup for the other
        // questions.
        const int courseId = lookup(QStringLiteral("SELECT T.TBaseID FROM   ZunDict Z   INNER JOIN TopicDict T ON "
                                                   "Z.ZTopicID = T.TID WHERE   Z.ZID = ?"),
                                    {zunId});
        if (!q.contentLineName.isEmpty())
            contentLineId = FindOrCreateContentLine(courseId, q.contentLineName);
        if (!q.knowledgeName.isEmpty())
            knowledgeId = FindOrCreateKnowledge(courseId, q.knowledgeName);
    }
    const fb::Value level = orNull(nonZero(q.level));
    const fb::Value year = orNull(notMinusOne(q.year));
    const fb::Value order = orNull(notMinusOne(q.order));
    // The map holds the questions written so far. A parent id that is not in it, as with 0 for no
    // parent, gives NULL.
    const fb::Value parentId = orNull(questionMap.find(q.parentId));
    const fb::Value forkParentId = orNull(questionMap.find(q.forkParentId));
    const fb::Value forkAnswerNo = orNull(nonZero(q.forkAnswerNo));

    if (id != 0) {
        // The content, hint and solution the file does not bring again go;
        // the picture and the sound stay unless it brings new ones.
        exec(UpdateQuestionSql,
             {q.answer, q.caseSensitive, level, year, q.form, orNull(headerId), q.answerHint, q.ignoreSpaces, order,
              orNull(contentLineId), orNull(knowledgeId), q.variantArrange, q.onlyForControl, q.enoughVarCount,
              q.loyalMark, parentId, q.obligSubQuest, forkParentId, forkAnswerNo, q.content, q.hint, q.solution,
              id});
        UpdateBlobField(QStringLiteral("JX_QUESTION"), QStringLiteral("QID"), id, q.picture, QStringLiteral("PICTURE"));
        UpdateBlobField(QStringLiteral("JX_QUESTION"), QStringLiteral("QID"), id, q.sound, QStringLiteral("SOUND"));
        // Variants and synonyms are replaced, not merged: the old rows go here and those of the
        // file are inserted below. Without this a second import of the same file would add them
        // all again.
        exec(QStringLiteral("DELETE FROM jx_Answer WHERE QuestionID = ?"), {id});
        exec(QStringLiteral("delete from jx_AnswerSynonym where QuestionID = ?"), {id});
    } else {
        id = -newId();
        exec(InsertQuestionSql,
             {zunId, q.name, q.kind, q.answer, q.caseSensitive, level, year, q.form, orNull(headerId), q.answerHint,
              q.ignoreSpaces, order, orNull(contentLineId), orNull(knowledgeId), q.variantArrange, q.onlyForControl,
              q.enoughVarCount, q.loyalMark, parentId, q.obligSubQuest, forkParentId, forkAnswerNo, id,
              blobOrNull(q.content), blobOrNull(q.picture), blobOrNull(q.hint), blobOrNull(q.solution),
              blobOrNull(q.sound)});
    }

    // The kind is tested again because a version 10 file also brings lists for other kinds; Load
    // had to read those, but they are not stored.
    if (TExtQuestion::isVariantKind(q.kind)) {
        // The new id in the list of values is fetched before exec binds anything, so the
        // generator's statement and the insert do not get in each other's way.
        for (const TAnswerVariant& v : q.variants)
            exec(QStringLiteral("INSERT INTO jx_Answer   (AnswerID, QuestionID, Num, IsCorrect, Variant, Relation) "
                                "VALUES   (?, ?, ?, ?, ?, ?)"),
                 {-newId(), id, v.num, v.correct, blobOrNull(v.content), blobOrNull(v.relation)});
    }
    if (q.kind == "B") {
        for (const QByteArray& synonym : q.synonyms)
            exec(QStringLiteral("insert into jx_AnswerSynonym (QuestionID, AnswerSynonymName) values (?, ?)"),
                 {id, synonym});
    }
    return id;
}

int TCourseWriter::FindOrCreateTestSet(int courseId, const QByteArray& name)
{
    // A test without a set name is filed under the course's own id, and no row is made for it.
    if (name.isEmpty())
        return courseId;
    int id = lookup(QStringLiteral("SELECT TestSetID FROM jx_TestSet WHERE (BaseID = ?) AND (TestSetName = ?)"),
                    {courseId, name});
    if (id == 0) {
        id = newId();
        exec(QStringLiteral("INSERT INTO jx_TestSet (TestSetID, BaseID, TestSetName) VALUES (?, ?, ?)"),
             {id, courseId, name});
    }
    return id;
}

// The percents of a found scale are replaced by those of the file, which changes them for every
// test that refers to that scale.
int TCourseWriter::ImportScale(const TExtScale& scale)
{
    // By name over all courses: a scale of that name is shared.
    int id = lookup(QStringLiteral("SELECT SCALEID FROM JX_SCALE WHERE (SCALENAME = ?)"), {scale.name});
    if (id != 0) {
        exec(QStringLiteral("delete from   MarkPercents where   scaleid = ?"), {id});
    } else {
        id = newId();
        exec(QStringLiteral("insert into jx_Scale   (SCALEID, SCALENAME) VALUES   (?, ?)"), {id, scale.name});
    }
    for (const TExtScaleMark& m : scale.marks)
        exec(QStringLiteral("insert into MarkPercents   (SCALEID, MARK, PERCENT) VALUES   (?, ?, ?)"),
             {id, m.mark, m.percent});
    return id;
}

void TCourseWriter::ImportTest(const TExtTest& t)
{
    const int courseId = FindOrCreateBase(t.courseName);
    const int testSetId = FindOrCreateTestSet(courseId, t.testSetName);
    // By course and name, which the table keeps unique: a test whose kind
    // changed since the last import is the same test.
    fb::Query& find = bind(QStringLiteral("SELECT TID, TType FROM Tarnel WHERE (BaseID = ?) AND (TName = ?)"),
                           {courseId, t.name});
    // Runs the query directly because lookup returns one column and two are needed here. Both
    // values are copied out before the close, and found is kept apart from the id.
    find.execute();
    const bool found = find.next();
    const int foundId = found ? find.field(0).toInt() : 0;
    const int foundKind = found ? find.field(1).toInt() : 0;
    find.close();

    // ImportScale writes the scale as a side effect, so it is called only when the file carries
    // one. Otherwise ScaleId becomes NULL.
    const fb::Value scaleId = t.defaultScale != 0 ? fb::Value() : fb::Value(ImportScale(t.scale));
    // Throws on a negative or non-finite limit, before the row of the test is touched.
    const std::optional<QTime> maxTime = TimeLimit(t.maxTime);
    const fb::Value time = maxTime ? fb::Value(*maxTime) : fb::Value();
    const fb::Value year = t.year != -1 ? fb::Value(t.year) : fb::Value();

    if (found) {
        exec(QStringLiteral("update Tarnel set   TType = ?,   TYear = ?,   MaxTime = ?,   MaxCount = ?,   "
                            "FixedOrder = ?,   Enabled = ?,   ShowCorrectness = ?,   Calculator = ?,   Training = "
                            "?,   TestSetID = ?,   ScaleId = ? where TID = ?"),
             {t.kind, year, time, t.maxCount, t.fixedOrder, t.enabled, t.showCorrectness, t.calculator, t.training,
              testSetId, scaleId, foundId});
        // The groups and question list of a test stay as they are, unless
        // its kind changed: then the old ones no longer fit. The pupils'
        // results hang on TESTS by name and course and stay.
        if (foundKind == t.kind)
            return;
        // The questions of the groups must go first: the subselect finds them through the rows of
        // jx_Group, which the next statement removes.
        exec(QStringLiteral("DELETE FROM jx_GroupQuestion WHERE GroupID IN (SELECT GID FROM jx_Group WHERE TestID = ?)"),
             {foundId});
        exec(QStringLiteral("DELETE FROM jx_Group WHERE TestID = ?"), {foundId});
        // Both forms are cleared whatever the old kind was, so nothing of the old test is left
        // beside the new lists.
        exec(QStringLiteral("DELETE FROM jx_TestQuestion WHERE TestID = ?"), {foundId});
        insertTestQuestions(foundId, t);
        return;
    }

    const int id = -newId();
    exec(QStringLiteral("insert into Tarnel   (TID, BaseID, TName, TType,    TYear, MaxTime, MaxCount,    "
                        "FixedOrder, Enabled,    ShowCorrectness, Calculator, Training,    TestSetID, ScaleId) "
                        "values   (?, ?, ?, ?,    ?, ?, ?,    ?, ?,    ?, ?, ?,    ?, ?)"),
         {id, courseId, t.name, t.kind, year, time, t.maxCount, t.fixedOrder, t.enabled, t.showCorrectness,
          t.calculator, t.training, testSetId, scaleId});
    insertTestQuestions(id, t);
}

// Expects a test without groups or questions: new, or just cleared by ImportTest. The test's kind
// decides which tables are filled.
void TCourseWriter::insertTestQuestions(int testId, const TExtTest& t)
{
    if (t.hasGroups()) {
        int position = 0;
        for (const TQuestionGroup& g : t.groups) {
            ++position;
            const int groupId = -newId();
            // A group without an order from the file gets its position, so the third one is stored
            // with 3.
            exec(QStringLiteral("INSERT INTO jx_Group   (GID, TestID, GroupName, QuestionCount, JX_ORDER) VALUES   "
                                "(?, ?, ?, ?, ?)"),
                 {groupId, testId, g.name, g.questionCount, g.orderFromFile ? g.order : position});
            // A question missing from questionMap is skipped and the orders of the others stay: of
            // the pairs (7, 1) and (9, 2) with 7 unknown, 9 is stored with order 2.
            for (const auto& [fileId, order] : g.questions) {
                if (const auto questionId = questionMap.find(fileId))
                    exec(QStringLiteral("INSERT INTO jx_GroupQuestion (GroupID, QuestionID, JX_ORDER) VALUES (?, ?, ?)"),
                         {groupId, *questionId, order});
            }
        }
        return;
    }
    // Follows the same rule for a plain list: unknown questions are left out and the gaps in the
    // order remain.
    for (const auto& [fileId, order] : t.questions) {
        if (const auto questionId = questionMap.find(fileId))
            exec(QStringLiteral("INSERT INTO jx_TestQuestion (TestID, QuestionID, JX_ORDER) VALUES (?, ?, ?)"),
                 {testId, *questionId, order});
    }
}

void TCourseWriter::ImportTerm(const TExtTerm& t)
{
    const int courseId = FindOrCreateBase(t.courseName);
    int id = lookup(QStringLiteral("select TermID from jx_Term where (TermBID = ?) and (TermName = ?)"),
                    {courseId, t.name});
    if (id == 0) {
        // A new term takes its definition in the insert (the column may not
        // be NULL; an empty one is an empty blob).
        id = newId();
        exec(QStringLiteral("insert into jx_Term (TermID, TermName, TermDefinition, TermBID) values (?, ?, ?, ?)"),
             {id, t.name, t.definition, courseId});
    } else {
        // A found term keeps its old definition when the file brings an empty one.
        UpdateBlobField(QStringLiteral("JX_TERM"), QStringLiteral("TERMID"), id, t.definition,
                        QStringLiteral("TERMDEFINITION"));
    }
    // The synonyms of the file replace the stored ones, so a file without synonyms removes them
    // all.
    exec(QStringLiteral("delete from jx_TermSynonym where TermID = ?"), {id});
    for (const QByteArray& synonym : t.synonyms)
        exec(QStringLiteral("insert into jx_TermSynonym (TermID, TermSynonym) values (?, ?)"), {id, synonym});
}

int TCourseWriter::FindOrCreatePageType(int courseId, const QByteArray& listName)
{
    int id = lookup(QStringLiteral("select PageTypeID from jx_PageType where (BaseID = ?) and (TypeListName = ?)"),
                    {courseId, listName});
    if (id == 0) {
        id = newId();
        exec(QStringLiteral("insert into jx_PageType (PageTypeID, TypeListName, BaseID) values (?, ?, ?)"),
             {id, listName, courseId});
    }
    return id;
}

// A page is known by its type and name, and the type belongs to a course. A found page keeps its
// order and content type; only content that is not empty is replaced.
void TCourseWriter::ImportPage(TExtPage& p)
{
    const int courseId = FindOrCreateBase(p.courseName);
    const int pageType = FindOrCreatePageType(courseId, p.typeListName);
    int id = lookup(QStringLiteral("select PID from jx_Page where (PageType = ?) and (Name = ?)"), {pageType, p.name});
    if (id == 0) {
        id = newId();
        exec(QStringLiteral("insert into jx_Page (PID, Name, PageType, PageOrder, ContentType) values (?, ?, ?, ?, ?)"),
             {id, p.name, pageType, p.order, p.contentType});
    }
    UpdateBlobField(QStringLiteral("JX_PAGE"), QStringLiteral("PID"), id, p.content, QStringLiteral("CONTENT"));
    // Handed back in the record, so that readAndWrite can tie the file's page key to the row.
    p.dbId = id;
}

// A separate update, because the pages follow the questions in the file and their ids are unknown
// when a question is written.
void TCourseWriter::SetSupportScheme(int questionId, int pageId)
{
    exec(QStringLiteral("UPDATE JX_QUESTION SET SUPPORTSCHEME=? WHERE QID=?"), {pageId, questionId});
}

// A fragment is known by course, type and name together. Content and thumbnail are set after the
// insert, for found and new rows alike, and an empty one leaves the stored blob as it is.
void TCourseWriter::ImportTheoryFragment(const TTheoryFragment& f)
{
    const int courseId = FindOrCreateBase(f.courseName);
    int id = lookup(QStringLiteral("select TFID from jx_TheoryFragment where BaseID = ? and TFType = ? and TFName = ?"),
                    {courseId, f.type, f.name});
    if (id == 0) {
        id = newId();
        exec(QStringLiteral("insert into jx_TheoryFragment (TFID, TFName, TFType, BaseId) values (?, ?, ?, ?)"),
             {id, f.name, f.type, courseId});
    }
    UpdateBlobField(QStringLiteral("JX_THEORYFRAGMENT"), QStringLiteral("TFID"), id, f.content,
                    QStringLiteral("CONTENT"));
    UpdateBlobField(QStringLiteral("JX_THEORYFRAGMENT"), QStringLiteral("TFID"), id, f.thumbnail,
                    QStringLiteral("CONTENT_THUMB"));
    for (const TTheoryFragmentZun& link : f.links)
        ImportTFZun(courseId, id, link);
}

// Finds a learning element by name in any topic of the course. Theory links and lesson materials
// use it, since they carry names and not the file ids that zunMap knows.
const QString FindCourseZunSql = QStringLiteral(
    "select ZID from ZUNDICT Z inner join TOPICDICT T on (Z.ZTOPICID = T.TID) where Z.ZNAME=? and T.TBASEID = ?");

void TCourseWriter::ImportTFZun(int courseId, int fragmentId, const TTheoryFragmentZun& link)
{
    const int zunId = lookup(FindCourseZunSql, {link.zunName, courseId});
    // A link to a name that the course does not have is passed over without a message.
    if (zunId == 0)
        return;
    // Removing this one pair first keeps a repeated import from storing it twice and brings in the
    // new order. Other links of the fragment are left alone.
    exec(QStringLiteral("delete from jx_TFZun where TFID = ? and ZunID = ? "), {fragmentId, zunId});
    exec(QStringLiteral("insert into jx_TFZun (TFZUNID, TFID, ZunID, TFOrder) values(?, ?, ?, ?)"),
         {newId(), fragmentId, zunId, link.order});
}

void TCourseWriter::ImportLesson(const TExtLesson& l)
{
    const int courseId = FindOrCreateBase(l.courseName);
    int id = lookup(QStringLiteral("select LID from jx_Lesson where (BASEID = ?) and (Name = ?)"), {courseId, l.name});
    if (id != 0) {
        // The materials are rebuilt from the file in the loop below, while the row of a found
        // lesson keeps its order.
        exec(QStringLiteral("delete from jx_LessonMaterial where LessonId = ?"), {id});
    } else {
        id = newId();
        exec(QStringLiteral("insert into jx_Lesson (LID, Name, BaseId, LOrder) values (?, ?, ?, ?)"),
             {id, l.name, courseId, l.order});
    }
    for (const TExtLessonMaterial& m : l.materials)
        ImportLessonMaterial(courseId, id, m);
}

// The kind decides which column takes the reference and which of the two names identifies the
// target. The target is looked up in the lesson's course, so it must have been stored before the
// lesson.
void TCourseWriter::ImportLessonMaterial(int courseId, int lessonId, const TExtLessonMaterial& m)
{
    QString column;
    int refId = 0;
    switch (m.kind) {
    case TExtLessonMaterial::KindZun:
        column = QStringLiteral("ZunId");
        refId = lookup(FindCourseZunSql, {m.firstRefName, courseId});
        break;
    case TExtLessonMaterial::KindPage: {
        column = QStringLiteral("PageId");
        // A page needs two steps, as its name counts only within its type: the first name gives
        // the type, the second the page. An unknown type leaves refId at 0.
        const int pageType = lookup(
            QStringLiteral("select PAGETYPEID from JX_PAGETYPE where TYPELISTNAME=? and BASEID=?"), {m.firstRefName, courseId});
        if (pageType != 0)
            refId = lookup(QStringLiteral("select PID from JX_PAGE where NAME=? and PAGETYPE=?"),
                           {m.secondRefName, pageType});
        break;
    }
    case TExtLessonMaterial::KindTheoryFragment:
        column = QStringLiteral("TFId");
        // Goes by course and name alone, although ImportTheoryFragment also tells fragments apart
        // by type.
        refId = lookup(QStringLiteral("select TFID from JX_THEORYFRAGMENT where TFNAME=? and BASEID=?"),
                       {m.secondRefName, courseId});
        break;
    case TExtLessonMaterial::KindTerm:
        column = QStringLiteral("TermId");
        refId = lookup(QStringLiteral("select TERMID from JX_TERM where TERMNAME=? and TERMBID=?"),
                       {m.firstRefName, courseId});
        break;
    // A kind not listed here has no column to go to, so the material is left out and the import
    // goes on.
    default:
        return;
    }
    // A target that was not found drops this one material; the rest of the lesson is still stored.
    if (refId == 0)
        return;
    // The column name comes from the switch above, never from the file.
    exec(QStringLiteral("insert into jx_LessonMaterial (LMID, Name, LessonId, %1, LMType, LMOrder) values (?, ?, ?, "
                        "?, ?, ?)")
             .arg(column),
         {newId(), m.name, lessonId, refId, m.kind, m.order});
}

// Known by course and name. Here a found row takes over all the fields of the file, order and
// empty blobs included, where a page or a lesson would keep some of its own.
void TCourseWriter::ImportExperiment(TExtExperiment& e)
{
    const int courseId = FindOrCreateBase(e.courseName);
    int id = lookup(QStringLiteral("SELECT EXPID FROM jx_Experiment WHERE (BaseID = ?) AND (Name = ?)"),
                    {courseId, e.name});
    // The blobs go in with the row: empty content is an empty blob, as the
    // columns may not be NULL.
    if (id != 0) {
        exec(QStringLiteral("UPDATE JX_EXPERIMENT\r\nSET EXPTYPE = ?, INSTRUCTION = ?, SAFETYAID = ?, EXPERIMENT = ?, "
                            "ENABLED = ?,\r\nBASEID = ?, EXPORDER = ?, NAME = ?, TRAINING = ?\r\nWHERE\r\n  EXPID = ?"),
             {e.type, e.instruction, e.safetyAid, e.content, e.enabled, courseId, e.order, e.name, e.training, id});
    } else {
        id = newId();
        exec(QStringLiteral("INSERT INTO JX_EXPERIMENT\r\n(EXPID, EXPTYPE, INSTRUCTION, SAFETYAID, EXPERIMENT, "
                            "ENABLED, BASEID, EXPORDER, NAME, TRAINING)\r\nVALUES\r\n(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {id, e.type, e.instruction, e.safetyAid, e.content, e.enabled, courseId, e.order, e.name, e.training});
    }
    // ImportExperimentFile reads this from the list, to tie files to the row.
    e.dbId = id;
}

void TCourseWriter::ImportExperimentFile(const TExtExperimentFile& f, const TExtItemList<TExtExperiment>& experiments)
{
    const int courseId = FindOrCreateBase(f.courseName);
    fb::Value experimentId;
    // An id of 0 means that the file belongs to the course and not to one experiment; experimentId
    // then stays NULL in the insert.
    if (f.experimentId != 0) {
        for (const TExtExperiment& e : experiments)
            if (e.id == f.experimentId)
                experimentId = e.dbId;
        // A file whose experiment is not among those just read is skipped.
        if (experimentId.isNull())
            return;
    } else {
        // Replaces the course's own file of that name. IS NULL keeps files of the same name that
        // belong to an experiment out of it.
        exec(QStringLiteral("DELETE FROM JX_EXPERIMENTFILE WHERE BaseID=? and EXPERIMENTID IS NULL and NAME=?"),
             {courseId, f.name});
    }
    exec(QStringLiteral("INSERT INTO JX_EXPERIMENTFILE\r\n(EXPFILEID, NAME, CONTENT, BASEID, EXPERIMENTID)\r\nVALUES\r\n"
                        "(?, ?, ?, ?, ?)"),
         {newId(), f.name, f.content, courseId, experimentId});
}

// The run over one file, section by section, each record written before the
// next one is read.
void readAndWrite(ExtReader& stream, TdmStat& dm, fb::Transaction& tr)
{
    // Leaves the stream at the first section. From there the records must be read in exactly the
    // order of the file, as no section up to the lessons has an offset of its own; a record read
    // wrongly shifts all that follow.
    const ExtFileLayout layout = ReadExtLayout(stream);
    const int v = layout.Version;
    TCourseWriter w(dm, tr);

    if (layout.zunCount() > 0) {
        WaitDialogScope wait(ZunWaitText);
        QStringList courseNames;
        // Links wait until the whole section is read, since a parent may come after its child:
        // element 5 can name 9 as its parent before 9 is in zunMap.
        std::vector<std::pair<qint32, TIntList>> pendingLinks;
        for (int i = 0; i < layout.zunCount(); ++i) {
            const auto z = TExtItem::Create<TExtZun>(stream, v);
            courseNames.append(text(z.courseName));
            const int courseId = w.FindOrCreateBase(z.courseName);
            const int topicId = w.FindOrCreateTopic(courseId, z.topicName, z.topicOrder);
            const int zunId = w.FindOrCreateZun(topicId, z.name, z.zunOrder, z.isSum, z.theory);
            w.zunMap.add(z.id, zunId);
            if (!z.parents.isEmpty())
                pendingLinks.emplace_back(z.id, z.parents);
        }
        // A parent that is still missing now makes zun throw, which ends the import.
        for (const auto& [child, parents] : pendingLinks) {
            const int childId = w.zunMap.zun(child);
            for (const qint32 parent : parents)
                w.AddZunLink(childId, w.zunMap.zun(parent));
        }
        // Nothing is lost by having this inside the block: headerCount is 0 for a file without
        // learning elements.
        for (int i = 0; i < layout.headerCount(); ++i) {
            const auto h = TExtItem::Create<TExtHeader>(stream, v);
            w.headerMap.add(h.id, w.ImportHeader(h.courseName, h.name, h.content));
        }
        // The wait is over for now, so its dialog goes before the question comes up.
        FreeWaitDialog();
        // Asked when courses, topics, learning elements and headers are already written, because
        // the names are known only then. A refusal aborts, and the commit in ImportCourseFile is
        // never reached.
        if (!SureMsg(ConfirmationText(courseNames, layout.Counts.Zuns, layout.Counts.Questions, layout.Counts.Tests),
                     true))
            os::Abort();
    }

    // Pairs of database id and page key, kept until the pages, which come later in the file, have
    // their ids.
    std::vector<std::pair<int, qint32>> questionPages;
    {
        ProcessDialogScope progress(QuestionProgressCaption);
        progress.form().SetMax(ProgressMaximum(layout.questionCount()));
        // Counts from 1, as ProgressStepsAfter expects the number of questions done.
        for (int counted = 1; counted <= layout.questionCount(); ++counted) {
            const auto q = TExtItem::Create<TExtQuestion>(stream, v);
            if (const int id = w.ImportQuestion(q); id != 0) {
                w.questionMap.add(q.id, id);
                if (q.pageKey != 0)
                    questionPages.emplace_back(id, q.pageKey);
            }
            if (ProgressStepsAfter(counted))
                progress.form().IncPosition();
            // Keeps the windows alive during the loop, which may run over thousands of questions.
            QCoreApplication::processEvents();
        }
        progress.form().MaxPosition();
        QCoreApplication::processEvents();
    }

    // Tests come after all the questions, so questionMap is complete when their lists are
    // resolved.
    for (int i = 0; i < layout.testCount(); ++i)
        w.ImportTest(TExtItem::Create<TExtTest>(stream, v));
    for (int i = 0; i < layout.termCount(); ++i)
        w.ImportTerm(TExtItem::Create<TExtTerm>(stream, v));

    if (v >= 17) {
        std::map<qint32, qint32> pageIds; // page key to page id; the first page of a key stays
        for (int i = 0; i < layout.pageCount(); ++i) {
            auto p = TExtItem::Create<TExtPage>(stream, v);
            w.ImportPage(p);
            pageIds.try_emplace(p.pageKey, p.dbId);
        }
        // A page key without a page counts as damage to the file and ends the import, unlike an
        // unknown question in a test, which is just skipped.
        for (const auto& [questionId, key] : questionPages) {
            const auto page = pageIds.find(key);
            if (page == pageIds.end())
                throw EReadError(PageKeyMissingText.toStdString());
            w.SetSupportScheme(questionId, page->second);
        }
    }

    // Lessons wait for the extra block, so that their materials find the
    // theory fragments of the same file.
    TExtItemList<TExtLesson> lessons;
    // Read here because the stream stands at the lessons now, and the seek below would leave them
    // behind.
    lessons.LoadRecords(stream, layout.lessonCount(), v);

    if (layout.hasExtraData()) {
        // Skips the extra header by the size it gives for itself: with an offset of 5000 and a
        // size of 16 the fragments start at 5016.
        stream.seek(layout.extraDataOffset());
        for (int i = 0; i < layout.fragmentCount(); ++i)
            w.ImportTheoryFragment(TExtItem::Create<TTheoryFragment>(stream, v));
        // Kept in memory because the experiment files that follow name their experiment by its id
        // in the file.
        TExtItemList<TExtExperiment> experiments;
        for (int i = 0; i < layout.experimentCount(); ++i) {
            experiments.Add(TExtItem::Create<TExtExperiment>(stream, v));
            // Passes the record in the list and not a copy, so that the dbId set there is still
            // found when the files are written.
            w.ImportExperiment(experiments.last());
        }
        for (int i = 0; i < layout.experimentFileCount(); ++i)
            w.ImportExperimentFile(TExtItem::Create<TExtExperimentFile>(stream, v), experiments);
    }

    // By now pages, terms and fragments are stored, so the names in the materials can be looked
    // up.
    for (const TExtLesson& l : lessons)
        w.ImportLesson(l);
}

// The wait cursor for a scope.
struct WaitCursorScope
{
    // Begin and end are tied to the scope, so the cursor is restored when an exception leaves the
    // import too. Copying is barred, as a copy would end the wait twice.
    WaitCursorScope() { TdmStat::BeginWaitCursor(); }
    ~WaitCursorScope() { TdmStat::EndWaitCursor(); }
    WaitCursorScope(const WaitCursorScope&) = delete;
    WaitCursorScope& operator=(const WaitCursorScope&) = delete;
};

} // namespace

// Runs the import within the caller's transaction and never commits it. Failures caught here are
// shown to the user and leave as an abort, so the caller has nothing more to report.
void ReadCourseFile(QIODevice& Stream, const QString& FileName, fb::Transaction& Transaction)
{
    try {
        ExtReader stream(Stream);
        readAndWrite(stream, *dmStat, Transaction);
    } catch (const os::EAbort&) {
        // Whoever raised the abort has given the message, or the user chose to stop, so it goes on
        // unchanged.
        throw;
    } catch (const EExtVersionError& e) {
        // This handler must stand before the one for std::exception, from which the version error
        // derives; otherwise the user would read that the format is wrong instead of which version
        // was met.
        Warning(VersionText.arg(e.version()).arg(ExtMaxVersion));
        os::Abort();
    } catch (const fb::HeldRowError& e) {
        FreeWaitDialog();
        Err(HeldRowText.arg(FileName).arg(e.seconds()));
        os::Abort();
    } catch (const std::exception& e) {
        // A conflict met without a wait of ours (a statement outside the
        // writers) is still another user, never a damaged file.
        if (const auto* error = dynamic_cast<const fb::Error*>(&e); error && error->isConflict()) {
            // The wait dialog may still be up when a statement fails, so it is removed before the
            // message.
            FreeWaitDialog();
            Err(HeldRowText.arg(FileName).arg(fb::defaultLockTimeoutSeconds()));
            os::Abort();
        }
        // Whatever else went wrong, a read past the end or a refused
        // statement, the user learns that this file cannot be imported.
        Err(WrongFormatText.arg(FileName));
        os::Abort();
    }
}

void ImportCourseFile(const QString& FileName)
{
    WaitCursorScope cursor;
    // A course came on a compact disc: it never takes more than one.
    std::optional<os::ChosenFile> chosen;
    try {
        // The last value is the size limit in bytes, 1 GiB.
        chosen.emplace(FileName, os::FileKind{QStringLiteral("файл курса"), qint64(1024) * 1024 * 1024});
    } catch (const os::EChosenFile& e) {
        // Gives callers a file open error with the same message.
        throw EFOpenError(e.message());
    }
    // Started only after the file is open, so a file that cannot be opened never touches the
    // database. The one transaction spans the whole file.
    fb::Transaction tr(dmStat->dbStat, fb::longWriteOptions());
    fb::TransactionGuard guard(tr);
    ReadCourseFile(chosen->file(), FileName, tr);
    // Reached only when every section was written. Any exception from ReadCourseFile passes this
    // line by, so a course is never committed in part.
    guard.commit();
}
