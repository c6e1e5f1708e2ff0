#pragma once

// The one reading of a date a user types or pastes, wherever it is typed: a
// date box, a value pasted into a grid, a search condition. In a format of
// digit fields: day and month of one or two digits, a year of four (of two
// for "yy"), the format's separators, a real date not before the floor;
// blanks around and a time after the date ("01.09.2025 10:30") are left
// aside. Formats of other kinds are read as Qt reads them. Qt Core only: the
// paste fuzzer compiles it with the paste.

#include <QDate>
#include <QString>

#include <optional>

namespace velmor {

// The suite's date format.
inline QString TypedDateFormat() { return QStringLiteral("dd.MM.yyyy"); }
// The first day a typed date may be.
inline QDate FirstTypedDate() { return QDate(1900, 1, 1); }

// The date of a text as it stands (a date box's text). A null floor takes any
// year; a null date when the text is empty or no date.
QDate ReadDateText(const QString& text, const QString& format, const QDate& floor = FirstTypedDate());

// A typed or pasted text laid out on a format of digit fields: the format's
// separator goes in after a full field, a separator typed right after one is
// taken by it, a date in the form yyyy-mm-dd is written in the format, and a
// time after a date is dropped. None when the text does not fit the format's
// shape (or the format is not one of digit fields).
std::optional<QString> LayOutDateText(const QString& text, const QString& format);

// The date of a text typed or pasted whole ("31122027", "2025-09-01",
// "01.09.2025 10:30"): laid out on the format, then read; what a date box
// shows after the same text was pasted into it.
QDate ReadTypedDate(const QString& text, const QString& format = TypedDateFormat(),
                    const QDate& floor = FirstTypedDate());

// Why a text the box named by its caption holds is no date the suite takes,
// in the user's words: empty, a day the calendar has not ("31.02.2027"), a
// date before the first day, or another text, which is quoted. Empty when
// the text (laid out on the suite's format) is a date from the first day on.
QString DateRefusalText(const QString& caption, const QString& text);

} // namespace velmor
