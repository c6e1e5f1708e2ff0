/*
 * Keeps a sheet as a vector of rows, each with its own vector of cells, and edits it by column and
 * row numbers that start at 1, while the vectors count from 0. Reading goes through cell(), which
 * never grows the storage and gives null beyond it; writing goes through cellAt() and rowAt(),
 * which make what is absent. Merged ranges live in a list apart from the cells, so operations that
 * move, remove or paste cells adjust that list in a step of its own. Inserting rows also rewrites
 * the row numbers in the sheet's formulas.
 */
#include "Sheet.h"

#include <algorithm>
#include <climits>

#include <QRegularExpression>

namespace office {

namespace {

// Base 26 with digits 1 to 26 and no zero: "Z" is 26, "AA" is 27 and "AB" is 1 * 26 + 2 = 28.
int columnOfLetters(const QString& letters)
{
    int col = 0;
    for (const QChar c : letters)
        col = col * 26 + (c.toUpper().unicode() - 'A' + 1);
    return col;
}

// A formula's references to its sheet's cells after `count` rows went in
// below row `row` in the columns col1 to col2: a cell below, in those
// columns, moves down with them, and a range that ends on that row grows
// over the new rows (a template's count of the list filled at its row).
// References to other sheets and texts in quotes stay as they are.
QString shiftedRowReferences(const QString& formula, int row, int count, int col1, int col2)
{
    // Groups 1 to 4 are the first cell ($, letters, $, row) and 5 to 8 the optional second one. A
    // range matches as a whole, so both its ends are judged together.
    static const QRegularExpression reference(QStringLiteral(
        "(\\$?)([A-Za-z]{1,3})(\\$?)([0-9]+)(?::(\\$?)([A-Za-z]{1,3})(\\$?)([0-9]+))?"));
    // Marks each character inside quotes; the quote characters themselves stay unmarked. Only the
    // kind of quote that opened a text closes it, so an apostrophe within double quotes changes
    // nothing.
    std::vector<bool> quoted(size_t(formula.size()), false);
    QChar open;
    for (qsizetype i = 0; i < formula.size(); ++i) {
        const QChar c = formula[i];
        if (open.isNull() && (c == u'"' || c == u'\''))
            open = c;
        else if (c == open)
            open = QChar();
        else
            quoted[size_t(i)] = !open.isNull();
    }
    const auto word = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'.'; };
    QString out;
    qsizetype done = 0;
    for (const QRegularExpressionMatch& m : reference.globalMatch(formula)) {
        const qsizetype at = m.capturedStart();
        const qsizetype end = m.capturedEnd();
        // Drops matches that are only part of something else: "BCD5" within "ABCD5" has a letter
        // before it, "LOG10(" is a function call, and a cell after "!" belongs to a named sheet.
        if (quoted[size_t(at)] || (at > 0 && (word(formula[at - 1]) || formula[at - 1] == u'!' ||
                                             formula[at - 1] == u'$')) ||
            (end < formula.size() && (word(formula[end]) || formula[end] == u'(')))
            continue;
        const int colA = columnOfLetters(m.captured(2));
        int rowA = m.captured(4).toInt();
        // For a single cell the groups of the second half take no part in the match, so the index
        // is checked before group 8 is.
        const bool range = m.lastCapturedIndex() >= 8 && !m.captured(8).isEmpty();
        const int colB = range ? columnOfLetters(m.captured(6)) : colA;
        int rowB = range ? m.captured(8).toInt() : rowA;
        // A reference wholly to the left or right of the columns points at cells that did not
        // move.
        if (std::max(colA, colB) < col1 || std::min(colA, colB) > col2)
            continue;
        // The ends of a range may be written in either order, so the upper row is worked out, not
        // taken from the first cell.
        const int firstRow = std::min(rowA, rowB);
        // With row 5 and count 3, C6 becomes C9 and C2:C5 becomes C2:C8. C5:C5 becomes C5:C8,
        // since only its last end grows, while a single C5 stays because it is not a range.
        const auto moved = [&](int r, bool last) {
            return r > row || (last && r == row && firstRow <= row && range) ? r + count : r;
        };
        // Just one end may count as the last: the lower one, or the second when both are on the
        // same row. Otherwise C5:C5 would move as a whole instead of growing.
        const int newA = moved(rowA, rowA > rowB);
        const int newB = moved(rowB, rowB >= rowA);
        if (newA == rowA && newB == rowB)
            continue;
        // The text since the last change is copied as it was, then the reference with its $ signs
        // and letters; only the row numbers are new.
        out += formula.mid(done, at - done) + m.captured(1) + m.captured(2) + m.captured(3) + QString::number(newA);
        if (range)
            out += u':' + m.captured(5) + m.captured(6) + m.captured(7) + QString::number(newB);
        done = end;
    }
    // A match ends past position 0, so done is still 0 only when nothing was changed.
    return done == 0 ? formula : out + formula.mid(done);
}

} // namespace

