/*
 * Turns a QTextDocument into RTF bytes, and a single encoded picture into a bare RTF picture
 * group. The body is written first and the header after it, because writing the body can still add
 * fonts and colours to the two tables that the header lists. Frames, tables and cells call each
 * other recursively, passing down a depth that counts the tables around the current text. Text,
 * links and pictures inside a paragraph become nested groups, so that their formatting ends with
 * them. Both entry points build their pictures through the same function.
 */
#include "RtfWriter.h"

#include "Charsets.h"
#include "DocumentPictures.h"
#include "Metafile.h"
#include "Pictures.h"
#include "RichDocument.h"
#include "RtfModel.h"
#include "platform/os/Cp1251.h"

#include <QBuffer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QtEndian>

namespace richtext {

namespace {

int twips(double px)
{
    // Clamping comes before rounding, so that a huge length still fits an int. Negative lengths
    // pass through, as a hanging first line needs them.
    return qRound(qBound(-1e8, px * kTwipsPerPx, 1e8));
}

// The font index and the text encoding are both chosen from this result, so they agree for a run.
// The symbol property wins over whatever family the format names.
QString familyOf(const QTextCharFormat &f, const QTextDocument *doc)
{
    if (f.boolProperty(kSymbolRunProperty))
        return QStringLiteral("Symbol");
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty())
        return families.first();
    return doc->defaultFont().family();
}

double sizeOf(const QTextCharFormat &f, const QTextDocument *doc)
{
    if (f.hasProperty(QTextFormat::FontPointSize) && f.fontPointSize() > 0)
        return f.fontPointSize();
    // pointSizeF() is -1 for a font sized in pixels, hence the last fallback of 12 points.
    const QFont d = doc->defaultFont();
    return d.pointSizeF() > 0 ? d.pointSizeF() : 12.0;
}

void appendHex(QByteArray &out, QByteArrayView data)
{
    static const char digits[] = "0123456789abcdef";
    // Two digits for each byte, plus two characters of line break for every 64 bytes, which is
    // size / 32; the 4 covers the rounding.
    out.reserve(out.size() + data.size() * 2 + data.size() / 32 + 4);
    for (qsizetype i = 0; i < data.size(); ++i) {
        // The break also comes before the very first byte. Without it the hex digits would run
        // into the number of the control word in front and be read as part of it.
        if (i % 64 == 0)
            out += "\r\n";
        // Through a signed char, bytes from 0x80 up would give a negative index into the digits.
        const auto b = static_cast<unsigned char>(data[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
}

QByteArray pngOf(const QImage &image)
{
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "PNG");
    return png;
}

// \picw and \pich describe the picture itself, in pixels for bitmaps and in hundredths of a
// millimetre for metafiles, while \picwgoal and \pichgoal give the size shown, in twips. PNG, JPEG
// and metafile data is passed on without recoding; a format with no branch of its own is encoded
// as PNG from the decoded image.
QByteArray pictGroup(const PictureSource &source, const QImage &image, QSizeF shownPx)
{
    PictureFormat format = source.format;
    QByteArray data = source.data;
    QByteArray out = "{\\pict";
    QSize pic; // \picw, \pich
    switch (format) {
    case PictureFormat::Png:
        out += "\\pngblip";
        pic = image.size();
        break;
    case PictureFormat::Jpeg:
        out += "\\jpegblip";
        pic = image.size();
        break;
    case PictureFormat::Emf: {
        out += "\\emfblip";
        // HIMETRIC: the frame rectangle of the header.
        const QSizeF px = metafileNaturalSize(data);
        // 96 pixels make an inch, or 2540 hundredths of a millimetre, so 192 px gives 5080. The
        // bound of a million pixels keeps the product within int.
        pic = (px.boundedTo(QSizeF(1e6, 1e6)) * 2540.0 / 96).toSize();
        break;
    }
    case PictureFormat::Wmf: {
        out += "\\wmetafile8";
        // Measured before the 22 header bytes are cut off below, since a bare metafile need not
        // carry its size.
        QSizeF px = metafileNaturalSize(data);
        if (data.startsWith("\xD7\xCD\xC6\x9A") && data.size() > 22)
            data = data.mid(22); // rich text holds the bare metafile
        // The extent stored with the source wins, then the natural size, then the size shown.
        pic = source.metafileExtent.isValid() && !source.metafileExtent.isEmpty()
                  ? source.metafileExtent
                  : ((px.isEmpty() ? shownPx : px).boundedTo(QSizeF(1e6, 1e6)) * 2540.0 / 96).toSize();
        break;
    }
    case PictureFormat::Bmp:
        // Rich text holds the bare DIB, whose bits must follow its colour
        // table; a file with a gap before them goes as PNG.
        if (data.size() > 14 && dibToBmp(QByteArrayView(data).sliced(14)).mid(10, 4) == data.mid(10, 4)) {
            // The file header takes 14 bytes, and the four bytes at offset 10 say where the bits
            // start. They are compared with a header rebuilt from the DIB alone; only when both
            // agree can the header be dropped without losing the position of the bits.
            data = data.mid(14);
            format = PictureFormat::Dib;
        }
        [[fallthrough]];
    case PictureFormat::Dib:
        // The switch was decided on the original format, so this test sorts what falls in from the
        // BMP case: a file cut down to its DIB is written here, one that kept its header goes on
        // to the PNG branch.
        if (format == PictureFormat::Dib) {
            out += "\\dibitmap0";
            pic = image.size();
            break;
        }
        [[fallthrough]];
    default:
        out += "\\pngblip";
        data = pngOf(image);
        pic = image.size();
        break;
    }
    // A size counts as empty as soon as one side is zero or less; the pixel size then replaces
    // both sides.
    if (shownPx.isEmpty())
        shownPx = image.size();
    shownPx = shownPx.boundedTo(QSizeF(1e6, 1e6));
    out += "\\picw" + QByteArray::number(pic.width()) + "\\pich" + QByteArray::number(pic.height());
    out += "\\picwgoal" + QByteArray::number(twips(shownPx.width()));
    out += "\\pichgoal" + QByteArray::number(twips(shownPx.height()));
    appendHex(out, data);
    out += "}";
    return out;
}

// Holds the font and colour tables for one document. Entries are only appended, so an index
// already written into the body stays right.
class Writer
{
public:
    Writer(const QTextDocument *doc, const RtfWriteOptions &options) : m_doc(doc), m_opt(options) {}

    QByteArray run()
    {
        // Must come first: it puts the default font at index 0, which \deff0 in the header refers
        // to.
        collect();
        QByteArray body;
        // Cell borders and shading are not visited by collect(), so their colours enter the table
        // only during this call. The colour table can therefore not be written before it.
        writeFrame(body, m_doc->rootFrame(), 0);
        QByteArray out = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl";
        for (int i = 0; i < m_fonts.size(); ++i) {
            const QString &family = m_fonts[i];
            // 204 is the Windows Russian charset, in keeping with code page 1251; 2 is the symbol
            // charset.
            const int charset = isSymbolCharsetFontName(family) ? 2 : 204;
            out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset" + QByteArray::number(charset) + ' ';
            appendText(out, family, 1251, false);
            out += ";}";
        }
        // The lone semicolon makes entry 0 the automatic colour, which is why colorIndex() counts
        // from 1.
        out += "}{\\colortbl;";
        for (const QColor &c : m_colors)
            out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue"
                   + QByteArray::number(c.blue()) + ';';
        out += "}\\uc1\r\n";
        out += body;
        out += "}";
        return out;
    }

private:
    // Adds an unknown family at the end, so the call may change the table even while the body is
    // being written.
    int fontIndex(const QString &family)
    {
        int i = int(m_fonts.indexOf(family));
        if (i < 0) {
            m_fonts << family;
            i = int(m_fonts.size()) - 1;
        }
        return i;
    }
    int colorIndex(const QColor &c)
    {
        const QColor opaque = c.toRgb();
        // rgb() leaves alpha out, so colours that differ only in transparency share an entry. The
        // result is the position plus one: the first colour stored gets 1.
        for (int i = 0; i < m_colors.size(); ++i)
            if (m_colors[i].rgb() == opaque.rgb())
                return i + 1;
        m_colors << opaque;
        return int(m_colors.size());
    }

    // Walks the blocks of the whole document, those in table cells included, and registers the
    // fonts and colours of blocks and fragments.
    void collect()
    {
        fontIndex(m_doc->defaultFont().family());
        for (QTextBlock b = m_doc->begin(); b.isValid(); b = b.next()) {
            fontIndex(familyOf(b.charFormat(), m_doc));
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                fontIndex(familyOf(f, m_doc));
                if (f.hasProperty(QTextFormat::ForegroundBrush))
                    colorIndex(f.foreground().color());
                if (f.hasProperty(QTextFormat::BackgroundBrush))
                    colorIndex(f.background().color());
            }
        }
    }

    // Writes only what is switched on, so the caller must have written \plain just before;
    // otherwise bold or italic from earlier text would stay. The caller also adds the space that
    // ends the last control word.
    QByteArray charProps(const QTextCharFormat &f)
    {
        QByteArray out = "\\f" + QByteArray::number(fontIndex(familyOf(f, m_doc)));
        // \fs counts half points: 10.5 pt becomes \fs21.
        out += "\\fs" + QByteArray::number(qRound(sizeOf(f, m_doc) * 2));
        if (f.fontWeight() >= QFont::DemiBold)
            out += "\\b";
        if (f.fontItalic())
            out += "\\i";
        if (f.fontStrikeOut())
            out += "\\strike";
        switch (f.underlineStyle()) {
        case QTextCharFormat::NoUnderline: break;
        case QTextCharFormat::DotLine: out += "\\uld"; break;
        case QTextCharFormat::DashUnderline: out += "\\uldash"; break;
        case QTextCharFormat::WaveUnderline: out += "\\ulwave"; break;
        // Underline styles without a case of their own, such as dash-dot, become a plain
        // underline.
        default: out += "\\ul"; break;
        }
        if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
            out += "\\super";
        else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
            out += "\\sub";
        if (f.fontCapitalization() == QFont::AllUppercase)
            out += "\\caps";
        else if (f.fontCapitalization() == QFont::SmallCaps)
            out += "\\scaps";
        if (f.hasProperty(QTextFormat::ForegroundBrush))
            out += "\\cf" + QByteArray::number(colorIndex(f.foreground().color()));
        // A brush with style NoBrush still carries a colour, black by default, which would
        // otherwise appear as a highlight.
        if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
            out += "\\highlight" + QByteArray::number(colorIndex(f.background().color()));
        return out;
    }

    // codePage 1251 for text, kCodePageSymbol for Symbol font runs.
    static void appendText(QByteArray &out, const QString &text, int codePage, bool pictureFont)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            const char16_t u = c.unicode();
            if (u == '\\' || u == '{' || u == '}') {
                out += '\\';
                out += char(u);
                continue;
            }
            // In a Symbol run an ASCII character may stand as itself only if its Symbol code is
            // the same number; otherwise it goes on to the byte lookup below.
            if (u >= 0x20 && u < 0x7F && !(codePage == kCodePageSymbol && unicodeToSymbol(c) != u)) {
                out += char(u);
                continue;
            }
            switch (u) {
            // The space after \tab and \line ends the control word and is not text. \~, \- and \_
            // are control symbols and need none.
            case '\t': out += "\\tab "; continue;
            case 0x2028: out += "\\line "; continue;
            case 0x00A0: out += "\\~"; continue;
            case 0x00AD: out += "\\-"; continue;
            case 0x2011: out += "\\_"; continue;
            default: break;
            }
            // Other control characters are dropped.
            if (u < 0x20)
                continue;
            // In fonts with the symbol charset, the private range U+F000 to U+F0FF mirrors the
            // font's byte codes: U+F0B7 becomes \'b7.
            int byte = -1;
            if (codePage == kCodePageSymbol)
                byte = unicodeToSymbol(c);
            else if (pictureFont && u >= 0xF000 && u <= 0xF0FF)
                byte = u - 0xF000;
            else
                byte = os::charToCp1251(c);
            if (byte >= 0x20) {
                static const char digits[] = "0123456789abcdef";
                out += "\\'";
                out += digits[byte >> 4];
                out += digits[byte & 15];
                continue;
            }
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }

    QByteArray paraProps(const QTextBlockFormat &f, int depth)
    {
        // \pard and \plain clear the paragraph and character settings of the paragraph before, so
        // the code below needs to write only what differs from the defaults.
        QByteArray out = "\\pard\\plain";
        if (depth > 0) {
            out += "\\intbl";
            // \intbl alone means level 1; deeper levels must be named.
            if (depth > 1)
                out += "\\itap" + QByteArray::number(depth);
        }
        const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
        if (a & Qt::AlignHCenter)
            out += "\\qc";
        else if (a & Qt::AlignRight)
            out += "\\qr";
        else if (a & Qt::AlignJustify)
            out += "\\qj";
        else
            out += "\\ql";
        // RTF has a single left indent, so the margin and the indent levels are added up: margin
        // 10, indent 2 and an indent width of 40 give 90 px.
        if (f.leftMargin() != 0 || f.indent() != 0)
            out += "\\li" + QByteArray::number(twips(f.leftMargin() + f.indent() * m_doc->indentWidth()));
        if (f.rightMargin() != 0)
            out += "\\ri" + QByteArray::number(twips(f.rightMargin()));
        if (f.textIndent() != 0)
            out += "\\fi" + QByteArray::number(twips(f.textIndent()));
        if (f.topMargin() != 0)
            out += "\\sb" + QByteArray::number(twips(f.topMargin()));
        if (f.bottomMargin() != 0)
            out += "\\sa" + QByteArray::number(twips(f.bottomMargin()));
        // The sign of \sl carries the meaning: positive is a minimum height, negative an exact
        // one. With \slmult1 it is a multiple where 240 is single spacing, so 150 percent gives
        // 360.
        switch (f.lineHeightType()) {
        case QTextBlockFormat::MinimumHeight:
            out += "\\sl" + QByteArray::number(twips(f.lineHeight())) + "\\slmult0";
            break;
        case QTextBlockFormat::FixedHeight:
            out += "\\sl-" + QByteArray::number(twips(f.lineHeight())) + "\\slmult0";
            break;
        case QTextBlockFormat::ProportionalHeight:
            if (qRound(f.lineHeight()) != 100)
                out += "\\sl" + QByteArray::number(qRound(f.lineHeight() * 240 / 100)) + "\\slmult1";
            break;
        default:
            break;
        }
        // The kind of a tab must stand before its \tx; a left tab has no word for it.
        for (const QTextOption::Tab &t : f.tabPositions()) {
            switch (t.type) {
            case QTextOption::RightTab: out += "\\tqr"; break;
            case QTextOption::CenterTab: out += "\\tqc"; break;
            case QTextOption::DelimiterTab: out += "\\tqdec"; break;
            default: break;
            }
            out += "\\tx" + QByteArray::number(twips(t.position));
        }
        if (f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
            out += "\\pagebb";
        return out;
    }

    // Each fragment gets a group of its own, so its formatting ends at the closing brace and the
    // paragraph's settings are back in force.
    void writeFragmentText(QByteArray &out, const QTextFragment &frag)
    {
        const QTextCharFormat f = frag.charFormat();
        const QString family = familyOf(f, m_doc);
        const bool symbol = isSymbolFontName(family);
        const QString text = frag.text();
        out += "{\\plain";
        out += charProps(f);
        // Ends the last control word. Text starting with a digit would otherwise extend its
        // number, turning \fs24 and "5" into \fs245.
        out += ' ';
        // Pictures and objects stand in the text as U+FFFC, one per character.
        if (f.isImageFormat()) {
            // Equal neighbouring pictures can share one fragment, so the picture is written once
            // for each character.
            for (qsizetype i = 0; i < text.size(); ++i)
                writeImage(out, f.toImageFormat());
        } else if (f.objectType() >= QTextFormat::UserObject || text == QString(QChar::ObjectReplacementCharacter)) {
            // The callback's result goes out as it is, so it has to be finished RTF with balanced
            // braces. Without a callback the object leaves only an empty group.
            if (m_opt.objectWriter)
                out += m_opt.objectWriter(f);
        } else {
            QString clean = text;
            clean.remove(QChar::ObjectReplacementCharacter);
            appendText(out, clean, symbol ? kCodePageSymbol : 1251, isSymbolCharsetFontName(family));
        }
        out += '}';
    }

    // Uses the stored source bytes together with the decoded image, and looks in the document's
    // resources when no decoded image is found.
    void writeImage(QByteArray &out, const QTextImageFormat &f)
    {
        const QString name = f.name();
        const PictureSource source = documentPictureSource(m_doc, name);
        QImage image = documentPictureImage(m_doc, name);
        if (image.isNull()) {
            const QVariant v = m_doc->resource(QTextDocument::ImageResource, QUrl(name));
            image = v.value<QImage>();
        }
        // Either one is enough to go on: a metafile that could not be drawn can still be written
        // from its bytes.
        if (image.isNull() && source.data.isEmpty())
            return;
        // A missing side follows from the picture's proportions: 200 x 100 pixels shown 50 wide
        // become 25 high. With both sides missing, the pixel size is used.
        QSizeF shown(f.width(), f.height());
        if (shown.width() <= 0 && shown.height() <= 0)
            shown = image.size();
        else if (shown.width() <= 0)
            shown.setWidth(image.height() > 0 ? shown.height() * image.width() / image.height() : 0);
        else if (shown.height() <= 0)
            shown.setHeight(image.width() > 0 ? shown.width() * image.height() / image.width() : 0);
        out += pictGroup(source, image, shown);
    }

    // The caller chooses the closing mark: a paragraph end, or a cell end for the last block of a
    // cell.
    void writeBlock(QByteArray &out, const QTextBlock &block, int depth, const char *end)
    {
        out += paraProps(block.blockFormat(), depth);
        // The block's own character format applies to the closing mark, and so also gives an empty
        // paragraph its font and size.
        QTextCharFormat mark = block.charFormat();
        // A cell keeps its own format (shading, borders) on its first block.
        if (mark.objectType() == QTextFormat::TableCellObject)
            mark.clearProperty(QTextFormat::BackgroundBrush);
        out += charProps(mark);
        out += ' ';
        QString openLink;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QTextCharFormat f = frag.charFormat();
            const QString href = f.isAnchor() ? f.anchorHref() : QString();
            // Neighbouring fragments with the same target share one field, so a link with a bold
            // word in it stays a single link.
            if (href != openLink) {
                if (!openLink.isEmpty())
                    out += "}}";
                if (!href.isEmpty()) {
                    out += "{\\field{\\*\\fldinst{HYPERLINK \"";
                    QString escaped = href;
                    // A quote would end the quoted HYPERLINK argument early.
                    escaped.replace(QLatin1Char('"'), QLatin1String("%22"));
                    appendText(out, escaped, 1251, false);
                    // Two groups stay open here, the field and its result; the "}}" written when
                    // the link changes or the block ends closes them.
                    out += "\"}}{\\fldrslt";
                }
                openLink = href;
            }
            writeFragmentText(out, frag);
        }
        // A link is closed before the paragraph mark, so no field spans two paragraphs; the next
        // block opens it anew.
        if (!openLink.isEmpty())
            out += "}}";
        out += end;
    }

    // The rows' \trowd..\cellx part.
    QByteArray rowDef(QTextTable *table, int row)
    {
        const QTextTableFormat tf = table->format();
        const int columns = table->columns();
        const QList<QTextLength> constraints = tf.columnWidthConstraints();
        const bool pctTable = tf.width().type() == QTextLength::PercentageLength;
        const double tablePct = pctTable ? tf.width().rawValue() : 100.0;
        // A table without a percentage width is laid out over the full page width. Percentages of
        // columns are taken from this value.
        const int tableTwips = int(m_opt.pageWidthTwips * tablePct / 100.0);
        // Column widths in twips.
        std::vector<int> widths(columns, 0);
        int fixed = 0, variable = 0;
        for (int c = 0; c < columns; ++c) {
            const QTextLength l = c < constraints.size() ? constraints[c] : QTextLength();
            if (l.type() == QTextLength::FixedLength) {
                widths[c] = twips(l.rawValue());
                fixed += widths[c];
            } else if (l.type() == QTextLength::PercentageLength) {
                widths[c] = int(tableTwips * l.rawValue() / 100.0);
                fixed += widths[c];
            } else {
                ++variable;
            }
        }
        // Zero marks a column still without a width. With 4500 twips and one column of 40 percent
        // (1800), two open columns get 1350 each. The minimum of 360 holds even when the other
        // columns have used up the width, and the row then grows wider than the table width.
        if (variable > 0) {
            const int share = std::max(360, (tableTwips - fixed) / variable);
            for (int c = 0; c < columns; ++c)
                if (widths[c] == 0)
                    widths[c] = share;
        }
        const QTextTableCell first = table->cellAt(row, 0);
        const QTextTableCellFormat ff = first.format().toTableCellFormat();
        // The gap is set for the row as a whole, so the first cell's left padding stands for all
        // its cells.
        const int gap = twips(ff.hasProperty(QTextFormat::TableCellLeftPadding) ? ff.leftPadding() : tf.cellPadding());
        const int left = twips(tf.leftMargin());
        QByteArray out = "\\trowd\\trgaph" + QByteArray::number(gap) + "\\trleft" + QByteArray::number(left);
        const Qt::Alignment a = tf.alignment() & Qt::AlignHorizontal_Mask;
        if (a & Qt::AlignHCenter)
            out += "\\trqc";
        else if (a & Qt::AlignRight)
            out += "\\trqr";
        if (row < tf.headerRowCount())
            out += "\\trhdr";
        // Width type 2 counts in fiftieths of a percent: a 50 percent table gives 2500.
        if (pctTable)
            out += "\\trftsWidth2\\trwWidth" + QByteArray::number(qRound(tablePct * 50));
        const bool tableBorder = tf.border() > 0;
        // \cellx gives the right edge of a cell, not its width, so the widths are summed up from
        // the left margin: 1800, 1350 and 1350 from 0 give 1800, 3150 and 4500.
        int x = left;
        for (int c = 0; c < columns;) {
            const QTextTableCell cell = table->cellAt(row, c);
            const int span = std::max(1, cell.columnSpan());
            const QTextTableCellFormat cf = cell.format().toTableCellFormat();
            // For a position covered by a cell from a row above, cellAt() returns that cell, whose
            // row() is the row where it starts. Cells merged sideways instead become one wide cell
            // with a single \cellx.
            if (cell.row() != row)
                out += "\\clvmrg";
            else if (cell.rowSpan() > 1)
                out += "\\clvmgf";
            if (cf.verticalAlignment() == QTextCharFormat::AlignMiddle)
                out += "\\clvertalc";
            else if (cf.verticalAlignment() == QTextCharFormat::AlignBottom)
                out += "\\clvertalb";
            // A border set on the cell wins over the table's, and a cell width of 0 removes that
            // side even if the table has a border. The width is at least 1 twip, so a thin line
            // does not round away.
            auto border = [&](const char *side, double width, const QBrush &brush, bool has) {
                if (!has && !tableBorder)
                    return;
                const double w = has ? width : tf.border();
                if (w <= 0)
                    return;
                out += "\\clbrdr";
                out += side;
                out += "\\brdrs\\brdrw" + QByteArray::number(std::max(1, twips(w)));
                const QColor col = has && brush.style() != Qt::NoBrush ? brush.color() : QColor(Qt::black);
                out += "\\brdrcf" + QByteArray::number(colorIndex(col));
            };
            border("t", cf.topBorder(), cf.topBorderBrush(), cf.hasProperty(QTextFormat::TableCellTopBorder));
            border("l", cf.leftBorder(), cf.leftBorderBrush(), cf.hasProperty(QTextFormat::TableCellLeftBorder));
            border("b", cf.bottomBorder(), cf.bottomBorderBrush(), cf.hasProperty(QTextFormat::TableCellBottomBorder));
            border("r", cf.rightBorder(), cf.rightBorderBrush(), cf.hasProperty(QTextFormat::TableCellRightBorder));
            if (cf.hasProperty(QTextFormat::BackgroundBrush) && cf.background().style() != Qt::NoBrush)
                out += "\\clcbpat" + QByteArray::number(colorIndex(cf.background().color()));
            int w = 0;
            for (int k = c; k < c + span && k < columns; ++k)
                w += widths[k];
            // The same unit as the table width, as a share of the table: 1800 of 4500 twips gives
            // 2000, or 40 percent.
            if (pctTable && tableTwips > 0)
                out += "\\clftsWidth2\\clwWidth" + QByteArray::number(qRound(5000.0 * w / tableTwips));
            x += w;
            out += "\\cellx" + QByteArray::number(x);
            c += span;
        }
        return out;
    }

    // Depth is the level of this table, 1 for an outermost one. An outer row has its definition
    // before the cells, a nested row after them. The loop must step through the columns exactly as
    // rowDef() does, so that each \cellx has one cell mark.
    void writeTable(QByteArray &out, QTextTable *table, int depth)
    {
        const int rows = table->rows();
        const int columns = table->columns();
        for (int r = 0; r < rows; ++r) {
            const QByteArray def = rowDef(table, r);
            if (depth == 1)
                out += def + "\r\n";
            for (int c = 0; c < columns;) {
                const QTextTableCell cell = table->cellAt(r, c);
                const int span = std::max(1, cell.columnSpan());
                const char *endMark = depth == 1 ? "\\cell\r\n" : "\\nestcell\r\n";
                if (cell.row() != r) {
                    // A position covered from above still needs an empty cell, or the cells after
                    // it would move one column to the left.
                    out += paraProps(QTextBlockFormat(), depth) + ' ' + endMark;
                } else {
                    writeCell(out, cell, depth, endMark);
                }
                c += span;
            }
            if (depth == 1)
                out += "\\row\r\n";
            else
                out += "{\\*\\nesttableprops" + def + "\\nestrow}{\\nonesttables\\par}\r\n";
        }
    }

    void writeCell(QByteArray &out, const QTextTableCell &cell, int depth, const char *endMark)
    {
        // The cell's blocks and nested tables; the last block ends the cell.
        QTextFrame::iterator it = cell.begin();
        // Gathered first, so that the loop can tell the last item, whose closing mark is
        // different.
        std::vector<std::pair<QTextBlock, QTextFrame *>> items;
        for (; !it.atEnd(); ++it) {
            if (QTextFrame *f = it.currentFrame())
                items.emplace_back(QTextBlock(), f);
            else if (it.currentBlock().isValid())
                items.emplace_back(it.currentBlock(), nullptr);
        }
        for (size_t i = 0; i < items.size(); ++i) {
            const bool last = i + 1 == items.size();
            if (items[i].second) {
                writeFrameItem(out, items[i].second, depth);
            } else {
                writeBlock(out, items[i].first, depth, last ? endMark : "\\par\r\n");
            }
        }
        // A nested table or frame cannot carry the cell mark, so an empty paragraph is added for
        // it. An empty cell gets one as well.
        if (items.empty() || items.back().second)
            out += paraProps(QTextBlockFormat(), depth) + ' ' + endMark;
    }

    void writeFrameItem(QByteArray &out, QTextFrame *frame, int depth)
    {
        if (auto *table = qobject_cast<QTextTable *>(frame)) {
            // A table at level 13 or deeper is left out together with its content.
            if (depth + 1 <= 12)
                writeTable(out, table, depth + 1);
        } else {
            // Other frames don't raise the depth: their blocks join the surrounding text, and the
            // frame's own format is not written.
            writeFrame(out, frame, depth);
        }
    }

    void writeFrame(QByteArray &out, QTextFrame *frame, int depth)
    {
        std::vector<std::pair<QTextBlock, QTextFrame *>> items;
        for (QTextFrame::iterator it = frame->begin(); !it.atEnd(); ++it) {
            if (QTextFrame *f = it.currentFrame())
                items.emplace_back(QTextBlock(), f);
            else if (it.currentBlock().isValid())
                items.emplace_back(it.currentBlock(), nullptr);
        }
        // Only the document's own frame may drop its empty last block; in an inner frame such a
        // block is written.
        const bool root = frame == m_doc->rootFrame();
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].second) {
                writeFrameItem(out, items[i].second, depth);
                continue;
            }
            const QTextBlock &b = items[i].first;
            // The empty block that must follow a table at the end of the
            // document comes back by itself when read.
            const bool last = i + 1 == items.size();
            // length() counts the block's separator, so 1 means no text.
            if (root && last && b.length() <= 1 && i > 0 && items[i - 1].second)
                continue;
            // A document that is one empty block gets no paragraph at all, just the header.
            if (root && last && b.length() <= 1 && items.size() == 1)
                continue;
            writeBlock(out, b, depth, "\\par\r\n");
        }
    }

    // Not owned; it must outlive the writer.
    const QTextDocument *m_doc;
    RtfWriteOptions m_opt;
    // The position in the list is the number written after \f.
    QStringList m_fonts;
    QList<QColor> m_colors;
};

} // namespace

QByteArray writeRtf(const QTextDocument *doc, const RtfWriteOptions &options)
{
    if (!doc)
        return {};
    Writer w(doc, options);
    return w.run();
}

// Gives a single \pict group without the document header, for use inside other RTF. Bytes of an
// unknown format give an empty result.
QByteArray pictureToRtf(const QByteArray &bytes, QSizeF sizePx)
{
    const PictureFormat format = detectPictureFormat(bytes);
    if (format == PictureFormat::Unknown)
        return {};
    QSizeF natural = pictureNaturalSize(bytes, format);
    // Metafiles are written from their bytes, so nothing is drawn here: the blank image only lends
    // its size.
    const QImage image = (format == PictureFormat::Wmf || format == PictureFormat::Emf)
                             ? QImage(metafileRenderSize(natural), QImage::Format_ARGB32)
                             : decodePicture(bytes, format);
    if (sizePx.isEmpty())
        sizePx = natural.isEmpty() ? QSizeF(image.size()) : natural;
    return pictGroup(PictureSource{format, bytes, {}}, image, sizePx);
}

} // namespace richtext
