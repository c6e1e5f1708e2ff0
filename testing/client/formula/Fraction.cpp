/*
 * Stacks two text parts with a bar between them and keeps them as a list of two fragments,
 * numerator first. The constructor starts with an empty pair, and SetFragment replaces it with the
 * halves it parses. The hooks of the parts lead back here: a new size causes a Realign, which
 * reports upwards only if the fraction's own size changed, while text and focus changes are passed
 * on. The current text lives in the parts' edits until GetFormulaString copies it into the
 * fragments.
 */
#include "Fraction.h"

#include "FAnswerSimpleEdit.h"

#include <QPainter>

TFraction::TFraction(QWidget* parent)
    : TFAnswerElement(parent)
{
    m_bkColor = palette().color(QPalette::Base);
    // The order matters: Part and the layout take index 0 as the numerator and index 1 as the
    // denominator.
    m_fragments.Add(std::make_unique<TAnswerFragment>(QString(), ftNumerator, false));
    m_fragments.Add(std::make_unique<TAnswerFragment>(QString(), ftDenominator, false));
    MakeParts();
}

TFraction::~TFraction()
{
    // The parts go while the fraction their hooks call is whole.
    m_fragments.Clear();
}

// The cast is unchecked and relies on CreateElement making a simple edit for both kinds of
// fragment. The parts must have been made before this is called.
TFAnswerSimpleEdit* TFraction::Part(int Index) const
{
    return static_cast<TFAnswerSimpleEdit*>(m_fragments.Items(Index)->Element());
}

TFAnswerSimpleEdit* TFraction::NumeratorPart() const
{
    return Part(0);
}

TFAnswerSimpleEdit* TFraction::DenominatorPart() const
{
    return Part(1);
}

void TFraction::MakeParts()
{
    for (int i = 0; i < 2; ++i) {
        auto* part = static_cast<TFAnswerSimpleEdit*>(CreateElement(*m_fragments.Items(i), this));
        // The font is set before the size hook, so a size change it causes cannot start a Realign
        // while the other part still has no control. The call after the loop lays both out.
        part->SetFont(GetFont());
        part->SizeChangedHook = [this] { Realign(); };
        part->TextChangedHook = [this] { RaiseTextChanged(); };
        part->OnActiveControlChanged = [this] { RaiseActiveControlChanged(); };
    }
    Realign();
}

QString TFraction::Numerator() const
{
    return NumeratorPart()->Text();
}

void TFraction::SetNumerator(const QString& Value)
{
    NumeratorPart()->SetText(Value);
    Realign();
}

QString TFraction::Denominator() const
{
    return DenominatorPart()->Text();
}

void TFraction::SetDenominator(const QString& Value)
{
    DenominatorPart()->SetText(Value);
    Realign();
}

// Changes the edit and the flag that SetFocus reads. The fragment's own ReadOnly flag, which
// decides the edit marks in GetFormulaString, stays as it is.
void TFraction::SetReadOnlyNumerator(bool Value)
{
    m_readOnlyNumerator = Value;
    NumeratorPart()->SetEditEnabled(!Value);
}

void TFraction::SetReadOnlyDenominator(bool Value)
{
    m_readOnlyDenominator = Value;
    DenominatorPart()->SetEditEnabled(!Value);
}

void TFraction::SetNumeratorColor(const QColor& Color)
{
    NumeratorPart()->SetFontColor(Color);
}

void TFraction::SetDenominatorColor(const QColor& Color)
{
    DenominatorPart()->SetFontColor(Color);
}

// The numerator has precedence; with both parts read-only the focus stays where it is.
void TFraction::SetFocus()
{
    if (!m_readOnlyNumerator)
        NumeratorPart()->SetFocus();
    else if (!m_readOnlyDenominator)
        DenominatorPart()->SetFocus();
}

