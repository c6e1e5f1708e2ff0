#pragma once

// A check for the tests of any window with a list: its columns show their
// captions and texts.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <string>

namespace browsertest {

// Every shown column of the view is at least as wide as its caption's text
// (while the header shows) and its cells' texts, a text longer than sixty
// average characters elided; the section the header stretches has the room
// that is left.
inline void expectColumnsShowTheirTexts(const QAbstractItemView& view, const QHeaderView& header)
{
    const QAbstractItemModel& model = *view.model();
    const auto* tree = qobject_cast<const QTreeView*>(&view);
    int stretched = -1;
    for (int v = header.count() - 1; v >= 0 && header.stretchLastSection(); --v)
        if (!header.isSectionHidden(header.logicalIndex(v))) {
            stretched = header.logicalIndex(v);
            break;
        }
    const int most = view.fontMetrics().averageCharWidth() * 60;
    for (int c = 0; c < header.count(); ++c) {
        if (header.isSectionHidden(c) || c == stretched || header.sectionResizeMode(c) == QHeaderView::Stretch)
            continue;
        const QString caption = model.headerData(c, Qt::Horizontal).toString();
        const std::string where = view.objectName().toStdString() + " column " + std::to_string(c) + " \""
                                  + caption.toStdString() + "\"";
        if (!header.isHidden() && (header.defaultAlignment() & Qt::TextWordWrap)) {
            // A caption that wraps: each word within its column, the lines
            // within the header's height.
            const QFontMetrics& fm = header.fontMetrics();
            for (const QString& word : caption.split(u' ', Qt::SkipEmptyParts))
                EXPECT_GE(header.sectionSize(c), fm.horizontalAdvance(word)) << where;
            const QRect lines = fm.boundingRect(QRect(0, 0, header.sectionSize(c), 1 << 20), Qt::TextWordWrap, caption);
            EXPECT_LE(lines.height(), header.height()) << where;
        } else if (!header.isHidden()) {
            for (const QString& line : caption.split(u'\n'))
                EXPECT_GE(header.sectionSize(c), header.fontMetrics().horizontalAdvance(line)) << where;
        }
        int want = 0;
        std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
            for (int r = 0; r < model.rowCount(parent); ++r) {
                const QModelIndex cell = model.index(r, c, parent);
                int width = view.fontMetrics().horizontalAdvance(cell.data().toString());
                if (tree && c == 0)
                    width += tree->indentation() * (depth + (tree->rootIsDecorated() ? 1 : 0));
                want = std::max(want, width);
                const QModelIndex first = model.index(r, 0, parent);
                if (tree && tree->isExpanded(first))
                    walk(first, depth + 1);
            }
        };
        walk(QModelIndex(), 0);
        EXPECT_GE(header.sectionSize(c), std::min(want, most)) << where << " cells";
    }
}

} // namespace browsertest
