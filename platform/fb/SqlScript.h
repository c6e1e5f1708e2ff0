#pragma once

#include <QString>
#include <QStringList>

namespace fb {

class Database;

// SQL scripts in the form the engine's script tool reads: statements end with
// the current terminator (";" until SET TERM changes it); comments and
// string literals may hold terminators.
struct SqlScript
{
    // The statements of a script, without terminators and without empty ones.
    static QStringList split(const QString& script);

    // Runs a script on a connected database in one transaction of its own:
    // COMMIT and ROLLBACK statements of the script commit or roll back there
    // and start anew; each DDL statement is committed at once, as the script
    // tool's AUTODDL does, so later statements see its objects. SET TERM, SET SQL DIALECT, SET NAMES, SET AUTODDL,
    // CONNECT and CREATE DATABASE lines are the script tool's own and are
    // skipped. Statements run without parameter parsing. On an error the
    // open work is rolled back and the error (with the statement) is thrown.
    static void run(Database& db, const QString& script);
    static void runFile(Database& db, const QString& path);
};

} // namespace fb
