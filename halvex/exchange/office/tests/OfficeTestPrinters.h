#pragma once

// Readable failures: Qt's texts, dates and values as gtest prints them.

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
