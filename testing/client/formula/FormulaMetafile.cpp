/*
 * Packs an image into the bytes of a placeable Windows metafile, and writes metafile bytes out as
 * the hex text of an RTF picture group. ImageToPlaceableWmf collects the drawing records first,
 * because the header in front of them needs their total size. MetafileToRtfPicture takes metafiles
 * from elsewhere too, with or without the placeable header. Sizes inside the metafile count 16-bit
 * words, while the code's own constants count bytes.
 */
#include "FormulaMetafile.h"

#include "Fragments.h"

#include <QImage>
#include <QtEndian>

namespace {

constexpr quint32 PlaceableKey = 0x9AC6CDD7u;
// Both sizes are sums of the fields written below: 4 + 2 + 4 * 2 + 2 + 4 + 2 = 22 and 2 + 2 + 2 +
// 4 + 2 + 4 + 2 = 18.
constexpr int PlaceableHeaderSize = 22;
constexpr int MetafileHeaderSize = 18;

// Appends integers low byte first whatever the machine's byte order, with no padding between them:
// u16(0x0300) adds the bytes 00 03.
class Writer
{
public:
    void u16(quint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        m_data.append(b, 2);
    }
    void i16(qint16 v) { u16(quint16(v)); }
    void u32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        m_data.append(b, 4);
    }
    void bytes(const QByteArray& b) { m_data.append(b); }
    QByteArray& data() { return m_data; }

private:
    QByteArray m_data;
};

// A bottom-up 24-bit DIB with its BITMAPINFOHEADER; rows padded to 4 bytes.
QByteArray Dib24(const QImage& Image)
{
    // Fixes the layout at three bytes a pixel, red first, which the loop below relies on.
    const QImage rgb = Image.convertToFormat(QImage::Format_RGB888);
    const int w = rgb.width();
    const int h = rgb.height();
    // Rounds up to a multiple of 4: a width of 5 needs 15 bytes and gets 16.
    const int stride = (w * 3 + 3) & ~3;
    Writer out;
    out.u32(40);
    out.u32(quint32(w));
    out.u32(quint32(h));
    out.u16(1);
    out.u16(24);
    out.u32(0); // BI_RGB
    out.u32(quint32(stride * h));
    out.u32(3780); // 96 dpi in pixels a metre
    out.u32(3780);
    out.u32(0);
    out.u32(0);
    // One buffer serves every row. The loop writes only the first 3 * w bytes, so the padding
    // stays zero.
    QByteArray row(stride, '\0');
    // A positive height in the header means that the bottom row comes first.
    for (int y = h - 1; y >= 0; --y) {
        const uchar* line = rgb.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            // DIB pixels are blue, green, red.
            row[3 * x] = char(line[3 * x + 2]);
            row[3 * x + 1] = char(line[3 * x + 1]);
            row[3 * x + 2] = char(line[3 * x]);
        }
        out.bytes(row);
    }
    return out.data();
}

} // namespace

QByteArray ImageToPlaceableWmf(const QImage& Image)
{
    // Metafile coordinates are signed 16-bit numbers, so a side can be at most 32767 pixels.
    const qint16 w = qint16(Image.width());
    const qint16 h = qint16(Image.height());

    Writer records;
    // SETWINDOWORG and SETWINDOWEXT: the window is the image in pixels.
    records.u32(5);
    records.u16(0x020B);
    records.i16(0);
    records.i16(0);
    records.u32(5);
    records.u16(0x020C);
    // Metafile records hold their parameters in reverse order, so height comes before width and y
    // before x.
    records.i16(h);
    records.i16(w);
    // STRETCHDIB of the whole image onto the whole window, a plain copy.
    const QByteArray dib = Dib24(Image);
    // The 28 bytes are the record's size, function and parameters: 4 + 2 + 4 + 2 + 8 * 2. The
    // DIB's length is a multiple of 4, so the division is exact. A 2 by 2 image has a DIB of 40 +
    // 2 * 8 = 56 bytes, which makes 42 words.
    const quint32 stretchWords = quint32((28 + dib.size()) / 2);
    records.u32(stretchWords);
    records.u16(0x0F43);
    records.u32(0x00CC0020); // SRCCOPY
    records.u16(0);          // DIB_RGB_COLORS
    records.i16(h);          // source height, width, y, x
    records.i16(w);
    records.i16(0);
    records.i16(0);
    records.i16(h); // destination height, width, y, x
    records.i16(w);
    records.i16(0);
    records.i16(0);
    records.bytes(dib);
    // EOF
    records.u32(3);
    records.u16(0);

    Writer out;
    out.u32(PlaceableKey);
    out.u16(0);
    out.i16(0);
    out.i16(0);
    out.i16(w);
    out.i16(h);
    out.u16(96);
    out.u32(0);
    // The checksum is the XOR of the ten words before it, so it is taken once those 20 bytes are
    // complete and before it is appended itself.
    quint16 checksum = 0;
    for (int i = 0; i < 20; i += 2)
        checksum ^= qFromLittleEndian<quint16>(out.data().constData() + i);
    out.u16(checksum);

    out.u16(1); // in memory
    out.u16(MetafileHeaderSize / 2);
    out.u16(0x0300);
    out.u32(quint32((MetafileHeaderSize + records.data().size()) / 2));
    out.u16(0);
    // The header wants the size of the largest record, and the bitmap record is longer than the
    // others even with no pixels.
    out.u32(stretchWords);
    out.u16(0);
    out.bytes(records.data());
    return out.data();
}

QByteArray MetafileToRtfPicture(const QByteArray& D, int Width, int Height)
{
    const auto* bytes = reinterpret_cast<const uchar*>(D.constData());
    qsizetype offset = 0;
    // The length is tested first, so the key and the box are read only from bytes that exist.
    if (D.size() >= PlaceableHeaderSize && qFromLittleEndian<quint32>(bytes) == PlaceableKey) {
        offset = PlaceableHeaderSize;
        const int left = qFromLittleEndian<qint16>(bytes + 6);
        const int top = qFromLittleEndian<qint16>(bytes + 8);
        const int right = qFromLittleEndian<qint16>(bytes + 10);
        const int bottom = qFromLittleEndian<qint16>(bytes + 12);
        // The box replaces the sizes passed in: a box 100 units wide gives \picw2600.
        Width = (right - left) * 26;
        Height = (bottom - top) * 26;
    }
    QByteArray text = "{\\pict\\wmetafile8\\picw" + QByteArray::number(Width) + "\\pich" + QByteArray::number(Height)
                      + "\r\n";
    if (D.size() < offset + MetafileHeaderSize)
        throw EFormulaError(QStringLiteral("Error WMF"));
    // The header's size in 16-bit words; a header that claims more than the
    // bytes hold writes only what is there.
    const qint64 claimed = 2 * qint64(qFromLittleEndian<quint32>(bytes + offset + 6));
    // The claimed size is doubled in 64 bits, so even the largest 32-bit count does not overflow.
    // Bytes beyond the claimed size are left out.
    const qsizetype count = qsizetype(std::min<qint64>(claimed, D.size() - offset));
    const QByteArray hex = D.mid(offset, count).toHex().toUpper();
    // A line holds 78 hex digits, which is 39 bytes. 100 bytes give lines of 78, 78 and 44 digits.
    for (qsizetype i = 0; i < hex.size(); i += 78) {
        if (i > 0)
            text += "\r\n";
        text += hex.mid(i, 78);
    }
    text += "\r\n}";
    return text;
}
