#include "IniCrypt.h"

#include "Crypt.h"
#include "Exceptions.h"
#include "IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString decipher(const QString& text)
{
    return SimpleDecryptString(text, CryptProgramKey(), QString::fromLatin1(CryptHeaderTag));
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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
