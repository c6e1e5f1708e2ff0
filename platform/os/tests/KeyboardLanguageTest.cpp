/*
 * Checks which language an XKB symbols string gives for a group number, and that the language
 * provider can be replaced by a test's own object and dropped again.
 */
#include "platform/os/KeyboardLanguage.h"

#include <gtest/gtest.h>

TEST(KeyboardLanguage, XkbGroupLayoutToLanguage)
{
    struct Case
    {
        const char* symbols;
        // Counts from zero, while the suffixes in the symbols count from one: group 1 of
        // "pc+us+ru:2" is the part marked ":2", hence "ru". A group without a layout gives an
        // empty string.
        int group;
        const char* language;
    } cases[] = {
        {"pc+us+ru:2+inet(evdev)+group(alt_shift_toggle)", 0, "en"},
        {"pc+us+ru:2+inet(evdev)+group(alt_shift_toggle)", 1, "ru"},
        {"pc+gb+ru:2+inet(evdev)", 0, "en"},
        {"pc+ru+us:2+inet(evdev)", 0, "ru"},
        {"pc+us+ua:2+by:3+inet(evdev)", 2, "be"},
        {"pc+us+ua:2+by:3+inet(evdev)", 1, "uk"},
        {"pc+de(nodeadkeys)+inet(evdev)", 0, "de"},
        {"pc+us+inet(evdev)", 1, ""},
        {"", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(os::xkbGroupLanguage(QString::fromLatin1(c.symbols), c.group), QString::fromLatin1(c.language))
            << c.symbols << " group " << c.group;
}

TEST(KeyboardLanguage, ProviderCanBeReplaced)
{
    struct Fixed : os::KeyboardLanguage
    {
        QString language() override { return QStringLiteral("ru"); }
    } fixed;
    os::setKeyboardLanguage(&fixed);
    EXPECT_EQ(os::keyboardLanguage().language(), QStringLiteral("ru"));
    // The provider lives on this test's stack, so it must be dropped before the test returns.
    os::setKeyboardLanguage(nullptr);
    EXPECT_NE(&os::keyboardLanguage(), &fixed);
}