Sheet::Sheet(const QString& name) : m_name(name) {}

// The length of the longest stored row. Cells that hold only a format, or were made to fill a gap,
// count as well.
int Sheet::usedColumns() const
{
    size_t n = 0;
    for (const Row& r : m_rows)
        n = std::max(n, r.cells.size());
    return int(n);
}

int Sheet::usedColumns(int row) const
{
    return row < 1 || size_t(row) > m_rows.size() ? 0 : int(m_rows[size_t(row - 1)].cells.size());
}

// Joins the cells marked by hand with those found to have a formula and no valid value, then sorts
// them by row and within a row by column.
std::vector<CellRef> Sheet::formulasWithoutResult() const
{
    std::vector<CellRef> out = m_markedFormulas;
    for (size_t r = 0; r < m_rows.size(); ++r)
        for (size_t c = 0; c < m_rows[r].cells.size(); ++c) {
            const Cell& cell = m_rows[r].cells[c];
            if (!cell.formula.isEmpty() && !cell.value.isValid())
                out.push_back({int(c) + 1, int(r) + 1});
        }
    std::sort(out.begin(), out.end(), [](const CellRef& a, const CellRef& b) {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
    });
    return out;
}

void Sheet::markFormulaWithoutResult(int col, int row)
{
    m_markedFormulas.push_back({col, row});
}

// The pointer leads into the row's vector, so it must not be kept across a call that may add rows
// or cells.
const Cell* Sheet::cell(int col, int row) const
{
    if (row < 1 || col < 1 || size_t(row) > m_rows.size())
        return nullptr;
    const Row& r = m_rows[size_t(row - 1)];
    if (size_t(col) > r.cells.size())
        return nullptr;
    return &r.cells[size_t(col - 1)];
}

// Makes the row and those above it when they are absent. The row must be at least 1, and a later
// growth of the rows makes the reference invalid.
Sheet::Row& Sheet::rowAt(int row)
{
    if (size_t(row) > m_rows.size())
        m_rows.resize(size_t(row));
    return m_rows[size_t(row - 1)];
}

// Makes the cell and those to its left when absent, so callers that have nothing to store check
// cell() first to keep the sheet small. Both numbers must be at least 1.
Cell& Sheet::cellAt(int col, int row)
{
    Row& r = rowAt(row);
    if (size_t(col) > r.cells.size())
        r.cells.resize(size_t(col));
    return r.cells[size_t(col - 1)];
}

// Saves repeated reallocation while a row is filled from left to right. The row itself is made,
// but usedColumns() does not change, as only capacity is added.
void Sheet::reserveRow(int row, int cols)
{
    if (cols > 0)
        rowAt(row).cells.reserve(size_t(cols));
}

QVariant Sheet::value(int col, int row) const
{
    const Cell* c = cell(col, row);
    return c ? c->value : QVariant();
}

void Sheet::setValue(int col, int row, const QVariant& value)
{
    QVariant v = normalizedValue(value);
    // Emptying a cell that was never stored needs no work and must not make the sheet grow.
    if (!v.isValid() && !cell(col, row))
        return;
    Cell& c = cellAt(col, row);
    c.clearContent();
    c.value = std::move(v);
}

void Sheet::setFormula(int col, int row, const QString& formula, const QVariant& value)
{
    Cell& c = cellAt(col, row);
    c.clearContent();
    c.formula = formula;
    c.value = normalizedValue(value);
}

