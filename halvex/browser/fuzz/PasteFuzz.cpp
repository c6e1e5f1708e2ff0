// libFuzzer target for the clipboard form of a parameter value. The input is
// a byte choosing the locale, then the clipboard text (UTF-8). The text is
// split, read in both variants and converted for every target kind; the
// split must give the text back, and no reading may hand an address target
// anything but the thirteen fields of an address.

#include "halvex/browser/valueediting/ParamPaste.h"

#include <QDateTime>

#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace velmor;

namespace {

// The text is printed as the hex of its UTF-8 bytes, so control characters stay readable in the
// log. The abort is what makes libFuzzer report the input as a crash.
[[noreturn]] void fail(const char* what, const QString& text)
{
    std::fprintf(stderr, "%s: %s\n", what, text.toUtf8().toHex(' ').constData());
    std::abort();
}

// Each byte picks a locale through the remainder, for example 7 gives entry 3, the C locale.
// Changing the order or number of entries changes what saved inputs test.
const QLocale& localeOf(unsigned char choice)
{
    static const QLocale locales[] = {QLocale(QLocale::Russian, QLocale::Russia),
                                      QLocale(QLocale::English, QLocale::UnitedStates),
                                      QLocale(QLocale::German, QLocale::Germany), QLocale::c()};
    return locales[choice % 4];
}

void checkSplit(const QString& text)
{
    // A text without a bar must give an empty list, not a list of one field.
    const QStringList fields = SplitClipboardValue(text);
    if (!text.contains(u'|')) {
        if (!fields.isEmpty())
            fail("a text without a bar was split", text);
        return;
    }
    if (fields.size() < 2 || fields.size() > kClipboardFieldCount)
        fail("field count", text);
    if (JoinClipboardValue(fields) != text)
        fail("the fields do not give the text back", text);
    // Only the last field may hold bars, so it is left out of the loop.
    for (int i = 0; i + 1 < fields.size(); ++i)
        if (fields[i].contains(u'|'))
            fail("a bar inside a field before the last", text);
}

void checkConversion(const TPastedValue& value, TPasteVariant variant, const QLocale& locale, const QString& text)
{
    // Tries no list, the value's own list and a fixed one, so matching and differing lists both
    // occur.
    const std::optional<qint64> lists[] = {std::nullopt, value.ListId, qint64(1)};
    for (int target = -1; target <= 20; ++target) {
        for (const auto& list : lists) {
            // An empty result is a refusal and always acceptable; the checks below apply only to
            // values that were handed out.
            const auto converted = ConvertPastedValue(value, target, list, variant, locale);
            if (!converted)
                continue;
            if (target == 18 && (!value.FullAddress || value.SourceKind != 18))
                fail("an address took less than an address", text);
            if (value.SourceKind == 2 && target == 1 && converted->typeId() != QMetaType::LongLong)
                fail("a float into an integer is no integer", text);
            if (converted->typeId() == QMetaType::Double && !std::isfinite(converted->toDouble()))
                fail("a number that is no number", text);
            if ((converted->typeId() == QMetaType::QDate && !converted->toDate().isValid())
                || (converted->typeId() == QMetaType::QDateTime && !converted->toDateTime().isValid()))
                fail("a date that is no date", text);
        }
    }
    if (value.AddressParts.size() != 0 && value.AddressParts.size() != kAddressPartCount)
        fail("address part count", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An empty input has no locale byte to read. A single byte is valid and gives an empty text.
    if (size < 1)
        return 0;
    const QLocale& locale = localeOf(data[0]);
    // Invalid UTF-8 becomes replacement characters here, so the split is compared with the decoded
    // text, not with the raw bytes.
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    checkSplit(text);
    for (TPasteVariant variant : {TPasteVariant::ParamGrid, TPasteVariant::ObjectGrid}) {
        const auto value = ReadClipboardValue(text, variant);
        if (value)
            checkConversion(*value, variant, locale, text);
    }
    // The results are dropped: these readers only have to survive the whole text.
    ReadPastedNumber(text, locale);
    ReadPastedDateTime(text, locale);
    ReadPastedTime(text, locale);
    return 0;
}
