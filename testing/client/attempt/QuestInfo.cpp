/*
 * Builds the questions of a test run from database rows, orders and numbers them, and finds them
 * again by id or by kind and number. Rows are read completely in a short transaction and only then
 * turned into questions; a composite's constructor uses the same loader for its sub-questions, so
 * loading recurses. Loading alone assigns no numbers: the order must be settled first, then
 * numbers are given, then header ranges are built from those numbers. SetAnswer finds its question
 * by number, so it depends on that sequence.
 */
#include "QuestInfo.h"

#include "CommaList.h"
#include "QuestRandom.h"
#include "Scoring.h"
#include "testing/db/Data.h"
#include "testing/db/TestSqlHelpers.h"

#include "platform/fb/Transaction.h"

#include <QHash>

#include <algorithm>

namespace {

// The columns every loader reads for a question.
const QString SelectList = QStringLiteral(
    "SELECT   Q.QID,   Q.HeaderID,   Q.QType,   Q.Answer,   Q.AnswerHint,   Q.IgnoreSpaces,   Q.CaseSensitive,   "
    "Q.QLevel,   Q.ObligSubQuest,   Q.ParentID,   Q.ForkParentID,   Q.ForkAnswerNo,   Q.EnoughVarCount,   "
    "Q.LoyalMark,   Q.NAME ");

const QString SubQuestionsFrom =
    QStringLiteral("from   jx_Question Q where   Q.ParentID = :PARENTID order by   Q.QID desc");
const QString TestQuestionsFrom = QStringLiteral(
    "from   jx_Question Q   inner join jx_TestQuestion TQ on Q.QID = TQ.QuestionID where   TQ.TestID = :TESTID "
    "order by   TQ.JX_ORDER");
const QString GroupQuestionsFrom = QStringLiteral(
    "FROM   jx_Question Q   inner join jx_GroupQuestion GQ on Q.QID = GQ.QuestionID WHERE   GQ.GroupID = :GID "
    "ORDER BY   GQ.JX_ORDER");
// The exists tests give one row per question even if it is in both the fixed list and a group, or
// in several groups; joins could repeat it.
const QString TestQuestionFrom = QStringLiteral(
    "from   jx_Question Q where   Q.QID = :QID   and (exists (select 1 from jx_TestQuestion TQ "
    "where TQ.QuestionID = Q.QID and TQ.TestID = :TESTID)   or exists (select 1 from jx_GroupQuestion GQ "
    "inner join jx_Group G on G.GID = GQ.GroupID where GQ.QuestionID = Q.QID and G.TestID = :TESTID))");
const QString TestTypeSql = QStringLiteral("select TType from Tarnel where TID = :TID");
const QString GroupsSql = QStringLiteral(
    "select   G.QuestionCount,   G.GID from   jx_Group G where   G.TestID = :TID order by   G.JX_ORDER ");

// The rows of a loader, read in a short read transaction of their own; the
// questions are made afterwards, as each of them reads further rows.
QList<fb::Row> readQuestionRows(const QString& FromClause, const fb::Params& Params)
{
    fb::TransactionOptions options = fb::TransactionOptions::readCommitted();
    options.readOnly = true;
    fb::Transaction tr(dmStat->dbStat, options);
    fb::TransactionGuard guard(tr);
    QList<fb::Row> rows = tr.queryRows(SelectList + FromClause, Params);
    guard.commit();
    return rows;
}

// A null column reads as 0 or empty.
int intOf(const fb::Value& Value)
{
    return Value.isNull() ? 0 : Value.toInt();
}

} // namespace

// ---- TQuest

TQuest::TQuest() = default;

// The fork fields, ObligSubQuest and the name are not set here but by CreateFromRow afterwards.
// Sub-questions are numbered but get no header ranges.
TQuest::TQuest(int QID, int HeaderID, const QString& Kind, const QString& CorrectAnswer, const QString& AnswerHint,
               bool IgnoreSpaces, bool CaseSensitive, int Level, int VariantCount)
    : QID(QID)
    , Kind(Kind)
    , HeaderID(HeaderID)
    , CorrectAnswer(CorrectAnswer)
    , VariantCount(VariantCount)
    , AnswerHint(AnswerHint)
    , IgnoreSpaces(IgnoreSpaces)
    , CaseSensitive(CaseSensitive)
    , Level(Level)
{
    ZunID = GetQuestionZunID(QID);
    if (Kind == u"C") {
        SubQuestions.LoadFromSQL(SubQuestionsFrom, {{QStringLiteral("PARENTID"), QID}});
        SubQuestions.NumberQuestions();
    } else if (Kind == u"B") {
        QList<std::pair<QString, int>> synonyms;
        LoadAnswerSynonyms(QID, synonyms);
        for (const auto& synonym : synonyms)
            Synonyms << synonym.first;
    }
}

TQuest::~TQuest() = default;

