#pragma once

// The pieces of the neutral workbook model: cell positions and ranges,
// cell formats and cells. Columns, rows and sheet positions count from 1
// everywhere in the model, as the document classes count them.

#include <QColor>
#include <QString>
#include <QVariant>

#include <vector>

namespace office {

struct CellRef
{
    int col = 1;
    int row = 1;
    friend bool operator==(const CellRef&, const CellRef&) = default;
};

// The rectangle from (col1, row1) to (col2, row2), both included; the
// constructor orders the corners.
struct CellRange
{
    int col1 = 1;
    int row1 = 1;
    int col2 = 1;
    int row2 = 1;

    CellRange() = default;
    CellRange(int c1, int r1, int c2, int r2);
    static CellRange single(int col, int row) { return CellRange(col, row, col, row); }

    int width() const { return col2 - col1 + 1; }
    int height() const { return row2 - row1 + 1; }
    bool contains(int col, int row) const
    {
        return col >= col1 && col <= col2 && row >= row1 && row <= row2;
    }
    bool contains(const CellRange& r) const;
    bool intersects(const CellRange& r) const;
    friend bool operator==(const CellRange&, const CellRange&) = default;
};

enum class HAlign
{
    Standard,
    Left,
    Center,
    Right,
    Block,
    Repeat
};
enum class VAlign
{
    Standard,
    Top,
    Center,
    Bottom
};

// One border line; width 0 is no line. Widths are hundredths of a millimetre.
struct BorderLine
{
    int width = 0;
    QColor color = Qt::black;
    friend bool operator==(const BorderLine&, const BorderLine&) = default;
};

// A cell's look. An empty font name, a font size of 0 and invalid colours
// mean the workbook's defaults.
struct CellFormat
{
    QString fontName;
    double fontSize = 0;
    bool bold = false;
    bool italic = false;
    bool strikeThrough = false;
    QColor color;
    QColor fillColor;
    HAlign hAlign = HAlign::Standard;
    VAlign vAlign = VAlign::Standard;
    bool wrap = false;
    BorderLine left;
    BorderLine top;
    BorderLine right;
    BorderLine bottom;
    QString numberFormat;

    friend bool operator==(const CellFormat&, const CellFormat&) = default;
};

size_t qHash(const CellFormat& f, size_t seed = 0);

// What a cell holds. A cell value is a QVariant of one of these types:
// none (empty), double (number), QString (text), QDate, QDateTime, QTime, bool.
enum class ValueKind
{
    Empty,
    Number,
    Text,
    Date,
    DateTime,
    Time,
    Boolean
};

ValueKind valueKind(const QVariant& v);
// The value as the model stores it: integers and other numbers become
// double, an empty text becomes empty, kinds the model has no place for
// become their text.
QVariant normalizedValue(const QVariant& v);

struct Cell
{
    QVariant value;
    QString formula;   // as written, "=..." ; empty: none
    QString shownText; // the text a file stored for the cell; empty: none
    int format = 0;    // index in the workbook's format table; 0: default

    bool hasContent() const
    {
        return value.isValid() || !formula.isEmpty() || !shownText.isEmpty();
    }
    void clearContent()
    {
        value = QVariant();
        formula.clear();
        shownText.clear();
    }
};

// A copied rectangle: its cells row by row and its merged ranges, placed
// relative to the rectangle's upper left corner (1, 1).
struct CellBlock
{
    int cols = 0;
    int rows = 0;
    std::vector<Cell> cells;
    std::vector<CellRange> merges;

    bool isEmpty() const { return cols == 0 || rows == 0; }
    const Cell& at(int col, int row) const
    {
        return cells[size_t(row - 1) * size_t(cols) + size_t(col - 1)];
    }
};

} // namespace office
