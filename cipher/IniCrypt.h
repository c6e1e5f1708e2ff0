#pragma once

// Enciphered passwords as values of an ini file ([Common] CryptedPassword of
// Orrery.ini), shared by the string cipher tool and the installer library.

#include <QString>

inline const QString IniCryptFailedText =
    QStringLiteral("Не удалось зашифровать строку: текст слишком длинный.");

// SimpleEncryptText with the program key and the header tag "<|-" whose result
// holds neither "=" nor a double quote. Results differ only in the start
// character: each is tried once, in random order, and the first clean result
// is taken. A long text may have no clean form at all (every form of a text
// of 300 characters holds such a character more often than not); then
// os::Exception(IniCryptFailedText) is thrown.
QString EncryptForIni(const QString& text);

// True when the text can stand as the value: neither "=" nor a double quote.
bool IsIniSafe(const QString& enciphered);

// Writes [Common] CryptedPassword = Value enclosed in double quotes (inner
// double quotes doubled) into the ini file, keeping every other line.
// Throws os::IniFileError when the file cannot be written.
void SaveCryptedPassword(const QString& iniFileName, const QString& value);
