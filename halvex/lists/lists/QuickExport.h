#pragma once

// "Экспорт" of the list windows: what a grid shows, written into a new
// spreadsheet (Excel or Calc as the user prefers) and shown. The header row
// holds the captions in bold, then one sheet row per grid row in the order
// the grid shows them. The window stays disabled under a progress window
// while the sheet is written; the document and the progress window are
// freed and the window enabled again on every path.

#include <QStringList>
#include <QVariantList>

#include <functional>

class QWidget;

namespace velmor {

class TBandedGridModel;

// The rows are asked for by their display position 0 … rowCount − 1; a
// Null value leaves its cell empty.
void QuickExport(QWidget& window, const QStringList& header, int rowCount,
                 const std::function<QVariantList(int row)>& row);

// A banded grid as shown: the columns placed in a band, the rows in the
// display order.
void QuickExportGrid(QWidget& window, const TBandedGridModel& model);

} // namespace velmor
