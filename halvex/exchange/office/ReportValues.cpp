/*
 * Turns the rows of a report query into the value put at a marker. BuildReportValue picks one of
 * three forms: a grid laid out by COL_NUM, a plain table, or a single text. Cell texts come from
 * ReportValueText, and in the grid a DATA date lets ReportDayText replace a code with a weekday or
 * a day and month. Data that does not fit the layout raises EReportValue. No state is kept between
 * calls, and the user's formats come in as an argument.
 */
#include "ReportValues.h"

#include "halvex/base/VelmorSysUtils.h"
#include "halvex/base/VelmorVariants.h"
#include "platform/office/CellTypes.h"

#include <QDate>

#include <cmath>

namespace velmor {

namespace {

// Column names with a special role, in upper case because putQuery stores the field names that
// way.
const QString kColNum = QStringLiteral("COL_NUM");
const QString kVal = QStringLiteral("VAL");
const QString kData = QStringLiteral("DATA");
const QString kOrientation = QStringLiteral("ORIENTATION");

// A text longer than this turns ByCells on for the whole value, not just for its own cell.
constexpr int kLongText = 255;

QString plain(const QVariant& v)
{
    return VarIsNullOrEmpty(v) ? QString() : VarKeyText(v);
}

bool isDate(const QVariant& v)
{
    return v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime;
}

// DATA as the private exchange format reads it: "yyyy-MM-dd", a time after
// it ignored; a date value as it is.
QDate dataDate(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    const QString text = plain(v).trimmed();
    // Text that does not read gives an invalid date, which the caller has to test for.
    return QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
}

qint64 intOf(const QVariant& v, const QString& what)
{
    // Starts as false and is set only by a conversion, so a null or empty value raises the error
    // just as text that is no number does.
    bool ok = false;
    const qint64 n = VarIsNullOrEmpty(v) ? 0 : v.toLongLong(&ok);
    if (!ok)
        throw EReportValue(QStringLiteral("Значение %1 «%2» не является целым числом.").arg(what, plain(v)));
    return n;
}

} // namespace

QString ReportValueText(const QVariant& value, const TFormatSettings& formats)
{
    // The connector's VarToText over the formats the thread took with it.
    QString text;
    // Text that reads as a number in the user's formats is rounded and written anew, while a real
    // floating value is formatted without that rounding.
    double number = 0;
    if (VarIsText(value) && TextToFloat(value.toString(), formats, number))
        text = FloatToText(RoundTo2(number), formats);
    else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        text = FloatToText(value.toDouble(), formats);
    else if (value.typeId() == QMetaType::QByteArray)
        return QStringLiteral("?");
    else if (value.typeId() == QMetaType::QDate)
        text = value.toDate().toString(formats.ShortDateFormat);
    else
        text = VarKeyText(value);
    // The result is never empty: a single space stands for a value without text.
    return text.isEmpty() ? QStringLiteral(" ") : text;
}

QString ReportDayText(const QString& val, const QDate& date)
{
    // Qt counts Monday as 1 to Sunday as 7; the formula turns this into Sunday 1 to Saturday 7.
    // Monday gives 1 % 7 + 1 = 2, Sunday 7 % 7 + 1 = 1.
    const QString weekday = GetLongDayName(date.dayOfWeek() % 7 + 1);
    if (val == QLatin1String("EXTRACTDAYOFWEEK"))
        return weekday;
    if (val == QLatin1String("EXTRACTDAYMONTHNAME"))
        return DateToGenitiveText(date, false);
    if (val == QLatin1String("EXTRACTDAYOFWEEKDAYMONTHNAME"))
        return weekday + QStringLiteral("\r\n") + DateToGenitiveText(date, false);
    // Codes are compared exactly, so any other text passes through and the date has no effect.
    return val;
}

TReportValue BuildReportValue(const TReportQueryResult& result, const TFormatSettings& formats)
{
    TReportValue out;
    if (result.Rows.isEmpty())
        return out;
    const int orientation = result.Field(kOrientation);
    // Only the first row's ORIENTATION counts; the values in later rows are not read.
    const QString orientationText = orientation >= 0 ? plain(result.Rows.first().value(orientation)) : QString();
    const int colNum = result.Field(kColNum);

    // A COL_NUM column means each row holds one cell, and the rows are gathered into a grid.
    if (colNum >= 0) {
        out.InsertMode = 1;
        if (orientation >= 0) {
            if (orientationText == QLatin1String("VERTICAL"))
                out.InsertMode = 0;
            else if (orientationText == QLatin1String("MIXED"))
                out.InsertMode = 2;
        }
        const int valField = result.Field(kVal);
        const int dataField = result.Field(kData);
        // The last row's number is taken as the grid's width, so the result has to end with a full
        // line.
        const qint64 n = intOf(result.Rows.last().value(colNum), kColNum);
        if (n < 1)
            throw EReportValue(QStringLiteral("Номер столбца последней строки (%1) должен быть больше нуля.").arg(n));
        // Rounded to the nearest whole, so a few missing cells do not lose a line: 11 rows at
        // width 3 give 3.67, that is 4 lines.
        const auto rows = static_cast<qint64>(std::nearbyint(double(result.Rows.size()) / double(n)));
        // Prefilled with empty strings, so cells that no row supplies stay empty.
        QList<QVariantList> table(rows, QVariantList(n, QString()));
        qint64 r = 1;
        qint64 c = 0;
        for (const QVariantList& row : result.Rows) {
            // A number one above the current cell continues the line; any other starts a new line
            // at cell 1. For 1, 2, 3, 1, 2, 3 the fourth row is not 4, so r becomes 2 and c
            // becomes 1.
            if (intOf(row.value(colNum), kColNum) == c + 1) {
                ++c;
            } else {
                ++r;
                c = 1;
            }
            // Checked before the table is indexed. Numbers 1, 2, 3, 1 give width 1, and the second
            // row already fails with c = 2.
            if (r > rows || c > n)
                throw EReportValue(
                    QStringLiteral("Строки результата не помещаются в таблицу из %1 строк по %2 ячеек.").arg(rows).arg(n));
            const QVariant val = valField >= 0 ? row.value(valField) : QVariant();
            QString text = ReportValueText(val, formats);
            if (dataField >= 0 && !plain(row.value(dataField)).isEmpty()) {
                const QDate date = dataDate(row.value(dataField));
                if (!date.isValid())
                    throw EReportValue(
                        QStringLiteral("«%1» не является датой вида ГГГГ-ММ-ДД.").arg(plain(row.value(dataField))));
                text = ReportDayText(text, date);
            }
            table[r - 1][c - 1] = text;
            // The length is that of the final text, after any day replacement, but the date test
            // looks at the original VAL.
            if (text.size() > kLongText || isDate(val))
                out.ByCells = true;
        }
        QVariantList value;
        // The QVariant wrapper adds each line as one nested element; appending the bare list would
        // join its cells into one flat list.
        for (const QVariantList& row : table)
            value.append(QVariant(row));
        out.Value = value;
        return out;
    }

    const int fields = int(result.Fields.size());
    // Without COL_NUM, several rows or several columns make a table with one line per row.
    if (result.Rows.size() > 1 || fields > 1) {
        if (orientation >= 0 && orientationText == QLatin1String("FIXED_TABLE"))
            out.InsertMode = 3;
        QVariantList value;
        for (const QVariantList& row : result.Rows) {
            QVariantList cells;
            for (int j = 0; j < fields; ++j) {
                // ORIENTATION steers the layout and is left out of the cells. When the column is
                // absent its index is negative and no column is skipped.
                if (j == orientation)
                    continue;
                // A number of the query stays a number: a sheet sums it, a
                // text document writes it in the user's format.
                const QVariant v = row.value(j);
                if (office::valueKind(v) == office::ValueKind::Number) {
                    cells.append(v);
                    continue;
                }
                const QString text = ReportValueText(v, formats);
                if (text.size() > kLongText)
                    out.ByCells = true;
                cells.append(text);
            }
            value.append(QVariant(cells));
        }
        out.Value = value;
        return out;
    }

    // One row with one column: the value is a plain text rather than a list, and here a number
    // becomes text too.
    const QString text = ReportValueText(result.Rows.first().value(0), formats);
    out.ByCells = text.size() > kLongText;
    out.Value = text;
    return out;
}

} // namespace velmor
