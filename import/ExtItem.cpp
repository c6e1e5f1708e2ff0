/*
 * Reads and writes the basic values of the file format and its header. ExtReader works on bytes in
 * memory or on a window over a device, and in both cases m_endPos is the file position that
 * belongs to m_end, from which other positions follow. The Read functions take a length or count
 * first and check it against the bytes left before they allocate, so a damaged number ends in an
 * exception. The Write functions produce the same little-endian forms. ReadExtLayout has to run
 * first on a file, as it supplies the version and the counts for reading the records.
 */
#include "ExtItem.h"

#include <QString>
#include <QSysInfo>

// The lower bound 3 is written into the text, so a change of ExtMinVersion needs a change here
// too.
EExtVersionError::EExtVersionError(int version)
    : EReadError(QStringLiteral("Course data file version %1 is not supported (3 to %2 are)")
                     .arg(version)
                     .arg(ExtMaxVersion)
                     .toStdString()),
      m_version(version)
{
}

// The whole of the data is the window, so reads that pass the check against left() never need a
// device.
ExtReader::ExtReader(QByteArray data)
    : m_data(std::move(data)), m_cur(m_data.constData()), m_end(m_cur + m_data.size()),
      m_endPos(m_data.size()), m_size(m_data.size())
{
}

// The window starts empty at the device's current position, so the first read fills it. At least
// 16 bytes are kept, whatever size is asked for. The device is only pointed to and must outlive
// the reader.
ExtReader::ExtReader(QIODevice& device, qint64 windowSize)
    : m_data(qMax<qint64>(windowSize, 16), Qt::Uninitialized), m_device(&device),
      m_cur(m_data.constData()), m_end(m_cur), m_endPos(device.pos()), m_size(device.size())
{
}

void ExtReader::seek(qint64 pos)
{
    // A position equal to the size is allowed and leaves nothing to read.
    if (pos < 0 || pos > m_size)
        throw EReadError(QStringLiteral("Stream read error: position %1 lies outside the %2 bytes "
                                        "of the file")
                             .arg(pos)
                             .arg(m_size)
                             .toStdString());
    // With 100 bytes loaded from offset 200, m_endPos is 300 and the window covers 200 to 300. A
    // seek to 250 then only sets m_cur to 50 bytes before m_end and leaves the device alone.
    const qint64 windowStart = m_endPos - (m_end - m_data.constData());
    if (!m_device || (pos >= windowStart && pos <= m_endPos)) {
        m_cur = m_end - (m_endPos - pos);
        return;
    }
    if (!m_device->seek(pos))
        throw EReadError(
            QStringLiteral("Stream read error: %1").arg(m_device->errorString()).toStdString());
    // The old window no longer matches the position, so it is emptied. From here m_endPos and the
    // device's own position agree again, which readSlow relies on.
    m_cur = m_end = m_data.constData();
    m_endPos = pos;
}

// The count must not be negative, since QByteArray would then look for a terminating zero; ReadStr
// and ReadBlob return before that. Checking left() first keeps a huge damaged length from being
// allocated.
QByteArray ExtReader::readBytes(qint64 count)
{
    if (count > left())
        failShort(count);
    if (m_end - m_cur >= count) {
        QByteArray bytes(m_cur, count);
        m_cur += count;
        return bytes;
    }
    QByteArray bytes(count, Qt::Uninitialized);
    readSlow(bytes.data(), count);
    return bytes;
}

// The window does not hold all of it: take what it has, then read large
// pieces straight from the device and small ones through a refilled window.
void ExtReader::readSlow(char* buffer, qint64 count)
{
    if (count > left())
        failShort(count);
    const qint64 inWindow = m_end - m_cur;
    std::memcpy(buffer, m_cur, size_t(inWindow));
    buffer += inWindow;
    count -= inWindow;
    m_cur = m_end;
    // Anything but the full amount is an error, including the -1 of a failed read. m_endPos moves
    // only after success.
    auto deviceRead = [this](char* to, qint64 n) {
        const qint64 got = m_device->read(to, n);
        if (got != n)
            throw EReadError(QStringLiteral("Stream read error: the file gave %1 of %2 bytes")
                                 .arg(got)
                                 .arg(n)
                                 .toStdString());
        m_endPos += n;
    };
    // With a window of 100 bytes and 30 of them unread, a request for 200 leaves 170, which go
    // straight to the buffer. A request for 50 leaves 20, which come from a refilled window. After
    // a direct read the window is empty.
    if (count >= m_data.size()) {
        deviceRead(buffer, count);
        m_cur = m_end = m_data.constData();
        return;
    }
    // Near the end of the file less than a full window is asked for, as deviceRead would take a
    // short answer as an error. The fill still covers count, which is below the window size and
    // within the bytes left.
    const qint64 fill = qMin<qint64>(m_data.size(), m_size - m_endPos);
    deviceRead(m_data.data(), fill);
    m_cur = m_data.constData();
    m_end = m_cur + fill;
    std::memcpy(buffer, m_cur, size_t(count));
    m_cur += count;
}

