/*
 * Classifies the piece of SQL text at a given position and reports where it ends, so that a
 * scanner can step over quoted text and comments in one move. No state is kept between calls: a
 * scanner starts at 0 and goes on from each returned end, because a position inside a literal
 * would be read as code.
 */
#include "SqlText.h"

namespace fb::detail {
namespace {

QChar closingOf(QChar open)
{
    switch (open.unicode()) {
    case u'(': return u')';
    case u'[': return u']';
    case u'{': return u'}';
    case u'<': return u'>';
    default: return open;
    }
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

} // namespace

SqlSpan sqlSpanAt(QStringView text, qsizetype i)
{
    const qsizetype n = text.size();
    const QChar c = text[i];
    const QChar next = i + 1 < n ? text[i + 1] : QChar();
    if (c == u'\'' || c == u'"') {
        qsizetype j = i + 1;
        while (j < n) {
            // A doubled quote stands for one quote inside the text: in 'it''s' the pair at 3 and 4
            // is skipped, the quote at 6 closes, and the end is 7.
            if (text[j] == c) {
                if (j + 1 < n && text[j + 1] == c) {
                    j += 2;
                    continue;
                }
                return {c == u'"' ? SqlPiece::Identifier : SqlPiece::Literal, j + 1};
            }
            ++j;
        }
        return {c == u'"' ? SqlPiece::Identifier : SqlPiece::Literal, n};
    }
    // q'{...}': the quote right after the delimiter ends it, whatever the
    // text holds in between. Part of a longer word ("seq'...'") it is not.
    if ((c == u'q' || c == u'Q') && next == u'\'' && i + 2 < n && (i == 0 || !isWordChar(text[i - 1]))) {
        const QChar close = closingOf(text[i + 2]);
        for (qsizetype j = i + 3; j + 1 < n; ++j)
            if (text[j] == close && text[j + 1] == u'\'')
                return {SqlPiece::Literal, j + 2};
        return {SqlPiece::Literal, n};
    }
    if (c == u'-' && next == u'-') {
        const qsizetype j = text.indexOf(u'\n', i);
        return {SqlPiece::LineComment, j < 0 ? n : j};
    }
    if (c == u'/' && next == u'*') {
        const qsizetype j = text.indexOf(QStringView(u"*/"), i + 2);
        return {SqlPiece::BlockComment, j < 0 ? n : j + 2};
    }
    return {SqlPiece::Code, i + 1};
}

} // namespace fb::detail
