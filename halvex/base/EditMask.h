#pragma once

// The framework's edit masks as the parameter editors and the parameter
// grid use them. A mask "REXP:pattern" (or "REXPEX:pattern") is a regular
// expression the whole value must match. Any other mask is a standard edit
// mask of up to three sections separated by ";":
//   mask characters ; "0" when literals are not kept with the value (any
//   other character, or no section: kept) ; the blank character (default "_")
// Mask characters: "0" digit, "9" digit or nothing, "#" digit, sign or
// nothing, "L" letter, "l" letter or nothing, "A" letter or digit, "a" the
// same or nothing, "C" any character, "c" any character or nothing; ">"
// upper-cases and "<" lower-cases what follows ("<>" neither); "\" makes
// the next character a literal; "_" is a literal blank; "/" and ":" are the
// date and time separators; "!" is accepted and changes nothing here; every
// other character is a literal.
//
// Formatting fills the mask's positions from the value: a character that
// does not fit a position leaves the blank character there; an optional
// position takes a blank (the blank character or a space) as nothing, and
// once the value has ended optional positions stay empty, required ones
// blank. Literals are written always; a kept literal in the value is read
// over.

#include <QChar>
#include <QString>

#include <vector>

namespace velmor {

struct TEditMaskSeparators
{
    QChar Date = u'.';
    QChar Time = u':';
};

// One position of a standard mask: a literal, or a place for one character
// of a kind, required or optional, with the case change in force there.
struct TEditMaskPosition
{
    enum class Kind { Literal, Digit, DigitOrSign, Letter, LetterOrDigit, Any };
    Kind kind = Kind::Literal;
    bool required = false;
    QChar literal;
    int caseChange = 0; // 1 upper, -1 lower
};

// A standard mask as read: its positions in order (the case markers and "!"
// take none), whether literals are kept with the value, the blank character.
struct TParsedEditMask
{
    std::vector<TEditMaskPosition> positions;
    bool keepLiterals = true;
    QChar blank = u'_';
};

TParsedEditMask ParseEditMask(const QString& editMask, const TEditMaskSeparators& separators = {});
// The character may stand in a position of the kind (never in a literal).
bool EditMaskCharFits(QChar c, TEditMaskPosition::Kind kind);

// The value's text as the standard mask shows it.
QString FormatMaskText(const QString& editMask, const QString& value, const TEditMaskSeparators& separators = {});

// True when the value fits the mask: an empty mask takes anything; a
// regular expression must match the whole value (an invalid one fits
// nothing); a standard mask must format the value into itself.
bool ValueFitsEditMask(const QString& editMask, const QString& value, const TEditMaskSeparators& separators = {});

} // namespace velmor
