#include "DocumentPictures.h"

#include <QAtomicInteger>
#include <QTextDocument>
#include <QUrl>

namespace richtext {

namespace {

QAtomicInteger<quint64> g_pictureSeq;

QUrl pictureUrl(const QString &name)
{
    return QUrl(name);
}

// Qt keeps one resource per address whatever its type: the bytes get their own.
QUrl sourceUrl(const QString &name)
{
    return QUrl(name + QLatin1String("#source"));
}

} // namespace

QString addDocumentPicture(QTextDocument *doc, const QImage &image, const PictureSource &source)
{
    const QString name = QStringLiteral("picture:%1").arg(++g_pictureSeq);
    doc->addResource(QTextDocument::ImageResource, pictureUrl(name), image);
    if (source.format != PictureFormat::Unknown)
        doc->addResource(QTextDocument::UserResource, sourceUrl(name), QVariant::fromValue(source));
    return name;
}

QString addDocumentPicture(QTextDocument *doc, const QByteArray &bytes, QSizeF *sizePx)
{
    const PictureFormat format = detectPictureFormat(bytes);
    if (format == PictureFormat::Unknown)
        return {};
    QSizeF natural = pictureNaturalSize(bytes, format);
    QImage image;
    if (format == PictureFormat::Wmf || format == PictureFormat::Emf) {
        if (natural.isEmpty())
            natural = QSizeF(96, 96);
        // Twice the shown size keeps the lines of a formula sharp when printed.
        image = decodePicture(bytes, format, (natural * 2).toSize());
    } else {
        image = decodePicture(bytes, format);
        if (natural.isEmpty())
            natural = image.size();
    }
    if (image.isNull())
        return {};
    if (sizePx)
        *sizePx = natural;
    return addDocumentPicture(doc, image, PictureSource{format, bytes, {}});
}

PictureSource documentPictureSource(const QTextDocument *doc, const QString &name)
{
    const QVariant v = doc->resource(QTextDocument::UserResource, sourceUrl(name));
    if (v.canConvert<PictureSource>())
        return v.value<PictureSource>();
    return {};
}

QImage documentPictureImage(const QTextDocument *doc, const QString &name)
{
    const QVariant v = doc->resource(QTextDocument::ImageResource, pictureUrl(name));
    if (v.typeId() == QMetaType::QImage)
        return v.value<QImage>();
    if (v.typeId() == QMetaType::QPixmap || v.typeId() == QMetaType::QByteArray)
        return v.value<QImage>();
    return {};
}

QTextImageFormat pictureCharFormat(const QString &name, QSizeF sizePx)
{
    QTextImageFormat f;
    f.setName(name);
    if (sizePx.width() > 0)
        f.setWidth(sizePx.width());
    if (sizePx.height() > 0)
        f.setHeight(sizePx.height());
    return f;
}

} // namespace richtext
