#pragma once

// The login of the administration programs: the switch "/User" preselects
// a user, the dialog asks for the password stored enciphered in USERDICT,
// and the last user per program is remembered in the registry.

#include <QDialog>
#include <QString>

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class TAdmTable;

// The stored password deciphered with the program key ("<|-" tag; a text
// without it is plain) and compared exactly. A text that cannot be
// deciphered never matches (its error is shown in debug mode).
bool CheckPassword(const QString& typed, const QString& stored, int userID);
QString EncryptPassword(const QString& plain, int userID);

// The login: True when CurrentUserID and CurrentUserName are set.
bool DoLogin();
// Login (unless skipped: the user 0) and the right on the program.
bool LoginAndCheckAccess(bool skipLogin);

class TLoginForm : public QDialog
{
    Q_OBJECT

public:
    explicit TLoginForm(QWidget* parent = nullptr);
    ~TLoginForm() override;

    // Opens the user list and fills the combo box; failures reach the caller.
    void OpenUsers();
    // The user to start on; without one the last user of this program.
    void setPreselectedUser(int userID) { m_preselected = userID; }
    // The chosen user's id, name and stored password; false without a choice.
    bool selectedUser(int& userID, QString& userName, QString& storedPassword) const;
    bool selectUser(int userID);

    // How the dialog is run modally; tests replace it (nullptr: exec()).
    using ModalRunner = std::function<int(TLoginForm&)>;
    static void setModalRunner(ModalRunner runner);
    int runModal();

    QComboBox* cbUser = nullptr;
    QLineEdit* etPass = nullptr;
    QPushButton* bOK = nullptr;
    QPushButton* bCancel = nullptr;

public slots:
    // Puts the dialog a little below the desktop's centre; the place another
    // program asks for with its message.
    void MoveBelowCentre();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void Button1Click();

    TAdmTable* tUser = nullptr;
    int m_preselected = -1;
    bool m_shown = false;
};

namespace login {
inline const QString Caption = QStringLiteral("Вход");
inline const QString WrongPasswordText = QStringLiteral("Неверный пароль.");
inline const QString LoginFailedText = QStringLiteral("Ошибка при входе в программу.");
inline const QString AccessDeniedText = QStringLiteral("Доступ запрещен.");
inline const QString LastUserValue = QStringLiteral("LastUser");
} // namespace login
