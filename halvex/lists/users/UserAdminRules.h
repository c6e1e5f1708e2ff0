#pragma once

// The decisions of the account dialogs that need no window: the colour of an
// application row for a role, which fields of an account stop its saving,
// and what goes out as the password.

#include "halvex/browser/objectwindow/ObjectCommands.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QVariant>

namespace velmor {

// The recommended and the plain background of an application row.
QColor RecommendedAppColor();
QColor PlainAppColor();
// Recommended when neither id is Null and the role recommends the application.
QColor GetAppColor(const QVariant& roleId, const QVariant& levelId);

// The fields of an account that must be filled, in the order they are checked.
enum class TAccountField { Login, Password, LastName, FirstName, MiddleName, Role };

struct TAccountInput
{
    QString login;
    bool loginFree = true;
    QString password;
    QString role;
    bool withNames = false; // the non-staff dialog: the three names are required
    QString lastName, firstName, middleName;
};

// Every failing field, in checking order: login (empty, or taken), password
// (six characters at least), the names when asked for, role.
QList<TAccountField> FailingAccountFields(const TAccountInput& input);

// What an operator may not do to his own account: it would lock him out.
enum class TOwnAccountChange { Delete, Block, MarkDeleted };
// The refusal of such a change; its caption is OwnAccountRefusalCaption(),
// which the object browser's delete shares.
QString OwnAccountRefusal(TOwnAccountChange change);

// The password as sent: "" when the field still holds the stored digest
// (unchanged), otherwise the MD5 digest of the typed text.
QString PasswordToSend(const QString& fieldText, const QVariant& storedDigest);

} // namespace velmor
