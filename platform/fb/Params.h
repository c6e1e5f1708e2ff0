#pragma once

#include "Value.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

namespace fb {

// How a statement's text is read for parameters.
enum class ParamParsing {
    Named, // ":NAME", "?NAME" and bare "?" are parameters (the default)
    Off,   // the text goes to the engine unchanged (DDL, procedure bodies)
};

// A statement's text rewritten for the engine: every parameter becomes a "?"
// at its position. Named parameters are upper-cased unless written in double
// quotes, so :id and ?ID are one parameter; a name may occur many times.
// String literals, quoted identifiers and comments are left alone. DDL
// (CREATE, ALTER, RECREATE, DROP, DECLARE, GRANT, REVOKE, COMMENT, SET) is
// never parsed, and in EXECUTE BLOCK only the header before AS is.
struct ParsedSql
{
    QString sql;                  // text for the engine
    QStringList names;            // distinct parameters in order of first use ("" for a bare ?)
    QList<QList<int>> positions;  // for each entry of names: its positions in sql
    bool scanned = false;         // false when the text went unparsed (Off, DDL)

    static ParsedSql parse(const QString& text, ParamParsing mode = ParamParsing::Named);
};

// Values for a statement: by name or by position (in the order of ParsedSql::names).
class Params
{
public:
    Params() = default;
    Params(std::initializer_list<std::pair<QString, Value>> named);
    static Params positional(std::initializer_list<Value> values);

    Params& add(const QString& name, const Value& value);
    Params& add(const Value& value); // next positional value

    bool isEmpty() const { return m_named.isEmpty() && m_positional.isEmpty(); }
    const QList<std::pair<QString, Value>>& named() const { return m_named; }
    const QList<Value>& positionalValues() const { return m_positional; }

private:
    QList<std::pair<QString, Value>> m_named;
    QList<Value> m_positional;
};

} // namespace fb
