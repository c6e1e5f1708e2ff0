/*
 * Checks the conversion between Windows-1251 bytes and Unicode text both ways, the question mark
 * for characters the code page lacks, and the upper-casing of single bytes.
 */
#include "platform/os/Cp1251.h"

#include <gtest/gtest.h>

TEST(Cp1251, AllByteValuesRoundTrip)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(static_cast<char>(i));
    const QString text = os::fromCp1251(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(os::toCp1251(text), all);
}

TEST(Cp1251, KnownLetters)
{
    EXPECT_EQ(os::fromCp1251("\xC0\xFF\xA8\xB8\xB9"), QStringLiteral("АяЁё№"));
    EXPECT_EQ(os::toCp1251(u"Привет"), QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2"));
}

TEST(Cp1251, UnmappableCharactersShowAsQuestionMarks)
{
    EXPECT_EQ(os::toCp1251(u"a\u4E2Db"), QByteArray("a?b"));
    EXPECT_FALSE(os::isCp1251Encodable(u"\u4E2D"));
    EXPECT_TRUE(os::isCp1251Encodable(u"ёЁ"));
}

TEST(Cp1251, UpperCase)
{
    EXPECT_EQ(os::cp1251Upper('a'), 'A');
    EXPECT_EQ(os::cp1251Upper(0xE0), 0xC0); // а -> А
    EXPECT_EQ(os::cp1251Upper(0xB8), 0xA8); // ё -> Ё
    EXPECT_EQ(os::cp1251Upper('1'), '1');
}
