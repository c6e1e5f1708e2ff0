#pragma once

#include "Error.h"

#include <QList>
#include <QString>

namespace fb {

// What Database::connect throws when the engine refuses the attachment: the
// engine's error with the name of the database that did not open.
class OpenError : public Error
{
public:
    OpenError(const Error& error, QString databaseName);
    const QString& databaseName() const { return m_databaseName; }

private:
    QString m_databaseName;
};

namespace status {
constexpr int AlreadyOpened = 335545107; // open in an engine that keeps the file to itself
constexpr int Shutdown = 335544528;      // shut down for maintenance
constexpr int ShutdownFailed = 335544557; // a shutdown refused: others are attached
// The suite's own, never the engine's: the file is open in a program of
// another lock folder (see Database::connect). Comes with AlreadyOpened.
constexpr int OtherLockFolder = 0x4B450001;
} // namespace status

// Why a database could not be opened and what to do about it, in the users'
// words, for the failures a user can act on: the local file is not there or
// may not be opened, another program holds it alone (a server, a restore or
// replacement, a program of another lock folder), it is shut down for an
// update or for maintenance. Empty for any other failure. The callers name
// the file.
QString openFailureReason(const QList<int>& statusCodes, const QString& databaseName);

// True when a program of the suite, of any lock folder, this one included,
// has the local database file open (see Database::connect).
bool isOpenInAProgram(const QString& fileName);

// The whole text for a failed attachment: the file, the reason, the
// engine's own lines last (none where the refusal is the suite's own).
QString openFailureText(const OpenError& error);

} // namespace fb
