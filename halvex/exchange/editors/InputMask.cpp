/*
 * Turns an edit mask's text into what a line edit can enforce: a validator for a pattern, or Qt's
 * input mask for a standard mask. FromEditMask settles the kind, and the other methods branch on
 * it. value and setValue translate between the field and the stored text once applyTo has put the
 * mask on. A standard mask is parsed anew on each use, so calls about one field need the same
 * separators.
 */
#include "InputMask.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace velmor {

namespace {

const QString kRegExpPrefix = QStringLiteral("REXP:");
const QString kRegExpExPrefix = QStringLiteral("REXPEX:");

// The characters Qt's input mask reads as something other than a literal.
const QString kQtMaskMetaCharacters = QStringLiteral("AaNnXx90Dd#HhBb><!;[]{}\\");

// Qt pairs its mask characters, one for a position that must be filled and one for a position that
// may stay blank. A literal comes back bare; qtInputMask escapes it.
QChar qtMaskChar(const TEditMaskPosition& p)
{
    using Kind = TEditMaskPosition::Kind;
    switch (p.kind) {
    case Kind::Digit: return p.required ? u'9' : u'0';
    case Kind::DigitOrSign: return u'#';
    case Kind::Letter: return p.required ? u'A' : u'a';
    case Kind::LetterOrDigit: return p.required ? u'N' : u'n';
    case Kind::Any: return p.required ? u'X' : u'x';
    case Kind::Literal: break;
    }
    return p.literal;
}

void replaceValidator(QLineEdit& edit, QValidator* validator)
{
    // Read before setValidator, after which the field no longer knows its old validator. QLineEdit
    // does not own validators, so only one parented to this field is deleted here.
    const QValidator* old = edit.validator();
    edit.setValidator(validator);
    if (old && old->parent() == &edit)
        delete old;
}

// The value as value() gives it: every required position filled, blanks only
// in optional ones, the literals there exactly when the mask keeps them.
bool fitsStandardMask(const TParsedEditMask& mask, const QString& value)
{
    using Kind = TEditMaskPosition::Kind;
    // Counts characters of the value, not mask positions: a literal the mask does not keep uses
    // none. With two digits, a dropped '.' and a digit, "123" puts 3 in the last position.
    qsizetype v = 0;
    for (const TEditMaskPosition& p : mask.positions) {
        if (v >= value.size()) {
            // A shorter value leaves only what may stay empty.
            if (p.kind != Kind::Literal && p.required)
                return false;
            continue;
        }
        if (p.kind == Kind::Literal) {
            if (!mask.keepLiterals)
                continue;
            if (value[v] != p.literal)
                return false;
            ++v;
            continue;
        }
        const QChar c = value[v++];
        if (c == u' ' || c == mask.blank) {
            if (p.required)
                return false;
            continue;
        }
        if (!EditMaskCharFits(c, p.kind))
            return false;
    }
    // Characters left over after the last position make the value too long for the mask.
    return v == value.size();
}

} // namespace

InputMask InputMask::FromEditMask(const QString& editMask)
{
    if (editMask.isEmpty())
        return {};
    if (editMask.startsWith(kRegExpPrefix))
        return {Kind::RegExpr, editMask.mid(kRegExpPrefix.size())};
    if (editMask.startsWith(kRegExpExPrefix))
        return {Kind::RegExprEx, editMask.mid(kRegExpExPrefix.size())};
    return {Kind::Standard, editMask};
}

QString InputMask::qtInputMask(const TEditMaskSeparators& separators) const
{
    if (m_kind != Kind::Standard)
        return {};
    const TParsedEditMask parsed = ParseEditMask(m_mask, separators);
    QString out;
    // A case switch is written only where the case changes: four required letters with caseChange
    // 0, 1, 1, 0 give "A>AA!A".
    int caseChange = 0;
    for (const TEditMaskPosition& p : parsed.positions) {
        if (p.caseChange != caseChange) {
            caseChange = p.caseChange;
            out += caseChange > 0 ? u'>' : caseChange < 0 ? u'<' : u'!';
        }
        // Unescaped, a literal N would become a position for a letter or digit.
        if (p.kind == TEditMaskPosition::Kind::Literal && kQtMaskMetaCharacters.contains(p.literal))
            out += u'\\';
        out += qtMaskChar(p);
    }
    if (out.isEmpty())
        return {};
    return out + u';' + parsed.blank;
}

void InputMask::applyTo(QLineEdit& edit, const TEditMaskSeparators& separators) const
{
    switch (m_kind) {
    case Kind::None:
        return;
    case Kind::RegExpr:
    case Kind::RegExprEx:
        // Qt applies an input mask and a validator together, so each kind removes what the other
        // left on the field.
        edit.setInputMask({});
        replaceValidator(edit, new QRegularExpressionValidator(QRegularExpression(m_mask), &edit));
        return;
    case Kind::Standard:
        replaceValidator(edit, nullptr);
        edit.setInputMask(qtInputMask(separators));
        return;
    }
}

QString InputMask::value(const QLineEdit& edit, const TEditMaskSeparators& separators) const
{
    if (m_kind != Kind::Standard || edit.inputMask().isEmpty())
        return edit.text();
    const TParsedEditMask parsed = ParseEditMask(m_mask, separators);
    // displayText keeps the open positions, so character i belongs to mask position i. With '_' as
    // the blank, "1_.__" gives "1 .  " when literals are kept and "1   " when they are not.
    const QString shown = edit.displayText();
    QString out;
    for (std::size_t i = 0; i < parsed.positions.size(); ++i) {
        const TEditMaskPosition& p = parsed.positions[i];
        const QChar c = qsizetype(i) < shown.size() ? shown[qsizetype(i)] : parsed.blank;
        if (p.kind == TEditMaskPosition::Kind::Literal) {
            if (parsed.keepLiterals)
                out += p.literal;
        } else {
            out += c == parsed.blank ? QChar(u' ') : c;
        }
    }
    return out;
}

void InputMask::setValue(QLineEdit& edit, const QString& value, const TEditMaskSeparators& separators) const
{
    if (m_kind != Kind::Standard || edit.inputMask().isEmpty()) {
        edit.setText(value);
        return;
    }
    // Laid out on the mask first, so that a value without its literals lands
    // in the right places.
    edit.setText(FormatMaskText(m_mask, value, separators));
}

bool InputMask::accepts(const QString& value, const TEditMaskSeparators& separators) const
{
    switch (m_kind) {
    case Kind::None:
        return true;
    case Kind::RegExpr:
    case Kind::RegExprEx: {
        // Anchoring makes the pattern cover the whole value: "[0-9]+" refuses "12a". An invalid
        // pattern accepts nothing.
        const QRegularExpression re(QRegularExpression::anchoredPattern(m_mask));
        return re.isValid() && re.match(value).hasMatch();
    }
    case Kind::Standard:
        return fitsStandardMask(ParseEditMask(m_mask, separators), value);
    }
    return false;
}

} // namespace velmor
