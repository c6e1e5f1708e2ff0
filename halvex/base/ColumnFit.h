#pragma once

// Columns that show their captions and texts in full: the lists of the
// framework's windows open with widths set for a look, and a longer caption
// or value would be cut.

class QAbstractItemView;
class QStyleOptionViewItem;
class QHeaderView;
class QModelIndex;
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

// The same for a preview of a long sheet, measured on the rows it shows: from
// its first shown row, as many as a screenful of it holds. Rows scrolled to
// later keep the widths; a longer text there is elided as in any list.
void WidenColumnsToShownTexts(QTableView& view);

// The last shown column stretches over the room the other columns leave, but
// never below what its caption and texts need (as above): without that room
// it keeps that width and the view scrolls sideways. It follows the view's
// resizes; call it again once the rows change.
void KeepLastColumnWhole(QAbstractItemView& view, QHeaderView& header);
void KeepLastColumnWhole(QTableView& view);
void KeepLastColumnWhole(QTreeView& view);

// The window of a tree widened, as far as its screen lets it, until the
// tree's columns show their texts whole at every open level; what the screen
// cannot give, the last column keeps (above) and the tree scrolls sideways
// for. Call it once the rows are in and open.
void WidenWindowForColumns(QTreeView& view);

// The same each time the view shows (its window opening, its tab turned),
// when its laid-out width is known, for a list filled before it shows or on
// a tab of its own. The last column is left as it is.
void WidenWindowForColumnsAsShown(QTableView& view);
void WidenWindowForColumnsAsShown(QTreeView& view);

// The window of a table whose own code gives its columns their widths
// widened, as far as its screen lets it, until those columns stand whole in
// it at the widths they have: now, if the table shows, and each time it
// shows. Call it again once the widths change.
void WidenWindowForSections(QTableView& view);

// The window of a list widened, as far as its screen lets it, until its
// rows show their texts whole on one line; what the screen cannot give, a
// table (its header stretching its last column) takes in its rows' height,
// their texts wrapped at their words, again as its columns change. For the
// dialogs that offer a short list of long texts to tick or to choose from:
// call it once the rows are in.
void WidenWindowForRows(QAbstractItemView& view);

// The height a cell needs for its text (option.text, in option's font)
// wrapped at its words within the width its column gives it, line spacing
// included, the cell's margins as in the one-line height given; never less
// than that height. What the style keeps beside the text, and a little to
// spare, is taken off the width.
int WrappedCellHeight(const QStyleOptionViewItem& option, int width, int lineHeight);

// The width a tree's cell gives its text: its column's, less the indentation
// of the row's level in the first column.
int TreeCellTextWidth(const QTreeView& view, const QModelIndex& index);

// A cell the view's width cuts (a long name in a narrow column, a caption
// in a narrow tree) shows its whole text in its hint; a cell shown whole
// keeps its own hint, if any.
void HintCutCells(QAbstractItemView& view);

} // namespace velmor