// Columns are read by position, so a change to SelectList must be matched here. Variant kinds take
// their correct answer and variant count from GetCorrectAnswers; other kinds take the Answer
// column and keep a count of 0.
std::unique_ptr<TQuest> TQuest::CreateFromRow(const fb::Row& Row)
{
    const int qid = intOf(Row[0]);
    const QString kind = Row[2].toString();
    QString correct;
    int variants = 0;
    if (IsVariantKind(kind))
        GetCorrectAnswers(qid, variants, correct);
    else
        correct = Row[3].toString();
    auto quest = std::make_unique<TQuest>(qid, intOf(Row[1]), kind, correct, Row[4].toString(), intOf(Row[5]) != 0,
                                          intOf(Row[6]) != 0, intOf(Row[7]), variants);
    quest->ObligSubQuest = intOf(Row[8]) == 1;
    quest->ForkParentID = intOf(Row[10]);
    quest->ForkAnswerNo = intOf(Row[11]);
    quest->EnoughVarCount = intOf(Row[12]);
    quest->LoyalMark = intOf(Row[13]) == 1;
    quest->Name = Row[14].toString();
    return quest;
}

// Sub-questions keep their own answers; only this question is reset.
void TQuest::ResetAnswer()
{
    ResultZunID = ZunID;
    UserAnswer.clear();
    Correct = false;
    Points = 0;
}

int TQuest::AnswerItemCount() const
{
    return static_cast<int>(ReadCommaList(UserAnswer).size());
}

QString TQuest::QuestionCaption() const
{
    return Kind + QString::number(Number);
}

QString TQuest::HeaderInstruction() const
{
    // The length tells one question from several: "A3" and "B12" are under 4 characters, while
    // "A1-A3" and "A1, A2" are not. This holds for numbers of up to two digits.
    const QString instruction = HeaderRange.size() < 4 ? QStringLiteral("Прочтите текст и выполните задание")
                                                       : QStringLiteral("Прочтите текст и выполните задания");
    return instruction + u' ' + HeaderRange + u'.';
}

// ---- TQuestList

TQuestList::TQuestList() = default;

TQuestList::~TQuestList()
{
    Clear();
}

// The list takes ownership. The returned pointer stays valid through later additions and
// reordering, which move only the owning pointers, and ends with Clear.
TQuest* TQuestList::Add(std::unique_ptr<TQuest> Quest)
{
    m_items.push_back(std::move(Quest));
    return m_items.back().get();
}

void TQuestList::Clear()
{
    while (!m_items.empty())
        m_items.pop_back();
}

int TQuestList::CountKind(const QString& Kind) const
{
    return static_cast<int>(
        std::count_if(m_items.begin(), m_items.end(), [&](const auto& q) { return q->Kind == Kind; }));
}

int TQuestList::CountKindA()
{
    return CountKind(QStringLiteral("A"));
}

int TQuestList::CountKindB()
{
    return CountKind(QStringLiteral("B"));
}

// Appends to what the list already holds and leaves the new questions unnumbered.
void TQuestList::LoadFromSQL(const QString& FromClause, const fb::Params& Params)
{
    for (const fb::Row& row : readQuestionRows(FromClause, Params))
        Add(TQuest::CreateFromRow(row));
}

TQuest* TQuestList::FindByQID(int QID) const
{
    for (const auto& q : m_items) {
        if (q->QID == QID)
            return q.get();
        if (TQuest* sub = q->SubQuestions.FindByQID(QID))
            return sub;
    }
    return nullptr;
}

// Sub-questions are left out because they are numbered within their own composite, so the same
// kind and number can occur there too.
TQuest* TQuestList::FindByKindNumber(const QString& Kind, int Number) const
{
    for (const auto& q : m_items)
        if (q->Kind == Kind && q->Number == Number)
            return q.get();
    return nullptr;
}

// The indexes are not checked; both must be from 0 to Count() - 1.
void TQuestList::Exchange(int I, int J)
{
    std::swap(m_items[static_cast<size_t>(I)], m_items[static_cast<size_t>(J)]);
}

// Place i receives one of the questions not yet placed. With 4 questions the draws are from 4, 3
// and 2; the last one has no choice left.
void TQuestList::Shuffle()
{
    const int n = Count();
    for (int i = 0; i + 1 < n; ++i)
        Exchange(i, i + randomSource().below(n - i));
    KeepOrder();
}

// Within a kind, questions of one header stand together, higher header ids first, then easier to
// harder by ascending Level and the higher QID first. Questions with HeaderID 0 follow those with
// a positive one.
void TQuestList::SortFixed()
{
    std::stable_sort(m_items.begin(), m_items.end(), [](const auto& a, const auto& b) {
        if (a->Kind != b->Kind)
            return a->Kind < b->Kind;
        if (a->HeaderID != b->HeaderID)
            return a->HeaderID > b->HeaderID;
        if (a->Level != b->Level)
            return a->Level < b->Level;
        return a->QID > b->QID;
    });
    KeepOrder();
}

