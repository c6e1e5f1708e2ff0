#pragma once

// The stored form of the testing tables' compressed rich-text blobs
// (sub_type -5): a prefix, then a zlib stream of the content.

#include <QByteArray>
#include <QtGlobal>

struct TCompressionParams
{
    QByteArray Prefix;      // "ZIP\r\n"
    quint32 ScrambleKey;    // start value of the scrambler's running key
    qint32 ScrambleLimit;   // the scrambler works on at most this many leading bytes
};

// Set when the module is initialised; the same in every program that
// exchanges such blobs.
extern const TCompressionParams CompressionParams;

// The scrambler's linear step: Key := (byte + Key) * Multiplier + Addend.
constexpr quint32 ScrambleMultiplier = 0x0019660Du;
constexpr quint32 ScrambleAddend = 0x3C6EF35Fu;
