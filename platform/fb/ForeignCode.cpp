/*
 * Lists what a Firebird database holds that can run code or reach data outside its own tables, as
 * Russian sentences for the user. foreignCode() reads the RDB$ system tables through one
 * transaction: first objects that give themselves away by a column value, then routines whose
 * source text has to be searched. That text goes to runsDynamicSql(), which drops the comments and
 * looks for the telling keywords. Only the catalogue is queried; none of the objects found is
 * called from here.
 */
#include "ForeignCode.h"

#include "Query.h"
#include "Transaction.h"

#include <QRegularExpression>

#include <functional>

namespace fb {
namespace {

// The source less its comments. A quote opens a string that a comment mark
// inside does not end; the strings stay, since a statement run by EXECUTE
// STATEMENT may stand in one.
QString withoutComments(const QString& source)
{
    QString out;
    out.reserve(source.size());
    const qsizetype n = source.size();
    QChar quote;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = source.at(i);
        if (!quote.isNull()) {
            out += c;
            // A doubled quote inside a string needs no case of its own: in 'it''s' the second
            // quote closes the string and the third opens it again, so the state is right
            // afterwards.
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            out += c;
        } else if (c == u'-' && i + 1 < n && source.at(i + 1) == u'-') {
            while (i < n && source.at(i) != u'\n')
                ++i;
            // The inner loop stopped on the line break and the outer ++i steps over it, so it is
            // put back here; without it the words on both sides of the comment would run together.
            out += u'\n';
        } else if (c == u'/' && i + 1 < n && source.at(i + 1) == u'*') {
            const qsizetype end = source.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 1;
            out += u' ';
        } else {
            out += c;
        }
    }
    return out;
}

// One kind of routine to search for missing or dynamic source. Each query must give the three
// columns in this order, as foreignCode() reads them by position. The query text is decoded as
// Latin-1, the kind's name as UTF-8, so Cyrillic may stand only in the latter.
struct Kind
{
    const char* sql;      // rows of (name, source or null, has compiled code)
    const char* what;     // the object's kind in the user's words
};

// Firebird's catalogue names are fixed-length CHAR columns, so a value can come padded with blanks
// that would show up in the message.
QString trimmedName(const Value& v)
{
    return v.toString().trimmed();
}

} // namespace

bool runsDynamicSql(const QString& source)
{
    // The \s+ lets the two words stand on different lines, and the \b keeps longer identifiers
    // from matching. Strings are still in the text, so a literal that merely mentions the words
    // counts as well.
    static const QRegularExpression execute(QStringLiteral("\\bEXECUTE\\s+STATEMENT\\b|\\bON\\s+EXTERNAL\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    return execute.match(withoutComments(source)).hasMatch();
}

// One object can give several lines: a database-wide trigger that also uses EXECUTE STATEMENT is
// named by the first query and again by the source search. An empty list means that no query found
// anything.
QStringList foreignCode(Transaction& tr)
{
    QStringList found;
    const auto rows = [&tr](const char* sql, const std::function<void(Query&)>& each) {
        Query q(tr, QString::fromLatin1(sql));
        q.execute();
        while (q.next())
            each(q);
    };

    // A trigger without a relation belongs to no table, which is how database-wide and DDL
    // triggers are recognised. COALESCE makes a null system flag count as a user's object; a plain
    // comparison with 0 would drop such rows.
    rows("SELECT RDB$TRIGGER_NAME FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
         "AND RDB$RELATION_NAME IS NULL",
         [&](Query& q) {
             found << QStringLiteral("триггер всей базы данных %1 (выполняется при подключении, транзакции или "
                                     "изменении структуры)")
                          .arg(trimmedName(q.value(0)));
         });
    // A module name marks a function from an external library, an engine name one run by an
    // external engine; either is enough.
    rows("SELECT RDB$FUNCTION_NAME FROM RDB$FUNCTIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
         "AND (RDB$MODULE_NAME IS NOT NULL OR RDB$ENGINE_NAME IS NOT NULL)",
         [&](Query& q) { found << QStringLiteral("внешняя функция %1").arg(trimmedName(q.value(0))); });
    rows("SELECT RDB$PROCEDURE_NAME FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
         "AND RDB$ENGINE_NAME IS NOT NULL",
         [&](Query& q) { found << QStringLiteral("внешняя процедура %1").arg(trimmedName(q.value(0))); });
    rows("SELECT RDB$TRIGGER_NAME FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
         "AND RDB$ENGINE_NAME IS NOT NULL",
         [&](Query& q) { found << QStringLiteral("внешний триггер %1").arg(trimmedName(q.value(0))); });
    rows("SELECT RDB$RELATION_NAME, RDB$EXTERNAL_FILE FROM RDB$RELATIONS WHERE RDB$EXTERNAL_FILE IS NOT NULL",
         [&](Query& q) {
             found << QStringLiteral("внешняя таблица %1 (файл «%2»)")
                          .arg(trimmedName(q.value(0)), q.value(1).toString());
         });

    // Compiled code and its text: the engine runs the compiled code, and only
    // the text tells what it does.
    static const Kind kinds[] = {
        {"SELECT RDB$TRIGGER_NAME, RDB$TRIGGER_SOURCE, IIF(RDB$TRIGGER_BLR IS NULL, 0, 1) FROM RDB$TRIGGERS "
         "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$ENGINE_NAME IS NULL",
         "триггер"},
        {"SELECT RDB$PROCEDURE_NAME, RDB$PROCEDURE_SOURCE, IIF(RDB$PROCEDURE_BLR IS NULL, 0, 1) "
         "FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$ENGINE_NAME IS NULL "
         "AND RDB$PACKAGE_NAME IS NULL",
         "процедура"},
        {"SELECT RDB$FUNCTION_NAME, RDB$FUNCTION_SOURCE, IIF(RDB$FUNCTION_BLR IS NULL, 0, 1) "
         "FROM RDB$FUNCTIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$ENGINE_NAME IS NULL "
         "AND RDB$MODULE_NAME IS NULL AND RDB$PACKAGE_NAME IS NULL",
         "функция"},
        {"SELECT RDB$PACKAGE_NAME, RDB$PACKAGE_BODY_SOURCE, 1 FROM RDB$PACKAGES "
         "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0",
         "пакет"},
    };
    // The queries leave out routines already listed above as external, and those inside a package,
    // whose code is searched once as part of the package body. Packages give a constant 1 as the
    // third column, so one without body text is always reported.
    for (const Kind& kind : kinds) {
        rows(kind.sql, [&](Query& q) {
            const QString name = trimmedName(q.value(0));
            const QString what = QString::fromUtf8(kind.what);
            const Value source = q.value(1);
            if (source.isNull() || source.toString().trimmed().isEmpty()) {
                // Missing text matters only when there is compiled code to run; an object with
                // neither is passed over.
                if (q.value(2).toInt() != 0)
                    found << QStringLiteral("%1 %2: исходного текста этого кода в базе данных нет, и что он "
                                                "делает, прочесть нельзя")
                                 .arg(what, name);
            } else if (runsDynamicSql(source.toString())) {
                found << QStringLiteral("%1 %2 содержит EXECUTE STATEMENT: такой запрос может обращаться к другим "
                                        "базам данных компьютера")
                             .arg(what, name);
            }
        });
    }
    return found;
}

} // namespace fb
