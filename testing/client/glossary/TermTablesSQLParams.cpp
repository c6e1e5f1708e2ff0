/*
 * Turns a record of table and column names into the text of two parameterised queries. One
 * constant record serves the whole program; callers copy it, then hand a record to the query
 * builders. Each builder lists its query part by part and joins the parts with line breaks. Result
 * columns get fixed aliases such as TERMNAME, so code that reads the rows need not know the names
 * in the record.
 */
#include "TermTablesSQLParams.h"

#include <QStringList>

namespace {

const TTermTablesSQLParams& termTablesSQLParams()
{
    // The values are matched to the fields by position alone, and as all are strings a swapped
    // pair still compiles. The last TERMID is the synonym table's reference to its term, the first
    // the term table's own key.
    static const TTermTablesSQLParams params{
        QStringLiteral("TERMID"),         QStringLiteral("TERMNAME"), QStringLiteral("TERMDEFINITION"),
        QStringLiteral("TERMBID"),        QStringLiteral("JX_TERM"),  QStringLiteral("JX_TERMSYNONYM"),
        QStringLiteral("TSID"),           QStringLiteral("TERMSYNONYM"), QStringLiteral("TERMID")};
    return params;
}

} // namespace

void GetTermTablesSQLParams(TTermTablesSQLParams& Params)
{
    Params = termTablesSQLParams();
}

QString TermQuerySql(const TTermTablesSQLParams& P)
{
    const bool synonyms = !P.SynonymTable.isEmpty();
    const bool course = !P.CourseField.isEmpty();
    // The outer join keeps a term that has no forms, as one row with a null TERMSYNONYM; a term
    // with two forms comes as two rows with the same TERMID.
    const QStringList lines{
        QStringLiteral("SELECT "),
        P.TermTable + '.' + P.TermIdField + QStringLiteral(" AS TERMID,"),
        P.TermTable + '.' + P.TermNameField + QStringLiteral(" AS TERMNAME,"),
        P.TermTable + '.' + (course ? P.CourseField : QStringLiteral("0")) + QStringLiteral(" AS TERMBID,"),
        synonyms ? P.SynonymTable + '.' + P.SynonymField + QStringLiteral(" AS TERMSYNONYM") : QString(),
        QStringLiteral("FROM "),
        P.TermTable,
        synonyms ? QStringLiteral("LEFT OUTER JOIN ") + P.SynonymTable + QStringLiteral(" ON (") + P.TermTable + '.'
                       + P.TermIdField + QStringLiteral(" = ") + P.SynonymTable + '.' + P.SynonymTermIdField + ')'
                 : QString(),
        course ? QStringLiteral("WHERE ") + P.TermTable + '.' + P.CourseField + QStringLiteral(" = :BID") : QString(),
        QStringLiteral("ORDER BY "),
        P.TermTable + '.' + P.TermNameField,
    };
    return lines.join(QStringLiteral("\r\n"));
}

QString DefinitionQuerySql(const TTermTablesSQLParams& P)
{
    // Column names stand without a table prefix here because a single table is read.
    const QStringList lines{
        QStringLiteral("SELECT "),
        P.TermIdField + QStringLiteral(" AS TERMID,"),
        P.DefinitionField + QStringLiteral(" AS TERMDEFINITION"),
        QStringLiteral("FROM "),
        P.TermTable,
        QStringLiteral("WHERE "),
        P.TermIdField + QStringLiteral(" = :TERMID"),
    };
    return lines.join(QStringLiteral("\r\n"));
}
