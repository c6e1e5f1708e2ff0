/*
 * Gives formula elements their common behaviour as a tree of widgets, in which an element holds
 * fragments and each fragment owns the element made for it. Settings are stored and passed down to
 * the children present at that moment, so whoever adds a child later must hand them over.
 * Questions about the answer recurse the same way, with neutral results where there are no
 * children, while keys climb through the enclosing elements. CreateElement makes one node of this
 * tree from a fragment.
 */
#include "FAnswerElement.h"

#include "FAnswerSimpleEdit.h"
#include "Fraction.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

TFAnswerElement::TFAnswerElement(QWidget* parent)
    : QWidget(parent)
{
    // Qt no longer clears the background before painting, so Paint, and every override of it, has
    // to cover the whole rectangle or old pixels remain.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_fragments.OnChange = [this](TFragmentList*) { HookChildPaint(); };
}

TFAnswerElement::~TFAnswerElement()
{
    // The children go with their fragments, before the widget tears down.
    m_fragments.OnChange = nullptr;
    // QWidget would delete the child widgets itself, but later, leaving fragments with pointers to
    // dead elements. The change handler is removed first so that clearing does not start hooking
    // children again.
    m_fragments.Clear();
}

TFAnswerElement* TFAnswerElement::EnclosingElement() const
{
    // Null at the top of the tree, where the parent is missing or is some other kind of widget.
    return qobject_cast<TFAnswerElement*>(parentWidget());
}

QList<TFAnswerElement*> TFAnswerElement::Children() const
{
    QList<TFAnswerElement*> children;
    // The order is that of the fragments, not of Qt's child list, and fragments without an element
    // are left out. The list is built anew on each call, so it does not follow later changes.
    for (int i = 0; i < m_fragments.Count(); ++i)
        if (auto* element = dynamic_cast<TFAnswerElement*>(m_fragments.Items(i)->Element()))
            children << element;
    return children;
}

void TFAnswerElement::ElementClick(QMouseEvent* event)
{
    if (!m_selectable) {
        // The QWidget handler ignores the press, which lets Qt offer it to the parent widget.
        QWidget::mousePressEvent(event);
        return;
    }
    SetSelected(!m_selected);
    setFocus();
}

void TFAnswerElement::SetSelectable(bool Value)
{
    m_selectable = Value;
    // Qt sends no mouse presses to a disabled widget, so a selectable element must be enabled.
    // Turning selection off does not disable it again.
    if (Value)
        setEnabled(true);
    for (TFAnswerElement* child : Children())
        child->SetSelectable(Value);
    update();
}

void TFAnswerElement::SetDrawRects(bool Value)
{
    m_drawRects = Value;
    for (TFAnswerElement* child : Children())
        child->SetDrawRects(Value);
}

void TFAnswerElement::HookChildPaint()
{
    for (TFAnswerElement* child : Children())
        child->AfterPaintHook = [this](TFAnswerElement* painted) { ChildPainted(painted); };
}

void TFAnswerElement::ChildPainted(TFAnswerElement*)
{
    if (m_selected)
        DrawSelectionFrame(nullptr);
}

void TFAnswerElement::SetMode(int Value)
{
    m_mode = Value;
    // Entering mode 0 drops the selection; other values leave it as it is.
    if (Value == 0)
        SetSelected(false);
    for (TFAnswerElement* child : Children())
        child->SetMode(Value);
}

void TFAnswerElement::SetSelected(bool Value)
{
    if (Value == m_selected)
        return;
    m_selected = Value;
    if (Value)
        DrawSelectionFrame(nullptr);
    update();
}

void TFAnswerElement::SetFragment(TAnswerFragment* Fragment)
{
    // The pointer does not own anything: the fragment owns this element, not the other way round.
    m_fragment = Fragment;
    UpdateColors();
}

void TFAnswerElement::SetClearAnswers(bool Value)
{
    m_clearAnswers = Value;
    for (TFAnswerElement* child : Children())
        child->SetClearAnswers(Value);
}

void TFAnswerElement::SetAutoSelect(bool Value)
{
    m_autoSelect = Value;
    for (TFAnswerElement* child : Children())
        child->SetAutoSelect(Value);
}

