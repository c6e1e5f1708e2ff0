/*
 * Shows a modal password dialog and plugs it into the program's prompt interface.
 * TDBConnector::Connect calls password() on the prompts; TPwdPrompts passes that on to Execute,
 * which fills the field, waits for a button and hands the text back.
 */
#include "PwdUnit.h"

#include "platform/os/Application.h"
#include "platform/os/SiteSecrets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TPwdForm::TPwdForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PwdForm"));
    setWindowTitle(QStringLiteral("Ввод пароля"));
    // No close button is listed, so the window shows only its own two buttons for ending the
    // dialog.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);

    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Введите пароль SYSDBA:"), this);
    layout->addWidget(label);
    ePassword = new QLineEdit(this);
    ePassword->setObjectName(QStringLiteral("ePassword"));
    ePassword->setEchoMode(QLineEdit::Password);
    // Shown as "*" whatever the style's own mask character is.
    ePassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    ePassword->setText(os::SiteSecrets::sysdbaPassword());
    label->setBuddy(ePassword);
    layout->addWidget(ePassword);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    bOk = new QPushButton(QStringLiteral("Ввод"), this);
    bOk->setObjectName(QStringLiteral("bOk"));
    bOk->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("Отмена"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    buttons->addWidget(bOk);
    buttons->addWidget(bCancel);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(bOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);

    // At least 260 pixels wide, with the height the layout asks for; a wider hint is kept.
    setFixedSize(sizeHint().expandedTo(QSize(260, 0)));
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

TPwdForm::~TPwdForm() = default;

bool TPwdForm::Execute(QString& password)
{
    // Replaces the text set in the constructor by the caller's. It is selected, so that typing
    // overwrites it while Enter accepts it.
    ePassword->setText(password);
    ePassword->selectAll();
    ePassword->setFocus();
    // On cancel the caller's string is left untouched.
    if (os::execModal(*this) != QDialog::Accepted)
        return false;
    password = ePassword->text();
    return true;
}

// The caption, prompt and length limit are ignored because the form has its own fixed texts. The
// form is held by reference and must outlive this object.
bool TPwdPrompts::password(const QString&, const QString&, QString& value, int)
{
    return m_form.Execute(value);
}
