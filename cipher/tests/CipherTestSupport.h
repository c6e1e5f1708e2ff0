#pragma once

// What the cipher tests share: deciphering with the program key and reading
// a file back whole.

#include "cipher/Crypt.h"

#include <QByteArray>
#include <QFile>
#include <QString>

inline QString decipher(const QString& text)
{
    return SimpleDecryptString(text, CryptProgramKey(), QString::fromLatin1(CryptHeaderTag));
}

// Empty when the file cannot be read.
inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