void TFAnswerElement::DrawSelectionFrame(QPainter* Painter)
{
    if (!parentWidget())
        return;
    if (!Painter) {
        // Qt paints only inside a paint event: the frame comes with the next one.
        update();
        return;
    }
    // The painter belongs to the caller, which gets its pen and brush back unchanged.
    Painter->save();
    Painter->setPen(QPen(Qt::black, 1));
    Painter->setBrush(Qt::NoBrush);
    Painter->drawRect(rect().adjusted(0, 0, -1, -1));
    Painter->restore();
}

void TFAnswerElement::SetEditablePartsColor(const QColor& Value)
{
    m_editablePartsColor = Value;
    for (TFAnswerElement* child : Children())
        child->SetEditablePartsColor(Value);
}

void TFAnswerElement::SetReadOnlyPartsColor(const QColor& Value)
{
    m_readOnlyPartsColor = Value;
    for (TFAnswerElement* child : Children())
        child->SetReadOnlyPartsColor(Value);
}

void TFAnswerElement::SetRightPartsColor(const QColor& Value)
{
    m_rightPartsColor = Value;
    for (TFAnswerElement* child : Children())
        child->SetRightPartsColor(Value);
}

void TFAnswerElement::SetWrongPartsColor(const QColor& Value)
{
    m_wrongPartsColor = Value;
    for (TFAnswerElement* child : Children())
        child->SetWrongPartsColor(Value);
}

void TFAnswerElement::SetBkColor(const QColor& Value)
{
    m_bkColor = Value;
    update();
    for (TFAnswerElement* child : Children())
        child->SetBkColor(Value);
}

QFont TFAnswerElement::GetFont() const
{
    return font();
}

void TFAnswerElement::SetFont(const QFont& Value)
{
    setFont(OwnFont(Value));
}

// Empty in the base class. It is called after a fragment is set, after the read-only flag changes
// and after the editor hands out fonts.
void TFAnswerElement::UpdateColors()
{
}

void TFAnswerElement::ChildKeyDown(int& Key)
{
    // The key climbs one level at a time until an element handles it without passing it on, as
    // TFAnswerEdit does, or until there is no enclosing element.
    if (TFAnswerElement* enclosing = EnclosingElement())
        enclosing->ChildKeyDown(Key);
}

TFAnswerElement* TFAnswerElement::GetSelectedElement()
{
    // The element itself comes before its children, and the first match in fragment order wins.
    if (m_selected)
        return this;
    for (TFAnswerElement* child : Children())
        if (TFAnswerElement* found = child->GetSelectedElement())
            return found;
    return nullptr;
}

TFAnswerElement* TFAnswerElement::GetFocusedElement()
{
    if (hasFocus())
        return this;
    for (TFAnswerElement* child : Children())
        if (TFAnswerElement* found = child->GetFocusedElement())
            return found;
    return nullptr;
}

bool TFAnswerElement::ContainsElement(const TFAnswerElement* Element) const
{
    // An element contains itself; a null Element is found nowhere and gives false.
    if (Element == this)
        return true;
    for (TFAnswerElement* child : Children())
        if (child->ContainsElement(Element))
            return true;
    return false;
}

bool TFAnswerElement::CheckAnswer(bool IgnoreBlanks, bool CaseSensitive)
{
    // Stops at the first wrong part. An element without children counts as right, so the
    // comparison of texts has to come from an override.
    for (TFAnswerElement* child : Children())
        if (!child->CheckAnswer(IgnoreBlanks, CaseSensitive))
            return false;
    return true;
}

void TFAnswerElement::ShowCorrectness(bool IgnoreBlanks, bool CaseSensitive)
{
    // Unlike CheckAnswer this does not stop early, so every child is reached even after a wrong
    // one.
    for (TFAnswerElement* child : Children())
        child->ShowCorrectness(IgnoreBlanks, CaseSensitive);
}

void TFAnswerElement::SetPartReadOnly(bool Value)
{
    // Outside mode 1 the call has no effect. The flag is kept in the fragment, not in the widget.
    if (m_mode != 1)
        return;
    if (m_fragment)
        m_fragment->ReadOnly = Value;
    UpdateColors();
}

bool TFAnswerElement::IsReadOnlyPart() const
{
    return m_fragment && m_fragment->ReadOnly;
}

bool TFAnswerElement::FocusFirstEditable()
{
    // The first child that reports success ends the search; false means that nothing took the
    // focus.
    for (TFAnswerElement* child : Children())
        if (child->FocusFirstEditable())
            return true;
    return false;
}

