#include "PasswordPrompt.h"

#include "platform/os/KeyboardLanguage.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace velmor {

QLabel* NewCapsLockHint(QWidget* parent)
{
    auto* hint = new QLabel(QStringLiteral("Включён Caps Lock."), parent);
    hint->setObjectName(QStringLiteral("lbCapsLock"));
    // The row keeps its place: the fields do not move when it comes and goes.
    QSizePolicy policy = hint->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    hint->setSizePolicy(policy);
    hint->hide();
    // No event tells a window that Caps Lock changed while another program
    // had the keyboard: the state is looked at while the window shows.
    auto* timer = new QTimer(hint);
    timer->setInterval(250);
    QObject::connect(timer, &QTimer::timeout, hint, [hint] {
        const QWidget* window = hint->window();
        hint->setVisible(window && window->isVisible() && os::keyboardLanguage().capsLock());
    });
    timer->start();
    return hint;
}

TRetryWait::TRetryWait(QLabel& label, QPushButton& button, QWidget& field)
    : QObject(&label)
    , m_label(label)
    , m_button(button)
    , m_field(field)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &TRetryWait::tick);
}

void TRetryWait::Refuse(const QString& text, int seconds)
{
    m_text = text;
    m_wait = seconds;
    showText();
    m_button.setEnabled(m_wait <= 0);
    if (m_wait > 0)
        m_timer->start();
    else
        m_timer->stop();
    m_field.setFocus();
}

void TRetryWait::showText()
{
    QStringList lines;
    if (!m_text.isEmpty())
        lines << m_text;
    if (m_wait > 0)
        lines << QStringLiteral("Следующая попытка — через %1 с.").arg(m_wait);
    m_label.setText(lines.join(u'\n'));
}

// One second of the wait; the button comes back at its end.
void TRetryWait::tick()
{
    if (--m_wait > 0) {
        showText();
        return;
    }
    m_timer->stop();
    showText();
    m_button.setEnabled(true);
    m_field.setFocus();
}

} // namespace velmor
