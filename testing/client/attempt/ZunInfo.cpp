/*
 * Sums a run's points per learning element in a short list searched from the front, and turns such
 * a sum into a whole percentage. The reference Get returns may dangle once a later Get appends
 * another element.
 */
#include "ZunInfo.h"

#include <cfenv>
#include <cmath>

int RoundHalfEven(double Value)
{
    // nearbyint follows the rounding mode, which is to nearest, ties to even,
    // unless someone changed it.
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(Value);
    std::fesetround(mode);
    return static_cast<int>(rounded);
}

int TZunInfo::Percent() const
{
    // The product is a double, so the halves reach the rounding: 1 point of 8 is 12.5 and gives
    // 12.
    return LevelSum == 0 ? 0 : RoundHalfEven(PointsSum * 100 / LevelSum);
}

TZunInfo& TZunInfoList::Get(int ZunID)
{
    for (TZunInfo& info : m_items)
        if (info.ZunID == ZunID)
            return info;
    TZunInfo info;
    info.ZunID = ZunID;
    m_items.append(info);
    return m_items.last();
}

const TZunInfo* TZunInfoList::Find(int ZunID) const
{
    for (const TZunInfo& info : m_items)
        if (info.ZunID == ZunID)
            return &info;
    return nullptr;
}
