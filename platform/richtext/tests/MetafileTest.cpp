/*
 * Plays Windows and enhanced metafiles into images and checks the pixels, then checks how picture
 * bytes are told apart and how a packed bitmap is decoded. The input is fixture files, pieces cut
 * from them, and WMF data built in memory: record() makes one record, emfEscapes() wraps an EMF in
 * such records, and wmfOf() adds the header and the end record. Drawing is mostly judged by
 * counting pixels of a colour in an area against a threshold, so small differences in smoothing do
 * not matter.
 */
#include "RichTextTestUtil.h"
#include "platform/richtext/Metafile.h"
#include "platform/richtext/Pictures.h"

#include <QtEndian>

#include <gtest/gtest.h>

using namespace richtext;
using namespace richtext::test;

namespace {

// A null area stands for the whole image. QRect's bottom() and right() are the last row and column
// inside it, so the loops include them: QRect(80, 50, 50, 6) covers columns 80 to 129 and rows 50
// to 55.
int countPixels(const QImage &img, const std::function<bool(QColor)> &pred, QRect area = {})
{
    if (area.isNull())
        area = img.rect();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (pred(QColor::fromRgba(img.pixel(x, y))))
                ++n;
    return n;
}

bool isRed(QColor c)
{
    return c.alpha() > 200 && c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

// The alpha test matters here: a fully transparent pixel reads as black, so without it the clear
// background would count as ink.
bool isDark(QColor c)
{
    return c.alpha() > 100 && c.red() < 100 && c.green() < 100 && c.blue() < 100;
}

// The blue fill of boxes.emf.
bool isFill(QColor c)
{
    return c.blue() > 150 && c.green() > 100 && c.red() < 40;
}

// The size field counts 16-bit words and takes in the six header bytes: ten bytes of params give 3
// + 5 = 8. params must have an even length, or the division loses the last byte.
QByteArray record(quint16 fn, const QByteArray &params)
{
    QByteArray r(6, '\0');
    qToLittleEndian<quint32>(quint32(3 + params.size() / 2), r.data());
    qToLittleEndian<quint16>(fn, r.data() + 4);
    return r + params;
}

} // namespace

TEST(Metafile, FormulaWmfIsDrawnAtItsSize)
{
    const QByteArray wmf = fixture("formula.wmf");
    const QSizeF natural = metafileNaturalSize(wmf);
    EXPECT_NEAR(natural.width(), 1000 * 96 / 1440.0, 0.01);
    EXPECT_NEAR(natural.height(), 400 * 96 / 1440.0, 0.01);

    const MetafilePlayback pb = renderWmf(wmf, QSize(250, 100));
    EXPECT_TRUE(pb.complete);
    EXPECT_TRUE(pb.unsupported.isEmpty());
    ASSERT_EQ(pb.image.size(), QSize(250, 100));
    // The triangle is red and on the right; the letters and the fraction bar
    // are dark and on the left; the background stays transparent.
    EXPECT_GT(countPixels(pb.image, isRed, QRect(170, 0, 80, 100)), 200);
    EXPECT_EQ(countPixels(pb.image, isRed, QRect(0, 0, 150, 100)), 0);
    EXPECT_GT(countPixels(pb.image, isDark, QRect(0, 0, 150, 100)), 100);
    // 250 x 100 is a quarter of the picture's 1000 x 400 units, so y = 210 lands at 52.5, within
    // the checked rows 50 to 55.
    EXPECT_GT(countPixels(pb.image, isDark, QRect(80, 50, 50, 6)), 20); // fraction bar at y = 210 of 400
    EXPECT_EQ(QColor::fromRgba(pb.image.pixel(249, 0)).alpha(), 0);
}

TEST(Metafile, UnsupportedRecordGivesAFramedPlaceholderOfTheSameSize)
{
    const QByteArray wmf = fixture("formula.wmf");
    // A flood fill (not drawn by the player) before the end record.
    QByteArray withFill = wmf.left(wmf.size() - 6);
    // The six bytes cut off above are the old end record, a bare record header. The new record
    // must come before an end record, so a fresh one follows it.
    withFill += record(0x0419, QByteArray(10, '\0'));
    withFill += record(0x0000, {});
    const MetafilePlayback pb = renderWmf(withFill, QSize(120, 40));
    EXPECT_FALSE(pb.complete);
    EXPECT_TRUE(pb.unsupported.contains(QLatin1String("0419"))) << pb.unsupported.toStdString();
    EXPECT_EQ(pb.image.size(), QSize(120, 40));
    // The triangle's records come before the unsupported one, yet no red may remain: the
    // placeholder replaces the whole picture.
    EXPECT_EQ(countPixels(pb.image, isRed), 0);
    EXPECT_GT(countPixels(pb.image, [](QColor c) { return c.alpha() == 255 && c.red() == 128; }), 100); // the frame
}

TEST(Metafile, DamagedDataNeverCrashes)
{
    const QByteArray wmf = fixture("formula.wmf");
    const QByteArray emf = fixture("boxes.emf");
    for (int cut : {0, 10, 22, 40, 100, 200, 300}) {
        const MetafilePlayback a = renderWmf(wmf.left(cut), QSize(50, 20));
        EXPECT_FALSE(a.complete) << cut;
        EXPECT_EQ(a.image.size(), QSize(50, 20));
        const MetafilePlayback b = renderEmf(emf.left(cut), QSize(50, 20));
        EXPECT_FALSE(b.complete) << cut;
    }
    // A record that claims to be larger than the data.
    QByteArray big = wmf.left(22 + 18) + record(0x0213, QByteArray(4, '\0'));
    // The two headers take 22 + 18 bytes, so this overwrites the size of the first record. That
    // many words are almost 4 GiB, a byte count too large for a signed 32-bit int.
    qToLittleEndian<quint32>(0x7FFFFFFF, big.data() + 22 + 18);
    EXPECT_FALSE(renderWmf(big, QSize(10, 10)).complete);
}

TEST(Metafile, EnhancedMetafileFillsAndWrites)
{
    const QByteArray emf = fixture("boxes.emf");
    EXPECT_EQ(detectPictureFormat(emf), PictureFormat::Emf);
    const QSizeF natural = metafileNaturalSize(emf);
    EXPECT_NEAR(natural.width(), 31.75 * 96 / 25.4, 0.01);
    const MetafilePlayback pb = renderEmf(emf, QSize(200, 100));
    EXPECT_TRUE(pb.complete) << pb.unsupported.toStdString();
    const int fill = countPixels(pb.image, isFill);
    EXPECT_GT(fill, 2000);
}

namespace {

// A bare WMF (no placeable header) of the given records and the end record.
QByteArray wmfOf(const QByteArray &records)
{
    // The total at offset 6 is in words and covers the header, the records and the end record:
    // with no records it is (18 + 6) / 2 = 12.
    QByteArray header(18, '\0');
    qToLittleEndian<quint16>(1, header.data());      // in memory
    qToLittleEndian<quint16>(9, header.data() + 2);  // header words
    qToLittleEndian<quint16>(0x0300, header.data() + 4);
    const QByteArray body = records + record(0x0000, {});
    qToLittleEndian<quint32>(quint32((header.size() + body.size()) / 2), header.data() + 6);
    qToLittleEndian<quint32>(3, header.data() + 12); // largest record, in words: not checked
    return header + body;
}

// The escape records an office program writes: the EMF in pieces of at most pieceSize bytes.
QByteArray emfEscapes(const QByteArray &emf, int pieceSize)
{
    // An EMF of 600 bytes in pieces of 256 gives count = 855 / 256 = 3, with pieces of 256, 256
    // and 88 bytes; the bytes still to come, at offset 30, run 344, 88, 0.
    QByteArray records;
    const int count = (int(emf.size()) + pieceSize - 1) / pieceSize;
    for (int at = 0; at < emf.size(); at += pieceSize) {
        const QByteArray piece = emf.mid(at, pieceSize);
        QByteArray d(38, '\0');
        qToLittleEndian<quint16>(0x000F, d.data());                         // MFCOMMENT
        // Covers the 34 bytes of d after its first four, plus the piece. The field has 16 bits, so
        // a piece can have at most 65501 bytes.
        qToLittleEndian<quint16>(quint16(34 + piece.size()), d.data() + 2); // byte count
        qToLittleEndian<quint32>(0x43464D57, d.data() + 4);                 // "WMFC"
        qToLittleEndian<quint32>(1, d.data() + 8);                          // an enhanced metafile
        qToLittleEndian<quint32>(0x00010000, d.data() + 12);
        qToLittleEndian<quint32>(quint32(count), d.data() + 22);
        qToLittleEndian<quint32>(quint32(piece.size()), d.data() + 26);
        qToLittleEndian<quint32>(quint32(emf.size() - at - piece.size()), d.data() + 30);
        qToLittleEndian<quint32>(quint32(emf.size()), d.data() + 34);
        QByteArray params = d + piece;
        // record() needs an even length. The byte count set above leaves this padding out, so it
        // can be told from EMF data.
        if (params.size() % 2)
            params += '\0';
        records += record(0x0626, params);
    }
    return records;
}

} // namespace

TEST(Metafile, WmfCarryingAnEnhancedMetafilePlaysIt)
{
    const QByteArray emf = fixture("boxes.emf");
    const QByteArray escapes = emfEscapes(emf, 256);
    ASSERT_GT(escapes.count("WMFC"), 1) << "more than one piece";

    const MetafilePlayback carried = renderWmf(wmfOf(escapes), QSize(200, 100));
    EXPECT_TRUE(carried.complete) << carried.unsupported.toStdString();
    EXPECT_EQ(carried.image, renderEmf(emf, QSize(200, 100)).image);
    EXPECT_GT(countPixels(carried.image, isFill), 2000);

    // A missing piece makes no picture of it: what the WMF drew (nothing) stays.
    const QByteArray firstPiece = escapes.left(escapes.indexOf("WMFC", 10) - 10);
    const MetafilePlayback cut = renderWmf(wmfOf(firstPiece), QSize(200, 100));
    EXPECT_EQ(countPixels(cut.image, [](QColor c) { return c.alpha() != 0; }), 0);

    // A WMF that draws itself keeps its own picture.
    QByteArray rect(8, '\0');
    qToLittleEndian<qint16>(50, rect.data());     // bottom
    qToLittleEndian<qint16>(50, rect.data() + 2); // right
    // Both records hold the vertical value first: a window of 100 by 100 units, then a rectangle
    // from 0, 0 to 50, 50. The literal contains zero bytes, so its length is given.
    const QByteArray drawn = record(0x020C, QByteArray("\x64\x00\x64\x00", 4)) + record(0x041B, rect);
    const MetafilePlayback own = renderWmf(wmfOf(drawn + escapes), QSize(200, 100));
    EXPECT_EQ(countPixels(own.image, isFill), 0);
}

TEST(Pictures, FormatsAreToldByTheirFirstBytes)
{
    struct Case
    {
        QByteArray data;
        PictureFormat format;
    } cases[] = {
        {fixture("green.png"), PictureFormat::Png},
        {fixture("photo.jpg"), PictureFormat::Jpeg},
        {fixture("formula.wmf"), PictureFormat::Wmf},
        {fixture("formula.wmf").mid(22), PictureFormat::Wmf},
        {fixture("boxes.emf"), PictureFormat::Emf},
        {QByteArray("BM") + QByteArray(40, '\0'), PictureFormat::Bmp},
        {QByteArray("\0\0\1\0\1\0", 6), PictureFormat::Icon},
        {QByteArray("GIF89a"), PictureFormat::Gif},
        {QByteArray("plain text"), PictureFormat::Unknown},
        {QByteArray(), PictureFormat::Unknown},
    };
    for (const Case &c : cases)
        EXPECT_EQ(detectPictureFormat(c.data), c.format) << c.data.left(8).toHex().constData();
}

TEST(Pictures, PackedDibIsReadBottomUp)
{
    // 2 x 2, 24 bits: bottom row blue, white; top row red, black.
    QByteArray dib(40, '\0');
    // A 40-byte info header with no file header before it. The positive height is what makes the
    // rows run from the bottom up.
    qToLittleEndian<quint32>(40, dib.data());
    qToLittleEndian<qint32>(2, dib.data() + 4);
    qToLittleEndian<qint32>(2, dib.data() + 8);
    qToLittleEndian<quint16>(1, dib.data() + 12);
    qToLittleEndian<quint16>(24, dib.data() + 14);
    // Pixels are stored blue, green, red, so ff0000 is blue. Two pixels take 6 bytes, and rows are
    // filled up to a multiple of 4.
    dib += QByteArray::fromHex("ff0000ffffff0000"); // bottom row, padded to 8
    dib += QByteArray::fromHex("0000ff0000000000"); // top row
    EXPECT_EQ(detectPictureFormat(dib), PictureFormat::Dib);
    const QImage img = decodeDib(dib);
    ASSERT_EQ(img.size(), QSize(2, 2));
    EXPECT_EQ(img.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(1, 0), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(0, 1), qRgb(0, 0, 255));
    EXPECT_EQ(img.pixel(1, 1), qRgb(255, 255, 255));
}
