/*
 * Moves one parameter value between a record and the clipboard's bar-separated text, and works out
 * which value menu items the record allows. A paste runs in a fixed order: read the text, convert
 * it for the record's type, write it out in the given formats, put it to the caller's test, and
 * only then change the record. The refusal text comes from running that same paste on a scratch
 * record, so the wording and the real paste cannot disagree about what is taken.
 */
#include "ParamClipboard.h"

#include "halvex/browser/datamodule/TesseranUtilsUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/base/MessageBoxForm.h"
#include "halvex/base/TypedDate.h"
#include "platform/os/Application.h"

namespace velmor {

namespace {

// A missing key, a Null and an empty value all come back as empty text, so callers need only one
// emptiness test.
QString fieldText(const TAssociativeArray& record, const QString& key)
{
    if (!record.HasKey(key))
        return {};
    const QVariant v = record.GetValue(key);
    return VarIsNullOrEmpty(v) ? QString() : VarKeyText(v);
}

QVariant nullable(const std::optional<qint64>& v)
{
    return v ? QVariant(qlonglong(*v)) : VarNull();
}

// The value as the connector's formats write it.
QString storedText(const QVariant& value, const TFormatSettings& fs)
{
    // Numbers with a fraction, dates and times follow the passed formats; whole numbers and texts
    // take the default branch unchanged.
    switch (value.typeId()) {
    case QMetaType::Double: return FloatToText(value.toDouble(), fs);
    case QMetaType::QDate: return value.toDate().toString(fs.ShortDateFormat);
    case QMetaType::QTime: return value.toTime().toString(fs.LongTimeFormat);
    case QMetaType::QDateTime:
        return value.toDateTime().date().toString(fs.ShortDateFormat) + u' '
            + value.toDateTime().time().toString(fs.LongTimeFormat);
    default: return value.toString();
    }
}

} // namespace

QString ParamClipboardText(const TAssociativeArray& record, bool withAddressParts)
{
    const QString val = fieldText(record, QStringLiteral("VAL"));
    if (val.isEmpty())
        return {};
    // The order must match the positions ReadClipboardValue reads: a list value might give
    // "6|12|345|Red", and a Null id leaves its place empty between the bars.
    QStringList fields{fieldText(record, QStringLiteral("PARAM_TYPE")), fieldText(record, QStringLiteral("LIST_ID")),
                       fieldText(record, QStringLiteral("LISTVAL_ID")), val};
    // Four fields plus nine parts make the thirteen that mark a full address; without them
    // ConvertPastedValue refuses the text for another address field.
    if (withAddressParts && KeyInt(record, QStringLiteral("PARAM_TYPE")) == 18)
        for (const QString& part : AddressPartKeys())
            fields.append(fieldText(record, part));
    return JoinClipboardValue(fields);
}

bool ApplyPastedValue(TAssociativeArray& record, const QString& clipboardText, TPasteVariant variant,
                      const TFormatSettings& formats, const std::function<bool(const QString&)>& accept)
{
    const auto pasted = ReadClipboardValue(clipboardText, variant);
    const auto type = KeyInt(record, QStringLiteral("PARAM_TYPE"));
    if (!pasted || !type)
        return false;
    // The record's own LIST_ID is needed here, before it is overwritten below: a value of type 6
    // goes into another of type 6 only when both lists are the same.
    const auto converted =
        ConvertPastedValue(*pasted, int(*type), KeyInt(record, QStringLiteral("LIST_ID")), variant);
    if (!converted)
        return false;
    // The test sees exactly the text that would be stored, not what was on the clipboard:
    // "2|||2.7" pasted into type 1 is rounded down and tested as "2".
    const QString text = storedText(*converted, formats);
    if (accept && !accept(text))
        return false;
    // Every refusal has returned by now, so the record is never left half changed.
    record.SetValue(QStringLiteral("VAL"), text);
    record.SetValue(QStringLiteral("LISTVAL_ID"), nullable(pasted->ListvalId));
    record.SetValue(QStringLiteral("LIST_ID"), nullable(pasted->ListId));
    // Parts pair with AddressPartKeys by index. The ParamGrid reading hands over nine parts for
    // any text with a leading type number, so pasting a short value there sets the address keys to
    // Null.
    for (int i = 0; i < pasted->AddressParts.size(); ++i) {
        const QString& part = pasted->AddressParts[i];
        record.SetValue(AddressPartKeys()[i], part.isEmpty() ? VarNull() : QVariant(part));
    }
    return true;
}

QString PasteRefusalText(const TAssociativeArray& record, const QString& clipboardText, TPasteVariant variant,
                         const TFormatSettings& formats, const std::function<bool(const QString&)>& accept)
{
    // The trial paste writes into the probe, which leaves the caller's record as it was.
    TAssociativeArray probe;
    probe.Assign(&record);
    if (ApplyPastedValue(probe, clipboardText, variant, formats, accept))
        return {};
    QString caption = fieldText(record, QStringLiteral("PARAM_CAPTION"));
    if (caption.isEmpty())
        caption = QStringLiteral("значение");
    const auto pasted = ReadClipboardValue(clipboardText, variant);
    // Text that could not be read as a value is quoted whole, bars included.
    const QString text = pasted ? pasted->Text.trimmed() : clipboardText.trimmed();
    if (text.isEmpty())
        return QStringLiteral("В буфере обмена нет значения для поля \"%1\".").arg(caption);
    // Long clipboard text is cut to 64 characters to keep the message readable.
    const QString shown = text.left(64);
    const auto type = KeyInt(record, QStringLiteral("PARAM_TYPE"));
    // If the conversion succeeds on its own, the caller's test was what refused. This has to come
    // before the switch, whose messages blame the type of the value.
    if (pasted && type && accept
        && ConvertPastedValue(*pasted, int(*type), KeyInt(record, QStringLiteral("LIST_ID")), variant))
        return QStringLiteral("Значение не вставлено: \"%1\" не подходит к образцу поля \"%2\".").arg(shown, caption);
    switch (type.value_or(0)) {
    case 4:
        // An empty reason means the text itself reads as a date, so the general sentence at the
        // end is used instead.
        if (const QString why = DateRefusalText(caption, text); !why.isEmpty())
            return QStringLiteral("Значение не вставлено. ") + why;
        break;
    case 3:
        return QStringLiteral("Значение не вставлено: \"%1\" не является датой и временем. Поле \"%2\" "
                              "принимает их в виде ДД.ММ.ГГГГ ЧЧ:ММ:СС.")
            .arg(shown, caption);
    case 5:
        return QStringLiteral("Значение не вставлено: \"%1\" не является временем. Поле \"%2\" принимает его в "
                              "виде ЧЧ:ММ.")
            .arg(shown, caption);
    case 1:
        return QStringLiteral("Значение не вставлено: \"%1\" не является целым числом, а поле \"%2\" принимает "
                              "только целые числа.")
            .arg(shown, caption);
    case 2:
        return QStringLiteral("Значение не вставлено: \"%1\" не является числом, а поле \"%2\" принимает "
                              "только числа.")
            .arg(shown, caption);
    case 6:
    case 13:
        return QStringLiteral("Значение не вставлено: \"%1\" не из списка поля \"%2\". Выберите значение из "
                              "списка.")
            .arg(shown, caption);
    case 18:
        return QStringLiteral("Значение не вставлено: в поле \"%1\" можно вставить только адрес, скопированный "
                              "из другого поля адреса.")
            .arg(caption);
    // Types without wording of their own, and a record without PARAM_TYPE (taken as 0), get the
    // general sentence.
    default: break;
    }
    return QStringLiteral("Значение не вставлено: \"%1\" не подходит для поля \"%2\".").arg(shown, caption);
}

// On success `accept` runs twice, once in the trial and once in the real paste, so it should give
// the same answer both times and have no side effects.
bool PasteValueAloud(QWidget* owner, TAssociativeArray& record, const QString& clipboardText, TPasteVariant variant,
                     const TFormatSettings& formats, const std::function<bool(const QString&)>& accept)
{
    const QString why = PasteRefusalText(record, clipboardText, variant, formats, accept);
    if (!why.isEmpty()) {
        constexpr int kWarningIcon = 0;
        constexpr int kOkButton = 0;
        ShowMessageBox(owner, why, os::applicationTitle(), kWarningIcon, kOkButton);
        return false;
    }
    return ApplyPastedValue(record, clipboardText, variant, formats, accept);
}

TValueMenuState ValueMenuState(const TAssociativeArray* record)
{
    TValueMenuState m;
    if (!record)
        return m;
    // An absent value compares unequal to every number, so a record without PARAM_TYPE is not held
    // back by the checks for 14 and 15.
    const auto editType = KeyInt(*record, QStringLiteral("EDIT_TYPE"));
    const auto type = KeyInt(*record, QStringLiteral("PARAM_TYPE"));
    // A Null EDIT_TYPE allows nothing either.
    if (!editType || *editType < 0 || type == 14 || type == 15) {
    } else if (*editType < 1) {
        m.Info = m.Copy = true;
    } else {
        m.Edit = m.Reset = m.Paste = m.Info = m.Copy = true;
    }
    // These two are decided apart from EDIT_TYPE, so they can be on even when the branches above
    // allowed nothing.
    m.EditList = KeyInt(*record, QStringLiteral("LIST_EDIT_TYPE")) == 1;
    m.OpenDoc = type == 11 && !fieldText(*record, QStringLiteral("VAL")).isEmpty();
    return m;
}

} // namespace velmor
