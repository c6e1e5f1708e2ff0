/*
 * Turns picture bytes of several kinds into a QImage and refuses sizes past fixed bounds.
 * detectPictureFormat tells the kind from the leading bytes, and decodePicture passes them on to
 * Qt's reader, to decodeDib or to the metafile player. A packed DIB gets a file header from
 * dibToBmp and is then read like a BMP file. readBoundedPicture applies the bounds for these Qt
 * reads; decodeIcon has tighter ones of its own, and decodeDdb sets its pixels by hand. The
 * decoders answer failure with a null image.
 */
#include "Pictures.h"

#include "Metafile.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QtEndian>

namespace richtext {

namespace {

constexpr int kMaxPictureSide = 16384;
constexpr int kMaxPlaceholderSide = 256;

quint16 le16(const char *p)
{
    return qFromLittleEndian<quint16>(p);
}
quint32 le32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}

// Both limits must hold: 8000×6000 is 48 million pixels and passes, while 16384×4000 keeps to the
// side limit but makes 65.5 million and is refused.
bool withinBounds(QSize s)
{
    return s.width() <= kMaxPictureSide && s.height() <= kMaxPictureSide
           && qint64(s.width()) * s.height() <= kMaxPicturePixels;
}

bool startsWith(QByteArrayView data, QByteArrayView prefix)
{
    return data.size() >= prefix.size() && data.first(prefix.size()) == prefix;
}

// The first field is the header's own size and tells its version. The 12-byte header has 16-bit
// fields, so its planes stand at offset 8; the longer ones share the layout of the first 40 bytes.
// A negative height means rows stored top down, so only zero is refused.
bool plausibleDibHeader(QByteArrayView d)
{
    if (d.size() < 12)
        return false;
    const quint32 hs = le32(d.data());
    if (hs == 12)
        return le16(d.data() + 8) == 1;
    if (hs != 40 && hs != 52 && hs != 56 && hs != 64 && hs != 108 && hs != 124)
        return false;
    if (d.size() < 40)
        return false;
    const qint32 w = qint32(le32(d.data() + 4));
    const qint32 h = qint32(le32(d.data() + 8));
    const quint16 planes = le16(d.data() + 12);
    const quint16 bpp = le16(d.data() + 14);
    return w > 0 && h != 0 && planes == 1
           && (bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32);
}

// fromRawData shares the caller's bytes, which is enough because the buffer and reader end with
// this call. Too large and unreadable both become a null image here; a caller that must tell them
// apart uses readBoundedPicture.
QImage readWithQt(QByteArrayView data, const char *format)
{
    QByteArray copy = QByteArray::fromRawData(data.data(), data.size());
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf, format);
    QImage img;
    if (readBoundedPicture(reader, img) != PictureRead::Read)
        return {};
    return img;
}

} // namespace

// `declared` is filled before the bounds are tested, so a caller that gets TooLarge still has the
// size for tooLargePictureText. An invalid size is no refusal: the read goes on under the
// allocation limit, 50,000,000 × 8 / 1,048,576 = 381, plus one for the fraction cut off. Qt keeps
// that limit for the whole process, so it is set again before each read.
PictureRead readBoundedPicture(QImageReader &reader, QImage &image, QSize *declared)
{
    const QSize s = reader.size();
    if (declared)
        *declared = s;
    if (s.isValid() && !withinBounds(s))
        return PictureRead::TooLarge;
    // Room for the picture at 64 bits a pixel (16-bit channels), in megabytes;
    // a reader that does not know the size before decoding is held to it too.
    reader.setAllocationLimit(int(kMaxPicturePixels * 8 / (1024 * 1024)) + 1);
    return reader.read(&image) ? PictureRead::Read : PictureRead::NotAPicture;
}

