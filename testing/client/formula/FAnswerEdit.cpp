/*
 * Lays out and paints a row of formula elements, one per top-level fragment, and turns the row
 * back into a formula string or a picture. Both loaders build a fragment list and hand it to
 * SetFragments, which makes and configures the elements with layout switched off, then sets fonts
 * and mode and calls Realign. Later a size change in an element comes back through SizeChangedHook
 * into Realign, which keeps Layout from running inside itself. The loading, realigning and
 * destroying flags decide whether such a request is run, postponed or dropped.
 */
#include "FAnswerEdit.h"

#include "FormulaMetafile.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <cstdlib>

namespace {

constexpr int Margin = 2;
constexpr int LineGap = 2;
// Height of an editor without elements, and its width too when the sizing type is stWidth.
constexpr int EmptySize = 24;

// A fraction's font is a share of the editor's (three quarters unless told
// otherwise), a subscript's or superscript's half; halves go to the even size.
QFont ScaledFont(const QFont& Font, double Factor)
{
    QFont scaled = Font;
    if (Factor == 1)
        return scaled;
    // A QFont is sized in points or in pixels and reports -1 for the other, so only the one in use
    // is scaled. With the default rounding mode 10 points at 0.75 give 7.5 and become 8, while 9
    // points at 0.5 give 4.5 and become 4.
    if (Font.pointSize() > 0)
        scaled.setPointSize(int(std::nearbyint(Font.pointSize() * Factor)));
    else if (Font.pixelSize() > 0)
        scaled.setPixelSize(int(std::nearbyint(Font.pixelSize() * Factor)));
    return scaled;
}

int FontHeight(const QFont& Font)
{
    return std::abs(QFontMetrics(Font).height());
}

} // namespace

TFAnswerEdit::TFAnswerEdit(QWidget* parent)
    : TFAnswerElement(parent)
    , m_borderColor(palette().color(QPalette::Base))
{
    m_bkColor = palette().color(QPalette::Button);
    m_drawRects = true;
    resize(EmptySize, EmptySize);
}

TFAnswerEdit::~TFAnswerEdit()
{
    // The elements go first, while the editor is whole; what they report on
    // the way out is not heard.
    m_destroying = true;
    OnSizeChanged = nullptr;
    OnTextChanged = nullptr;
    OnActiveControlChanged = nullptr;
    // The base destructor clears the list as well, but by then the members of this class that the
    // element hooks reach are gone.
    m_fragments.Clear();
}

void TFAnswerEdit::SetSizingType(TSizingType Value)
{
    m_sizingType = Value;
    Realign();
}

void TFAnswerEdit::SetOneLineAlign(TAlignType Value)
{
    m_oneLineAlign = Value;
    Realign();
}

void TFAnswerEdit::SetMultiLineAlign(TAlignType Value)
{
    m_multiLineAlign = Value;
    Realign();
}

void TFAnswerEdit::SetAutoWidthOnHeightSizing(bool Value)
{
    m_autoWidthOnHeightSizing = Value;
    Realign();
}

void TFAnswerEdit::SetShowBorder(bool Value)
{
    if (Value == m_showBorder)
        return;
    // The border also changes the bottom margin in Layout, 4 with it and 2 without, so a repaint
    // alone is not enough.
    m_showBorder = Value;
    update();
    Realign();
}

void TFAnswerEdit::SetBorderColor(const QColor& Value)
{
    m_borderColor = Value;
    update();
}

void TFAnswerEdit::SetRedrawBkGnd(bool Value)
{
    m_redrawBkGnd = Value;
    update();
}

void TFAnswerEdit::SetFractionScale(double Value)
{
    // A factor of zero or less would give a font size Qt does not accept, so the old scale stays.
    if (Value <= 0 || Value == m_fractionScale)
        return;
    m_fractionScale = Value;
    ApplyFonts();
    Realign();
}

TFAnswerElement* TFAnswerEdit::FocusedPart() const
{
    for (TFAnswerElement* child : Children())
        if (TFAnswerElement* focused = child->GetFocusedElement())
            return focused;
    return nullptr;
}