int Sheet::format(int col, int row) const
{
    const Cell* c = cell(col, row);
    return c ? c->format : 0;
}

void Sheet::setFormat(int col, int row, int format)
{
    // A cell that is not stored already reads as format 0, so there is nothing to record.
    if (format == 0 && !cell(col, row))
        return;
    cellAt(col, row).format = format;
}

int Sheet::rowHeight(int row) const
{
    return row >= 1 && size_t(row) <= m_rows.size() ? m_rows[size_t(row - 1)].height : 0;
}

void Sheet::setRowHeight(int row, int height)
{
    rowAt(row).height = height;
}

int Sheet::columnWidth(int col) const
{
    return col >= 1 && size_t(col) <= m_widths.size() ? m_widths[size_t(col - 1)] : 0;
}

void Sheet::setColumnWidth(int col, int width)
{
    if (size_t(col) > m_widths.size())
        m_widths.resize(size_t(col));
    m_widths[size_t(col - 1)] = width;
}

bool Sheet::hasRowBreak(int row) const
{
    return row >= 1 && size_t(row) <= m_rows.size() && m_rows[size_t(row - 1)].rowBreak;
}

void Sheet::setRowBreak(int row, bool on)
{
    // A row that is not stored has no break, so switching it off must not create the row.
    if (!on && size_t(row) > m_rows.size())
        return;
    rowAt(row).rowBreak = on;
}

std::vector<int> Sheet::rowBreaks() const
{
    std::vector<int> out;
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].rowBreak)
            out.push_back(int(i + 1));
    return out;
}

void Sheet::merge(const CellRange& range)
{
    // A single cell is not a merge and is never recorded as one.
    if (range.width() == 1 && range.height() == 1)
        return;
    // Merges that touch the new range go first, even those only partly inside it, so that
    // mergeAt() has one answer for a cell.
    unmerge(range);
    m_merges.push_back(range);
}

void Sheet::unmerge(const CellRange& range)
{
    std::erase_if(m_merges, [&](const CellRange& m) { return m.intersects(range); });
}

std::optional<CellRange> Sheet::mergeAt(int col, int row) const
{
    for (const CellRange& m : m_merges)
        if (m.contains(col, row))
            return m;
    return std::nullopt;
}

