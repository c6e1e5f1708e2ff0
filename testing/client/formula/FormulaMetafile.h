#pragma once

// The formula editor's picture for rich text: a placeable Windows metafile
// that holds one bitmap of the editor's look, and the RTF picture group of a
// metafile.

#include <QByteArray>

class QImage;

// A placeable WMF whose bounding box is the image's size in pixels (96 units
// an inch) and which stretches the image, as a 24-bit DIB, over that box.
QByteArray ImageToPlaceableWmf(const QImage& Image);

// "{\pict\wmetafile8\picw..\pich..}" of a metafile in its file form. A
// placeable header gives the size (its box times 26) and is left out;
// without it Width and Height are used. EFormulaError "Error WMF" when the
// bytes are shorter than a metafile header.
QByteArray MetafileToRtfPicture(const QByteArray& D, int Width, int Height);
