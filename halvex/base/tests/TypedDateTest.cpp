#include "halvex/base/TypedDate.h"

#include <gtest/gtest.h>

using namespace velmor;

// Why a text is no date, said of the text itself: an impossible day is no
// date (not "no date at all"), with the month's days; an empty box is not
// filled; a date before the first day says the first day.
TEST(DateRefusalText, SaysWhatIsWrongWithTheText)
{
    const QString box = QStringLiteral("Дата начала");
    EXPECT_EQ(DateRefusalText(box, QStringLiteral("31.02.2027")),
              QStringLiteral("\"31.02.2027\" не является датой для поля \"Дата начала\": такого дня нет, в феврале "
                             "2027 года 28 дней. Введите дату в виде ДД.ММ.ГГГГ."));
    EXPECT_TRUE(DateRefusalText(box, QStringLiteral("29022024")).isEmpty());
    EXPECT_TRUE(DateRefusalText(box, QStringLiteral("31042025")).contains(QStringLiteral("в апреле 2025 года 30 дней")));
    EXPECT_TRUE(DateRefusalText(box, QStringLiteral("01.13.2025")).contains(QStringLiteral("месяца 13 нет")));
    EXPECT_EQ(DateRefusalText(box, QStringLiteral("01/09/2025")),
              QStringLiteral("\"01/09/2025\" не является датой для поля \"Дата начала\". Введите дату в виде "
                             "ДД.ММ.ГГГГ."));
    // Pasted text that would turn the line around is shown by its codes.
    EXPECT_EQ(DateRefusalText(box, QStringLiteral("01.09\u202E.2025")),
              QStringLiteral("\"01.09U+202E.2025\" не является датой для поля \"Дата начала\". Введите дату в виде "
                             "ДД.ММ.ГГГГ."));
    EXPECT_TRUE(DateRefusalText(box, QStringLiteral("  ")).startsWith(QStringLiteral("Поле \"Дата начала\" не заполнено.")));
    EXPECT_TRUE(DateRefusalText(box, QStringLiteral("31.12.1899")).contains(QStringLiteral("раньше 01.01.1900")));
    EXPECT_TRUE(DateRefusalText(box, QStringLiteral("01.09.2025 10:30")).isEmpty());
    // A year of two digits is no year of 2024, nor of 1924: it is said so.
    EXPECT_EQ(DateRefusalText(box, QStringLiteral("1.1.24")),
              QStringLiteral("\"1.1.24\" не является датой для поля \"Дата начала\": год пишется четырьмя цифрами. "
                             "Введите дату в виде ДД.ММ.ГГГГ."));
    EXPECT_TRUE(DateRefusalText(box, QStringLiteral("2024-01-01")).isEmpty());
}
