/*
 * Runs the login dialogue and later judges passwords typed at the lock, both against one
 * TAccountStore. LogIn connects to the ini's base, hooks up the resource texts, shows
 * THostLoginForm modally and returns the account the window holds once accepted. Each press of the
 * button sends the typed texts through TryLogin, and the verdict decides between accepting,
 * refusing with or without a wait, and opening TNewPasswordForm on top. CheckUnlock reads the
 * account afresh from the store and can open the same password window over the prompt.
 */
#include "LoginForm.h"

#include "halvex/base/MessageBoxForm.h"
#include "halvex/base/VelmorResources.h"
#include "halvex/browser/mainwindow/PasswordChange.h"
#include "halvex/browser/mainwindow/PasswordPrompt.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "platform/fb/Database.h"
#include "platform/os/Application.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvexhost {

namespace {

QLineEdit* passwordEdit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setEchoMode(QLineEdit::Password);
    return e;
}

QPushButton* button(QWidget* parent, const QString& text, const char* name)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QHBoxLayout* buttonRow(QPushButton* ok, QPushButton* cancel)
{
    // Enter in a field presses OK. With auto-default off, Cancel does not take over as the default
    // button when it gets the focus.
    ok->setDefault(true);
    cancel->setAutoDefault(false);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

QString errorCaption()
{
    return velmor::GetResourceText(QStringLiteral("RES#ERRORCAPTION"));
}

// The framework's texts for the windows of the login, which open before the
// host services that otherwise hold them.
class TResourcesForLogin
{
public:
    TResourcesForLogin()
    {
        // The list is filled before the hook makes it reachable. The hook captures this object's
        // address, which is why the class cannot be copied.
        velmor::TVelmorDMConnector::LoadResources(m_resources);
        velmor::SetResourceListHook([this] { return &m_resources.GetResourceList(); });
    }
    // The hook points into m_resources, which is destroyed right after this body, so it has to be
    // cleared first.
    ~TResourcesForLogin() { velmor::SetResourceListHook({}); }
    TResourcesForLogin(const TResourcesForLogin&) = delete;
    TResourcesForLogin& operator=(const TResourcesForLogin&) = delete;

private:
    velmor::TVelmorResourcesInterpreter m_resources;
};

} // namespace

// Only builds the window. The store is kept by reference and must outlive it.
THostLoginForm::THostLoginForm(TAccountStore& store, const QString& login, QWidget* parent)
    : QDialog(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("HostLoginForm"));
    setWindowTitle(QStringLiteral("Вход в программу"));
    auto* intro = new QLabel(QStringLiteral("Введите имя пользователя и пароль."), this);
    edLogin = new QLineEdit(login, this);
    edLogin->setObjectName(QStringLiteral("edLogin"));
    edPassword = passwordEdit(this, "edPassword");
    lbCapsLock = velmor::NewCapsLockHint(this);
    lbMessage = new QLabel(this);
    lbMessage->setObjectName(QStringLiteral("lbMessage"));
    lbMessage->setWordWrap(true);
    lbMessage->setStyleSheet(QStringLiteral("color: #c00000"));
    lbMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Room for a refusal of two lines and its wait: the fields keep their
    // size whatever is said.
    lbMessage->setMinimumHeight(3 * lbMessage->fontMetrics().lineSpacing());
    btnOk = button(this, QStringLiteral("Войти"), "btnOk");
    btnCancel = button(this, QStringLiteral("Отмена"), "btnCancel");

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Пользователь:"), edLogin);
    fields->addRow(QStringLiteral("Пароль:"), edPassword);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(fields);
    layout->addWidget(lbCapsLock);
    layout->addWidget(lbMessage);
    layout->addLayout(buttonRow(btnOk, btnCancel));
    setMinimumWidth(420);

    // Takes the label, the button and the password field by reference, so it can be made only once
    // they exist.
    m_wait = new velmor::TRetryWait(*lbMessage, *btnOk, *edPassword);
    connect(btnOk, &QPushButton::clicked, this, &THostLoginForm::tryLogin);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    (login.isEmpty() ? edLogin : edPassword)->setFocus();
}

