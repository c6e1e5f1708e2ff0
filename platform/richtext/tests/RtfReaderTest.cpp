/*
 * Feeds rich text from fixture files and inline strings to the reader and checks the QTextDocument
 * it builds: text blocks, character and block formats, tables, pictures, links and escapes.
 * Helpers such as readRtf give a new document, while appendRtf adds to an existing one and also
 * returns counts of pictures and placeholders, which the picture tests need. Most checks look a
 * run up by its text with formatOf and compare pixel lengths with twips from the source. Further
 * tests cover the per-document bounds on pictures, malformed input, plain text, appending to a
 * filled document and rendering to an image. List sizes are asserted before indexing, because an
 * index past the end would crash the run instead of failing one test.
 */
#include "RichTextTestUtil.h"
#include "platform/richtext/DocumentPictures.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"

#include <QDir>
#include <QSet>
#include <QtEndian>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>

#include <gtest/gtest.h>

using namespace richtext;
using namespace richtext::test;

namespace {

// An inch is 1440 twips and 96 pixels, so a pixel is 15 twips: 300 twips give 20 pixels.
const double kPx = 1.0 / 15; // pixels per twip

} // namespace

// Expected strings are spelled in Unicode, so a wrong code page shows as a text mismatch before
// the formats are looked at.
TEST(RtfReader, CyrillicTextAndCharacterFormatting)
{
    auto doc = readRtf(fixture("cyrillic.rtf"));
    const QStringList blocks = topBlocks(doc.get());
    ASSERT_EQ(blocks.size(), 4) << blocks.join(u'|').toStdString();
    EXPECT_EQ(blocks[0], QStringLiteral("Задание 1"));
    EXPECT_EQ(blocks[1], QStringLiteral("Найдите x: корень, H2O, x2, ошибка."));
    // The line break stays inside the paragraph as U+2028. Were it read as a paragraph end, there
    // would be five blocks and the size check above would stop the test.
    EXPECT_EQ(blocks[2], QStringLiteral("Красный фон Ариал\tтаб\u2028новая строка"));
    EXPECT_EQ(blocks[3], QStringLiteral("Ёлка №5"));

    const QTextCharFormat title = formatOf(doc.get(), QStringLiteral("Задание"));
    EXPECT_EQ(familyOf(title), QStringLiteral("Times New Roman"));
    EXPECT_DOUBLE_EQ(title.fontPointSize(), 14);
    EXPECT_EQ(title.fontWeight(), QFont::Bold);
    EXPECT_NE(formatOf(doc.get(), QStringLiteral("Найдите")).fontWeight(), QFont::Bold);

    // Each format is checked on its run and again just behind it, so that a property which is
    // switched on but not off again is caught.
    EXPECT_TRUE(formatOf(doc.get(), QStringLiteral("x:")).fontItalic());
    EXPECT_FALSE(formatOf(doc.get(), QStringLiteral(": к")).fontItalic());
    EXPECT_TRUE(formatOf(doc.get(), QStringLiteral("корень")).fontUnderline());
    EXPECT_FALSE(formatOf(doc.get(), QStringLiteral(", H")).fontUnderline());
    // The neighbouring characters tell the two digits apart: "2O" matches the one in H2O, "2, "
    // the one in x2.
    EXPECT_EQ(formatOf(doc.get(), QStringLiteral("2O")).verticalAlignment(), QTextCharFormat::AlignSubScript);
    EXPECT_EQ(formatOf(doc.get(), QStringLiteral("2, ")).verticalAlignment(), QTextCharFormat::AlignSuperScript);
    EXPECT_TRUE(formatOf(doc.get(), QStringLiteral("ошибка")).fontStrikeOut());
    EXPECT_EQ(formatOf(doc.get(), QStringLiteral("Красный")).foreground().color(), QColor(255, 0, 0));
    // After the red run the colour must be unset, not set to black, hence hasProperty instead of a
    // colour comparison.
    EXPECT_FALSE(formatOf(doc.get(), QStringLiteral("фон")).hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_EQ(formatOf(doc.get(), QStringLiteral("фон")).background().color(), QColor(255, 255, 0));
    const QTextCharFormat arial = formatOf(doc.get(), QStringLiteral("Ариал"));
    EXPECT_EQ(familyOf(arial), QStringLiteral("Arial"));
    EXPECT_DOUBLE_EQ(arial.fontPointSize(), 10);

    QTextBlock b = doc->firstBlock();
    // alignment() may carry vertical flags as well; the mask leaves the horizontal part to
    // compare.
    EXPECT_EQ(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    b = b.next();
    const QTextBlockFormat indented = b.blockFormat();
    // In pixels: 567 twips are 37.8, 120 are 8, 60 are 4 and 300 are 20. The negative text indent
    // hangs the first line to the left of the margin.
    EXPECT_DOUBLE_EQ(indented.leftMargin(), 567 * kPx);
    EXPECT_DOUBLE_EQ(indented.textIndent(), -283 * kPx);
    EXPECT_DOUBLE_EQ(indented.topMargin(), 120 * kPx);
    EXPECT_DOUBLE_EQ(indented.bottomMargin(), 60 * kPx);
    EXPECT_EQ(indented.lineHeightType(), QTextBlockFormat::MinimumHeight);
    EXPECT_DOUBLE_EQ(indented.lineHeight(), 300 * kPx);
    b = b.next();
    EXPECT_EQ(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    b = b.next();
    EXPECT_EQ(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);
    const QList<QTextOption::Tab> tabs = b.blockFormat().tabPositions();
    ASSERT_EQ(tabs.size(), 2);
    EXPECT_DOUBLE_EQ(tabs[0].position, 1134 * kPx);
    EXPECT_EQ(tabs[0].type, QTextOption::LeftTab);
    EXPECT_EQ(tabs[1].type, QTextOption::RightTab);
}

// Symbol text takes two steps: the font's byte codes become real Unicode characters, and the run
// drops its family but keeps a mark that isSymbolRun sees. The writer needs that mark to turn the
// characters back into Symbol bytes.
TEST(RtfReader, SymbolFontSignsBecomeUnicodeDrawnInTheDefaultFamily)
{
    auto doc = readRtf(fixture("symbol.rtf"));
    const QStringList blocks = topBlocks(doc.get());
    ASSERT_EQ(blocks.size(), 3) << blocks.join(u'|').toStdString();
    EXPECT_EQ(blocks[0], QStringLiteral("a ≤ b, ∠ABC = 90°, α+β≠π, x∈A"));
    // \u61508 (U+F044, the Symbol font's private code) and a SYMBOL field.
    EXPECT_EQ(blocks[1], QStringLiteral("Δ ABC; ∞"));
    // A SYMBOL field without a result shows its character.
    EXPECT_EQ(blocks[2], QStringLiteral("≈"));
    // "Symbol" may resolve to a font without Greek letters: the signs are
    // drawn in the document's default family and stay a Symbol run.
    for (const QString& sign : {QStringLiteral("≤"), QStringLiteral("α"), QStringLiteral("Δ")}) {
        const QTextCharFormat f = formatOf(doc.get(), sign);
        EXPECT_TRUE(f.fontFamilies().toStringList().isEmpty()) << sign.toStdString();
        EXPECT_TRUE(isSymbolRun(f)) << sign.toStdString();
    }
    // The ordinary text beside the signs must keep its family and stay unmarked, otherwise it
    // would be written back as Symbol bytes.
    EXPECT_EQ(familyOf(formatOf(doc.get(), QStringLiteral("ABC"))), QStringLiteral("Times New Roman"));
    EXPECT_FALSE(isSymbolRun(formatOf(doc.get(), QStringLiteral("ABC"))));
    EXPECT_DOUBLE_EQ(formatOf(doc.get(), QStringLiteral("Δ")).fontPointSize(), 12);

    // The Greek letters have ink, as much as in the default family.
    QTextDocument greek, plain;
    QTextCharFormat size14;
    size14.setFontPointSize(14);
    // The same letters are drawn twice, once with the format the reader gave α and once with a
    // bare 14 point format. Half the ink is enough, since sizes and hinting may differ, but
    // missing glyphs would fall below it.
    QTextCursor(&greek).insertText(QStringLiteral("α β π Σ"), formatOf(doc.get(), QStringLiteral("α")));
    QTextCursor(&plain).insertText(QStringLiteral("α β π Σ"), size14);
    EXPECT_GT(inkPixels(render(&greek)), inkPixels(render(&plain)) / 2);

    // Written back, they are Symbol font bytes again.
    const QByteArray rtf = writeRtf(doc.get());
    // Charset 2 marks the font as a symbol font, so the bytes written under it are glyph codes and
    // not letters of a code page.
    EXPECT_TRUE(rtf.contains("\\fcharset2 Symbol;")) << rtf.constData();
    EXPECT_TRUE(rtf.contains("\\'61}")) << rtf.constData(); // α in the Symbol font
    auto again = readRtf(rtf);
    // describe turns a document into comparable text, so equality here means that the second
    // reading lost nothing describe reports.
    EXPECT_EQ(describe(again.get()), describe(doc.get()));
}

// The table stands as a single "[table]" entry among the top-level blocks; what its cells hold is
// checked through the QTextTable.
TEST(RtfReader, TableWithBordersShadingAndVerticalMerge)
{
    auto doc = readRtf(fixture("table.rtf"));
    EXPECT_EQ(topBlocks(doc.get()), (QStringList{QStringLiteral("Варианты:"), QStringLiteral("[table]"),
                                                 QStringLiteral("Конец")}));
    const auto tables = tablesOf(doc.get());
    ASSERT_EQ(tables.size(), 1);
    QTextTable *t = tables[0];
    ASSERT_EQ(t->rows(), 4);
    ASSERT_EQ(t->columns(), 2);
    EXPECT_EQ(cellText(t, 0, 0), QStringLiteral("1)"));
    EXPECT_EQ(cellText(t, 0, 1), QStringLiteral("один"));
    EXPECT_EQ(cellText(t, 1, 1), QStringLiteral("два"));
    EXPECT_EQ(formatOf(doc.get(), QStringLiteral("два")).fontWeight(), QFont::Bold);
    // The cell in row 2 covers row 3 as well, so column 0 of the last row has no cell of its own
    // and the text "C" is looked up in column 1.
    EXPECT_EQ(t->cellAt(2, 0).rowSpan(), 2);
    EXPECT_EQ(cellText(t, 2, 0), QStringLiteral("A"));
    EXPECT_EQ(cellText(t, 3, 1), QStringLiteral("C"));

    // For fixed-length constraints the raw value is the width in pixels: 1108 twips are about
    // 73.87 and 4000 about 266.67.
    const auto widths = t->format().columnWidthConstraints();
    ASSERT_EQ(widths.size(), 2);
    EXPECT_DOUBLE_EQ(widths[0].rawValue(), (1000 + 108) * kPx);
    EXPECT_DOUBLE_EQ(widths[1].rawValue(), 4000 * kPx);
    // Border and shading belong to table cell formats, so the general character format of a cell
    // has to be converted before it is asked for borders.
    const QTextTableCellFormat shaded = t->cellAt(0, 1).format().toTableCellFormat();
    EXPECT_EQ(shaded.background().color(), QColor(230, 230, 230));
    const QTextTableCellFormat first = t->cellAt(0, 0).format().toTableCellFormat();
    EXPECT_GT(first.topBorder(), 0);
    EXPECT_GT(first.leftBorder(), 0);
    EXPECT_EQ(first.verticalAlignment(), QTextCharFormat::AlignMiddle);
    // Rows without cell borders take the row's own.
    EXPECT_GT(t->cellAt(2, 1).format().toTableCellFormat().topBorder(), -1);
}

// A QTextDocument keeps a block in front of a table that opens it, which is why the list begins
// with an empty string. The inner table must not appear there, as it belongs to a cell.
TEST(RtfReader, NestedTableSitsInItsCell)
{
    auto doc = readRtf(fixture("nested-table.rtf"));
    EXPECT_EQ(topBlocks(doc.get()), (QStringList{QString(), QStringLiteral("[table]"), QStringLiteral("after")}));
    const auto tables = tablesOf(doc.get());
    ASSERT_EQ(tables.size(), 2);
    QTextTable *outer = tables[0];
    QTextTable *inner = tables[1];
    ASSERT_EQ(outer->rows(), 1);
    ASSERT_EQ(outer->columns(), 2);
    EXPECT_EQ(cellText(outer, 0, 0), QStringLiteral("outer1"));
    EXPECT_EQ(inner->parentFrame(), outer);
    // Having the outer table as parent frame does not tell which cell holds the inner one; looking
    // up the inner table's first position gives the column.
    EXPECT_EQ(outer->cellAt(inner->firstPosition()).column(), 1);
    ASSERT_EQ(inner->columns(), 2);
    EXPECT_EQ(cellText(inner, 0, 0), QStringLiteral("in1"));
    EXPECT_EQ(cellText(inner, 0, 1), QStringLiteral("in2"));
}

// One row of the parameterised test below. The count covers the whole fixture, while format and
// size describe its first picture.
struct PictureCase
{
    const char *fixture;
    int count;
    PictureFormat format; // of the first picture
    double width, height; // shown size of the first picture, pixels
};

// Adds nothing to the gtest base; it exists to give the parameterised suite its name and parameter
// type.
class RtfPictures : public ::testing::TestWithParam<PictureCase>
{
};

TEST_P(RtfPictures, LoadWithTheirSizeAndBytes)
{
    const PictureCase c = GetParam();
    QTextDocument doc;
    const RtfReadResult r = appendRtf(&doc, fixture(c.fixture));
    EXPECT_EQ(r.pictures, c.count);
    EXPECT_EQ(r.placeholders, 0);
    const auto pics = picturesOf(&doc);
    ASSERT_EQ(pics.size(), c.count);
    // A tolerance is used because sizes derived from twips or metafile units need not be exact:
    // 38.4 has no exact binary form.
    EXPECT_NEAR(pics[0].width(), c.width, 0.01);
    EXPECT_NEAR(pics[0].height(), c.height, 0.01);
    EXPECT_EQ(documentPictureSource(&doc, pics[0].name()).format, c.format);
    // Size and format are checked for the first picture, but each one must decode and leave
    // visible ink, so an image that loads as blank fails too.
    for (const auto &p : pics) {
        const QImage img = documentPictureImage(&doc, p.name());
        ASSERT_FALSE(img.isNull()) << c.fixture;
        EXPECT_GT(inkPixels(img.convertToFormat(QImage::Format_RGB32)), 0) << c.fixture;
    }
}

// gtest accepts letters, digits and underscores in parameter names, so the dot is replaced:
// "png.rtf" becomes "png_rtf". Two fixtures that differ just there would clash.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, RtfPictures,
    ::testing::Values(PictureCase{"png.rtf", 1, PictureFormat::Png, 20, 10},
                      PictureCase{"jpeg.rtf", 1, PictureFormat::Jpeg, 12, 8},
                      PictureCase{"dib.rtf", 2, PictureFormat::Dib, 8, 8},
                      PictureCase{"wmf.rtf", 2, PictureFormat::Wmf, 96, 38.4}),
    [](const auto &info) { return std::string(QByteArray(info.param.fixture).replace('.', '_').constData()); });

// A picture occupies one character, U+FFFC, so it counts as text of its paragraph and takes that
// paragraph's alignment.
TEST(RtfReader, PicturesKeepTheirPlaceInTheText)
{
    auto doc = readRtf(fixture("png.rtf"));
    EXPECT_EQ(topBlocks(doc.get()), (QStringList{QString(QChar::ObjectReplacementCharacter), QStringLiteral("Рисунок")}));
    EXPECT_EQ(doc->firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // The DDB of \wbitmap: 8 x 2 pixels, monochrome.
    auto dib = readRtf(fixture("dib.rtf"));
    const auto pics = picturesOf(dib.get());
    ASSERT_EQ(pics.size(), 2);
    const QImage ddb = documentPictureImage(dib.get(), pics[1].name());
    EXPECT_EQ(ddb.size(), QSize(8, 2));
    // One white and one black pixel from the same row show both that the bits are read and that
    // their polarity is right.
    EXPECT_EQ(ddb.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(ddb.pixel(4, 0), qRgb(0, 0, 0));
}

// A picture in a shape, as LibreOffice and Word write floating pictures:
// the shape's picture property is shown at the shape's size where the shape
// stands; its other properties, its text box and the copy of its result
// for older readers are not.
TEST(RtfReader, AShapesPictureIsShownOnce)
{
    // Picture data inside \pict is written as hexadecimal digits, so the file's bytes are
    // converted once and pasted into every case.
    const QByteArray png = fixture("green.png").toHex();
    // The shape spans 1600 - 100 = 1500 twips by 750, which is 100 x 50 pixels, while the picture
    // itself is 20 x 10. A result of 100 x 50 therefore proves that the shape's size wins. The
    // fillBlip picture, the name and the text box are there to be ignored.
    const QByteArray inst = "{\\*\\shpinst\\shpleft100\\shptop0\\shpright1600\\shpbottom750"
                             "{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn pib}{\\sv {\\pict\\pngblip\\picw20\\pich10 " +
                             png + "}}}{\\sp{\\sn fillBlip}{\\sv {\\pict\\pngblip " + png +
                             "}}}{\\sp{\\sn wzName}{\\sv Emblem}}{\\shptxt must not show}}";
    const QByteArray shape = "{\\shp" + inst + "}";
    // The first two cases expect the shape's size. The third has no pib property, so the reader
    // falls back to the result group, where the picture has its own 20 x 10.
    const struct
    {
        const char* name;
        QByteArray rtf;
        int pictures;
        QSizeF size;
    } cases[] = {
        {"LibreOffice: a shape in a field's result",
         "{\\rtf1\\ansi Class {\\field{\\*\\fldinst SHAPE }{\\fldrslt" + shape + "}} end\\par}", 1, {100, 50}},
        {"Word: the shape's result repeats the picture",
         "{\\rtf1\\ansi Class {\\shp" + inst + "{\\shprslt{\\pict\\pngblip " + png + "}}} end\\par}", 1, {100, 50}},
        {"a shape without a picture shows its result",
         "{\\rtf1\\ansi Class {\\shp{\\*\\shpinst{\\sp{\\sn shapeType}{\\sv 1}}}{\\shprslt{\\pict\\pngblip " + png +
             "}}} end\\par}",
         1, {20, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument doc;
        const RtfReadResult r = appendRtf(&doc, c.rtf);
        EXPECT_EQ(r.pictures, c.pictures);
        EXPECT_EQ(r.placeholders, 0);
        const auto pics = picturesOf(&doc);
        ASSERT_EQ(pics.size(), c.pictures);
        EXPECT_NEAR(pics[0].width(), c.size.width(), 0.01);
        EXPECT_NEAR(pics[0].height(), c.size.height(), 0.01);
        // Comparing the whole text catches a leaked property value or text box, and a second copy
        // of the picture, which would add another U+FFFC.
        EXPECT_EQ(doc.toPlainText(), QStringLiteral("Class ") + QChar::ObjectReplacementCharacter + QStringLiteral(" end"));
    }
}

namespace {

// A picture that cannot be decoded, declaring a place as large as rich text
// lets it (a million twips a side).
const QByteArray kHugeUndecodable = "{\\pict\\macpict\\picwgoal999999\\pichgoal999999 0011}";

// A bare enhanced metafile whose frame declares some twenty metres a side.
QByteArray absurdEmf()
{
    // The smallest enhanced metafile that serves here: an 88-byte header and a 20-byte end record.
    // Bytes not set below stay zero.
    QByteArray emf(88, '\0');
    // Stores a value in little-endian order whatever the host's order is. It writes four bytes, so
    // the highest usable offset is 84, which the last call uses.
    auto put = [&emf](int at, qint32 v) { qToLittleEndian(v, emf.data() + at); };
    put(0, 1);
    put(4, 88);
    put(32, 2'000'000);
    put(36, 2'000'000); // the frame, in hundredths of a millimetre
    put(40, 0x464D4520);
    put(44, 0x10000);
    // The whole file's length, 108 bytes, followed by its count of two records. Both must change
    // if a record is added.
    put(48, 88 + 20);
    put(52, 2);
    put(56, 1);
    put(72, 1024);
    put(76, 768);
    put(80, 320);
    put(84, 240);
    QByteArray eof(20, '\0');
    qToLittleEndian<qint32>(14, eof.data());
    qToLittleEndian<qint32>(20, eof.data() + 4);
    qToLittleEndian<qint32>(16, eof.data() + 12);
    qToLittleEndian<qint32>(20, eof.data() + 16);
    return emf + eof;
}

// Puts the same picture count times into one rich text group. The space after \rtf1 ends the
// control word and is not text.
QByteArray manyPictures(const QByteArray &picture, int count)
{
    QByteArray rtf = "{\\rtf1 ";
    for (int i = 0; i < count; ++i)
        rtf += picture;
    return rtf + "}";
}

// The pixels the document's pictures hold decoded, each image once.
qint64 decodedPixels(const QTextDocument *doc)
{
    // Copies of one QImage share a cache key, so pictures that resolve to the same decoded image
    // are charged once. A null image adds nothing, having no width or height.
    QSet<qint64> seen;
    qint64 pixels = 0;
    for (const QTextImageFormat &f : picturesOf(doc)) {
        const QImage image = documentPictureImage(doc, f.name());
        if (!seen.contains(image.cacheKey())) {
            seen.insert(image.cacheKey());
            // Widened before multiplying, since the product of two large sides may not fit an int.
            pixels += qint64(image.width()) * image.height();
        }
    }
    return pixels;
}

} // namespace

// A few hundred bytes of rich text can name hundreds of pictures, each
// declaring a place of thousands of pixels a side: what they take decoded is
// bounded per document, in count and in pixels; past that each is one small
// sign that keeps the picture's bytes.
TEST(RtfReader, ADocumentsPicturesTakeNoMoreThanItsBounds)
{
    // The signs column tells how many pictures must fall past the bounds: none of 8, whatever
    // exceeds the count limit of 800, and 20 - 11 = 9 metafiles past the pixel limit.
    struct Case
    {
        const char *name;
        QByteArray picture;
        int count;
        int signs; // pictures shown as the small sign
    };
    const QByteArray emf = "{\\pict\\emfblip\\picwgoal999999\\pichgoal999999 " + absurdEmf().toHex() + "}";
    const Case cases[] = {
        {"eight undecodable pictures", kHugeUndecodable, 8, 0},
        {"eight hundred undecodable pictures", kHugeUndecodable, 800, 800 - kMaxDocumentPictures},
        // Each played at most at kMaxMetafileRenderPixels: eleven fill the room.
        {"twenty absurd metafiles", emf, 20, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray rtf = manyPictures(c.picture, c.count);
        QTextDocument doc;
        const RtfReadResult r = appendRtf(&doc, rtf);
        // Pictures past the bounds still count as read and still stand in the text; what shrinks
        // is what is shown for them.
        EXPECT_EQ(r.pictures, c.count);
        const QList<QTextImageFormat> pictures = picturesOf(&doc);
        ASSERT_EQ(pictures.size(), c.count);
        int signs = 0;
        for (const QTextImageFormat &f : pictures)
            signs += f.width() == kPastBoundSignSide && f.height() == kPastBoundSignSide;
        EXPECT_EQ(signs, c.signs);
        // The bound is measured on the images the document really hands out, independently of the
        // number of signs.
        EXPECT_LE(decodedPixels(&doc), kMaxDocumentPicturePixels);
        // Written again, the document keeps every picture whose bytes it could read.
        if (c.picture.contains("emfblip")) {
            // Each of the 20 metafiles has to come back, including the nine shown as signs, so a
            // sign must keep its source bytes.
            EXPECT_EQ(writeRtf(&doc).count("\\emfblip"), c.count);
        }
    }
    // An undecodable picture's frame is drawn small and shown at its place
    // (no wider than the 20000 pixels a place may take).
    QTextDocument doc;
    appendRtf(&doc, manyPictures(kHugeUndecodable, 1));
    // value(0) gives an empty format when there is no picture, so the test then fails on the width
    // instead of indexing past the end.
    const QTextImageFormat place = picturesOf(&doc).value(0);
    // 999999 twips would be 66666.6 pixels, so the place is cut to 20000. The image drawn for it
    // has a separate limit of 256, which keeps the memory small while the layout stays large.
    EXPECT_EQ(place.width(), 20000);
    EXPECT_LE(documentPictureImage(&doc, place.name()).width(), 256);
}

// The bounds are the document's: each document has its own, and an emptied
// document has its room back.
TEST(RtfReader, EveryDocumentHasItsOwnPictureRoom)
{
    // Fills the count limit exactly. Undecodable pictures serve for this because they take room
    // like others.
    const QByteArray full = manyPictures(kHugeUndecodable, kMaxDocumentPictures);
    // Rich text read into a document piece by piece shares one room.
    QTextDocument doc;
    appendRtf(&doc, full);
    const QByteArray one = fixture("png.rtf");
    // This picture would fit in an empty document; it becomes a sign because the earlier call used
    // up the room. The room thus has to follow the document and not the single appendRtf call.
    appendRtf(&doc, one);
    EXPECT_EQ(picturesOf(&doc).last().width(), kPastBoundSignSide) << "the room was full";
    QTextDocument other;
    appendRtf(&other, one);
    EXPECT_NEAR(picturesOf(&other).last().width(), 20, 0.01);
    // clear() removes the pictures, and the next read must notice it: the same picture is again
    // shown 20 pixels wide.
    doc.clear();
    appendRtf(&doc, one);
    EXPECT_NEAR(picturesOf(&doc).last().width(), 20, 0.01) << "an emptied document has its room back";
}

TEST(RtfReader, NestedGroupsUnknownDestinationsFieldsAndObjects)
{
    auto doc = readRtf(fixture("nested-unknown.rtf"));
    const QStringList blocks = topBlocks(doc.get());
    ASSERT_EQ(blocks.size(), 5) << blocks.join(u'|').toStdString();
    EXPECT_EQ(blocks[0], QStringLiteral("deep nested text"));
    EXPECT_EQ(blocks[1], QStringLiteral("ссылка end"));
    EXPECT_EQ(blocks[2], QString(QChar::ObjectReplacementCharacter)); // the object's result picture
    EXPECT_EQ(blocks[3], QStringLiteral("1.\titem"));
    EXPECT_EQ(blocks[4], QStringLiteral("last"));
    const QString all = doc->toPlainText();
    // Searches the whole plain text for each word, so a leak into whichever paragraph fails and
    // names the word. The list holds Cyrillic too, hence fromUtf8.
    for (const char *hidden : {"must not show", "Normal", "Default Paragraph", "Тест", "Teacher", "header text",
                               "foot", "Msftedit", "Times", "mark1"})
        EXPECT_FALSE(all.contains(QString::fromUtf8(hidden))) << hidden;

    EXPECT_EQ(formatOf(doc.get(), QStringLiteral("deep")).fontWeight(), QFont::Bold);
    // "ed " is the tail of "nested", where italic and underline are both on. The following " text"
    // must have lost the italic, which shows that leaving a group restores the format from before
    // it.
    const QTextCharFormat ed = formatOf(doc.get(), QStringLiteral("ed "));
    EXPECT_TRUE(ed.fontItalic());
    EXPECT_TRUE(ed.fontUnderline());
    EXPECT_FALSE(formatOf(doc.get(), QStringLiteral(" text")).fontItalic());
    const QTextCharFormat link = formatOf(doc.get(), QStringLiteral("ссылка"));
    EXPECT_TRUE(link.isAnchor());
    EXPECT_EQ(link.anchorHref(), QStringLiteral("http://example.org/page"));
    EXPECT_EQ(link.foreground().color(), QColor(0, 0, 255));
    EXPECT_FALSE(formatOf(doc.get(), QStringLiteral(" end")).isAnchor());
    // Block numbers match the indexes in blocks here, so 3 is the list item. Its 48 pixel margin
    // and -24 pixel indent leave the number hanging before the text.
    const QTextBlockFormat item = doc->findBlockByNumber(3).blockFormat();
    EXPECT_DOUBLE_EQ(item.leftMargin(), 720 * kPx);
    EXPECT_DOUBLE_EQ(item.textIndent(), -360 * kPx);
}

TEST(RtfReader, UnicodeEscapesSkipTheirFallback)
{
    struct Case
    {
        const char *rtf;
        // The expected text in UTF-8. Some literals are split after a hex escape, as in "\xa0"
        // "b", because C++ would otherwise read the following letter as another hex digit.
        const char *text;
    } cases[] = {
        {"{\\rtf1\\uc1 \\u1046?\\u1078?}", "Жж"},
        {"{\\rtf1\\uc2 \\u1046\\'c6\\'c6x}", "Жx"},
        {"{\\rtf1\\uc0 \\u1046\\u1078}", "Жж"},
        {"{\\rtf1\\u-3913?}", "\xef\x82\xb7"},       // negative: 65536 - 3913 = U+F0B7
        {"{\\rtf1{\\uc3 \\u1046 abc}d\\u1078 ef}", "Жdжf"}, // \uc is group state
        {"{\\rtf1\\ansi\\ansicpg1252 caf\\'e9 \\'80}", "café €"},
        {"{\\rtf1\\ansi\\ansicpg1251 \\'c0\\'c1}", "АБ"},
        {"{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset204 X;}{\\f1\\fcharset0 Y;}}\\f0\\'c0\\f1\\'c0}", "АÀ"},
        {"{\\rtf1 a\\~b\\-c\\_d\\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote}",
         "a\xc2\xa0" "b\xc2\xad" "c\xe2\x80\x91" "d\xe2\x80\x94\xe2\x80\x93\xe2\x80\xa2\xe2\x80\x98\xe2\x80\x99\xe2\x80\x9c\xe2\x80\x9d"},
        {"{\\rtf1 a\\{b\\}c\\\\d}", "a{b}c\\d"},
        {"{\\rtf1 hidden\\v  no\\v0  yes}", "hidden yes"},
    };
    for (const Case &c : cases) {
        auto doc = readRtf(c.rtf);
        // The text is taken through a selection because toPlainText() turns no-break spaces into
        // ordinary ones, and one case expects U+00A0 to survive.
        QTextCursor all(doc.get());
        all.select(QTextCursor::Document);
        EXPECT_EQ(all.selectedText(), QString::fromUtf8(c.text)) << c.rtf;
    }
}

// Each input is broken in its own way: unbalanced braces, numbers out of range, lengths past the
// end, bad hex digits, table words without a table. Reading must not throw, and text around the
// damage must still appear.
TEST(RtfReader, MalformedInputShowsWhatCouldBeRead)
{
    struct Case
    {
        QByteArray rtf;
        QString contains;
    };
    // A hundred thousand open groups around one word. A reader that called itself for each brace
    // could run out of stack here.
    QByteArray deep = "{\\rtf1 ";
    deep += QByteArray(100000, '{') + "deep" + QByteArray(100000, '}');
    QByteArray random;
    // The fixed seed gives the same bytes in every run, so a failure can be repeated. The unsigned
    // arithmetic wraps by definition, and the upper bits are used because the low ones of such a
    // generator repeat quickly.
    quint32 seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245 + 12345;
        random += "{}\\abcdefx0123456789'* \r\n"[(seed >> 16) % 24];
    }
    const Case cases[] = {
        {"", {}},
        {"{", {}},
        {"}}}}", {}},
        {"{\\rtf1 abc", QStringLiteral("abc")},
        {"{\\rtf1 abc}}} def", QStringLiteral("abc")},
        {"{\\rtf1 \\'zz\\'4 ok}", QStringLiteral("ok")},
        {"{\\rtf1 \\u99999999999?ok}", QStringLiteral("ok")},
        {"{\\rtf1 \\bin999999999 }", {}},
        {"{\\rtf1{\\pict\\pngblip 89504e47zz}after}", QStringLiteral("after")},
        {"{\\rtf1{\\pict\\wmetafile8\\picw-5\\pich0 010009000003}x}", QStringLiteral("x")},
        {"{\\rtf1\\cell\\row\\nestrow\\nestcell\\cellx-99\\trowd\\cell z\\row}", QStringLiteral("z")},
        {"{\\rtf1\\intbl\\itap99 cell\\nestcell\\nestrow}", QStringLiteral("cell")},
        {"{\\rtf1\\trowd\\trleft2147483647\\cellx2147483647\\cellx5\\pard\\intbl a\\cell b\\cell c\\cell\\row}",
         QStringLiteral("c")},
        {"{\\rtf1{\\pict\\wbitmap0\\picw9\\pich9\\wbmbitspixel999999\\wbmwidthbytes-3 ff}d}", QStringLiteral("d")},
        {"{\\rtf1{\\field{\\fldrslt x}}{\\field{\\*\\fldinst HYPERLINK}{\\fldrslt y}}}", QStringLiteral("xy")},
        {"{\\rtf1\\f99\\fs-5\\cf999\\highlight-1 q}", QStringLiteral("q")},
        {"{\\rtf1{\\colortbl\\red999;}{\\fonttbl{\\f0}}r}", QStringLiteral("r")},
        {"{\\rtf1\\thisisaverylongcontrolwordthatgoesonandonandonandon5 w}", QStringLiteral("w")},
        {deep, QStringLiteral("deep")},
        {random, {}},
    };
    for (const Case &c : cases) {
        QTextDocument doc;
        EXPECT_NO_THROW(appendRtf(&doc, c.rtf));
        // An empty expectation means that surviving the input is enough, as for the random bytes,
        // whose text cannot be foretold.
        if (!c.contains.isEmpty()) {
            EXPECT_TRUE(doc.toPlainText().contains(c.contains)) << c.rtf.left(80).constData();
        }
    }
}

// Input without a rich text header is decoded as Windows-1251, where 0xCF is П, and the result
// says so through rtf being false. The CR LF pair makes one paragraph break, not two.
TEST(RtfReader, TextThatIsNotRichTextIsShownAsPlainText)
{
    QTextDocument doc;
    const RtfReadResult r = appendRtf(&doc, QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2\r\n\xec\xe8\xf0"));
    EXPECT_FALSE(r.rtf);
    EXPECT_EQ(topBlocks(&doc), (QStringList{QStringLiteral("Привет"), QStringLiteral("мир")}));
}

// A final \par ends its paragraph and opens no empty one, so "first\par" gives one block and
// "second\par\par" gives two. With the empty item between them that makes four blocks.
TEST(RtfReader, AppendingStartsANewParagraphAfterEveryItem)
{
    QTextDocument doc;
    appendRtf(&doc, "{\\rtf1 first\\par}");
    EXPECT_EQ(topBlocks(&doc), QStringList{QStringLiteral("first")});
    appendParagraph(&doc, QString()); // an empty line is an item
    appendRtf(&doc, "{\\rtf1 second\\par\\par}");
    EXPECT_EQ(topBlocks(&doc), (QStringList{QStringLiteral("first"), QString(), QStringLiteral("second"), QString()}));

    // Into a table cell: the cell's empty block takes the first paragraph.
    QTextCursor c(&doc);
    // Moves behind the appended text first, so the table is added at the end and does not split a
    // paragraph.
    c.movePosition(QTextCursor::End);
    QTextTable *t = c.insertTable(1, 1);
    QTextCursor cell = t->cellAt(0, 0).firstCursorPosition();
    insertRtf(cell, "{\\rtf1 in\\par cell}");
    // cellText joins the cell's paragraphs with a newline. An extra newline in front would mean
    // that the cell's empty block had been left standing.
    EXPECT_EQ(cellText(t, 0, 0), QStringLiteral("in\ncell"));
}

TEST(RtfReader, EveryFixtureRendersUnderTheOffscreenPlatform)
{
    // Keeps the pictures when RICHTEXT_RENDER_DIR names a folder, for a look.
    const QByteArray keep = qgetenv("RICHTEXT_RENDER_DIR");
    // Deleted with its files when the test ends. A folder named by the variable must already
    // exist, because QImage::save creates none.
    QTemporaryDir tmp;
    const QString dir = keep.isEmpty() ? tmp.path() : QString::fromLocal8Bit(keep);
    const QStringList names = QDir(QStringLiteral(RICHTEXT_FIXTURES)).entryList({QStringLiteral("*.rtf")});
    // A wrong or empty folder would let the loop pass without checking a thing. New .rtf files are
    // picked up by themselves.
    ASSERT_GE(names.size(), 9);
    for (const QString &name : names) {
        auto doc = readRtf(fixture(name.toLatin1().constData()));
        const QImage img = render(doc.get());
        const QString png = dir + QLatin1Char('/') + name + QLatin1String(".png");
        ASSERT_TRUE(img.save(png)) << png.toStdString();
        // Asks for more than a few stray pixels, so a page that renders blank fails.
        EXPECT_GT(inkPixels(img), 50) << name.toStdString();
    }
}
