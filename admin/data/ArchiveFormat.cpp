/*
 * Turns archive and part headers into fixed 58-byte blocks and back, and derives backup and part
 * names from file paths. Both headers share one layout, a counted signature followed by
 * little-endian numbers at fixed offsets, so the signature tells the two kinds apart. Parsing
 * checks only the size: callers test the signature, and for an archive the version, before relying
 * on the numbers.
 */
#include "ArchiveFormat.h"

#include "platform/os/Cp1251.h"
#include "platform/os/VisibleText.h"

#include <QFileDevice>
#include <QFileInfo>
#include <QtEndian>

#include <cstring>

namespace {

QByteArray counted(const char* text)
{
    const QByteArray chars = os::toCp1251(QString::fromLatin1(text));
    QByteArray out;
    // One byte holds the length, so a text may have at most 255 characters; the 22 used here give
    // 23 bytes.
    out.append(static_cast<char>(chars.size()));
    out.append(chars);
    return out;
}

const QByteArray& archiveSignature()
{
    static const QByteArray s = counted("Kestrovan Data Archive");
    return s;
}

const QByteArray& partSignature()
{
    static const QByteArray s = counted("Kestrovan Archive Part");
    return s;
}

constexpr int kSignatureSize = 23; // length byte and 22 characters
// Four 32-bit version numbers fill bytes 23 to 38, the length 39 to 42 and the last-part flag byte
// 43; the rest stays zero.
constexpr int kVersionOffset = 23;
constexpr int kLengthOffset = 39;
constexpr int kLastFlagOffset = 43;

void putInt32(QByteArray& bytes, int offset, std::int32_t value)
{
    qToLittleEndian<std::int32_t>(value, bytes.data() + offset);
}

std::int32_t getInt32(QByteArrayView bytes, int offset)
{
    return qFromLittleEndian<std::int32_t>(bytes.data() + offset);
}

QByteArray blankHeader(const QByteArray& signature)
{
    QByteArray bytes(kArchiveHeaderSize, '\0');
    // The smaller size keeps a default-made header with an empty signature from being read past
    // its end.
    std::memcpy(bytes.data(), signature.constData(), qMin<qsizetype>(signature.size(), kSignatureSize));
    return bytes;
}

} // namespace

EArchiveError::EArchiveError(const QString& text, bool explained)
    : os::Exception(text)
    , m_explained(explained)
{
}

TDataArchiveHeader TDataArchiveHeader::forBackup(std::int32_t length)
{
    TDataArchiveHeader h;
    h.signature = archiveSignature();
    // New archives carry the first entry of the list, so a version added for writing must go to
    // the front.
    h.version = kSupportedVersions.front();
    h.length = length;
    return h;
}

QByteArray TDataArchiveHeader::toBytes() const
{
    QByteArray bytes = blankHeader(signature);
    for (int i = 0; i < 4; ++i)
        putInt32(bytes, kVersionOffset + 4 * i, version[i]);
    putInt32(bytes, kLengthOffset, length);
    return bytes;
}

std::optional<TDataArchiveHeader> TDataArchiveHeader::fromBytes(QByteArrayView bytes)
{
    if (bytes.size() < kArchiveHeaderSize)
        return std::nullopt;
    TDataArchiveHeader h;
    h.signature = bytes.first(kSignatureSize).toByteArray();
    for (int i = 0; i < 4; ++i)
        h.version[i] = getInt32(bytes, kVersionOffset + 4 * i);
    h.length = getInt32(bytes, kLengthOffset);
    return h;
}

bool TDataArchiveHeader::hasValidSignature() const
{
    return signature == archiveSignature();
}

bool TDataArchiveHeader::isSupportedVersion() const
{
    for (const TVersionRec& v : kSupportedVersions)
        if (v[0] == version[0] && v[1] == version[1])
            return true;
    return false;
}

TArchivePartHeader TArchivePartHeader::forPart(std::int32_t total, bool last)
{
    TArchivePartHeader h;
    h.signature = partSignature();
    h.total = total;
    h.last = last;
    return h;
}

QByteArray TArchivePartHeader::toBytes() const
{
    QByteArray bytes = blankHeader(signature);
    // The version bytes of a part stay zero, and the total takes the place of the archive's
    // length.
    putInt32(bytes, kLengthOffset, total);
    bytes[kLastFlagOffset] = last ? 1 : 0;
    return bytes;
}

std::optional<TArchivePartHeader> TArchivePartHeader::fromBytes(QByteArrayView bytes)
{
    if (bytes.size() < kArchiveHeaderSize)
        return std::nullopt;
    TArchivePartHeader h;
    h.signature = bytes.first(kSignatureSize).toByteArray();
    h.total = getInt32(bytes, kLengthOffset);
    h.last = bytes[kLastFlagOffset] != 0;
    return h;
}

bool TArchivePartHeader::hasValidSignature() const
{
    return signature == partSignature();
}

QString BackupNameOfFile(const QString& fileName)
{
    // Only the last extension goes: "base.2024.ca2" gives "base.2024".
    const QString name = QFileInfo(fileName).completeBaseName();
    if (name.trimmed().isEmpty() || name.startsWith(u'.') || os::visibleText(name) != name)
        return {};
    return name;
}

QString NoBackupNameText(const QString& fileName)
{
    return QStringLiteral("Из имени файла «%1» не получается имя резервной копии. Переименуйте файл и повторите.")
        .arg(os::visibleText(QFileInfo(fileName).fileName()));
}

QString replaceFileExtension(const QString& path, const QString& extension)
{
    const qsizetype slash = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A full stop before the last separator belongs to a folder: "a.b/file" has its dot at 1 and
    // slash at 3, so the extension is appended.
    if (dot > slash)
        return path.left(dot) + extension;
    return path + extension;
}

QString GetPartFileName(const QString& archivePath, int index)
{
    return replaceFileExtension(archivePath, QStringLiteral(".a%1").arg(index, 2, 10, QLatin1Char('0')));
}

void writeAll(QFileDevice& out, const char* data, qint64 size)
{
    // A short write counts as a failure too. A buffered device may still fail later, so callers
    // also check the flush, close or commit.
    if (out.write(data, size) != size)
        throw EArchiveError(ArchiveText::writeError());
}
