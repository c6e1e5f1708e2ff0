#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace os {

// Windows-1251, the code page of the suite's databases, files and ciphers.
// Every one of the 256 byte values has a character (0x98, which Windows leaves
// undefined, maps to U+0098), so bytes -> text -> bytes is lossless.
QString fromCp1251(QByteArrayView bytes);
QChar cp1251ToChar(unsigned char byte);

// Characters outside the code page become '?', so a loss shows instead of
// vanishing silently.
QByteArray toCp1251(QStringView text);
// The byte of a character, or -1 when the code page has none.
int charToCp1251(QChar ch);
bool isCp1251Encodable(QStringView text);

// Code page 866, the DOS Cyrillic one, in which older zip programs name the
// entries of their archives.
QString fromCp866(QByteArrayView bytes);

// Upper case of a CP1251 byte as Windows' AnsiUpperCase does it (Cyrillic included).
unsigned char cp1251Upper(unsigned char byte);

} // namespace os
