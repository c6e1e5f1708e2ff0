#pragma once

// Readable failures: Qt's texts, dates and values as gtest prints them,
// and the text of a call's failure.

#include "platform/os/Exceptions.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QDate& d, std::ostream* os)
{
    *os << d.toString(Qt::ISODate).toStdString();
}

inline void PrintTo(const QVariant& v, std::ostream* os)
{
    *os << (v.isValid() ? v.typeName() : "invalid") << '(' << v.toString().toStdString() << ')';
}

// The error text of a call, empty when it throws none.
template <typename F> QString errorOf(F&& f)
{
    try {
        f();
    } catch (const os::Exception& e) {
        return e.message();
    }
    return QString();
}
