/*
 * Rewrites SQL with named parameters into the plain '?' form the engine takes, and collects the
 * values to bind. ParsedSql::parse() looks at the leading words to decide whether to scan at all,
 * then walks the text piece by piece, with detail::sqlSpanAt() telling code from literals and
 * comments. Params only gathers values, by name or by position, in two separate lists.
 */
#include "Params.h"

#include "SqlText.h"

namespace fb {
namespace {

// A digit cannot start a name, so ":1" is not a parameter and passes through as text.
bool isNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// The first word of the statement after blanks, comments and parentheses.
QStringList leadingWords(const QString& s, int count)
{
    QStringList words;
    int i = 0;
    const int n = s.size();
    while (i < n && words.size() < count) {
        const QChar c = s[i];
        const detail::SqlPiece piece = detail::sqlSpanAt(s, i).piece;
        if (c.isSpace() || c == QLatin1Char('(')) {
            ++i;
        } else if (piece == detail::SqlPiece::LineComment || piece == detail::SqlPiece::BlockComment) {
            i = static_cast<int>(detail::sqlSpanAt(s, i).end);
        } else if (piece == detail::SqlPiece::Code && isNameStart(c)) {
            const int start = i;
            while (i < n && isNameChar(s[i]))
                ++i;
            words << s.mid(start, i - start).toUpper();
        } else {
            break;
        }
    }
    return words;
}

} // namespace

// names and positions run in parallel, one entry for each distinct name and one for each bare '?'.
// "a = :x and b = ? and c = :X" becomes "a = ? and b = ? and c = ?" with the names X and empty,
// and the positions {0, 2} and {1}. With parsing off, or for a statement in the list below, the
// text is returned untouched and scanned is not set.
ParsedSql ParsedSql::parse(const QString& text, ParamParsing mode)
{
    ParsedSql out;
    if (mode == ParamParsing::Off) {
        out.sql = text;
        return out;
    }
    const QStringList words = leadingWords(text, 2);
    // Statements such as CREATE TRIGGER or ALTER PROCEDURE carry bodies where :name means a local
    // variable; replacing it with '?' would break them.
    static const QStringList ddl = {
        QStringLiteral("CREATE"), QStringLiteral("ALTER"), QStringLiteral("RECREATE"),
        QStringLiteral("DROP"), QStringLiteral("DECLARE"), QStringLiteral("GRANT"),
        QStringLiteral("REVOKE"), QStringLiteral("COMMENT"), QStringLiteral("SET")};
    if (!words.isEmpty() && ddl.contains(words.first())) {
        out.sql = text;
        return out;
    }
    out.scanned = true;
    const bool executeBlock = words.size() == 2 && words[0] == QLatin1String("EXECUTE")
        && words[1] == QLatin1String("BLOCK");

    // Finds the entry of a name already met. Bare '?' marks are never put in, so two of them never
    // share a value.
    QHash<QString, int> index;
    QString& sql = out.sql;
    sql.reserve(text.size());
    int position = 0;
    int depth = 0;
    const int n = text.size();
    int i = 0;
    auto addParam = [&](const QString& name) {
        int entry;
        if (name.isEmpty()) {
            entry = out.names.size();
            out.names << QString();
            out.positions.append(QList<int>());
        } else {
            auto it = index.constFind(name);
            if (it == index.constEnd()) {
                entry = out.names.size();
                index.insert(name, entry);
                out.names << name;
                out.positions.append(QList<int>());
            } else {
                entry = it.value();
            }
        }
        // Counts the '?' marks written, from 0, so a repeated name collects several positions
        // under one entry.
        out.positions[entry] << position++;
        sql += QLatin1Char('?');
    };
    while (i < n) {
        const QChar c = text[i];
        const detail::SqlSpan span = detail::sqlSpanAt(text, i);
        if (span.piece != detail::SqlPiece::Code) {
            // literals, quoted identifiers and comments go as they are
            const int end = static_cast<int>(span.end);
            sql += QStringView(text).mid(i, end - i);
            i = end;
        } else if ((c == QLatin1Char(':') || c == QLatin1Char('?')) && i + 1 < n
                   && (isNameStart(text[i + 1]) || text[i + 1] == QLatin1Char('"'))) {
            // Both ":name" and "?name" come here. A quoted name keeps its case, an unquoted one is
            // upper-cased, so :ab and :"AB" are the same parameter and :"Ab" is another.
            int j = i + 1;
            QString name;
            if (text[j] == QLatin1Char('"')) {
                const int close = text.indexOf(QLatin1Char('"'), j + 1);
                if (close < 0) { // unterminated: leave it to the engine to complain
                    sql += QStringView(text).mid(i);
                    break;
                }
                // For :"Ab" at i = 0 the closing quote is at 4, so two characters are taken from 2
                // and the scan goes on at 5.
                name = text.mid(j + 1, close - j - 1);
                j = close + 1;
            } else {
                while (j < n && isNameChar(text[j]))
                    ++j;
                name = text.mid(i + 1, j - i - 1).toUpper();
            }
            addParam(name);
            i = j;
        } else if (c == QLatin1Char('?')) {
            addParam(QString());
            ++i;
        } else if (isNameStart(c)) {
            // Words are taken whole, so that the AS test below cannot match inside a longer
            // identifier.
            int j = i;
            while (j < n && isNameChar(text[j]))
                ++j;
            const QStringView word = QStringView(text).mid(i, j - i);
            sql += word;
            i = j;
            // Only an AS outside parentheses opens the body; one inside, as in CAST(1 AS INTEGER)
            // in the parameter list, does not. Parameters before it are replaced, and everything
            // after it is copied as it stands.
            if (executeBlock && depth == 0
                && word.compare(QLatin1String("AS"), Qt::CaseInsensitive) == 0) {
                // the block's body refers to its own variables as :name
                sql += QStringView(text).mid(i);
                break;
            }
        } else {
            // Parentheses in literals and comments never get here, so they do not upset the depth.
            if (c == QLatin1Char('('))
                ++depth;
            else if (c == QLatin1Char(')'))
                --depth;
            sql += c;
            ++i;
        }
    }
    return out;
}

Params::Params(std::initializer_list<std::pair<QString, Value>> named)
    : m_named(named)
{
}

// Fills only the positional list; the constructor above fills only the named one.
Params Params::positional(std::initializer_list<Value> values)
{
    Params p;
    p.m_positional = values;
    return p;
}

// Appends without looking for an earlier value of the same name, and keeps the name's case as
// given, whereas parse() upper-cases unquoted names.
Params& Params::add(const QString& name, const Value& value)
{
    m_named.append({name, value});
    return *this;
}

// The order of the calls is the order of the values.
Params& Params::add(const Value& value)
{
    m_positional.append(value);
    return *this;
}

} // namespace fb
