/*
 * Fills the shared account dialog from one row of a list that is already loaded, and writes the
 * result back through a procedure called on the caller's transaction. The constructor copies the
 * row's keys into the inherited m_account and m_class records and its texts into the inherited
 * editors, then refreshes the account state and loads the applications. On a save, storeAccount
 * takes the account id and the role key from m_account and the remaining values from the editors
 * and its password argument, so a key missing from the record cannot be recovered from the text on
 * screen.
 */
#include "UserFreelanceAdministrUnit.h"

#include "halvex/browser/datamodule/TesseranUtilsUnit.h"
#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/exchange/editors/PopupEdit.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include <QCheckBox>
#include <QDate>
#include <QLineEdit>

namespace velmor {

std::unique_ptr<TUserFreelanceAdministrForm> TUserFreelanceAdministrForm::CreateForUser(
    QWidget* owner, int row, TChildDM& dm, const TAssociativeArrayList& rows)
{
    return std::make_unique<TUserFreelanceAdministrForm>(owner, row, dm, rows);
}

TUserFreelanceAdministrForm::TUserFreelanceAdministrForm(QWidget* owner, int row, TChildDM& dm,
                                                         const TAssociativeArrayList& rows)
    : TUserAccountForm(owner, dm, QStringLiteral("UserFreelanceAdministrForm"), true)
{
    setObjectName(QStringLiteral("UserFreelanceAdministrForm"));
    // An index outside the list, -1 included, gives no row: the fields keep their initial state
    // and the dialog serves a new user. With three rows, 0 to 2 edit an account, while -1 and 3
    // start an empty one.
    const TAssociativeArray* user = row >= 0 && row < rows.GetCount() ? rows.GetItem(row) : nullptr;
    QString caption = QStringLiteral("Администрирование пользователя  ");
    if (user) {
        const auto value = [user](const char* key) { return user->GetValue(QString::fromLatin1(key)); };
        caption += QStringLiteral("- ") + VarKeyText(value("FIO"));
        m_account.SetValue(QStringLiteral("USER_ID"), value("USER_ID"));
        m_account.SetValue(QStringLiteral("LISTVAL_ID"), value("USER_TYPE"));
        // The record and the password editor all start from the same PWD value, so an untouched
        // field still equals the stored one and the save can tell that the password was not
        // changed.
        m_account.SetValue(QStringLiteral("OLD_PASSWORD"), value("PWD"));
        m_account.SetValue(QStringLiteral("NEW_PASSWORD"), value("PWD"));
        m_class.SetValue(QStringLiteral("LISTVAL_ID"), value("CLASS_ID"));
        edLogin->setText(VarKeyText(value("USER_NAME")));
        edPassword->setText(VarKeyText(value("PWD")));
        edF->setText(VarKeyText(value("LAST_NAME")));
        edI->setText(VarKeyText(value("FIRST_NAME")));
        edO->setText(VarKeyText(value("MIDDLE_NAME")));
        edDel->setChecked(KeyInt(*user, QStringLiteral("IS_DEL")) == 1);
        edChange->setChecked(KeyInt(*user, QStringLiteral("MUST_CHANGE")) == 1);
        edBlocked->setChecked(KeyInt(*user, QStringLiteral("IS_BLOCKED")) == 1);
        cbUserType->setText(VarKeyText(value("USER_TYPE_NAME")));
        // The class text is set only together with a class key, so the editor does not name a
        // class that m_class has no key for.
        if (!VarIsNullOrEmpty(value("CLASS_ID")))
            cbClass->setText(VarKeyText(value("CLASS_NAME")));
        if (!VarIsNullOrEmpty(value("EXP_DATE")))
            edExpDate->setDate(value("EXP_DATE").toDate());
    }
    setWindowTitle(caption);
    showAccountState();
    loadApps();
}

TUserFreelanceAdministrForm::~TUserFreelanceAdministrForm() = default;

QVariant TUserFreelanceAdministrForm::storeAccount(fb::Transaction& tr, const QString& password)
{
    fb::Query q(tr, QStringLiteral("SELECT USER_ID FROM USERADM_ADD_USER(:USER_ID, :USER_TYPE, :USER_NAME, :PWD,  "
                                   ":IS_BLOCKED, :MUST_CHANGE, :DATE_DEL, :FIRST_NAME, :MIDDLE_NAME, :LAST_NAME, "
                                   ":EXP_DATE)"));
    const QDate expiry = expiryDate();
    q.setParam(QStringLiteral("USER_ID"), fb::Value::fromVariant(m_account.GetValue(QStringLiteral("USER_ID"))));
    q.setParam(QStringLiteral("USER_TYPE"), fb::Value::fromVariant(m_account.GetValue(QStringLiteral("LISTVAL_ID"))));
    q.setParam(QStringLiteral("USER_NAME"), fb::Value(edLogin->text()));
    q.setParam(QStringLiteral("PWD"), fb::Value(password));
    q.setParam(QStringLiteral("IS_BLOCKED"), fb::Value(edBlocked->isChecked() ? 1 : 0));
    q.setParam(QStringLiteral("MUST_CHANGE"), fb::Value(edChange->isChecked() ? 1 : 0));
    // The mark is a checkbox on screen but a date in the call: today's date when ticked, null when
    // not.
    q.setParam(QStringLiteral("DATE_DEL"), edDel->isChecked() ? fb::Value(QDate::currentDate()) : fb::Value(nullptr));
    q.setParam(QStringLiteral("FIRST_NAME"), fb::Value(edI->text()));
    q.setParam(QStringLiteral("MIDDLE_NAME"), fb::Value(edO->text()));
    q.setParam(QStringLiteral("LAST_NAME"), fb::Value(edF->text()));
    // An expiry that is not a valid date is sent as null, meaning no expiry date.
    q.setParam(QStringLiteral("EXP_DATE"), expiry.isValid() ? fb::Value(expiry) : fb::Value(nullptr));
    q.execute();
    // The id comes back in the result row, also for an account just created, so a missing row is
    // an error: without it the caller would have no account to go on with.
    if (!q.next())
        throw os::Exception(QStringLiteral("Учётная запись не сохранена: сервер не вернул её номер."));
    const QVariant userId = q.field(QStringLiteral("USER_ID")).toVariant();
    q.close();
    return userId;
}

} // namespace velmor
