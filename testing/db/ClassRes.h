#pragma once

// How the testing client speaks of classes: a school groups pupils in classes,
// a trade school in groups of a course year. The texts are filled once at
// start-up and read by the windows afterwards.

#include <QString>

extern bool IsTradeSchool;

extern QString ctClassCap;
extern QString ctClass;
extern QString ctClassOrYear;
extern QString ctClassOrYearCap;
extern QString ctParallelCap;
extern QString ctDeleteQuestion;
extern QString ctDeleteWarning;
extern QString ctNoResults;
extern QString ctByClassCap;
extern QString ctToClasses;
extern QString ctChooseClassCap;
extern QString ctInClass;
extern QString ctInClassCap;
extern QString ctClassExists;
extern QString ctInClasses;
extern QString ctDeleteQuestion2;
extern QString ctOfClass;
extern QString ctOfClasses;
extern QString ctOfClassesCap;
extern QString ctClassesCap;
extern QString ctClassesWithPupils;
extern QString ctClassUndefined;
extern QString ctWithClasses;
extern QString ctClassSetsCap;
extern QString ctClassSetCap;
extern QString ctPupilSetCap;
extern QString ctWithClass;

// Decides the wording and fills the texts. Unless IsTradeSchool is already
// set, [Common] TradeSchoolVer of the settings file IniName in the program's
// folder (programDir, empty: the running program's) decides.
void InitClassTerms(const QString& IniName, const QString& programDir = {});
