#pragma once

// How one answer of the pupil is judged and turned into points, for the six
// question kinds, and how the points of a list add up. No database is
// touched.

#include <QString>

class TQuest;
class TQuestList;

// Answers are kept and compared at this length.
constexpr int MaxAnswerLength = 250;

// The comparison of every kind: blanks removed (IgnoreSpaces) or trimmed and
// collapsed, then equal with or without regard to case (CaseSensitive).
bool SameAnswer(const TQuest& Quest, const QString& Text1, const QString& Text2);

// Stores the answer (cut to MaxAnswerLength) in the question and sets Correct
// and Points. A kind letter that is none of A, B, C, F, M, S shows an error
// box and scores 0; a formula answer that cannot be read raises the
// formula's error.
void ScoreAnswer(TQuest& Quest, const QString& Answer);

// The points of the list and their maximum. An unanswered alternative of a
// fork counts only when no other alternative of the same fork was answered.
void Totals(const TQuestList& List, double& Points, int& Max);