// Numbers come first because the header ranges are made from them.
void TQuestList::KeepOrder()
{
    NumberQuestions();
    BuildHeaderRanges();
}

// Counting restarts at 1 on each call, so it can follow any reordering. Kinds A, B, A become A1,
// B1, A2.
void TQuestList::NumberQuestions()
{
    QHash<QChar, int> counters;
    for (const auto& q : m_items) {
        const QChar first = q->Kind.isEmpty() ? QChar() : q->Kind.front();
        q->Number = ++counters[first];
    }
}

// Only the first question of each header receives the text. A header over A2, A3, A4, B1 and B2
// gives "A2-A4, B1, B2": two neighbours are joined by a comma, a longer span by a hyphen.
void TQuestList::BuildHeaderRanges()
{
    QList<int> seen;
    for (const auto& owner : m_items) {
        if (owner->HeaderID == 0 || seen.contains(owner->HeaderID))
            continue;
        seen << owner->HeaderID;
        QString range;
        int first = 0;
        int last = 0;
        QString kind;
        auto appendRange = [&] {
            // Numbers start at 1, so 0 can mean that the current run of one kind has no question
            // of this header.
            if (first == 0)
                return;
            if (!range.isEmpty())
                range += QStringLiteral(", ");
            range += kind + QString::number(first);
            if (first < last)
                range += (last - first < 2 ? QStringLiteral(", ") : QStringLiteral("-")) + kind + QString::number(last);
        };
        for (const auto& q : m_items) {
            // A change of kind ends a run, as numbers of different kinds cannot share a span. If
            // the kind returns later, as after a shuffle, it adds a separate piece.
            if (q->Kind != kind) {
                appendRange();
                first = 0;
                last = 0;
                kind = q->Kind;
            }
            if (q->HeaderID == owner->HeaderID) {
                if (first == 0)
                    first = q->Number;
                last = q->Number;
            }
        }
        // The last run has no change of kind after it, so it is added here.
        appendRange();
        owner->HeaderRange = range;
    }
}

void TQuestList::Totals(double& Points, int& Max) const
{
    ::Totals(*this, Points, Max);
}

// ---- TTestQuestList

TTestQuestList::TTestQuestList(int TestID, int OrderMode)
    : TestID(TestID)
{
    const int type = GetIntBySQL(TestTypeSql, {{QStringLiteral("TID"), TestID}});
    if (type == 0) {
        LoadFromSQL(TestQuestionsFrom, {{QStringLiteral("TESTID"), TestID}});
    } else if (type == 1) {
        const TSQLList groups = dmStat->GetSQLList(GroupsSql, {{QStringLiteral("TID"), TestID}});
        // Groups count from 1 in their stored order, and one that yields no question still uses up
        // its position.
        int position = 0;
        for (const auto& group : groups)
            DrawFromGroup(++position, group.first.toInt(), group.second);
    }
    if (OrderMode == 0)
        Shuffle();
    else if (OrderMode == 1)
        SortFixed();
    else
        KeepOrder();
}

TTestQuestList::TTestQuestList(int TestID, const QList<int>& QuestionIDs)
    : TestID(TestID)
{
    // One query per id keeps the questions in the order of the ids; an id that finds no row adds
    // nothing.
    for (int qid : QuestionIDs)
        LoadFromSQL(TestQuestionFrom, {{QStringLiteral("QID"), qid}, {QStringLiteral("TESTID"), TestID}});
    KeepOrder();
}

// Goes through the rows once, taking each with the chance of questions still needed over rows
// still left. For 2 of 5 the first has 2/5, then the second has 1/4 if the first was taken and 2/4
// if not.
void TTestQuestList::DrawFromGroup(int GroupNo, int GID, int Wanted)
{
    if (Wanted <= 0)
        return;
    const QList<fb::Row> rows = readQuestionRows(GroupQuestionsFrom, {{QStringLiteral("GID"), GID}});
    const int n = static_cast<int>(rows.size());
    int need = std::min(Wanted, n);
    for (int seen = 0; seen < n && need > 0; ++seen) {
        const int remaining = n - seen;
        // Once the rows left are just enough, each is taken, so the draw cannot fall short; a
        // group smaller than Wanted is used whole.
        const double p = remaining > need ? double(need) / remaining : 1.0;
        if (randomSource().uniform01() < p) {
            // Only drawn rows become questions, which spares the further reads a question makes.
            Add(TQuest::CreateFromRow(rows[seen]))->GroupNo = GroupNo;
            --need;
        }
    }
}

void TTestQuestList::SetAnswer(const QString& Kind, int Number, const QString& Answer)
{
    // The base class receives the answer even when no question matches; scoring needs a match.
    TQuestList::SetAnswer(Kind, Number, Answer);
    if (TQuest* q = FindByKindNumber(Kind, Number))
        ScoreAnswer(*q, Answer);
}
