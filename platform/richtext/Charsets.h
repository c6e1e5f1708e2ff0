#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <memory>

class QStringDecoder;

namespace richtext {

// Code pages that Windows writes into rich text: \ansicpgN and the code page
// behind each \fcharsetN of the font table.
constexpr int kCodePageSymbol = 42; // the Symbol font's own byte layout
constexpr int kCodePagePictureFont = 43; // other picture fonts: U+F000 + byte
constexpr int kCodePageUtf8 = 65001;

// The code page of a Windows font character set; the document's \ansicpg
// stands for DEFAULT_CHARSET (1) and any set we do not know.
int codePageForCharset(int charset, int documentCodePage);
// The font character set to declare for a code page (the reverse, for writing).
int charsetForCodePage(int codePage);

// Fonts whose byte codes are pictures, not letters; "Symbol" is the only one
// with a Unicode mapping.
bool isSymbolFontName(const QString &family);
bool isSymbolCharsetFontName(const QString &family);

// Symbol font byte <-> Unicode. Bytes without a letter map to the private use
// area (U+F000 + byte) so that writing them back gives the same byte.
QChar symbolToUnicode(unsigned char byte);
// -1 when the character has no byte in the Symbol font.
int unicodeToSymbol(QChar ch);

// Decodes byte runs in any code page the reader meets; the Windows-1251 path
// uses the suite's own codec, the others Qt's (ICU) decoders, cached.
class ByteDecoder
{
public:
    ByteDecoder();
    ~ByteDecoder();
    ByteDecoder(const ByteDecoder &) = delete;
    ByteDecoder &operator=(const ByteDecoder &) = delete;

    void decodeAppend(QString &out, QByteArrayView bytes, int codePage);

private:
    QStringDecoder *decoderFor(int codePage);
    QHash<int, std::shared_ptr<QStringDecoder>> m_decoders;
};

} // namespace richtext
