/*
 * Checks how ReadCommaList splits a text: blanks separate items as commas do, an empty item
 * survives at the front or in the middle but not at the end, and quotes hold an item together.
 */
#include "testing/client/attempt/CommaList.h"

#include <gtest/gtest.h>

TEST(CommaList, Items)
{
    const struct
    {
        const char* text;
        QStringList items;
    } cases[] = {
        {"1,3", {"1", "3"}},
        {" 1 , 3", {"1", "3"}},
        {"1 2,3", {"1", "2", "3"}},
        {"1,,3", {"1", "", "3"}},
        {"1,3,", {"1", "3"}},
        {"1,3,  ", {"1", "3"}},
        {",2", {"", "2"}},
        {"\"a,b\",c", {"a,b", "c"}},
        {"\"say \"\"hi\"\"\", x", {"say \"hi\"", "x"}},
        {"", {}},
        {"   ", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadCommaList(QString::fromUtf8(c.text)), c.items) << c.text;
}
