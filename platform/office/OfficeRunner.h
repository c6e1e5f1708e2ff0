#pragma once

// The office suite run without GUI for what our own files cannot do:
// converting binary templates and printing. Each call starts the program
// with a user profile of its own in a temporary folder (two calls at once
// never share one; the folder goes when the call ends), passes its
// arguments as a list (no shell), waits at most the time limit and keeps
// the program's error output for the message.
//
// A call blocks its thread; in the GUI thread it keeps processing events
// while it waits.

#include "platform/os/Exceptions.h"

#include <QString>
#include <QStringList>

namespace office {

// The program is missing, failed, timed out or made nothing; the message
// says why (in Russian), without naming the file the caller worked on.
class RunnerError : public os::Exception
{
public:
    using os::Exception::Exception;
};

class OfficeRunner
{
public:
    explicit OfficeRunner(QString command = QStringLiteral("soffice"), int timeoutMs = 120'000);

    QString command() const { return m_command; }

    // Converts `source` into `format` (an extension such as "xlsx", "ods"
    // or "pdf", optionally followed by ":filter") in `outFolder`; gives the
    // path of the result. An input filter, when given, is the only one the
    // source is read with (the program does not fall back to reading an
    // unreadable file as plain text).
    QString convert(const QString& source, const QString& format, const QString& outFolder,
                    const QString& inputFilter = QString()) const;
    // Sends the file to the default printer.
    void print(const QString& file) const;

private:
    // Runs the program with `arguments` after the profile argument.
    void run(const QStringList& arguments) const;

    QString m_command;
    int m_timeoutMs;
};

} // namespace office
