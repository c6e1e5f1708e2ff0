/*
 * Converts between Windows-1251 bytes and UTF-16 through one table for the upper 128 bytes; the
 * lower 128 are the same in both. Going back, Cyrillic letters use a reverse table and other
 * characters a search of the same forward table, so both directions follow from kHigh alone.
 */
#include "Cp1251.h"

#include <array>

namespace os {
namespace {

// Indexed by byte minus 0x80: entry 0x40 is U+0410, the character of byte 0xC0. The values must
// stay distinct, or two bytes would share a character and not convert back.
constexpr std::array<char16_t, 128> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Reverse table for U+0400..U+04FF (the Cyrillic block), built once.
struct Reverse
{
    // 0 means that the code page lacks the character; real entries start at 0x80, so the two
    // cannot be confused.
    std::array<unsigned char, 256> cyrillic{};
    Reverse()
    {
        for (int i = 0; i < 128; ++i) {
            const char16_t c = kHigh[i];
            if (c >= 0x0400 && c < 0x0500)
                cyrillic[c - 0x0400] = static_cast<unsigned char>(0x80 + i);
        }
    }
};

const Reverse& reverse()
{
    static const Reverse r;
    return r;
}

} // namespace

QChar cp1251ToChar(unsigned char byte)
{
    return byte < 0x80 ? QChar(byte) : QChar(kHigh[byte - 0x80]);
}

QString fromCp1251(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        d[i] = cp1251ToChar(static_cast<unsigned char>(bytes[i]));
    return out;
}

int charToCp1251(QChar ch)
{
    const char16_t u = ch.unicode();
    if (u < 0x80)
        return u;
    if (u >= 0x0400 && u < 0x0500) {
        const unsigned char b = reverse().cyrillic[u - 0x0400];
        return b ? b : -1;
    }
    // Signs outside the Cyrillic block are few enough to search for: U+2116 stands at index 57 and
    // gives 0xB9.
    for (int i = 0; i < 128; ++i)
        if (kHigh[i] == u)
            return 0x80 + i;
    return -1;
}

QByteArray toCp1251(QStringView text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    char* d = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = charToCp1251(text[i]);
        d[i] = static_cast<char>(b < 0 ? '?' : b);
    }
    return out;
}

bool isCp1251Encodable(QStringView text)
{
    for (QChar c : text)
        if (charToCp1251(c) < 0)
            return false;
    return true;
}

unsigned char cp1251Upper(unsigned char byte)
{
    if (byte >= 'a' && byte <= 'z')
        return byte - 32;
    // 0xE0 to 0xFF are the letters а to я, with their capitals 32 below: 0xE0 becomes 0xC0.
    if (byte >= 0xE0)
        return byte - 32;
    // The remaining letters have no fixed distance and go through Unicode: ё, 0xB8, becomes 0xA8.
    // A byte whose capital is not in the code page stays as it is, as 0xB5 does.
    const QChar up = cp1251ToChar(byte).toUpper();
    const int b = charToCp1251(up);
    return b < 0 ? byte : static_cast<unsigned char>(b);
}

} // namespace os
