/*
 * Decides which answer row stands at which place, both counted from 1, either at random or in row
 * order.
 */
#include "PlaceOrder.h"

#include "QuestRandom.h"

QList<int> TPlaceOrder::ToList(int Count) const
{
    QList<int> result;
    for (int p = 1; p <= Count && p <= kMaxPlaces; ++p)
        result << (*this)[p];
    return result;
}

TPlaceOrder ComputePlaceOrder(const QList<bool>& Empty, bool KindA, bool KindS, bool Shuffle, TRandomSource& Random)
{
    TPlaceOrder order;
    const int n = static_cast<int>(qMin<qsizetype>(Empty.size(), TPlaceOrder::kMaxPlaces));
    std::array<bool, TPlaceOrder::kMaxPlaces + 1> used{};
    int free = n;
    // Empty rows take numbers from the top: with only the third of three empty, order[3] is 3 and
    // free drops to 2.
    if (KindS) {
        for (int k = 1; k <= n; ++k) {
            if (!Empty[k - 1])
                continue;
            order[k] = free;
            used[static_cast<size_t>(free)] = true;
            --free;
        }
    }
    if (Shuffle && free > 1) {
        for (int place = 1; place <= free; ++place) {
            int num;
            // Redraws until the number is unused; one is always left, as free counts exactly the
            // unused numbers.
            do
                num = Random.below(n) + 1;
            while (used[static_cast<size_t>(num)]);
            used[static_cast<size_t>(num)] = true;
            order[place] = num;
        }
        return order;
    }
    int next = 1;
    for (int k = 1; k <= n; ++k) {
        if (KindA || !Empty[k - 1])
            order[k] = next++;
    }
    return order;
}
