#include "Crypt.h"

#include "platform/os/Cp1251.h"
#include "platform/os/SiteSecrets.h"

#include <QRandomGenerator>

#include <cstdlib>

namespace {

// The constants below are part of the stored format: every program of the
// suite must use the same values, or it cannot read the passwords the others
// wrote. Never change them.

// Cipher alphabet: the 94 printable characters "!" to "~".
constexpr int AlphabetFirst = 33;
constexpr int AlphabetLast = 126;
constexpr int AlphabetSize = AlphabetLast - AlphabetFirst + 1; // 94

// Keystream: the key's codes are summed into Shift modulo SeedModulus; each
// character then takes the key character at |KeyBase - KeyPos| and steps KeyPos
// by KeyStep, plus KeyExtraStep when Shift came out odd.
constexpr qint32 SeedModulus = 8191;
constexpr qint32 KeyBase = 173;
constexpr qint32 Multiplier = 37;
constexpr qint32 KeyStep = 7;
constexpr qint32 KeyExtraStep = 4;

// The start character is drawn from the whole alphabet.
constexpr int StartFirst = AlphabetFirst;
constexpr int StartLast = AlphabetLast;
static_assert(StartFirst == CryptStartFirst && StartLast == CryptStartLast);

// Ends the plaintext in front of the two check characters. A control
// character, so it never stands for itself in the body.
constexpr unsigned char Separator = 0x1F;

// Escaping: "!" .. "{" stand for themselves; "|", "}" and "~" introduce a
// character of the three classes below, moved into the plain range by the
// class's offset (the escape characters themselves belong to the middle class).
constexpr int PlainFirst = 33;  // "!"
constexpr int PlainLast = 123;  // "{"
constexpr unsigned char EscapeLow = 124;  // "|": codes 0 .. 32
constexpr unsigned char EscapeMid = 125;  // "}": codes 124 .. 191
constexpr unsigned char EscapeHigh = 126; // "~": codes 192 .. 255
constexpr int MidBound = 124;  // first code of the middle class (just above the plain range)
constexpr int HighBound = 192; // first code of the high class
constexpr int OffsetLow = 33;   // 0 .. 32    -> 33 .. 65
constexpr int OffsetMid = -91;  // 124 .. 191 -> 33 .. 100
constexpr int OffsetHigh = -159; // 192 .. 255 -> 33 .. 96

static_assert(PlainFirst == AlphabetFirst && PlainLast < EscapeLow);
static_assert(0 + OffsetLow >= PlainFirst && (PlainFirst - 1) + OffsetLow <= PlainLast);
static_assert(MidBound + OffsetMid >= PlainFirst && (HighBound - 1) + OffsetMid <= PlainLast);
static_assert(HighBound + OffsetHigh >= PlainFirst && 255 + OffsetHigh <= PlainLast);
static_assert(Separator < AlphabetFirst);

bool isAlphabet(unsigned char c)
{
    return c >= AlphabetFirst && c <= AlphabetLast;
}

int escapeOffset(unsigned char escape)
{
    switch (escape) {
    case EscapeLow: return OffsetLow;
    case EscapeMid: return OffsetMid;
    case EscapeHigh: return OffsetHigh;
    default: return 0;
    }
}

bool isEscape(unsigned char c)
{
    return c == EscapeLow || c == EscapeMid || c == EscapeHigh;
}

QByteArray escapeText(const QByteArray& data)
{
    QByteArray out;
    out.reserve(data.size() * 2);
    for (char ch : data) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c >= PlainFirst && c <= PlainLast) {
            out.append(ch);
            continue;
        }
        const unsigned char escape = c < PlainFirst ? EscapeLow : c < HighBound ? EscapeMid : EscapeHigh;
        out.append(static_cast<char>(escape));
        out.append(static_cast<char>(c + escapeOffset(escape)));
    }
    return out;
}

