#pragma once

// The change of the data manager's program password ("Пароль" of the main
// window).

#include "admin/users/AdmModal.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

class TChangePWForm : public QDialog
{
    Q_OBJECT

public:
    explicit TChangePWForm(QWidget* parent = nullptr);
    ~TChangePWForm() override;

    // OK: two different texts keep the dialog open; otherwise the new
    // password is stored (hashed; empty: no password) and the dialog closes,
    // after an error box when the file could not be written.
    void bOkClick();

    using ModalRunner = TModalRunner<TChangePWForm>::Runner;
    static void setModalRunner(ModalRunner runner) { TModalRunner<TChangePWForm>::set(std::move(runner)); }
    int runModal() { return TModalRunner<TChangePWForm>::run(*this); }

    QLineEdit* ePassword = nullptr;
    QLineEdit* eConfirm = nullptr;
    QPushButton* bOk = nullptr;
    QPushButton* bCancel = nullptr;
};

// Shows the dialog modally.
void ChangeProgramPassword(QWidget* parent = nullptr);

namespace dessary {
inline const QString NotConfirmedText = QStringLiteral("Новый пароль не подтвержден.\rПовторите ввод.");
inline const QString PasswordNotSavedText = QStringLiteral("Ошибка при сохранении нового пароля!");
} // namespace dessary
