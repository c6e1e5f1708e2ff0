/*
 * Builds the modal unlock prompt and turns each password attempt into a call of the check given by
 * the caller. The constructor ties TRetryWait to the error label, the button and the field;
 * tryUnlock then passes refusals to it and otherwise ends the dialog. Since reject() does nothing,
 * the dialog's own code ends it only through accept() or done(CloseProgram), and the caller tells
 * the two apart by the result.
 */
#include "LockFormUnit.h"

#include "PasswordPrompt.h"
#include "halvex/base/MessageBoxForm.h"
#include "halvex/base/VelmorResources.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmor {

TLockForm::TLockForm(const QString& userName, TUnlockCheck check, QWidget* parent)
    : QDialog(parent)
    , m_check(std::move(check))
{
    setObjectName(QStringLiteral("LockForm"));
    setWindowTitle(QStringLiteral("Программа заблокирована"));
    // CustomizeWindowHint lets the title bar's buttons be chosen one by one; the close and help
    // buttons are then masked out.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) & ~Qt::WindowCloseButtonHint
                   & ~Qt::WindowContextHelpButtonHint);
    setModal(true);

    auto* text = new QLabel(userName.isEmpty()
                                ? QStringLiteral("Программа заблокирована. Чтобы продолжить работу, введите пароль.")
                                : QStringLiteral("Программа заблокирована пользователем %1.\n"
                                                 "Чтобы продолжить работу, введите пароль.")
                                      .arg(userName),
                            this);
    text->setWordWrap(true);
    edPassword = new QLineEdit(this);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    lbCapsLock = NewCapsLockHint(this);
    lbError = new QLabel(this);
    lbError->setObjectName(QStringLiteral("lbError"));
    lbError->setStyleSheet(QStringLiteral("color: #c00000"));
    lbError->setWordWrap(true);
    lbError->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Room for a refusal of two lines and its wait: the field keeps its size.
    lbError->setMinimumHeight(3 * lbError->fontMetrics().lineSpacing());
    btUnlock = new QPushButton(QStringLiteral("Разблокировать"), this);
    btUnlock->setObjectName(QStringLiteral("btUnlock"));
    btUnlock->setDefault(true);
    btClose = new QPushButton(QStringLiteral("Закрыть программу"), this);
    btClose->setObjectName(QStringLiteral("btClose"));
    // Without this, Enter would press this button while it has the focus and end the program
    // instead of trying the password.
    btClose->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btUnlock);
    buttons->addWidget(btClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(new QLabel(QStringLiteral("Пароль:"), this));
    layout->addWidget(edPassword);
    layout->addWidget(lbCapsLock);
    layout->addWidget(lbError);
    layout->addLayout(buttons);
    setMinimumWidth(360);

    // Takes the three widgets by reference, so they have to exist by now.
    m_wait = new TRetryWait(*lbError, *btUnlock, *edPassword);
    connect(btUnlock, &QPushButton::clicked, this, &TLockForm::tryUnlock);
    connect(btClose, &QPushButton::clicked, this, [this] { done(CloseProgram); });
}

// QDialog brings both Escape and a close request here, so the empty body stops both.
void TLockForm::reject()
{
    // Escape and closing the window keep the program locked.
}

void TLockForm::tryUnlock()
{
    // An attempt during the wait is ignored and the typed text stays in the field.
    if (m_wait->Waiting())
        return;
    const QString password = edPassword->text();
    // Cleared before the check, so whatever the answer the next attempt starts with an empty
    // field.
    edPassword->clear();
    // Without a check the default answer applies: refused, no text, no wait. The program then
    // stays locked.
    const TUnlockAnswer answer = m_check ? m_check(password, this) : TUnlockAnswer{};
    switch (answer.Result) {
    case TUnlockAnswer::Kind::Open:
        lbError->clear();
        accept();
        return;
    case TUnlockAnswer::Kind::Refused:
        // The standard text stands in only when there is neither text nor wait. With an empty text
        // and a wait of 30, the empty text is passed on with the 30.
        m_wait->Refuse(answer.Text.isEmpty() && answer.Wait <= 0 ? QStringLiteral("Неверный пароль.") : answer.Text,
                       answer.Wait);
        return;
    case TUnlockAnswer::Kind::Unchecked:
        // A password that could not be checked costs no waiting time.
        m_wait->Refuse(answer.Text, 0);
        return;
    case TUnlockAnswer::Kind::EndSession:
        // Shown before done(), so the reason is read while the prompt is still open.
        ShowMessageBox(this, answer.Text, GetResourceText(QStringLiteral("RES#ERRORCAPTION")), 2, 0);
        done(CloseProgram);
        return;
    }
}

} // namespace velmor
