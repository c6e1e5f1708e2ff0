#include "platform/richtext/Pictures.h"
#include "testsupport/CraftedFiles.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>

namespace {

// A picture is decoded only within the bounds: one that declares more is
// refused by its declared size, before anything is decoded.
TEST(PicturesTest, APictureIsDecodedOnlyWithinItsBounds)
{
    struct Case
    {
        QSize size;
        richtext::PictureRead read;
    };
    const Case cases[] = {{{6000, 4000}, richtext::PictureRead::Read},
                          {{7900, 7900}, richtext::PictureRead::TooLarge},
                          {{30000, 30000}, richtext::PictureRead::TooLarge},
                          {{20000, 10}, richtext::PictureRead::TooLarge}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.width());
        QByteArray bytes = testsupport::craftedPng(c.size.width(), c.size.height());
        EXPECT_LT(bytes.size(), 600 * 1024);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        QImage image;
        QSize declared;
        EXPECT_EQ(richtext::readBoundedPicture(reader, image, &declared), c.read);
        EXPECT_EQ(declared, c.size);
        EXPECT_EQ(image.isNull(), c.read != richtext::PictureRead::Read);
        if (!image.isNull())
            EXPECT_EQ(image.size(), c.size);
        // Rich text and documents show no picture in its place.
        EXPECT_EQ(richtext::decodePicture(bytes).isNull(), c.read != richtext::PictureRead::Read);
    }
    EXPECT_EQ(richtext::tooLargePictureText(QStringLiteral("фото.png"), QSize(30000, 30000)),
              QStringLiteral("Картинка «фото.png» слишком велика: 30000×30000 точек, а принимаются картинки не больше "
                             "50 миллионов точек. Уменьшите её и повторите."));
}

// Icons and button pictures from the database: a picture declaring more
// than an icon's size is never decoded, whatever its kind.
TEST(PicturesTest, AnIconIsDecodedOnlyAtAnIconsSize)
{
    QImage small(32, 32, QImage::Format_ARGB32);
    small.fill(Qt::red);
    for (const char* kind : {"ICO", "PNG", "BMP"}) {
        SCOPED_TRACE(kind);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(small.save(&buffer, kind));
        EXPECT_EQ(richtext::decodeIcon(bytes, "ICO").size(), QSize(32, 32));
        EXPECT_EQ(richtext::decodeIcon(bytes).size(), QSize(32, 32));
    }
    EXPECT_TRUE(richtext::decodeIcon(testsupport::craftedPng(30000, 30000), "ICO").isNull());
    EXPECT_TRUE(richtext::decodeIcon(testsupport::craftedPng(richtext::kMaxIconSide + 1, 16)).isNull());
    EXPECT_TRUE(richtext::decodeIcon(QByteArray("not a picture")).isNull());
}

} // namespace
