#pragma once

#include "Pictures.h"

#include <QImage>
#include <QMetaType>
#include <QSizeF>
#include <QString>
#include <QTextImageFormat>

class QTextDocument;

namespace richtext {

// A picture of a document keeps its original bytes beside the image that is
// shown, so that writing the document gives back the same picture (a metafile
// stays a metafile) instead of a screen copy.
struct PictureSource
{
    PictureFormat format = PictureFormat::Unknown;
    QByteArray data;
    // Size the metafile's logical units stand for, when the bytes do not say
    // it themselves (a bare WMF in rich text): the \picw/\pich extent.
    QSize metafileExtent;
};

// Adds the picture to the document's resources under a fresh name and gives
// the name for a QTextImageFormat.
QString addDocumentPicture(QTextDocument *doc, const QImage &image, const PictureSource &source = {});
// Decodes bytes (any format of Pictures.h) into a picture of the document.
// An empty name when the bytes are not a picture; sizePx is the shown size.
QString addDocumentPicture(QTextDocument *doc, const QByteArray &bytes, QSizeF *sizePx = nullptr);

// What the pictures of one document may take in all, whatever the document
// (rich text of a question, its answers, a pasted page): at most this many
// pictures, and together no more pixels than one picture from outside may
// have. A document of a few kilobytes can name thousands of pictures, each
// declaring thousands of pixels a side; past these bounds a picture is
// neither decoded nor drawn, and one small sign stands in its place.
constexpr int kMaxDocumentPictures = 256;
constexpr qint64 kMaxDocumentPicturePixels = kMaxPicturePixels;
// The sign's size in pixels.
constexpr int kPastBoundSignSide = 16;

// Takes room for a picture of the given size (its decoded pixels) from what
// the document's pictures may take in all; false, and nothing taken, when
// the document has no room left for it. Emptying the document (clear())
// gives the room back.
bool takePictureRoom(QTextDocument *doc, QSize size);
// The one small sign (a crossed frame of kPastBoundSignSide) drawn for every
// picture of a document past its bounds.
QImage pastBoundSign();

PictureSource documentPictureSource(const QTextDocument *doc, const QString &name);
QImage documentPictureImage(const QTextDocument *doc, const QString &name);

QTextImageFormat pictureCharFormat(const QString &name, QSizeF sizePx);

} // namespace richtext

Q_DECLARE_METATYPE(richtext::PictureSource)