TFAnswerElement* TFAnswerEdit::ActiveControl()
{
    if (TFAnswerElement* focused = FocusedPart())
        return focused;
    // In mode 1 the part used last still counts as active after the focus has gone elsewhere. The
    // QPointer turns null when that element is deleted, so no dangling pointer is returned.
    return m_mode == 1 ? m_lastActive.data() : nullptr;
}

void TFAnswerEdit::LoadFormula(const QString& Text)
{
    // Read first: a formula that cannot be read leaves the editor as it was.
    const auto list = ParseFormulaString(Text, m_mode == 0, false);
    SetFragments(*list);
}

void TFAnswerEdit::LoadAnswer(const QString& AnswerText, const QString& CorrectText)
{
    // One temporary fragment carries both texts into the parser. SetFragments comes last, so an
    // exception while parsing leaves the present elements alone.
    TAnswerFragment answer(AnswerText, ftFormula, false);
    answer.CorrectText = CorrectText;
    const auto children = answer.ParseChildrenWithCorrect(m_mode == 0);
    const auto list = ExpandFragments(*children, false);
    SetFragments(*list);
}

void TFAnswerEdit::SetFragments(TFragmentList& List)
{
    m_fragments.Clear();
    m_lastActive = nullptr;
    // A control that cannot be made ends the load here: the editor keeps the
    // parts made so far and does no layout until a load completes.
    m_loading = true;
    while (List.Count() > 0) {
        // Taking from the front keeps the order and leaves List empty for the caller. Until it is
        // added, the fragment belongs to this local, so an exception from CreateElement destroys
        // it here.
        std::unique_ptr<TAnswerFragment> fragment = List.Take(0);
        TFAnswerElement* element = CreateElement(*fragment, this);
        ApplySettings(*element);
        m_fragments.Add(std::move(fragment));
    }
    m_loading = false;
    ApplyFonts();
    if (parentWidget())
        SetMode(m_mode);
    Realign();
}

void TFAnswerEdit::ApplySettings(TFAnswerElement& Element)
{
    // The base setters reach only children that exist when they are called, so a new element has
    // to be given the current values one by one. A setting added to the base class needs a line
    // here too.
    Element.SetFont(font());
    Element.SetDrawRects(m_drawRects);
    Element.SizeChangedHook = [this] { Realign(); };
    Element.TextChangedHook = [this] {
        // The handler is looked up at the time of the call, so one assigned after loading is heard
        // as well.
        if (OnTextChanged && !m_destroying)
            OnTextChanged();
    };
    Element.OnActiveControlChanged = [this] { ActiveElementChanged(); };
    Element.SetReadOnlyPartsColor(m_readOnlyPartsColor);
    Element.SetEditablePartsColor(m_editablePartsColor);
    Element.SetRightPartsColor(m_rightPartsColor);
    Element.SetWrongPartsColor(m_wrongPartsColor);
    Element.SetMode(m_mode);
    Element.SetClearAnswers(m_clearAnswers);
    Element.SetAutoSelect(m_autoSelect);
}

void TFAnswerEdit::ApplyFonts()
{
    // Sizes are derived from the editor's font, not from the element's present one, so repeated
    // calls do not shrink anything further. With a 12 point editor and the default scale a
    // fraction gets 9 points and a subscript 6.
    for (int i = 0; i < m_fragments.Count(); ++i) {
        const TAnswerFragment* fragment = m_fragments.Items(i);
        auto* element = dynamic_cast<TFAnswerElement*>(fragment->Element());
        if (!element)
            continue;
        switch (fragment->FragmentType) {
        case ftFraction:
            element->SetFont(ScaledFont(font(), m_fractionScale));
            break;
        case ftSubscript:
        case ftSuperscript:
            element->SetFont(ScaledFont(font(), 0.5));
            break;
        default:
            element->SetFont(font());
            break;
        }
        element->UpdateColors();
    }
}

