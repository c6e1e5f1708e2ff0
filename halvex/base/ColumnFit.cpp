/*
 * Fits the columns, rows and windows of item views to the texts they show. Some functions measure
 * and resize once; others leave a small helper object on the view or its header, which acts again
 * on resize, show or tooltip events or when a column changes. A helper is a child of what it
 * serves and dies with it, and it is looked up by object name first, so a repeated call adds no
 * second one. Widths come from the delegates' size hints and the captions; in column fitting the
 * cells' share is capped and the caption's is not.
 */
#include "ColumnFit.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QEvent>
#include <QHelpEvent>
#include <QHeaderView>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QToolTip>
#include <QTreeView>

#include <algorithm>

namespace velmor {

namespace {

// The widest a column grows for its cells' texts, in average characters.
constexpr int kFitTextChars = 60;

// Walks back from the visual end, since the user may have moved columns: with logical order 2, 0,
// 1 on screen and 1 hidden, the answer is 0. Gives -1 when no section is shown.
int lastShownSection(const QHeaderView& header)
{
    for (int v = header.count() - 1; v >= 0; --v) {
        const int logical = header.logicalIndex(v);
        if (!header.isSectionHidden(logical))
            return logical;
    }
    return -1;
}

// What a column's caption and texts need, the texts up to the longest shown
// whole.
int neededWidth(QAbstractItemView& view, const QHeaderView& header, int section)
{
    // Limits the cells only; a caption counts in full. With characters 7 wide the limit is 420:
    // cells asking for 900 get 420, but a caption of 450 still gets 450.
    const int most = view.fontMetrics().averageCharWidth() * kFitTextChars;
    const int caption = header.isHidden() ? 0 : header.sectionSizeHint(section);
    const int cells = std::min(header.orientation() == Qt::Horizontal ? view.sizeHintForColumn(section)
                                                                      : view.sizeHintForRow(section),
                               most);
    return std::max(caption, cells);
}

// Stretches the last shown column over free room, or gives it its full width and lets the view
// scroll when there is no room. It decides anew each time the viewport is resized.
class LastColumnWhole : public QObject
{
public:
    LastColumnWhole(QAbstractItemView& view, QHeaderView& header)
        : QObject(&header)
        , m_view(view)
        , m_header(header)
    {
        // KeepLastColumnWhole finds the helper by this name. The class has no Q_OBJECT, so its
        // type alone would not tell it from other QObject children.
        setObjectName(QStringLiteral("LastColumnWhole"));
        view.viewport()->installEventFilter(this);
    }

