/*
 * Helpers that load fixtures, read rich text into documents and take those documents apart for the
 * tests. The lookups return formats, tables, cell texts and pictures, while describe() turns a
 * whole document into lines of text, so that two documents can be compared as strings. It walks
 * the root frame and goes down into tables and the tables nested in their cells. render() paints a
 * document on white, which is what inkPixels() relies on to tell drawing from background.
 */
#include "RichTextTestUtil.h"

#include "platform/richtext/DocumentPictures.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RtfReader.h"

#include <QAbstractTextDocumentLayout>
#include <QCryptographicHash>
#include <QFile>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

namespace richtext::test {

// A file that cannot be opened gives an empty array and no test failure of its own, so the caller
// sees it only as empty data.
QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(RICHTEXT_FIXTURES "/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

std::unique_ptr<QTextDocument> readRtf(const QByteArray &rtf)
{
    auto doc = std::make_unique<QTextDocument>();
    appendRtf(doc.get(), rtf);
    return doc;
}

// At a child frame the iterator has no valid block, so a frame that is not a table adds nothing to
// the list. Blocks inside tables are not visited.
QStringList topBlocks(const QTextDocument *doc)
{
    QStringList out;
    for (auto it = doc->rootFrame()->begin(); !it.atEnd(); ++it) {
        if (qobject_cast<QTextTable *>(it.currentFrame()))
            out << QStringLiteral("[table]");
        else if (it.currentBlock().isValid())
            out << it.currentBlock().text();
    }
    return out;
}

QTextCharFormat formatOf(const QTextDocument *doc, const QString &needle)
{
    const QTextCursor c = doc->find(needle);
    if (c.isNull())
        return {};
    QTextCursor at(const_cast<QTextDocument *>(doc));
    // A cursor's charFormat() is that of the character before it, hence the + 1: for a match
    // starting at 5 the cursor stands at 6 and reads character 5. The const_cast only serves the
    // cursor's constructor; nothing is changed.
    at.setPosition(c.selectionStart() + 1);
    return at.charFormat();
}

QString familyOf(const QTextCharFormat &f)
{
    const QStringList fam = f.fontFamilies().toStringList();
    return fam.isEmpty() ? QString() : fam.first();
}

// Each table is listed before the tables nested in it. Frames of other kinds are searched too.
QList<QTextTable *> tablesOf(const QTextDocument *doc)
{
    QList<QTextTable *> out;
    std::function<void(QTextFrame *)> walk = [&](QTextFrame *f) {
        for (QTextFrame *child : f->childFrames()) {
            if (auto *t = qobject_cast<QTextTable *>(child))
                out << t;
            walk(child);
        }
    };
    walk(doc->rootFrame());
    return out;
}

// selectedText() marks paragraph breaks with U+2029, which becomes a newline here so that expected
// texts can be written plainly. For a merged cell every position it covers gives the same text.
QString cellText(QTextTable *table, int row, int col)
{
    const QTextTableCell cell = table->cellAt(row, col);
    QTextCursor c = cell.firstCursorPosition();
    c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return c.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

QList<QTextImageFormat> picturesOf(const QTextDocument *doc)
{
    QList<QTextImageFormat> out;
    // Neighbouring pictures with the same format share one fragment, one character each, so the
    // fragment's length is the number of pictures: the same picture twice in a row gives two
    // entries.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                for (int i = 0; i < it.fragment().length(); ++i)
                    out << it.fragment().charFormat().toImageFormat();
    return out;
}

namespace {

// Marks appear only for what is set, as in "Arial/12 b u". Colours go by hasProperty(), so an
// explicit white background differs from none.
QString describeChar(const QTextCharFormat &f)
{
    // A Symbol run read from rich text has no family of its own.
    QString s = QStringLiteral("%1/%2").arg(isSymbolRun(f) ? QStringLiteral("Symbol") : familyOf(f)).arg(f.fontPointSize());
    if (f.fontWeight() >= QFont::DemiBold)
        s += QLatin1String(" b");
    if (f.fontItalic())
        s += QLatin1String(" i");
    if (f.fontUnderline())
        s += QLatin1String(" u");
    if (f.fontStrikeOut())
        s += QLatin1String(" s");
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        s += QLatin1String(" sup");
    if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
        s += QLatin1String(" sub");
    if (f.hasProperty(QTextFormat::ForegroundBrush))
        s += QLatin1String(" fg") + f.foreground().color().name();
    if (f.hasProperty(QTextFormat::BackgroundBrush))
        s += QLatin1String(" bg") + f.background().color().name();
    if (f.isAnchor())
        s += QLatin1String(" href=") + f.anchorHref();
    return s;
}

QString describeBlock(const QTextDocument *doc, const QTextBlock &b)
{
    const QTextBlockFormat f = b.blockFormat();
    // Margins are in pixels, and 15 twips make a pixel at 96 dpi, so a left margin of 48 prints as
    // l720. Rounding hides tiny differences from conversion. Of the tab stops only the number is
    // shown, not their positions.
    QString s = QStringLiteral("P[a%1 l%2 r%3 fi%4 t%5 b%6 lh%7/%8 tabs%9]")
                    .arg(int(f.alignment() & Qt::AlignHorizontal_Mask))
                    .arg(qRound(f.leftMargin() * 15))
                    .arg(qRound(f.rightMargin() * 15))
                    .arg(qRound(f.textIndent() * 15))
                    .arg(qRound(f.topMargin() * 15))
                    .arg(qRound(f.bottomMargin() * 15))
                    .arg(f.lineHeightType())
                    .arg(qRound(f.lineHeight() * 15))
                    .arg(f.tabPositions().size());
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment frag = it.fragment();
        const QTextCharFormat cf = frag.charFormat();
        if (cf.isImageFormat()) {
            const QTextImageFormat img = cf.toImageFormat();
            const PictureSource src = documentPictureSource(doc, img.name());
            // The picture is identified by its format and a hash of its source bytes, not by its
            // resource name, so the same picture under another name still compares equal.
            s += QStringLiteral(" {img %1x%2 %3 %4}")
                     .arg(qRound(img.width()))
                     .arg(qRound(img.height()))
                     .arg(QLatin1String(pictureFormatName(src.format)))
                     .arg(QString::fromLatin1(QCryptographicHash::hash(src.data, QCryptographicHash::Md5).toHex().left(8)));
        } else {
            // Both values go into one arg() call, which replaces them in a single pass. Chained
            // calls would take a "%2" inside the document's text for a place marker.
            s += QStringLiteral(" {%1|%2}").arg(frag.text(), describeChar(cf));
        }
    }
    return s;
}

void describeFrame(const QTextDocument *doc, QTextFrame *frame, QString &out, int indent);

void describeTable(const QTextDocument *doc, QTextTable *t, QString &out, int indent)
{
    const QString pad(indent, QLatin1Char(' '));
    out += pad + QStringLiteral("TABLE %1x%2 widths").arg(t->rows()).arg(t->columns());
    // Prints the constraint type and its value, so a column of 50 percent shows as 2:50.
    for (const QTextLength &l : t->format().columnWidthConstraints())
        out += QStringLiteral(" %1:%2").arg(l.type()).arg(qRound(l.rawValue()));
    out += QLatin1Char('\n');
    for (int r = 0; r < t->rows(); ++r)
        for (int c = 0; c < t->columns(); ++c) {
            const QTextTableCell cell = t->cellAt(r, c);
            // cellAt() returns the same cell for every position it spans. Describing it only at
            // its own row and column keeps a cell spanning two columns from being listed twice.
            if (cell.row() != r || cell.column() != c)
                continue;
            const QTextTableCellFormat cf = cell.format().toTableCellFormat();
            out += pad + QStringLiteral(" CELL %1,%2 span %3x%4 bg%5 border%6\n")
                             .arg(r).arg(c).arg(cell.rowSpan()).arg(cell.columnSpan())
                             .arg(cf.hasProperty(QTextFormat::BackgroundBrush) ? cf.background().color().name() : QString())
                             .arg(qRound(cf.topBorder()));
            for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
                if (auto *nested = qobject_cast<QTextTable *>(it.currentFrame()))
                    describeTable(doc, nested, out, indent + 2);
                else if (it.currentBlock().isValid())
                    out += pad + QLatin1String("  ") + describeBlock(doc, it.currentBlock()) + QLatin1Char('\n');
            }
        }
}

void describeFrame(const QTextDocument *doc, QTextFrame *frame, QString &out, int indent)
{
    for (QTextFrame::iterator it = frame->begin(); !it.atEnd(); ++it) {
        if (auto *t = qobject_cast<QTextTable *>(it.currentFrame()))
            describeTable(doc, t, out, indent);
        else if (it.currentBlock().isValid())
            out += describeBlock(doc, it.currentBlock()) + QLatin1Char('\n');
    }
}

} // namespace

QString describe(const QTextDocument *doc)
{
    QString out;
    describeFrame(doc, doc->rootFrame(), out, 0);
    return out;
}

QImage render(const QTextDocument *doc, int width)
{
    // The layout width is set on a copy, so the caller's document keeps its own.
    std::unique_ptr<QTextDocument> copy(doc->clone());
    // clone() leaves the resources behind: carry the pictures over.
    for (const QTextImageFormat &f : picturesOf(doc)) {
        copy->addResource(QTextDocument::ImageResource, QUrl(f.name()),
                          doc->resource(QTextDocument::ImageResource, QUrl(f.name())));
    }
    copy->setTextWidth(width);
    // An image of zero height would be null and could not be painted on.
    const int height = qMax(1, qCeil(copy->size().height()));
    QImage img(width, height, QImage::Format_RGB32);
    // A new QImage has undefined contents, and inkPixels() counts whatever is not white.
    img.fill(Qt::white);
    QPainter p(&img);
    copy->drawContents(&p);
    p.end();
    return img;
}

// The comparison includes alpha, so a transparent pixel counts as ink; images from render() are
// opaque.
int inkPixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                ++n;
    return n;
}

} // namespace richtext::test
