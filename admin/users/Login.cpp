/*
 * Logs a user into an administration program and reports whether the program may go on.
 * LoginAndCheckAccess runs DoLogin, which first tries the command-line user with an empty password
 * and otherwise loops over TLoginForm until a password matches or the dialog is left. The form
 * lists the users from a read-only table and only picks a record; DoLogin compares the password.
 * The result goes into the global Adm, which the steps after login read.
 */
#include "Login.h"

#include "ACommon.h"
#include "Actions.h"
#include "DBAdm.h"
#include "MainData.h"
#include "cipher/Crypt.h"
#include "common/mDialogs.h"
#include "common/mFuncs.h"
#include "platform/os/TitleFit.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <exception>

namespace {

// Holds the replacement for exec() that setModalRunner installs; while it is empty, runModal uses
// exec().
TLoginForm::ModalRunner& modalRunner()
{
    static TLoginForm::ModalRunner runner;
    return runner;
}

// The user that "/User=<id>" names: -1 when the switch is absent, not a
// number or names nobody.
int switchUser(QString& name, QString& storedPassword)
{
    const QString value = GetCmdLineParamValue(QStringLiteral("/User"));
    if (value.isEmpty())
        return -1;
    bool ok = false;
    const int id = value.trimmed().toInt(&ok);
    if (!ok)
        return -1;
    try {
        fb::Transaction t(DefaultAdmDatabase(), fb::TransactionOptions::readCommitted());
        fb::TransactionGuard guard(t);
        const std::optional<fb::Row> row = t.queryOptionalRow(
            QStringLiteral("SELECT UserName, UserPass FROM UserDict WHERE UserID = :ID"), {{QStringLiteral("ID"), id}});
        // Committed before the row is tested, so the transaction ends the same way whether or not
        // the user exists.
        guard.commit();
        if (!row)
            return -1;
        name = (*row)[0].toString();
        storedPassword = (*row)[1].toString();
        return id;
    } catch (const os::EAbort&) {
        throw;
    } catch (const std::exception&) {
        // A failed lookup counts as no switch, so the login goes on with the dialog; only EAbort
        // reaches the caller.
        return -1;
    }
}

} // namespace

// Decrypts the stored text and compares it exactly, letter case included. A text that can't be
// decrypted never matches, and a box tells why only in debug mode. The last parameter is unused.
bool CheckPassword(const QString& typed, const QString& stored, int)
{
    QString plain;
    try {
        plain = SimpleDecryptString(stored, CryptProgramKey(), QString::fromLatin1(CryptHeaderTag));
    } catch (const std::exception& e) {
        if (Adm.DebugMode)
            Err(QStringLiteral("Сохранённый пароль повреждён: его не удалось расшифровать."), os::exceptionMessage(e));
        return false;
    }
    return plain == typed;
}

// Must use the same key and header tag as CheckPassword, or passwords stored from here on would no
// longer match.
QString EncryptPassword(const QString& plain, int)
{
    return SimpleEncryptText(plain, CryptProgramKey(), QString::fromLatin1(CryptHeaderTag));
}

bool DoLogin()
{
    // "/User" only preselects: a user with a password still has to give it.
    QString switchName, switchPassword;
    const int preselected = switchUser(switchName, switchPassword);
    // Succeeds only when the stored password decrypts to an empty text; then no dialog appears.
    if (preselected >= 0 && CheckPassword(QString(), switchPassword, preselected)) {
        Adm.CurrentUserID = preselected;
        Adm.CurrentUserName = switchName;
        return true;
    }

    TLoginForm form;
    form.setWindowTitle(form.windowTitle() + QStringLiteral(" - ") + GetBaseCaption());
    try {
        form.OpenUsers();
    } catch (const os::EAbort&) {
        throw;
    } catch (const std::exception& e) {
        Err(login::LoginFailedText + QLatin1Char('\r') + os::exceptionMessage(e));
        return false;
    }
    // Has to come before runModal, because FormShow reads the preselected user once, on the first
    // run.
    if (preselected >= 0)
        form.setPreselectedUser(preselected);
    os::fitToTitle(&form);
    // The same form is run again after a wrong password, so the chosen user stays selected.
    // Confirming with no user chosen ends in the same warning.
    for (;;) {
        if (form.runModal() != QDialog::Accepted)
            return false;
        int id = 0;
        QString name, stored;
        if (form.selectedUser(id, name, stored) && CheckPassword(form.etPass->text(), stored, id)) {
            Adm.CurrentUserID = id;
            Adm.CurrentUserName = name;
            return true;
        }
        Warning(login::WrongPasswordText);
        form.etPass->clear();
        form.etPass->setFocus();
    }
}

