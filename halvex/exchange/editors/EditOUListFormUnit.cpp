/*
 * Edits a text that can also be picked from a drop-down of institutions while the database is
 * connected. LoadValue shows the stored text and seeds the popup; a pick puts the entry's
 * ShortName into the edit, and typing is noticed through an event filter. All of these work on
 * m_changed, which alone decides whether the value counts as valid. StoreValue then writes the
 * edit's text, or sets DELETE_ME if it is empty.
 */
#include "EditOUListFormUnit.h"

#include "EditorValueText.h"
#include "OUListPopupFormUnit.h"
#include "ParamEditorErrors.h"
#include "ParamEditorSteps.h"
#include "PopupEdit.h"
#include "halvex/base/VelmorResources.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace velmor {

namespace {

const QString kVal = QStringLiteral("VAL");
const QString kDelVal = QStringLiteral("DEL_VAL");

} // namespace

TEditOUListForm::TEditOUListForm(QWidget* owner) : TObjectParamEditorForm(owner)
{
    setObjectName(QStringLiteral("TEditOUListForm"));
    setWindowTitle(QStringLiteral("Выберите значение"));
    setSizeGripEnabled(true);
    edListVal = new PopupEdit(ControlsGroup);
    edListVal->setObjectName(QStringLiteral("edListVal"));
    edListVal->setMaxLength(4000);
    ControlsLayout->addWidget(edListVal);
    // Key releases go to the edit, and this is how the form learns of typing.
    edListVal->installEventFilter(this);

    // Created even without a database, so the handlers and LoadValue can rely on the pointer.
    m_popup = new TOUListPopupForm(this);
    if (TOUListPopupForm::IsDatabaseConnected()) {
        edListVal->AttachPopup(m_popup);
    } else {
        // No institutions to offer: a plain text field.
        edListVal->SetButtonsVisible(false);
    }
    connect(edListVal, &PopupEdit::initPopup, this, &TEditOUListForm::edListValPropertiesInitPopup);
    connect(edListVal, &PopupEdit::closeUp, this, &TEditOUListForm::edListValPropertiesCloseUp);
    RegisterControl(edListVal);
    LoadPosition();
}

TEditOUListForm::~TEditOUListForm()
{
    // Unlinks the two child widgets before the base classes destroy them.
    edListVal->DetachPopup();
}

QString TEditOUListForm::GetEditorName() const
{
    return QStringLiteral(" (Complex editor)");
}

QString TEditOUListForm::EditText() const
{
    return m_mask.value(*edListVal);
}

void TEditOUListForm::LoadValue()
{
    TAssociativeArray& record = *Param();
    setWindowTitle(GetResourceText(QStringLiteral("RES#9")));
    if (record.HasKey(kDelVal)) {
        // Restoring a deleted value is a change.
        m_text = EditorValueText(record.GetValue(kDelVal));
        // Lets OK through at once, with nothing typed or picked.
        m_changed = true;
    } else {
        m_text = EditorValueText(record.GetValue(kVal));
    }
    if (TOUListPopupForm::IsDatabaseConnected()) {
        m_popup->InitPopup(m_text, &record, edListVal, VarNull());
        if (m_popup->IsListEmpty())
            edListVal->DetachPopup();
        else
            edListVal->AttachPopup(m_popup);
    }
    setWindowTitle(GetResourceText(QStringLiteral("RES#10")));
    SetCaptionText(EditorValueText(record.GetValue(QStringLiteral("PARAM_CAPTION"))) + QStringLiteral(" (") +
                   GetResourceText(QStringLiteral("RES#15")) + QStringLiteral("):"));

    // The designed mask (an extended regular expression left empty) lets
    // every text through; EDIT_MASK replaces it.
    m_mask = ParamEditMask(record);
    // The field takes on the mask first, and the value is then set through that same mask.
    m_mask.applyTo(*edListVal);
    // The text as stored, not an institution the popup put in its place.
    m_mask.setValue(*edListVal, m_text);

    resize(500, height());
    edListVal->SetPopupWidth(width() - 36);
}

void TEditOUListForm::edListValPropertiesInitPopup()
{
    // The list opens on the loaded or last picked text; typing does not update m_text.
    if (Param())
        m_popup->InitPopup(m_text, Param(), edListVal, VarNull());
}

void TEditOUListForm::edListValPropertiesCloseUp()
{
    // Closing without a pick leaves the edit alone, so text typed before the list was opened
    // survives.
    if (!m_popup->IsValueChosen())
        return;
    m_text = m_popup->ShortName;
    m_mask.setValue(*edListVal, m_text);
    // Set by hand, because text put in by the program causes no key release.
    m_changed = true;
}

void TEditOUListForm::edListValKeyUp()
{
    // Worked out afresh on a key release of any sort. Emptying the field with the keyboard
    // therefore clears the flag, even after a pick or a restored value.
    m_changed = !edListVal->text().isEmpty();
}

bool TEditOUListForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edListVal && event->type() == QEvent::KeyRelease)
        edListValKeyUp();
    // The release is only observed here; it still goes on to the base class.
    return TObjectParamEditorForm::eventFilter(watched, event);
}

QSize TEditOUListForm::FormCanResize(const QSize& wanted) const
{
    return {wanted.width(), height()};
}

void TEditOUListForm::FormShow()
{
    TObjectParamEditorForm::FormShow();
    const QSize allowed = FormCanResize(size());
    // The height is frozen at its value on showing, while the width stays free.
    setMinimumHeight(allowed.height());
    setMaximumHeight(allowed.height());
}

bool TEditOUListForm::IsValueValid()
{
    return m_changed;
}

bool TEditOUListForm::StoreValue()
{
    // Takes the edit's text, not m_text, which misses what was typed. A refusal by the mask is
    // thrown before the record changes.
    const QString text = EditText();
    if (!m_mask.accepts(text))
        throw EParamValueInvalid(QStringLiteral("Значение задано неправильно."));
    if (!text.isEmpty())
        Param()->SetValue(kVal, text);
    else
        Param()->SetValue(QStringLiteral("DELETE_ME"), 1);
    return true;
}

} // namespace velmor
