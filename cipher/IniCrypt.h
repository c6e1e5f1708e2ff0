#pragma once

// Enciphered passwords as values of an ini file ([Common] CryptedPassword of
// Orrery.ini), shared by the string cipher tool and the installer library.

#include <QString>

// Draws of EncryptForIni before it gives up.
inline constexpr int IniCryptAttempts = 2000;

inline const QString IniCryptFailedText =
    QStringLiteral("Не удалось зашифровать строку: текст слишком длинный.");

// SimpleEncryptText with the program key and the header tag "<|-", drawn
// again until the result holds neither "=" nor a double quote. Draws differ
// only in the random start character, so a long text may have no such form
// at all: after IniCryptAttempts draws os::Exception(IniCryptFailedText) is
// thrown instead of looping for ever.
QString EncryptForIni(const QString& text);

// True when the text can stand as the value: neither "=" nor a double quote.
bool IsIniSafe(const QString& enciphered);

// Writes [Common] CryptedPassword = Value enclosed in double quotes (inner
// double quotes doubled) into the ini file, keeping every other line.
// Throws os::IniFileError when the file cannot be written.
void SaveCryptedPassword(const QString& iniFileName, const QString& value);
