#include "Exceptions.h"

#include <new>


namespace os {

Exception::Exception(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

Exception::Exception(const QString& message, const QString& details)
    : std::runtime_error(message.toStdString())
    , m_message(message)
    , m_details(details)
{
}

EAbort::EAbort()
    : Exception(QStringLiteral("Operation aborted"))
{
}

EAbort::EAbort(const QString& message)
    : Exception(message)
{
}

void Abort()
{
    throw EAbort();
}

bool isOutOfMemory(const std::exception& e)
{
    // A string or a vector asked to grow past what can be held says so by a
    // length_error.
    return dynamic_cast<const std::bad_alloc*>(&e) || dynamic_cast<const std::length_error*>(&e);
}

QString exceptionMessage(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const Exception*>(&e))
        return own->userMessage();
    // The library's own exceptions name a type or a routine in English
    // ("std::bad_alloc", "basic_string::_M_create"): a user reads what
    // happened instead, the name going to the details.
    if (isOutOfMemory(e))
        return QStringLiteral("Не хватает памяти.");
    return QStringLiteral("Внутренняя ошибка программы.");
}

QString exceptionDetails(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const Exception*>(&e))
        return own->details();
    return QString::fromUtf8(e.what());
}


} // namespace os
