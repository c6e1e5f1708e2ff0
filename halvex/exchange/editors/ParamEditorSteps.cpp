/*
 * Works out what becomes of a parameter record around an edit, as free functions that keep no
 * state of their own. CheckStorableTexts compares two copies of the record, so the first must be
 * taken before the editor writes; FinishEditedValue likewise needs the old VAL, fetched before it
 * is replaced. The mask and number helpers prepare what the input is checked against and shown as.
 */
#include "ParamEditorSteps.h"

#include "EditorValueText.h"
#include "platform/fb/Error.h"

namespace velmor {

namespace {

const QString kVal = QStringLiteral("VAL");
const QString kEditMask = QStringLiteral("EDIT_MASK");

} // namespace

bool ParamEditorOkEnabled(const TAssociativeArray& record, bool valueValid)
{
    return record.HasKey(QStringLiteral("CHANGED")) || valueValid;
}

QString TrimParamValue(const QString& value)
{
    qsizetype first = 0, last = value.size();
    // The comparison takes in every character up to U+0020, so tabs and line breaks go too, while
    // a no-break space (U+00A0) stays.
    while (first < last && value[first] <= QLatin1Char(' '))
        ++first;
    while (last > first && value[last - 1] <= QLatin1Char(' '))
        --last;
    return value.mid(first, last - first);
}

void FinishEditedValue(TAssociativeArray& record, const QVariant& oldValue)
{
    const QVariant stored = record.GetValue(kVal);
    // Must come before VAL is rewritten below. With an old VAL of 5 and blanks typed, REAL_VAL
    // holds the blanks, VAL is 5 again and DELETE_ME is 1.
    record.SetValue(QStringLiteral("REAL_VAL"), stored);
    const QString trimmed = TrimParamValue(VarIsNullOrEmpty(stored) ? QString() : stored.toString());
    if (trimmed.isEmpty()) {
        record.SetValue(kVal, oldValue);
        record.SetValue(QStringLiteral("DELETE_ME"), 1);
    } else {
        record.SetValue(kVal, trimmed);
    }
}

void CheckStorableTexts(const TAssociativeArray& before, const TAssociativeArray& after)
{
    for (int i = 0; i < after.Count(); ++i) {
        const QVariant value = after.GetValueAt(i);
        if (value.typeId() != QMetaType::QString)
            continue;
        const QString key = after.KeyText(i);
        // A text that was there before with the same value is not checked, so the editor answers
        // just for what it changed.
        if (before.HasKey(key) && before.GetValue(key) == value)
            continue;
        // Called for the exception alone; the encoded bytes are dropped.
        fb::encodeText(value.toString());
    }
}

InputMask ParamEditMask(const TAssociativeArray& record)
{
    return InputMask::FromEditMask(record.HasKey(kEditMask) ? EditorValueText(record.GetValue(kEditMask))
                                                            : QString());
}

QString NumericEditorText(qint64 kind, const QString& stored)
{
    QString text = stored;
    if (kind == 2) {
        // Just the first comma changes: "1,5" becomes "1.5", and "1,5,2" becomes "1.5,2".
        if (const qsizetype comma = text.indexOf(u','); comma >= 0)
            text[comma] = u'.';
    }
    return text;
}

QString DefaultNumericMask(qint64 kind)
{
    if (kind == 1)
        return QStringLiteral("\\d{1,10}");
    // The pattern describes "12", "12." and "12.345678", but not ".5", as a digit must come first.
    if (kind == 2)
        return QStringLiteral("(\\d{1,10}\\.{1}\\d{0,6}|\\d{1,10})");
    return {};
}

} // namespace velmor
