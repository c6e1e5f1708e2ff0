#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSizeF>
#include <QString>

class QImageReader;

namespace richtext {

// The kinds of picture bytes that rich text and the database's picture
// columns carry.
enum class PictureFormat {
    Unknown,
    Bmp,  // a bitmap file ("BM")
    Dib,  // a packed device-independent bitmap: info header, colours, bits
    Icon,
    Wmf,  // Windows metafile, with or without the placeable header
    Emf,
    Jpeg,
    Png,
    Gif,
};

// Tells the format by the first bytes; Dib and headerless Wmf are only told
// apart from noise by their headers' plausibility.
PictureFormat detectPictureFormat(QByteArrayView data);
const char *pictureFormatName(PictureFormat format);

// Decodes any supported picture. Metafiles are played at sizePx (their own size
// when empty). A null image when the bytes are not a picture we can read.
QImage decodePicture(QByteArrayView data, QSize sizePx = {});
QImage decodePicture(QByteArrayView data, PictureFormat format, QSize sizePx = {});

// The picture's own size in pixels at 96 dpi, empty when unknown.
QSizeF pictureNaturalSize(QByteArrayView data, PictureFormat format);

// A packed DIB (BITMAPINFOHEADER or BITMAPCOREHEADER, colour table, bits)
// made into an image; colours given as palette indices (DIB_PAL_COLORS) are
// shown as grey levels.
QImage decodeDib(QByteArrayView dib, bool paletteIndices = false);
// A bitmap file made of a packed DIB.
QByteArray dibToBmp(QByteArrayView dib);
// The device-dependent bitmap of \wbitmap: rows of widthBytes bytes, top down.
QImage decodeDdb(QByteArrayView bits, int width, int height, int widthBytes, int bitsPixel);

// Pictures from outside (a pupil's photo, the pictures of a document or of
// rich text) are decoded only up to this many pixels: more than any camera's
// photo, far less than a picture that declares tens of thousands of pixels a
// side in a file of a few kilobytes, which would take gigabytes decoded.
constexpr qint64 kMaxPicturePixels = 50'000'000;
// The largest picture file from outside: an uncompressed bitmap of that many
// pixels, with room to spare.
constexpr qint64 kMaxPictureFileSize = qint64(256) * 1024 * 1024;

enum class PictureRead
{
    Read,
    TooLarge,   // declares more than kMaxPicturePixels: not decoded
    NotAPicture // does not read as its kind
};
// Decodes a picture with Qt's reader, which its caller made: the declared
// size is checked before anything is decoded, and the reader may allocate
// no more than a picture within the bounds takes. `declared` receives the
// size the picture declares.
PictureRead readBoundedPicture(QImageReader& reader, QImage& image, QSize* declared = nullptr);
// Icons and the pictures of buttons, from the database (where a packet may
// have brought them): decoded only when the size they declare is at most
// kMaxIconSide a side, and with an allocation bound for a reader that
// declares none. `format` is the kind tried first ("ICO"), the bytes' own
// kind after it; a null image when they are past the bound or no picture.
constexpr int kMaxIconSide = 1024;
QImage decodeIcon(QByteArrayView data, const char *format = nullptr);

// The refusal of a picture past the bounds: "Картинка «name» слишком велика: ...".
QString tooLargePictureText(const QString& name, QSize declared);

// A grey frame in place of a picture that cannot be shown: of the given
// size up to 256 pixels a side, to be shown at the size of the place.
QImage placeholderImage(QSize size);

} // namespace richtext