QImage decodeIcon(QByteArrayView data, const char *format)
{
    QByteArray copy = QByteArray::fromRawData(data.data(), data.size());
    const auto read = [&copy](const char *kind) {
        QBuffer buf(&copy);
        buf.open(QIODevice::ReadOnly);
        QImageReader reader(&buf, kind);
        const QSize s = reader.size();
        if (s.isValid() && (s.width() > kMaxIconSide || s.height() > kMaxIconSide))
            return QImage();
        // An icon file holds several sizes: room for the largest at 32 bits,
        // twice over, in megabytes.
        reader.setAllocationLimit(int(qint64(kMaxIconSide) * kMaxIconSide * 4 * 2 / (1024 * 1024)));
        return reader.read();
    };
    // With no format given the first attempt already lets Qt choose by content, so a second would
    // only repeat it. Each attempt has its own buffer and starts at the first byte.
    const QImage image = read(format);
    return image.isNull() && format ? read(nullptr) : image;
}

QString tooLargePictureText(const QString &name, QSize declared)
{
    return QStringLiteral("Картинка «%1» слишком велика: %2×%3 точек, а принимаются картинки не больше %4 миллионов "
                          "точек. Уменьшите её и повторите.")
        .arg(name)
        .arg(declared.width())
        .arg(declared.height())
        .arg(kMaxPicturePixels / 1'000'000);
}

// The order matters: fixed signatures are tried first, and the tests that go by plausible header
// fields last, since a few small numbers agree by chance more easily.
PictureFormat detectPictureFormat(QByteArrayView d)
{
    if (startsWith(d, "BM"))
        return PictureFormat::Bmp;
    if (startsWith(d, "\x89PNG"))
        return PictureFormat::Png;
    if (startsWith(d, "\xFF\xD8\xFF"))
        return PictureFormat::Jpeg;
    if (startsWith(d, "GIF8"))
        return PictureFormat::Gif;
    // The length is given because a view made from a literal ends at its first zero byte: without
    // it the prefix would be empty and match any data.
    if (startsWith(d, QByteArrayView("\x00\x00\x01\x00", 4)))
        return PictureFormat::Icon;
    if (startsWith(d, "\xD7\xCD\xC6\x9A"))
        return PictureFormat::Wmf;
    if (d.size() >= 44 && le32(d.data()) == 1 && d.sliced(40, 4) == QByteArrayView(" EMF"))
        return PictureFormat::Emf;
    if (d.size() >= 18 && (le16(d.data()) == 1 || le16(d.data()) == 2) && le16(d.data() + 2) == 9
        && (le16(d.data() + 4) == 0x0300 || le16(d.data() + 4) == 0x0100))
        return PictureFormat::Wmf;
    if (plausibleDibHeader(d))
        return PictureFormat::Dib;
    return PictureFormat::Unknown;
}

const char *pictureFormatName(PictureFormat format)
{
    switch (format) {
    case PictureFormat::Bmp: return "bmp";
    case PictureFormat::Dib: return "dib";
    case PictureFormat::Icon: return "ico";
    case PictureFormat::Wmf: return "wmf";
    case PictureFormat::Emf: return "emf";
    case PictureFormat::Jpeg: return "jpeg";
    case PictureFormat::Png: return "png";
    case PictureFormat::Gif: return "gif";
    case PictureFormat::Unknown: break;
    }
    return "";
}

QImage decodePicture(QByteArrayView data, QSize sizePx)
{
    return decodePicture(data, detectPictureFormat(data), sizePx);
}

QImage decodePicture(QByteArrayView data, PictureFormat format, QSize sizePx)
{
    switch (format) {
    case PictureFormat::Bmp:
        return readWithQt(data, "bmp");
    case PictureFormat::Dib:
        return decodeDib(data);
    case PictureFormat::Icon:
        return readWithQt(data, "ico");
    case PictureFormat::Jpeg:
        return readWithQt(data, "jpeg");
    case PictureFormat::Png:
        return readWithQt(data, "png");
    case PictureFormat::Gif:
        return readWithQt(data, "gif");
    case PictureFormat::Wmf:
    case PictureFormat::Emf: {
        // An empty wanted size gives way to the metafile's own. toSize rounds, so an extent under
        // half a pixel becomes 0 and ends, like an unknown size, as 96×96: an inch a side at 96
        // dpi.
        QSize size = sizePx;
        if (size.isEmpty())
            size = pictureNaturalSize(data, format).toSize();
        if (size.isEmpty())
            size = QSize(96, 96);
        return format == PictureFormat::Wmf ? renderWmf(data, size).image
                                            : renderEmf(data, size).image;
    }
    case PictureFormat::Unknown:
        break;
    }
    return {};
}