bool LoginAndCheckAccess(bool skipLogin)
{
    // Skipping the login sets user 0 and leaves the user name as it was; the access check below
    // runs either way.
    if (skipLogin)
        Adm.CurrentUserID = 0;
    else if (!DoLogin())
        return false;
    QCoreApplication::processEvents();
    Adm.HasProgramAccess = CheckProgramAccess();
    if (!Adm.HasProgramAccess) {
        Warning(login::AccessDeniedText);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// TLoginForm

TLoginForm::TLoginForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("LoginForm"));
    setWindowTitle(login::Caption);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    cbUser = new QComboBox(this);
    cbUser->setObjectName(QStringLiteral("cbUser"));
    cbUser->setMaxVisibleItems(15);
    etPass = new QLineEdit(this);
    etPass->setObjectName(QStringLiteral("etPass"));
    etPass->setEchoMode(QLineEdit::Password);
    bOK = new QPushButton(QStringLiteral("ОК"), this);
    bOK->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("Отмена"), this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Пользователь:"), this), 0, 0);
    grid->addWidget(cbUser, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Пароль:"), this), 1, 0);
    grid->addWidget(etPass, 1, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(bOK);
    buttons->addWidget(bCancel);
    grid->addLayout(buttons, 2, 0, 1, 2);

    connect(bOK, &QPushButton::clicked, this, &TLoginForm::Button1Click);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);

    tUser = new TAdmTable(this);
    tUser->setObjectName(QStringLiteral("tUser"));
    tUser->setTableName(QStringLiteral("UserDict"));
    // selectedUser and OpenUsers read these columns by name, so removing one here breaks them.
    tUser->setFields({QStringLiteral("UserID"), QStringLiteral("UserName"), QStringLiteral("UserPass")});
    tUser->setIndexFieldNames(QStringLiteral("UserName"));
    tUser->setReadOnly(true);
}

TLoginForm::~TLoginForm() = default;

// Fills the list in record order, so list row n is record n of tUser; selectedUser relies on this,
// and sorting or filtering the list alone would return another user's record. The ID is kept as
// item data for selectUser.
void TLoginForm::OpenUsers()
{
    tUser->open();
    cbUser->clear();
    for (int row = 0; row < tUser->recordCount(); ++row)
        cbUser->addItem(tUser->value(row, tUser->fieldIndex(QStringLiteral("USERNAME"))).toString(),
                        tUser->value(row, tUser->fieldIndex(QStringLiteral("USERID"))).toInt());
    // Qt selects the first item added to an empty combo box; this undoes it.
    cbUser->setCurrentIndex(-1);
}

// An ID that isn't listed clears the selection, since findData then gives -1.
bool TLoginForm::selectUser(int userID)
{
    const int index = cbUser->findData(userID);
    cbUser->setCurrentIndex(index);
    return index >= 0;
}

bool TLoginForm::selectedUser(int& userID, QString& userName, QString& storedPassword) const
{
    const int row = cbUser->currentIndex();
    // Without a selection the output arguments stay untouched.
    if (row < 0 || row >= tUser->recordCount())
        return false;
    userID = tUser->value(row, tUser->fieldIndex(QStringLiteral("USERID"))).toInt();
    userName = tUser->value(row, tUser->fieldIndex(QStringLiteral("USERNAME"))).toString();
    storedPassword = tUser->value(row, tUser->fieldIndex(QStringLiteral("USERPASS"))).toString();
    return true;
}

void TLoginForm::setModalRunner(ModalRunner runner)
{
    modalRunner() = std::move(runner);
}

int TLoginForm::runModal()
{
    // Done here because a runner may never show the form; showEvent then finds m_shown set and
    // doesn't repeat it.
    if (!m_shown)
        FormShow();
    if (modalRunner())
        return modalRunner()(*this);
    return exec();
}

void TLoginForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_shown)
        FormShow();
    // Centred on the screen.
    if (const QScreen* screen = this->screen()) {
        // With a 1920x1040 area at 0,0 and a 300x120 form, the centres are 959,519 and 149,59, so
        // the form moves to 810,460.
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
}

void TLoginForm::FormShow()
{
    m_shown = true;
    // The command-line user wins; if there is none or it isn't listed, the user remembered by
    // Button1Click is tried.
    if (m_preselected < 0 || !selectUser(m_preselected))
        selectUser(ReadAdmRegInt(Adm.ProgramID, login::LastUserValue, 0));
    // With the user already chosen, what is typed first is the password.
    if (cbUser->currentIndex() >= 0)
        etPass->setFocus(Qt::OtherFocusReason);
    else
        cbUser->setFocus(Qt::OtherFocusReason);
}

// Remembers the chosen user before the password is checked, so a failed attempt also changes the
// next preselection. Accepting only ends the modal run; DoLogin judges the password.
void TLoginForm::Button1Click()
{
    int id = 0;
    QString name, stored;
    if (selectedUser(id, name, stored))
        WriteAdmRegInt(Adm.ProgramID, login::LastUserValue, id);
    accept();
}

void TLoginForm::MoveBelowCentre()
{
    const QScreen* screen = this->screen();
    if (!screen)
        return;
    const QRect desktop = screen->availableGeometry();
    // Keeps the horizontal position and sets the form 30 pixels below the vertical centre: for a
    // top of 0, a height of 1040 and a form height of 120, y is 520 - 60 + 30 = 490.
    move(x(), desktop.top() + desktop.height() / 2 - height() / 2 + 30);
}
