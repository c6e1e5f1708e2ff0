#pragma once

// Text documents: a .docx (Office Open XML) or .odt (OpenDocument) package
// whose body is edited in place. The body part is parsed with pugixml and
// every other part of the package (styles, headers and footers, pictures,
// settings) is carried into the written file unchanged.
//
// The body is seen as one flat text: the visible characters of its
// paragraphs in document order, each paragraph ended by U+2029, a line
// break being U+2028 and a tab '\t'. Positions and ranges count in that
// text; text boxes, drawings, notes, comments and deleted text are not part
// of it. Every edit keeps the formatting of the text it lands in.
//
// Files come from outside: every part read is capped in size, the elements
// a part may give are counted, no entity is expanded and no external
// reference followed. A damaged package gives a FileError naming the file.

#include "SpreadsheetFiles.h"

#include <QList>
#include <QRgb>
#include <QString>

#include <memory>
#include <optional>

namespace office {

enum class TextFormat
{
    Docx,
    Odt
};

struct TextReadLimits
{
    // The largest uncompressed part, and all of them together.
    qint64 maxPartSize = qint64(64) * 1024 * 1024;
    qint64 maxPackageSize = qint64(256) * 1024 * 1024;
    // The most XML nodes one part may hold.
    qint64 maxNodes = 4'000'000;
};

// The format a file name's extension names (.docx or .dotx, .odt or .ott);
// false for any other.
bool textFormatOfFileName(const QString& fileName, TextFormat* format);

// The flat text's paragraph end and line break.
constexpr QChar kParagraphEnd = QChar(0x2029);
constexpr QChar kLineBreak = QChar(0x2028);

class TextDocument
{
public:
    struct Range
    {
        int start = 0;
        int end = 0;
        int length() const { return end - start; }
        friend bool operator==(const Range&, const Range&) = default;
    };

    // Whole blocks of the body (paragraphs, tables, table rows) copied
    // between two positions, kept apart from any document.
    class Blocks
    {
    public:
        Blocks();
        ~Blocks();
        Blocks(Blocks&&) noexcept;
        Blocks& operator=(Blocks&&) noexcept;
        bool isEmpty() const;

    private:
        friend class TextDocument;
        struct Data;
        std::unique_ptr<Data> d;
    };

    ~TextDocument();
    TextDocument(const TextDocument&) = delete;
    TextDocument& operator=(const TextDocument&) = delete;

    // An empty document of the format: one empty paragraph on an A4 page.
    static std::unique_ptr<TextDocument> blank(TextFormat format);
    static std::unique_ptr<TextDocument> read(const QString& fileName, TextFormat format,
                                              const TextReadLimits& limits = {});
    // Written beside the target under a temporary name and renamed; a
    // template is written as a document.
    void write(const QString& fileName) const;

    TextFormat format() const { return m_format; }

    // The flat text and its length.
    QString text() const;
    int length() const;

    // The first occurrence of `what` at or after `from`; none for an empty
    // text. Never spans a paragraph end.
    std::optional<Range> find(const QString& what, int from, Qt::CaseSensitivity cs) const;

    // Puts `text` in place of the range, in the formatting of the range's
    // first character (an empty range: of the character before it). Line
    // breaks in the text ("\r\n", "\n", "\r") become line breaks. A range
    // over several paragraphs joins them; it may not leave a table cell.
    // Gives the range of the new text.
    Range replace(Range range, const QString& text);
    // Marks the range's text: the red highlight of .docx, a red background
    // in .odt.
    void highlight(Range range);
    // Gives the range's text a background of its own.
    void setBackground(Range range, QRgb color);

    // Whether the position lies in a table cell.
    bool inTable(int pos) const;
    // The content of the cell after the one holding the position, in row
    // order; from a table's last cell a row with the last row's formatting
    // is appended first. None when the position is in no table.
    std::optional<Range> nextCell(int pos);
    // The place of the cell holding the position among its row's cells
    // (from 0); -1 when the position is in no table.
    int cellColumn(int pos) const;
    // The cells of the row holding the position; 0 when it is in no table.
    int rowCells(int pos) const;
    // The content of the cell at that place in the row below the one
    // holding the position (its last cell when the row is shorter); below
    // a table's last row a row with its formatting is appended first. None
    // when the position is in no table.
    std::optional<Range> cellBelow(int pos, int column);
    // Adds `count` empty rows with the formatting of the row holding the
    // position below it; an error when the position is in no table.
    void insertRowsBelow(int pos, int count);

    // The whole blocks that hold the range: its paragraph when it lies in
    // one, else the blocks from the one holding its start to the one
    // holding its end under their nearest common container.
    Blocks copyBlocks(Range range) const;
    // Puts copies of the blocks after the block at the same level that
    // holds the position (before it when the position is its very start);
    // false when the position lies in no such level.
    bool pasteBlocks(const Blocks& blocks, int pos);

    // The package's part names in order and a part's bytes as they would
    // be written (the body as edited).
    QStringList partNames() const;
    QByteArray partBytes(const QString& name) const;

private:
    TextDocument();
    struct Impl;
    std::unique_ptr<Impl> d;
    TextFormat m_format = TextFormat::Docx;
};

} // namespace office
