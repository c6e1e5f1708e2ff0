/*
 * Checks the writer mainly by round trip: a document is written with writeRtf, read back with
 * readRtf, and both are compared through describe or through their pictures. Where other programs
 * depend on the exact form, the written bytes are searched directly for control words, code page
 * escapes and picture headers. The tests therefore lean on the reader, and a failure here may come
 * from either side.
 */
#include "RichTextTestUtil.h"
#include "platform/richtext/DocumentPictures.h"
#include "platform/richtext/Pictures.h"
#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"

#include <QBuffer>
#include <QDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace richtext;
using namespace richtext::test;

namespace {

// Writes and reads back in one step. A caller who also wants the bytes in between passes rtf; the
// returned document is independent of the original.
std::unique_ptr<QTextDocument> roundTrip(const QTextDocument *doc, QByteArray *rtf = nullptr)
{
    const QByteArray written = writeRtf(doc);
    if (rtf)
        *rtf = written;
    return readRtf(written);
}

// Family and point size are both set explicitly, so that the expected output does not hang on the
// default font of the machine.
QTextCharFormat font(const char *family, double size)
{
    QTextCharFormat f;
    f.setFontFamilies({QString::fromLatin1(family)});
    f.setFontPointSize(size);
    return f;
}

} // namespace

// Two separate promises: the second document describes the same as the first, and writing it gives
// identical bytes. The latter catches output that grows or changes a little with each save.
TEST(RtfWriter, EveryFixtureReadsBackTheSame)
{
    const QStringList names = QDir(QStringLiteral(RICHTEXT_FIXTURES)).entryList({QStringLiteral("*.rtf")});
    // Guards against a wrong fixture folder, with which the loop would check nothing.
    ASSERT_GE(names.size(), 9);
    for (const QString &name : names) {
        auto doc = readRtf(fixture(name.toLatin1().constData()));
        QByteArray rtf;
        auto again = roundTrip(doc.get(), &rtf);
        EXPECT_EQ(describe(again.get()).toStdString(), describe(doc.get()).toStdString()) << name.toStdString();
        // And once more: writing what was read back gives the same bytes.
        EXPECT_EQ(writeRtf(again.get()), rtf) << name.toStdString();
    }
}

