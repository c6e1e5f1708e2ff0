#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWindow>

// With KESTROVA_BENCH_AUTOCLOSE set, the first modal box is accepted as soon
// as it is on the screen, so that a start-up can be timed without a user.
inline void autoCloseFirstBox()
{
    if (!qEnvironmentVariableIsSet("KESTROVA_BENCH_AUTOCLOSE"))
        return;
    auto* timer = new QTimer(qApp);
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || !box->windowHandle() || !box->windowHandle()->isExposed())
            return;
        timer->stop();
        box->accept();
    });
    timer->start();
}
