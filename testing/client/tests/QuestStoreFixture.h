#pragma once

// A data module on a copy of the course template, with the answers of a
// first run of the fixed-list test and readers of the result rows.

#include "testing/client/attempt/QuestInfo.h"
#include "testing/client/attempt/Scoring.h"

#include "testing/db/Global.h"
#include "testing/fixture/DmStatFixture.h"
#include "testing/fixture/SmallCourse.h"

namespace queststoretest {

inline QDateTime runDate()
{
    return QDateTime(QDate(2024, 5, 13), QTime(9, 0));
}

// Scores every top-level question with the answer it holds, as finishing a
// run does; a composite first scores its sub-questions.
inline void ScoreAll(TQuestList& List)
{
    for (int i = 0; i < List.Count(); ++i) {
        TQuest* q = List.Items(i);
        ScoreAnswer(*q, q->UserAnswer);
    }
}

// The first run of the fixed-list test: A 1 of 2, B right, F right, M wrong,
// S 2 of 3, the composite fully right (the second fork alternative taken).
inline void answerFirstRun(TQuestList& List)
{
    using namespace smallcourse;
    ScoreAnswer(*List.FindByQID(kQuestA), QStringLiteral("1"));
    ScoreAnswer(*List.FindByQID(kQuestB), QStringLiteral("скорость"));
    ScoreAnswer(*List.FindByQID(kQuestF), kFormulaAnswer);
    ScoreAnswer(*List.FindByQID(kQuestM), QStringLiteral("1,3,2"));
    ScoreAnswer(*List.FindByQID(kQuestS), QStringLiteral("1,2,"));
    List.FindByQID(kSubA)->UserAnswer = QStringLiteral("2");
    List.FindByQID(kSubB)->UserAnswer = QStringLiteral("да");
    List.FindByQID(kSubFork2)->UserAnswer = QStringLiteral("два");
    ScoreAnswer(*List.FindByQID(kQuestC), QStringLiteral("?"));
}

// Its answer rows, by question id descending.
inline QStringList firstRunAnswers()
{
    return {QStringLiteral("-101|1|50.00"),
            QStringLiteral("-102|скорость|100.00"),
            QStringLiteral("-103|") + smallcourse::kFormulaAnswer + QStringLiteral("|100.00"),
            QStringLiteral("-104|1,3,2|0.00"),
            QStringLiteral("-105|1,2,|66.67"),
            QStringLiteral("-106|?|100.00"),
            QStringLiteral("-107|2|100.00"),
            QStringLiteral("-108|да|100.00"),
            QStringLiteral("-109||0.00"),
            QStringLiteral("-110|два|100.00")};
}

class CourseStoreTest : public dmtest::DmStatTest
{
protected:
    CourseStoreTest() : DmStatTest(dmtest::Template::Course) {}

    // Pupil, date, time taken, questions, right ones, mark.
    QStringList attempts() const
    {
        return db.rows(QStringLiteral("SELECT TIUserID, TIDate, TIExecTime, TIQAll, TIQRight, TIMark FROM TestInfo "
                                      "ORDER BY TIUserID"));
    }
    QStringList testResults() const
    {
        return db.rows(QStringLiteral("SELECT I.TIUserID, R.TRZunID, R.TRPercent FROM TestResult R "
                                      "JOIN TestInfo I ON I.TIID = R.TRTestInfoID ORDER BY 1, 2"));
    }
    QStringList zunResults(int UserID) const
    {
        return db.rows(QStringLiteral("SELECT ZRZunID, ZRPercent, ZRDate FROM ZunResult WHERE ZRUserID = :U ORDER BY 1"),
                       {{QStringLiteral("U"), UserID}});
    }
    QStringList answerRows(int UserID = smallcourse::kPupilIvanov) const
    {
        return db.rows(QStringLiteral("SELECT R.QuestionID, R.Answer, R.SuccessPercent FROM jx_Result R "
                                      "JOIN TestInfo I ON I.TIID = R.TestInfoID WHERE I.TIUserID = :U "
                                      "ORDER BY R.QuestionID DESC"),
                       {{QStringLiteral("U"), UserID}});
    }
};

} // namespace queststoretest
