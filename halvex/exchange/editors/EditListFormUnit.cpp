/*
 * Edits a value as free text or as a choice from a drop-down list. LoadValue seeds the popup with
 * the record's text and key, edListValPropertiesInitPopup seeds it again before it opens, and
 * edListValPropertiesCloseUp copies its result back. Between these steps m_text, m_key and
 * m_chosen hold the current choice. StoreValue writes the text, with the key for kinds 6 and 13,
 * or sets DELETE_ME when the value is empty.
 */
#include "EditListFormUnit.h"

#include "EditorValueText.h"
#include "ListPopupFormUnit.h"
#include "ParamEditorErrors.h"
#include "ParamEditorSteps.h"
#include "PopupEdit.h"
#include "halvex/browser/datamodule/TesseranUtilsUnit.h"
#include "halvex/base/VelmorResources.h"

#include <QVBoxLayout>

namespace velmor {

namespace {

const QString kVal = QStringLiteral("VAL");
const QString kDelVal = QStringLiteral("DEL_VAL");

bool sameKey(const QVariant& a, const QVariant& b)
{
    // Two empty keys are equal, and an empty key never equals a filled one; only filled keys are
    // compared by their key text.
    if (VarIsNullOrEmpty(a) || VarIsNullOrEmpty(b))
        return VarIsNullOrEmpty(a) && VarIsNullOrEmpty(b);
    return VarKeyText(a) == VarKeyText(b);
}

QString kindWord(const char* res)
{
    return QStringLiteral(" (") + GetResourceText(QString::fromLatin1(res)) + QStringLiteral("):");
}

} // namespace

// For "123456789045" the first ten digits add up to 45, which matches the ending. Ten digits add
// up to 90 at most, so two places suffice; a sum of 1 has to be written "01".
bool IsValidUid(const QString& text)
{
    if (text.size() != 12)
        return false;
    int sum = 0;
    for (int i = 0; i < 10; ++i) {
        // isDigit also accepts the digits of other scripts. The upper bound shuts them out, so
        // that subtracting '0' gives the true value.
        if (!text.at(i).isDigit() || text.at(i).unicode() > u'9')
            return false;
        sum += text.at(i).unicode() - u'0';
    }
    bool ok = false;
    const int check = text.mid(10, 2).toInt(&ok);
    return ok && check == sum;
}

TEditListForm::TEditListForm(QWidget* owner) : TObjectParamEditorForm(owner)
{
    setObjectName(QStringLiteral("TEditListForm"));
    setWindowTitle(QStringLiteral("Выберите значение"));
    setSizeGripEnabled(true);
    edListVal = new PopupEdit(ControlsGroup);
    edListVal->setObjectName(QStringLiteral("edListVal"));
    edListVal->setMaxLength(4000);
    ControlsLayout->addWidget(edListVal);
    m_key = VarNull();

    m_popup = new TListPopupForm(this);
    edListVal->AttachPopup(m_popup);
    connect(edListVal, &PopupEdit::initPopup, this, &TEditListForm::edListValPropertiesInitPopup);
    connect(edListVal, &PopupEdit::closeUp, this, &TEditListForm::edListValPropertiesCloseUp);
    RegisterControl(edListVal);
    LoadPosition();
}

TEditListForm::~TEditListForm()
{
    // The edit and the popup are child widgets, destroyed after this body has run; they are
    // unlinked while both still exist.
    edListVal->DetachPopup();
}

QString TEditListForm::GetEditorName() const
{
    return QStringLiteral(" (Complex editor)");
}

qint64 TEditListForm::kind() const
{
    return Param() ? KeyInt(*Param(), QStringLiteral("PARAM_TYPE")).value_or(0) : 0;
}

QString TEditListForm::EditText() const
{
    return m_mask.value(*edListVal);
}

void TEditListForm::LoadValue()
{
    TAssociativeArray& record = *Param();
    setWindowTitle(GetResourceText(QStringLiteral("RES#9")));
    if (record.HasKey(kDelVal)) {
        // Restoring a deleted value counts as a choice.
        m_text = EditorValueText(record.GetValue(kDelVal));
        m_key = record.HasKey(QStringLiteral("DEL_LISTVAL_ID")) ? record.GetValue(QStringLiteral("DEL_LISTVAL_ID"))
                                                                 : VarNull();
        m_chosen = true;
    } else {
        m_text = EditorValueText(record.GetValue(kVal));
        m_key = record.HasKey(QStringLiteral("LISTVAL_ID")) ? record.GetValue(QStringLiteral("LISTVAL_ID")) : VarNull();
    }
    const qint64 k = kind();
    // Has to run before the lines below, which read the popup's ValueID, ValueText and
    // IsListEmpty.
    m_popup->InitPopup(m_text, m_key, edListVal, VarNull(), &record);
    if (k == 6 || k == 13) {
        // The popup may have resolved or replaced the value.
        if (!m_chosen)
            m_chosen = !sameKey(m_key, m_popup->ValueID);
        m_key = m_popup->ValueID;
        m_text = m_popup->ValueText;
    }
    if (m_popup->IsListEmpty())
        edListVal->DetachPopup();
    else
        edListVal->AttachPopup(m_popup);

    const QString caption = EditorValueText(record.GetValue(QStringLiteral("PARAM_CAPTION")));
    // Defaults for the switch below, so that a form loaded again does not keep the settings of the
    // previous kind.
    edListVal->setReadOnly(false);
    edListVal->SetButtonsVisible(true);
    switch (k) {
    case 6:
    case 9:
    case 13:
        SetCaptionText(caption + kindWord("RES#11"));
        // These kinds take their value from the list alone, so typing is barred.
        edListVal->setReadOnly(true);
        break;
    case 7:
        SetCaptionText(caption + kindWord("RES#14"));
        break;
    case 8:
        setWindowTitle(GetResourceText(QStringLiteral("RES#10")));
        SetCaptionText(caption + kindWord("RES#15"));
        edListVal->SetButtonsVisible(false);
        // Undoes the attaching above: plain text has no list to drop down.
        edListVal->DetachPopup();
        break;
    default:
        break;
    }

    m_mask = ParamEditMask(record);
    // The mask goes on before the value, which is m_text as the popup may have replaced it.
    m_mask.applyTo(*edListVal);
    m_mask.setValue(*edListVal, m_text);

    resize(500, height());
    // The width is read after the resize: a form 500 wide gives a popup of 464.
    edListVal->SetPopupWidth(width() - 36);
}

void TEditListForm::edListValPropertiesInitPopup()
{
    if (!Param())
        return;
    // Free text typed into kind 7 is what the drop-down opens on (and what
    // it keeps when it closes without a choice).
    if (!edListVal->isReadOnly())
        m_text = EditText();
    m_popup->InitPopup(m_text, m_key, edListVal, VarNull(), Param());
}

void TEditListForm::edListValPropertiesCloseUp()
{
    m_text = m_popup->ValueText;
    m_mask.setValue(*edListVal, m_text);
    m_key = m_popup->ValueID;
    // Once set, the flag stays: opening the list again and closing it without a pick does not take
    // back an earlier choice.
    m_chosen = m_chosen || m_popup->IsValueChosen();
}

QSize TEditListForm::FormCanResize(const QSize& wanted) const
{
    return {wanted.width(), height()};
}

void TEditListForm::FormShow()
{
    TObjectParamEditorForm::FormShow();
    const QSize allowed = FormCanResize(size());
    // Equal minimum and maximum fix the height and leave the width free to drag.
    setMinimumHeight(allowed.height());
    setMaximumHeight(allowed.height());
}

bool TEditListForm::IsValueValid()
{
    if (!Param())
        return false;
    const qint64 k = kind();
    // These kinds need no pick. Untagged text may even be empty, which StoreValue turns into a
    // deletion; a tagged identifier may not, since it must have twelve characters.
    if (k == 7 || k == 8 || k == 9) {
        const QString tag = Param()->HasKey(QStringLiteral("TAG"))
                                ? EditorValueText(Param()->GetValue(QStringLiteral("TAG")))
                                : QString();
        if (tag == QStringLiteral("SUID") || tag == QStringLiteral("PUID") || tag == QStringLiteral("TUID"))
            return IsValidUid(EditText());
        return true;
    }
    // Kinds 6 and 13 end up here: an untouched list value keeps OK off.
    return m_chosen;
}

bool TEditListForm::StoreValue()
{
    const QString text = EditText();
    if (!m_mask.accepts(text))
        throw EParamValueInvalid(QStringLiteral("Значение задано неправильно."));
    TAssociativeArray& record = *Param();
    switch (kind()) {
    case 6:
    case 13:
        // Stores m_text rather than the edit's text, so that VAL and LISTVAL_ID come from the same
        // entry.
        if (!m_text.isEmpty()) {
            record.SetValue(kVal, m_text);
            record.SetValue(QStringLiteral("LISTVAL_ID"), m_key);
        } else {
            record.SetValue(QStringLiteral("DELETE_ME"), 1);
        }
        break;
    case 7:
    case 8:
    case 9:
        // Only the text is kept for these kinds; LISTVAL_ID is not written, even when the text was
        // picked from a list.
        if (!text.isEmpty())
            record.SetValue(kVal, text);
        else
            record.SetValue(QStringLiteral("DELETE_ME"), 1);
        break;
    default:
        break;
    }
    return true;
}

} // namespace velmor
