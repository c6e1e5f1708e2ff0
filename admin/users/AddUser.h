#pragma once

// The dialog of a new user: name, whose rights he shares, password twice.

#include "AdmModal.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

class TAddUserForm : public QDialog
{
    Q_OBJECT

public:
    explicit TAddUserForm(QWidget* parent = nullptr);

    // "<свои>" and every user above 0 by name, the user's id as the data.
    void FillUsers();
    // OK: a name that no entry of the list has (upper-cased), the same
    // password twice, one the cipher takes.
    void btnOkClick();

    // The chosen user whose rights are shared, -1 for "<свои>".
    int parentID() const;
    // The password enciphered when OK was accepted.
    const QString& storedPassword() const { return m_stored; }

    using ModalRunner = TModalRunner<TAddUserForm>::Runner;
    static void setModalRunner(ModalRunner runner) { TModalRunner<TAddUserForm>::set(std::move(runner)); }
    int runModal() { return TModalRunner<TAddUserForm>::run(*this); }

    QLineEdit* etName = nullptr;
    QComboBox* cbAs = nullptr;
    QLineEdit* etPass1 = nullptr;
    QLineEdit* etPass2 = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;

private:
    QString m_stored;
};

namespace adduser {
inline const QString Caption = QStringLiteral("Добавление нового пользователя");
inline const QString DefaultName = QStringLiteral("Новый пользователь");
inline const QString OwnRights = QStringLiteral("<свои>");
inline const QString NameTakenText = QStringLiteral("Пользователь с таким именем уже существует.");
inline const QString PasswordMismatchText = QStringLiteral("Неверный повтор пароля.");
constexpr int HelpContext = 9;
} // namespace adduser
