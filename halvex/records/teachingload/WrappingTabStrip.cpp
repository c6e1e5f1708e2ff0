/*
 * Arranges checkable buttons in rows and fixes the widget's height to what those rows need. One
 * pass, layoutTabs, serves both purposes: addTab and resizeEvent let it place the buttons, while
 * heightForWidth and the size hints only measure. Clicks arrive through the button group, whose
 * ids are the tab indexes.
 */
#include "WrappingTabStrip.h"

#include <QButtonGroup>
#include <QResizeEvent>
#include <QToolButton>

#include <algorithm>

namespace velmor {

TWrappingTabStrip::TWrappingTabStrip(QWidget* parent) : QWidget(parent), m_group(new QButtonGroup(this))
{
    m_group->setExclusive(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { setCurrentIndex(id); });
}

TWrappingTabStrip::~TWrappingTabStrip() = default;

int TWrappingTabStrip::addTab(const QString& text)
{
    auto* tab = new QToolButton(this);
    tab->setText(text);
    tab->setCheckable(true);
    tab->setAutoRaise(false);
    tab->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const int index = int(m_tabs.size());
    m_group->addButton(tab, index);
    m_tabs.append(tab);
    tab->show();
    // The first tab becomes current without currentChanged, so a listener has to read the initial
    // index itself.
    if (m_current < 0) {
        m_current = index;
        tab->setChecked(true);
    }
    layoutTabs(width(), true, &m_rows);
    setFixedHeight(std::max(heightForWidth(width()), 1));
    return index;
}

QString TWrappingTabStrip::tabText(int index) const
{
    return index >= 0 && index < m_tabs.size() ? m_tabs[index]->text() : QString();
}

void TWrappingTabStrip::setCurrentIndex(int index)
{
    if (index < 0 || index >= m_tabs.size())
        return;
    m_tabs[index]->setChecked(true);
    if (index == m_current)
        return;
    // Set before the signal, so that a listener calling currentIndex gets the new tab.
    m_current = index;
    emit currentChanged(index);
}

int TWrappingTabStrip::layoutTabs(int width, bool place, int* rows) const
{
    int x = 0, y = 0, rowHeight = 0, rowCount = m_tabs.isEmpty() ? 0 : 1;
    for (QToolButton* tab : m_tabs) {
        const QSize size = tab->sizeHint();
        // With a width of 200 and tabs of 90, 80 and 60, the third would end at 230 and starts the
        // second row. The test for x > 0 lets a tab wider than the strip stay on its row instead
        // of leaving an empty one above it.
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += rowHeight;
            rowHeight = 0;
            ++rowCount;
        }
        if (place)
            tab->setGeometry(x, y, size.width(), size.height());
        x += size.width();
        rowHeight = std::max(rowHeight, size.height());
    }
    if (rows)
        *rows = rowCount;
    return y + rowHeight;
}

int TWrappingTabStrip::heightForWidth(int width) const
{
    return layoutTabs(width, false);
}

QSize TWrappingTabStrip::sizeHint() const
{
    int width = 0;
    for (QToolButton* tab : m_tabs)
        width += tab->sizeHint().width();
    return {width, heightForWidth(std::max(this->width(), 1))};
}

QSize TWrappingTabStrip::minimumSizeHint() const
{
    // The widest tab sets the minimum, since a row can hold a single tab but not part of one.
    int width = 0;
    for (QToolButton* tab : m_tabs)
        width = std::max(width, tab->sizeHint().width());
    return {width, heightForWidth(std::max(this->width(), 1))};
}

void TWrappingTabStrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The height follows the lowest tab; the resize this causes changes no
    // width and so nothing further.
    const int height = std::max(layoutTabs(event->size().width(), true, &m_rows), 1);
    if (height != this->height())
        setFixedHeight(height);
}

} // namespace velmor
