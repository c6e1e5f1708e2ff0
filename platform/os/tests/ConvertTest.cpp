/*
 * Runs os::strToIntDef over a table of texts with the default -777, which stands for a refusal.
 */
#include "platform/os/Convert.h"

#include <QString>

#include <gtest/gtest.h>

TEST(Convert, StrToIntDefReadsIntegersAsWindowsProgramsDo)
{
    struct Case
    {
        const char* text;
        int expected; // -777 = not a number
    };
    // $FFFFFFFF fills all 32 bits and reads as -1, while the decimal 2147483648 is refused.
    // Leading spaces pass, trailing ones do not.
    const Case cases[] = {
        {"12", 12},          {"  12", 12},        {"+7", 7},
        {"-5", -5},          {"$1F", 31},         {"0x1f", 31},
        {"x10", 16},         {"$FFFFFFFF", -1},   {"-2147483648", -2147483647 - 1},
        {"2147483647", 2147483647},
        {"2147483648", -777}, {"12a", -777},      {"12 ", -777},
        {"", -777},          {"   ", -777},       {"$", -777},
        {"1.5", -777},       {"--1", -777},
    };
    for (const Case& c : cases)
        EXPECT_EQ(os::strToIntDef(QString::fromLatin1(c.text), -777), c.expected) << c.text;
}
