/*
 * Builds ZIP archives and PNG images in memory, byte by byte, so that a small result can unpack to
 * very large content, and creates two special file system entries, a named pipe and a link to an
 * endless source. craftedZip writes the entries one after another, remembers each in a Made and
 * repeats those values in the central directory. craftedPng sends its rows through a single
 * deflate stream and wraps the output in chunks.
 */
#include "CraftedFiles.h"

#include <QFile>
#include <QtEndian>

#include <sys/stat.h>

#include <zlib.h>

namespace testsupport {

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// Raw deflate of data; with more, the stream is left open on a full flush,
// so that copies of it may follow one another.
QByteArray deflated(const QByteArray& data, bool more)
{
    z_stream z{};
    // Negative window bits select raw deflate, without zlib's header and checksum, which is the
    // form ZIP entries store.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&z, uLong(data.size()))) + 64, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    // One call has to take all the input, so the buffer is sized for the worst case beforehand. A
    // full flush ends on a byte boundary and forgets earlier data, so no copy refers back to the
    // one before it.
    deflate(&z, more ? Z_FULL_FLUSH : Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

// ZIP numbers are little-endian: put32 turns 0x04034b50 into the bytes 50 4B 03 04.
void put16(QByteArray& out, quint32 v)
{
    out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}

void put32(QByteArray& out, quint32 v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Holds what the central directory needs again once an entry is written; offset is where its local
// header begins.
struct Made
{
    QByteArray name;
    bool utf8 = true;
    quint32 crc = 0;
    quint32 packed = 0;
    quint32 size = 0;
    quint32 offset = 0;
};

// The fields a local header and a central one share, from "version needed" on.
void putCommon(QByteArray& out, const Made& m)
{
    put16(out, 20);     // version needed
    put16(out, m.utf8 ? 0x0800 : 0); // names in UTF-8, or in a code page
    put16(out, 8);      // deflated
    put16(out, 0);      // time
    put16(out, 0x21);   // date: 1980-01-01
    put32(out, m.crc);
    put32(out, m.packed);
    put32(out, m.size);
    put16(out, quint32(m.name.size()));
    put16(out, 0); // extra field
}

} // namespace

QByteArray craftedZip(const QList<CraftedEntry>& entries)
{
    static const QByteArray zeros(kMiB, '\0');
    static const QByteArray zeroBlock = deflated(zeros, true);
    static const quint32 zeroCrc = quint32(crc32(0, reinterpret_cast<const Bytef*>(zeros.constData()), uInt(kMiB)));
    static const QByteArray lastBlock = QByteArray::fromHex("0300"); // an empty final block

    QByteArray out;
    QList<Made> made;
    for (const CraftedEntry& e : entries) {
        Made m;
        // A non-empty rawName replaces name, goes out byte for byte and clears the UTF-8 flag.
        m.utf8 = e.rawName.isEmpty();
        m.name = m.utf8 ? e.name.toUtf8() : e.rawName;
        m.offset = quint32(out.size());
        QByteArray data;
        if (e.zeroMiB > 0) {
            // With zeroMiB set, the entry's data is ignored. For 3, the block is repeated three
            // times and closed by the two final bytes, giving a size of 3145728.
            data = zeroBlock.repeated(e.zeroMiB) + lastBlock;
            // Joins the checksums of the blocks without reading the zeros again; the starting 0 is
            // the checksum of no data.
            for (int i = 0; i < e.zeroMiB; ++i)
                m.crc = quint32(crc32_combine(m.crc, zeroCrc, kMiB));
            m.size = quint32(qint64(e.zeroMiB) * kMiB);
        } else {
            data = deflated(e.data, false);
            m.crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(e.data.constData()), uInt(e.data.size())));
            m.size = quint32(e.data.size());
        }
        // The local header comes before the data but states its packed size, so the data must be
        // ready first.
        m.packed = quint32(data.size());
        put32(out, 0x04034b50);
        putCommon(out, m);
        out += m.name + data;
        made << m;
    }
    const quint32 central = quint32(out.size());
    for (const Made& m : made) {
        put32(out, 0x02014b50);
        put16(out, 20); // made by
        putCommon(out, m);
        put16(out, 0); // comment
        put16(out, 0); // disk
        put16(out, 0); // internal attributes
        put32(out, 0); // external attributes
        put32(out, m.offset);
        out += m.name;
    }
    // Taken before the end record is appended, which does not belong to the directory's size.
    const quint32 centralSize = quint32(out.size()) - central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // The count appears twice: entries on this disk and entries in all.
    put16(out, quint32(made.size()));
    put16(out, quint32(made.size()));
    put32(out, centralSize);
    put32(out, central);
    put16(out, 0);
    return out;
}

namespace {

// PNG numbers are big-endian. The length covers the data alone, the checksum the type and the
// data.
QByteArray pngChunk(const char* type, const QByteArray& data)
{
    QByteArray out;
    const quint32 size = quint32(data.size());
    out.append(char(size >> 24)).append(char(size >> 16)).append(char(size >> 8)).append(char(size));
    const QByteArray body = QByteArray(type, 4) + data;
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size())));
    out += body;
    out.append(char(crc >> 24)).append(char(crc >> 16)).append(char(crc >> 8)).append(char(crc));
    return out;
}

} // namespace

QByteArray craftedPng(int width, int height)
{
    QByteArray header;
    for (const quint32 v : {quint32(width), quint32(height)})
        header.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    header.append(char(1)).append(char(0)).append(char(0)).append(char(0)).append(char(0)); // 1 bit grey
    // Each row: filter type 0, then width bits of zeros.
    const QByteArray row(1 + (width + 7) / 8, '\0');
    z_stream z{};
    deflateInit(&z, 1);
    QByteArray idat;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    // The extra pass, where y equals height, brings no input and only finishes the stream. A width
    // of 9 gives rows of 3 bytes: the filter byte and two of pixels.
    for (int y = 0; y <= height; ++y) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.constData()));
        z.avail_in = y < height ? uInt(row.size()) : 0;
        const int flush = y < height ? Z_NO_FLUSH : Z_FINISH;
        // A completely filled buffer may mean that more output is waiting, so deflate is called
        // again until it leaves room.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer.data());
            z.avail_out = uInt(buffer.size());
            deflate(&z, flush);
            idat.append(buffer.constData(), buffer.size() - qsizetype(z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", idat)
        + pngChunk("IEND", {});
}

// Returns false if the pipe cannot be created, for example because the path already exists.
bool makeFifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// Reading through the link yields zeros without ever reaching an end.
bool makeZeroLink(const QString& path)
{
    return QFile::link(QStringLiteral("/dev/zero"), path);
}

} // namespace testsupport
