#pragma once

// Changing the framework's password: the password of the Firebird login the
// connector connected with.

#include <QString>

namespace velmor {

class TVelmorDMConnector;

enum class TNewPasswordCheck { Ok, Different, TooShort, ControlCharacter };

// The two typed new passwords: equal, at least six characters, no control
// character (the password goes into DDL as a literal).
TNewPasswordCheck CheckNewPassword(const QString& password, const QString& repeated);
// The message of a failed check: the RES# text, or our own for a control character.
QString NewPasswordCheckText(TNewPasswordCheck check);

// "ALTER CURRENT USER SET PASSWORD '...'" with every apostrophe doubled. DDL
// takes no parameters; the caller has refused control characters.
QString AlterPasswordSql(const QString& password);

// dbBase's database name as the server reaches it: a local path goes through
// localhost, because the embedded engine accepts any password.
QString ServerDatabaseName(const QString& databaseName);

enum class TPasswordChangeResult { Changed, WrongOldPassword };

// Attaches afresh to dbBase's database with the connector's user and the old
// password and changes the login's password there; the three connections
// then take the new one. A refused login gives WrongOldPassword; every other
// failure propagates and changes nothing.
TPasswordChangeResult ChangeLoginPassword(TVelmorDMConnector& connector, const QString& oldPassword,
                                          const QString& newPassword);

} // namespace velmor
