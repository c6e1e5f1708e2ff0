#pragma once

// Compression of blob contents with the prefix of CompressionParams, and the
// program's own range scrambler.

#include <QByteArray>
#include <QtGlobal>

// True when Data is at least as long as the prefix and begins with it exactly.
bool IsCompressed(const QByteArray& Data);

// Result := prefix + zlib stream (RFC 1950) of Data. Level 0..3 picks zlib's
// level 0 (none), 1 (fastest), -1 (default) or 9 (best); callers pass 3.
// Throws os::Exception for a level outside 0..3 or a zlib failure.
void CompressStr(const QByteArray& Data, int Level, QByteArray& Result);

// A compressed Data loses its prefix and is inflated; anything else is
// returned unchanged. A damaged or incomplete stream throws os::Exception.
void DecompressStr(const QByteArray& Data, QByteArray& Result);

// XORs positions Start..min(Limit, length) - Start + 1 (1-based) with bits 8
// to 15 of a running key; returns the final key. Nothing happens for Limit 0.
quint32 ScrambleRange(QByteArray& Data, quint32 Key, qint32 Limit, qint32 Start);
// The inverse counterpart; it leaves the data as it is.
quint32 UnscrambleRange(QByteArray& Data, quint32 Key, qint32 Limit, qint32 Start);
