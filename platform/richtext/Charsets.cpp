/*
 * Maps font charset numbers to code pages and back, and turns bytes of a code page into Unicode
 * text. The code page from codePageForCharset() can go straight to ByteDecoder::decodeAppend(),
 * which handles a few code pages itself and gives the rest to a QStringDecoder kept per code page.
 * Symbol text uses one table, read forwards by symbolToUnicode() and backwards through
 * symbolReverse(); bytes without a character there become U+F000 plus the byte, so
 * unicodeToSymbol() can still recover them.
 */
#include "Charsets.h"

#include "platform/os/Cp1251.h"

#include <QStringDecoder>

namespace richtext {

namespace {

// Symbol font bytes 0x20..0xFF; zero where the byte has no character.
const char16_t kSymbolTable[224] = {
    // 0x20
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B,
    0x0028, 0x0029, 0x2217, 0x002B, 0x002C, 0x2212, 0x002E, 0x002F,
    // 0x30
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    // 0x40
    0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393,
    0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F,
    // 0x50
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9,
    0x039E, 0x03A8, 0x0396, 0x005B, 0x2234, 0x005D, 0x22A5, 0x005F,
    // 0x60
    0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3,
    0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF,
    // 0x70
    0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9,
    0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C, 0,
    // 0x80..0x9F: nothing
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0xA0
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663,
    0x2666, 0x2665, 0x2660, 0x2194, 0x2190, 0x2191, 0x2192, 0x2193,
    // 0xB0
    0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022,
    0x00F7, 0x2260, 0x2261, 0x2248, 0x2026, 0x23D0, 0x23AF, 0x21B5,
    // 0xC0
    0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229,
    0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209,
    // 0xD0
    0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5,
    0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3,
    // 0xE0 (0xE2..0xE4 repeat the signs of 0xD2..0xD4 in the sans serif form)
    0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C,
    0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7, 0x23A8, 0x23A9, 0x23AA,
    // 0xF0
    0, 0x232A, 0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F,
    0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD, 0,
};

// Built on the first call; C++ runs the initialisation of a local static once, even if several
// threads arrive together, and the map is not changed afterwards.
const QHash<char16_t, unsigned char> &symbolReverse()
{
    static const QHash<char16_t, unsigned char> map = [] {
        QHash<char16_t, unsigned char> m;
        for (int i = 0; i < 224; ++i) {
            const char16_t u = kSymbolTable[i];
            // Empty slots are left out, and the lowest byte wins when a character occurs twice:
            // U+00AE stands at 0xD2 and 0xE2 and maps back to 0xD2.
            if (u != 0 && !m.contains(u))
                m.insert(u, static_cast<unsigned char>(i + 0x20));
        }
        return m;
    }();
    return map;
}

} // namespace

int codePageForCharset(int charset, int documentCodePage)
{
    switch (charset) {
    case 0: return 1252;
    case 2: return kCodePageSymbol;
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    case 255: return 850;
    // Any other number, 1 included, takes the code page of the document.
    default: return documentCodePage;
    }
}

// Covers fewer pairs than codePageForCharset(): 932, for example, gives 1, which that function
// turns into the document's code page.
int charsetForCodePage(int codePage)
{
    switch (codePage) {
    case 1252: return 0;
    case kCodePageSymbol: return 2;
    case 1251: return 204;
    case 1250: return 238;
    case 1253: return 161;
    case 1254: return 162;
    case 1255: return 177;
    case 1256: return 178;
    case 1257: return 186;
    default: return 1;
    }
}

bool isSymbolFontName(const QString &family)
{
    return family.compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0;
}

// A wider test than isSymbolFontName(). Whole names are compared, so "Wingdings 2" needs an entry
// of its own.
bool isSymbolCharsetFontName(const QString &family)
{
    static const char *const names[] = {"Symbol", "Wingdings", "Wingdings 2", "Wingdings 3",
                                        "Webdings", "MT Extra", "Marlett"};
    for (const char *n : names)
        if (family.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QChar symbolToUnicode(unsigned char byte)
{
    // Keeps the index from going below zero. Byte 0x61 reads entry 0x41, U+03B1, while 0x7F finds
    // a zero and becomes U+F07F.
    if (byte >= 0x20) {
        const char16_t u = kSymbolTable[byte - 0x20];
        if (u != 0)
            return QChar(u);
    }
    return QChar(char16_t(0xF000 + byte));
}

// Returns a byte from 0 to 255, or -1 if the font lacks the character, so callers must check
// before narrowing the result.
int unicodeToSymbol(QChar ch)
{
    const char16_t u = ch.unicode();
    // Undoes the fallback of symbolToUnicode() without the table: U+F061 gives 0x61, the same byte
    // as U+03B1.
    if (u >= 0xF000 && u <= 0xF0FF)
        return u - 0xF000;
    const auto &rev = symbolReverse();
    const auto it = rev.constFind(u);
    return it == rev.cend() ? -1 : it.value();
}

ByteDecoder::ByteDecoder() = default;
ByteDecoder::~ByteDecoder() = default;

// The pointer belongs to m_decoders and must not be deleted by the caller. It is null when Qt has
// no decoder for the code page.
QStringDecoder *ByteDecoder::decoderFor(int codePage)
{
    auto it = m_decoders.constFind(codePage);
    if (it != m_decoders.cend())
        return it.value().get();
    QByteArray name;
    switch (codePage) {
    case 932: name = "Shift_JIS"; break;
    case 936: name = "GBK"; break;
    case 949: name = "windows-949"; break;
    case 950: name = "Big5"; break;
    case 10000: name = "macintosh"; break;
    case 437: name = "IBM437"; break;
    case 850: name = "IBM850"; break;
    case 866: name = "IBM866"; break;
    case 874: name = "windows-874"; break;
    default: name = "windows-" + QByteArray::number(codePage); break;
    }
    // Stateless, since one decoder serves unrelated runs: an incomplete character at the end of
    // one call must not affect the next. A multibyte character therefore has to arrive whole in
    // one call.
    auto dec = std::make_shared<QStringDecoder>(name.constData(), QStringConverter::Flag::Stateless);
    if (!dec->isValid())
        dec.reset();
    // A null result is stored as well, so an unsupported code page is not tried again for every
    // run.
    m_decoders.insert(codePage, dec);
    return dec.get();
}

void ByteDecoder::decodeAppend(QString &out, QByteArrayView bytes, int codePage)
{
    if (bytes.isEmpty())
        return;
    switch (codePage) {
    case 1251:
        out += os::fromCp1251(bytes);
        return;
    case kCodePageSymbol:
        out.reserve(out.size() + bytes.size());
        for (char c : bytes)
            out += symbolToUnicode(static_cast<unsigned char>(c));
        return;
    case kCodePagePictureFont:
        out.reserve(out.size() + bytes.size());
        // The cast matters where char is signed: byte 0xE1 would count as -31 and give U+EFE1 in
        // place of U+F0E1.
        for (char c : bytes)
            out += QChar(char16_t(0xF000 + static_cast<unsigned char>(c)));
        return;
    case kCodePageUtf8:
        out += QString::fromUtf8(bytes);
        return;
    default:
        break;
    }
    // Plain ASCII needs no decoder, and most runs are plain ASCII.
    bool ascii = true;
    // One byte from 0x80 up sends the whole run to the decoder, because in code pages such as 932
    // the second byte of a character may itself be below 0x80.
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        out += QLatin1String(bytes.data(), bytes.size());
        return;
    }
    if (QStringDecoder *dec = decoderFor(codePage)) {
        out += dec->decode(bytes);
        return;
    }
    // With no decoder each byte becomes the character of the same number, 0xE9 giving U+00E9, so
    // the run keeps its length and nothing is dropped.
    out += QString::fromLatin1(bytes.data(), bytes.size());
}

} // namespace richtext
