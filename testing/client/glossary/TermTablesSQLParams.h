#pragma once

// The names of the glossary's tables and columns, and the two queries built
// from them. The names are the program's own constants, never outside input.

#include <QString>

struct TTermTablesSQLParams
{
    QString TermIdField;
    QString TermNameField;
    QString DefinitionField;
    QString CourseField;
    QString TermTable;
    QString SynonymTable;
    QString SynonymIdField;
    QString SynonymField;
    QString SynonymTermIdField;
};

// A copy of the program-wide record.
void GetTermTablesSQLParams(TTermTablesSQLParams& Params);

// Terms with their forms, one row per form, ordered by name; parameter BID.
QString TermQuerySql(const TTermTablesSQLParams& Params);
// One term's definition; parameter TERMID.
QString DefinitionQuerySql(const TTermTablesSQLParams& Params);
