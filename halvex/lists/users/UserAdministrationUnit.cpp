/*
 * Edits the account of the object focused in the data module, on top of the common account dialog.
 * The constructor reads the account by object id and spreads it over m_account, m_class and the
 * input fields; storeAccount later gathers the same pieces and writes them back. Ids live in the
 * two records while the widgets hold the visible texts, so both sides must be filled together.
 * Deletion is separate: it goes by the stored USER_ID and closes the dialog when it succeeds.
 */
#include "UserAdministrationUnit.h"

#include "UserAdminQueries.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/datamodule/TesseranUtilsUnit.h"
#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/exchange/editors/PopupEdit.h"
#include "halvex/lists/ShownStep.h"
#include "halvex/base/MessageBoxForm.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace velmor {

namespace {

constexpr int kQuestionIcon = 1;
constexpr int kYesNoButtons = 2;
constexpr int kYes = 6;

} // namespace

std::unique_ptr<TUserAdministrationForm> TUserAdministrationForm::CreateWithDM(QWidget* owner, TChildDM& dm)
{
    return std::make_unique<TUserAdministrationForm>(owner, dm);
}

TUserAdministrationForm::TUserAdministrationForm(QWidget* owner, TChildDM& dm)
    : TUserAccountForm(owner, dm, QStringLiteral("UserAdministrationForm"), false)
{
    setObjectName(QStringLiteral("UserAdministrationForm"));
    setWindowTitle(QStringLiteral("Администрирование пользователя  - ") + VarKeyText(dm.FocusedCaption));
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });

    TAssociativeArrayList rows;
    ReadUserAdminRows(QStringLiteral("SELECT USER_ID, USER_TYPE, USER_NAME, PWD, IS_BLOCKED, MUST_CHANGE, EXP_DATE, "
                                     "CLASS_ID, USER_TYPE_NAME, CLASS_NAME FROM USERADM_GET(:OBJ_ID)"),
                      {{QStringLiteral("OBJ_ID"), dm.FocusedObjID}}, rows);
    // No row, or a row with a Null USER_ID, means the object has no account yet: nothing is
    // copied, and m_account gets no USER_ID here.
    if (rows.GetCount() > 0 && !VarIsNull(rows.GetItem(0)->GetValue(QStringLiteral("USER_ID")))) {
        const TAssociativeArray& r = *rows.GetItem(0);
        m_account.SetValue(QStringLiteral("USER_ID"), r.GetValue(QStringLiteral("USER_ID")));
        m_account.SetValue(QStringLiteral("LISTVAL_ID"), r.GetValue(QStringLiteral("USER_TYPE")));
        m_account.SetValue(QStringLiteral("OLD_PASSWORD"), r.GetValue(QStringLiteral("PWD")));
        m_account.SetValue(QStringLiteral("NEW_PASSWORD"), r.GetValue(QStringLiteral("PWD")));
        m_class.SetValue(QStringLiteral("LISTVAL_ID"), r.GetValue(QStringLiteral("CLASS_ID")));
        edLogin->setText(VarKeyText(r.GetValue(QStringLiteral("USER_NAME"))));
        // The field receives the stored PWD value itself, the same as OLD_PASSWORD, so an
        // untouched field can be told from a newly typed password by comparing the two.
        edPassword->setText(VarKeyText(r.GetValue(QStringLiteral("PWD"))));
        edBlocked->setChecked(KeyInt(r, QStringLiteral("IS_BLOCKED")) == 1);
        edChange->setChecked(KeyInt(r, QStringLiteral("MUST_CHANGE")) == 1);
        cbUserType->setText(VarKeyText(r.GetValue(QStringLiteral("USER_TYPE_NAME"))));
        // CLASS_NAME is shown only along with a class id, so the box never names a class that
        // m_class does not hold.
        if (!VarIsNull(r.GetValue(QStringLiteral("CLASS_ID"))))
            cbClass->setText(VarKeyText(r.GetValue(QStringLiteral("CLASS_NAME"))));
        // A Null date leaves the box as it was built, without passing it an invalid date.
        if (!VarIsNull(r.GetValue(QStringLiteral("EXP_DATE"))))
            edExpDate->setDate(r.GetValue(QStringLiteral("EXP_DATE")).toDate());
    }
    // Run with or without an account, and only after the fields and records above are filled.
    showAccountState();
    loadApps();
}

TUserAdministrationForm::~TUserAdministrationForm() = default;

QVariant TUserAdministrationForm::storeAccount(fb::Transaction& tr, const QString& password)
{
    // The query runs in the caller's transaction and commits nothing itself, unlike the
    // ReadUserAdminRows and ExecUserAdmin calls here, so the caller can store more along with the
    // account and commit or roll back the whole.
    fb::Query q(tr, QStringLiteral("SELECT USER_ID FROM USERADM_ADD(:USER_ID, :USER_TYPE, :USER_NAME, :PWD, :OBJ_ID, "
                                   ":IS_BLOCKED, :MUST_CHANGE, :EXP_DATE)"));
    const QDate expiry = expiryDate();
    q.setParam(QStringLiteral("USER_ID"), fb::Value::fromVariant(m_account.GetValue(QStringLiteral("USER_ID"))));
    q.setParam(QStringLiteral("USER_TYPE"), fb::Value::fromVariant(m_account.GetValue(QStringLiteral("LISTVAL_ID"))));
    q.setParam(QStringLiteral("USER_NAME"), fb::Value(edLogin->text()));
    q.setParam(QStringLiteral("PWD"), fb::Value(password));
    q.setParam(QStringLiteral("OBJ_ID"), fb::Value::fromVariant(m_dm.FocusedObjID));
    q.setParam(QStringLiteral("IS_BLOCKED"), fb::Value(edBlocked->isChecked() ? 1 : 0));
    q.setParam(QStringLiteral("MUST_CHANGE"), fb::Value(edChange->isChecked() ? 1 : 0));
    // An invalid date stands for no expiry date and is sent as Null.
    q.setParam(QStringLiteral("EXP_DATE"), expiry.isValid() ? fb::Value(expiry) : fb::Value(nullptr));
    q.execute();
    // The returned id is the only proof of saving and the caller's handle to the account; throwing
    // here keeps a missing row from passing as success.
    if (!q.next())
        throw os::Exception(QStringLiteral("Учётная запись не сохранена: сервер не вернул её номер."));
    // Read before close(), while the query still stands on its row.
    const QVariant userId = q.field(QStringLiteral("USER_ID")).toVariant();
    q.close();
    return userId;
}

void TUserAdministrationForm::btnDeleteClick()
{
    // Asked before the confirmation; a true result means the deletion is refused and nothing more
    // is done.
    if (refuseOwnAccount(TOwnAccountChange::Delete))
        return;
    // The question quotes the login box as it reads now, unsaved typing included, while the
    // deletion goes by USER_ID: renaming "ivan" to "petr" without saving asks about "petr" and
    // deletes the same account.
    const QString text = QStringLiteral("Удалить пользователя \"%1\"?").arg(edLogin->text());
    if (ShowMessageBox(this, text, QStringLiteral("Подтвердите удаление"), kQuestionIcon, kYesNoButtons) != kYes)
        return;
    // Closes as accepted only when the procedure ran without failure; otherwise the dialog stays
    // open with its fields as they were.
    if (RunShowingFailure([this] {
            ExecUserAdmin(QStringLiteral("EXECUTE PROCEDURE USERADM_DEL(:USER_ID)"),
                          {{QStringLiteral("USER_ID"), m_account.GetValue(QStringLiteral("USER_ID"))}});
        }))
        done(QDialog::Accepted);
}

} // namespace velmor
