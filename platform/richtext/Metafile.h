#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QSizeF>
#include <QString>

namespace richtext {

// Windows metafiles (WMF, with or without the placeable header) and enhanced
// metafiles (EMF) played by our own small player. Formula pictures of Windows
// equation editors are WMF made of text, lines and polygons; those records are
// drawn. A drawing record the player does not know turns the whole picture
// into a framed placeholder of the same size, so nothing half-drawn passes for
// the real picture.
struct MetafilePlayback
{
    QImage image;         // sizePx, transparent where nothing was drawn
    bool complete = true; // false: placeholder shown, or the data ended early
    QString unsupported;  // the first record that made it a placeholder
};

// The metafile's own size in pixels at 96 dpi: the placeable header's box,
// the EMF frame, or for a bare WMF its window extent taken as twips. Empty
// when nothing tells the size.
QSizeF metafileNaturalSize(QByteArrayView data);

// A metafile is played at most at this many pixels, whatever size it or its
// document declares (a few bytes can declare a box of a million units a
// side): a formula played at twice its shown size needs a small part of it.
constexpr qint64 kMaxMetafileRenderPixels = 2048 * 2048;
// The size to play a metafile at for the wanted one: the wanted size, made
// smaller in its proportions to kMaxMetafileRenderPixels when it is larger,
// and at least a pixel a side.
QSize metafileRenderSize(QSizeF wanted);

MetafilePlayback renderWmf(QByteArrayView data, QSize sizePx);
MetafilePlayback renderEmf(QByteArrayView data, QSize sizePx);

// The code page of text in fonts with the default character set, as on the
// Windows machines where the metafiles were drawn.
constexpr int kMetafileDefaultCodePage = 1251;

} // namespace richtext
