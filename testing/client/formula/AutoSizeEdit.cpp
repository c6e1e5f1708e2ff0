/*
 * A line edit that resizes itself to its text and paints itself. Every text change goes through
 * AdjustWidth, which measures the text and reports a new size through OnWidthChanged. Painting
 * goes through PaintTo, which can also draw the edit at an offset on another painter. The enabled
 * state is kept in m_enabled, apart from Qt's own flag, and ApplyEnabled turns it into widget
 * settings.
 */
#include "AutoSizeEdit.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>

namespace {
constexpr int TextMargin = 1;
}

TAutoSizeEdit::TAutoSizeEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setFrame(false);
    setTextMargins(TextMargin, 0, TextMargin, 0);
    // Qt then skips erasing the background, which holds because PaintTo fills the whole rectangle
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The order matters: OnUpdate runs after the resize and sees the new width, while OnChange
    // still sees the old one.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (OnChange)
            OnChange();
        AdjustWidth();
        if (OnUpdate)
            OnUpdate();
    });
    connect(this, &QLineEdit::selectionChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QLineEdit::cursorPositionChanged, this, qOverload<>(&QWidget::update));
    ApplyEnabled();
}

TAutoSizeEdit::~TAutoSizeEdit() = default;

void TAutoSizeEdit::SetMinClientWidth(int Value)
{
    m_minClientWidth = Value;
    AdjustWidth();
}

void TAutoSizeEdit::SetIsDrawRect(bool Value)
{
    m_isDrawRect = Value;
    update();
}

void TAutoSizeEdit::SetAlwaysDrawRect(bool Value)
{
    m_alwaysDrawRect = Value;
    update();
}

void TAutoSizeEdit::SetGrayDisabled(bool Value)
{
    m_grayDisabled = Value;
    ApplyEnabled();
}

void TAutoSizeEdit::SetEnabled(bool Value)
{
    m_enabled = Value;
    ApplyEnabled();
}

// Without the grey look the widget stays enabled for Qt and is only read-only, so isEnabled()
// doesn't tell the state; m_enabled does.
void TAutoSizeEdit::ApplyEnabled()
{
    if (m_grayDisabled) {
        setReadOnly(false);
        setEnabled(m_enabled);
    } else {
        // Disabled without the grey look: the text keeps its colour.
        setEnabled(true);
        setReadOnly(!m_enabled);
        setCursor(m_enabled ? Qt::IBeamCursor : Qt::ArrowCursor);
    }
    // Keeps a read-only edit from taking the focus by Tab or click.
    setFocusPolicy(m_enabled ? Qt::StrongFocus : Qt::NoFocus);
}

QColor TAutoSizeEdit::FontColor() const
{
    return palette().color(QPalette::Text);
}

void TAutoSizeEdit::SetFontColor(const QColor& Color)
{
    QPalette p = palette();
    p.setColor(QPalette::Text, Color);
    setPalette(p);
}

QColor TAutoSizeEdit::Color() const
{
    return palette().color(QPalette::Base);
}

void TAutoSizeEdit::SetColor(const QColor& Color)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, Color);
    setPalette(p);
}

QRect TAutoSizeEdit::FormattingRect() const
{
    return rect().adjusted(TextMargin, 0, -TextMargin, 0);
}

void TAutoSizeEdit::AdjustWidth()
{
    if (!parentWidget())
        return;
    // Always the two side margins, whatever the current width.
    const int extra = width() - FormattingRect().width();
    const QFontMetrics metrics(font());
    // The minimum counts only for an empty edit; a short text may be narrower.
    const int textWidth = text().isEmpty() ? std::max(0, m_minClientWidth) : metrics.horizontalAdvance(text());
    // A text 40 wide gives 40 + 2 + 1 = 43; the spare pixel holds the cursor after the last
    // character, at x = 41.
    const QSize size(textWidth + extra + 1, metrics.height() + 2);
    update();
    // OnWidthChanged stays silent when nothing changed, but a change of height alone also fires
    // it.
    if (size == this->size())
        return;
    resize(size);
    if (OnWidthChanged)
        OnWidthChanged();
}

