/*
 * Searches the start characters for an enciphered form that an ini value can hold, and separately
 * writes a given value in quotes; the writing step neither enciphers nor checks its input.
 */
#include "IniCrypt.h"

#include "Crypt.h"
#include "platform/os/Exceptions.h"
#include "platform/os/IniFile.h"

#include <QRandomGenerator>

#include <algorithm>
#include <vector>

bool IsIniSafe(const QString& enciphered)
{
    // Both characters belong to the cipher alphabet (codes 61 and 34), so enciphering can produce
    // them.
    return !enciphered.contains(u'=') && !enciphered.contains(u'"');
}

QString EncryptForIni(const QString& text)
{
    const QString key = CryptProgramKey();
    const QString tag = QString::fromLatin1(CryptHeaderTag);
    std::vector<char> starts;
    for (int c = CryptStartFirst; c <= CryptStartLast; ++c)
        starts.push_back(static_cast<char>(c));
    // A random order keeps the start character unpredictable, as a single
    // draw of SimpleEncryptText leaves it.
    std::shuffle(starts.begin(), starts.end(), *QRandomGenerator::system());
    // The starts "=" and the double quote appear in their own results and so fail, leaving at most
    // 92 of 94 forms.
    for (char start : starts) {
        const QString result = SimpleEncryptTextFrom(start, text, key, tag);
        if (IsIniSafe(result))
            return result;
    }
    throw os::Exception(IniCryptFailedText);
}

void SaveCryptedPassword(const QString& iniFileName, const QString& value)
{
    QString quoted = value;
    // Inner quotes are doubled before the outer pair is added, so that pair stays single: a"b
    // becomes "a""b".
    quoted.replace(u'"', QStringLiteral("\"\""));
    os::IniFile(iniFileName).writeSecret(QStringLiteral("Common"), QStringLiteral("CryptedPassword"),
                                         u'"' + quoted + u'"');
}
