/*
 * Edits a number as text under an input mask and keeps a typed decimal separator from vanishing
 * unnoticed. LoadValue chooses the mask, applies it to the field and then wraps the validator the
 * mask installed: a fraction's comma becomes a point, while a whole number's separator is let in
 * as unfinished input. A change of the text refreshes the red warning and runs the base class's
 * timer handler at once. IsValueValid makes the light checks, and StoreValue has the mask judge
 * the whole text before writing it.
 */
#include "EditIntFormUnit.h"

#include "EditorValueText.h"
#include "ParamEditorErrors.h"
#include "ParamEditorSteps.h"
#include "halvex/browser/datamodule/TesseranUtilsUnit.h"
#include "halvex/base/VelmorResources.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QValidator>

namespace velmor {

namespace {

const QString kVal = QStringLiteral("VAL");
const QString kDelVal = QStringLiteral("DEL_VAL");

// A fraction typed or pasted the Russian way: a comma the mask refuses is
// read as the decimal point, so "4,75" stays 4.75 instead of losing its
// separator while the digits go on. Whatever else the mask refuses stays
// refused.
class TDecimalCommaValidator : public QValidator
{
public:
    TDecimalCommaValidator(QValidator* mask, QObject* parent) : QValidator(parent), m_mask(mask)
    {
        // The wrapper takes over the mask's validator, which then lives exactly as long as the
        // wrapper that calls it.
        mask->setParent(this);
    }

    State validate(QString& input, int& pos) const override
    {
        const State state = m_mask->validate(input, pos);
        // The mask has the first word: one that permits commas keeps them, and refused text
        // without a comma stays refused.
        if (state != Invalid || !input.contains(u','))
            return state;
        // The trial runs on copies, so a refusal leaves input and cursor as the mask's first check
        // left them. "4,75" is tried as "4.75"; one character replaces one, so the cursor position
        // still fits. All commas are replaced, and "1,2,3" is left to the mask as "1.2.3".
        QString pointed = input;
        pointed.replace(u',', u'.');
        int pointedPos = pos;
        const State pointedState = m_mask->validate(pointed, pointedPos);
        if (pointedState == Invalid)
            return Invalid;
        input = pointed;
        pos = pointedPos;
        return pointedState;
    }

    void fixup(QString& input) const override { m_mask->fixup(input); }

private:
    QValidator* m_mask;
};

// A whole number's mask refuses a comma or a point, and the digits on either
// side would join up: "12,3" typed would read 123. The separator is let in
// instead, as a value that is not yet acceptable, so the user sees it and OK
// stays off until it is gone.
class TWholeNumberValidator : public QValidator
{
public:
    TWholeNumberValidator(QValidator* mask, QObject* parent) : QValidator(parent), m_mask(mask)
    {
        mask->setParent(this);
    }

    State validate(QString& input, int& pos) const override
    {
        const State state = m_mask->validate(input, pos);
        if (state != Invalid || !HasSeparator(input))
            return state;
        // The text without its separators is tested to see whether they are the only trouble:
        // "12,3" is tried as "123" and becomes Intermediate, while "12,x" stays Invalid if the
        // mask refuses "12x". The input itself is not altered, and the cursor of the trial is
        // thrown away.
        QString digits = input;
        digits.remove(u',');
        digits.remove(u'.');
        int digitsPos = 0;
        return m_mask->validate(digits, digitsPos) == Invalid ? Invalid : Intermediate;
    }

    void fixup(QString& input) const override { m_mask->fixup(input); }

