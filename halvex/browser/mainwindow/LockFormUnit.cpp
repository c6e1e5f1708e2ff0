#include "LockFormUnit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmor {

TLockForm::TLockForm(const QString& userName, std::function<bool(const QString&)> check, QWidget* parent)
    : QDialog(parent)
    , m_check(std::move(check))
{
    setObjectName(QStringLiteral("LockForm"));
    setWindowTitle(QStringLiteral("Программа заблокирована"));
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
    lbError = new QLabel(this);
    lbError->setObjectName(QStringLiteral("lbError"));
    lbError->setStyleSheet(QStringLiteral("color: #c00000"));
    btUnlock = new QPushButton(QStringLiteral("Разблокировать"), this);
    btUnlock->setObjectName(QStringLiteral("btUnlock"));
    btUnlock->setDefault(true);
    btClose = new QPushButton(QStringLiteral("Закрыть программу"), this);
    btClose->setObjectName(QStringLiteral("btClose"));
    btClose->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btUnlock);
    buttons->addWidget(btClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(new QLabel(QStringLiteral("Пароль:"), this));
    layout->addWidget(edPassword);
    layout->addWidget(lbError);
    layout->addLayout(buttons);
    setMinimumWidth(360);

    connect(btUnlock, &QPushButton::clicked, this, &TLockForm::tryUnlock);
    connect(btClose, &QPushButton::clicked, this, [this] { done(CloseProgram); });
}

void TLockForm::reject()
{
    // Escape and closing the window keep the program locked.
}

void TLockForm::tryUnlock()
{
    if (m_check && m_check(edPassword->text())) {
        edPassword->clear();
        accept();
        return;
    }
    lbError->setText(QStringLiteral("Неверный пароль."));
    edPassword->clear();
    edPassword->setFocus();
}

} // namespace velmor
