/*
 * Returns the column name unchanged and does not use the database.
 */
#include "JxRoutines.h"

QString JxRoutines::GetBlobColumnExpr(fb::Database*, const QString& ColumnName)
{
    return ColumnName;
}