void TAutoSizeEdit::PaintTo(QPainter& Painter, QPoint Offset) const
{
    Painter.save();
    const QRect frame = FormattingRect().translated(Offset);
    Painter.fillRect(rect().translated(Offset), Color());
    Painter.setFont(font());
    const QFontMetrics metrics(font());
    const QString line = text();
    const int x = Offset.x() + TextMargin;
    const int baseline = Offset.y() + metrics.ascent();
    // The line is drawn in three runs, before, inside and after the selection, each starting where
    // the measured width of the previous one ends.
    if (hasFocus() && hasSelectedText()) {
        const int from = selectionStart();
        const int length = selectionLength();
        const QString before = line.left(from);
        const QString selected = line.mid(from, length);
        const int selX = x + metrics.horizontalAdvance(before);
        const int selWidth = metrics.horizontalAdvance(selected);
        Painter.setPen(FontColor());
        Painter.drawText(x, baseline, before);
        Painter.fillRect(QRect(selX, Offset.y(), selWidth, metrics.height()), palette().color(QPalette::Highlight));
        Painter.setPen(palette().color(QPalette::HighlightedText));
        Painter.drawText(selX, baseline, selected);
        Painter.setPen(FontColor());
        Painter.drawText(selX + selWidth, baseline, line.mid(from + length));
    } else {
        Painter.setPen(FontColor());
        Painter.drawText(x, baseline, line);
    }
    if (hasFocus() && !isReadOnly()) {
        const int cursorX = x + metrics.horizontalAdvance(line.left(cursorPosition()));
        Painter.drawLine(cursorX, Offset.y(), cursorX, Offset.y() + metrics.height() - 1);
    }
    // m_alwaysDrawRect only extends the outline to a filled edit; without m_isDrawRect it has no
    // effect.
    if (m_isDrawRect && (line.isEmpty() || m_alwaysDrawRect)) {
        QPen pen(FontColor());
        pen.setStyle(Qt::DotLine);
        Painter.setPen(pen);
        Painter.setBrush(Qt::NoBrush);
        // The outline's right and bottom lines fall inside the rectangle.
        const QRect dotted = frame.adjusted(-1, 1, 1, -1);
        // drawRect covers one pixel more than the given size, so for a 43 wide edit a width of 42
        // reaches columns 0 to 42.
        Painter.drawRect(dotted.adjusted(0, 0, -1, -1));
    }
    Painter.restore();
}

void TAutoSizeEdit::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintTo(painter, QPoint());
    if (AfterPaint)
        AfterPaint(this, painter);
}

void TAutoSizeEdit::focusInEvent(QFocusEvent* event)
{
    // Read before the base call, which may itself select everything on Tab; an earlier selection
    // is thus kept.
    const bool hadSelection = hasSelectedText();
    QLineEdit::focusInEvent(event);
    if (!hadSelection) {
        if (m_autoSelect)
            selectAll();
        else
            deselect();
    }
    update();
    if (OnFocusChanged)
        OnFocusChanged();
}

void TAutoSizeEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    update();
    if (OnFocusChanged)
        OnFocusChanged();
}

void TAutoSizeEdit::keyPressEvent(QKeyEvent* event)
{
    int key = event->key();
    if (OnKeyDown)
        OnKeyDown(key);
    // A handler swallows the key by setting it to 0; any other change to it is ignored, since the
    // base class gets the original event.
    if (key == 0) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
    update();
}

void TAutoSizeEdit::mousePressEvent(QMouseEvent* event)
{
    // Needed for the read-only form, which still receives clicks; ignoring one passes it to the
    // parent.
    if (!m_enabled) {
        event->ignore();
        return;
    }
    QLineEdit::mousePressEvent(event);
    update();
}

void TAutoSizeEdit::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    // A new font changes the measurements without any textChanged signal.
    if (event->type() == QEvent::FontChange)
        AdjustWidth();
}
