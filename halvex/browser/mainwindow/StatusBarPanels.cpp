/*
 * Builds a row of fixed-width panels and fits long paths into them. The bar keeps its panels in a
 * list whose order matches the layout's, with a stretch behind them that takes the spare width and
 * holds them to the left. A path given to a text panel is stored whole and fitted anew at each
 * resize, until plain text replaces it. The bar passes its own resizes on as a signal.
 */
#include "StatusBarPanels.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>

namespace velmor {

// The panels' gap, as the bar's arithmetic counts it.
constexpr int kPanelGap = 4;

TStatusPanel::TStatusPanel(Style style, int width, QWidget* parent)
    : QFrame(parent)
    , m_style(style)
    , m_width(width)
{
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    if (style == Style::Text) {
        m_label = new QLabel(this);
        layout->addWidget(m_label);
    } else {
        m_container = new QWidget(this);
        auto* inner = new QHBoxLayout(m_container);
        inner->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_container);
    }
    SetWidth(width);
}

TStatusPanel::~TStatusPanel() = default;

void TStatusPanel::SetWidth(int width)
{
    m_width = qMax(0, width);
    setFixedWidth(m_width);
}

QString TStatusPanel::Text() const
{
    return m_label ? m_label->text() : QString();
}

void TStatusPanel::SetText(const QString& text)
{
    // Forgetting the path keeps a later resize from writing it over this text.
    m_path.clear();
    setToolTip(QString());
    if (m_label)
        m_label->setText(text);
}

void TStatusPanel::SetPathText(const QString& path, const QString& separator)
{
    m_path = path;
    m_separator = separator;
    showPath();
}

void TStatusPanel::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    showPath();
}

void TStatusPanel::showPath()
{
    if (!m_label || m_path.isEmpty())
        return;
    const QFontMetrics metrics = m_label->fontMetrics();
    const int room = contentsRect().width() - layout()->contentsMargins().left() - layout()->contentsMargins().right();
    QString shown = m_path;
    if (metrics.horizontalAdvance(m_path) > room) {
        // For A/B/C with the separator / the cut is 3 and the name is /C: it keeps its separator,
        // and A/B before it takes the shortening.
        const qsizetype cut = m_path.lastIndexOf(m_separator);
        const QString name = cut < 0 ? m_path : m_path.mid(cut);
        const int nameWidth = metrics.horizontalAdvance(name);
        // With no separator, or no room for an ellipsis beside the name, the last name stands
        // alone, without its separator and cut at its right end.
        if (cut < 0 || nameWidth + metrics.horizontalAdvance(QStringLiteral("…")) >= room)
            shown = metrics.elidedText(m_path.mid(cut < 0 ? 0 : cut + m_separator.size()), Qt::ElideRight, room);
        else
            shown = metrics.elidedText(m_path.left(cut), Qt::ElideMiddle, room - nameWidth) + name;
    }
    m_label->setText(shown);
    setToolTip(shown == m_path ? QString() : m_path);
}

TStatusBar::TStatusBar(QWidget* parent)
    : QFrame(parent)
    , m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(kPanelGap);
    m_layout->addStretch(1);
}

TStatusBar::~TStatusBar() = default;

TStatusPanel* TStatusBar::Panel(int index) const
{
    return index >= 0 && index < m_panels.size() ? m_panels.at(index) : nullptr;
}

TStatusPanel* TStatusBar::AddPanel(TStatusPanel::Style style, int width)
{
    return InsertPanel(PanelCount(), style, width);
}

TStatusPanel* TStatusBar::InsertPanel(int index, TStatusPanel::Style style, int width)
{
    index = qBound(0, index, PanelCount());
    auto* panel = new TStatusPanel(style, width, this);
    m_panels.insert(index, panel);
    // The stretch stays last, so a panel's index in the list is its index in the layout too.
    m_layout->insertWidget(index, panel);
    return panel;
}

void TStatusBar::RemovePanel(TStatusPanel* panel)
{
    // A panel outside this bar's list is left alone; deleting a listed one also takes it out of
    // the layout.
    if (m_panels.removeOne(panel))
        delete panel;
}

void TStatusBar::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    emit Resized();
}

} // namespace velmor