    static bool HasSeparator(const QString& text) { return text.contains(u',') || text.contains(u'.'); }

private:
    QValidator* m_mask;
};

} // namespace

TEditIntForm::TEditIntForm(QWidget* owner) : TObjectParamEditorForm(owner)
{
    setObjectName(QStringLiteral("TEditIntForm"));
    EditValue = new QLineEdit(ControlsGroup);
    EditValue->setObjectName(QStringLiteral("EditValue"));
    EditValue->setMaxLength(4000);
    ControlsLayout->addWidget(EditValue);
    RegisterControl(EditValue);
    lblWholeNumber = new QLabel(QStringLiteral("Введите целое число: запятая и точка здесь не допускаются."),
                                ControlsGroup);
    lblWholeNumber->setObjectName(QStringLiteral("lblWholeNumber"));
    lblWholeNumber->setWordWrap(true);
    QPalette warning = lblWholeNumber->palette();
    warning.setColor(QPalette::WindowText, QColor(0xB0, 0x00, 0x00));
    lblWholeNumber->setPalette(warning);
    lblWholeNumber->hide();
    ControlsLayout->addWidget(lblWholeNumber);
    // OK follows the number as it is typed or pasted, not a tick later.
    connect(EditValue, &QLineEdit::textChanged, this, [this] {
        ShowWholeNumberWarning();
        EventTimerTimer();
    });
    LoadPosition();
}

TEditIntForm::~TEditIntForm() = default;

QString TEditIntForm::GetEditorName() const
{
    return QStringLiteral(" (Numeric editor)");
}

QString TEditIntForm::EditText() const
{
    return m_mask.value(*EditValue);
}

void TEditIntForm::LoadValue()
{
    TAssociativeArray& record = *Param();
    setWindowTitle(GetResourceText(QStringLiteral("RES#10")));
    QString caption = EditorValueText(record.GetValue(QStringLiteral("PARAM_CAPTION")));
    // The presence of DEL_VAL decides, even if it is empty: a deleted value is offered for
    // restoring ahead of VAL.
    const QString value =
        EditorValueText(record.HasKey(kDelVal) ? record.GetValue(kDelVal) : record.GetValue(kVal));
    const qint64 kind = KeyInt(record, QStringLiteral("PARAM_TYPE")).value_or(0);

    m_mask = ParamEditMask(record);
    if (kind == 1)
        caption += QStringLiteral(" (") + GetResourceText(QStringLiteral("RES#2")) + QStringLiteral("):");
    else if (kind == 2)
        caption += QStringLiteral(" (") + GetResourceText(QStringLiteral("RES#3")) + QStringLiteral("):");
    // The default steps in only when the record brings no mask of its own, and only for the two
    // numeric kinds.
    if (!m_mask.isSet() && (kind == 1 || kind == 2))
        m_mask = InputMask(InputMask::Kind::RegExprEx, DefaultNumericMask(kind));
    // Must come before the wrapping below, which picks up the validator that this call puts on the
    // field.
    m_mask.applyTo(*EditValue);
    if (kind == 2 && EditValue->validator()) {
        // The field hands its validator out as const, but the wrapper has to change its parent.
        auto* mask = const_cast<QValidator*>(EditValue->validator());
        EditValue->setValidator(new TDecimalCommaValidator(mask, EditValue));
    }
    // Stays false when the mask installed no validator; the separator warning is then off
    // altogether.
    m_wholeNumber = kind == 1 && EditValue->validator();
    if (m_wholeNumber) {
        auto* mask = const_cast<QValidator*>(EditValue->validator());
        EditValue->setValidator(new TWholeNumberValidator(mask, EditValue));
    }
    m_mask.setValue(*EditValue, NumericEditorText(kind, value));
    SetCaptionText(caption);
    // Called directly because textChanged does not fire when the loaded text equals the old one,
    // though the mask or kind may have changed.
    ShowWholeNumberWarning();
}

bool TEditIntForm::HoldsRefusedSeparator() const
{
    if (!m_wholeNumber)
        return false;
    const QString text = EditText();
    // A record's own mask may allow a point, so a separator counts only if the mask also refuses
    // the text.
    return TWholeNumberValidator::HasSeparator(text) && !m_mask.accepts(text);
}

void TEditIntForm::ShowWholeNumberWarning()
{
    const bool refused = HoldsRefusedSeparator();
    // Compares with isHidden, not isVisible, because a label in a window not yet shown is never
    // visible. When the state already fits, the layout is left alone.
    if (lblWholeNumber->isHidden() == !refused)
        return;
    lblWholeNumber->setVisible(refused);
    Relayout();
}

bool TEditIntForm::IsValueValid()
{
    // An incomplete number without a separator can pass here; StoreValue then refuses it.
    return !EditText().isEmpty() && !HoldsRefusedSeparator();
}

bool TEditIntForm::StoreValue()
{
    const QString value = EditText();
    // Thrown before the record is touched, so a refused number leaves VAL as it was.
    if (!m_mask.accepts(value))
        throw EParamValueInvalid(GetResourceText(QStringLiteral("RES#7")));
    Param()->SetValue(kVal, value);
    return true;
}

} // namespace velmor
