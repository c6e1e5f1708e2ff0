/*
 * Shows one text fragment in a self-sizing edit and turns what is typed into marked-up formula
 * text and a right or wrong verdict. Settings come in through the overridden setters, several of
 * which run the base version first and then pass the value on to the edit. Events go the other
 * way: the edit's callbacks resize this element and then inform whoever owns it. Whether the edit
 * takes input depends on the mode and on the fragment's ReadOnly flag, so more than one setter
 * works out its enabled state.
 */
#include "FAnswerSimpleEdit.h"

#include "AutoSizeEdit.h"
#include "testing/client/StorableTextEdit.h"

#include <QPainter>

TFAnswerSimpleEdit::TFAnswerSimpleEdit(QWidget* parent)
    : TFAnswerElement(parent)
    , m_edit(new TAutoSizeEdit(this))
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    m_edit->move(0, 0);
    RefuseUnstorableText(m_edit);
    // Both callbacks end in SizeChanged, so the element takes over the edit's size whichever of
    // them fires.
    m_edit->OnWidthChanged = [this] { SizeChanged(); };
    m_edit->OnUpdate = [this] { SizeChanged(); };
    // Key goes by reference, so a change made by the enclosing element reaches the edit's caller.
    // Without an enclosing element the key stays as it is.
    m_edit->OnKeyDown = [this](int& Key) {
        if (TFAnswerElement* enclosing = EnclosingElement())
            enclosing->ChildKeyDown(Key);
    };
    // The edit covers the whole element, so a frame painted on the element itself would be hidden.
    // It is drawn with the edit's own painter instead, after the edit's look.
    m_edit->AfterPaint = [this](TAutoSizeEdit*, QPainter& Painter) {
        if (Selected())
            DrawSelectionFrame(&Painter);
    };
    m_edit->OnChange = [this] {
        if (OnChange)
            OnChange();
        RaiseTextChanged();
    };
    m_edit->OnFocusChanged = [this] { RaiseActiveControlChanged(); };
}

TFAnswerSimpleEdit::~TFAnswerSimpleEdit()
{
    // The edit may still report a focus change while it goes.
    m_edit->OnFocusChanged = nullptr;
}

// Realign comes first, so the listeners already find the element at its new size when they lay
// themselves out around it.
void TFAnswerSimpleEdit::SizeChanged()
{
    Realign();
    if (OnWidthChanged)
        OnWidthChanged();
    RaiseSizeChanged();
}

QString TFAnswerSimpleEdit::Text() const
{
    return m_edit->text();
}

void TFAnswerSimpleEdit::SetText(const QString& Value)
{
    m_edit->setText(Value);
}

bool TFAnswerSimpleEdit::DrawRect() const
{
    return m_edit->IsDrawRect();
}

void TFAnswerSimpleEdit::SetFontColor(const QColor& Color)
{
    m_edit->SetFontColor(Color);
}

void TFAnswerSimpleEdit::SetEditEnabled(bool Value)
{
    m_edit->SetEnabled(Value);
}

bool TFAnswerSimpleEdit::IsEditable() const
{
    return m_fragment && !m_fragment->ReadOnly;
}

void TFAnswerSimpleEdit::SetFocus()
{
    m_edit->setFocus();
}

// Value does not decide the enabled state: the edit takes input in mode 1, or when the part is
// editable. SetMode relies on this to refresh the edit.
void TFAnswerSimpleEdit::SetSelectable(bool Value)
{
    TFAnswerElement::SetSelectable(Value);
    m_edit->SetEnabled(m_mode == 1 || IsEditable());
}

void TFAnswerSimpleEdit::SetDrawRects(bool Value)
{
    TFAnswerElement::SetDrawRects(Value);
    m_edit->SetIsDrawRect(Value);
}

void TFAnswerSimpleEdit::SetMode(int Value)
{
    TFAnswerElement::SetMode(Value);
    // Called with the unchanged value for its side effect, which is to work out the enabled state
    // again for the new mode.
    if (parentWidget())
        SetSelectable(m_selectable);
    m_edit->SetAlwaysDrawRect(m_mode == 1 && IsEditable());
}

// Overwrites whatever was typed. With m_clearAnswers set, an editable part with the text "5" shows
// nothing, while a read-only "x" still shows "x".
void TFAnswerSimpleEdit::ShowFragmentText()
{
    if (!m_fragment)
        return;
    m_edit->setText(m_fragment->ReadOnly || !m_clearAnswers ? m_fragment->Text : QString());
}

// The base call goes first because the steps after it read m_fragment.
void TFAnswerSimpleEdit::SetFragment(TAnswerFragment* Fragment)
{
    TFAnswerElement::SetFragment(Fragment);
    ShowFragmentText();
    m_edit->SetAlwaysDrawRect(m_mode == 1 && IsEditable());
    // A read-only part never takes input in answer mode, even before the
    // enclosing element passes its mode down.
    m_edit->SetEnabled(m_mode == 1 || IsEditable());
}

