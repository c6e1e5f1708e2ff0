#pragma once

// The data manager's program password: how it is kept in Adm.ini, the check
// at start-up and its login dialog.
//
// The password is only ever compared, so the file holds a salted, slow hash
// of it: "pbkdf2-sha256$<iterations>$<salt>$<key>" (salt and key in Base64).
// Files of older installations hold the password's bytes combined with one
// constant; such a value still logs in and is replaced by the hashed form
// after the first successful login. An empty or missing value: no password.

#include "admin/users/AdmModal.h"

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

// At most this many characters of a password count.
constexpr int MaxProgramPassword = 255;

// The stored form of a password: its first 255 characters hashed with a new
// random salt; an empty password stays empty.
QString HashProgramPassword(const QString& password);
// True when the stored value is in the hashed form.
bool IsHashedProgramPassword(const QString& stored);
// True when `entered` (its first 255 characters) is the stored password.
// An empty stored value matches only an empty text.
bool MatchesProgramPassword(const QString& stored, const QString& entered);
// The old form: the CP1251 bytes combined with the constant, both ways.
QString XorProgramPassword(const QString& text);

// Adm.ini [Common] "Dessary" (empty when absent); writing throws on failure.
QString ReadStoredProgramPassword();
void WriteStoredProgramPassword(const QString& value);

class TDMLoginForm : public QDialog
{
    Q_OBJECT

public:
    explicit TDMLoginForm(const QString& stored, QWidget* parent = nullptr);
    ~TDMLoginForm() override;

    // OK: the right password closes the dialog; a wrong one is reported and
    // the dialog stays open with the focus in the edit.
    void bOKClick();

    // How the dialog is run modally; tests replace it (nullptr: exec()).
    using ModalRunner = TModalRunner<TDMLoginForm>::Runner;
    static void setModalRunner(ModalRunner runner) { TModalRunner<TDMLoginForm>::set(std::move(runner)); }
    int runModal() { return TModalRunner<TDMLoginForm>::run(*this); }

    QLineEdit* mePassword = nullptr;
    QPushButton* bOK = nullptr;
    QPushButton* bCancel = nullptr;

private:
    QString m_stored;
};

// True when the program may start: no password is set, or the right one was
// entered. Cancel (or a failure of the dialog) gives False.
bool CheckProgramPassword();

namespace dessary {
inline const QString PasswordKey = QStringLiteral("Dessary");
inline const QString PasswordSection = QStringLiteral("Common");
inline const QString WrongPasswordText = QStringLiteral("Пароль неверен.\rПовторите ввод.");
} // namespace dessary
