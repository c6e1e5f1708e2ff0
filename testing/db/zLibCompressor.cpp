#include "zLibCompressor.h"

#include "CompressionParams.h"
#include "Exceptions.h"

#include <zlib.h>

#include <algorithm>

bool IsCompressed(const QByteArray& Data)
{
    return Data.startsWith(CompressionParams.Prefix);
}

void CompressStr(const QByteArray& Data, int Level, QByteArray& Result)
{
    static constexpr int kLevels[] = {0, 1, Z_DEFAULT_COMPRESSION, 9};
    if (Level < 0 || Level > 3)
        throw os::Exception(QStringLiteral("Invalid compression level %1").arg(Level));
    uLongf size = compressBound(static_cast<uLong>(Data.size()));
    QByteArray out(CompressionParams.Prefix.size() + static_cast<qsizetype>(size), Qt::Uninitialized);
    std::copy(CompressionParams.Prefix.cbegin(), CompressionParams.Prefix.cend(), out.begin());
    const int rc = compress2(reinterpret_cast<Bytef*>(out.data() + CompressionParams.Prefix.size()),
                             &size, reinterpret_cast<const Bytef*>(Data.constData()),
                             static_cast<uLong>(Data.size()), kLevels[Level]);
    if (rc != Z_OK)
        throw os::Exception(QStringLiteral("zlib compression failed (%1)").arg(rc));
    out.truncate(CompressionParams.Prefix.size() + static_cast<qsizetype>(size));
    Result = out;
}

void DecompressStr(const QByteArray& Data, QByteArray& Result)
{
    if (!IsCompressed(Data)) {
        Result = Data;
        return;
    }
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        throw os::Exception(QStringLiteral("zlib initialisation failed"));
    const qsizetype start = CompressionParams.Prefix.size();
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.constData() + start));
    zs.avail_in = static_cast<uInt>(Data.size() - start);
    QByteArray out;
    out.resize(qMax<qsizetype>(256, (Data.size() - start) * 4));
    auto fail = [&](const QString& why) {
        inflateEnd(&zs);
        throw os::Exception(why);
    };
    for (;;) {
        if (zs.total_out >= static_cast<uLong>(out.size()))
            out.resize(out.size() * 2);
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + zs.total_out);
        zs.avail_out = static_cast<uInt>(out.size() - static_cast<qsizetype>(zs.total_out));
        const int rc = inflate(&zs, Z_NO_FLUSH);
        if (rc == Z_STREAM_END)
            break;
        const bool needRoom = zs.avail_out == 0;
        if ((rc == Z_OK || rc == Z_BUF_ERROR) && needRoom)
            continue;
        if (rc == Z_OK || rc == Z_BUF_ERROR) // input used up before the stream's end
            fail(QStringLiteral("Incomplete compressed data"));
        fail(QStringLiteral("Damaged compressed data (zlib %1)").arg(rc));
    }
    out.truncate(static_cast<qsizetype>(zs.total_out));
    inflateEnd(&zs);
    Result = out;
}

quint32 ScrambleRange(QByteArray& Data, quint32 Key, qint32 Limit, qint32 Start)
{
    if (Limit == 0)
        return Key;
    const qint32 last = std::min<qint64>(Limit, Data.size()) - Start + 1;
    for (qint32 i = Start; i <= last; ++i) {
        if (i < 1 || i > Data.size())
            continue;
        unsigned char& b = reinterpret_cast<unsigned char&>(Data[i - 1]);
        b = static_cast<unsigned char>(b ^ ((Key >> 8) & 0xFFu));
        Key = (static_cast<quint32>(b) + Key) * ScrambleMultiplier + ScrambleAddend;
    }
    return Key;
}

quint32 UnscrambleRange(QByteArray& Data, quint32 Key, qint32 Limit, qint32 Start)
{
    Q_UNUSED(Data);
    Q_UNUSED(Limit);
    Q_UNUSED(Start);
    return Key;
}
