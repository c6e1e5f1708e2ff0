#pragma once

// The reader's intermediate form: rich text arrives as a stream in which a
// table's shape is only known at the end of each row (and of a nested row
// after its cells), so paragraphs and tables are collected first and then
// laid into the QTextDocument in one pass.

#include <QColor>
#include <QList>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextImageFormat>

#include <memory>
#include <vector>

class QTextCursor;

namespace richtext {
// Rich text measures in twips; a pixel of the 96 dpi screen is fifteen.
inline constexpr double kTwipsPerPx = 15.0;
} // namespace richtext

namespace richtext::rtfmodel {

struct Inline
{
    QString text;         // empty for a picture
    QTextCharFormat format; // a QTextImageFormat for a picture
    bool picture = false;
};

struct Border
{
    int widthTwips = -1; // -1: none
    QColor color;
};

struct CellDef
{
    int right = 0;   // \cellx, twips from the row's origin
    int vmerge = 0;  // 1 first of a vertical merge, 2 merged into the one above
    int hmerge = 0;  // 1 first, 2 merged into the one before
    QColor shading;
    int valign = 0;  // 0 top, 1 centre, 2 bottom
    Border top, left, bottom, right_;
    int widthPct = 0; // in fiftieths of a percent (\clftsWidth2)
};

struct RowDef
{
    int left = 0;     // \trleft
    int gap = 0;      // \trgaph
    int align = 0;    // 0 left, 1 centre, 2 right
    bool header = false;
    int widthPct = 0; // \trftsWidth2
    Border top, left_, bottom, right, inH, inV;
    std::vector<CellDef> cells;
};

struct Table;

struct Block
{
    bool isTable = false;
    QTextBlockFormat format;
    QTextCharFormat markFormat; // the paragraph mark's
    std::vector<Inline> inlines;
    std::unique_ptr<Table> table;
};

struct Cell
{
    std::vector<Block> blocks;
};

struct Row
{
    RowDef def;
    std::vector<Cell> cells;
};

struct Table
{
    std::vector<Row> rows;
};

// Lays the blocks at the cursor. When freshBlock is true the cursor's block is
// empty and takes the first paragraph instead of a new one being started.
void emitBlocks(QTextCursor &cursor, std::vector<Block> &blocks, bool freshBlock);

} // namespace richtext::rtfmodel
