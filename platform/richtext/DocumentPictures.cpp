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

// What the document's pictures took so far: kept among its resources, so
// that clear(), which drops the pictures, gives the room back with them.
const QUrl kRoomUrl(QStringLiteral("picture-room:"));

} // namespace

bool takePictureRoom(QTextDocument *doc, QSize size)
{
    const QVariantList taken = doc->resource(QTextDocument::UserResource, kRoomUrl).toList();
    const int count = taken.value(0).toInt();
    const qint64 pixels = taken.value(1).toLongLong();
    const qint64 more = qint64(qMax(1, size.width())) * qMax(1, size.height());
    if (count >= kMaxDocumentPictures || more > kMaxDocumentPicturePixels - pixels)
        return false;
    doc->addResource(QTextDocument::UserResource, kRoomUrl, QVariantList{count + 1, pixels + more});
    return true;
}

QImage pastBoundSign()
{
    // One image for every place: Qt shares its pixels among the names.
    static const QImage sign = placeholderImage(QSize(kPastBoundSignSide, kPastBoundSignSide));
    return sign;
}

QString addDocumentPicture(QTextDocument *doc, const QImage &image, const PictureSource &source)
{
    const QString name = QStringLiteral("picture:%1").arg(++g_pictureSeq);
    doc->addResource(QTextDocument::ImageResource, pictureUrl(name), image);
    if (source.format != PictureFormat::Unknown)
        doc->addResource(QTextDocument::UserResource, sourceUrl(name), QVariant::fromValue(source));
    return name;
}

namespace {

// The sign in the picture's place; its bytes stay with it, so that the
// document written again keeps the picture.
QString pastBound(QTextDocument *doc, const PictureSource &source, QSizeF *sizePx)
{
    if (sizePx)
        *sizePx = QSizeF(kPastBoundSignSide, kPastBoundSignSide);
    return addDocumentPicture(doc, pastBoundSign(), source);
}

} // namespace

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
        const QSize render = metafileRenderSize(natural * 2);
        if (!takePictureRoom(doc, render)) {
            return pastBound(doc, PictureSource{format, bytes, {}}, sizePx);
        }
        image = decodePicture(bytes, format, render);
    } else {
        // The declared size is taken before anything is decoded; a picture
        // that declares none is held to what it decodes to.
        const bool declared = !natural.isEmpty();
        if (declared && !takePictureRoom(doc, natural.toSize())) {
            return pastBound(doc, PictureSource{format, bytes, {}}, sizePx);
        }
        image = decodePicture(bytes, format);
        if (!declared && !image.isNull() && !takePictureRoom(doc, image.size())) {
            return pastBound(doc, PictureSource{format, bytes, {}}, sizePx);
        }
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