    // With 500 of room, other columns taking 300 and a last one wanting 150, it fits and is
    // stretched to 200. If it wants 250, stretching goes off and it is set to 250, which leaves 50
    // to scroll.
    void Fit()
    {
        const int last = lastShownSection(m_header);
        if (last < 0 || !m_view.model())
            return;
        const int wanted = neededWidth(m_view, m_header, last);
        int others = 0;
        for (int c = 0; c < m_header.count(); ++c)
            if (c != last && !m_header.isSectionHidden(c))
                others += m_header.sectionSize(c);
        // The viewport is measured and not the view, whose size includes the frame, the headers
        // and the scroll bars.
        const int room = m_header.orientation() == Qt::Horizontal ? m_view.viewport()->width()
                                                                  : m_view.viewport()->height();
        const bool stretch = others + wanted <= room;
        // Setting only what differs matters: a changed section can bring or remove a scroll bar,
        // which resizes the viewport and calls Fit again.
        if (m_header.stretchLastSection() != stretch)
            m_header.setStretchLastSection(stretch);
        // Done after stretching is off, because a stretched section takes its size from the room,
        // and switching off does not leave it at the wanted width.
        if (!stretch && m_header.sectionSize(last) != wanted)
            m_header.resizeSection(last, wanted);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The viewport already has its new size when this event arrives, so Fit can run before the
        // event is passed on.
        if (event->type() == QEvent::Resize)
            Fit();
        return QObject::eventFilter(watched, event);
    }

private:
    QAbstractItemView& m_view;
    QHeaderView& m_header;
};

} // namespace

// The helper reacts to resizing alone, so call this again after the model or its texts change;
// that refits with the helper already there.
void KeepLastColumnWhole(QAbstractItemView& view, QHeaderView& header)
{
    auto* keeper = header.findChild<LastColumnWhole*>(QStringLiteral("LastColumnWhole"), Qt::FindDirectChildrenOnly);
    if (!keeper)
        keeper = new LastColumnWhole(view, header);
    keeper->Fit();
}

void KeepLastColumnWhole(QTableView& view)
{
    KeepLastColumnWhole(view, *view.horizontalHeader());
}

void KeepLastColumnWhole(QTreeView& view)
{
    KeepLastColumnWhole(view, *view.header());
}

void WidenColumnsToTexts(QAbstractItemView& view, QHeaderView& header)
{
    if (!view.model())
        return;
    // A stretched last column gets its width from the free room, so a width set here would not
    // hold; -1 matches no column.
    const int stretched = header.stretchLastSection() ? lastShownSection(header) : -1;
    for (int c = 0; c < header.count(); ++c) {
        if (header.isSectionHidden(c) || c == stretched || header.sectionResizeMode(c) == QHeaderView::Stretch)
            continue;
        const int wanted = neededWidth(view, header, c);
        // Only widens: a column the user or the code made wider keeps its width.
        if (header.sectionSize(c) < wanted)
            header.resizeSection(c, wanted);
    }
}

// Like WidenColumnsToTexts, but measures about a screenful of rows from the first one in view, so
// that the time does not grow with the length of the model. Longer texts further down are not
// taken into account.
void WidenColumnsToShownTexts(QTableView& view)
{
    QAbstractItemModel* model = view.model();
    if (!model)
        return;
    QHeaderView& header = *view.horizontalHeader();
    // rowAt() gives -1 when no row is there, as in an empty table; counting then starts at row 0.
    const int first = std::max(0, view.rowAt(0));
    // At least 1, because it divides below.
    const int line = std::max(1, view.verticalHeader()->defaultSectionSize());
    const QScreen* screen = view.screen();
    // The height of the screen counts as well, so a view that is still small also has the rows
    // measured that it would show when enlarged.
    const int tall = std::max(view.viewport()->height(), screen ? screen->availableGeometry().height() : 0);
    // One past the last row to measure. From row 10, with 1040 of height and lines of 24, that is
    // 10 + 43 + 1 = 54, or the row count if smaller.
    const int last = std::min(model->rowCount(), first + tall / line + 1);
    const int most = view.fontMetrics().averageCharWidth() * kFitTextChars;
    const int stretched = header.stretchLastSection() ? lastShownSection(header) : -1;
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.widget = &view;
    option.font = view.font();
    option.fontMetrics = view.fontMetrics();
    for (int c = 0; c < header.count(); ++c) {
        if (header.isSectionHidden(c) || c == stretched || header.sectionResizeMode(c) == QHeaderView::Stretch)
            continue;
        int cells = 0;
        // Stops early once the limit is reached, since a wider text could not change the result.
        for (int r = first; r < last && cells < most; ++r) {
            const QModelIndex index = model->index(r, c);
            cells = std::max(cells, view.itemDelegateForIndex(index)->sizeHint(option, index).width());
        }
        // The grid line takes one pixel of the column away from the cell.
        if (view.showGrid())
            ++cells;
        const int wanted = std::max(header.isHidden() ? 0 : header.sectionSizeHint(c), std::min(cells, most));
        if (header.sectionSize(c) < wanted)
            header.resizeSection(c, wanted);
    }
}

void WidenColumnsToTexts(QTableView& view)
{
    WidenColumnsToTexts(view, *view.horizontalHeader());
}

void WidenColumnsToTexts(QTreeView& view)
{
    WidenColumnsToTexts(view, *view.header());
}

namespace {

// What the view's shown columns ask for side by side: each its caption's and
// its texts' width, or, for a grid whose own code sizes its columns, the
// widths they were given.
enum class Measure { Texts, Sections };

// Unlike neededWidth this sets no limit on the cells, so one very long text asks for its whole
// width. Without a header, as for a list, the first column's hint is the answer.
int columnsWidth(QAbstractItemView& view, QHeaderView* header, Measure measure)
{
    if (!header)
        return view.sizeHintForColumn(0);
    // The length of the header is the sum of its section sizes, where hidden sections count as 0.
    if (measure == Measure::Sections)
        return header->length();
    int wanted = 0;
    for (int c = 0; c < header->count(); ++c)
        if (!header->isSectionHidden(c))
            wanted += std::max(header->isHidden() ? 0 : header->sectionSizeHint(c), view.sizeHintForColumn(c));
    return wanted;
}

// The window of a view widened, as far as its screen lets it, by what the
// view's shown columns need beyond its width.
void widenWindowBy(QAbstractItemView& view, QHeaderView* header, Measure measure = Measure::Texts)
{
    QWidget& window = *view.window();
    // Brings pending layout changes into effect first; otherwise view.width() below could be an
    // outdated size.
    if (QLayout* layout = window.layout())
        layout->activate();
    int wanted = columnsWidth(view, header, measure);
    if (auto* table = qobject_cast<QTableView*>(&view); table && !table->verticalHeader()->isHidden())
        wanted += table->verticalHeader()->sizeHint().width();
    // Room for the vertical scroll bar is counted whether it shows or not, so its later appearance
    // does not cut the last column.
    const int needed = wanted + 2 * view.frameWidth() + view.verticalScrollBar()->sizeHint().width();
    // The window grows by just what the view lacks: a view of 500 that needs 700 makes a window of
    // 800 into 1000. On a screen with 900 available the limit below makes that 892.
    if (const int missing = needed - view.width(); missing > 0) {
        int width = window.width() + missing;
        // The window manager's borders beside it.
        if (const QScreen* screen = window.screen())
            width = std::min(width, screen->availableGeometry().width() - 8);
        // The limit can lie below the present width, and then the window must stay as it is, not
        // shrink.
        if (width > window.width())
            window.resize(width, window.height());
    }
}

// A table's rows as high as their texts need, wrapped at their words within
// their columns, again whenever a column's width changes. Measured cell by
// cell: the view's own measure looks only at the columns its viewport shows
// at that moment, which before the window is laid out may be none.
class RowsFollowColumns : public QObject
{
public:
    explicit RowsFollowColumns(QTableView& view) : QObject(&view), m_view(view)
    {
        setObjectName(QStringLiteral("RowsFollowColumns"));
        // With this object as context the connection ends when it is destroyed. Only changes of
        // column width arrive here; after other changes Fit has to be called.
        connect(view.horizontalHeader(), &QHeaderView::sectionResized, this, [this] { Fit(); });
    }

