#pragma once

#include <QStringList>

namespace fb {

class Transaction;

// What a database defines that would run code of its own beyond its own
// tables when a program works with it, or that reaches files and databases
// outside it: database-wide triggers (on connect, on a transaction, on DDL),
// external functions and routines of an external engine, external tables,
// EXECUTE STATEMENT in a trigger, procedure, function or package (which can
// reach another database of the computer, as any user, with ON EXTERNAL),
// and compiled code whose text the database does not hold, which cannot be
// read. The suite's own databases define none of these. Each entry is a
// line in the user's words naming the object. Read over an attachment made
// with database triggers off (ConnectParams::noDatabaseTriggers), so that
// looking runs nothing.
QStringList foreignCode(Transaction& transaction);

// The source's statements that run SQL the text does not show: EXECUTE
// STATEMENT in any form (its text may be built at run time, and may reach
// another database). Comments are skipped; what stands in a string is read.
bool runsDynamicSql(const QString& source);

} // namespace fb