// Builds through the Qt API what the fixtures may not contain: a foreign character, merged cells,
// a nested table and pictures with and without source bytes.
TEST(RtfWriter, DocumentBuiltInQtReadsBackTheSame)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    centred.setLineHeight(20, QTextBlockFormat::MinimumHeight);
    c.setBlockFormat(centred);
    QTextCharFormat bold = font("Times New Roman", 14);
    bold.setFontWeight(QFont::Bold);
    c.insertText(QStringLiteral("Задача "), bold);
    QTextCharFormat sym = font("Symbol", 10);
    c.insertText(QStringLiteral("α≤β"), sym);
    // Rich text stores font sizes in half points, so 11.5 is written as 23 and comes back exact.
    QTextCharFormat sup = font("Arial", 11.5);
    sup.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    sup.setForeground(QColor(0, 128, 0));
    sup.setBackground(QColor(255, 255, 0));
    c.insertText(QStringLiteral("2"), sup);
    QTextBlockFormat indented;
    // Whole pixels are whole multiples of 15 twips, so these lengths survive: 30 pixels become 450
    // twips, -10 become -150.
    indented.setLeftMargin(30);
    indented.setTextIndent(-10);
    indented.setTopMargin(4);
    indented.setBottomMargin(6);
    indented.setAlignment(Qt::AlignJustify);
    c.insertBlock(indented, font("Times New Roman", 12));
    QTextCharFormat link = font("Times New Roman", 12);
    link.setAnchor(true);
    link.setAnchorHref(QStringLiteral("http://example.org/a?b=c&d=е"));
    link.setFontUnderline(true);
    c.insertText(QStringLiteral("ссылка"), link);
    // Braces and the backslash are syntax and need escaping, the tab and U+2028 need control
    // words, and 中 lies outside the code page.
    c.insertText(QStringLiteral(" {x}\\y\t中\u2028end"), font("Times New Roman", 12));

    QTextTableFormat tf;
    tf.setBorder(0);
    tf.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 40), QTextLength(QTextLength::FixedLength, 100),
                                  QTextLength(QTextLength::FixedLength, 60)});
    // Copied from the outer format, so the inner table shares its missing border and differs in
    // its columns.
    QTextTableFormat innerFormat = tf;
    innerFormat.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 30), QTextLength(QTextLength::FixedLength, 50)});
    QTextTable *t = c.insertTable(3, 3, tf);
    t->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("1)"), font("Times New Roman", 12));
    t->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("wide"), font("Times New Roman", 12));
    t->cellAt(1, 0).firstCursorPosition().insertText(QStringLiteral("tall"), font("Times New Roman", 12));
    QTextCursor nested = t->cellAt(2, 2).firstCursorPosition();
    nested.insertText(QStringLiteral("before"), font("Times New Roman", 12));
    QTextTable *inner = nested.insertTable(1, 2, innerFormat);
    inner->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("inner"), font("Times New Roman", 12));
    // The first merge joins columns 1 and 2 of row 0, the second rows 1 and 2 of column 0. The
    // cells swallowed are empty, so the texts stay as inserted.
    t->mergeCells(0, 1, 1, 2);
    t->mergeCells(1, 0, 2, 1);
    // format() returns a copy, so the changed format has to be set on the cell again.
    QTextTableCellFormat shaded = t->cellAt(1, 1).format().toTableCellFormat();
    shaded.setBackground(QColor(200, 200, 200));
    t->cellAt(1, 1).setFormat(shaded);

    // insertTable left the cursor inside the table; without this move the pictures would land in a
    // cell.
    c.movePosition(QTextCursor::End);
    QSizeF size;
    const QString jpeg = addDocumentPicture(&doc, fixture("photo.jpg"), &size);
    ASSERT_FALSE(jpeg.isEmpty());
    c.insertImage(pictureCharFormat(jpeg, size));
    // Shown at 12 x 8 while holding 6 x 4 pixels, so a writer that confused the shown size with
    // the pixel size would be noticed.
    QImage red(6, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    c.insertImage(pictureCharFormat(addDocumentPicture(&doc, red), QSizeF(12, 8)));

    auto again = roundTrip(&doc);
    const QString before = describe(&doc);
    const QString after = describe(again.get());
    // The screen-made picture has no bytes of its own: it is written as PNG.
    const qsizetype cut = before.lastIndexOf(QLatin1String(" {img 12x8"));
    // Without this check a missing picture would give -1, and left(-1) returns the whole string.
    ASSERT_GT(cut, 0);
    EXPECT_EQ(after.left(cut).toStdString(), before.left(cut).toStdString());
    const auto pics = picturesOf(again.get());
    ASSERT_EQ(pics.size(), 2);
    EXPECT_EQ(documentPictureSource(again.get(), pics[0].name()).format, PictureFormat::Jpeg);
    EXPECT_EQ(documentPictureSource(again.get(), pics[1].name()).format, PictureFormat::Png);
    // PNG is lossless, so the exact colour can be expected.
    EXPECT_EQ(documentPictureImage(again.get(), pics[1].name()).pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(pics[1].width(), 12);
}

// Looks at raw bytes because a round trip would not notice a form that just this reader
// understands. 14 points appear as \fs28, and 中, U+4E2D, as decimal 20013 with "?" as the fallback
// for older readers.
TEST(RtfWriter, TextIsWrittenTheWayWindowsEditorsReadIt)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("Ёж {}\\"), font("Times New Roman", 14));
    c.insertText(QStringLiteral("≤∠"), font("Symbol", 14));
    c.insertText(QStringLiteral("中"), font("Times New Roman", 14));
    const QByteArray rtf = writeRtf(&doc);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1251"));
    EXPECT_TRUE(rtf.contains("\\fcharset204 Times New Roman;"));
    EXPECT_TRUE(rtf.contains("\\fcharset2 Symbol;"));
    EXPECT_TRUE(rtf.contains("\\'a8\\'e6 \\{\\}\\\\")) << rtf.constData(); // Ёж in CP1251
    EXPECT_TRUE(rtf.contains("\\'a3\\'d0")) << rtf.constData();             // Symbol bytes
    EXPECT_TRUE(rtf.contains("\\u20013?")) << rtf.constData();
    EXPECT_TRUE(rtf.contains("\\fs28"));
}

