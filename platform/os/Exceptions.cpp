#include "Exceptions.h"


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

QString exceptionMessage(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const Exception*>(&e))
        return own->userMessage();
    return QString::fromUtf8(e.what());
}

QString exceptionDetails(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const Exception*>(&e))
        return own->details();
    return {};
}


} // namespace os