QByteArray unescapeText(const QByteArray& data)
{
    QByteArray out;
    out.reserve(data.size());
    for (qsizetype i = 0; i < data.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (!isEscape(c)) {
            out.append(static_cast<char>(c));
            continue;
        }
        // An escape at the very end is the caller's Pending one: it is dropped here.
        if (i + 1 < data.size()) {
            const int moved = static_cast<unsigned char>(data[i + 1]) - escapeOffset(c);
            out.append(static_cast<char>(moved & 0xFF));
            ++i;
        }
    }
    return out;
}

void takeIn(TCryptState& state, QByteArrayView text)
{
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        state.Sum = (state.Sum + c) % 256;
        state.Xor ^= c;
    }
}

} // namespace

QString CryptProgramKey()
{
    return os::SiteSecrets::programKey();
}

void CryptKeystream(bool initFromKey, int direction, qint32& shift, qint32& keyPos,
                    QByteArray& text, const QByteArray& key)
{
    if (initFromKey) {
        for (char k : key)
            shift = (shift + static_cast<unsigned char>(k)) % SeedModulus;
    }
    for (char& ch : text) {
        const qint32 keyChar = key.isEmpty()
            ? 0
            : static_cast<unsigned char>(key[std::abs(KeyBase - keyPos) % key.size()]);
        shift = (Multiplier * keyChar + shift) % AlphabetSize;
        keyPos = (keyPos + KeyStep + ((shift & 1) ? KeyExtraStep : 0)) % 256;
        int place = (static_cast<unsigned char>(ch) - AlphabetFirst + direction * shift) % AlphabetSize;
        if (place < 0)
            place += AlphabetSize;
        ch = static_cast<char>(AlphabetFirst + place);
    }
}

namespace {

void encryptFrom(char startChar, bool first, bool withChecksum, TCryptState& state, const QByteArray& headerTag,
                 const QByteArray& key, QByteArray data, QByteArray& result)
{
    result.clear();
    if (first) {
        state.Sum = 0;
        state.Xor = 0;
        state.KeyPos = 0;
        state.Status = TCryptState::StatusNoHeader;
        state.Shift = static_cast<unsigned char>(startChar);
    }

    takeIn(state, data);
    if (withChecksum) {
        data.append(static_cast<char>(Separator));
        data.append(static_cast<char>(state.Sum));
        data.append(static_cast<char>(state.Xor));
    }
    if (data.isEmpty())
        return;

    QByteArray body = escapeText(data);
    CryptKeystream(first, +1, state.Shift, state.KeyPos, body, key);

    if (first) {
        if (headerTag.isEmpty())
            throw EAssertionFailed(QStringLiteral("HeaderTagStr is empty! (Crypt)"));
        result = headerTag;
        result.append(startChar);
        result.append(body);
        state.Status = TCryptState::StatusRunning;
    } else {
        result = body;
    }
}

} // namespace

void IntraLowlevelEncrypt(bool first, bool withChecksum, TCryptState& state,
                          const QByteArray& headerTag, const QByteArray& key, QByteArray data,
                          QByteArray& result)
{
    // The operating system's generator: a clock seed would give two texts
    // enciphered within one tick the same start character.
    const char startChar =
        first ? static_cast<char>(StartFirst + QRandomGenerator::system()->bounded(StartLast - StartFirst + 1)) : 0;
    encryptFrom(startChar, first, withChecksum, state, headerTag, key, std::move(data), result);
}

