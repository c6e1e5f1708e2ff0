/*
 * Compares the leading bytes with one signature after another; data that is too short or matches
 * none gives None.
 */
#include "mGraphics.h"

TGraphicClass GetGraphicClass(const QByteArray &Data)
{
    if (Data.size() >= 2 && (Data.startsWith("BM") || Data.startsWith("MB")))
        return TGraphicClass::Bitmap;
    // The length is passed explicitly because the signature starts with zero bytes, which would
    // end a plain C string.
    if (Data.size() >= 4 && Data.startsWith(QByteArray("\x00\x00\x01\x00", 4)))
        return TGraphicClass::Icon;
    if (Data.size() >= 4 && Data.startsWith("\xD7\xCD\xC6\x9A"))
        return TGraphicClass::Metafile;
    // Bytes 4 and 5 hold the segment length, which varies, so they are skipped.
    if (Data.size() >= 10 && Data.startsWith("\xFF\xD8\xFF\xE0") && Data.mid(6, 4) == "JFIF")
        return TGraphicClass::JPEGImage;
    if (Data.size() >= 10 && Data.startsWith("\xFF\xD8\xFF\xE1") && Data.mid(6, 4) == "Exif")
        return TGraphicClass::JPEGImage;
    return TGraphicClass::None;
}
