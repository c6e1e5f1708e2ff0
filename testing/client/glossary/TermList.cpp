/*
 * Holds glossary terms in memory, matches them against text, and reads or changes them in the
 * database. LoadTermList turns the rows of a course into a list that owns its terms, and
 * GetTermList caches it; definitions are fetched separately by LoadTermDefinition. The list
 * methods run no SQL and the statements touch no list, so a caller making a change has to do both,
 * the statement first if a failure is to leave the list as it was.
 */
#include "TermList.h"

#include "TermTablesSQLParams.h"

#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Exceptions.h"
#include "testing/db/Data.h"

#include <algorithm>
#include <map>

namespace {

QString blanksPlain(QString Text)
{
    return Text.replace(QChar(QChar::Nbsp), QLatin1Char(' '));
}

bool sameText(QStringView A, QStringView B)
{
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

// Each statement commits at once on a transaction of its own and rolls back
// when it fails.
template <class Work>
auto runCommitted(fb::Database& Database, Work work)
{
    fb::Transaction tr(Database, fb::TransactionOptions::readCommitted());
    fb::TransactionGuard guard(tr);
    if constexpr (std::is_void_v<decltype(work(tr))>) {
        work(tr);
        guard.commit();
    } else {
        auto result = work(tr);
        guard.commit();
        return result;
    }
}

} // namespace

void TTerm::changed()
{
    if (OnChange)
        OnChange();
}

void TTerm::AddSynonym(const QString& Text)
{
    Synonyms.append(Text);
    changed();
}

void TTerm::DeleteSynonym(const QString& Text)
{
    for (int i = 0; i < Synonyms.size(); ++i)
        if (sameText(Synonyms[i], Text)) {
            Synonyms.removeAt(i);
            changed();
            return;
        }
}

// Looks through the forms and not the name, so the term's own name gives an empty string unless it
// is also stored as a form.
QString TTerm::FindName(const QString& Text) const
{
    for (const QString& form : Synonyms)
        if (sameText(form, Text))
            return form;
    return {};
}

// The name is tried before the forms. With a blank as delimiter, name "cat" and form "cats", the
// text "cats run" fails on the name, because an 's' follows it, and then gives 4 for the form. An
// empty name or form is refused, as its length 0 would mean no match.
int TTerm::MatchAt(QStringView Text, const QString& Delimiters) const
{
    auto matches = [&](const QString& form) {
        const qsizetype l = form.size();
        if (l == 0 || l > Text.size() || !sameText(Text.left(l), form))
            return false;
        return l == Text.size() || IsDelimiter(Text[l], Delimiters);
    };
    if (matches(Name))
        return Name.size();
    for (const QString& form : Synonyms)
        if (matches(form))
            return form.size();
    return 0;
}

// The hook captures this, so the list must stay at its address while it owns terms. It looks up
// the list's OnChange when called, so a handler set after the terms were added is used too.
void TTermList::Add(std::unique_ptr<TTerm> Term)
{
    Term->OnChange = [this] {
        if (OnChange)
            OnChange(this);
    };
    m_terms.push_back(std::move(Term));
    if (OnChange)
        OnChange(this);
}

void TTermList::Remove(TTerm* Term)
{
    const auto it = std::find_if(m_terms.begin(), m_terms.end(), [Term](const auto& t) { return t.get() == Term; });
    if (it == m_terms.end())
        return;
    m_terms.erase(it);
    if (OnChange)
        OnChange(this);
}

void TTermList::Sort()
{
    std::stable_sort(m_terms.begin(), m_terms.end(),
                     [](const auto& a, const auto& b) { return a->Name.size() > b->Name.size(); });
}

// Both sides are normalised, so text picked from a linked term, where blanks have become
// non-breaking, still finds it.
TTerm* TTermList::FindTerm(const QString& Text) const
{
    const QString wanted = blanksPlain(Text);
    for (const auto& term : m_terms) {
        if (sameText(blanksPlain(term->Name), wanted))
            return term.get();
        for (const QString& form : term->Synonyms)
            if (sameText(blanksPlain(form), wanted))
                return term.get();
    }
    return nullptr;
}

TTerm* TTermList::FindByID(int TermID) const
{
    for (const auto& term : m_terms)
        if (term->TermID == TermID)
            return term.get();
    return nullptr;
}

// The first matching term in list order wins, not the longest match, so the result depends on
// Sort. A marked term is merely skipped, and a later one may still match at the same place.
int TTermList::MatchAt(const QString& Text, int P, int Len, bool MarkFound, const QString& Delimiters,
                       TTerm** Found) const
{
    const QStringView rest = QStringView(Text).mid(P, Len);
    for (const auto& term : m_terms) {
        if (MarkFound && term->Marked)
            continue;
        if (const int l = term->MatchAt(rest, Delimiters)) {
            if (MarkFound)
                term->Marked = true;
            if (Found)
                *Found = term.get();
            return l;
        }
    }
    return 0;
}

void TTermList::ClearMarks()
{
    for (const auto& term : m_terms)
        term->Marked = false;
}

bool IsDelimiter(QChar C, const QString& Delimiters)
{
    return Delimiters.contains(C);
}

// With a blank as delimiter, "ab cd" gives 3 from P = 0 and 1 from P = 2. The scan stops at the
// end of Text even if N reaches further.
int FirstDelimiter(const QString& Text, int P, int N, const QString& Delimiters)
{
    for (int i = 0; i < N && P + i < Text.size(); ++i)
        if (IsDelimiter(Text[P + i], Delimiters))
            return i + 1;
    return 0;
}

// The list keeps the address of Database for later definition reads, so the connection must
// outlive it.
std::unique_ptr<TTermList> LoadTermList(fb::Database& Database, int CourseID)
{
    auto list = std::make_unique<TTermList>();
    list->Database = &Database;
    list->CourseID = CourseID;
    TTermTablesSQLParams params;
    GetTermTablesSQLParams(params);
    const QList<fb::Row> rows = runCommitted(Database, [&](fb::Transaction& tr) {
        return tr.queryRows(TermQuerySql(params), {{QStringLiteral("BID"), CourseID}});
    });
    // Rows of one name make one term, whatever their ids: two terms of a
    // course that share a name are read as one.
    QString previous;
    TTerm* current = nullptr;
    for (const fb::Row& row : rows) {
        const QString name = row[QStringLiteral("TERMNAME")].toString();
        // Compared with the row before and no other, so rows of one name have to be neighbours.
        // Two rows named "atom" with the forms "atoms" and "atomic" make one term with two forms;
        // a row named "ion" then starts the next.
        if (name != previous) {
            auto term = std::make_unique<TTerm>();
            term->TermID = row[QStringLiteral("TERMID")].toInt();
            term->Name = name;
            current = term.get();
            list->Add(std::move(term));
            previous = name;
        }
        const fb::Value& form = row[QStringLiteral("TERMSYNONYM")];
        // A null here adds no form. current is still null if the first rows have an empty name,
        // since that equals the initial previous.
        if (current && !form.isNull())
            current->Synonyms.append(form.toString());
    }
    list->Sort();
    return list;
}

QByteArray LoadTermDefinition(const TTermList& List, int TermID)
{
    TTermTablesSQLParams params;
    GetTermTablesSQLParams(params);
    const auto row = runCommitted(*List.Database, [&](fb::Transaction& tr) {
        return tr.queryOptionalRow(DefinitionQuerySql(params), {{QStringLiteral("TERMID"), TermID}});
    });
    if (!row)
        throw os::Exception(QStringLiteral("No term with TermId = ") + QString::number(TermID));
    return (*row)[QStringLiteral("TERMDEFINITION")].toBytes();
}

// The id is drawn before the insert so that it can be returned. A rollback doesn't give generator
// values back, so a failed insert leaves a gap in the ids.
int InsertTerm(fb::Database& Database, const QString& Name, const QByteArray& Definition, int CourseID)
{
    return runCommitted(Database, [&](fb::Transaction& tr) {
        const int id = tr.queryValue(QStringLiteral("SELECT GEN_ID(BASEGEN, 1) FROM RDB$DATABASE")).toInt();
        fb::Query q(tr, QStringLiteral("INSERT INTO JX_TERM (TERMID, TERMNAME, TERMBID, TERMDEFINITION) "
                                       "values (:TERMID, :TERMNAME, :BASEID, :TERMDEF)"));
        q.setParam(QStringLiteral("TERMID"), id);
        q.setParam(QStringLiteral("TERMNAME"), Name);
        q.setParam(QStringLiteral("BASEID"), CourseID);
        q.setParam(QStringLiteral("TERMDEF"), Definition);
        q.execute();
        return id;
    });
}

void InsertSynonym(fb::Database& Database, const QString& Form, int TermID)
{
    runCommitted(Database, [&](fb::Transaction& tr) {
        tr.execute(QStringLiteral("INSERT INTO JX_TERMSYNONYM (TERMID, TERMSYNONYM) values (:TERMID, :TERMNAME)"),
                   {{QStringLiteral("TERMNAME"), Form}, {QStringLiteral("TERMID"), TermID}});
    });
}

// Goes by name and course, not by id, so it covers the rows that LoadTermList merges into one
// term.
void DeleteTerm(fb::Database& Database, const QString& Name, int CourseID)
{
    runCommitted(Database, [&](fb::Transaction& tr) {
        tr.execute(QStringLiteral("DELETE FROM JX_TERM WHERE TERMNAME = :TERMNAME AND TERMBID = :BASEID"),
                   {{QStringLiteral("TERMNAME"), Name}, {QStringLiteral("BASEID"), CourseID}});
    });
}

void DeleteSynonym(fb::Database& Database, const QString& Form, int TermID)
{
    runCommitted(Database, [&](fb::Transaction& tr) {
        tr.execute(QStringLiteral("DELETE FROM JX_TERMSYNONYM WHERE TERMSYNONYM = :TERMNAME AND TERMID = :TERMID"),
                   {{QStringLiteral("TERMNAME"), Form}, {QStringLiteral("TERMID"), TermID}});
    });
}

namespace {

// Keyed by the course id in decimal, as the lists were always looked up.
std::map<QString, std::unique_ptr<TTermList>>& termListCache()
{
    static std::map<QString, std::unique_ptr<TTermList>> cache;
    return cache;
}

} // namespace

TTermList* GetTermList(int CourseID)
{
    auto& cache = termListCache();
    const QString key = QString::number(CourseID);
    auto it = cache.find(key);
    // The load finishes before emplace inserts anything, so a failing one leaves no entry and the
    // next call tries again.
    if (it == cache.end())
        it = cache.emplace(key, LoadTermList(dmStat->dbStat, CourseID)).first;
    return it->second.get();
}

// Destroys the lists themselves, so pointers from GetTermList are dead afterwards, including those
// held by registered viewers.
void FreeTermLists()
{
    termListCache().clear();
}
