#include "Application.h"

#include "Exceptions.h"
#include "Prompts.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

namespace os {

namespace {

ExceptionHandler g_handler;

struct ModalScope
{
    QPointer<QDialog> dialog;
    bool showing = true;
    std::exception_ptr error;
    ModalScope* outer = nullptr;
};

ModalScope* g_scope = nullptr;

QString g_title;

} // namespace

void setApplicationTitle(const QString& title)
{
    g_title = title;
}

QString applicationTitle()
{
    return g_title.isEmpty() ? QCoreApplication::applicationName() : g_title;
}

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

Application::~Application() = default;

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        handleEventException(std::current_exception());
        return false;
    }
}

void setExceptionHandler(ExceptionHandler handler)
{
    g_handler = std::move(handler);
}

void handleEventException(std::exception_ptr error)
{
    if (g_scope && g_scope->showing && !g_scope->error && g_scope->dialog) {
        g_scope->error = error;
        // Closing inside the show would leave exec() waiting forever.
        QMetaObject::invokeMethod(g_scope->dialog.data(), &QDialog::reject, Qt::QueuedConnection);
        return;
    }
    try {
        if (g_handler)
            g_handler(error);
        else
            showException(error);
    } catch (...) {
        // A failing handler must not take the event loop down with it.
        qWarning("os::handleEventException: the exception handler failed");
    }
}

void showException(std::exception_ptr error)
{
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        return;
    } catch (const std::exception& e) {
        text = exceptionMessage(e);
    } catch (...) {
        text = QStringLiteral("Unknown exception");
    }
    // The Windows handler ended the message with a full stop.
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        text += QLatin1Char('.');
    MessageRequest r;
    r.text = text;
    r.type = MsgType::Error;
    r.caption = applicationTitle();
    r.buttons = Button::OK;
    prompts().message(r);
}

int execModal(QDialog& dialog)
{
    ModalScope scope;
    scope.dialog = &dialog;
    scope.outer = g_scope;
    g_scope = &scope;
    // The zero timer runs once the dialog's own event loop is going: from
    // then on failures are the dialog's own business.
    QTimer shown;
    shown.setSingleShot(true);
    QObject::connect(&shown, &QTimer::timeout, [&scope] { scope.showing = false; });
    shown.start(0);
    int result = 0;
    try {
        result = dialog.exec();
    } catch (...) {
        g_scope = scope.outer;
        throw;
    }
    g_scope = scope.outer;
    if (scope.error)
        std::rethrow_exception(scope.error);
    return result;
}

} // namespace os
