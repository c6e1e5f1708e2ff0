/*
 * Edits one parameter whose permitted input depends on a kind number given at construction.
 * LoadValue asks OUSubtypeRule how the kind may be filled in and sets up the field, its popup and
 * its mask accordingly. Opening the popup fills it for the kind, and closing it copies a chosen
 * text into the field. StoreValue checks the text against the mask and writes it to the record.
 * Text passes through m_mask both ways, so LoadValue has to run before the value is read or
 * stored.
 */
#include "OUSubtypeEditorFormUnit.h"

#include "EditorValueText.h"
#include "OUSubtypePopupFormUnit.h"
#include "ParamEditorErrors.h"
#include "ParamEditorSteps.h"
#include "PopupEdit.h"
#include "halvex/base/VelmorResources.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace velmor {

namespace {

const QString kVal = QStringLiteral("VAL");
const QString kDelVal = QStringLiteral("DEL_VAL");
const QString kHintCaption = QStringLiteral("HINT_CAPTION");

} // namespace

TOUSubtypeEditorForm::TOUSubtypeEditorForm(QWidget* owner, int kind)
    : TObjectParamEditorForm(owner), m_kind(kind)
{
    setObjectName(QStringLiteral("TOUSubtypeEditorForm"));
    EditValue = new PopupEdit(ControlsGroup);
    EditValue->setObjectName(QStringLiteral("EditValue"));
    ControlsLayout->addWidget(EditValue);
    EditValue->installEventFilter(this);
    RegisterControl(EditValue);

    m_popup = new TOUSubtypePopupForm(this);
    EditValue->AttachPopup(m_popup);
    connect(EditValue, &PopupEdit::initPopup, this,
            &TOUSubtypeEditorForm::EditValuePropertiesInitPopup);
    connect(EditValue, &PopupEdit::closeUp, this,
            &TOUSubtypeEditorForm::EditValuePropertiesCloseUp);
}

TOUSubtypeEditorForm::~TOUSubtypeEditorForm()
{
    // Detaches the popup while both widgets still exist; as children they are deleted only after
    // this body has run.
    EditValue->DetachPopup();
}

std::unique_ptr<TOUSubtypeEditorForm> TOUSubtypeEditorForm::CreateForKind(QWidget* owner, int kind)
{
    return std::make_unique<TOUSubtypeEditorForm>(owner, kind);
}

QString TOUSubtypeEditorForm::EditText() const
{
    return m_mask.value(*EditValue);
}

void TOUSubtypeEditorForm::LoadValue()
{
    TAssociativeArray& record = *Param();
    setWindowTitle(GetResourceText(QStringLiteral("RES#10")));
    SetCaptionText(EditorValueText(record.GetValue(QStringLiteral("PARAM_CAPTION"))));
    // DEL_VAL takes precedence whenever the record has that key, even if its text is empty; VAL is
    // read only without it.
    QString text =
        record.HasKey(kDelVal) ? EditorValueText(record.GetValue(kDelVal)) : EditorValueText(record.GetValue(kVal));

    // The base shows the hint after this.
    const TOUSubtypeRule rule = OUSubtypeRule(m_kind);
    if (rule.Choice != TOUSubtypeChoice::NoTable)
        record.SetValue(kHintCaption, rule.Hint);
    // Reset on each load, because only the branch for kinds with a choice turns it on.
    m_autoDropDown = false;
    switch (rule.Choice) {
    // Nothing can be entered for such a kind, so the stored text is dropped from view as well.
    // IsValueValid accepts the empty field in this case.
    case TOUSubtypeChoice::None:
        EditValue->setReadOnly(true);
        EditValue->DetachPopup();
        EditValue->SetButtonsVisible(false);
        text.clear();
        break;
    case TOUSubtypeChoice::Single:
    case TOUSubtypeChoice::Multiple:
        // Where typing is not allowed the field is read-only, and eventFilter opens the list on
        // focus or a key press instead.
        EditValue->setReadOnly(!rule.Typed);
        m_autoDropDown = !rule.Typed;
        break;
    case TOUSubtypeChoice::NoTable:
        break;
    }

    // The mask is applied to the field before the text is set through it.
    m_mask = ParamEditMask(record);
    m_mask.applyTo(*EditValue);
    m_mask.setValue(*EditValue, text);
}

void TOUSubtypeEditorForm::EditValuePropertiesInitPopup()
{
    m_popup->FillForKind(Param(), m_kind, EditValue);
}

void TOUSubtypeEditorForm::EditValuePropertiesCloseUp()
{
    // Closing without a pick leaves the field's text as it was.
    if (m_popup->IsValueChosen())
        m_mask.setValue(*EditValue, m_popup->GetChosenText());
}

bool TOUSubtypeEditorForm::IsValueValid()
{
    if (OUSubtypeRule(m_kind).Choice == TOUSubtypeChoice::None)
        return true;
    return !EditValue->text().isEmpty();
}

bool TOUSubtypeEditorForm::StoreValue()
{
    const QString text = EditText();
    // A text the mask rejects raises an exception instead of returning false, and VAL in the
    // record stays untouched.
    if (!m_mask.accepts(text))
        throw EParamValueInvalid(QStringLiteral("Значение задано неправильно."));
    Param()->SetValue(kVal, text);
    return true;
}

bool TOUSubtypeEditorForm::eventFilter(QObject* watched, QEvent* event)
{
    // Steps in only for read-only fields with a choice, and only while a popup is attached.
    if (watched != EditValue || !m_autoDropDown || !EditValue->HasPopup())
        return TObjectParamEditorForm::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        // Not when the focus comes back from the drop-down or with the
        // window: the drop-down would open again at once.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason &&
            reason != Qt::MouseFocusReason)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Runs from the event queue after the focus change has finished, so it checks
                    // again that the field still has the focus and the form is visible.
                    if (EditValue->hasFocus() && isVisible())
                        EditValue->DropDown();
                },
                Qt::QueuedConnection);
    } else if (event->type() == QEvent::KeyPress) {
        // Keys that move through the dialog or close it keep their work.
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_Meta:
            break;
        default:
            // Any other key, arrows and letters included, opens the list and is consumed. No
            // typing is lost, since the field is read-only here.
            EditValue->DropDown();
            return true;
        }
    }
    return TObjectParamEditorForm::eventFilter(watched, event);
}

} // namespace velmor
