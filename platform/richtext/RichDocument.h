#pragma once

// Operations on a document built item by item: paragraphs appended one after
// another, pictures, tidying of its end. A paragraph that was appended is
// marked, so that an appended empty line is an item of its own and the next
// paragraph does not take its place.

#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>

class QTextCursor;
class QTextDocument;

namespace richtext {

constexpr int kParagraphItemState = 0x5256;

// Marks characters that came from a run in the Symbol font, read as Unicode.
// They have no family of their own and are drawn in the document's default
// font, since "Symbol" may stand for a font without Greek letters; they are
// written back as Symbol font bytes.
constexpr int kSymbolRunProperty = QTextFormat::UserProperty + 8;
// A Symbol font run: marked so, or in a format whose family is "Symbol".
bool isSymbolRun(const QTextCharFormat &format);

// True for a document with no item at all (one unmarked empty block).
bool isBlankDocument(const QTextDocument *doc);
// A cursor at the end of the document where a new paragraph begins: the
// document's blank block, or a new block after the last one.
QTextCursor beginParagraph(QTextDocument *doc, const QTextBlockFormat &block = {},
                           const QTextCharFormat &mark = {});

void appendParagraph(QTextDocument *doc, const QString &text, const QTextCharFormat &format = {},
                     const QTextBlockFormat &block = {});
// A picture (any format of Pictures.h) in a paragraph of its own; false when
// the bytes are not a picture.
bool appendPictureParagraph(QTextDocument *doc, const QByteArray &bytes);

// Every picture gets its middle on the middle of its line.
void centerPictures(QTextDocument *doc);
// Removes blanks and line breaks at the end, deleting paragraphs left empty
// (never the first), up to the first picture, object or table.
void trimTail(QTextDocument *doc);
// Removes paragraph breaks at the end of the text one by one, stopping at a
// table.
void trimTrailingBreaks(QTextDocument *doc);
// Every character outside Symbol font runs gets the family and size; the
// formula signs of the Symbol font keep theirs.
void applyFontExceptSymbol(QTextDocument *doc, const QString &family, double pointSize);

} // namespace richtext
