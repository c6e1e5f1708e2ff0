#pragma once

// The glossary of a course: terms with a rich-text definition and further
// word forms, their matching in text, and the statements that read and
// change them.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace fb {
class Database;
}

class TTermList;

class TTerm
{
public:
    int TermID = 0;
    QString Name;
    bool Marked = false; // linked once during the current marking pass
    QStringList Synonyms;
    QByteArray Definition; // RTF as stored; empty until first needed
    std::function<void()> OnChange;

    void AddSynonym(const QString& Text);
    // Removes the first form equal to the text, case aside.
    void DeleteSynonym(const QString& Text);
    int SynonymCount() const { return Synonyms.size(); }
    // The form as stored that equals the text, case aside; empty when none.
    QString FindName(const QString& Text) const;
    // The length of the name, else the first form, that begins Text and is
    // followed by a delimiter or the end, case aside; 0 when none.
    int MatchAt(QStringView Text, const QString& Delimiters) const;

private:
    void changed();
};

class TTermList
{
public:
    TTermList() = default;
    TTermList(const TTermList&) = delete;
    TTermList& operator=(const TTermList&) = delete;

    fb::Database* Database = nullptr;
    int CourseID = 0;
    std::function<void(TTermList*)> OnChange;

    // Takes ownership.
    void Add(std::unique_ptr<TTerm> Term);
    // Frees the term; nothing when it is not in the list.
    void Remove(TTerm* Term);
    TTerm* Items(int Index) const { return m_terms.at(static_cast<size_t>(Index)).get(); }
    int Count() const { return static_cast<int>(m_terms.size()); }
    // Longest name first, so a longer term is tried before a shorter one
    // that begins the same way.
    void Sort();
    // The term whose name or form equals the text, case aside and with
    // non-breaking blanks as blanks.
    TTerm* FindTerm(const QString& Text) const;
    TTerm* FindByID(int TermID) const;
    // The length of the name or form that starts at P (0-based) of Text and
    // ends at a delimiter or after Len characters, or 0. With MarkFound
    // terms already marked are passed over and the match is marked.
    int MatchAt(const QString& Text, int P, int Len, bool MarkFound, const QString& Delimiters,
                TTerm** Found = nullptr) const;
    void ClearMarks();

private:
    std::vector<std::unique_ptr<TTerm>> m_terms;
};

bool IsDelimiter(QChar C, const QString& Delimiters);
// The 1-based position of the first delimiter of the N characters at P, or 0.
int FirstDelimiter(const QString& Text, int P, int N, const QString& Delimiters);

// The statements, each on a transaction of its own, committed at once.
std::unique_ptr<TTermList> LoadTermList(fb::Database& Database, int CourseID);
// Raises "No term with TermId = <id>" for a missing term.
QByteArray LoadTermDefinition(const TTermList& List, int TermID);
int InsertTerm(fb::Database& Database, const QString& Name, const QByteArray& Definition, int CourseID);
void InsertSynonym(fb::Database& Database, const QString& Form, int TermID);
// The database deletes the term's forms with it.
void DeleteTerm(fb::Database& Database, const QString& Name, int CourseID);
void DeleteSynonym(fb::Database& Database, const QString& Form, int TermID);

// The course's term list, read once and kept for the rest of the run.
TTermList* GetTermList(int CourseID);
// Frees every cached list (at exit, and between tests).
void FreeTermLists();
