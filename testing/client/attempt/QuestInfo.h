#pragma once

// The in-memory model of one test run: a question with its correct answer,
// the pupil's answer and the points it earned; an owning list of questions
// (a test's, or a composite's sub-questions); and the list of one test run,
// which loads a test's questions (a fixed list or a draw from groups), orders
// them, takes the pupil's answers and stores the attempt.

#include "testing/db/QuestListAncestor.h"

#include "platform/fb/Params.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>

#include <memory>
#include <vector>

namespace fb {
class Row;
}
class TQuest;

// Questions of kind A, B, C, F, M and S; the list owns them.
class TQuestList : public TBaseQuestList
{
public:
    TQuestList();
    ~TQuestList() override;
    TQuestList(const TQuestList&) = delete;
    TQuestList& operator=(const TQuestList&) = delete;

    int Count() const { return static_cast<int>(m_items.size()); }
    TQuest* Items(int Index) const { return m_items.at(static_cast<size_t>(Index)).get(); }
    TQuest* Add(std::unique_ptr<TQuest> Quest);
    // Frees every question, the last first.
    void Clear();

    int CountKind(const QString& Kind) const;
    int CountKindA() override;
    int CountKindB() override;

    // Runs the select list of a question followed by FromClause (with its
    // bound values) in a read transaction of its own and appends one
    // question per row, in row order.
    void LoadFromSQL(const QString& FromClause, const fb::Params& Params);

    // The first question with the id, each question's sub-questions searched
    // right after it; nullptr when absent.
    TQuest* FindByQID(int QID) const;
    // The first top-level question of the kind and number; nullptr when absent.
    TQuest* FindByKindNumber(const QString& Kind, int Number) const;

    // The three orders; each ends by numbering the questions per kind and
    // building the header ranges.
    void Shuffle();
    void SortFixed();
    void KeepOrder();

    // The points of the answered questions and their maximum (see Scoring.h).
    void Totals(double& Points, int& Max) const;

    // One counter per first letter of the kind, in list order.
    void NumberQuestions();

protected:
    // Exchanges the questions at the two places.
    void Exchange(int I, int J);

private:
    void BuildHeaderRanges();

    std::vector<std::unique_ptr<TQuest>> m_items;
};

class TQuest
{
public:
    // An empty question of no kind, for code that fills the fields itself.
    TQuest();
    // A question of the testing database: the element comes from the
    // database; a composite loads and numbers its sub-questions, a text
    // answer its synonyms.
    TQuest(int QID, int HeaderID, const QString& Kind, const QString& CorrectAnswer, const QString& AnswerHint,
           bool IgnoreSpaces, bool CaseSensitive, int Level, int VariantCount);
    ~TQuest();
    TQuest(const TQuest&) = delete;
    TQuest& operator=(const TQuest&) = delete;

    // One question of a row of the select list.
    static std::unique_ptr<TQuest> CreateFromRow(const fb::Row& Row);

    void ResetAnswer();
    // The items of UserAnswer read as a comma list.
    int AnswerItemCount() const;
    // Kind and number: "A3".
    QString QuestionCaption() const;
    // The caption of the question's header: what to read, and for which
    // questions.
    QString HeaderInstruction() const;

    int QID = 0;
    QString Name;
    QString Kind;
    int Number = -1;
    int GroupNo = 0;
    int HeaderID = 0;
    QString HeaderRange;
    int ZunID = 0;
    QString CorrectAnswer;
    int VariantCount = 0;
    QString AnswerHint;
    bool IgnoreSpaces = false;
    bool CaseSensitive = false;
    TQuestList SubQuestions;
    int Level = 0;
    int ResultZunID = 0;
    QString UserAnswer;
    bool Correct = false;
    double Points = 0;
    QStringList Synonyms;
    int EnoughVarCount = 0;
    bool LoyalMark = false;
    bool ObligSubQuest = false;
    int ForkParentID = 0;
    int ForkAnswerNo = 0;
};

// The list of one test run.
class TTestQuestList : public TQuestList
{
public:
    // Loads the questions of the test and orders them: OrderMode 0 shuffles,
    // 1 sorts (kind, header, level, id), any other value keeps the load
    // order. A test of no known kind gets no question.
    TTestQuestList(int TestID, int OrderMode);
    // The questions of a run as it stood: each of the ids, in this order,
    // that the test (its fixed list or one of its groups) still holds; the
    // others are left out. Numbered as the run numbered them.
    TTestQuestList(int TestID, const QList<int>& QuestionIDs);

    // Scores the question of that kind and number with the answer at once;
    // an answer for no question of the list is dropped.
    void SetAnswer(const QString& Kind, int Number, const QString& Answer) override;

    // Stores the attempt of the pupil, in one transaction: the attempt with
    // its element rows, the mark and the answers (when Overwrite is set or
    // the pupil has no attempt yet) and the pupil's element results (when
    // UpdateZunResults is set or there was no attempt yet).
    void Store(int UserID, bool Overwrite, const QDateTime& TestDate, const QTime& ExecTime,
               bool UpdateZunResults) override;
    // The store at the start of a once-only test: the attempt as it stands
    // (no answers yet), its mark and its empty answers, and no element
    // results. The store at the end of that run passes Overwrite and so
    // replaces them with the run's real result.
    void StorePlaceholder(int UserID, const QDateTime& TestDate);

    int TestID = 0;

private:
    // Draws Wanted questions of the group (every subset of that size equally
    // likely, in the group's order) and gives them the group's position.
    void DrawFromGroup(int GroupNo, int GID, int Wanted);
    void store(int UserID, bool Overwrite, const QDateTime& TestDate, const QTime& ExecTime,
               bool UpdateZunResults, bool Placeholder);
};
