/*
 * Checks the text helpers of the attempt screen case by case: how blanks are stripped or
 * collapsed, and how a duration becomes Russian words.
 */
#include "testing/client/attempt/SelTestText.h"

#include <gtest/gtest.h>

TEST(SelTestText, Blanks)
{
    // Only spaces go, even between letters; the tab and the line break stay.
    EXPECT_EQ(RemoveBlanks(QStringLiteral(" a b\tc\r\nd ")), QStringLiteral("ab\tc\r\nd"));
    EXPECT_EQ(CollapseBlanks(QStringLiteral("\t  two   words \r\n")), QStringLiteral("two words"));
    EXPECT_EQ(CollapseBlanks(QStringLiteral("a\t\tb")), QStringLiteral("a\t\tb")); // only blanks are collapsed
    EXPECT_EQ(CollapseBlanks(QStringLiteral("    ")), QString());
}

TEST(SelTestText, DurationToText)
{
    // Zero hours or minutes are left out and seconds dropped, so 0:00:59 gives an empty text.
    // Endings follow the last digit except in the teens: 21 час, but 11 часов.
    const struct
    {
        QTime time;
        const char* text;
    } cases[] = {
        {QTime(1, 30), "1 час 30 минут"},   {QTime(2, 21), "2 часа 21 минута"}, {QTime(0, 45), "45 минут"},
        {QTime(11, 0), "11 часов"},         {QTime(0, 0, 59), ""},              {QTime(21, 14), "21 час 14 минут"},
        {QTime(12, 2), "12 часов 2 минуты"}, {QTime(4, 11), "4 часа 11 минут"},  {QTime(5, 51), "5 часов 51 минута"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DurationToText(c.time), QString::fromUtf8(c.text)) << c.text;
}
