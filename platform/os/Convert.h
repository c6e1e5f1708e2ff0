#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace os {

// Integer text as the Windows programs read it (Delphi's StrToInt): leading
// blanks, an optional sign, decimal digits or hexadecimal after "$", "0x" or
// "x"; nothing may follow. Decimal must fit 32 bits; hexadecimal may use all
// 32 bits ("$FFFFFFFF" is -1).
std::optional<int> tryStrToInt(QStringView text);
int strToIntDef(QStringView text, int def);

// A size in words: "640 байт", "12 КБ", "496 МБ", "2,5 ГБ".
QString sizeText(qint64 bytes);
// The same, said so that it reads apart from the size it is set against
// (a file's size against its bound): when the two round to one text, the
// bytes follow exactly, "256 МБ (268 435 457 байт)".
QString sizeText(qint64 bytes, qint64 against);

} // namespace os
