#include "cipher/IniCrypt.h"

#include "CipherTestSupport.h"
#include "cipher/Crypt.h"
#include "platform/os/Exceptions.h"
#include "platform/os/IniFile.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(EncryptForIni, ResultsAreIniSafeAndDecipher)
{
    // Texts with characters the body often turns into "=" or a double quote.
    const QStringList texts = {QString(), QStringLiteral("masterkey"), QStringLiteral("a=b\"c"),
                               QStringLiteral("Пароль с пробелами"), QString(40, u'=')};
    for (const QString& text : texts) {
        for (int i = 0; i < 20; ++i) {
            const QString result = EncryptForIni(text);
            ASSERT_TRUE(result.startsWith(QLatin1String(CryptHeaderTag))) << result.toStdString();
            ASSERT_TRUE(IsIniSafe(result)) << result.toStdString();
            ASSERT_EQ(decipher(result), text);
        }
    }
}

// A text has one enciphered form per start character: EncryptForIni finds a
// clean one whenever there is one, and fails only when there is none.
TEST(EncryptForIni, FindsACleanFormWheneverOneExists)
{
    const QString key = CryptProgramKey();
    const QString tag = QString::fromLatin1(CryptHeaderTag);
    int withFew = 0;
    int withNone = 0;
    // Cyrillic letters take two cipher characters each: at 100 letters a
    // text has only a form or two without "=" and a double quote, at 150 none.
    for (int length : {60, 100, 150}) {
        for (quint32 seed = 1; seed <= 6; ++seed) {
            QRandomGenerator random(seed * 1000 + static_cast<quint32>(length));
            QString text;
            for (int i = 0; i < length; ++i)
                text.append(QChar(u'а' + random.bounded(32)));
            QStringList clean;
            for (int c = CryptStartFirst; c <= CryptStartLast; ++c) {
                const QString form = SimpleEncryptTextFrom(static_cast<char>(c), text, key, tag);
                if (IsIniSafe(form))
                    clean << form;
            }
            SCOPED_TRACE(std::to_string(length) + " " + std::to_string(seed) + ": " + std::to_string(clean.size()));
            if (clean.isEmpty()) {
                ++withNone;
                EXPECT_THROW(EncryptForIni(text), os::Exception);
                continue;
            }
            if (clean.size() <= 3)
                ++withFew;
            for (int i = 0; i < 5; ++i) {
                const QString result = EncryptForIni(text);
                EXPECT_TRUE(clean.contains(result));
                EXPECT_EQ(decipher(result), text);
            }
        }
    }
    // The texts cover both rare clean forms and none at all.
    EXPECT_GT(withFew, 0);
    EXPECT_GT(withNone, 0);
}

TEST(EncryptForIni, StartCharacterStaysRandom)
{
    QSet<QString> results;
    for (int i = 0; i < 20; ++i)
        results.insert(EncryptForIni(QStringLiteral("masterkey")));
    EXPECT_GT(results.size(), 5);
}

TEST(EncryptForIni, GivesUpOnATextWithoutAnIniSafeForm)
{
    // Thousands of body characters: every start character yields an "=" or a
    // double quote somewhere, so drawing again can never succeed.
    try {
        EncryptForIni(QString(5000, u'x'));
        FAIL() << "expected a failure";
    } catch (const os::Exception& e) {
        EXPECT_EQ(e.message(), IniCryptFailedText);
    }
}

TEST(SaveCryptedPassword, WritesTheQuotedValueAndKeepsOtherLines)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Orrery.ini"));
    writeAll(ini, "; settings\r\n[Common]\r\nDBName=srv:C:\\db\\x.fdb\r\nCryptedPassword=old\r\n"
                  "User=SYSDBA\r\n\r\n[Other]\r\nKey=1\r\n");

    const QString value = EncryptForIni(QStringLiteral("secret"));
    SaveCryptedPassword(ini, value);

    EXPECT_EQ(readAll(ini), "; settings\r\n[Common]\r\nDBName=srv:C:\\db\\x.fdb\r\nCryptedPassword=\""
                                + value.toLatin1() + "\"\r\nUser=SYSDBA\r\n\r\n[Other]\r\nKey=1\r\n");
    EXPECT_EQ(decipher(os::IniFile(ini).readString(QStringLiteral("Common"),
                                                    QStringLiteral("CryptedPassword"))),
              QStringLiteral("secret"));
}

TEST(SaveCryptedPassword, DoublesInnerQuotesAndAddsTheKeyWhenMissing)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("a.ini"));
    writeAll(ini, "[Common]\nDBName=x.fdb\n");
    SaveCryptedPassword(ini, QStringLiteral("a\"b"));
    EXPECT_EQ(readAll(ini), "[Common]\nDBName=x.fdb\nCryptedPassword=\"a\"\"b\"\n");
}
