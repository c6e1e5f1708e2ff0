#pragma once

// The small lookups of a test run: one value by SQL, a question's correct
// variants, element and course, a test's name, kind and training flag, the
// pupil's earlier attempt, the mark for a percentage, the question
// information box, the default rich-text font and checks of question kinds.
// All of them go through the data module dmStat.

#include "platform/fb/Params.h"

#include <QList>
#include <QString>

#include <functional>
#include <utility>

namespace fb {
class Transaction;
}

// The first column of the first row as an integer; 0 without a row or when
// the value is empty or no integer.
int GetIntBySQL(const QString& SQL, const fb::Params& Params = {});

// The numbers of a question's correct variants, joined by commas, and the
// number of its variants.
void GetCorrectAnswers(int QuestionID, int& VariantCount, QString& CorrectList);
int GetQuestionZunID(int QuestionID);
int GetQuestionBaseID(int QuestionID);
bool IsTrainingTest(int TestID);
// 2 for a training test, else 1.
int GetTestMode(int TestID);
void GetTestName(int TestID, QString& Name);
void GetZunName(int ZunID, QString& Name);
// The Tests.TID the results of the test go to; 0 when there is none yet.
int FindTestsID(int TestID, fb::Transaction* Transaction = nullptr);
// The pupil's earlier attempt at the test (TestInfo.TIID); 0 when none.
int FindTestInfo(int TestID, int UserID, fb::Transaction* Transaction = nullptr);

// Text as an SQL string literal. Statements of this system take their values
// as parameters; this is for texts shown or stored as SQL.
void QuotedSQLStr(const QString& Text, QString& Quoted);
QString QuotedSQLStr(const QString& Text);
// At most 70 characters, with "..." after a cut.
void CutTo70(const QString& Text, QString& Result);
QString CutTo70(const QString& Text);

// The mark for a percentage on the test's scale (the default scale when the
// test has none); empty when no threshold is reached or the mark is above 100.
void GetTestMark(int TestID, double Percent, QString& Mark);

void ShowQuestionInfo(int QuestionID);
// The question's answer synonyms: name with its id.
void LoadAnswerSynonyms(int QuestionID, QList<std::pair<QString, int>>& List);

void SetDefaultFont(const QString& Name, int Size);
void LoadDefaultFont();

bool IsKnownKind(const QString& Kind);
// Unless the kind is known: the error box, then a silent abort.
void CheckQuestionKind(const QString& Kind);
bool IsVariantKind(const QString& Kind);

// Stops any sound the program plays. The sound player in use registers how.
void StopSound();
void SetStopSoundHandler(std::function<void()> Handler);

// "Repeating this test is forbidden. Go on?" True on Yes.
bool ConfirmOnceOnly();

// The kinds of tests: "обычный" (0) and "с группами заданий" (1).
const QList<std::pair<QString, int>>& TestKinds();