// Adds rows below the segment's first row, within the segment's columns only. The new rows get
// that row's formats, height and copies of its one-row merges, but no contents.
void Sheet::insertRowsCopying(const CellRange& segment, int count)
{
    if (count <= 0)
        return;
    const int r = segment.row1;
    const size_t c1 = size_t(segment.col1 - 1);
    const size_t c2 = size_t(segment.col2 - 1);
    // rowAt() also makes sure that row r exists; without that the insert position below could lie
    // past the end.
    const int sourceHeight = rowAt(r).height;
    // Formats are copied out beforehand because the insert may move the rows in memory. Cells the
    // source row does not have keep format 0.
    std::vector<int> sourceFormats(c2 - c1 + 1, 0);
    {
        const Row& src = m_rows[size_t(r - 1)];
        for (size_t k = c1; k <= c2 && k < src.cells.size(); ++k)
            sourceFormats[k - c1] = src.cells[k].format;
    }

    // Whole rows go down; then the cells outside the segment's columns come
    // back up to where they were.
    m_rows.insert(m_rows.begin() + r, size_t(count), Row{});
    // With r = 5 and count = 2 the first row handled is index 7 (old row 6, now row 8), and its
    // outside cells return to index 5. Going from top to bottom matters: each target is either new
    // or has already given up its own outside cells.
    for (size_t i = size_t(r + count); i < m_rows.size(); ++i) {
        Row& from = m_rows[i];
        Row& to = m_rows[i - size_t(count)];
        for (size_t k = 0; k < from.cells.size(); ++k) {
            // Jumps over the segment: k becomes c2 and the loop's own step takes it to the first
            // column after it.
            if (k == c1) {
                k = c2;
                continue;
            }
            Cell& c = from.cells[k];
            if (!c.hasContent() && c.format == 0)
                continue;
            if (to.cells.size() <= k)
                to.cells.resize(k + 1);
            to.cells[k] = std::move(c);
            // The old place is reset so that the cell does not remain in both rows.
            c = Cell{};
        }
    }

    // The new rows' cells up to the last formatted one of the segment, made
    // at once.
    size_t width = 0;
    // For a segment B to E with formats on B and D, width ends at 4, so cells are made up to D and
    // none for E. It stays 0 when nothing is formatted.
    for (size_t k = c1; k <= c2; ++k)
        if (sourceFormats[k - c1] != 0)
            width = k + 1;
    for (int i = r + 1; i <= r + count; ++i) {
        Row& row = m_rows[size_t(i - 1)];
        row.height = sourceHeight;
        if (width == 0)
            continue;
        // The row may already be longer, because cells to the right of the segment have just come
        // back into it.
        if (row.cells.size() < width)
            row.cells.resize(width);
        for (size_t k = c1; k < width; ++k)
            row.cells[k].format = sourceFormats[k - c1];
    }

    // The segment's columns over the full height, to pick out the merges the insert concerns.
    const CellRange columns(segment.col1, 1, segment.col2, INT_MAX);
    // New merges are gathered apart, since adding to the list during the loop would invalidate its
    // iteration.
    std::vector<CellRange> copies;
    for (CellRange& m : m_merges) {
        if (!m.intersects(columns))
            continue;
        // Three cases: a merge below row r moves down, one that starts at or above r and ends
        // below it grows, and one on row r alone is repeated. With r = 5 and count = 2, B5:C5
        // gives B6:C6 and B7:C7.
        if (m.row1 > r) {
            m.row1 += count;
            m.row2 += count;
        } else if (m.row2 > r) {
            m.row2 += count;
        } else if (m.row1 == r && m.row2 == r && columns.contains(m)) {
            for (int i = 1; i <= count; ++i)
                copies.emplace_back(m.col1, r + i, m.col2, r + i);
        }
    }
    m_merges.insert(m_merges.end(), copies.begin(), copies.end());

    // The formulas follow the cells they refer to.
    for (Row& row : m_rows)
        for (Cell& c : row.cells)
            if (!c.formula.isEmpty())
                c.formula = shiftedRowReferences(c.formula, r, count, segment.col1, segment.col2);
}

// The counterpart for columns: adds them to the right of the segment's first column, and only the
// rows of the segment have their cells moved.
void Sheet::insertColumnsCopying(const CellRange& segment, int count)
{
    if (count <= 0)
        return;
    // The number of the source column is also the index just after it: for column 3 the new cells
    // start at index 3, which is column 4.
    const size_t c = size_t(segment.col1);
    for (int r = segment.row1; r <= segment.row2 && size_t(r) <= m_rows.size(); ++r) {
        std::vector<Cell>& cells = m_rows[size_t(r - 1)].cells;
        const int format = c <= cells.size() ? cells[c - 1].format : 0;
        // Cells exist to the right and must move. In the other branch the row ends at the source
        // column, so it is only extended, and only when there is a format to repeat.
        if (cells.size() > c) {
            Cell blank;
            blank.format = format;
            cells.insert(cells.begin() + std::ptrdiff_t(c), size_t(count), blank);
        } else if (format != 0) {
            cells.resize(c + size_t(count));
            for (size_t k = c; k < cells.size(); ++k)
                cells[k].format = format;
        }
    }

    // Widths belong to whole columns, not to the segment's rows. Nothing is stored when no width
    // lies further right and the source column has none.
    if (m_widths.size() > c || columnWidth(int(c)) != 0) {
        if (m_widths.size() < c)
            m_widths.resize(c);
        m_widths.insert(m_widths.begin() + std::ptrdiff_t(c), size_t(count), m_widths[c - 1]);
    }

    const int col = segment.col1;
    const CellRange rows(1, segment.row1, INT_MAX, segment.row2);
    std::vector<CellRange> copies;
    for (CellRange& m : m_merges) {
        if (!m.intersects(rows))
            continue;
        // The same three cases as for rows: move, grow, or repeat a merge that lies in the source
        // column alone and within the segment's rows.
        if (m.col1 > col) {
            m.col1 += count;
            m.col2 += count;
        } else if (m.col2 > col) {
            m.col2 += count;
        } else if (m.col1 == col && m.col2 == col && rows.contains(m)) {
            for (int i = 1; i <= count; ++i)
                copies.emplace_back(col + i, m.row1, col + i, m.row2);
        }
    }
    m_merges.insert(m_merges.end(), copies.begin(), copies.end());
}

