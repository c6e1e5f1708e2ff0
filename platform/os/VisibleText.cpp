/*
 * Walks the text by code point, copying the visible ones and spelling out the hidden.
 */
#include "VisibleText.h"

namespace os {

namespace {

bool isHidden(char32_t c)
{
    switch (QChar::category(c)) {
    // Tab and newline count too: a tab becomes U+0009.
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_NotAssigned:
        return true;
    default:
        return false;
    }
}

} // namespace

QString visibleText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // UCS-4 joins surrogate pairs, so U+E0001 is tested whole.
    for (const char32_t c : text.toUcs4()) {
        if (isHidden(c))
            out += QStringLiteral("U+") + QString::number(uint(c), 16).rightJustified(4, u'0').toUpper();
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

} // namespace os
