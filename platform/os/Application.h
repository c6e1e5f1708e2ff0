#pragma once

#include <QApplication>
#include <QLocale>
#include <QPalette>

#include <exception>
#include <functional>

class QDialog;

namespace os {

// The application object of every program. Qt cannot carry an exception
// through its event loop (the process crashes), so an exception that escapes
// an event handler stops here and goes to handleEventException(), as the
// Windows message loop did with its exception handler.
//
// SIGTERM and SIGINT end every program cleanly: the event loop quits and
// main() returns, unless something listens to terminationRequested(). The
// Firebird client library puts its own handlers on both signals when it
// first attaches (they keep the window up and shut the library down), so
// the database layer calls claimTerminationSignals() after such calls. A
// second signal before the first was handled ends the process at once.
class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int& argc, char** argv);
    ~Application() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // Puts the suite's handlers on SIGTERM and SIGINT where another's are.
    // Does nothing without an Application object.
    static void claimTerminationSignals();

signals:
    // In the event loop, after SIGTERM or SIGINT.
    void terminationRequested(int signal);

private:
    void onTerminationSignal();
};

// True once SIGTERM or SIGINT has reached the event loop: a loop of questions
// that would ask again ends instead (the dialogs' event loops return at once
// after the request).
bool terminationRequested();

// The program's title, as every Windows program had one: the caption of the
// message boxes that name none of their own. Qt's display name would serve,
// but Qt also appends it to every window title, and the suite's captions
// already begin with the title. Until set, Qt's application name.
void setApplicationTitle(const QString& title);
QString applicationTitle();

// The contrast ratio of two colours by their relative luminance, 1 to 21;
// normal text reads well from 4.5 on.
double contrastRatio(const QColor& a, const QColor& b);
// The palette with a selection dark enough for its text to read at 4.5:1 as
// drawn in every colour group; os::Application gives it to the whole program.
QPalette readableSelection(QPalette palette);

// The locale of the dates, times and numbers the programs show: the system's,
// unless it names no language at all (C or POSIX, a machine nobody set up),
// when it is Russian like every text of the suite. os::Application makes it
// the default.
QLocale displayLocale(const QLocale& system);

// What becomes of an exception that escaped an event handler:
// - while execModal() is showing its dialog (its show events, before the
//   dialog's event loop runs), the dialog is closed and execModal() rethrows
//   the exception to its caller;
// - otherwise the handler gets it; the default handler ignores EAbort and
//   shows the others' messages in an error box through os::prompts().
using ExceptionHandler = std::function<void(std::exception_ptr)>;
void setExceptionHandler(ExceptionHandler handler); // empty: the default
void handleEventException(std::exception_ptr error);
void showException(std::exception_ptr error);

// QDialog::exec() for forms whose show-time code may fail: the failure
// closes the dialog and reaches the caller (needs os::Application).
int execModal(QDialog& dialog);

} // namespace os
