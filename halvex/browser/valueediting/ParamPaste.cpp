#include "ParamPaste.h"

#include "halvex/base/TypedDate.h"

#include <QDateTime>

#include <cmath>

namespace velmor {

namespace {

constexpr int kAddressType = 18;

std::optional<qint64> int64Of(const QString& text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

std::optional<int> kindOf(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// The time format with seconds: the short one has none in most locales.
QString withSeconds(QString format)
{
    if (format.contains(QLatin1String("ss")))
        return format;
    const qsizetype minutes = format.indexOf(QLatin1String("mm"));
    if (minutes >= 0)
        format.insert(minutes + 2, QLatin1String(":ss"));
    return format;
}

QStringList timeFormats(const QLocale& locale)
{
    const QString shortFormat = locale.timeFormat(QLocale::ShortFormat);
    return {withSeconds(shortFormat), shortFormat};
}

} // namespace

const QStringList& AddressPartKeys()
{
    static const QStringList keys{QStringLiteral("REGION"), QStringLiteral("DISTRICT"),   QStringLiteral("TOWN"),
                                  QStringLiteral("SETTLEMENT"), QStringLiteral("STREET"), QStringLiteral("HOUSE"),
                                  QStringLiteral("CORP"),   QStringLiteral("FLAT"),       QStringLiteral("POST_INDEX")};
    return keys;
}

QStringList SplitClipboardValue(const QString& text)
{
    if (!text.contains(u'|'))
        return {};
    QStringList fields;
    qsizetype from = 0;
    while (fields.size() < kClipboardFieldCount - 1) {
        const qsizetype bar = text.indexOf(u'|', from);
        if (bar < 0)
            break;
        fields.append(text.mid(from, bar - from));
        from = bar + 1;
    }
    fields.append(text.mid(from));
    return fields;
}

QString JoinClipboardValue(const QStringList& fields)
{
    return fields.join(u'|');
}

std::optional<TPastedValue> ReadClipboardValue(const QString& text, TPasteVariant variant)
{
    TPastedValue value;
    const QStringList fields = SplitClipboardValue(text);
    if (fields.size() == kClipboardFieldCount) {
        value.FullAddress = true;
        value.AddressVal = fields[cfVal];
    }
    const std::optional<int> kind = fields.isEmpty() ? std::nullopt : kindOf(fields[cfParamType]);

    if (variant == TPasteVariant::ParamGrid) {
        if (!kind) {
            // Plain text, pasted as a text value.
            value.Text = text;
            value.Plain = true;
            return value;
        }
        value.SourceKind = *kind;
        if (fields.size() > cfListId)
            value.ListId = int64Of(fields[cfListId]);
        if (fields.size() > cfListvalId)
            value.ListvalId = int64Of(fields[cfListvalId]);
        value.Text = fields.value(cfVal);
        for (int i = 0; i < kAddressPartCount; ++i)
            value.AddressParts.append(fields.value(cfRegion + i));
        return value;
    }

    if (!text.contains(u'|')) {
        value.Text = text;
        value.Plain = true;
        return value;
    }
    if (!kind)
        return std::nullopt;
    value.SourceKind = *kind;
    // Four fields at least: the value is everything after the third "|".
    const qsizetype p1 = text.indexOf(u'|');
    const qsizetype p2 = text.indexOf(u'|', p1 + 1);
    if (p2 < 0)
        return std::nullopt;
    const qsizetype p3 = text.indexOf(u'|', p2 + 1);
    if (p3 < 0)
        return std::nullopt;
    value.ListId = int64Of(text.mid(p1 + 1, p2 - p1 - 1));
    value.ListvalId = int64Of(text.mid(p2 + 1, p3 - p2 - 1));
    value.Text = text.mid(p3 + 1);
    if (value.FullAddress)
        for (int i = 0; i < kAddressPartCount; ++i)
            value.AddressParts.append(fields[cfRegion + i]);
    return value;
}

std::optional<double> ReadPastedNumber(const QString& text, const QLocale& locale)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Either decimal mark; a locale whose mark is neither keeps its own.
    QLocale reader = locale;
    reader.setNumberOptions(QLocale::RejectGroupSeparator);
    const QString mark = locale.decimalPoint();
    QString localeText = trimmed;
    localeText.replace(u',', mark).replace(u'.', mark);
    bool ok = false;
    double v = reader.toDouble(localeText, &ok);
    if (!ok) {
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::RejectGroupSeparator);
        QString cText = trimmed;
        cText.replace(u',', u'.');
        v = c.toDouble(cText, &ok);
    }
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<QDate> ReadPastedDate(const QString& text)
{
    // As a date box reads it, whatever the locale: the suite writes its
    // dates in its own format, and a locale's short format ("dd.MM.yy")
    // would read the school's "01.09.25" as 1925.
    const QDate d = ReadTypedDate(text);
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

std::optional<QTime> ReadPastedTime(const QString& text, const QLocale& locale)
{
    for (const QString& format : timeFormats(locale)) {
        const QTime t = locale.toTime(text.trimmed(), format);
        if (t.isValid())
            return t;
    }
    return std::nullopt;
}

namespace {

// A date and a time after it, the date read as a date box reads it, the
// time after the last blank.
std::optional<QDateTime> readDateAndTime(const QString& text, const QLocale& locale)
{
    const QString trimmed = text.trimmed();
    const qsizetype blank = trimmed.lastIndexOf(u' ');
    if (blank < 0)
        return std::nullopt;
    const QDate date = ReadTypedDate(trimmed.left(blank));
    const auto time = ReadPastedTime(trimmed.mid(blank + 1), locale);
    if (!date.isValid() || !time)
        return std::nullopt;
    return QDateTime(date, *time);
}

// A date-and-time into a date-and-time: a time after the date must be one
// (it is the value's own, never dropped); a date alone is its midnight.
std::optional<QDateTime> readSameDateTime(const QString& text, const QLocale& locale)
{
    if (text.trimmed().contains(u' '))
        return readDateAndTime(text, locale);
    const auto d = ReadPastedDate(text);
    return d ? std::optional<QDateTime>(QDateTime(*d, QTime(0, 0))) : std::nullopt;
}

} // namespace

std::optional<QDateTime> ReadPastedDateTime(const QString& text, const QLocale& locale)
{
    if (const auto dt = readDateAndTime(text, locale))
        return dt;
    if (const auto d = ReadPastedDate(text))
        return QDateTime(*d, QTime(0, 0));
    return std::nullopt;
}

std::optional<QVariant> ConvertPastedValue(const TPastedValue& value, int targetType,
                                           const std::optional<qint64>& targetListId, TPasteVariant variant,
                                           const QLocale& locale)
{
    const int t = targetType;
    // A plain text into a number, a date or a time is read as typed there.
    const int s = value.Plain && t >= 1 && t <= 5 ? t : value.SourceKind;
    const QString& text = value.Text;
    if (t == kAddressType) {
        // Only the thirteen-field form carries the parts an address needs.
        if (s != kAddressType || !value.FullAddress)
            return std::nullopt;
        return QVariant(value.AddressVal);
    }
    if (s == t) {
        if (s == 6 && value.ListId != targetListId)
            return std::nullopt;
        // A date or a time is read even into its own kind: the clipboard may
        // hold any text, and what is stored is a real value in the module's
        // form.
        if (s == 3) {
            const auto dt = readSameDateTime(text, locale);
            return dt ? std::optional<QVariant>(QVariant(*dt)) : std::nullopt;
        }
        if (s == 4) {
            const auto d = ReadPastedDate(text);
            return d ? std::optional<QVariant>(QVariant(*d)) : std::nullopt;
        }
        if (s == 5) {
            const auto tm = ReadPastedTime(text, locale);
            return tm ? std::optional<QVariant>(QVariant(*tm)) : std::nullopt;
        }
        // So is a number: an integer cell takes a whole number only.
        if (s == 1) {
            bool ok = false;
            const qint64 n = locale.toLongLong(text.trimmed(), &ok);
            return ok ? std::optional<QVariant>(QVariant(n)) : std::nullopt;
        }
        if (s == 2) {
            const auto n = ReadPastedNumber(text, locale);
            return n ? std::optional<QVariant>(QVariant(*n)) : std::nullopt;
        }
        return QVariant(text);
    }
    const auto asText = [&] { return std::optional<QVariant>(QVariant(text)); };
    switch (s) {
    case 1:
        if (t == 2) {
            const auto n = ReadPastedNumber(text, locale);
            return n ? std::optional<QVariant>(QVariant(*n)) : std::nullopt;
        }
        return t == 8 ? asText() : std::nullopt;
    case 2:
        if (t == 1) {
            const auto n = ReadPastedNumber(text, locale);
            if (!n)
                return std::nullopt;
            const double down = std::floor(*n);
            // Beyond a 64-bit integer nothing is rounded down.
            if (down < -9.2e18 || down > 9.2e18)
                return std::nullopt;
            return QVariant(qint64(down));
        }
        return t == 8 ? asText() : std::nullopt;
    case 3:
        // A date-and-time text gives its date or its time.
        if (t == 4) {
            auto d = ReadPastedDate(text);
            if (!d)
                if (const auto dt = readDateAndTime(text, locale))
                    d = dt->date();
            return d ? std::optional<QVariant>(QVariant(*d)) : std::nullopt;
        }
        if (t == 5) {
            auto tm = ReadPastedTime(text, locale);
            if (!tm)
                if (const auto dt = readDateAndTime(text, locale))
                    tm = dt->time();
            return tm ? std::optional<QVariant>(QVariant(*tm)) : std::nullopt;
        }
        return t == 8 ? asText() : std::nullopt;
    case 4:
        if (t == 3) {
            const auto dt = ReadPastedDateTime(text, locale);
            return dt ? std::optional<QVariant>(QVariant(*dt)) : std::nullopt;
        }
        return t == 8 ? asText() : std::nullopt;
    case 6:
        return t == 7 || t == 8 ? asText() : std::nullopt;
    case 7:
        return t == 8 ? asText() : std::nullopt;
    case 8:
        return t == 7 ? asText() : std::nullopt;
    case kAddressType:
        return t == 8 && variant == TPasteVariant::ParamGrid ? asText() : std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace velmor
