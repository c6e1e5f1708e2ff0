#include "cipher/Crypt.h"

#include "platform/os/Cp1251.h"
#include "platform/os/SiteSecrets.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

const QString Tag = QString::fromLatin1(CryptHeaderTag);

QString key()
{
    return CryptProgramKey();
}

QString allBytes()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(static_cast<char>(i));
    return os::fromCp1251(bytes);
}

// The body: what follows the header tag and the start character.
QString bodyOf(const QString& enciphered)
{
    return enciphered.mid(Tag.size() + 1);
}

} // namespace

TEST(Crypt, RoundTrips)
{
    const QStringList plaintexts = {
        QString(),
        QStringLiteral("masterkey"),
        QStringLiteral("  two  blanks  "),
        QStringLiteral("|}~|~}"),                     // the escape characters themselves
        QStringLiteral("Пароль ёЁ №1"),
        QString(QChar(0x1F)) + QStringLiteral("x") + QChar(0x1F), // the separator's code in the text
        QStringLiteral("<|-nested tag"),
        allBytes(),
    };
    for (const QString& plain : plaintexts) {
        const QString enciphered = SimpleEncryptText(plain, key(), Tag);
        ASSERT_TRUE(enciphered.startsWith(Tag)) << enciphered.toStdString();
        EXPECT_EQ(SimpleDecryptString(enciphered, key(), Tag), plain) << plain.toStdString();
    }
}

TEST(Crypt, BodyHoldsOnlyPrintableCharacters)
{
    for (const QString& plain : {allBytes(), QStringLiteral("Пароль"), QString()}) {
        const QString enciphered = SimpleEncryptText(plain, key(), Tag);
        for (QChar ch : enciphered.mid(Tag.size()))
            EXPECT_TRUE(ch.unicode() >= 33 && ch.unicode() <= 126) << int(ch.unicode());
    }
}

TEST(Crypt, EmptyPlaintextHasAShortBody)
{
    // The separator and the two zero check characters, each escaped into two.
    const QString enciphered = SimpleEncryptText(QString(), key(), Tag);
    EXPECT_EQ(bodyOf(enciphered).size(), 6);
    EXPECT_EQ(SimpleDecryptString(enciphered, key(), Tag), QString());
}

TEST(Crypt, TextWithoutTheExactTagPassesThrough)
{
    for (const QString& text : {QString(), QStringLiteral("plain password"), QStringLiteral("<|"),
                                QStringLiteral("<|+abc"), QStringLiteral(" <|-abc")}) {
        EXPECT_EQ(SimpleDecryptString(text, key(), Tag), text);
    }
    // The comparison is case-sensitive.
    const QString enciphered = SimpleEncryptText(QStringLiteral("secret"), key(), QStringLiteral("TAG"));
    const QString lowered = QStringLiteral("tag") + enciphered.mid(3);
    EXPECT_EQ(SimpleDecryptString(lowered, key(), QStringLiteral("TAG")), lowered);
}

TEST(Crypt, LineBreaksAndBlanksInTheBodyAreIgnored)
{
    const QString plain = QStringLiteral("Секрет 42");
    const QString enciphered = SimpleEncryptText(plain, key(), Tag);
    QString spread = enciphered.left(Tag.size() + 1);
    const QString body = bodyOf(enciphered);
    for (qsizetype i = 0; i < body.size(); ++i) {
        spread += body[i];
        if (i % 3 == 0)
            spread += (i % 2) ? QStringLiteral("\r\n") : QStringLiteral(" \n");
    }
    EXPECT_EQ(SimpleDecryptString(spread, key(), Tag), plain);
}

TEST(Crypt, TwoEnciphermentsDiffer)
{
    // A new start character each time: among a few runs there must be at
    // least two different texts (94 start characters make equal ones rare).
    QSet<QString> texts;
    for (int i = 0; i < 8; ++i) {
        const QString enciphered = SimpleEncryptText(QStringLiteral("same"), key(), Tag);
        EXPECT_EQ(SimpleDecryptString(enciphered, key(), Tag), QStringLiteral("same"));
        texts.insert(enciphered);
    }
    EXPECT_GT(texts.size(), 1);
}

