#pragma once

// The wording of the administration programs for the units of an
// institution and the people in them: a school's classes and pupils, a trade
// school's groups and courses, a preschool's groups and children.

#include <QString>

// The number of terms; they are addressed 1 to AdmStringCount.
constexpr int AdmStringCount = 59;

// Fills the terms from the column of the open base's type (IsTradeSchool,
// else IsPreSchool, else the school's).
void InitAdmStrings();
// Empties them again, as before InitAdmStrings.
void FreeAdmStrings();
// Term 1 to 59; empty before InitAdmStrings. Term 20 is a format with one
// argument, the class's or group's name.
const QString& AdmString(int index);
