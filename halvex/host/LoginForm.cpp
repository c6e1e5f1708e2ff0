#include "LoginForm.h"

#include "halvex/base/MessageBoxForm.h"
#include "halvex/base/VelmorResources.h"
#include "halvex/browser/mainwindow/PasswordChange.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "platform/fb/Database.h"
#include "platform/os/Application.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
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
        velmor::TVelmorDMConnector::LoadResources(m_resources);
        velmor::SetResourceListHook([this] { return &m_resources.GetResourceList(); });
    }
    ~TResourcesForLogin() { velmor::SetResourceListHook({}); }
    TResourcesForLogin(const TResourcesForLogin&) = delete;
    TResourcesForLogin& operator=(const TResourcesForLogin&) = delete;

private:
    velmor::TVelmorResourcesInterpreter m_resources;
};

} // namespace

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
    lbMessage = new QLabel(this);
    lbMessage->setObjectName(QStringLiteral("lbMessage"));
    lbMessage->setWordWrap(true);
    lbMessage->setStyleSheet(QStringLiteral("color: #c00000"));
    btnOk = button(this, QStringLiteral("Войти"), "btnOk");
    btnCancel = button(this, QStringLiteral("Отмена"), "btnCancel");

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Пользователь:"), edLogin);
    fields->addRow(QStringLiteral("Пароль:"), edPassword);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(fields);
    layout->addWidget(lbMessage);
    layout->addLayout(buttonRow(btnOk, btnCancel));
    setMinimumWidth(420);

    m_waitTimer = new QTimer(this);
    m_waitTimer->setInterval(1000);
    connect(m_waitTimer, &QTimer::timeout, this, &THostLoginForm::tick);
    connect(btnOk, &QPushButton::clicked, this, &THostLoginForm::tryLogin);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    (login.isEmpty() ? edLogin : edPassword)->setFocus();
}

void THostLoginForm::tryLogin()
{
    if (m_wait > 0)
        return;
    std::optional<THostAccount> account;
    try {
        account = m_store.Find(edLogin->text());
    } catch (const std::exception& e) {
        velmor::ShowMessageBox(this, QStringLiteral("Не удалось проверить пароль: учётная запись не читается."),
                               errorCaption(), 2, 0, os::exceptionDetails(e));
        return;
    }
    const TLoginVerdict verdict = CheckLogin(account, edPassword->text(), QDate::currentDate());
    edPassword->clear();
    switch (verdict) {
    case TLoginVerdict::Ok:
        m_account = std::move(account);
        accept();
        return;
    case TLoginVerdict::MustChange: {
        m_failures = 0;
        TNewPasswordForm change(*account, m_store, this);
        if (os::execModal(change) == QDialog::Accepted) {
            m_account = std::move(account);
            accept();
            return;
        }
        refuse(QStringLiteral("Чтобы войти, задайте новый пароль."));
        return;
    }
    case TLoginVerdict::WrongLoginOrPassword:
        ++m_failures;
        refuse(LoginRefusalText(verdict, nullptr));
        m_wait = LoginDelaySeconds(m_failures);
        if (m_wait > 0) {
            btnOk->setEnabled(false);
            showWait();
            m_waitTimer->start();
        }
        return;
    case TLoginVerdict::Blocked:
    case TLoginVerdict::Expired:
        m_failures = 0;
        refuse(LoginRefusalText(verdict, &*account));
        return;
    }
}

void THostLoginForm::refuse(const QString& text)
{
    m_refusal = text;
    lbMessage->setText(text);
    edPassword->setFocus();
}

void THostLoginForm::showWait()
{
    lbMessage->setText(m_refusal + u'\n' + QStringLiteral("Следующая попытка — через %1 с.").arg(m_wait));
}

// One second of the wait before the next try; the button comes back at its
// end.
void THostLoginForm::tick()
{
    if (--m_wait > 0) {
        showWait();
        return;
    }
    m_waitTimer->stop();
    lbMessage->setText(m_refusal);
    btnOk->setEnabled(true);
    edPassword->setFocus();
}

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
    if (check == velmor::TNewPasswordCheck::Ok && PasswordMatches(m_account, password))
        refusal = QStringLiteral("Новый пароль должен отличаться от прежнего.");
    if (!refusal.isEmpty()) {
        velmor::ShowMessageBox(this, refusal, errorCaption(), 0, 0);
        return;
    }
    try {
        m_store.SetPassword(m_account.UserId, password);
    } catch (const std::exception& e) {
        velmor::ShowMessageBox(this, QStringLiteral("Новый пароль не сохранён."), errorCaption(), 2, 0,
                               os::exceptionDetails(e));
        return;
    }
    m_account.Digest = velmor::GetMD5Hex(password);
    m_account.MustChange = false;
    accept();
}

std::optional<THostAccount> LogIn(const THostIni& ini)
{
    fb::Database db(ini.Base);
    db.connect();
    TAccountStore store(db);
    const TResourcesForLogin resources;
    THostLoginForm form(store, store.LoginOf(ini.User.GetValue(QStringLiteral("USER_ID"))));
    if (os::execModal(form) != QDialog::Accepted)
        return std::nullopt;
    return form.Account();
}

} // namespace halvexhost
