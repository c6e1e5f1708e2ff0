#pragma once

// The small rules the movement, timetable and teaching-load windows share,
// apart from any window: rounding, the timetable's day captions and
// colours, the texts the dialogs write into their parameter records.

#include <QDate>
#include <QString>
#include <QVariant>

namespace velmor {

// Half to even, as the framework's Round has always rounded (2.5 gives 2,
// 3.5 gives 4); qRound rounds half away from zero and must not be used here.
double RoundHalfEven(double value);
qint64 RoundHalfEvenToInt(double value);

// The alternating days of the teacher-based timetable: a colour (a BGR
// integer) above $101010 loses $101010 of the whole number, not channel by
// channel; any other colour stays.
qint64 DarkenOddDay(qint64 color);

// A week timetable's day caption: the capitalised long weekday of the date,
// " - " and the date in the genitive with its year; when the server's caption
// names another weekday, " (перенос, " + that caption in lower case + ")".
QString WeekDayCaption(const QDate& dayDate, const QString& serverCaption);

// A typed rate with its decimal commas as full stops.
QString RateText(const QString& typed);

// An id as the 64-bit integer pasted into a RUN_SQL text ("0" for no id).
QString IdText(const QVariant& id);

// "%s" of a resource text replaced by the argument.
QString FormatResource(const QString& text, const QString& argument);

} // namespace velmor
