#pragma once

#include <QString>

#include <stdexcept>

class QWidget;

namespace os {

// The root of the suite's failures: a user-facing message text. The system's
// own E... classes derive from it; what() gives the text in UTF-8.
class Exception : public std::runtime_error
{
public:
    explicit Exception(const QString& message);
    // A message with the text for its box's details (see details()).
    Exception(const QString& message, const QString& details);
    QString message() const { return m_message; }
    // The text a user is shown: the message, unless a layer words its
    // failures for the user apart from the facts it carries (the database
    // layer's errors).
    virtual QString userMessage() const { return m_message; }
    // What a layer below said in its own words (the engine's text), for the
    // details of a box only; empty when the message is all there is.
    virtual QString details() const { return m_details; }

protected:
    void setDetails(const QString& details) { m_details = details; }

private:
    QString m_message;
    QString m_details;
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
// (Exception::userMessage), never the raw trace of a layer below nor the
// name of a library's exception ("std::bad_alloc"), which goes to the
// details.
QString exceptionMessage(const std::exception& e);
// True when the memory ran out (or a container was asked for more than it
// can hold).
bool isOutOfMemory(const std::exception& e);
// Its companion: the text for the box's details (Exception::details), empty
// when the exception carries none.
QString exceptionDetails(const std::exception& e);

// The error box of an exception: its user's text (after notDone, a sentence
// saying what was not done, when given) with the details beside it.
void showExceptionBox(const std::exception& e, const QString& notDone = {}, const QString& caption = {},
                      QWidget* owner = nullptr);

} // namespace os
