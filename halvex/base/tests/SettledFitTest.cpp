// The height of a fit that follows its widget's width, settled when it
// flips the pane's scroll bar in and out.

#include "halvex/base/SettledFit.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using velmor::TSettledFit;

namespace {

struct Case
{
    const char* name;
    std::vector<std::pair<int, int>> fits; // width, height found
    std::vector<int> given;                // the heights given
};

TEST(SettledFitTest, KeepsTheTallerHeightOnlyWhenTheBarFlipsByItself)
{
    const Case cases[] = {
        // The narrower width (with the bar) fitted shorter than the wider:
        // the bar would go and come again; the taller height keeps it.
        {"flip", {{419, 178}, {433, 189}, {419, 178}, {433, 189}, {419, 178}}, {178, 189, 189, 189, 189}},
        // The user going back and forth, narrower is taller: each width its own.
        {"back and forth", {{419, 189}, {433, 178}, {419, 189}, {433, 178}}, {189, 178, 189, 178}},
        // A third width ends a kept height.
        {"new width", {{419, 178}, {433, 189}, {419, 178}, {500, 150}, {419, 178}}, {178, 189, 189, 150, 178}},
        // The same width again (a row changed without a refill) is no flip.
        {"same width", {{419, 178}, {419, 189}, {419, 178}}, {178, 189, 178}},
    };
    for (const Case& c : cases) {
        TSettledFit fit;
        std::vector<int> given;
        for (const auto& [width, height] : c.fits)
            given.push_back(fit.Settle(width, height));
        EXPECT_EQ(given, c.given) << c.name;
    }
}

TEST(SettledFitTest, ARefillForgetsTheFlip)
{
    TSettledFit fit;
    fit.Settle(419, 178);
    fit.Settle(433, 189);
    EXPECT_EQ(fit.Settle(419, 178), 189);
    fit.Forget();
    EXPECT_EQ(fit.Settle(419, 150), 150);
    EXPECT_EQ(fit.Settle(433, 160), 160);
}

} // namespace
