/*
 * Widens the shown columns of a table or tree until captions and cell texts fit, never narrowing
 * one. The typed overloads hand the view's own header to the general one, which measures and
 * resizes section by section.
 */
#include "ColumnFit.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QTableView>
#include <QTreeView>

#include <algorithm>

namespace velmor {

namespace {

// The widest a column grows for its cells' texts, in average characters.
constexpr int kFitTextChars = 60;

// Goes by visual position, since moved sections can put any logical index last. Gives -1 when all
// are hidden.
int lastShownSection(const QHeaderView& header)
{
    for (int v = header.count() - 1; v >= 0; --v) {
        const int logical = header.logicalIndex(v);
        if (!header.isSectionHidden(logical))
            return logical;
    }
    return -1;
}

} // namespace

void WidenColumnsToTexts(QAbstractItemView& view, QHeaderView& header)
{
    if (!view.model())
        return;
    const int stretched = header.stretchLastSection() ? lastShownSection(header) : -1;
    const int most = view.fontMetrics().averageCharWidth() * kFitTextChars;
    for (int c = 0; c < header.count(); ++c) {
        if (header.isSectionHidden(c) || c == stretched || header.sectionResizeMode(c) == QHeaderView::Stretch)
            continue;
        const int caption = header.isHidden() ? 0 : header.sectionSizeHint(c);
        // Only the cells are capped: with a cap of 420, cells asking 500 get 420, but a caption of
        // 450 still gets 450.
        const int cells = std::min(header.orientation() == Qt::Horizontal ? view.sizeHintForColumn(c)
                                                                          : view.sizeHintForRow(c),
                                   most);
        const int wanted = std::max(caption, cells);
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

} // namespace velmor
