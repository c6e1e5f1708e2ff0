#pragma once

// "Экспорт" of the list windows: what a grid shows, written into a new
// spreadsheet (Excel or Calc as the user prefers) and shown. The header row
// holds the captions in bold, then one sheet row per grid row in the order
// the grid shows them; dates stay dates, shown in the short date format,
// and every column is as wide as its caption and values need. The file
// shown is named after the title. The window stays disabled under a
// progress window while the sheet is written; the document and the
// progress window are freed and the window enabled again on every path.

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

class QWidget;

namespace velmor {

class TBandedGridModel;

// The bar's position after one more written row: one further, back to the
// minimum when it reaches the maximum (from 15 on a bar of 0 to 100, 150
// rows end at 65).
int NextExportPosition(int position, int minimum = 0, int maximum = 100);

// The rows are asked for by their display position 0 … rowCount − 1; a
// Null value leaves its cell empty.
void QuickExport(QWidget& window, const QString& title, const QStringList& header, int rowCount,
                 const std::function<QVariantList(int row)>& row);

// A banded grid as shown: the columns placed in a band, the rows in the
// display order.
void QuickExportGrid(QWidget& window, const QString& title, const TBandedGridModel& model);

} // namespace velmor
