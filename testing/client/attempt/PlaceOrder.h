#pragma once

// Which answer row a question shows at each place of its variant and
// relation tables: in stored order, or drawn from the process's random
// source. A question has at most 9 answer rows.

#include <QList>

#include <array>

class TRandomSource;

// Entry p (1..9) is the Num of the row shown at place p; 0 for a place not used.
class TPlaceOrder
{
public:
    static constexpr int kMaxPlaces = 9;

    int& operator[](int Place) { return m_nums.at(static_cast<size_t>(Place - 1)); }
    int operator[](int Place) const { return m_nums.at(static_cast<size_t>(Place - 1)); }
    bool operator==(const TPlaceOrder&) const = default;
    void Clear() { m_nums.fill(0); }
    QList<int> ToList(int Count) const;

private:
    std::array<int, kMaxPlaces> m_nums{};
};

// Empty[k - 1] tells whether the stream of row k has no bytes. Kind S puts
// the rows with an empty stream at the last free places; a shuffle draws the
// other places from Random, else they follow the stored order (kind A gives
// every row a place, the others only rows with text).
TPlaceOrder ComputePlaceOrder(const QList<bool>& Empty, bool KindA, bool KindS, bool Shuffle, TRandomSource& Random);