void ExtReader::checkCount(qint64 count, qint64 itemSize) const
{
    // Dividing avoids the overflow that count * itemSize could bring. With 10 bytes left and items
    // of 4, two fit and three throw.
    if (count > left() / itemSize)
        throw EReadError(QStringLiteral("Stream read error: %1 items cannot fit in the %2 "
                                        "bytes left at offset %3")
                             .arg(count)
                             .arg(left())
                             .arg(pos())
                             .toStdString());
}

void ExtReader::failShort(qint64 needed) const
{
    throw EReadError(QStringLiteral("Stream read error: %1 bytes needed at offset %2, %3 left")
                         .arg(needed)
                         .arg(pos())
                         .arg(left())
                         .toStdString());
}

// Overwrites four bytes that must already have been written; the data does not grow.
void ExtWriter::patchInt32(qint64 at, qint32 value)
{
    const qint32 le = qToLittleEndian(value);
    std::memcpy(m_data.data() + at, &le, 4);
}

qint32 ReadInt(ExtReader& stream)
{
    return stream.readInt32();
}

QByteArray ReadStr(ExtReader& stream)
{
    const qint32 length = stream.readInt32();
    // A negative length counts as empty, like 0, and nothing after the length is consumed.
    if (length <= 0)
        return {};
    return stream.readBytes(length);
}

void ReadBlob(ExtReader& stream, QByteArray& target)
{
    const qint32 size = stream.readInt32();
    // Cleared before any return or throw, so a reused target never keeps its old content.
    target.clear();
    if (size <= 0)
        return;
    // Tested ahead of readBytes to give this message, whose number is the shortfall as a negative:
    // 10 bytes left for a size of 15 gives -5.
    if (size > stream.left())
        throw EReadError(QStringLiteral("ReadBlob: size do not match: %1")
                             .arg(stream.left() - size)
                             .toStdString());
    target = stream.readBytes(size);
}