void THostLoginForm::tryLogin()
{
    // A press during a running wait is dropped before the store is asked, and the typed password
    // stays in its field.
    if (m_wait->Waiting())
        return;
    TLoginTry t;
    try {
        t = TryLogin(m_store, edLogin->text(), edPassword->text());
    } catch (const std::exception& e) {
        // Leaves before the password field is cleared, so the same password can be tried again
        // without retyping; no wait is started.
        velmor::ShowMessageBox(this, QStringLiteral("Не удалось проверить пароль: учётная запись не читается."),
                               errorCaption(), 2, 0, os::exceptionDetails(e));
        return;
    }
    // Cleared for every verdict, so each further try needs the password typed again.
    edPassword->clear();
    switch (t.Verdict) {
    case TLoginVerdict::Ok:
        // The account is stored before accept(), because LogIn reads Account() as soon as the
        // modal loop reports Accepted.
        m_account = std::move(t.Account);
        accept();
        return;
    case TLoginVerdict::MustChange: {
        // The window works on t.Account itself: once it is accepted, the account moved out below
        // already has the new digest and MustChange false.
        TNewPasswordForm change(*t.Account, m_store, this);
        if (os::execModal(change) == QDialog::Accepted) {
            m_account = std::move(t.Account);
            accept();
            return;
        }
        // The password was right, only the change was declined, so the wait is 0 and the login
        // window stays open.
        m_wait->Refuse(QStringLiteral("Чтобы войти, задайте новый пароль."), 0);
        return;
    }
    case TLoginVerdict::Waiting:
        m_wait->Refuse({}, t.Wait);
        return;
    case TLoginVerdict::WrongLoginOrPassword:
        // No account is handed over, so the text is the same for an unknown login and for a wrong
        // password.
        m_wait->Refuse(LoginRefusalText(t.Verdict, nullptr), t.Wait);
        return;
    case TLoginVerdict::Blocked:
    case TLoginVerdict::Expired:
        // The account is dereferenced here, so TryLogin has to fill it in for these two verdicts.
        m_wait->Refuse(LoginRefusalText(t.Verdict, &*t.Account), 0);
        return;
    }
}

