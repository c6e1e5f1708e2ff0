#pragma once

// The password change of one user: the user manager's button, and all that a
// user other than the account 0 may do in it.

#include "AdmModal.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TAdmTable;

class TChPassForm : public QDialog
{
    Q_OBJECT

public:
    explicit TChPassForm(QWidget* parent = nullptr);
    ~TChPassForm() override;

    // Finds the user; without him a silent abort. The caption names him.
    void FormShow(int userID);
    // OK: the two texts must agree; a non-empty password is stored
    // enciphered, an empty one clears it.
    void Button1Click();

    // How the dialog is run modally; tests replace it (nullptr: exec()).
    using ModalRunner = TModalRunner<TChPassForm>::Runner;
    static void setModalRunner(ModalRunner runner) { TModalRunner<TChPassForm>::set(std::move(runner)); }
    int runModal() { return TModalRunner<TChPassForm>::run(*this); }

    QLineEdit* etNewPass = nullptr;
    QLineEdit* etNewPass2 = nullptr;
    QPushButton* bOK = nullptr;
    QPushButton* bCancel = nullptr;
    QPushButton* bHelp = nullptr;
    TAdmTable* tUser = nullptr;

private:
    int m_userID = -1;
};

// Shows the password change of the user modally.
void ChangeUserPassword(int userID);

namespace chpass {
inline const QString Caption = QStringLiteral("Изменение пароля");
inline const QString MismatchText = QStringLiteral("Неверное подтверждение нового пароля.");
constexpr int MaxPassword = 20;
constexpr int HelpContext = 11;
} // namespace chpass