void IntraLowlevelDecrypt(TCryptState& state, const QByteArray& headerTag, const QByteArray& key,
                          QByteArray data, QByteArray& result)
{
    result.clear();
    if (state.Status == TCryptState::StatusNoHeader) {
        const QByteArray probe = headerTag.left(qMax<qsizetype>(0, headerTag.size() - 2));
        const qsizetype found = data.indexOf(probe);
        if (found < 0)
            return;
        const qsizetype startAt = found + headerTag.size();
        if (startAt >= data.size())
            return; // the start character has not arrived yet
        state.Shift = static_cast<unsigned char>(data[startAt]);
        data.remove(0, startAt + 1);
        state.Status = TCryptState::StatusRunning;
    }
    if (state.Status != TCryptState::StatusRunning || data.isEmpty())
        return;

    // Line breaks or blanks put into a stored value are harmless.
    QByteArray body;
    body.reserve(data.size());
    for (char ch : data) {
        if (isAlphabet(static_cast<unsigned char>(ch)))
            body.append(ch);
    }
    CryptKeystream(state.Sum == 0 && state.Xor == 0, -1, state.Shift, state.KeyPos, body, key);

    if (state.Pending != 0)
        body.prepend(static_cast<char>(state.Pending));
    state.Pending = !body.isEmpty() && isEscape(static_cast<unsigned char>(body.back()))
        ? static_cast<unsigned char>(body.back())
        : 0;
    const QByteArray text = unescapeText(body);

    // The frame always closes the text: separator and two check characters are
    // its last three characters. Taking the separator from there (rather than
    // searching for the first one) lets a plaintext hold the separator's code.
    const qsizetype n = text.size();
    if (n < 3 || static_cast<unsigned char>(text[n - 3]) != Separator) {
        takeIn(state, text);
        return; // not complete yet: Status stays running
    }
    const QByteArrayView plain(text.constData(), n - 3);
    takeIn(state, plain);
    const int storedSum = static_cast<unsigned char>(text[n - 2]);
    const int storedXor = static_cast<unsigned char>(text[n - 1]);
    const int sum = (state.Sum == 0 && storedSum == 1) ? 1 : state.Sum;
    const int xorValue = (state.Xor == 0 && storedXor == 1) ? 1 : state.Xor;
    if (storedSum != sum || storedXor != xorValue)
        throw ECryptError(QStringLiteral("IntraLowlevelDecrypt: Data is corrupt"));
    state.Status = TCryptState::StatusComplete;
    result = plain.toByteArray();
}

void CheckEncipherable(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (os::charToCp1251(text[i]) >= 0)
            continue;
        char32_t code = text[i].unicode();
        qsizetype length = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text[i], text[i + 1]);
            length = 2;
        }
        const QString shown = text[i].isSurrogate() && length == 1 ? QString() : text.mid(i, length);
        throw ECryptCharsetError(
            QStringLiteral("Символ «%1» (U+%2) нельзя зашифровать: его нет в кодировке Windows-1251.")
                .arg(shown)
                .arg(QString::number(code, 16).toUpper().rightJustified(4, u'0')));
    }
}

QString SimpleEncryptText(const QString& data, const QString& key, const QString& headerTag)
{
    CheckEncipherable(data);
    TCryptState state;
    QByteArray result;
    IntraLowlevelEncrypt(true, true, state, os::toCp1251(headerTag), os::toCp1251(key),
                         os::toCp1251(data), result);
    return os::fromCp1251(result);
}

QString SimpleEncryptTextFrom(char startChar, const QString& data, const QString& key, const QString& headerTag)
{
    Q_ASSERT(startChar >= CryptStartFirst && startChar <= CryptStartLast);
    CheckEncipherable(data);
    TCryptState state;
    QByteArray result;
    encryptFrom(startChar, true, true, state, os::toCp1251(headerTag), os::toCp1251(key), os::toCp1251(data),
                result);
    return os::fromCp1251(result);
}

QString SimpleDecryptString(const QString& data, const QString& key, const QString& headerTag)
{
    if (data.isEmpty() || !data.startsWith(headerTag, Qt::CaseSensitive))
        return data;
    TCryptState state;
    QByteArray result;
    IntraLowlevelDecrypt(state, os::toCp1251(headerTag), os::toCp1251(key), os::toCp1251(data), result);
    if (state.Status != TCryptState::StatusComplete)
        throw ECryptError(QStringLiteral("Function SimpleDecryptString: Decryption failed."));
    return os::fromCp1251(result);
}