void TFAnswerEdit::SetFocus()
{
    FocusFirstEditable();
}

void TFAnswerEdit::SetSelected(bool)
{
    // The editor itself is never selected, only its parts.
}

void TFAnswerEdit::SetFont(const QFont& Value)
{
    TFAnswerElement::SetFont(Value);
    // The elements' fonts are computed from font(), so the base class must have stored the new one
    // first, and the layout needs the sizes that result.
    ApplyFonts();
    Realign();
}

void TFAnswerEdit::ChildKeyDown(int&)
{
    // Keys the parts pass up end here.
}

void TFAnswerEdit::ActiveElementChanged()
{
    if (m_destroying)
        return;
    if (m_mode == 1) {
        // The frame marks the last used part only while no part has the focus. The old part is
        // therefore deselected first, and selected again only if nothing else took the focus.
        if (m_lastActive)
            m_lastActive->SetSelected(false);
        if (TFAnswerElement* focused = FocusedPart())
            m_lastActive = focused;
        else if (m_lastActive)
            m_lastActive->SetSelected(true);
    }
    RaiseActiveControlChanged();
}

void TFAnswerEdit::Realign()
{
    if (m_loading || m_destroying)
        return;
    // Elements that change size while the layout runs ask for it again:
    // the layout runs once more instead of inside itself.
    if (m_realigning) {
        // Layout's own resize can also lead here, through resizeEvent. The extra pass then finds
        // the size unchanged and the loop ends.
        m_realignAgain = true;
        return;
    }
    m_realigning = true;
    // The limit of four passes stops elements that keep changing size from looping forever; a
    // request still open after the fourth is dropped.
    for (int pass = 0; pass < 4; ++pass) {
        m_realignAgain = false;
        Layout();
        if (!m_realignAgain)
            break;
    }
    m_realigning = false;
}

void TFAnswerEdit::Layout()
{
    const QList<TFAnswerElement*> elements = Children();
    // The elements settle their own sizes first, because everything below is computed from them.
    for (TFAnswerElement* element : elements)
        element->Realign();

    const int bottomMargin = m_showBorder ? 4 : 2;
    const int editorFontHeight = FontHeight(font());
    int newWidth = width();
    int newHeight = EmptySize;
    if (elements.isEmpty()) {
        if (m_sizingType == stWidth)
            newWidth = EmptySize;
    } else if (m_sizingType == stWidth) {
        // The first loop sets the horizontal places and finds the tallest element, the second
        // centres vertically. Heights of 20 and 30 give a content height of 30, the tops 7 and 2,
        // and with the border an editor 36 high.
        int x = Margin;
        int contentHeight = 0;
        for (TFAnswerElement* element : elements) {
            element->move(x, element->y());
            x += element->width();
            contentHeight = std::max(contentHeight, element->height());
        }
        newWidth = x + Margin;
        newHeight = contentHeight + Margin + bottomMargin;
        for (TFAnswerElement* element : elements)
            element->move(element->x(), (contentHeight - element->height()) / 2 + Margin);
    } else {
        struct Line
        {
            QList<TFAnswerElement*> elements;
            int width = 0;
            int height = 0;
        };
        const int available = width() - 2 * Margin;
        QList<Line> lines;
        for (TFAnswerElement* element : elements) {
            // An element wider than the available width still gets a line, alone if need be. At
            // width 104, 100 is available: elements of 60 and 30 share the first line, and one of
            // 20 would make 110 and starts the second.
            if (lines.isEmpty() || (!lines.back().elements.isEmpty() && lines.back().width + element->width() > available))
                lines.append(Line{{}, 0, editorFontHeight});
            Line& line = lines.back();
            line.elements << element;
            line.width += element->width();
            line.height = std::max(line.height, element->height());
        }
        int widest = 0;
        for (const Line& line : lines)
            widest = std::max(widest, line.width);
        // The width only grows here: an editor 100 wide with a line of 120 becomes 124, while
        // shorter lines leave it at 100.
        if (m_autoWidthOnHeightSizing)
            newWidth = std::max(width(), 2 * Margin + widest);
        const TAlignType align = lines.size() == 1 ? m_oneLineAlign : m_multiLineAlign;
        int y = Margin;
        for (const Line& line : lines) {
            int x = Margin;
            if (align == atCenter)
                x = (newWidth - line.width) / 2;
            else if (align == atRight)
                x = newWidth - Margin - line.width;
            for (TFAnswerElement* element : line.elements) {
                element->move(x, y + (line.height - element->height()) / 2);
                x += element->width();
            }
            y += line.height + LineGap;
        }
        // The loop adds a gap after the last line too, which is taken off again. Two lines of 20
        // move y from 2 to 24 and 46, so the height with the border is 46 - 2 + 4 = 48.
        newHeight = y - LineGap + bottomMargin;
    }

    // Subscripts sit lower and superscripts higher by half the difference of
    // the font heights.
    for (int i = 0; i < m_fragments.Count(); ++i) {
        const TAnswerFragment* fragment = m_fragments.Items(i);
        auto* element = dynamic_cast<TFAnswerElement*>(fragment->Element());
        if (!element || (fragment->FragmentType != ftSubscript && fragment->FragmentType != ftSuperscript))
            continue;
        // With font heights of 20 and 10 the shift is 5 pixels, down for a subscript and up for a
        // superscript.
        const int shift = (editorFontHeight - FontHeight(element->GetFont())) / 2;
        element->move(element->x(), element->y() + (fragment->FragmentType == ftSubscript ? shift : -shift));
    }

    const QSize size(newWidth, newHeight);
    // OnSizeChanged is raised only on a real change, so a handler that asks for another layout
    // does not keep the two calling each other.
    if (size != this->size()) {
        resize(size);
        if (OnSizeChanged)
            OnSizeChanged();
    }
    for (TFAnswerElement* element : elements)
        element->SetMode(m_mode);
}

