// The edit masks over a table of masks and values.

#include "halvex/base/EditMask.h"

#include <gtest/gtest.h>

using namespace velmor;

TEST(EditMask, RegularExpressionsMatchTheWholeValue)
{
    const struct
    {
        const char* mask;
        const char* value;
        bool fits;
    } cases[] = {
        {"REXP:[0-9]{3}-[0-9]{3}-[0-9]{3} [0-9]{2}", "123-456-789 01", true},
        {"REXP:[0-9]{3}-[0-9]{3}-[0-9]{3} [0-9]{2}", "123-456-789 012", false}, // not only a part
        {"REXP:[0-9]{3}-[0-9]{3}-[0-9]{3} [0-9]{2}", "x123-456-789 01", false},
        {"REXPEX:[А-Я][а-я]+", "Иванов", true},
        {"REXPEX:[А-Я][а-я]+", "иванов", false},
        {"REXP:(", "(", false}, // an invalid expression fits nothing
        {"", "anything", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValueFitsEditMask(QString::fromUtf8(c.mask), QString::fromUtf8(c.value)), c.fits)
            << c.mask << " / " << c.value;
}

TEST(EditMask, StandardMasksFormatAndCompare)
{
    const struct
    {
        const char* mask;
        const char* value;
        const char* formatted;
    } cases[] = {
        // Required digits and kept literals.
        {"000-000;1;_", "123-456", "123-456"},
        {"000-000;1;_", "123456", "123-456"},
        {"000-000;1;_", "12-456", "12_-456"},
        {"000-000;1;_", "12a-456", "12_-456"},
        // Optional positions take nothing at the end, required ones blank.
        {"9999", "12", "12"},
        {"0000", "12", "12__"},
        {"0099", "12", "12"},
        {"99-99", "1 -12", "1 -12"},
        // Letters, letters or digits, any character, and case.
        {"LLL", "abc", "abc"},
        {"LLL", "ab1", "ab_"},
        {">LLL", "abc", "ABC"},
        {">L<ll", "aBC", "Abc"},
        {">L<>ll", "aBC", "ABC"},
        {"AAA", "a1b", "a1b"},
        {"CCC", "-.!", "-.!"},
        {"#99", "-12", "-12"},
        // Escaped literals and a literal blank.
        {"\\0\\L00", "0L12", "0L12"},
        {"\\0\\L00", "1L12", "0L1_"},
        {"00_00", "12 34", "12 34"},
        // Literals not kept: the formatted text adds them.
        {"000-000;0;_", "123456", "123-456"},
        // The blank character of the third section, and the separators.
        {"000;1;*", "1", "1**"},
        {"00/00/0000", "05.01.2024", "05.01.2024"},
        {"00:00", "10:20", "10:20"},
        // An escaped ";" is no section separator.
        {"0\\;0", "1;2", "1;2"},
    };
    for (const auto& c : cases) {
        const QString mask = QString::fromUtf8(c.mask), value = QString::fromUtf8(c.value);
        const QString formatted = FormatMaskText(mask, value);
        EXPECT_EQ(formatted, QString::fromUtf8(c.formatted)) << c.mask << " / " << c.value;
        EXPECT_EQ(ValueFitsEditMask(mask, value), formatted == value) << c.mask << " / " << c.value;
    }
}
