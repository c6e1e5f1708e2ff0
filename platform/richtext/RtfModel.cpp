/*
 * Lays the blocks gathered by a reader into a QTextDocument. emitBlocks writes paragraphs at the
 * cursor and hands each table to emitTable, which fills its cells through emitBlocks again, so
 * nested tables recurse. A table is first brought onto a grid of shared column edges, then
 * created, then filled and formatted, and its merges are applied at the end. The rows' definitions
 * are completed in place on the way, so the blocks are changed by being laid.
 */
#include "RtfModel.h"

#include "RichDocument.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <algorithm>
#include <map>

namespace richtext::rtfmodel {

namespace {

// Rows written by different editors put the same column edge a few twips
// apart; edges closer than this are one column edge.
constexpr int kEdgeTolerance = 20;

// One cell on the grid. The pointers lead into the table's rows, which must not grow or shrink
// while these are in use.
struct Placed
{
    int row = 0;
    int col = 0;
    int rowSpan = 1;
    int colSpan = 1;
    const CellDef *def = nullptr;
    Cell *cell = nullptr;
    bool hidden = false; // merged into another cell
};

// Nearest edge, the left one on a tie. Rows differ by a few twips, so an exact search could miss.
int edgeIndex(const std::vector<int> &edges, int x)
{
    int best = 0;
    int bestDist = INT_MAX;
    for (int i = 0; i < int(edges.size()); ++i) {
        const int d = std::abs(edges[i] - x);
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return best;
}

// A negative width leaves the side untouched; a thin line is still at least one pixel, and a
// colour that is not valid becomes black.
void applyBorder(QTextTableCellFormat &f, const Border &b, int side)
{
    if (b.widthTwips < 0)
        return;
    const double w = qMax(1.0, b.widthTwips / kTwipsPerPx);
    const QBrush brush(b.color.isValid() ? b.color : QColor(Qt::black));
    switch (side) {
    case 0:
        f.setTopBorder(w);
        f.setTopBorderBrush(brush);
        f.setTopBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        break;
    case 1:
        f.setLeftBorder(w);
        f.setLeftBorderBrush(brush);
        f.setLeftBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        break;
    case 2:
        f.setBottomBorder(w);
        f.setBottomBorderBrush(brush);
        f.setBottomBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        break;
    default:
        f.setRightBorder(w);
        f.setRightBorderBrush(brush);
        f.setRightBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        break;
    }
}

void emitTable(QTextCursor &cursor, Table &table)
{
    if (table.rows.empty())
        return;
    // Rows without cell definitions borrow the previous row's; cells beyond
    // the definitions get an inch each.
    const std::vector<CellDef> *lastDefs = nullptr;
    // First pass: give every row ascending definitions, at least one for each of its cells, since
    // the grid is built from them alone.
    for (Row &row : table.rows) {
        if (row.def.cells.empty() && lastDefs)
            row.def.cells = *lastDefs;
        while (row.def.cells.size() < row.cells.size()) {
            CellDef d;
            // Three cells with no definition to borrow, in a row starting at 0, end at 1440, 2880
            // and 4320.
            d.right = (row.def.cells.empty() ? row.def.left : row.def.cells.back().right) + 1440;
            row.def.cells.push_back(d);
        }
        std::sort(row.def.cells.begin(), row.def.cells.end(),
                  [](const CellDef &a, const CellDef &b) { return a.right < b.right; });
        // A definition to the left of its row's origin is nonsense; push it out.
        int prev = row.def.left;
        // Edges become strictly ascending: in a row starting at 100, right edges 50 and 50 turn
        // into 101 and 102.
        for (CellDef &d : row.def.cells) {
            if (d.right <= prev)
                d.right = prev + 1;
            prev = d.right;
        }
        lastDefs = &row.def.cells;
    }

    std::vector<int> raw;
    for (const Row &row : table.rows) {
        raw.push_back(row.def.left);
        for (const CellDef &d : row.def.cells)
            raw.push_back(d.right);
    }
    std::sort(raw.begin(), raw.end());
    // Each value is compared with the last edge kept: 0, 1440, 1450, 2880 give the edges 0, 1440,
    // 2880.
    std::vector<int> edges;
    for (int x : raw)
        if (edges.empty() || x - edges.back() > kEdgeTolerance)
            edges.push_back(x);
    if (edges.size() < 2)
        edges.push_back(edges.empty() ? 1440 : edges.back() + 1440);
    // Rows past the bound are not laid; cells past the last column are drawn into it by the limits
    // below.
    const int columns = std::min<int>(int(edges.size()) - 1, 64);
    const int rows = std::min<int>(int(table.rows.size()), 4096);

    // Place every cell on the grid, then resolve merges.
    std::vector<Placed> placed;
    // An entry lasts while the cells under its column continue the merge.
    std::map<int, size_t> vmergeOwner; // start column -> placed index
    for (int r = 0; r < rows; ++r) {
        Row &row = table.rows[r];
        int start = row.def.left;
        qsizetype lastVisible = -1;
        for (size_t c = 0; c < row.def.cells.size(); ++c) {
            const CellDef &d = row.def.cells[c];
            Placed p;
            p.row = r;
            p.col = std::min(edgeIndex(edges, start), columns - 1);
            // At least one column wide. With edges 0, 1440, 2880 a cell from 0 to 2880 starts at
            // column 0 and spans two.
            const int endCol = std::max(p.col + 1, std::min(edgeIndex(edges, d.right), columns));
            p.colSpan = endCol - p.col;
            p.def = &d;
            p.cell = c < row.cells.size() ? &row.cells[c] : nullptr;
            start = d.right;
            // The cell before grows over this one, which gets no entry of its own, so its content
            // is not laid.
            if (d.hmerge == 2 && lastVisible >= 0 && placed[lastVisible].row == r) {
                placed[lastVisible].colSpan = endCol - placed[lastVisible].col;
                continue;
            }
            if (d.vmerge == 2) {
                auto it = vmergeOwner.find(p.col);
                // The owner must reach down to the row just above: from row 2 with span 1 it takes
                // in row 3. Without such an owner the cell is placed as an ordinary one.
                if (it != vmergeOwner.end() && placed[it->second].row + placed[it->second].rowSpan == r) {
                    placed[it->second].rowSpan++;
                    continue;
                }
            }
            placed.push_back(p);
            if (d.vmerge == 1)
                vmergeOwner[p.col] = placed.size() - 1;
            else
                vmergeOwner.erase(p.col);
            lastVisible = qsizetype(placed.size()) - 1;
        }
    }

    const RowDef &first = table.rows.front().def;
    QTextTableFormat tf;
    tf.setBorder(0);
    tf.setBorderCollapse(true);
    tf.setCellSpacing(0);
    tf.setCellPadding(0);
    tf.setLeftMargin(qMax(0, first.left) / kTwipsPerPx);
    if (first.align == 1)
        tf.setAlignment(Qt::AlignHCenter);
    else if (first.align == 2)
        tf.setAlignment(Qt::AlignRight);
    // Only header rows at the very top count; the first other row ends them.
    int headerRows = 0;
    while (headerRows < rows && table.rows[headerRows].def.header)
        ++headerRows;
    tf.setHeaderRowCount(headerRows);
    QList<QTextLength> widths;
    bool percent = first.widthPct > 0;
    for (int c = 0; c < columns; ++c)
        widths << QTextLength(QTextLength::FixedLength, (edges[c + 1] - edges[c]) / kTwipsPerPx);
    if (percent) {
        // Widths given as a share of the page: keep them as shares.
        const double total = edges[columns] - edges[0];
        for (int c = 0; c < columns; ++c)
            widths[c] = QTextLength(QTextLength::PercentageLength, 100.0 * (edges[c + 1] - edges[c]) / total);
        // Fiftieths of a percent: 5000 is the full width.
        tf.setWidth(QTextLength(QTextLength::PercentageLength, first.widthPct / 50.0));
    }
    tf.setColumnWidthConstraints(widths);
    QTextTable *qt = cursor.insertTable(rows, columns, tf);

    for (const Placed &p : placed) {
        QTextTableCell cell = qt->cellAt(p.row, p.col);
        if (!cell.isValid() || cell.row() != p.row || cell.column() != p.col)
            continue;
        if (p.cell) {
            // A new cell holds one empty block, which the first paragraph takes over.
            QTextCursor cc = cell.firstCursorPosition();
            emitBlocks(cc, p.cell->blocks, true);
        }
        // The cell's format lives on its first block's character format, which
        // the content has set by now: the cell properties go on top of it.
        const RowDef &rd = table.rows[p.row].def;
        QTextTableCellFormat cf = cell.format().toTableCellFormat();
        // Half the space between cells, on each side: 108 twips are 7.2 pixels.
        const double pad = qMax(0, rd.gap) / kTwipsPerPx;
        cf.setLeftPadding(pad);
        cf.setRightPadding(pad);
        if (p.def->shading.isValid())
            cf.setBackground(p.def->shading);
        if (p.def->valign == 1)
            cf.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        else if (p.def->valign == 2)
            cf.setVerticalAlignment(QTextCharFormat::AlignBottom);
        const bool firstCol = p.col == 0;
        const bool lastCol = p.col + p.colSpan >= columns;
        // A cell's own border wins. Otherwise the row's outer border is used at the table's rim
        // and its inner one between cells.
        applyBorder(cf, p.def->top.widthTwips >= 0 ? p.def->top : (p.row == 0 ? rd.top : rd.inH), 0);
        applyBorder(cf, p.def->left.widthTwips >= 0 ? p.def->left : (firstCol ? rd.left_ : rd.inV), 1);
        // The span counts, so a merged cell that reaches the last row gets the bottom rim.
        applyBorder(cf, p.def->bottom.widthTwips >= 0 ? p.def->bottom : (p.row + p.rowSpan >= rows ? rd.bottom : rd.inH), 2);
        applyBorder(cf, p.def->right_.widthTwips >= 0 ? p.def->right_ : (lastCol ? rd.right : rd.inV), 3);
        if (p.def->widthPct > 0)
            cf.setProperty(QTextFormat::UserProperty + 1, p.def->widthPct);
        cell.setFormat(cf);
    }
    // Merged last: laying the content into a cell resets the span kept in
    // the format of the cell's first block.
    for (const Placed &p : placed)
        if (p.rowSpan > 1 || p.colSpan > 1)
            qt->mergeCells(p.row, p.col, std::min(p.rowSpan, rows - p.row), std::min(p.colSpan, columns - p.col));
    // Leaves the caller's cursor in the block after the table.
    cursor = qt->lastCursorPosition();
    cursor.movePosition(QTextCursor::NextBlock);
}

} // namespace

void emitBlocks(QTextCursor &cursor, std::vector<Block> &blocks, bool freshBlock)
{
    for (Block &b : blocks) {
        if (b.isTable) {
            if (b.table)
                emitTable(cursor, *b.table);
            // The block after a table is empty, so the next paragraph takes it instead of leaving
            // a blank line above itself.
            freshBlock = true;
            continue;
        }
        if (freshBlock) {
            cursor.setBlockFormat(b.format);
            freshBlock = false;
        } else {
            cursor.insertBlock(b.format);
        }
        // The paragraph mark's format keeps an empty line at the size it
        // was written in.
        cursor.setBlockCharFormat(b.markFormat);
        // Marks the block as a laid paragraph, so that insertRtf does not mistake a blank line for
        // an unused block.
        cursor.block().setUserState(kParagraphItemState);
        for (const Inline &in : b.inlines) {
            if (in.picture)
                cursor.insertImage(in.format.toImageFormat());
            else
                cursor.insertText(in.text, in.format);
        }
    }
}

} // namespace richtext::rtfmodel
