#pragma once

#include <QStringView>

namespace fb::detail {

// What the SQL text holds at one position, for the scanners that must not
// look inside literals, quoted identifiers and comments (parameters, script
// terminators).
enum class SqlPiece { Code, Literal, Identifier, LineComment, BlockComment };

struct SqlSpan
{
    SqlPiece piece;
    qsizetype end; // past the piece (the text's end when it is not closed)
};

// The piece that starts at text[i]: a string literal ('...' with doubled
// quotes inside, or q'<open>...<close>' with any delimiter, the bracket
// pairs closing with their partner), a quoted identifier, a "--" or "/* */"
// comment; otherwise the single character i as Code.
SqlSpan sqlSpanAt(QStringView text, qsizetype i);

} // namespace fb::detail
