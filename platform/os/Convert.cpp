/*
 * Reads integers from text within 32-bit limits and words byte counts in Russian. Parsing gives an
 * empty optional for text it does not accept, which strToIntDef() turns into the caller's default.
 * Sizes go up in steps of 1024, and the second sizeText() adds the exact count where rounding
 * would hide a difference.
 */
#include "Convert.h"

#include <QLocale>

namespace os {

std::optional<int> tryStrToInt(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    bool hex = false;
    if (i < n && text[i] == QLatin1Char('$')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == QLatin1Char('0')
               && (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    } else if (i < n && (text[i] == QLatin1Char('x') || text[i] == QLatin1Char('X'))) {
        hex = true;
        ++i;
    }
    // A sign or a prefix with nothing after it, such as "-" or "$", is no number.
    if (i >= n)
        return std::nullopt;

    quint64 value = 0;
    // A negative decimal may reach one further, to -2147483648. The limit is tested after each
    // digit, so the 64-bit value cannot overflow.
    const quint64 limit = hex ? 0xFFFFFFFFull : (negative ? 2147483648ull : 2147483647ull);
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * (hex ? 16 : 10) + digit;
        if (value > limit)
            return std::nullopt;
    }
    // Hexadecimal is taken as a 32-bit pattern before the sign is applied, so "-$FFFFFFFF" gives
    // 1. Negating in 64 bits keeps "-$80000000" from overflowing.
    qint64 result = hex ? static_cast<qint64>(static_cast<qint32>(static_cast<quint32>(value)))
                        : static_cast<qint64>(value);
    if (negative)
        result = -result;
    return static_cast<int>(static_cast<qint32>(result));
}

int strToIntDef(QStringView text, int def)
{
    return tryStrToInt(text).value_or(def);
}

QString sizeText(qint64 bytes)
{
    constexpr qint64 kK = 1024;
    if (bytes < kK)
        return QStringLiteral("%1 байт").arg(bytes);
    const auto in = [bytes](qint64 unit, const char* name) {
        // 1536 bytes read "1,5 КБ"; 2048 give "2,0", which is cut to "2 КБ".
        QString number = QLocale(QLocale::Russian).toString(double(bytes) / double(unit), 'f', 1);
        if (number.endsWith(QLatin1String(",0")))
            number.chop(2);
        return number + u' ' + QString::fromUtf8(name);
    };
    if (bytes < kK * kK)
        return in(kK, "КБ");
    if (bytes < kK * kK * kK)
        return in(kK * kK, "МБ");
    return in(kK * kK * kK, "ГБ");
}

QString sizeText(qint64 bytes, qint64 against)
{
    const QString text = sizeText(bytes);
    // Below 1024 the text already states the bytes exactly.
    if (bytes == against || bytes < 1024 || text != sizeText(against))
        return text;
    return QStringLiteral("%1 (%2 байт)").arg(text, QLocale(QLocale::Russian).toString(bytes));
}

} // namespace os