TEST(Crypt, DamagedOrCutTextIsRefused)
{
    const QString enciphered = SimpleEncryptText(QStringLiteral("password"), key(), Tag);
    const qsizetype bodyStart = Tag.size() + 1;

    // One body character one place further in the alphabet: the first plaintext
    // character changes ("p" -> "q") and the check characters no longer agree.
    QString damaged = enciphered;
    const ushort c = damaged[bodyStart].unicode();
    damaged[bodyStart] = QChar(c == 126 ? 33 : c + 1);
    try {
        SimpleDecryptString(damaged, key(), Tag);
        FAIL() << "damaged text deciphered";
    } catch (const ECryptError& e) {
        EXPECT_STREQ(e.what(), "IntraLowlevelDecrypt: Data is corrupt");
    }

    // Cut right after the plaintext: no separator, no check characters.
    const QString cut = enciphered.left(bodyStart + 8);
    try {
        SimpleDecryptString(cut, key(), Tag);
        FAIL() << "cut text deciphered";
    } catch (const ECryptError& e) {
        EXPECT_STREQ(e.what(), "Function SimpleDecryptString: Decryption failed.");
    }

    // The tag alone, without a start character.
    EXPECT_THROW(SimpleDecryptString(Tag, key(), Tag), ECryptError);
}

TEST(Crypt, WrongKeyIsRefused)
{
    const QString enciphered = SimpleEncryptText(QStringLiteral("password"), key(), Tag);
    EXPECT_THROW(SimpleDecryptString(enciphered, QStringLiteral("another key"), Tag), ECryptError);
}

TEST(Crypt, EmptyHeaderTagIsAProgrammingError)
{
    try {
        SimpleEncryptText(QStringLiteral("x"), key(), QString());
        FAIL() << "no assertion";
    } catch (const EAssertionFailed& e) {
        EXPECT_NE(std::string(e.what()).find("HeaderTagStr is empty!"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("Crypt"), std::string::npos);
    }
}

TEST(Crypt, StoredTextsStillDecipher)
{
    // Texts enciphered by an earlier build with the built-in key: the
    // constants of the cipher are part of the stored format.
    const struct {
        const char16_t* stored;
        const char16_t* plain;
    } cases[] = {
        {uR"(<|-B'[sCV^JH3,\c(E)", u"masterkey"},
        {uR"(<|-<2$xhi7W,2T6<hsfc|E%.W0To')", u"Пароль ~|}"},
        {uR"(<|-@48zLki)", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SimpleDecryptString(QString::fromUtf16(c.stored), os::SiteSecrets::defaultProgramKey(), Tag),
                  QString::fromUtf16(c.plain));
    }
}

TEST(Crypt, TextOutsideWindows1251IsRefusedNamingTheCharacter)
{
    const struct
    {
        QString text;
        QString named;
    } cases[] = {
        {QStringLiteral("pa中ss"), QStringLiteral("«中» (U+4E2D)")},
        {QStringLiteral("😀Ωé漢 ёЁ"), QStringLiteral("«😀» (U+1F600)")},
        {QStringLiteral("ёЁ é"), QStringLiteral("«é» (U+00E9)")},
        {QStringLiteral("x") + QChar(0xD83D), QStringLiteral("«» (U+D83D)")}, // a lone half of a pair
    };
    for (const auto& c : cases) {
        try {
            const QString result = SimpleEncryptText(c.text, key(), Tag);
            ADD_FAILURE() << c.text.toStdString() << " gave " << result.toStdString();
        } catch (const ECryptCharsetError& e) {
            const QString message = os::exceptionMessage(e);
            EXPECT_TRUE(message.contains(c.named)) << message.toStdString();
            EXPECT_TRUE(message.contains(QStringLiteral("Windows-1251"))) << message.toStdString();
        }
    }
}