    // Visits every cell of every row in a shown column, so the cost grows with the whole model, on
    // each column resize too.
    void Fit()
    {
        QAbstractItemModel* model = m_view.model();
        if (!model)
            return;
        const QHeaderView& rows = *m_view.verticalHeader();
        // The lowest height a row gets; rows whose texts all fit on one line go back to it when a
        // column is widened.
        const int line = std::max(rows.defaultSectionSize(), rows.minimumSectionSize());
        QStyleOptionViewItem option;
        option.widget = &m_view;
        for (int r = 0; r < model->rowCount(); ++r) {
            int high = line;
            for (int c = 0; c < model->columnCount(); ++c) {
                if (m_view.isColumnHidden(c))
                    continue;
                const QModelIndex index = model->index(r, c);
                const QVariant font = index.data(Qt::FontRole);
                // A cell's own font, for example bold, changes its width, so it replaces the
                // view's for measuring.
                option.font = font.canConvert<QFont>() ? font.value<QFont>() : m_view.font();
                option.fontMetrics = QFontMetrics(option.font);
                option.text = index.data(Qt::DisplayRole).toString();
                // A text that shows whole on its line stays on it.
                option.rect = QRect();
                // Only cells too wide for their column are wrapped and can raise the row; the
                // highest of them decides.
                if (m_view.itemDelegateForIndex(index)->sizeHint(option, index).width() <= m_view.columnWidth(c))
                    continue;
                high = std::max(high, WrappedCellHeight(option, m_view.columnWidth(c), line));
            }
            if (m_view.rowHeight(r) != high)
                m_view.setRowHeight(r, high);
        }
    }

private:
    QTableView& m_view;
};

// Widens the view's window as the view shows (its geometry is the laid-out
// one only then, a tab's page's too), once while the window is shown: a
// window the user narrowed stays so as he goes from tab to tab.
class WidenAsShown : public QObject
{
public:
    WidenAsShown(QAbstractItemView& view, QHeaderView* header, Measure measure)
        : QObject(&view), m_view(view), m_header(header), m_measure(measure)
    {
        setObjectName(QStringLiteral("WidenAsShown"));
        view.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Waits for a view that is shown and has a model. A show without a model changes nothing,
        // so a later show can still widen.
        if (watched == &m_view && event->type() == QEvent::Show && m_view.model() && !m_widened) {
            QWidget* window = m_view.window();
            // The view can have been moved to another window since; the filter then moves along,
            // so that the hiding of the right window is noticed.
            if (window != m_window) {
                if (m_window)
                    m_window->removeEventFilter(this);
                m_window = window;
                window->installEventFilter(this);
            }
            widenWindowBy(m_view, m_header, m_measure);
            // Remembered only if the window itself is visible; otherwise the next show of the view
            // tries again.
            m_widened = window->isVisible();
        } else if (watched == m_window && event->type() == QEvent::Hide) {
            // Hiding the window arms the helper for its next showing. Changing tabs hides only the
            // view, so it does not get here.
            m_widened = false;
        }
        // Only watches: view and window still handle their events themselves.
        return false;
    }

private:
    QAbstractItemView& m_view;
    QHeaderView* m_header;
    Measure m_measure;
    // A QPointer, because the window is not owned here and may be destroyed first; it then reads
    // as null.
    QPointer<QWidget> m_window;
    bool m_widened = false;
};

// The hint of a cell cut by its column or by the viewport.
class CutCellHints : public QObject
{
public:
    explicit CutCellHints(QAbstractItemView& view) : QObject(&view), m_view(view)
    {
        setObjectName(QStringLiteral("CutCellHints"));
        // Tooltip events of the cells arrive at the viewport, not at the view.
        view.viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_view.viewport() || event->type() != QEvent::ToolTip)
            return false;
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = m_view.indexAt(help->pos());
        // A tooltip given by the model goes first: false leaves the event to the view's normal
        // handling.
        if (!index.isValid() || index.data(Qt::ToolTipRole).isValid())
            return false;
        QStyleOptionViewItem option;
        option.initFrom(&m_view);
        option.widget = &m_view;
        option.font = m_view.font();
        option.fontMetrics = m_view.fontMetrics();
        // The part of the cell inside the viewport. A cell 200 wide that is scrolled to show 120
        // counts as 120, so a text needing 150 gets a hint though its column is wide enough.
        const QRect shown = m_view.visualRect(index) & m_view.viewport()->rect();
        const int needs = m_view.itemDelegateForIndex(index)->sizeHint(option, index).width();
        const QString text = index.data(Qt::DisplayRole).toString();
        if (needs > shown.width() && !text.isEmpty())
            QToolTip::showText(help->globalPos(), text, m_view.viewport(), shown);
        else
            QToolTip::hideText();
        // The event is used up in either case, so the view does not handle the tooltip a second
        // time.
        return true;
    }

private:
    QAbstractItemView& m_view;
};

// The first call decides: if the helper exists already, a different measure passed later has no
// effect.
void widenAsShown(QAbstractItemView& view, QHeaderView* header, Measure measure)
{
    if (!view.findChild<WidenAsShown*>(QStringLiteral("WidenAsShown"), Qt::FindDirectChildrenOnly))
        new WidenAsShown(view, header, measure);
}

} // namespace