void Sheet::removeRows(int row, int count)
{
    if (count <= 0 || row < 1)
        return;
    const int last = row + count - 1;
    // The end is cut to the stored rows, as the count may reach past them.
    if (size_t(row) <= m_rows.size())
        m_rows.erase(m_rows.begin() + (row - 1),
                     m_rows.begin() + std::min<ptrdiff_t>(ptrdiff_t(m_rows.size()), last));
    std::vector<CellRange> kept;
    for (CellRange m : m_merges) {
        // Removing rows 3 to 5: a merge below moves up by 3, one over rows 2 to 4 shrinks to row
        // 2, and one over rows 4 to 7 becomes rows 3 to 4.
        if (m.row1 > last) {
            m.row1 -= count;
            m.row2 -= count;
        } else if (m.row2 >= row) {
            const int r1 = m.row1 < row ? m.row1 : row;
            // When the merge ends inside the removed rows, its last row is the one just above
            // them. A merge wholly inside thus gets r2 = row - 1, less than r1, and is dropped.
            const int r2 = m.row2 > last ? m.row2 - count : row - 1;
            if (r2 < r1)
                continue;
            m.row1 = r1;
            m.row2 = r2;
            // What has shrunk to a single cell is no merge any more, the same rule as in merge().
            if (m.width() == 1 && m.height() == 1)
                continue;
        }
        kept.push_back(m);
    }
    m_merges = std::move(kept);
}

void Sheet::clearValues(const CellRange& range)
{
    for (int r = range.row1; r <= range.row2 && size_t(r) <= m_rows.size(); ++r) {
        std::vector<Cell>& cells = m_rows[size_t(r - 1)].cells;
        for (int c = range.col1; c <= range.col2 && size_t(c) <= cells.size(); ++c)
            cells[size_t(c - 1)].clearContent();
    }
}

CellBlock Sheet::copy(const CellRange& range) const
{
    CellBlock block;
    block.cols = range.width();
    block.rows = range.height();
    // The block has its full size from the start, so places beyond the stored cells stay as empty
    // cells.
    block.cells.resize(size_t(block.cols) * size_t(block.rows));
    for (int r = range.row1; r <= range.row2 && size_t(r) <= m_rows.size(); ++r) {
        const std::vector<Cell>& cells = m_rows[size_t(r - 1)].cells;
        for (int c = range.col1; c <= range.col2 && size_t(c) <= cells.size(); ++c)
            block.cells[size_t(r - range.row1) * size_t(block.cols) + size_t(c - range.col1)] =
                cells[size_t(c - 1)];
    }
    // Only merges wholly inside go along, with positions counted from the block's corner: D5:E5 in
    // a copy of C4:E6 becomes columns 2 to 3 of row 2.
    for (const CellRange& m : m_merges)
        if (range.contains(m))
            block.merges.emplace_back(m.col1 - range.col1 + 1, m.row1 - range.row1 + 1,
                                      m.col2 - range.col1 + 1, m.row2 - range.row1 + 1);
    return block;
}

void Sheet::paste(const CellBlock& block, int col, int row)
{
    if (block.isEmpty())
        return;
    // Also removes merges that only partly reach into the target, which would otherwise overlap
    // the pasted ones.
    unmerge(CellRange(col, row, col + block.cols - 1, row + block.rows - 1));
    for (int r = 1; r <= block.rows; ++r) {
        for (int c = 1; c <= block.cols; ++c) {
            const Cell& from = block.at(c, r);
            // An empty source cell still overwrites one that exists, but makes none where there
            // was none, so pasting blanks does not enlarge the sheet.
            if (from.hasContent() || from.format != 0)
                cellAt(col + c - 1, row + r - 1) = from;
            else if (cell(col + c - 1, row + r - 1))
                cellAt(col + c - 1, row + r - 1) = Cell{};
        }
    }
    // Reverses the shift made in copy(): column 2 of a block pasted at column 3 lands in 2 + 3 - 1
    // = 4.
    for (const CellRange& m : block.merges)
        m_merges.emplace_back(m.col1 + col - 1, m.row1 + row - 1, m.col2 + col - 1,
                              m.row2 + row - 1);
}

