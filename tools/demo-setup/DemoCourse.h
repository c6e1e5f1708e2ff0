#pragma once

// The demo's sample course, "Природоведение": two topics, five learning
// elements (the last one a summary), questions of all six kinds in rich text,
// a control test and a training test. The set-up writes it as a course data
// file into the demo catalogue and imports it.
//
// The control test "Контрольная работа" (20 minutes, the five-point scale)
// asks, in this order: a multiple choice about gases, a multiple choice with
// a picture, a text answer and an ordering under the shared header with the
// table of temperatures, a formula with a fraction whose numerator is to be
// written, a matching of substances and formulas, and a composite whose
// first sub-question forks.

#include "import/ExtBuilder.h"

#include <QString>

namespace democourse {

inline const QString CourseName = QStringLiteral("Природоведение");
inline const QString ControlTestName = QStringLiteral("Контрольная работа");
inline const QString TrainingTestName = QStringLiteral("Тренировка");
inline const QString TrainingTestSet = QStringLiteral("Тренировочные тесты");
inline const QString ScaleName = QStringLiteral("Пятибалльная");
// The course file's name in the catalogue.
inline const QString FileName = QStringLiteral("prirodovedenie.dat");

// The correct answers of the control test, for the walkthrough and tests.
// Multiple choice and ordering answers are variant numbers.
inline const QString GasesAnswer = QStringLiteral("1,3");      // oxygen, carbon dioxide
inline const QString PictureAnswer = QStringLiteral("3");      // steam
inline const QString BoilingAnswer = QStringLiteral("кипение"); // synonym "закипание"
inline const QString MatchingAnswer = QStringLiteral("1,2,3");
// "v = s / t" with the numerator "s" to be written in.
inline const QString SpeedFormula = QStringLiteral("v = \x01\x16\x02s\x02\x16t\x16\x01");

// The course as a version 23 course data file.
ExtBuilder Build();

} // namespace democourse
