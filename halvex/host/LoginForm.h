#pragma once

// The host's login: the window that asks for the login and the password
// before anything opens, the window that asks an account which must change
// its password for a new one, and the judgement of a password typed at the
// main window's lock.

#include "HostAccounts.h"
#include "HostIni.h"
#include "halvex/browser/mainwindow/LockFormUnit.h"

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velmor {
class TRetryWait;
} // namespace velmor

namespace halvexhost {

class THostLoginForm : public QDialog
{
    Q_OBJECT

public:
    // The login filled in advance (the ini's user), the password asked.
    THostLoginForm(TAccountStore& store, const QString& login, QWidget* parent = nullptr);

    // The account that logged in, once the window was accepted.
    const std::optional<THostAccount>& Account() const { return m_account; }

    QLineEdit* edLogin = nullptr;
    QLineEdit* edPassword = nullptr;
    QLabel* lbCapsLock = nullptr;
    QLabel* lbMessage = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void tryLogin();

    TAccountStore& m_store;
    std::optional<THostAccount> m_account;
    velmor::TRetryWait* m_wait = nullptr;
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

// A password typed at the lock of the account's open program, judged by the
// account as stored now: a deleted or blocked account, or an expired
// password, ends the session; a wrong password counts and waits as at the
// login; a must-change account sets its new password first (over the
// prompt). Where the database does not answer, nothing unlocks. The account
// given takes what is stored once it opens.
velmor::TUnlockAnswer CheckUnlock(THostAccount& account, TAccountStore& store, const QString& password,
                                  QWidget* prompt);

// Connects to the ini's school database and shows the login window; the
// account that logged in, none when the user closed the window.
std::optional<THostAccount> LogIn(const THostIni& ini);

} // namespace halvexhost
