#include "IniCrypt.h"

#include "Crypt.h"
#include "Exceptions.h"
#include "IniFile.h"

bool IsIniSafe(const QString& enciphered)
{
    return !enciphered.contains(u'=') && !enciphered.contains(u'"');
}

QString EncryptForIni(const QString& text)
{
    const QString key = CryptProgramKey();
    const QString tag = QString::fromLatin1(CryptHeaderTag);
    for (int attempt = 0; attempt < IniCryptAttempts; ++attempt) {
        const QString result = SimpleEncryptText(text, key, tag);
        if (IsIniSafe(result))
            return result;
    }
    throw os::Exception(IniCryptFailedText);
}

void SaveCryptedPassword(const QString& iniFileName, const QString& value)
{
    QString quoted = value;
    quoted.replace(u'"', QStringLiteral("\"\""));
    os::IniFile(iniFileName).writeString(QStringLiteral("Common"), QStringLiteral("CryptedPassword"),
                                         u'"' + quoted + u'"');
}
