#pragma once

// Text as the course editors' rich text holds it: Windows-1251 bytes, those
// above 127 as \'hh escapes.

#include "platform/os/Cp1251.h"

#include <QByteArray>
#include <QString>

inline QByteArray rtfEscaped(const QString &text)
{
    QByteArray out;
    for (const char c : os::toCp1251(text)) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out += c;
        } else {
            static const char hex[] = "0123456789abcdef";
            out += "\\'";
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}
