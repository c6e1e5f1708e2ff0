/*
 * Works out rounded numbers, colours and texts from the arguments alone; the functions keep no
 * state, so they can be called in any order.
 */
#include "RecordsRoutines.h"

#include "halvex/base/VelmorSysUtils.h"

#include <cmath>

namespace velmor {

double RoundHalfEven(double value)
{
    // nearbyint rounds in the current mode, which is to nearest, ties to even.
    return std::nearbyint(value);
}

qint64 RoundHalfEvenToInt(double value)
{
    return static_cast<qint64>(RoundHalfEven(value));
}

qint64 DarkenOddDay(qint64 color)
{
    constexpr qint64 kStep = 0x101010;
    // The colour 0x101010 itself stays. A borrow can cross the channels: 0x200000 becomes
    // 0x0FEFF0.
    return color > kStep ? color - kStep : color;
}

QString WeekDayCaption(const QDate& dayDate, const QString& serverCaption)
{
    // GetLongDayName counts from Sunday = 1; Qt's dayOfWeek from Monday = 1.
    QString weekday = GetLongDayName(dayDate.dayOfWeek() % 7 + 1);
    // An empty name has no first letter to index. The capital also matters for the comparison
    // below, which is case-sensitive.
    if (!weekday.isEmpty())
        weekday[0] = weekday[0].toUpper();
    QString caption = weekday + QStringLiteral(" - ") + DateToGenitiveText(dayDate, true);
    if (weekday != serverCaption)
        caption += QStringLiteral(" (перенос, ") + serverCaption.toLower() + QLatin1Char(')');
    return caption;
}

QString RateText(const QString& typed)
{
    QString text = typed;
    return text.replace(QLatin1Char(','), QLatin1Char('.'));
}

QString IdText(const QVariant& id)
{
    return QString::number(VarToInt64Def(id));
}

QString FormatResource(const QString& text, const QString& argument)
{
    QString result = text;
    // Only the first "%s" is replaced, and one inside the argument is left alone; a text without
    // it comes back unchanged.
    const int at = result.indexOf(QStringLiteral("%s"));
    if (at >= 0)
        result.replace(at, 2, argument);
    return result;
}

} // namespace velmor