void ReadIntList(ExtReader& stream, TIntList& list)
{
    list.clear();
    const qint32 count = stream.readInt32();
    if (count <= 0)
        return;
    stream.checkCount(count, 4);
    list.resize(count);
    // The values are read in one piece as they lie in the file, and only a big-endian machine has
    // to swap them afterwards.
    stream.read(list.data(), qint64(count) * 4);
    if constexpr (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
        for (qint32& value : list)
            value = qFromLittleEndian(value);
}

void ReadIntPairList(ExtReader& stream, TIntPairList& list)
{
    list.clear();
    const qint32 count = stream.readInt32();
    if (count <= 0)
        return;
    stream.checkCount(count, 8);
    list.reserve(count);
    for (qint32 i = 0; i < count; ++i) {
        const qint32 key = stream.readInt32();
        list.append({key, stream.readInt32()});
    }
}

void ReadStrList(ExtReader& stream, TStrList& list)
{
    list.clear();
    const qint32 count = stream.readInt32();
    if (count <= 0)
        return;
    // Four bytes is the least a string can take, its length alone, so this bounds the count before
    // the loop starts.
    stream.checkCount(count, 4);
    for (qint32 i = 0; i < count; ++i)
        list.append(ReadStr(stream));
}

double ReadTime(ExtReader& stream)
{
    quint64 bits;
    stream.read(&bits, 8);
    // The swap is done on the integer, and the bits are then copied into the double unchanged, so
    // ReadTime returns exactly what WriteTime was given.
    bits = qFromLittleEndian(bits);
    double time;
    std::memcpy(&time, &bits, 8);
    return time;
}

void WriteInt(ExtWriter& stream, qint32 value)
{
    stream.writeInt32(value);
}

// A null and an empty array both become a lone length of 0, and ReadStr gives back an empty one.
void WriteStr(ExtWriter& stream, const QByteArray& text)
{
    stream.writeInt32(qint32(text.size()));
    stream.writeBytes(text);
}

void WriteBlob(ExtWriter& stream, const QByteArray& source)
{
    stream.writeInt32(qint32(source.size()));
    stream.writeBytes(source);
}

void WriteIntList(ExtWriter& stream, const TIntList& list)
{
    stream.writeInt32(qint32(list.size()));
    for (qint32 value : list)
        stream.writeInt32(value);
}

void WriteIntPairList(ExtWriter& stream, const TIntPairList& list)
{
    stream.writeInt32(qint32(list.size()));
    for (const auto& [key, value] : list) {
        stream.writeInt32(key);
        stream.writeInt32(value);
    }
}

void WriteStrList(ExtWriter& stream, const TStrList& list)
{
    stream.writeInt32(qint32(list.size()));
    for (const QByteArray& text : list)
        WriteStr(stream, text);
}

void WriteTime(ExtWriter& stream, double time)
{
    quint64 bits;
    std::memcpy(&bits, &time, 8);
    bits = qToLittleEndian(bits);
    stream.writeBytes(reinterpret_cast<const char*>(&bits), 8);
}

ExtFileLayout ReadExtLayout(ExtReader& stream)
{
    if (stream.left() < ExtHeaderSize)
        throw EExtFormatError("The file is shorter than the header of a course data file");
    char signature[1 + ExtSignatureFieldSize];
    stream.read(signature, sizeof signature);
    // The length byte is compared too, so only a length of exactly 16 passes.
    if (quint8(signature[0]) != ExtSignatureLength ||
        std::memcmp(signature + 1, ExtSignature, ExtSignatureLength) != 0)
        throw EExtFormatError("The file has no course data file signature");

    ExtFileLayout layout;
    layout.SignaturePad =
        QByteArray(signature + 1 + ExtSignatureLength, ExtSignatureFieldSize - ExtSignatureLength);
    const qint32 version = stream.readInt32();
    if (version < ExtMinVersion || version > ExtMaxVersion)
        throw EExtVersionError(version);
    layout.Version = version;

    TExtCounts& c = layout.Counts;
    // The order of this list is the order in the file and must match WriteExtCounts.
    for (qint32* count : {&c.Zuns, &c.Headers, &c.Questions, &c.Tests, &c.Terms, &c.Pages,
                          &c.Lessons, &c.ExtraOffset})
        *count = stream.readInt32();

    if (layout.hasExtraBlock()) {
        // The extra header is read out of turn. The position is kept and restored below, so the
        // caller finds the stream at the first section.
        const qint64 sections = stream.pos();
        stream.seek(c.ExtraOffset);
        // Only the first min(16, h) bytes count; whatever lies beyond the size
        // the writer declared stays 0, even part of an int.
        char header[ExtExtraHeaderSize] = {};
        stream.read(header, 4);
        const qint32 size = qFromLittleEndian<qint32>(header);
        // A declared size of 12 fills the first two counts and leaves ExperimentFiles 0; a size of
        // 40 still reads only 16 bytes. A size of 4 or less, even a negative one, reads no
        // further.
        if (size > 4)
            stream.read(header + 4, qMin(size, ExtExtraHeaderSize) - 4);
        // The size is kept as declared, not cut to 16.
        layout.Extra.Size = size;
        layout.Extra.Fragments = qFromLittleEndian<qint32>(header + 4);
        layout.Extra.Experiments = qFromLittleEndian<qint32>(header + 8);
        layout.Extra.ExperimentFiles = qFromLittleEndian<qint32>(header + 12);
        stream.seek(sections);
    }
    return layout;
}

void WriteExtHeader(ExtWriter& stream, int version, const QByteArray& signaturePad)
{
    // Starting from zeros fills whatever a short signaturePad leaves open, while a longer one is
    // cut to the field.
    char signature[1 + ExtSignatureFieldSize] = {};
    signature[0] = char(ExtSignatureLength);
    std::memcpy(signature + 1, ExtSignature, ExtSignatureLength);
    std::memcpy(
        signature + 1 + ExtSignatureLength, signaturePad.constData(),
        size_t(qMin<qsizetype>(signaturePad.size(), ExtSignatureFieldSize - ExtSignatureLength)));
    stream.writeBytes(signature, sizeof signature);
    stream.writeInt32(version);
}

void WriteExtCounts(ExtWriter& stream, const TExtCounts& c)
{
    for (qint32 count :
         {c.Zuns, c.Headers, c.Questions, c.Tests, c.Terms, c.Pages, c.Lessons, c.ExtraOffset})
        stream.writeInt32(count);
}