QSizeF pictureNaturalSize(QByteArrayView data, PictureFormat format)
{
    switch (format) {
    case PictureFormat::Wmf:
    case PictureFormat::Emf:
        return metafileNaturalSize(data);
    case PictureFormat::Dib:
        if (data.size() >= 12) {
            if (le32(data.data()) == 12)
                return QSizeF(le16(data.data() + 4), le16(data.data() + 6));
            if (data.size() >= 16)
                return QSizeF(qAbs(qint32(le32(data.data() + 4))), qAbs(qint32(le32(data.data() + 8))));
        }
        return {};
    case PictureFormat::Unknown:
        return {};
    default: {
        QByteArray copy = QByteArray::fromRawData(data.data(), data.size());
        QBuffer buf(&copy);
        buf.open(QIODevice::ReadOnly);
        QImageReader reader(&buf);
        const QSize s = reader.size();
        return s.isValid() ? QSizeF(s) : QSizeF();
    }
    }
}

QByteArray dibToBmp(QByteArrayView dib)
{
    if (dib.size() < 12)
        return {};
    const quint32 hs = le32(dib.data());
    // The offset of the pixel bits is the sum of what stands before them: file header, info
    // header, colour table and separate channel masks. A 40-byte header with 8 bits a pixel and a
    // colour count of 0 gives 14 + 40 + 256 × 4 = 1078.
    quint32 offBits = 14 + hs;
    if (hs == 12) {
        const int bpp = le16(dib.data() + 10);
        // The 12-byte header has no colour count, so the table is taken as full, at 3 bytes a
        // colour: 4 bits a pixel give 3 << 4 = 48 bytes.
        if (bpp <= 8)
            offBits += 3u << bpp;
    } else if (dib.size() >= 40) {
        const int bpp = le16(dib.data() + 14);
        const quint32 compression = le32(dib.data() + 16);
        quint32 used = le32(dib.data() + 32);
        if (used == 0 && bpp <= 8)
            used = 1u << bpp;
        if (used > 256)
            used = 256;
        offBits += used * 4;
        if (hs == 40 && (compression == 3 || compression == 6))
            offBits += compression == 3 ? 12 : 16;
    }
    QByteArray out;
    out.reserve(14 + dib.size());
    out.append("BM", 2);
    char buf[4];
    qToLittleEndian<quint32>(quint32(14 + dib.size()), buf);
    out.append(buf, 4);
    out.append(QByteArray(4, '\0'));
    qToLittleEndian<quint32>(offBits, buf);
    out.append(buf, 4);
    out.append(dib.data(), dib.size());
    return out;
}

