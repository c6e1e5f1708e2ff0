// The input side of the edit masks: the kinds read from EDIT_MASK, what a
// field lets the user type, and the values it gives back.

#include "halvex/exchange/editors/InputMask.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

using velmor::InputMask;

namespace {

// The field's value after the keys were typed into it.
QString typed(const InputMask& input, const QString& keys, QString* shown = nullptr)
{
    QLineEdit edit;
    input.applyTo(edit);
    QTest::keyClicks(&edit, keys);
    if (shown)
        *shown = edit.displayText();
    return input.value(edit);
}

} // namespace

TEST(InputMask, PrefixesDecideTheKind)
{
    struct Case
    {
        QString editMask;
        InputMask::Kind kind;
        QString mask;
    };
    const Case cases[] = {
        {"REXP:\\d{2}", InputMask::Kind::RegExpr, "\\d{2}"},
        {"REXPEX:\\d{2}", InputMask::Kind::RegExprEx, "\\d{2}"},
        {"!99.99.9999;1;?", InputMask::Kind::Standard, "!99.99.9999;1;?"},
        {"rexp:\\d", InputMask::Kind::Standard, "rexp:\\d"},
        {"", InputMask::Kind::None, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.editMask.toStdString());
        const InputMask input = InputMask::FromEditMask(c.editMask);
        EXPECT_EQ(input.kind(), c.kind);
        EXPECT_EQ(input.mask(), c.mask);
    }
}

TEST(InputMask, ARegularExpressionLetsInPrefixesAndJudgesTheWholeValue)
{
    for (const QString& prefix : {QStringLiteral("REXP:"), QStringLiteral("REXPEX:")}) {
        SCOPED_TRACE(prefix.toStdString());
        const InputMask input = InputMask::FromEditMask(prefix + QStringLiteral("\\d{2}-[A-Z]{2}"));
        // What can still become a match is let in; the rest is refused as typed.
        EXPECT_EQ(typed(input, QStringLiteral("12-B")), QStringLiteral("12-B"));
        EXPECT_EQ(typed(input, QStringLiteral("1x2-BCD")), QStringLiteral("12-BC"));
        EXPECT_FALSE(input.accepts(QStringLiteral("12-B")));
        EXPECT_TRUE(input.accepts(QStringLiteral("12-BC")));
        EXPECT_FALSE(input.accepts(QStringLiteral("x12-BC")));
    }
    EXPECT_TRUE(InputMask().accepts(QStringLiteral("anything")));
}

TEST(InputMask, TheStandardMaskGivesOpenPositionsBackAsBlanks)
{
    struct Case
    {
        QString editMask;
        QString keys;
        QString value;
        QString shown;
        bool accepted;
    };
    const Case cases[] = {
        // Literals kept, "?" shown for the open positions, blanks in the value.
        {"!99.99.9999;1;?", "", "  .  .    ", "??.??.????", true},
        {"!99.99.9999;1;?", "1203", "12.03.    ", "12.03.????", true},
        {"!99.99.9999;1;?", "12032024", "12.03.2024", "12.03.2024", true},
        // Literals left out of the value; a required position left open fails.
        {"00-00;0;_", "12", "12  ", "12-__", false},
        {"00-00;0;_", "1234", "1234", "12-34", true},
        // Letters only where letters go, upper-cased after ">".
        {">LL 000;1;_", "ab1", "AB 1  ", "AB 1__", false},
        {">LL 000;1;_", "ab123", "AB 123", "AB 123", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.editMask + QStringLiteral(" / ") + c.keys).toStdString());
        const InputMask input = InputMask::FromEditMask(c.editMask);
        QString shown;
        EXPECT_EQ(typed(input, c.keys, &shown), c.value);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(input.accepts(c.value), c.accepted);
    }
}

TEST(InputMask, AStoredValueLandsInThePositions)
{
    QLineEdit edit;
    const InputMask withoutLiterals = InputMask::FromEditMask(QStringLiteral("00-00;0;_"));
    withoutLiterals.applyTo(edit);
    withoutLiterals.setValue(edit, QStringLiteral("1234"));
    EXPECT_EQ(edit.displayText(), QStringLiteral("12-34"));
    EXPECT_EQ(withoutLiterals.value(edit), QStringLiteral("1234"));

    const InputMask date = InputMask::FromEditMask(QStringLiteral("!99.99.9999;1;?"));
    date.applyTo(edit);
    date.setValue(edit, QStringLiteral("  .05.2020"));
    EXPECT_EQ(edit.displayText(), QStringLiteral("??.05.2020"));
    EXPECT_EQ(date.value(edit), QStringLiteral("  .05.2020"));

    // Another mask on the same field replaces the first.
    const InputMask digits = InputMask::FromEditMask(QStringLiteral("REXP:\\d*"));
    digits.applyTo(edit);
    EXPECT_TRUE(edit.inputMask().isEmpty());
    edit.clear();
    QTest::keyClicks(&edit, QStringLiteral("1a2"));
    EXPECT_EQ(digits.value(edit), QStringLiteral("12"));
}