QString TFAnswerEdit::GetFormulaString()
{
    QString text;
    for (TFAnswerElement* element : Children())
        text += element->GetFormulaString();
    return text;
}

void TFAnswerEdit::PaintTo(QPainter& Painter, const QWidget* Ancestor)
{
    for (TFAnswerElement* element : Children())
        element->PaintTo(Painter, Ancestor);
}

QImage TFAnswerEdit::renderToImage() const
{
    QImage image(size(), QImage::Format_RGB32);
    // A new QImage has undefined pixels, and this format has no transparency, so the ground must
    // be filled before the elements are drawn.
    image.fill(palette().color(QPalette::Base));
    QPainter painter(&image);
    for (TFAnswerElement* element : Children())
        element->PaintTo(painter, this);
    return image;
}

QByteArray TFAnswerEdit::RenderToRtfPicture() const
{
    return MetafileToRtfPicture(ImageToPlaceableWmf(renderToImage()), 0, 0);
}

QByteArray TFAnswerEdit::renderToRtfPicture() const
{
    return RenderToRtfPicture();
}

void TFAnswerEdit::Paint(QPainter& Painter)
{
    Painter.fillRect(rect(), m_bkColor);
    if (m_showBorder) {
        Painter.setPen(QPen(m_borderColor, 1));
        Painter.setBrush(Qt::NoBrush);
        // A one pixel pen draws the right and bottom edges just outside the given rectangle, so it
        // is made one smaller to keep them visible.
        Painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void TFAnswerEdit::mousePressEvent(QMouseEvent*)
{
    // A press beside the parts starts the entry at the first editable part.
    if (!FocusedPart())
        FocusFirstEditable();
}

void TFAnswerEdit::resizeEvent(QResizeEvent* event)
{
    TFAnswerElement::resizeEvent(event);
    // In stHeight the width is set from outside and decides where lines wrap, so a new width needs
    // a new layout.
    Realign();
}

void TFAnswerEdit::showEvent(QShowEvent* event)
{
    TFAnswerElement::showEvent(event);
    Realign();
}
