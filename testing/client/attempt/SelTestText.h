#pragma once

// Text routines of the test choice that the test run uses: blanks in answers
// and the time limit in words.

#include <QString>
#include <QTime>

// Every blank (code 32) removed; tabs and line breaks stay.
QString RemoveBlanks(const QString& Text);
// Characters of code 32 or less cut from both ends, then every run of blanks
// inside reduced to one blank.
QString CollapseBlanks(const QString& Text);
// The hours and minutes of a time of day in Russian words: "1 час 30 минут",
// "2 часа 21 минута", "45 минут", "11 часов"; empty for 0:00. Seconds are
// ignored.
QString DurationToText(const QTime& Duration);
