/*
 * Draws a two-row horizontal header, with band panels on top and wrapped column captions below.
 * The bands are stored only as column counts, so a band's columns come from summing the counts
 * before it, and its pixel edges come from the live section positions. Row heights are measured
 * from the wrapped text at the current widths, so new bands or a resized section lead to a new
 * fixed height and a repaint. While painting, the base class draws the sections, each keeping the
 * band row free, and the bands are then laid over that strip.
 */
#include "BandedHeaderView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionHeader>

namespace velmor {

namespace {

constexpr int kTextMargin = 4;

} // namespace

// Sums the counts of the bands before this one: with counts 2, 3 and 1, band 2 starts at column 5.
// An index past the end yields the total, which ColumnCount() relies on.
int TGridBands::FirstColumn(int band) const
{
    int column = 0;
    for (int i = 0; i < band && i < Bands.size(); ++i)
        column += Bands[i].ColumnCount;
    return column;
}

// Walks the bands with a running first column. With counts 2, 3 and 1, column 4 misses 0..1 and
// falls in 2..4, so the result is 1. A band with no columns never matches, and a negative column
// gives -1.
int TGridBands::BandOfColumn(int column) const
{
    int first = 0;
    for (int i = 0; i < Bands.size(); ++i) {
        if (column >= first && column < first + Bands[i].ColumnCount)
            return i;
        first += Bands[i].ColumnCount;
    }
    return -1;
}

int TGridBands::ColumnCount() const
{
    return FirstColumn(int(Bands.size()));
}

TBandedHeaderView::TBandedHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(false);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignCenter);
    // Captions wrap to the section width, so a resize can change the number of lines and with it
    // the height of either row.
    connect(this, &QHeaderView::sectionResized, this, [this] {
        updateHeight();
        viewport()->update();
    });
}

TBandedHeaderView::~TBandedHeaderView() = default;

void TBandedHeaderView::SetBands(const TGridBands& bands)
{
    m_bands = bands;
    updateHeight();
    viewport()->update();
}

// Measures with the same margins and word wrap that paintPanel() draws with; the two must stay in
// step or captions get cut off. A width of 100 wraps at 92, and two lines of 16 pixels give 32 + 8
// = 40. Empty text still counts as one line.
int TBandedHeaderView::textHeight(const QString& text, int width) const
{
    const QRect bounds =
        fontMetrics().boundingRect(QRect(0, 0, std::max(1, width - 2 * kTextMargin), 10000),
                                   Qt::TextWordWrap | Qt::AlignCenter, text);
    return std::max(bounds.height(), fontMetrics().height()) + 2 * kTextMargin;
}

bool TBandedHeaderView::bandSpan(int band, int& left, int& right) const
{
    left = right = -1;
    if (band < 0 || band >= m_bands.Bands.size() || !m_bands.Bands[band].Visible)
        return false;
    const int first = m_bands.FirstColumn(band);
    // The bands may describe more columns than the header has, hence the check against count().
    for (int c = first; c < first + m_bands.Bands[band].ColumnCount && c < count(); ++c) {
        if (isSectionHidden(c))
            continue;
        const int x = sectionViewportPosition(c);
        if (left < 0)
            left = x;
        // One past the last pixel, so right - left is the width: sections of 60 and 40 starting at
        // 0 give 100.
        right = x + sectionSize(c);
    }
    return left >= 0;
}

int TBandedHeaderView::BandRowHeight() const
{
    // Without bands the row takes no height and the captions fill the whole header.
    if (m_bands.Bands.isEmpty())
        return 0;
    // A set height is the least: a larger font still shows every caption.
    int height = std::max(m_bands.BandHeight, fontMetrics().height() + 2 * kTextMargin);
    for (int i = 0; i < m_bands.Bands.size(); ++i) {
        int left, right;
        if (bandSpan(i, left, right))
            height = std::max(height, textHeight(m_bands.Bands[i].Caption, right - left));
    }
    return height;
}

int TBandedHeaderView::CaptionRowHeight() const
{
    int height = fontMetrics().height() + 2 * kTextMargin;
    if (!model())
        return height;
    for (int c = 0; c < count(); ++c)
        if (!isSectionHidden(c))
            height = std::max(height, textHeight(model()->headerData(c, orientation()).toString(),
                                                 sectionSize(c)));
    return height;
}

QRect TBandedHeaderView::BandRect(int band) const
{
    int left, right;
    if (!bandSpan(band, left, right))
        return {};
    return QRect(left, 0, right - left, BandRowHeight());
}

QSize TBandedHeaderView::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    size.setHeight(BandRowHeight() + CaptionRowHeight());
    return size;
}

void TBandedHeaderView::updateHeight()
{
    updateGeometry();
    setFixedHeight(sizeHint().height());
}

void TBandedHeaderView::paintPanel(QPainter& painter, const QRect& rect, const QString& text,
                                   Qt::Alignment alignment, const QColor& textColor) const
{
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = 0;
    option.position = QStyleOptionHeader::Middle;
    option.textAlignment = alignment;
    // The style draws only the empty panel; the text is drawn below, because it has to wrap and
    // take its own colour.
    option.text.clear();
    style()->drawControl(QStyle::CE_HeaderSection, &option, &painter, this);
    painter.save();
    painter.setPen(textColor.isValid() ? textColor : palette().color(QPalette::ButtonText));
    painter.drawText(rect.adjusted(kTextMargin, kTextMargin, -kTextMargin, -kTextMargin),
                     int(alignment) | Qt::TextWordWrap, text);
    painter.restore();
}

void TBandedHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    const int bandHeight = BandRowHeight();
    // The section's rectangle spans both rows, so its top is moved down past the band row.
    const QRect caption = rect.adjusted(0, bandHeight, 0, 0);
    const QVariant alignment =
        model() ? model()->headerData(logicalIndex, orientation(), Qt::TextAlignmentRole)
                : QVariant();
    // Without a colour from the model this converts to an invalid QColor, which paintPanel()
    // replaces with the button text colour.
    const QVariant foreground =
        model() ? model()->headerData(logicalIndex, orientation(), Qt::ForegroundRole) : QVariant();
    paintPanel(*painter, caption,
               model() ? model()->headerData(logicalIndex, orientation()).toString() : QString(),
               alignment.isValid() ? Qt::Alignment(alignment.toInt()) : defaultAlignment(),
               foreground.value<QColor>());
    if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex) {
        // The sorted column's arrow at the right of its caption.
        QStyleOptionHeader option;
        initStyleOption(&option);
        // At most 10 pixels, less in a low row: a caption row 24 high leaves 16, so the arrow is
        // 10.
        const int size = std::min(caption.height() - 2 * kTextMargin, 10);
        option.rect = QRect(caption.right() - size - kTextMargin, caption.center().y() - size / 2, size, size);
        option.sortIndicator = sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                          : QStyleOptionHeader::SortUp;
        style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &option, painter, this);
    }
}

void TBandedHeaderView::paintEvent(QPaintEvent* event)
{
    // This must come first: it paints the sections through paintSection() and finishes its own
    // painter before another one opens on the viewport.
    QHeaderView::paintEvent(event);
    QPainter painter(viewport());
    for (int i = 0; i < m_bands.Bands.size(); ++i) {
        const QRect rect = BandRect(i);
        if (rect.isEmpty())
            continue;
        const TGridBand& band = m_bands.Bands[i];
        paintPanel(painter, rect, band.Caption, (band.Centered ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter,
                   band.Grey ? QColor(Qt::gray) : QColor());
    }
}

} // namespace velmor
