#include "EditIntFormUnit.h"

#include "EditorValueText.h"
#include "ParamEditorSteps.h"
#include "ParamEditorErrors.h"
#include "TesseranUtilsUnit.h"
#include "VelmorResources.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace velmor {

namespace {

const QString kVal = QStringLiteral("VAL");
const QString kDelVal = QStringLiteral("DEL_VAL");

} // namespace

TEditIntForm::TEditIntForm(QWidget* owner) : TObjectParamEditorForm(owner)
{
    setObjectName(QStringLiteral("TEditIntForm"));
    EditValue = new QLineEdit(ControlsGroup);
    EditValue->setObjectName(QStringLiteral("EditValue"));
    EditValue->setMaxLength(4000);
    ControlsLayout->addWidget(EditValue);
    RegisterControl(EditValue);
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
    const QString value =
        EditorValueText(record.HasKey(kDelVal) ? record.GetValue(kDelVal) : record.GetValue(kVal));
    const qint64 kind = KeyInt(record, QStringLiteral("PARAM_TYPE")).value_or(0);

    m_mask = ParamEditMask(record);
    if (kind == 1)
        caption += QStringLiteral(" (") + GetResourceText(QStringLiteral("RES#2")) + QStringLiteral("):");
    else if (kind == 2)
        caption += QStringLiteral(" (") + GetResourceText(QStringLiteral("RES#3")) + QStringLiteral("):");
    if (!m_mask.isSet() && (kind == 1 || kind == 2))
        m_mask = InputMask(InputMask::Kind::RegExprEx, DefaultNumericMask(kind));
    m_mask.applyTo(*EditValue);
    m_mask.setValue(*EditValue, NumericEditorText(kind, value));
    SetCaptionText(caption);
}

bool TEditIntForm::IsValueValid()
{
    return !EditText().isEmpty();
}

bool TEditIntForm::StoreValue()
{
    const QString value = EditText();
    if (!m_mask.accepts(value))
        throw EParamValueInvalid(GetResourceText(QStringLiteral("RES#7")));
    Param()->SetValue(kVal, value);
    return true;
}

} // namespace velmor
