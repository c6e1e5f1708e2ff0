#pragma once

#include <QByteArray>
#include <QTextFormat>

#include <functional>

class QTextDocument;

namespace richtext {

struct RtfWriteOptions
{
    // Writes an embedded object (a QTextFormat of a user object type, such as
    // a control placed in the text) as rich text, typically a \pict group.
    // Objects it leaves empty are left out.
    std::function<QByteArray(const QTextFormat &)> objectWriter;
    // The width that percentage table widths are taken of, in twips
    // (A4 with 2 cm margins).
    int pageWidthTwips = 9638;
};

// The document as rich text that Windows editors and our reader read back
// to the same text, formatting, tables and pictures. Text is written in
// Windows-1251 where it can be, \u escapes elsewhere.
QByteArray writeRtf(const QTextDocument *doc, const RtfWriteOptions &options = {});

// One picture as an RTF \pict group: PNG, JPEG and EMF as blips, WMF as a
// Windows metafile (a placeable header is taken off), a packed DIB as
// \dibitmap; other images as PNG. sizePx is the shown size.
QByteArray pictureToRtf(const QByteArray &bytes, QSizeF sizePx);

} // namespace richtext
