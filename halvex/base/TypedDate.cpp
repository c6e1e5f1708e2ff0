#include "TypedDate.h"

#include "platform/os/VisibleText.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>

namespace velmor {

namespace {

// One field of a date format: how many digits it takes at most.
struct FormatField
{
    QChar letter; // 'd', 'M' or 'y'
    int width = 0;
    QChar separator; // the literal after it (none after the last field)
};

// The format as digit fields and the separators between them; empty when the
// format holds anything else (names of months or days, quoted text).
QList<FormatField> formatFields(const QString& format)
{
    QList<FormatField> fields;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format[i];
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        if (c == u'd' || c == u'M') {
            if (run > 2)
                return {};
            fields.append(FormatField{c, 2, {}});
        } else if (c == u'y') {
            if (run != 2 && run != 4)
                return {};
            fields.append(FormatField{c, int(run), {}});
        } else if (c.isLetterOrNumber() || c == u'\'' || run > 1 || fields.isEmpty()
                   || !fields.last().separator.isNull()) {
            return {};
        } else {
            fields.last().separator = c;
        }
        i += run;
    }
    if (fields.isEmpty() || !fields.last().separator.isNull())
        return {};
    return fields;
}

// The text without blanks around it and without a time after the date
// ("01.09.2025 10:30", "2025-09-01T10:30:00").
QString withoutTime(const QString& text)
{
    static const QRegularExpression time(QStringLiteral("^(\\S+?)(?:[ T]+\\d{1,2}:\\d{2}(?::\\d{2}(?:[.,]\\d+)?)?)$"));
    const QString trimmed = text.trimmed();
    const QRegularExpressionMatch m = time.match(trimmed);
    return m.hasMatch() ? m.captured(1) : trimmed;
}

} // namespace

std::optional<QString> LayOutDateText(const QString& text, const QString& format)
{
    const QList<FormatField> fields = formatFields(format);
    if (fields.isEmpty())
        return std::nullopt;
    const QString trimmed = withoutTime(text);
    // A pasted date in the interchange form.
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (iso.match(trimmed).hasMatch()) {
        if (const QDate d = QDate::fromString(trimmed, Qt::ISODate); d.isValid())
            return d.toString(format);
    }
    const auto isSeparator = [&](QChar c) {
        return std::any_of(fields.cbegin(), fields.cend(), [c](const FormatField& f) { return f.separator == c; });
    };
    QString out;
    qsizetype field = 0;
    int digits = 0;
    for (const QChar c : trimmed) {
        if (c.isDigit()) {
            // A full field goes on to the next one, its separator put in.
            if (digits == fields[field].width) {
                if (field + 1 >= fields.size())
                    return std::nullopt;
                out += fields[field].separator;
                ++field;
                digits = 0;
            }
            out += c;
            ++digits;
        } else if (isSeparator(c)) {
            // The separator the field put in already takes a typed one.
            if (digits == 0 && !out.isEmpty() && !out.back().isDigit())
                continue;
            if (digits == 0 || field + 1 >= fields.size())
                return std::nullopt;
            out += fields[field].separator;
            ++field;
            digits = 0;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

QDate ReadDateText(const QString& text, const QString& format, const QDate& floor)
{
    const QString trimmed = withoutTime(text);
    if (trimmed.isEmpty())
        return {};
    const QList<FormatField> fields = formatFields(format);
    QDate date;
    if (fields.isEmpty()) {
        date = QDate::fromString(trimmed, format);
    } else {
        int day = 0, month = 0, year = 0;
        qsizetype at = 0;
        for (qsizetype f = 0; f < fields.size(); ++f) {
            const FormatField& field = fields[f];
            qsizetype digits = 0;
            while (at + digits < trimmed.size() && trimmed[at + digits].isDigit())
                ++digits;
            // Day and month take one digit or two, a year all of its own.
            const bool fits = field.letter == u'y' ? digits == field.width : digits >= 1 && digits <= 2;
            if (!fits)
                return {};
            const int value = trimmed.mid(at, digits).toInt();
            at += digits;
            if (field.letter == u'd')
                day = value;
            else if (field.letter == u'M')
                month = value;
            else
                year = field.width == 2 ? 1900 + value : value;
            if (f + 1 < fields.size()) {
                if (at >= trimmed.size() || trimmed[at] != field.separator)
                    return {};
                ++at;
            }
        }
        if (at != trimmed.size())
            return {};
        date = QDate(year, month, day);
    }
    if (!date.isValid() || (floor.isValid() && date < floor))
        return {};
    return date;
}

QDate ReadTypedDate(const QString& text, const QString& format, const QDate& floor)
{
    const auto laid = LayOutDateText(text, format);
    return ReadDateText(laid ? *laid : text, format, floor);
}

QString DateRefusalText(const QString& caption, const QString& text)
{
    const QString trimmed = text.trimmed();
    const QString format = TypedDateFormat();
    const QString laid = LayOutDateText(trimmed, format).value_or(trimmed);
    if (trimmed.isEmpty())
        return QStringLiteral("Поле \"%1\" не заполнено. Введите дату в виде ДД.ММ.ГГГГ.").arg(caption);
    if (ReadDateText(laid, format).isValid())
        return {};
    if (ReadDateText(laid, format, {}).isValid())
        return QStringLiteral("В поле \"%1\" дата раньше 01.01.1900. Введите дату не раньше 01.01.1900 в виде "
                              "ДД.ММ.ГГГГ.")
            .arg(caption);
    // Day, month and year in their places, but no such day.
    static const QRegularExpression shape(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$"));
    if (const QRegularExpressionMatch m = shape.match(laid); m.hasMatch()) {
        static const char* const months[] = {"январе", "феврале", "марте",    "апреле",  "мае",    "июне",
                                             "июле",   "августе", "сентябре", "октябре", "ноябре", "декабре"};
        const int month = m.captured(2).toInt();
        const int year = m.captured(3).toInt();
        const QString why = month < 1 || month > 12
            ? QStringLiteral("месяца %1 нет").arg(month)
            : QStringLiteral("в %1 %2 года %3 %4")
                  .arg(QString::fromUtf8(months[month - 1]))
                  .arg(year)
                  .arg(QDate(year, month, 1).daysInMonth())
                  .arg(QDate(year, month, 1).daysInMonth() == 31 ? QStringLiteral("день") : QStringLiteral("дней"));
        return QStringLiteral("\"%1\" не является датой для поля \"%2\": такого дня нет, %3. Введите дату в виде "
                              "ДД.ММ.ГГГГ.")
            .arg(laid, caption, why);
    }
    // Day and month in their places, a year cut short ("1.1.24").
    static const QRegularExpression shortYear(QStringLiteral("^\\d{1,2}\\.\\d{1,2}\\.\\d{1,3}$"));
    if (shortYear.match(laid).hasMatch())
        return QStringLiteral("\"%1\" не является датой для поля \"%2\": год пишется четырьмя цифрами. Введите "
                              "дату в виде ДД.ММ.ГГГГ.")
            .arg(laid, caption);
    // Quoted as typed or pasted, what turns or hides text shown by its codes.
    return QStringLiteral("\"%1\" не является датой для поля \"%2\". Введите дату в виде ДД.ММ.ГГГГ.")
        .arg(os::visibleText(trimmed.left(64)), caption);
}

} // namespace velmor
