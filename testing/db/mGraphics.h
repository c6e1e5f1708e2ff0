#pragma once

#include <QByteArray>

// The picture class of a stored picture, told by its first bytes. PNG and
// metafiles without the placeable header have no class here: the question
// pictures of the courses are bitmaps, icons, placeable metafiles and JPEG.
enum class TGraphicClass {
    None,
    Bitmap,
    Icon,
    Metafile,
    JPEGImage,
};

TGraphicClass GetGraphicClass(const QByteArray &Data);
