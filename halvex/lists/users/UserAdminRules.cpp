/*
 * Pure functions that turn plain values into a colour, a list of failing fields, a refusal text or
 * a password digest. They keep no state and do not call the database, so they may be called in any
 * order and give the same answer for the same input. Problems with the input come back as results,
 * such as the plain colour or a failing field, and the callers decide what to show.
 */
#include "UserAdminRules.h"

#include "halvex/base/VelmorSysUtils.h"
#include "halvex/base/VelmorVariants.h"

#include <initializer_list>

namespace velmor {

QColor RecommendedAppColor()
{
    return QColor(211, 255, 204);
}

QColor PlainAppColor()
{
    return QColor(255, 255, 240);
}

QColor GetAppColor(const QVariant& roleId, const QVariant& levelId)
{
    if (VarIsNullOrEmpty(roleId) || VarIsNullOrEmpty(levelId))
        return PlainAppColor();
    bool roleOk = false, levelOk = false;
    const qint64 role = roleId.toLongLong(&roleOk);
    const qint64 level = levelId.toLongLong(&levelOk);
    // Ids arrive as variants, so text that is no number ends here as plain; without the flags it
    // would be compared as 0.
    if (!roleOk || !levelOk)
        return PlainAppColor();
    const auto among = [level](std::initializer_list<qint64> levels) {
        for (const qint64 l : levels)
            if (l == level)
                return true;
        return false;
    };
    bool recommended = false;
    // Roles 1, 5 and 6 recommend whatever numeric level is given; the others go by their list.
    // Level 46 is recommended for roles 8 and 9 but plain for role 7, and a role without a case is
    // plain.
    switch (role) {
    case 1:
    case 5:
    case 6: recommended = true; break;
    case 7: recommended = among({15, 23, 24, 38, 48, 49, 50, 55, 56, 57}); break;
    case 8: recommended = among({46, 50}); break;
    case 9: recommended = among({46}); break;
    case 10: recommended = among({15, 24, 38, 48, 55, 56, 57}); break;
    case 11: recommended = among({90}); break;
    default: break;
    }
    return recommended ? RecommendedAppColor() : PlainAppColor();
}

QList<TAccountField> FailingAccountFields(const TAccountInput& input)
{
    QList<TAccountField> failing;
    // An empty login and a taken one give the same single entry, so Login appears at most once.
    if (input.login.isEmpty() || !input.loginFree)
        failing << TAccountField::Login;
    if (input.password.size() <= 5)
        failing << TAccountField::Password;
    if (input.withNames) {
        if (input.lastName.isEmpty())
            failing << TAccountField::LastName;
        if (input.firstName.isEmpty())
            failing << TAccountField::FirstName;
        if (input.middleName.isEmpty())
            failing << TAccountField::MiddleName;
    }
    if (input.role.isEmpty())
        failing << TAccountField::Role;
    return failing;
}

QString OwnAccountRefusal(TOwnAccountChange change)
{
    switch (change) {
    case TOwnAccountChange::Delete:
        return OwnAccountDeleteRefusal();
    case TOwnAccountChange::Block:
        return QStringLiteral("Нельзя заблокировать свою учётную запись: после этого вы не сможете войти в "
                              "программу. Снимите отметку \"Заблокировать пользователя\".");
    case TOwnAccountChange::MarkDeleted:
        return QStringLiteral("Нельзя пометить свою учётную запись удалённой: после этого вы не сможете войти в "
                              "программу. Снимите отметку \"Удаленная запись\".");
    }
    return {};
}

QString PasswordToSend(const QString& fieldText, const QVariant& storedDigest)
{
    // Without this comparison an untouched field would have its digest hashed again, replacing the
    // password with one the user does not know. With no stored digest the text is hashed whatever
    // it is.
    if (!VarIsNullOrEmpty(storedDigest) && fieldText == storedDigest.toString())
        return QString();
    return GetMD5Hex(fieldText);
}

} // namespace velmor
