#include "PathText.h"

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace os {

namespace {

// The least a path's field or label keeps: the ends of a path and the "…".
int leastPathWidth(const QFontMetrics& metrics)
{
    return 16 * metrics.averageCharWidth();
}

} // namespace

QString elidedPath(const QString& path, const QFontMetrics& metrics, int width)
{
    return metrics.elidedText(path, Qt::ElideMiddle, std::max(0, width));
}

PathLabel::PathLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
}

void PathLabel::setPath(const QString& path)
{
    m_path = path;
    updateGeometry();
    showPath();
}

QSize PathLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    // A window opens no wider for a path than for a line of text.
    const int whole = std::min(fontMetrics().horizontalAdvance(m_path) + 1, 60 * fontMetrics().averageCharWidth())
        + 2 * margin() + m.left() + m.right();
    return {whole, QLabel::sizeHint().height()};
}

QSize PathLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    const int least = std::min(leastPathWidth(fontMetrics()), fontMetrics().horizontalAdvance(m_path) + 1);
    return {least + 2 * margin() + m.left() + m.right(), QLabel::minimumSizeHint().height()};
}

void PathLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    showPath();
}

void PathLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        showPath();
}

void PathLabel::showPath()
{
    const int room = contentsRect().width() - 2 * margin();
    const QString shown = elidedPath(m_path, fontMetrics(), room);
    if (text() != shown)
        setText(shown);
    setToolTip(shown == m_path ? QString() : m_path);
}

PathEdit::PathEdit(QWidget* parent)
    : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, [this] { showTip(); });
}

void PathEdit::showTip()
{
    setToolTip(shownText() == text() ? QString() : text());
}

QSize PathEdit::minimumSizeHint() const
{
    QSize least = QLineEdit::minimumSizeHint();
    least.setWidth(std::max(least.width(), leastPathWidth(fontMetrics())));
    return least;
}

QRect PathEdit::textArea() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const QMargins margins = textMargins();
    area = area.marginsRemoved(margins);
    // The field's buttons (a folder's "…") stand inside it, at its ends.
    for (const QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isVisible() || !area.intersects(child->geometry()))
            continue;
        if (child->geometry().center().x() > area.center().x())
            area.setRight(std::min(area.right(), child->geometry().left() - 1));
        else
            area.setLeft(std::max(area.left(), child->geometry().right() + 1));
    }
    return area.adjusted(2, 0, -2, 0); // the line edit's own horizontal margin
}

QString PathEdit::shownText() const
{
    if (m_editing || echoMode() != Normal)
        return text();
    return elidedPath(text(), fontMetrics(), textArea().width());
}

void PathEdit::paintEvent(QPaintEvent* event)
{
    const QString shown = shownText();
    if (shown == text()) {
        QLineEdit::paintEvent(event);
        return;
    }
    // The frame as the style draws it, the shortened path inside.
    QPainter painter(this);
    QStyleOptionFrame option;
    initStyleOption(&option);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
    const QPalette::ColorGroup group = !isEnabled() ? QPalette::Disabled
                                       : hasFocus() ? QPalette::Active
                                                    : QPalette::Inactive;
    const QRect area = textArea();
    // The whole path selected (the field reached by Tab, one key away from
    // being replaced) shows so, as any field's selection does.
    if (hasFocus() && hasSelectedText() && selectedText() == text()) {
        const QRect drawn = painter.boundingRect(area, int(Qt::AlignVCenter | Qt::AlignLeft), shown);
        painter.fillRect(drawn & area, palette().color(group, QPalette::Highlight));
        painter.setPen(palette().color(group, QPalette::HighlightedText));
    } else {
        painter.setPen(palette().color(group, QPalette::Text));
    }
    painter.drawText(area, int(Qt::AlignVCenter | Qt::AlignLeft), shown);
}

bool PathEdit::event(QEvent* event)
{
    // A key or a click in a field that takes typing starts the editing: the
    // path as it stands from then on until the focus leaves.
    const auto type = event->type();
    if (!isReadOnly() && !m_editing
        && ((type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() != Qt::Key_Tab
             && static_cast<QKeyEvent*>(event)->key() != Qt::Key_Backtab)
            || type == QEvent::MouseButtonPress || type == QEvent::InputMethod)) {
        m_editing = true;
        update();
    } else if (type == QEvent::FocusOut || type == QEvent::ReadOnlyChange) {
        m_editing = false;
        update();
    }
    const bool handled = QLineEdit::event(event);
    switch (type) {
    case QEvent::Resize:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ReadOnlyChange:
        showTip();
        break;
    default:
        break;
    }
    return handled;
}

} // namespace os
