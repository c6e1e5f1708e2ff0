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

// The message of an exception of any kind, for an error box.
QString exceptionMessage(const std::exception& e);

} // namespace os
