#pragma once

// The suite's cipher for stored passwords: short texts become printable text
// (codes 33 to 126 after a header tag) that can stand in an ini file or a
// database column. A value without the header tag is plain text and passes
// through deciphering unchanged, so a settings file may hold either form.
//
// Every computation runs on Windows-1251 bytes, so texts enciphered by any
// program of the suite decipher in any other.

#include "platform/os/Exceptions.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The header tag every program of the suite puts in front of enciphered text.
inline constexpr char CryptHeaderTag[] = "<|-";

// The program key: built in, changeable per site (os::SiteSecrets).
QString CryptProgramKey();

// Deciphering failed: a damaged or cut text, or the wrong key.
class ECryptError : public os::Exception
{
public:
    using os::Exception::Exception;
};

// The text to encipher holds a character that Windows-1251 lacks: the cipher
// runs on its bytes, so the character could not come back. The message names
// the character.
class ECryptCharsetError : public os::Exception
{
public:
    using os::Exception::Exception;
};

// Throws ECryptCharsetError, naming the first character of Text that
// Windows-1251 lacks; the texts that pass are exactly those the cipher keeps.
void CheckEncipherable(const QString& text);

// A programming error of the caller (an empty header tag when enciphering).
class EAssertionFailed : public os::Exception
{
public:
    using os::Exception::Exception;
};

// The caller's cipher state; zero it before each text.
struct TCryptState
{
    enum : qint32 {
        StatusNoHeader = 0, // the header tag has not been found yet
        StatusRunning = 1,  // header found, text under way
        StatusComplete = 9, // text complete, check characters verified
    };

    qint32 Shift = 0;
    qint32 KeyPos = 0;
    qint32 Sum = 0;
    qint32 Xor = 0;
    qint32 Status = StatusNoHeader;
    qint32 Pending = 0; // an escape character carried over from the previous piece
};

// Enciphers Data with a new random start character and the check characters.
// Throws EAssertionFailed for an empty header tag and ECryptCharsetError
// for a Data that Windows-1251 cannot hold.
QString SimpleEncryptText(const QString& data, const QString& key, const QString& headerTag);

// The start characters SimpleEncryptText draws from: its results for one text
// differ in nothing else, so these are all the forms a text has.
inline constexpr char CryptStartFirst = 33;
inline constexpr char CryptStartLast = 126;
// SimpleEncryptText with the given start character (CryptStartFirst ..
// CryptStartLast) instead of a random one.
QString SimpleEncryptTextFrom(char startChar, const QString& data, const QString& key, const QString& headerTag);

// Deciphers Data. An empty Data, or one that does not begin with the header
// tag (case-sensitive), comes back unchanged. Throws ECryptError with
// "IntraLowlevelDecrypt: Data is corrupt" when the check characters differ and
// "Function SimpleDecryptString: Decryption failed." when the text is incomplete.
QString SimpleDecryptString(const QString& data, const QString& key, const QString& headerTag);

// The cores of the two routines above, on CP1251 bytes.
void IntraLowlevelEncrypt(bool first, bool withChecksum, TCryptState& state,
                          const QByteArray& headerTag, const QByteArray& key, QByteArray data,
                          QByteArray& result);
void IntraLowlevelDecrypt(TCryptState& state, const QByteArray& headerTag, const QByteArray& key,
                          QByteArray data, QByteArray& result);

// The keystream step of both directions (+1 enciphers, -1 deciphers); every
// byte of text must be a cipher alphabet character (33 to 126).
void CryptKeystream(bool initFromKey, int direction, qint32& shift, qint32& keyPos,
                    QByteArray& text, const QByteArray& key);