// The width left for the text of a tree cell, without the indentation, which lies in column 0
// only. With a column of 200, steps of 20 and a decorated root, an item with two parents loses 3
// steps and keeps 140. In a narrow column the result can be zero or negative, for which
// WrappedCellHeight answers one line.
int TreeCellTextWidth(const QTreeView& view, const QModelIndex& index)
{
    int width = view.columnWidth(index.column());
    if (index.column() == 0) {
        int level = view.rootIsDecorated() ? 1 : 0;
        for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
            ++level;
        width -= level * view.indentation();
    }
    return width;
}

void HintCutCells(QAbstractItemView& view)
{
    if (!view.findChild<CutCellHints*>(QStringLiteral("CutCellHints"), Qt::FindDirectChildrenOnly))
        new CutCellHints(view);
}

void WidenWindowForColumnsAsShown(QTableView& view)
{
    widenAsShown(view, view.horizontalHeader(), Measure::Texts);
}

void WidenWindowForColumnsAsShown(QTreeView& view)
{
    widenAsShown(view, view.header(), Measure::Texts);
}

void WidenWindowForSections(QTableView& view)
{
    widenAsShown(view, view.horizontalHeader(), Measure::Sections);
    // A view already visible gets no show event now, so it is widened at once; the helper takes
    // care of later showings.
    if (view.isVisible())
        widenWindowBy(view, view.horizontalHeader(), Measure::Sections);
}