void TFraction::SetFragment(TAnswerFragment* Fragment)
{
    TFAnswerElement::SetFragment(Fragment);
    // Parsing comes before the clearing, so a parse error leaves the old parts in place. A null
    // fragment gives an empty list and ends in the exception below.
    auto parts = Fragment ? Fragment->ParseChildrenWithCorrect(false) : std::make_unique<TFragmentList>();
    m_fragments.Clear();
    // Take and Add move each fragment with its ownership and keep the order. Its change handler
    // then belongs to this list.
    while (parts->Count() > 0)
        m_fragments.Add(parts->Take(0));
    if (m_fragments.Count() != 2)
        throw EFormulaError(QStringLiteral("Fraction Create Error"));
    MakeParts();
}

void TFraction::SetFont(const QFont& Value)
{
    TFAnswerElement::SetFont(Value);
    if (m_fragments.Count() != 2)
        return;
    NumeratorPart()->SetFont(Value);
    DenominatorPart()->SetFont(Value);
    Realign();
}

// Places the parts and takes the size around them. With a numerator of 20 by 16 and a denominator
// of 30 by 16 the width is 36, the numerator goes to (8, 1), the denominator to (3, 21), and the
// height is 38.
void TFraction::Realign()
{
    if (m_fragments.Count() != 2)
        return;
    TFAnswerSimpleEdit* numerator = NumeratorPart();
    TFAnswerSimpleEdit* denominator = DenominatorPart();
    if (parentWidget()) {
        numerator->Realign();
        denominator->Realign();
    }
    const int w = std::max(numerator->width(), denominator->width()) + 6;
    numerator->move((w - numerator->width()) / 2, 1);
    const int denominatorTop = numerator->y() + numerator->height() + 4;
    denominator->move((w - denominator->width()) / 2, denominatorTop);
    const QSize size(w, denominatorTop + denominator->height() + 1);
    // The parts may have moved inside an unchanged outer size, so the repaint is asked for before
    // the early return.
    update();
    // Stopping here keeps an enclosing element from being told again, and from laying itself out
    // again, when nothing changed for it.
    if (size == this->size())
        return;
    resize(size);
    RaiseSizeChanged();
}

void TFraction::DrawAt(QPainter& Painter, QPoint Offset) const
{
    Painter.fillRect(rect().translated(Offset), m_bkColor);
    if (m_fragments.Count() != 2)
        return;
    const TFAnswerSimpleEdit* numerator = NumeratorPart();
    // Two pixels into the gap of four that Realign leaves: for a numerator 16 high at y 1 the bar
    // is at 19.
    const int y = Offset.y() + numerator->y() + numerator->height() + 2;
    Painter.save();
    // The bar keeps its colour in a locked editor, as the parts' texts do.
    Painter.setPen(QPen(palette().color(QPalette::Active, QPalette::WindowText), 1));
    Painter.drawLine(Offset.x(), y, Offset.x() + width() - 1, y);
    Painter.restore();
}

void TFraction::Paint(QPainter& Painter)
{
    DrawAt(Painter, QPoint());
}

// The background goes first, since it would cover the parts. Each part works out its own offset to
// Ancestor.
void TFraction::PaintTo(QPainter& Painter, const QWidget* Ancestor)
{
    DrawAt(Painter, GetOffsetTo(this, Ancestor));
    for (TFAnswerElement* part : Children())
        part->PaintTo(Painter, Ancestor);
}

// FragmentsToString reads the fragments, so the text in the edits is copied over first. A
// read-only 1 over 2 gives math mark, fraction mark, 1, fraction mark, 2, fraction mark, math
// mark.
QString TFraction::GetFormulaString()
{
    m_fragments.Items(0)->Text = NumeratorPart()->Text();
    m_fragments.Items(1)->Text = DenominatorPart()->Text();
    return FragmentsToString(m_fragments);
}

void TFraction::SetPartReadOnly(bool Value)
{
    for (TFAnswerElement* part : Children())
        part->SetPartReadOnly(Value);
}

void TFraction::UpdateColors()
{
    for (TFAnswerElement* part : Children())
        part->UpdateColors();
}
