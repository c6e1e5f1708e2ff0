/*
 * Lays a value over an edit mask and tells whether the value fits it. ParseEditMask cuts the
 * optional sections off the end of a standard mask and turns the rest into positions;
 * FormatMaskText walks these with a separate index into the value. ValueFitsEditMask compares that
 * result with the value, while regular expression masks go to Qt instead. Nothing is kept between
 * calls, so a mask is parsed again for each value.
 */
#include "EditMask.h"

#include <QRegularExpression>

#include <vector>

namespace velmor {

namespace {

using Kind = TEditMaskPosition::Kind;
using Position = TEditMaskPosition;

} // namespace

// The section separators are the last two ";" outside an escape.
TParsedEditMask ParseEditMask(const QString& mask, const TEditMaskSeparators& separators)
{
    // An earlier ";" stays in the mask as a literal: "a;b;0;_" has them at 1, 3 and 5, so the mask
    // proper is "a;b", the keep section "0" and the blank "_".
    QList<qsizetype> separatorsAt;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        if (mask[i] == u'\\') {
            ++i;
            continue;
        }
        if (mask[i] == u';')
            separatorsAt.append(i);
    }
    TParsedEditMask parsed;
    qsizetype maskEnd = mask.size();
    if (separatorsAt.size() >= 2) {
        const qsizetype second = separatorsAt.last(), first = separatorsAt[separatorsAt.size() - 2];
        maskEnd = first;
        const QString keep = mask.mid(first + 1, second - first - 1);
        parsed.keepLiterals = keep != QStringLiteral("0");
        const QString blank = mask.mid(second + 1);
        if (!blank.isEmpty())
            parsed.blank = blank[0];
    } else if (separatorsAt.size() == 1) {
        // A lone separator starts the keep section, not the blank: "00;0" drops literals and
        // leaves the blank at its default.
        maskEnd = separatorsAt[0];
        parsed.keepLiterals = mask.mid(maskEnd + 1) != QStringLiteral("0");
    }

    int caseChange = 0;
    for (qsizetype i = 0; i < maskEnd; ++i) {
        const QChar c = mask[i];
        Position p;
        switch (c.unicode()) {
        case u'\\':
            // A "\" with nothing after it takes no position.
            if (i + 1 >= maskEnd)
                continue;
            p.literal = mask[++i];
            break;
        case u'>':
            if (i + 1 < maskEnd && mask[i + 1] == u'<') {
                caseChange = 0;
                ++i;
            } else {
                caseChange = 1;
            }
            continue;
        case u'<':
            caseChange = -1;
            continue;
        case u'!':
            continue;
        case u'0': p.kind = Kind::Digit; p.required = true; break;
        case u'9': p.kind = Kind::Digit; break;
        case u'#': p.kind = Kind::DigitOrSign; break;
        case u'L': p.kind = Kind::Letter; p.required = true; break;
        case u'l': p.kind = Kind::Letter; break;
        case u'A': p.kind = Kind::LetterOrDigit; p.required = true; break;
        case u'a': p.kind = Kind::LetterOrDigit; break;
        case u'C': p.kind = Kind::Any; p.required = true; break;
        case u'c': p.kind = Kind::Any; break;
        case u'_': p.literal = u' '; break;
        case u'/': p.literal = separators.Date; break;
        case u':': p.literal = separators.Time; break;
        default: p.literal = c; break;
        }
        // Literals carry the case change too, but FormatMaskText writes them as they stand.
        p.caseChange = caseChange;
        parsed.positions.push_back(p);
    }
    return parsed;
}

bool EditMaskCharFits(QChar c, Kind kind)
{
    switch (kind) {
    case Kind::Digit: return c.isDigit();
    case Kind::DigitOrSign: return c.isDigit() || c == u'+' || c == u'-';
    case Kind::Letter: return c.isLetter();
    case Kind::LetterOrDigit: return c.isLetterOrNumber();
    case Kind::Any: return true;
    case Kind::Literal: break;
    }
    return false;
}

namespace {

QChar withCase(QChar c, int caseChange)
{
    return caseChange > 0 ? c.toUpper() : caseChange < 0 ? c.toLower() : c;
}

} // namespace

QString FormatMaskText(const QString& editMask, const QString& value, const TEditMaskSeparators& separators)
{
    const TParsedEditMask mask = ParseEditMask(editMask, separators);
    QString out;
    qsizetype v = 0;
    for (const Position& p : mask.positions) {
        if (p.kind == Kind::Literal) {
            // A literal absent from the value is still written, without using up a character:
            // "00/00" with "." as date separator turns both "1234" and "12.34" into "12.34".
            if (mask.keepLiterals && v < value.size() && value[v] == p.literal)
                ++v;
            out.append(p.literal);
            continue;
        }
        if (v >= value.size()) {
            if (p.required)
                out.append(mask.blank);
            continue;
        }
        const QChar c = value[v++];
        // The blank is written back as it came, so "1_" under "99" stays "1_" and compares equal
        // in ValueFitsEditMask.
        if (!p.required && (c == mask.blank || c == u' '))
            out.append(c);
        else if (EditMaskCharFits(c, p.kind))
            out.append(withCase(c, p.caseChange));
        else
            out.append(mask.blank);
    }
    return out;
}

bool ValueFitsEditMask(const QString& editMask, const QString& value, const TEditMaskSeparators& separators)
{
    if (editMask.isEmpty())
        return true;
    // "REXPEX:" completes the input as the user types; for a whole value it
    // is the same test as "REXP:".
    for (const QString& prefix : {QStringLiteral("REXPEX:"), QStringLiteral("REXP:")}) {
        if (editMask.startsWith(prefix)) {
            // Anchoring makes the pattern cover the whole value: "REXP:\d+" takes "12" but not
            // "12a".
            const QRegularExpression re(QRegularExpression::anchoredPattern(editMask.mid(prefix.size())));
            return re.isValid() && re.match(value).hasMatch();
        }
    }
    // Equality also turns down wrong case and surplus characters, which formatting drops: ">LL"
    // makes "AB" of "ab", and "00" makes "12" of "123".
    return FormatMaskText(editMask, value, separators) == value;
}

} // namespace velmor
