#pragma once

#include <QString>

#include <stdexcept>

namespace os {

// The root of the suite's failures: a user-facing message text. The system's
// own E... classes derive from it; what() gives the text in UTF-8.
class Exception : public std::runtime_error
{
public:
    explicit Exception(const QString& message);
    QString message() const { return m_message; }
    // The text a user is shown: the message, unless a layer words its
    // failures for the user apart from the facts it carries (the database
    // layer's errors).
    virtual QString userMessage() const { return m_message; }

private:
    QString m_message;
};

// The silent abort: the operation stops without a message. Whoever runs an
// event loop swallows it (see os::Application).
class EAbort : public Exception
{
public:
    EAbort();

protected:
    // For silent aborts that still carry the text of a message already shown.
    explicit EAbort(const QString& message);
};

// Throws EAbort.
[[noreturn]] void Abort();

// The text of an exception of any kind, for an error box: a user's text
// (Exception::userMessage), never the raw trace of a layer below.
QString exceptionMessage(const std::exception& e);

} // namespace os
