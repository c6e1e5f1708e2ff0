#pragma once

#include <QByteArray>

namespace officetest {

// The header of a compound file of 512-byte sectors whose allocation table
// is sector 0 and whose directory starts at sector 1: the file must go on
// for two sectors after it.
inline QByteArray compoundHeader()
{
    QByteArray header(512, '\0');
    header.replace(0, 8, QByteArray::fromHex("d0cf11e0a1b11ae1"));
    const auto put = [&](int at, quint32 value, int size) {
        for (int i = 0; i < size; ++i)
            header[at + i] = char(value >> (8 * i) & 0xFF);
    };
    put(0x18, 0x3E, 2);
    put(0x1A, 3, 2);
    put(0x1C, 0xFFFE, 2);
    put(0x1E, 9, 2);
    put(0x20, 6, 2);
    put(0x2C, 1, 4);
    put(0x30, 1, 4);
    put(0x44, 0xFFFFFFFE, 4);
    put(0x4C, 0, 4);
    for (int i = 1; i < 109; ++i)
        put(0x4C + 4 * i, 0xFFFFFFFF, 4);
    return header;
}

} // namespace officetest
