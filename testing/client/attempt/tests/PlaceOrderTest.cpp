// The places of answer rows: stored order, the spare rows of kind S, and
// the shuffle from the process's random source.

#include "testing/client/tests/ScriptedRandom.h"
#include "testing/client/attempt/PlaceOrder.h"

#include <gtest/gtest.h>

TEST(PlaceOrder, WithoutShuffle)
{
    const struct
    {
        const char* name;
        QList<bool> empty;
        bool kindA, kindS;
        QList<int> places;
    } cases[] = {
        {"kind A, every row", {false, false, false, false}, true, false, {1, 2, 3, 4}},
        {"kind A keeps a row without text", {false, true, false}, true, false, {1, 2, 3}},
        {"kind M leaves an empty row out", {false, false, true}, false, false, {1, 2, 0}},
        {"kind S, empty last relation at the last place", {false, false, false, true}, false, true, {1, 2, 3, 4}},
        {"kind S, two empty last rows, the last free place first", {false, false, true, true}, false, true, {1, 2, 4, 3}},
        {"no rows", {}, true, false, {}},
    };
    for (const auto& c : cases) {
        ScriptedRandom none({});
        const TPlaceOrder order = ComputePlaceOrder(c.empty, c.kindA, c.kindS, false, randomSource());
        EXPECT_EQ(order.ToList(static_cast<int>(c.empty.size())), c.places) << c.name;
    }
}

TEST(PlaceOrder, ShuffleDrawsEachRowOnce)
{
    // Draws of Num - 1; a row drawn again is drawn anew.
    ScriptedRandom random({}, {2, 2, 0, 3, 0, 1});
    const TPlaceOrder order = ComputePlaceOrder({false, false, false, false}, true, false, true, randomSource());
    EXPECT_EQ(order.ToList(4), (QList<int>{3, 1, 4, 2}));
}

TEST(PlaceOrder, ShuffleOfKindSKeepsTheSpareRowLast)
{
    // Row 4 has no relation: it keeps place 4, the draw fills places 1..3.
    ScriptedRandom random({}, {3, 1, 0, 2});
    const TPlaceOrder order = ComputePlaceOrder({false, false, false, true}, false, true, true, randomSource());
    EXPECT_EQ(order.ToList(4), (QList<int>{2, 1, 3, 4}));
}

TEST(PlaceOrder, ShuffleOfOnePlaceDrawsNothing)
{
    ScriptedRandom none({});
    EXPECT_EQ(ComputePlaceOrder({false}, true, false, true, randomSource()).ToList(1), QList<int>{1});
    EXPECT_EQ(ComputePlaceOrder({false, true}, false, true, true, randomSource()).ToList(2), (QList<int>{1, 2}));
}
