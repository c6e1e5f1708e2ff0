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

PictureSource documentPictureSource(const QTextDocument *doc, const QString &name);
QImage documentPictureImage(const QTextDocument *doc, const QString &name);

QTextImageFormat pictureCharFormat(const QString &name, QSizeF sizePx);

} // namespace richtext

Q_DECLARE_METATYPE(richtext::PictureSource)