void WidenWindowForColumns(QTreeView& view)
{
    if (!view.model())
        return;
    widenWindowBy(view, view.header());
    // Comes after the widening, so that the last column is judged by the new room; if the viewport
    // changes size later, the helper refits.
    KeepLastColumnWhole(view);
}

void WidenWindowForRows(QAbstractItemView& view)
{
    if (!view.model())
        return;
    auto* table = qobject_cast<QTableView*>(&view);
    auto* tree = qobject_cast<QTreeView*>(&view);
    // A view that is neither table nor tree passes no header and is measured by its first column
    // alone.
    widenWindowBy(view, table ? table->horizontalHeader() : tree ? tree->header() : nullptr);
    if (!table)
        return;
    // Without word wrap the higher rows would still show their texts on a single line.
    table->setWordWrap(true);
    auto* rows = table->findChild<RowsFollowColumns*>(QStringLiteral("RowsFollowColumns"), Qt::FindDirectChildrenOnly);
    if (!rows)
        rows = new RowsFollowColumns(*table);
    // Also needed when the helper was there before, since it follows column widths but not changed
    // texts or rows.
    rows->Fit();
}

// The height of a cell with its text wrapped at width, at least lineHeight. With a font 16 high,
// lines of 24 and a text that wraps to 48, the result is 48 + 8 = 56: the spare room of a single
// line is kept around the whole text. An empty text or no width gives lineHeight.
int WrappedCellHeight(const QStyleOptionViewItem& option, int width, int lineHeight)
{
    if (option.text.isEmpty() || width <= 0)
        return lineHeight;
    const QStyle* style = option.widget ? option.widget->style() : nullptr;
    // The margins left and right of the text, taken from the style; a margin of 2 makes 2 * (2 +
    // 1) = 6, the same as the value used when there is no widget.
    const int beside = style ? 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1) : 6;
    const QFontMetrics& fm = option.fontMetrics;
    // The rectangle is so high that only its width limits the text; that width is kept at 1 or
    // more for columns narrower than their margins.
    const int high =
        fm.boundingRect(QRect(0, 0, std::max(1, width - beside - 4), 1 << 20), Qt::TextWordWrap, option.text).height();
    return std::max(lineHeight, high + std::max(0, lineHeight - fm.height()));
}

} // namespace velmor