bool TFAnswerElement::HasEditableParts()
{
    for (TFAnswerElement* child : Children())
        if (child->HasEditableParts())
            return true;
    return false;
}

bool TFAnswerElement::HasFilledParts()
{
    for (TFAnswerElement* child : Children())
        if (child->HasFilledParts())
            return true;
    return false;
}

int TFAnswerElement::CountEmptyParts()
{
    int count = 0;
    for (TFAnswerElement* child : Children())
        count += child->CountEmptyParts();
    return count;
}

int TFAnswerElement::CountEditableParts()
{
    int count = 0;
    for (TFAnswerElement* child : Children())
        count += child->CountEditableParts();
    return count;
}

void TFAnswerElement::Paint(QPainter& Painter)
{
    Painter.fillRect(rect(), m_bkColor);
}

void TFAnswerElement::paintEvent(QPaintEvent*)
{
    {
        // The inner block destroys the painter before AfterPaintHook runs, because Qt allows only
        // one active painter on a widget at a time.
        QPainter painter(this);
        Paint(painter);
        if (m_selected)
            DrawSelectionFrame(&painter);
    }
    if (AfterPaintHook)
        AfterPaintHook(this);
}

void TFAnswerElement::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        ElementClick(event);
    else
        QWidget::mousePressEvent(event);
}

void TFAnswerElement::keyPressEvent(QKeyEvent* event)
{
    // Keys stop here: the enclosing element hears of them, the platform not.
    if (TFAnswerElement* enclosing = EnclosingElement()) {
        // The enclosing element gets a copy, so changing the key there does not alter the event,
        // which is accepted either way.
        int key = event->key();
        enclosing->ChildKeyDown(key);
    }
    event->accept();
}

void TFAnswerElement::RaiseActiveControlChanged()
{
    if (OnActiveControlChanged)
        OnActiveControlChanged();
}

void TFAnswerElement::RaiseSizeChanged()
{
    // Calling an empty std::function throws, and an element may have no listener.
    if (SizeChangedHook)
        SizeChangedHook();
}

void TFAnswerElement::RaiseTextChanged()
{
    if (TextChangedHook)
        TextChangedHook();
}

QFont OwnFont(const QFont& Font)
{
    QFont own = Font;
    // Qt fills properties that are not marked as set from the parent's font. Marking all of them
    // keeps, for example, a subscript at half size when the font around it changes.
    own.setResolveMask(QFont::AllPropertiesResolved);
    return own;
}

QPoint GetOffsetTo(const QWidget* Control, const QWidget* Ancestor)
{
    QPoint offset;
    // Adds up positions on the way to Ancestor: a control at (5, 3) in a parent at (10, 2) gives
    // (15, 5). If Ancestor is null or not among the parents, the walk runs to the top and includes
    // the window's own position.
    for (const QWidget* w = Control; w && w != Ancestor; w = w->parentWidget())
        offset += w->pos();
    return offset;
}

TFAnswerElement* CreateElement(TAnswerFragment& Fragment, TFAnswerElement* Owner)
{
    if (TFragmentElement* old = Fragment.Element()) {
        // The link is cut before the old element is deleted, so the fragment does not point to it
        // meanwhile.
        Fragment.SetElement(nullptr);
        delete old->ElementObject();
    }
    TFAnswerElement* element = nullptr;
    switch (Fragment.FragmentType) {
    case ftText:
    case ftNumerator:
    case ftDenominator:
    case ftSubscript:
    case ftSuperscript:
        element = new TFAnswerSimpleEdit(Owner);
        break;
    case ftFraction:
        element = new TFraction(Owner);
        break;
    default:
        // Nothing new has been made at this point, but an element the fragment had before is
        // already gone.
        throw EFormulaError(QStringLiteral("unknown fragment type"));
    }
    // The fragment owns the element from here on, also when the fraction
    // below cannot read its parts.
    Fragment.SetElement(element);
    element->SetFragment(&Fragment);
    // Only the background comes from the owner here; the other settings are up to the caller.
    element->SetBkColor(Owner ? Owner->BkColor() : QColor());
    // A child made after its owner is on the screen stays hidden until it
    // is shown itself; made before, it comes with its owner.
    if (Owner)
        element->show();
    return element;
}