QImage decodeDib(QByteArrayView dib, bool paletteIndices)
{
    if (!plausibleDibHeader(dib))
        return {};
    const quint32 hs = le32(dib.data());
    const int bpp = hs == 12 ? le16(dib.data() + 10) : le16(dib.data() + 14);
    const int w = hs == 12 ? le16(dib.data() + 4) : qAbs(qint32(le32(dib.data() + 4)));
    const int h = hs == 12 ? le16(dib.data() + 6) : qAbs(qint32(le32(dib.data() + 8)));
    if (!withinBounds(QSize(w, h)))
        return {};
    QByteArray d(dib.data(), dib.size());
    if (paletteIndices && bpp <= 8 && hs >= 40) {
        // The colour table holds 16-bit palette indices; without the
        // metafile's palette, grey levels keep the picture readable.
        quint32 used = le32(dib.data() + 32);
        if (used == 0 || used > (1u << bpp))
            used = 1u << bpp;
        QByteArray table;
        for (quint32 i = 0; i < used; ++i) {
            // Spreads the greys evenly from black to white: of 16 entries, entry 5 becomes 255 × 5
            // / 15 = 85. A single entry is black, which also avoids a division by zero.
            const int g = used > 1 ? int(255 * i / (used - 1)) : 0;
            table.append(char(g)).append(char(g)).append(char(g)).append('\0');
        }
        // An index takes 2 bytes and a colour 4, so the bits move back: 256 entries turn 512 bytes
        // into 1024. dibToBmp counts 4 bytes a colour, which fits only after this exchange.
        const qsizetype indexBytes = qsizetype(used) * 2;
        if (d.size() < hs + indexBytes)
            return {};
        d = d.left(hs) + table + d.mid(hs + indexBytes);
    }
    // A 32-bit DIB with BI_RGB keeps garbage in the fourth byte; Qt would take
    // it as alpha for a V4/V5 header only, which is what Windows does too.
    return readWithQt(dibToBmp(d), "bmp");
}

QImage decodeDdb(QByteArrayView bits, int width, int height, int widthBytes, int bitsPixel)
{
    if (width <= 0 || height <= 0 || !withinBounds(QSize(width, height)))
        return {};
    if (bitsPixel != 1 && bitsPixel != 8 && bitsPixel != 16 && bitsPixel != 24 && bitsPixel != 32)
        return {};
    // Rows are padded to 16-bit words: 10 pixels at 1 bit give (10 + 15) / 16 = 1 word, 2 bytes.
    if (widthBytes <= 0)
        widthBytes = ((width * bitsPixel + 15) / 16) * 2;
    // All rows must be present, so the loop stays inside bits. A row too short for its width is
    // accepted, and the pixels past its end stay white.
    if (qint64(widthBytes) * height > bits.size())
        return {};
    QImage img(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const uchar *>(bits.data()) + qsizetype(y) * widthBytes;
        auto *out = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < width; ++x) {
            QRgb c = qRgb(255, 255, 255);
            switch (bitsPixel) {
            // The leftmost pixel is the highest bit: pixel 10 is in byte 1 under the mask 0x80 >>
            // 2 = 0x20.
            case 1:
                if ((x >> 3) < widthBytes)
                    c = (row[x >> 3] & (0x80 >> (x & 7))) ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
                break;
            case 8:
                if (x < widthBytes)
                    c = qRgb(row[x], row[x], row[x]);
                break;
            case 16:
                if (x * 2 + 1 < widthBytes) {
                    const quint16 v = quint16(row[x * 2] | (row[x * 2 + 1] << 8));
                    c = qRgb(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31, (v & 31) * 255 / 31);
                }
                break;
            case 24:
                if (x * 3 + 2 < widthBytes)
                    c = qRgb(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
                break;
            case 32:
                if (x * 4 + 3 < widthBytes)
                    c = qRgb(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]);
                break;
            default:
                return {};
            }
            out[x] = c;
        }
    }
    return img;
}

// Each side is cut on its own, so 1000×100 becomes 256×100; stretching it to its place restores
// the proportions.
QImage placeholderImage(QSize size)
{
    if (size.isEmpty())
        size = QSize(32, 32);
    // A frame and its diagonals read as well stretched: a large place is
    // drawn small and shown at its size, never decoded at it.
    size = size.boundedTo(QSize(kMaxPlaceholderSide, kMaxPlaceholderSide));
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(240, 240, 240));
    QPainter p(&img);
    p.setPen(QPen(QColor(128, 128, 128), 1));
    // A one-pixel outline reaches one pixel past its rectangle's size, so the rectangle is made
    // smaller to keep the right and bottom edges in the image.
    p.drawRect(QRect(QPoint(0, 0), size - QSize(1, 1)));
    p.drawLine(QPoint(0, 0), QPoint(size.width() - 1, size.height() - 1));
    p.drawLine(QPoint(0, size.height() - 1), QPoint(size.width() - 1, 0));
    return img;
}

} // namespace richtext
