/*
 * Builds a QTextDocument paragraph by paragraph and tidies it afterwards. Both append functions go
 * through beginParagraph, which takes over an unused empty last block or adds a new one and marks
 * it in the block's user state; isBlankDocument reads the same mark. The trimming functions work
 * backwards from the last block and stop at a table. The functions that walk the fragments change
 * formats and leave the text alone. Trimming and reformatting are grouped in an edit block, so
 * each call undoes as one step.
 */
#include "RichDocument.h"

#include <algorithm>

#include "Charsets.h"
#include "DocumentPictures.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

namespace richtext {

namespace {

// Covers control characters, the space and the separator of a soft line break; a no-break space is
// above ' ' and stays.
bool isTrimmed(QChar c)
{
    return c.unicode() <= ' ' || c == QChar::LineSeparator;
}

bool inTable(const QTextBlock &b)
{
    QTextCursor c(b);
    return c.currentTable() != nullptr;
}

} // namespace

bool isBlankDocument(const QTextDocument *doc)
{
    // A block's length counts its separator, so an empty block has length 1.
    const QTextBlock first = doc->firstBlock();
    return doc->blockCount() == 1 && first.length() <= 1 && first.userState() != kParagraphItemState;
}

QTextCursor beginParagraph(QTextDocument *doc, const QTextBlockFormat &block, const QTextCharFormat &mark)
{
    QTextCursor c(doc);
    c.movePosition(QTextCursor::End);
    const QTextBlock last = doc->lastBlock();
    // The empty block Qt keeps after a table is no item: it takes the paragraph.
    const bool reuse = last.length() <= 1 && last.userState() != kParagraphItemState;
    if (reuse) {
        c.setBlockFormat(block);
        c.setBlockCharFormat(mark);
    } else {
        c.insertBlock(block, mark);
    }
    // After either branch the cursor stands in the new paragraph's block. Without the mark, the
    // next call would take an empty paragraph for an unused block and overwrite it.
    c.block().setUserState(kParagraphItemState);
    return c;
}

void appendParagraph(QTextDocument *doc, const QString &text, const QTextCharFormat &format,
                     const QTextBlockFormat &block)
{
    QTextCursor c = beginParagraph(doc, block, format);
    if (!text.isEmpty())
        c.insertText(text, format);
}

bool appendPictureParagraph(QTextDocument *doc, const QByteArray &bytes)
{
    // The picture is added before a paragraph is begun, so refused bytes leave no empty paragraph
    // behind.
    QSizeF size;
    const QString name = addDocumentPicture(doc, bytes, &size);
    if (name.isEmpty())
        return false;
    QTextCursor c = beginParagraph(doc);
    c.insertImage(pictureCharFormat(name, size));
    return true;
}

void centerPictures(QTextDocument *doc)
{
    // Most documents hold no picture: their formats tell without a walk over
    // every fragment.
    const QList<QTextFormat> formats = doc->allFormats();
    if (std::none_of(formats.cbegin(), formats.cend(), [](const QTextFormat &f) {
            return f.isImageFormat() && f.toCharFormat().verticalAlignment() != QTextCharFormat::AlignMiddle;
        }))
        return;
    QTextCursor c(doc);
    c.beginEditBlock();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.charFormat().isImageFormat())
                continue;
            if (f.charFormat().verticalAlignment() == QTextCharFormat::AlignMiddle)
                continue;
            c.setPosition(f.position());
            c.setPosition(f.position() + f.length(), QTextCursor::KeepAnchor);
            // Only the alignment is set here, so the merge keeps the picture's name and size.
            QTextCharFormat m;
            m.setVerticalAlignment(QTextCharFormat::AlignMiddle);
            c.mergeCharFormat(m);
        }
    }
    c.endEditBlock();
}

void trimTail(QTextDocument *doc)
{
    QTextCursor c(doc);
    c.beginEditBlock();
    for (;;) {
        const QTextBlock b = doc->lastBlock();
        const QString t = b.text();
        // For "ab" followed by a space and a soft break, the size is 4 and n stops at 2: the last
        // two characters go, and the loop ends because text is left.
        qsizetype n = t.size();
        while (n > 0 && isTrimmed(t[n - 1]))
            --n;
        if (n < t.size()) {
            c.setPosition(b.position() + int(n));
            c.setPosition(b.position() + int(t.size()), QTextCursor::KeepAnchor);
            c.removeSelectedText();
        }
        if (n > 0)
            break; // text left, or a picture or object (U+FFFC is no blank)
        const QTextBlock prev = b.previous();
        if (!prev.isValid() || inTable(prev) || inTable(b))
            break; // the first item, or a table before it
        // Selects just the separator between the two blocks. Removing it joins them, and the next
        // round looks at the paragraph before.
        c.setPosition(prev.position() + prev.length() - 1);
        c.setPosition(b.position(), QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }
    c.endEditBlock();
}

void trimTrailingBreaks(QTextDocument *doc)
{
    QTextCursor c(doc);
    c.beginEditBlock();
    for (;;) {
        const QTextBlock b = doc->lastBlock();
        const QTextBlock prev = b.previous();
        // Only an empty last block goes: unlike in trimTail, a paragraph of spaces ends the loop.
        if (b.length() > 1 || !prev.isValid())
            break;
        if (inTable(prev) || inTable(b))
            break;
        c.setPosition(prev.position() + prev.length() - 1);
        c.setPosition(b.position(), QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }
    c.endEditBlock();
}

bool isSymbolRun(const QTextCharFormat &format)
{
    if (format.boolProperty(kSymbolRunProperty))
        return true;
    // Only the first family counts; a Symbol font further down the list is a fallback.
    const QStringList fam = format.fontFamilies().toStringList();
    return !fam.isEmpty() && isSymbolFontName(fam.first());
}

void applyFontExceptSymbol(QTextDocument *doc, const QString &family, double pointSize)
{
    QTextCharFormat m;
    m.setFontFamilies(QStringList{family});
    m.setFontPointSize(pointSize);
    QTextCursor c(doc);
    c.beginEditBlock();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (isSymbolRun(f.charFormat()))
                continue;
            c.setPosition(f.position());
            c.setPosition(f.position() + f.length(), QTextCursor::KeepAnchor);
            c.mergeCharFormat(m);
        }
        // An empty paragraph has no fragments for the loop above, so its font is set through the
        // block's character format. The last block's own is left as it was.
        if (b != doc->lastBlock() && !isSymbolRun(b.charFormat())) {
            QTextCursor bc(b);
            bc.mergeBlockCharFormat(m);
        }
    }
    c.endEditBlock();
}

} // namespace richtext
