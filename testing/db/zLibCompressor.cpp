#include "zLibCompressor.h"

#include "CompressionParams.h"
#include "platform/os/Exceptions.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <memory>

bool IsCompressed(const QByteArray& Data)
{
    return Data.startsWith(CompressionParams.Prefix);
}

namespace {

// One deflate state per thread and level, reset between calls. zlib's state
// for a stream is about a quarter of a megabyte; making and freeing it for
// every blob written had the allocator hand that memory back to the system
// and take it again each time, which cost more than the compression itself.
// A reset stream gives the same bytes as a fresh one.
class Deflater
{
public:
    explicit Deflater(int level)
    {
        if (deflateInit(&m_stream, level) != Z_OK)
            throw os::Exception(QStringLiteral("zlib initialisation failed"));
    }
    ~Deflater() { deflateEnd(&m_stream); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    z_stream& fresh()
    {
        deflateReset(&m_stream);
        return m_stream;
    }

private:
    z_stream m_stream{};
};

// compress2 through the thread's kept stream: Z_OK and the length written
// into Size, which holds the room on entry.
int deflateAll(int zlibLevel, int slot, const Bytef* source, uLong length, Bytef* target, uLong& size)
{
    thread_local std::unique_ptr<Deflater> deflaters[4];
    if (!deflaters[slot])
        deflaters[slot] = std::make_unique<Deflater>(zlibLevel);
    z_stream& zs = deflaters[slot]->fresh();
    zs.next_in = const_cast<Bytef*>(source);
    zs.next_out = target;
    // avail_in and avail_out are 32-bit: larger data goes in slices.
    constexpr uLong kSlice = std::numeric_limits<uInt>::max();
    uLong leftIn = length;
    uLong leftOut = size;
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (zs.avail_out == 0) {
            zs.avail_out = static_cast<uInt>(std::min(leftOut, kSlice));
            leftOut -= zs.avail_out;
        }
        if (zs.avail_in == 0) {
            zs.avail_in = static_cast<uInt>(std::min(leftIn, kSlice));
            leftIn -= zs.avail_in;
        }
        rc = deflate(&zs, leftIn ? Z_NO_FLUSH : Z_FINISH);
    }
    size = zs.total_out;
    return rc == Z_STREAM_END ? Z_OK : rc;
}

} // namespace

void CompressStr(const QByteArray& Data, int Level, QByteArray& Result)
{
    static constexpr int kLevels[] = {0, 1, Z_DEFAULT_COMPRESSION, 9};
    if (Level < 0 || Level > 3)
        throw os::Exception(QStringLiteral("Invalid compression level %1").arg(Level));
    const uLong bound = compressBound(static_cast<uLong>(Data.size()));
    const qsizetype start = CompressionParams.Prefix.size();
    QByteArray out(start + static_cast<qsizetype>(bound), Qt::Uninitialized);
    std::copy(CompressionParams.Prefix.cbegin(), CompressionParams.Prefix.cend(), out.begin());
    Bytef* const target = reinterpret_cast<Bytef*>(out.data() + start);
    const Bytef* const source = reinterpret_cast<const Bytef*>(Data.constData());
    uLong written = bound;
    // Stored blocks (level 0) come out cut differently from a reset stream;
    // they need no big state anyway.
    const int rc = Level == 0 ? compress2(target, &written, source, static_cast<uLong>(Data.size()), kLevels[0])
                              : deflateAll(kLevels[Level], Level, source, static_cast<uLong>(Data.size()), target,
                                           written);
    if (rc != Z_OK)
        throw os::Exception(QStringLiteral("zlib compression failed (%1)").arg(rc));
    out.truncate(start + static_cast<qsizetype>(written));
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
