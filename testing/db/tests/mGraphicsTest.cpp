/*
 * Feeds short byte arrays, complete signatures as well as cut or foreign ones, to GetGraphicClass
 * and compares each answer with the class in the same table row. A new format or edge case needs
 * one more row only.
 */
#include "testing/db/mGraphics.h"

#include <gtest/gtest.h>

TEST(mGraphics, GetGraphicClassBySignature)
{
    struct Case
    {
        // Rows that contain zero bytes pass their length explicitly. Built from the bare literal,
        // the icon row would stop at its first zero and be empty.
        QByteArray data;
        TGraphicClass cls;
    } cases[] = {
        {"BM", TGraphicClass::Bitmap},
        {"MB", TGraphicClass::Bitmap},
        {"B", TGraphicClass::None},
        {QByteArray("\x00\x00\x01\x00", 4), TGraphicClass::Icon}, // an icon of 4 bytes
        {QByteArray("\x00\x00\x01", 3), TGraphicClass::None},
        {QByteArray("\x00\x00\x02\x00", 4), TGraphicClass::None}, // a cursor
        {"\xD7\xCD\xC6\x9A", TGraphicClass::Metafile},
        {QByteArray("\x01\x00\x09\x00\x00\x03", 6), TGraphicClass::None}, // metafile without the placeable header
        {QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10), TGraphicClass::JPEGImage},
        {QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFI", 9), TGraphicClass::None}, // a 9-byte JPEG header
        {QByteArray("\xFF\xD8\xFF\xE1\x12\x34" "Exif\x00\x00", 12), TGraphicClass::JPEGImage},
        {QByteArray("\xFF\xD8\xFF\xE1\x12\x34JFIF", 10), TGraphicClass::None},
        {QByteArray("\xFF\xD8\xFF\xDB\x00\x43JFIF", 10), TGraphicClass::None},
        {"\x89PNG\r\n\x1a\n", TGraphicClass::None},
        {QByteArray(), TGraphicClass::None},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetGraphicClass(c.data), c.cls) << c.data.toHex().constData();
}
