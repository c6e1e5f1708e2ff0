#pragma once

#include <QString>

namespace fb {
class Database;
}

class JxRoutines
{
public:
    // What a select list puts where a rich-text blob column goes. The columns
    // are read as they are stored (the blob filter inflates them), so it is
    // the column name; the database is there for servers that would need a
    // conversion.
    static QString GetBlobColumnExpr(fb::Database* Database, const QString& ColumnName);
};