// The writer hands custom objects to a callback and places the returned bytes in its output as
// they are. The counter shows that it is called for the object and not for the text on either
// side.
TEST(RtfWriter, ObjectsAreWrittenByTheirOwner)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("a"));
    QTextCharFormat obj;
    obj.setObjectType(QTextFormat::UserObject + 3);
    obj.setProperty(QTextFormat::UserProperty + 1, 42);
    c.insertText(QString(QChar::ObjectReplacementCharacter), obj);
    c.insertText(QStringLiteral("b"));
    RtfWriteOptions options;
    int calls = 0;
    options.objectWriter = [&](const QTextFormat &f) {
        ++calls;
        EXPECT_EQ(f.intProperty(QTextFormat::UserProperty + 1), 42);
        return QByteArray("[object]");
    };
    const QByteArray rtf = writeRtf(&doc, options);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(rtf.contains("[object]"));
    // Without an owner the object is left out.
    EXPECT_EQ(readRtf(writeRtf(&doc))->toPlainText(), QStringLiteral("ab"));
}

// A placeable metafile has 22 extra bytes in front that rich text does not carry. Their size moves
// into control words: 1000 x 400 twips as the goal, and the same in hundredths of a millimetre,
// 1000 / 1440 * 2540 = 1764 and 706.
TEST(RtfWriter, PlaceableMetafileBecomesABareWindowsMetafile)
{
    const QByteArray wmf = fixture("formula.wmf");
    ASSERT_TRUE(wmf.startsWith("\xD7\xCD\xC6\x9A"));
    const QByteArray pict = pictureToRtf(wmf, {});
    EXPECT_TRUE(pict.startsWith("{\\pict\\wmetafile8\\picw1764\\pich706")) << pict.left(80).constData();
    EXPECT_TRUE(pict.contains("\\picwgoal1000\\pichgoal400"));
    // The hex data starts with the 18-byte metafile header, not the placeable one.
    EXPECT_TRUE(pict.contains("\r\n010009000003")) << pict.left(120).constData();

    auto doc = readRtf("{\\rtf1 " + pict + "}");
    const auto pics = picturesOf(doc.get());
    ASSERT_EQ(pics.size(), 1);
    EXPECT_NEAR(pics[0].width(), 1000 / 15.0, 0.01);
    // The stored source is compared with the file from byte 22 on, so the metafile itself must
    // pass through unchanged.
    EXPECT_EQ(documentPictureSource(doc.get(), pics[0].name()).data, wmf.mid(22));
}

TEST(RtfWriter, BitmapFilesKeepTheirPixels)
{
    QImage image(5, 3, QImage::Format_RGB32);
    // Red follows x and green follows y, so all 15 pixels differ and a shifted, flipped or
    // colour-swapped image cannot pass.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(40 * x, 80 * y, 200));
    QByteArray bmp;
    {
        QBuffer buf(&bmp);
        buf.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buf, "BMP"));
    }
    // The same picture with a gap before its bits, which the file header's
    // offset points over: rich text's bare DIB has no room for that offset.
    const quint32 offBits = qFromLittleEndian<quint32>(bmp.constData() + 10);
    // Inserts 16 filler bytes between the headers and the pixels. The file size at offset 2 and
    // the pixel offset at 10 are then raised to match, or the file would contradict itself.
    QByteArray gapped = bmp.left(offBits) + QByteArray(16, '\x55') + bmp.mid(offBits);
    qToLittleEndian<quint32>(quint32(gapped.size()), gapped.data() + 2);
    qToLittleEndian<quint32>(offBits + 16, gapped.data() + 10);
    // Proves first that the altered file is still a valid picture, so a later failure points at
    // the writing or reading of rich text.
    ASSERT_EQ(decodePicture(gapped).convertToFormat(QImage::Format_RGB32), image);

    for (const QByteArray &file : {bmp, gapped}) {
        SCOPED_TRACE(file.size());
        auto doc = readRtf("{\\rtf1 " + pictureToRtf(file, {}) + "}");
        const auto pics = picturesOf(doc.get());
        ASSERT_EQ(pics.size(), 1);
        // Both sides are brought to the same pixel format, so the comparison is about colours and
        // not about how they are stored.
        EXPECT_EQ(documentPictureImage(doc.get(), pics[0].name()).convertToFormat(QImage::Format_RGB32), image);
    }
}
