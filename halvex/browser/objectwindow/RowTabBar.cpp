/*
 * Lays out, paints and handles the mouse for a tab bar that breaks its tabs into rows when they
 * stand along the top. layOut computes the places from Qt's size hints, relayOut keeps them in
 * m_rects, and painting, hit testing and tool tips read them from there, so they must be refreshed
 * whenever tabs, font, style or width change. For other shapes the painting, mouse and size
 * methods hand over to QTabBar.
 */
#include "RowTabBar.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QToolTip>

#include <algorithm>

namespace velmor {

// Tracking is on so that moves arrive with no button held, which the hover highlight needs.
// Expanding, scroll buttons and eliding are off because rows are built from full, unstretched tab
// widths.
TRowTabBar::TRowTabBar(QWidget* parent) : QTabBar(parent)
{
    setExpanding(false);
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideNone);
    setMouseTracking(true);
}

TRowTabBar::~TRowTabBar() = default;

bool TRowTabBar::wraps() const
{
    return shape() == QTabBar::RoundedNorth || shape() == QTabBar::TriangularNorth;
}

int TRowTabBar::layOut(int width, QList<QRect>* rects) const
{
    // A hidden tab keeps its null rectangle, so indexes in the result match tab indexes. The
    // tallest visible tab sets the height of all rows.
    QList<QRect> placed(count());
    int height = 0;
    for (int i = 0; i < count(); ++i)
        if (isTabVisible(i))
            height = std::max(height, QTabBar::tabSizeHint(i).height());
    int rows = 1;
    int x = 0;
    bool any = false;
    for (int i = 0; i < count(); ++i) {
        if (!isTabVisible(i))
            continue;
        const int w = QTabBar::tabSizeHint(i).width();
        // With width 100 and tabs of 60, 50 and 40, the second would end at 110 and opens row two,
        // where the third ends at 90 and stays. Testing any keeps a first tab wider than the bar
        // from leaving an empty row above it.
        if (any && x + w > width) {
            ++rows;
            x = 0;
        }
        placed[i] = QRect(x, (rows - 1) * height, w, height);
        x += w;
        any = true;
    }
    if (rects)
        *rects = placed;
    return rows;
}

void TRowTabBar::relayOut()
{
    if (!wraps())
        return;
    const int before = m_rows;
    m_rows = layOut(width(), &m_rects);
    // The height hint depends on the row count, so the parent layout is told when that changes; a
    // plain repaint covers the other cases.
    if (m_rows != before)
        updateGeometry();
    update();
}

int TRowTabBar::RowCount() const
{
    return wraps() ? layOut(width(), nullptr) : 1;
}

QRect TRowTabBar::shownTabRect(int index) const
{
    if (!wraps())
        return tabRect(index);
    QList<QRect> rects;
    layOut(width(), &rects);
    return index >= 0 && index < rects.size() ? rects[index] : QRect();
}

QSize TRowTabBar::sizeHint() const
{
    if (!wraps())
        return QTabBar::sizeHint();
    // As wide as the tabs in one row; as high as the rows they take at the
    // width the bar has.
    QList<QRect> oneRow;
    layOut(QWIDGETSIZE_MAX, &oneRow);
    int width = 0;
    int height = 0;
    for (const QRect& r : std::as_const(oneRow)) {
        // QRect::right() is x + width - 1, hence the + 1. A hidden tab's null rectangle has
        // right() == -1 and adds nothing.
        width = std::max(width, r.right() + 1);
        height = std::max(height, r.height());
    }
    return {width, height * (isVisible() && this->width() > 0 ? RowCount() : 1)};
}

QSize TRowTabBar::minimumSizeHint() const
{
    if (!wraps())
        return QTabBar::minimumSizeHint();
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        if (isTabVisible(i))
            widest = std::max(widest, QTabBar::tabSizeHint(i).width());
    return {widest, sizeHint().height()};
}

void TRowTabBar::tabInserted(int index)
{
    QTabBar::tabInserted(index);
    relayOut();
    updateGeometry();
}

void TRowTabBar::tabRemoved(int index)
{
    QTabBar::tabRemoved(index);
    // Removal shifts the later indexes, so the remembered one could point at a different tab.
    m_hover = -1;
    relayOut();
    updateGeometry();
}

void TRowTabBar::tabLayoutChange()
{
    QTabBar::tabLayoutChange();
    relayOut();
}

