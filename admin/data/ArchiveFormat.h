#pragma once

#include "platform/os/ChosenFiles.h"
#include "platform/os/Exceptions.h"

class QFileDevice;

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// The two file formats that carry backups between computers: the archive
// (.ca2: a header and one zlib stream of the whole backup) and its part files
// (.a00, .a01 ...: a header and a raw slice of the archive, one per disk).

constexpr int kArchiveHeaderSize = 58;
// Part files are copied in blocks of this size.
constexpr int kArchiveCopyBlock = 819200;
// The length fields are signed 32-bit numbers: nothing of 2 GiB or more fits.
constexpr qint64 kArchiveMaxLength = 0x7FFFFFFF;
// How many times a backup of more than kArchiveRatioFloor bytes may be
// larger than its archive.
constexpr qint64 kArchiveMaxRatio = 200;
constexpr qint64 kArchiveRatioFloor = qint64(16) * 1024 * 1024;

// What an archive and a part file can be, for the door of chosen files.
inline os::FileKind BackupArchiveKind()
{
    return {QStringLiteral("архив резервной копии"), kArchiveMaxLength};
}
inline os::FileKind ArchivePartKind()
{
    return {QStringLiteral("часть резервной копии"), kArchiveMaxLength + kArchiveHeaderSize};
}

using TVersionRec = std::array<std::int32_t, 4>;

// Readers accept an archive whose first two version numbers match an entry.
constexpr std::array<TVersionRec, 1> kSupportedVersions = {{{2, 0, 0, 0}}};

struct TDataArchiveHeader
{
    QByteArray signature; // the counted signature: length byte and characters
    TVersionRec version{};
    std::int32_t length = 0; // bytes the stream inflates to

    // A header for a backup of `length` bytes, with the current version.
    static TDataArchiveHeader forBackup(std::int32_t length);
    QByteArray toBytes() const;
    // Nothing when fewer than 58 bytes are given.
    static std::optional<TDataArchiveHeader> fromBytes(QByteArrayView bytes);

    bool hasValidSignature() const;
    bool isSupportedVersion() const;
};

struct TArchivePartHeader
{
    QByteArray signature;
    std::int32_t total = 0; // length of the whole archive, the same in every part
    bool last = false;

    static TArchivePartHeader forPart(std::int32_t total, bool last);
    QByteArray toBytes() const;
    static std::optional<TArchivePartHeader> fromBytes(QByteArrayView bytes);

    bool hasValidSignature() const;
};

// The part file `index` (from 0) of an archive: its extension becomes ".a00",
// ".a01" ... ".a99", ".a100" ...
QString GetPartFileName(const QString& archivePath, int index);

// The backup's name that an archive or part file of that file name gives (its
// name without the last extension); empty when it gives none that can stand
// in the data folder: nothing, only full stops, a name that starts with one
// (hidden), or a character that is not shown.
QString BackupNameOfFile(const QString& fileName);
// The refusal of a file whose name gives no backup's name.
QString NoBackupNameText(const QString& fileName);

// Replaces (or adds) the extension of the file name in `path`; the extension
// starts at the last full stop of the name itself, not of a folder.
QString replaceFileExtension(const QString& path, const QString& extension);

// A failure of the archive routines; the message is what the user reads.
// `explained` marks texts the user needs even without the debug switch.
class EArchiveError : public os::Exception
{
public:
    explicit EArchiveError(const QString& text, bool explained = false);
    QString text() const { return message(); }
    bool explained() const { return m_explained; }

private:
    bool m_explained;
};

// A file refused by the header checks (no archive, or of another version):
// the text alone is shown, and nothing has been written.
class EArchiveRefused : public EArchiveError
{
public:
    using EArchiveError::EArchiveError;
};

// Texts that more than one routine shows or raises.
namespace ArchiveText {
inline QString openError(const QString& path) { return QStringLiteral("Ошибка открытия файла \"%1\".").arg(path); }
inline QString createError(const QString& path) { return QStringLiteral("Ошибка создания файла \"%1\".").arg(path); }
inline QString readError() { return QStringLiteral("Ошибка чтения."); }
inline QString writeError() { return QStringLiteral("Ошибка записи."); }
inline QString outOfMemory() { return QStringLiteral("Недостаточно памяти."); }
inline QString compressError() { return QStringLiteral("Ошибка сжатия данных."); }
inline QString tooLarge() { return QStringLiteral("Файл размером 2 ГБ и более не может храниться в архиве резервной копии."); }
} // namespace ArchiveText

// Writes the whole block or raises the write error.
void writeAll(QFileDevice& out, const char* data, qint64 size);
