// The toolkit's pure rules: the dialogs' date reading, rounding, the
// timetable's colours and day captions, the texts written into records; the
// error box's text for an error of no known kind.

#include "RecordsTestSupport.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/records/RecordDialog.h"
#include "halvex/records/RecordsRoutines.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QLocale>

using namespace velmor;

TEST(RecordsRoutines, TheDialogsReadOnlyWholeDatesFromTheFloorOn)
{
    const QDate floor(1900, 1, 1);
    const struct
    {
        const char* text;
        bool withFloor;
        QDate expected;
    } cases[] = {
        {"", true, {}},
        {"1", true, {}},
        {"12.0", true, {}},
        {"12.03.", true, {}},
        {"12.03.20", true, {}}, // half-typed year
        {"1.3.2008", true, QDate(2008, 3, 1)}, // day and month of one digit, as every date box takes them
        {"12.03.2008", true, QDate(2008, 3, 12)},
        {" 12.03.2008 ", true, QDate(2008, 3, 12)},
        {"29.02.2008", true, QDate(2008, 2, 29)},
        {"29.02.2007", true, {}},
        {"32.01.2008", true, {}},
        {"01.01.1900", true, QDate(1900, 1, 1)},
        {"31.12.1899", true, {}},
        {"31.12.1899", false, {}}, // no date box takes a year before 1900
        {"01.09.0025", false, {}},
        {"01.09.2025 10:30", true, QDate(2025, 9, 1)}, // the time of a date and time is left aside
        {"12-03-2008", true, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NullableDateEdit::readStrictDate(QString::fromUtf8(c.text),
                                                   c.withFloor ? floor : QDate()),
                  c.expected)
            << c.text;
}

TEST(RecordsRoutines, RoundsHalfToEven)
{
    const std::pair<double, qint64> cases[] = {{2.5, 2}, {3.5, 4}, {7.5, 8}, {8.5, 8}, {-2.5, -2},
                                               {2.4, 2}, {2.6, 3}, {0.5, 0}, {1.5, 2}};
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(RoundHalfEvenToInt(value), expected) << value;
}

TEST(RecordsRoutines, OddDaysLoseTheStepFromTheWholeNumber)
{
    const std::pair<qint64, qint64> cases[] = {
        {0xFFFFFF, 0xEFEFEF},
        {0x101011, 0x000001},
        {0x101010, 0x101010}, // not above the step: kept
        {0x000000, 0x000000},
        // Not channel by channel: the borrow runs through the channels.
        {0x200000, 0x0FEFF0},
        {0xC0D0E0, 0xB0C0D0},
    };
    for (const auto& [color, expected] : cases)
        EXPECT_EQ(DarkenOddDay(color), expected) << std::hex << color;
    // The painter's colours are BGR integers.
    EXPECT_EQ(ColorFromBGR(DarkenOddDay(0xFFFFFF)), QColor(0xEF, 0xEF, 0xEF));
    EXPECT_EQ(ColorFromBGR(0x4763FF), QColor(255, 99, 71));
}

TEST(RecordsRoutines, WeekDayCaptionNamesAMovedDay)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_EQ(WeekDayCaption(QDate(2008, 9, 6), QStringLiteral("Понедельник")),
              QStringLiteral("Суббота - 6 сентября 2008 (перенос, понедельник)"));
    EXPECT_EQ(WeekDayCaption(QDate(2008, 9, 6), QStringLiteral("Суббота")),
              QStringLiteral("Суббота - 6 сентября 2008"));
    EXPECT_EQ(WeekDayCaption(QDate(2009, 3, 1), QStringLiteral("Воскресенье")),
              QStringLiteral("Воскресенье - 1 марта 2009"));
    QLocale::setDefault(before);
}

TEST(RecordsRoutines, TextsWrittenIntoRecords)
{
    EXPECT_EQ(RateText(QStringLiteral("1,25")), QStringLiteral("1.25"));
    EXPECT_EQ(RateText(QStringLiteral("0.5")), QStringLiteral("0.5"));
    // Ids pasted into query texts are integers whatever the value held.
    EXPECT_EQ(IdText(QVariant(qlonglong(4294967310))), QStringLiteral("4294967310"));
    EXPECT_EQ(IdText(QStringLiteral("12) OR (1=1")), QStringLiteral("12"));
    EXPECT_EQ(IdText(QVariant()), QStringLiteral("0"));
    EXPECT_EQ(FormatResource(QStringLiteral("Увольнение - %s"), QStringLiteral("Соколова")),
              QStringLiteral("Увольнение - Соколова"));
}

// On the host, whose resources give the error box its caption.
class RecordDialogErrors : public recordstest::RecordsOnFixture
{
};

TEST_F(RecordDialogErrors, AnErrorOfNoKnownKindIsShownInRussian)
{
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Неизвестная ошибка"));
    ShowDialogError(nullptr, std::make_exception_ptr(42));
    EXPECT_TRUE(prompts.allAnswered());
}
