#pragma once

// A parameter's EDIT_MASK on an input field: the one reading of the mask
// text that the value editors and the report editors share.
//
// "REXP:pattern" and "REXPEX:pattern" are regular expressions the whole
// value must match; while the user types, any text that can still grow into
// a match is let in. (The extended kind also completed the input as the
// user typed; Qt has nothing like it, so both kinds only validate.)
// Any other text is a standard edit mask (EditMask.h has its syntax),
// shown through the field's input mask. Qt's text() drops the open
// positions of such a mask; Value() gives them back as blanks, so a date
// mask left empty reads "  .  .    ".

#include "halvex/base/EditMask.h"

#include <QString>

class QLineEdit;

namespace velmor {

class InputMask
{
public:
    enum class Kind { None, RegExpr, RegExprEx, Standard };

    InputMask() = default;
    InputMask(Kind kind, const QString& mask) : m_kind(kind), m_mask(mask) {}

    // "REXP:" first, then "REXPEX:" (which does not begin with "REXP:"),
    // else the standard kind; an empty text is no mask.
    static InputMask FromEditMask(const QString& editMask);

    Kind kind() const { return m_kind; }
    // The pattern without its prefix, or the standard mask.
    const QString& mask() const { return m_mask; }
    bool isSet() const { return m_kind != Kind::None; }

    // The standard mask in Qt's input-mask syntax (empty for the other kinds).
    QString qtInputMask(const TEditMaskSeparators& separators = {}) const;

    // Puts the mask on the field in place of what it had; no mask leaves the
    // field as it is.
    void applyTo(QLineEdit& edit, const TEditMaskSeparators& separators = {}) const;
    // The field's value: the text, with a standard mask's open positions as
    // blanks and its literals only when the mask keeps them.
    QString value(const QLineEdit& edit, const TEditMaskSeparators& separators = {}) const;
    // Shows a value in a field that has this mask applied.
    void setValue(QLineEdit& edit, const QString& value, const TEditMaskSeparators& separators = {}) const;

    // True when the whole value satisfies the mask (always without one).
    bool accepts(const QString& value, const TEditMaskSeparators& separators = {}) const;

private:
    Kind m_kind = Kind::None;
    QString m_mask;
};

} // namespace velmor