void TFAnswerSimpleEdit::SetClearAnswers(bool Value)
{
    TFAnswerElement::SetClearAnswers(Value);
    ShowFragmentText();
}

void TFAnswerSimpleEdit::SetAutoSelect(bool Value)
{
    TFAnswerElement::SetAutoSelect(Value);
    m_edit->SetAutoSelect(Value);
}

void TFAnswerSimpleEdit::SetBkColor(const QColor& Value)
{
    TFAnswerElement::SetBkColor(Value);
    m_edit->SetColor(Value);
}

QFont TFAnswerSimpleEdit::GetFont() const
{
    return m_edit->font();
}

void TFAnswerSimpleEdit::SetFont(const QFont& Value)
{
    m_edit->setFont(OwnFont(Value));
}

void TFAnswerSimpleEdit::UpdateColors()
{
    if (m_fragment)
        m_edit->SetFontColor(m_fragment->ReadOnly ? m_readOnlyPartsColor : m_editablePartsColor);
}

void TFAnswerSimpleEdit::PaintTo(QPainter& Painter, const QWidget* Ancestor)
{
    m_edit->PaintTo(Painter, GetOffsetTo(m_edit, Ancestor));
}

void TFAnswerSimpleEdit::Realign()
{
    m_edit->AdjustWidth();
    resize(m_edit->size());
    // Pins the element's own font, which is separate from the edit's font that SetFont and GetFont
    // work on.
    QWidget::setFont(OwnFont(font()));
}

TFAnswerElement* TFAnswerSimpleEdit::GetFocusedElement()
{
    return m_edit->hasFocus() ? this : nullptr;
}

// Takes the text from the edit, not from the fragment, so it includes what was typed. An editable
// subscript "2" becomes the 2 between two edit marks, then between the script marks, then between
// two math marks. Without a fragment the plain text is returned.
QString TFAnswerSimpleEdit::GetFormulaString()
{
    QString text = m_edit->text();
    if (IsEditable())
        text = formula::EditMark + text + formula::EditMark;
    switch (m_fragment ? m_fragment->FragmentType : ftText) {
    case ftSubscript:
        return QString(formula::MathMark) + formula::SubscriptStart + text + formula::ScriptEnd + formula::MathMark;
    case ftSuperscript:
        return QString(formula::MathMark) + formula::SuperscriptStart + text + formula::ScriptEnd
               + formula::MathMark;
    case ftText:
        return text;
    default:
        // The fraction writes its numerator and denominator itself.
        return QString();
    }
}

// Needs a fragment: both callers ask IsEditable first, which is false without one. Both sides are
// normalized alike, so with blanks and case ignored " A + b" equals "a+b".
bool TFAnswerSimpleEdit::IsRight(bool IgnoreBlanks, bool CaseSensitive) const
{
    return NormalizeAnswerText(m_edit->text(), true, IgnoreBlanks, CaseSensitive)
           == NormalizeAnswerText(m_fragment->CorrectText, true, IgnoreBlanks, CaseSensitive);
}

// A read-only part cannot be wrong, so for it the base result alone counts.
bool TFAnswerSimpleEdit::CheckAnswer(bool IgnoreBlanks, bool CaseSensitive)
{
    const bool children = TFAnswerElement::CheckAnswer(IgnoreBlanks, CaseSensitive);
    return children && (!IsEditable() || IsRight(IgnoreBlanks, CaseSensitive));
}

void TFAnswerSimpleEdit::ShowCorrectness(bool IgnoreBlanks, bool CaseSensitive)
{
    TFAnswerElement::ShowCorrectness(IgnoreBlanks, CaseSensitive);
    if (IsEditable())
        m_edit->SetFontColor(IsRight(IgnoreBlanks, CaseSensitive) ? m_rightPartsColor : m_wrongPartsColor);
}

// Returns false when the part cannot take the focus now, because it is read-only or disabled or
// its window is hidden or disabled, so a caller can try another part.
bool TFAnswerSimpleEdit::FocusFirstEditable()
{
    if (!IsEditable() || m_edit->focusPolicy() == Qt::NoFocus || !m_edit->isEnabled())
        return false;
    const QWidget* form = window();
    if (!form || !form->isVisible() || !form->isEnabled())
        return false;
    m_edit->setFocus(Qt::OtherFocusReason);
    return true;
}

bool TFAnswerSimpleEdit::HasEditableParts()
{
    return IsEditable();
}

// Blanks count as an entry here: a single space makes the part filled, and CountEmptyParts then
// returns 0.
bool TFAnswerSimpleEdit::HasFilledParts()
{
    return IsEditable() && !m_edit->text().isEmpty();
}

int TFAnswerSimpleEdit::CountEmptyParts()
{
    return IsEditable() && m_edit->text().isEmpty() ? 1 : 0;
}

int TFAnswerSimpleEdit::CountEditableParts()
{
    return IsEditable() ? 1 : 0;
}
