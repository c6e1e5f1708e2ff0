#pragma once

#include "ScriptedPrompts.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace testsupport {

// The words a modal window shows its user, in the order they read: a message
// box's text and its informative text, any other window's labels.
inline QString shownText(QWidget* modal)
{
    if (auto* box = qobject_cast<QMessageBox*>(modal))
        return box->text() + QLatin1Char('\n') + box->informativeText();
    QStringList texts;
    for (QLabel* label : modal->findChildren<QLabel*>())
        if (label->isVisibleTo(modal) && !label->text().isEmpty())
            texts << label->text();
    return texts.join(QLatin1Char('\n'));
}

} // namespace testsupport

// Acts on the next modal window as soon as it is up and takes input (not
// while it waits for its rows under the wait window): the way a test answers
// the real Qt dialogs. A window that shows the engine's text to its user
// fails the test, as a scripted box does (testsupport::expectUsersText; a
// message box has been checked as it came up, see watchMessageBoxes).
inline void onNextModal(std::function<void(QWidget*)> action)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || !modal->isEnabled())
            return;
        // Keys go where a user's would: to the active window.
        if (!modal->isActiveWindow()) {
            modal->activateWindow();
            return;
        }
        timer->stop();
        timer->deleteLater();
        if (!testsupport::isMessageBox(modal))
            testsupport::expectUsersText(testsupport::shownText(modal), "a modal window");
        action(modal);
    });
    timer->start();
}