// Copies before it empties, as the block is taken from the same cells. Formats go too, and the
// merges removed are exactly those the block carries.
CellBlock Sheet::cut(const CellRange& range)
{
    CellBlock block = copy(range);
    for (int r = range.row1; r <= range.row2 && size_t(r) <= m_rows.size(); ++r) {
        std::vector<Cell>& cells = m_rows[size_t(r - 1)].cells;
        for (int c = range.col1; c <= range.col2 && size_t(c) <= cells.size(); ++c)
            cells[size_t(c - 1)] = Cell{};
    }
    std::erase_if(m_merges, [&](const CellRange& m) { return range.contains(m); });
    return block;
}

// Searches row by row, comparing the text that textOf gives for a cell. The cell at `after` is
// passed over at first and is reached again only as the last one of a wrapped search.
std::optional<CellRef> Sheet::find(const QString& what, const FindOptions& options,
                                   const CellText& textOf, std::optional<CellRef> after) const
{
    if (what.isEmpty())
        return std::nullopt;
    const Qt::CaseSensitivity cs = options.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    auto matches = [&](const Cell& c) {
        // Cells without content are left out before textOf is called for them.
        if (!c.hasContent())
            return false;
        const QString text = textOf(c);
        return options.wholeCell ? text.compare(what, cs) == 0 : text.contains(what, cs);
    };
    const int rows = int(m_rows.size());
    auto rowSize = [&](int r) { return int(m_rows[size_t(r - 1)].cells.size()); };

    // From (rFrom, cFrom) to (rTo, cTo), both included, in the search's direction.
    auto forward = [&](int rFrom, int cFrom, int rTo, int cTo) -> std::optional<CellRef> {
        // Limits are cut to the stored rows and cells, so callers may pass INT_MAX for "to the
        // end". The column limits apply only on the first and last row; rows between are searched
        // whole.
        for (int r = std::max(rFrom, 1); r <= std::min(rTo, rows); ++r) {
            const int last = r == rTo ? std::min(cTo, rowSize(r)) : rowSize(r);
            for (int c = r == rFrom ? std::max(cFrom, 1) : 1; c <= last; ++c)
                if (matches(m_rows[size_t(r - 1)].cells[size_t(c - 1)]))
                    return CellRef{c, r};
        }
        return std::nullopt;
    };
    auto backward = [&](int rFrom, int cFrom, int rTo, int cTo) -> std::optional<CellRef> {
        for (int r = std::min(rFrom, rows); r >= std::max(rTo, 1); --r) {
            // A start column of 0, from `after` in column 1, gives an empty pass over that row,
            // and the search goes on in the row above.
            const int first = r == rFrom ? std::min(cFrom, rowSize(r)) : rowSize(r);
            for (int c = first; c >= (r == rTo ? std::max(cTo, 1) : 1); --c)
                if (matches(m_rows[size_t(r - 1)].cells[size_t(c - 1)]))
                    return CellRef{c, r};
        }
        return std::nullopt;
    };

    if (!options.backward) {
        if (!after)
            return forward(1, 1, INT_MAX, INT_MAX);
        if (auto hit = forward(after->row, after->col + 1, INT_MAX, INT_MAX))
            return hit;
        // The second pass ends at `after` itself, so a sole match there is found again instead of
        // being reported as missing.
        return options.wrap ? forward(1, 1, after->row, after->col) : std::nullopt;
    }
    if (!after)
        return backward(INT_MAX, INT_MAX, 1, 1);
    if (auto hit = backward(after->row, after->col - 1, 1, 1))
        return hit;
    return options.wrap ? backward(INT_MAX, INT_MAX, after->row, after->col) : std::nullopt;
}

} // namespace office
