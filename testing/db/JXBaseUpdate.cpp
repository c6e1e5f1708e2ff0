/*
 * Keeps the structure version and the minimum builds as Preferences rows of UserID 0, the version
 * as text in ValueStr and the builds as numbers in ValueInt. Both methods update first and insert
 * only when no row was touched, so repeating a step adds no second row.
 */
#include "JXBaseUpdate.h"

void TJXBaseUpdate::SetBaseVersion()
{
    const fb::Params params{{QStringLiteral("KEY"), VersionKey},
                            {QStringLiteral("VERSION"), QString::number(Version())}};
    const int rows = ExecSQLRows(
        QStringLiteral("UPDATE Preferences SET ValueStr = :VERSION WHERE (UserID = 0) AND (KeyStr = :KEY)"), params);
    if (rows == 0) {
        ExecSQLRows(QStringLiteral("INSERT INTO Preferences (UserID, KeyStr, ValueStr) VALUES (0, :KEY, :VERSION)"),
                    params);
    }
}

void TJXBaseUpdate::RaiseMinBuild(const QString& Key, int MinBuild)
{
    const QString key = Key.toUpper();
    const int current = QueryInt(QStringLiteral("select ValueInt from Preferences where UserID = 0 and KeyStr = :KEY"),
                                 {{QStringLiteral("KEY"), key}});
    // With 120 stored, a MinBuild of 100 changes nothing and 150 replaces it, so an older step
    // cannot lower the limit.
    if (current >= MinBuild)
        return;
    const fb::Params params{{QStringLiteral("KEY"), key}, {QStringLiteral("MINBUILD"), MinBuild}};
    const int rows = ExecSQLRows(
        QStringLiteral("update Preferences set ValueInt = :MINBUILD where UserID = 0 and KeyStr = :KEY"), params);
    if (rows == 0) {
        ExecSQLRows(QStringLiteral("insert into Preferences (UserID, KeyStr, ValueInt) values (0, :KEY, :MINBUILD)"),
                    params);
    }
}
