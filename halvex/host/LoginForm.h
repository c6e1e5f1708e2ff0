#pragma once

// The host's login: the window that asks for the login and the password
// before anything opens, and the window that asks an account which must
// change its password for a new one.

#include "HostAccounts.h"
#include "HostIni.h"

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace halvexhost {

class THostLoginForm : public QDialog
{
    Q_OBJECT

public:
    // The login filled in advance (the ini's user), the password asked.
    THostLoginForm(TAccountStore& store, const QString& login, QWidget* parent = nullptr);

    // The account that logged in, once the window was accepted.
    const std::optional<THostAccount>& Account() const { return m_account; }
    int Failures() const { return m_failures; }

    QLineEdit* edLogin = nullptr;
    QLineEdit* edPassword = nullptr;
    QLabel* lbMessage = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void tryLogin();
    void refuse(const QString& text);
    void showWait();
    void tick();

    TAccountStore& m_store;
    std::optional<THostAccount> m_account;
    int m_failures = 0; // wrong logins or passwords in a row
    int m_wait = 0;     // seconds before the next try
    QString m_refusal;
    QTimer* m_waitTimer = nullptr;
};

// A new password, typed twice, for an account that must change its own.
class TNewPasswordForm : public QDialog
{
    Q_OBJECT

public:
    TNewPasswordForm(THostAccount& account, TAccountStore& store, QWidget* parent = nullptr);

    QLineEdit* edNewPassword = nullptr;
    QLineEdit* edNewPassword2 = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void save();

    THostAccount& m_account;
    TAccountStore& m_store;
};

// Connects to the ini's school database and shows the login window; the
// account that logged in, none when the user closed the window.
std::optional<THostAccount> LogIn(const THostIni& ini);

} // namespace halvexhost
