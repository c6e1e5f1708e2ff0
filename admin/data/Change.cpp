/*
 * Asks for a new program password twice and stores its hash. ChangeProgramPassword runs the
 * dialog; its OK handler compares the two fields, then hands the text to the hashing and storing
 * functions that the login dialog also relies on. The current password is not asked for here.
 */
#include "Change.h"

#include "DMLogin.h"
#include "common/mDialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TChangePWForm::TChangePWForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Изменение пароля"));
    auto* grid = new QGridLayout(this);
    ePassword = new QLineEdit(this);
    eConfirm = new QLineEdit(this);
    for (QLineEdit* e : {ePassword, eConfirm}) {
        e->setEchoMode(QLineEdit::Password);
        // The same limit that hashing and login apply, so the user cannot type letters that would
        // be silently cut off.
        e->setMaxLength(MaxProgramPassword);
    }
    grid->addWidget(new QLabel(QStringLiteral("Новый пароль:"), this), 0, 0);
    grid->addWidget(ePassword, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Подтверждение:"), this), 1, 0);
    grid->addWidget(eConfirm, 1, 1);
    auto* buttons = new QHBoxLayout();
    bOk = new QPushButton(QStringLiteral("OK"), this);
    bOk->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addStretch();
    buttons->addWidget(bOk);
    buttons->addWidget(bCancel);
    grid->addLayout(buttons, 2, 0, 1, 2);
    connect(bOk, &QPushButton::clicked, this, [this] { bOkClick(); });
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TChangePWForm::~TChangePWForm() = default;

void TChangePWForm::bOkClick()
{
    if (ePassword->text() != eConfirm->text()) {
        Err(dessary::NotConfirmedText);
        ePassword->setFocus();
        return;
    }
    try {
        // An empty entry hashes to an empty string, and storing that switches the password off,
        // because CheckProgramPassword asks for nothing when the stored value is empty.
        WriteStoredProgramPassword(HashProgramPassword(ePassword->text().left(MaxProgramPassword)));
    } catch (const std::exception&) {
        Err(dessary::PasswordNotSavedText);
    }
    accept();
}

void ChangeProgramPassword(QWidget* parent)
{
    TChangePWForm form(parent);
    form.runModal();
}
