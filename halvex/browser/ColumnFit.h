#pragma once

// Columns that show their captions and texts in full: the lists of the
// framework's windows open with widths set for a look, and a longer caption
// or value would be cut.

class QAbstractItemView;
class QHeaderView;
class QTableView;
class QTreeView;

namespace velmor {

// Widens each shown column of the view to what its header's caption (while
// the header shows) and its cells' texts ask. A column already wider stays
// as it is; a text longer than about sixty characters does not widen its
// column further, it is elided as in any list; a section the header
// stretches, the last one among them, takes the room the header gives it.
// Call it once the rows are in: a model reset puts the widths back.
void WidenColumnsToTexts(QAbstractItemView& view, QHeaderView& header);
void WidenColumnsToTexts(QTableView& view);
void WidenColumnsToTexts(QTreeView& view);

} // namespace velmor
