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
    // OK: a name that no entry of the list has (upper-cased) and that the
    // database's name field holds whole, the same password twice, one the
    // cipher takes. A refusal keeps the dialog and what was typed in it.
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

    // The longest name the user list stores (FillUsers reads it).
    int nameLength() const { return m_nameLength; }

private:
    QString m_stored;
    int m_nameLength = 50;
};

namespace adduser {
inline const QString Caption = QStringLiteral("Добавление нового пользователя");
inline const QString DefaultName = QStringLiteral("Новый пользователь");
inline const QString OwnRights = QStringLiteral("<свои>");
inline const QString NameTakenText = QStringLiteral("Пользователь с таким именем уже существует.");
inline const QString PasswordMismatchText = QStringLiteral("Неверный повтор пароля.");
inline const QString NotAddedText = QStringLiteral("Пользователь не добавлен.");
inline const QString NameTooLongText = QStringLiteral(
    "Пользователь не добавлен: имя длиннее %1 знаков (в нём %2). Сократите имя.");
constexpr int HelpContext = 9;
} // namespace adduser