// Edits the caller's account in place; account and store must both outlive the window.
TNewPasswordForm::TNewPasswordForm(THostAccount& account, TAccountStore& store, QWidget* parent)
    : QDialog(parent)
    , m_account(account)
    , m_store(store)
{
    setObjectName(QStringLiteral("NewPasswordForm"));
    setWindowTitle(QStringLiteral("Смена пароля"));
    auto* intro = new QLabel(QStringLiteral("Пароль учётной записи «%1» нужно сменить. Введите новый пароль "
                                            "(не менее 6 символов) дважды.")
                                 .arg(account.Login),
                             this);
    intro->setWordWrap(true);
    edNewPassword = passwordEdit(this, "edNewPassword");
    edNewPassword2 = passwordEdit(this, "edNewPassword2");
    btnOk = button(this, QStringLiteral("Сохранить"), "btnOk");
    btnCancel = button(this, QStringLiteral("Отмена"), "btnCancel");
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Новый пароль:"), edNewPassword);
    fields->addRow(QStringLiteral("Ещё раз:"), edNewPassword2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(fields);
    layout->addLayout(buttonRow(btnOk, btnCancel));
    setMinimumWidth(420);
    connect(btnOk, &QPushButton::clicked, this, &TNewPasswordForm::save);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    edNewPassword->setFocus();
}

void TNewPasswordForm::save()
{
    const QString password = edNewPassword->text();
    const velmor::TNewPasswordCheck check = velmor::CheckNewPassword(password, edNewPassword2->text());
    QString refusal = velmor::NewPasswordCheckText(check);
    // The comparison with the current password runs only when the two typed texts passed the
    // check, so a refusal from that check is not overwritten. An empty refusal means the password
    // may be saved.
    if (check == velmor::TNewPasswordCheck::Ok && PasswordMatches(m_account, password))
        refusal = QStringLiteral("Новый пароль должен отличаться от прежнего.");
    if (!refusal.isEmpty()) {
        velmor::ShowMessageBox(this, refusal, errorCaption(), 0, 0);
        return;
    }
    try {
        m_store.SetPassword(m_account.UserId, password);
        // The account went in: its failures start again.
        m_store.Succeeded(m_account.Login);
    } catch (const std::exception& e) {
        velmor::ShowMessageBox(this, QStringLiteral("Новый пароль не сохранён."), errorCaption(), 2, 0,
                               os::exceptionDetails(e));
        return;
    }
    // The account in memory changes only after the store calls have returned; if one throws, the
    // window stays open and the caller's account is as before.
    m_account.Digest = velmor::GetMD5Hex(password);
    m_account.MustChange = false;
    accept();
}

velmor::TUnlockAnswer CheckUnlock(THostAccount& account, TAccountStore& store, const QString& password,
                                  QWidget* prompt)
{
    using Kind = velmor::TUnlockAnswer::Kind;
    velmor::TUnlockAnswer answer;
    // Marks the session as ended and appends the closing notice to the reason. It changes the
    // captured answer and returns a copy of it.
    const auto endSession = [&answer](const QString& why) {
        answer.Result = Kind::EndSession;
        answer.Text = why + QStringLiteral("\r\rПрограмма будет закрыта.");
        return answer;
    };
    try {
        // The wait is checked before the account is read: while seconds are left, the typed
        // password is not compared and no new failure is counted.
        answer.Wait = store.Failures(account.Login).WaitLeft();
        if (answer.Wait > 0)
            return answer;
        std::optional<THostAccount> stored = store.Find(account.Login);
        // The id is compared as well as the login. If the session belongs to id 7 and the login
        // now leads to id 12, the old account counts as deleted and the session ends.
        if (!stored || stored->UserId != account.UserId)
            return endSession(
                QStringLiteral("Учётная запись «%1» удалена. Обратитесь к администратору.").arg(account.Login));
        // Checked ahead of the password, so a block ends the session whatever was typed, without
        // counting a failure.
        if (stored->Blocked)
            return endSession(LoginRefusalText(TLoginVerdict::Blocked, &*stored));
        switch (CheckLogin(stored, password)) {
        case TLoginVerdict::WrongLoginOrPassword:
            answer.Text = QStringLiteral("Неверный пароль.");
            // Failed() records this failure, and its result gives the length of the next wait.
            answer.Wait = LoginDelaySeconds(store.Failed(account.Login));
            return answer;
        case TLoginVerdict::Expired:
            return endSession(LoginRefusalText(TLoginVerdict::Expired, &*stored));
        case TLoginVerdict::MustChange: {
            TNewPasswordForm change(*stored, store, prompt);
            if (os::execModal(change) != QDialog::Accepted) {
                answer.Text = QStringLiteral("Чтобы продолжить работу, задайте новый пароль.");
                return answer;
            }
            // No Succeeded() call is needed here: the window's save() made it before accepting.
            break;
        }
        case TLoginVerdict::Ok:
            store.Succeeded(account.Login);
            break;
        case TLoginVerdict::Blocked:
        case TLoginVerdict::Waiting:
            return answer;
        }
        // Reached only by Ok or a completed password change. The earlier returns leave the
        // caller's account untouched.
        account = std::move(*stored);
        answer.Result = Kind::Open;
    } catch (const std::exception&) {
        // Catches whatever the block throws, so even a right password does not open the program
        // when Succeeded() fails.
        answer.Result = Kind::Unchecked;
        answer.Text = QStringLiteral("Пароль не проверен: нет связи с базой данных. Программа остаётся заблокированной.");
    }
    return answer;
}

std::optional<THostAccount> LogIn(const THostIni& ini)
{
    // Nothing is caught here, so a failed connection or lookup reaches the caller as an exception.
    // The locals are destroyed in reverse order: the window before the texts and the store it
    // uses, the store before the database.
    fb::Database db(ini.Base);
    db.connect();
    TAccountStore store(db);
    const TResourcesForLogin resources;
    // The ini's USER_ID is turned into a login to fill in; when that is empty, the focus starts in
    // the login field instead of the password field.
    THostLoginForm form(store, store.LoginOf(ini.User.GetValue(QStringLiteral("USER_ID"))));
    if (os::execModal(form) != QDialog::Accepted)
        return std::nullopt;
    return form.Account();
}

} // namespace halvexhost
