/*
 * Checks a typed new password, words the refusal, and changes the login's password over a
 * connection of its own. ChangeLoginPassword copies the connector's parameters, swaps in the typed
 * old password, and lets the attach itself prove that password before the statement runs and
 * commits. The connector gets the new password last, so a failure on the way leaves it with the
 * old one.
 */
#include "PasswordChange.h"

#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "platform/fb/Error.h"

namespace velmor {

TNewPasswordCheck CheckNewPassword(const QString& password, const QString& repeated)
{
    // The first failure wins: "abc" against "abd" gives Different, though both are too short as
    // well.
    if (password != repeated)
        return TNewPasswordCheck::Different;
    if (password.size() < 6)
        return TNewPasswordCheck::TooShort;
    for (const QChar c : password)
        if (c.category() == QChar::Other_Control)
            return TNewPasswordCheck::ControlCharacter;
    return TNewPasswordCheck::Ok;
}

QString NewPasswordCheckText(TNewPasswordCheck check)
{
    switch (check) {
    case TNewPasswordCheck::Different: return GetResourceText(QStringLiteral("RES#PASSWORDDIFFENT"));
    case TNewPasswordCheck::TooShort: return GetResourceText(QStringLiteral("RES#PASSWORDTOOSHORT"));
    case TNewPasswordCheck::ControlCharacter: return QStringLiteral("Пароль не может содержать управляющие символы.");
    case TNewPasswordCheck::Ok: break;
    }
    return {};
}

QString AlterPasswordSql(const QString& password)
{
    QString literal = password;
    // The password ab'c becomes ab''c, so the apostrophe stays inside the literal instead of
    // ending it.
    literal.replace(u'\'', QStringLiteral("''"));
    return QStringLiteral("ALTER CURRENT USER SET PASSWORD '%1'").arg(literal);
}

QString ServerDatabaseName(const QString& databaseName)
{
    return databaseName.startsWith(u'/') ? QStringLiteral("localhost:") + databaseName : databaseName;
}

TPasswordChangeResult ChangeLoginPassword(TVelmorDMConnector& connector, const QString& oldPassword,
                                          const QString& newPassword)
{
    // Passing the password as its own repeat rules out Different, and TooShort is let through:
    // just control characters are refused here.
    if (CheckNewPassword(newPassword, newPassword) == TNewPasswordCheck::ControlCharacter)
        throw os::Exception(NewPasswordCheckText(TNewPasswordCheck::ControlCharacter));
    fb::ConnectParams params = connector.dbBase.params();
    params.databaseName = ServerDatabaseName(params.databaseName);
    params.password = oldPassword;
    fb::Database db(params);
    try {
        db.connect();
    } catch (const fb::Error& e) {
        if (e.isLoginFailure())
            return TPasswordChangeResult::WrongOldPassword;
        throw;
    }
    fb::Transaction tr(db);
    fb::TransactionGuard guard(tr);
    fb::Query q(tr, AlterPasswordSql(newPassword), fb::ParamParsing::Off);
    q.execute();
    guard.commit();
    db.disconnect();
    connector.SetPassword(newPassword);
    return TPasswordChangeResult::Changed;
}

} // namespace velmor