bool TRowTabBar::event(QEvent* event)
{
    if (wraps() && event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // Tips are looked up by the wrapped places, since Qt's own rectangles describe a single
        // row.
        const int index = tabAtShown(help->pos());
        const QString tip = index >= 0 ? tabToolTip(index) : QString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    if (event->type() == QEvent::Leave && m_hover >= 0) {
        m_hover = -1;
        update();
    }
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange
        || event->type() == QEvent::Show) {
        // The base class takes in the new font or style first, because the size hints read by
        // relayOut depend on it.
        const bool done = QTabBar::event(event);
        relayOut();
        updateGeometry();
        return done;
    }
    return QTabBar::event(event);
}

void TRowTabBar::resizeEvent(QResizeEvent* event)
{
    QTabBar::resizeEvent(event);
    relayOut();
}

int TRowTabBar::tabAtShown(const QPoint& at) const
{
    for (int i = 0; i < m_rects.size() && i < count(); ++i)
        if (isTabVisible(i) && m_rects[i].contains(at))
            return i;
    return -1;
}

void TRowTabBar::paintEvent(QPaintEvent* event)
{
    if (!wraps()) {
        QTabBar::paintEvent(event);
        return;
    }
    if (m_rects.size() != count())
        m_rows = layOut(width(), &m_rects);
    QStylePainter painter(this);
    // Each row's tabs in their order, the current one over its neighbours.
    const int current = currentIndex();
    QList<int> order;
    for (int i = 0; i < count(); ++i)
        if (isTabVisible(i) && i != current)
            order << i;
    if (current >= 0 && isTabVisible(current))
        order << current;
    for (const int i : std::as_const(order)) {
        QStyleOptionTab tab;
        initStyleOption(&tab, i);
        tab.rect = m_rects[i];
        // Its place within its own row.
        const auto sameRow = [&](int other) {
            // The range test comes first, so -1 (no current tab or no neighbour) and count() give
            // false before m_rects is indexed.
            return other >= 0 && other < count() && isTabVisible(other) && m_rects[other].top() == m_rects[i].top();
        };
        int before = i - 1;
        while (before >= 0 && !isTabVisible(before))
            --before;
        int after = i + 1;
        while (after < count() && !isTabVisible(after))
            ++after;
        const bool first = !sameRow(before);
        const bool last = !sameRow(after);
        // The position is worked out per row, as the rows have their own ends. In the 60, 50, 40
        // example at width 100 the tabs become OnlyOneTab, Beginning and End.
        tab.position = first && last ? QStyleOptionTab::OnlyOneTab
                       : first       ? QStyleOptionTab::Beginning
                       : last        ? QStyleOptionTab::End
                                     : QStyleOptionTab::Middle;
        tab.selectedPosition = sameRow(current) && current == before ? QStyleOptionTab::PreviousIsSelected
                               : sameRow(current) && current == after ? QStyleOptionTab::NextIsSelected
                                                                      : QStyleOptionTab::NotAdjacent;
        tab.state.setFlag(QStyle::State_MouseOver, i == m_hover && isTabEnabled(i));
        // Within its own row: a style draws the chosen tab on down into the
        // page under the bar, which on an upper row is the next row's tabs.
        painter.save();
        painter.setClipRect(QRect(0, tab.rect.top(), width(), tab.rect.height()));
        painter.drawControl(QStyle::CE_TabBarTab, tab);
        painter.restore();
    }
}

void TRowTabBar::mousePressEvent(QMouseEvent* event)
{
    if (!wraps()) {
        QTabBar::mousePressEvent(event);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const int index = tabAtShown(event->position().toPoint());
    if (index >= 0 && isTabEnabled(index))
        setCurrentIndex(index);
    event->accept();
}

void TRowTabBar::mouseMoveEvent(QMouseEvent* event)
{
    if (!wraps()) {
        QTabBar::mouseMoveEvent(event);
        return;
    }
    const int hover = tabAtShown(event->position().toPoint());
    if (hover != m_hover) {
        m_hover = hover;
        update();
    }
    event->accept();
}

void TRowTabBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (!wraps()) {
        QTabBar::mouseReleaseEvent(event);
        return;
    }
    // The base class did not see the press, so it is not given the release either.
    event->accept();
}

} // namespace velmor
