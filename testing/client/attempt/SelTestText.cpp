/*
 * Normalises blanks in answers for comparison and words a time of day in Russian; each function
 * returns a new string and keeps no state.
 */
#include "SelTestText.h"

namespace {

bool isControlOrBlank(QChar c)
{
    return c.unicode() <= 32;
}

// The number with its word in the form the number takes, or empty for 0.
QString countPart(int n, const char* one, const char* few, const char* many)
{
    if (n == 0)
        return {};
    const char* word = many;
    // 11 to 19 keep the "many" form despite their last digit: 11 минут, but 21 минута and 22
    // минуты.
    if (n < 10 || n > 19) {
        if (n % 10 == 1)
            word = one;
        else if (n % 10 >= 2 && n % 10 <= 4)
            word = few;
    }
    return QString::number(n) + u' ' + QString::fromUtf8(word);
}

} // namespace

QString RemoveBlanks(const QString& Text)
{
    QString result = Text;
    result.remove(u' ');
    return result;
}

QString CollapseBlanks(const QString& Text)
{
    qsizetype begin = 0;
    qsizetype end = Text.size();
    while (begin < end && isControlOrBlank(Text[begin]))
        ++begin;
    while (end > begin && isControlOrBlank(Text[end - 1]))
        --end;
    QString result;
    result.reserve(end - begin);
    for (qsizetype i = begin; i < end; ++i) {
        // Looking at the result's last character keeps the first blank of a run; a tab between two
        // blanks separates them, so both stay.
        if (Text[i] == u' ' && result.endsWith(u' '))
            continue;
        result += Text[i];
    }
    return result;
}

QString DurationToText(const QTime& Duration)
{
    if (!Duration.isValid())
        return {};
    const QString hours = countPart(Duration.hour(), "час", "часа", "часов");
    const QString minutes = countPart(Duration.minute(), "минута", "минуты", "минут");
    // Trimming drops the joining blank when either part is empty, as in 0:45.
    return (hours + u' ' + minutes).trimmed();
}
