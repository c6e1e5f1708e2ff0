/*
 * Changes the password of one user directly in USERDICT. ChangeUserPassword builds the form, which
 * opens the table, then FormShow places the table on the user's row, and only then is the dialog
 * run; Button1Click writes to whichever row is current, so this order matters. A mismatch or an
 * exception leaves the dialog open, since accept comes last.
 */
#include "ChPass.h"

#include "DBAdm.h"
#include "Login.h"
#include "common/mDialogs.h"

#include "platform/os/Application.h"
#include "platform/os/TitleFit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TChPassForm::TChPassForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(chpass::Caption);
    auto* grid = new QGridLayout(this);
    etNewPass = new QLineEdit(this);
    etNewPass2 = new QLineEdit(this);
    for (QLineEdit* e : {etNewPass, etNewPass2}) {
        e->setEchoMode(QLineEdit::Password);
        e->setMaxLength(chpass::MaxPassword);
    }
    grid->addWidget(new QLabel(QStringLiteral("Новый пароль:"), this), 0, 0);
    grid->addWidget(etNewPass, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Повтор пароля:"), this), 1, 0);
    grid->addWidget(etNewPass2, 1, 1);
    auto* buttons = new QHBoxLayout();
    bOK = new QPushButton(QStringLiteral("ОК"), this);
    bOK->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("Отмена"), this);
    bHelp = new QPushButton(QStringLiteral("Помощь"), this);
    bHelp->hide();
    buttons->addStretch();
    buttons->addWidget(bOK);
    buttons->addWidget(bCancel);
    buttons->addWidget(bHelp);
    grid->addLayout(buttons, 2, 0, 1, 2);
    connect(bOK, &QPushButton::clicked, this, [this] {
        try {
            Button1Click();
        } catch (...) {
            os::showException(std::current_exception());
        }
    });
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);

    tUser = CreateAdmTable(this, QStringLiteral("USERDICT"));
    tUser->setAutoCommit(true);
    tUser->open();
    etNewPass->clear();
    etNewPass2->clear();
}

TChPassForm::~TChPassForm() = default;

void TChPassForm::FormShow(int userID)
{
    if (!tUser->locate(QStringLiteral("USERID"), userID)) {
        // Closing the dialog alone would not stop the caller: Abort throws EAbort, which leaves
        // ChangeUserPassword before runModal.
        reject();
        os::Abort();
    }
    // Kept for the cipher, which takes the user's id along with the password; before FormShow it
    // is -1.
    m_userID = userID;
    setWindowTitle(chpass::Caption + QStringLiteral(" - ") + tUser->value(QStringLiteral("USERNAME")).toString());
    os::fitToTitle(this);
}

void TChPassForm::Button1Click()
{
    if (etNewPass->text() != etNewPass2->text()) {
        Warning(chpass::MismatchText);
        return;
    }
    // An empty password is stored as null, not as an enciphered empty text.
    const QString password = etNewPass->text();
    // Enciphered first: a password the cipher refuses changes nothing.
    const fb::Value stored = password.isEmpty() ? fb::Value() : fb::Value(EncryptPassword(password, m_userID));
    EditAndPost(*tUser, false, [&] { tUser->setValue(QStringLiteral("USERPASS"), stored); });
    accept();
}

void ChangeUserPassword(int userID)
{
    // The form lives on the stack, so it and its table are released on the EAbort path too.
    TChPassForm form;
    form.FormShow(userID);
    form.runModal();
}
