#include "ArchiveStream.h"

#include "ParallelDeflate.h"
#include "platform/os/ChosenFiles.h"
#include "platform/os/Convert.h"
#include "platform/os/DataFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <zlib.h>

#include <memory>
#include <vector>

namespace {

PackTestHooks g_packHooks;

// The blocks of the stream's reads and writes. Larger writes cost the kernel
// far more per byte here (measured: 800 KB writes took ten times the system
// time of 128 KB ones while unpacking), and zlib gains nothing from them.
constexpr int kStreamChunk = 128 * 1024;

// Each worker holds a deflate state and about two blocks in flight.
constexpr int kMaxPackThreads = 16;

// Frees the zlib state however the run ends.
struct Deflater
{
    z_stream zs{};
    bool ready = false;
    ~Deflater()
    {
        if (ready)
            deflateEnd(&zs);
    }
};

struct Inflater
{
    z_stream zs{};
    bool ready = false;
    ~Inflater()
    {
        if (ready)
            inflateEnd(&zs);
    }
};

bool samePath(const QString& a, const QString& b)
{
    const QFileInfo fa(a), fb(b);
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}

EArchiveError changedWhileRead(const QString& path)
{
    return EArchiveError(QStringLiteral("Файл \"%1\" изменился во время упаковки.").arg(path), true);
}

void inflateInto(QFile& in, qint64 length, QSaveFile& out)
{
    Inflater inf;
    if (inflateInit(&inf.zs) != Z_OK)
        throw EArchiveError(QStringLiteral("Ошибка распаковки данных."));
    inf.ready = true;

    std::vector<char> inBuf(kStreamChunk), outBuf(kStreamChunk);
    auto step = [&](uInt want) {
        if (inf.zs.avail_in == 0) {
            const qint64 n = in.read(inBuf.data(), kStreamChunk);
            if (n < 0)
                throw EArchiveError(ArchiveText::readError());
            if (n == 0)
                throw EArchiveError(QStringLiteral("Архив обрывается раньше конца данных."));
            inf.zs.next_in = reinterpret_cast<Bytef*>(inBuf.data());
            inf.zs.avail_in = static_cast<uInt>(n);
        }
        inf.zs.next_out = reinterpret_cast<Bytef*>(outBuf.data());
        inf.zs.avail_out = want;
        const int ret = inflate(&inf.zs, Z_NO_FLUSH);
        if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR)
            throw EArchiveError(QStringLiteral("Данные архива повреждены (zlib %1).").arg(ret));
        return ret;
    };
    qint64 remaining = length;
    int ret = Z_OK;
    while (remaining > 0) {
        // Never more than the header promises: a longer stream is cut there.
        const uInt want = static_cast<uInt>(qMin<qint64>(kStreamChunk, remaining));
        ret = step(want);
        const qint64 have = want - inf.zs.avail_out;
        writeAll(out, outBuf.data(), have);
        remaining -= have;
        if (ret == Z_STREAM_END && remaining > 0)
            throw EArchiveError(QStringLiteral("Данных в архиве меньше, чем указано в заголовке."));
    }
    // The stream's check value comes after the data: without reading it a
    // damaged or cut end of the archive would pass unnoticed.
    while (ret != Z_STREAM_END)
        ret = step(kStreamChunk);
}

// One stream on the calling thread: small backups, or a single core.
void deflateOnOneThread(const std::function<qint64(char*, qint64)>& read,
                        const std::function<void(const char*, qint64)>& write)
{
    Deflater d;
    if (deflateInit(&d.zs, Z_BEST_COMPRESSION) != Z_OK)
        throw EArchiveError(ArchiveText::compressError());
    d.ready = true;

    std::vector<char> inBuf(kStreamChunk), outBuf(kStreamChunk);
    int ret = Z_OK;
    while (ret != Z_STREAM_END) {
        const qint64 n = read(inBuf.data(), kStreamChunk);
        d.zs.next_in = reinterpret_cast<Bytef*>(inBuf.data());
        d.zs.avail_in = static_cast<uInt>(n);
        const int flush = n < kStreamChunk ? Z_FINISH : Z_NO_FLUSH;
        do {
            d.zs.next_out = reinterpret_cast<Bytef*>(outBuf.data());
            d.zs.avail_out = kStreamChunk;
            ret = deflate(&d.zs, flush);
            if (ret == Z_STREAM_ERROR)
                throw EArchiveError(ArchiveText::compressError());
            write(outBuf.data(), kStreamChunk - d.zs.avail_out);
        } while (d.zs.avail_out == 0);
    }
}

} // namespace

void SetPackTestHooks(const PackTestHooks& hooks)
{
    g_packHooks = hooks;
}

void WriteBackupArchive(const QString& backupPath, const QString& archivePath, const PackTuning& tuning)
{
    if (samePath(backupPath, archivePath))
        throw EArchiveError(QStringLiteral("Файл \"%1\" уже является архивом.").arg(backupPath), true);
    QFile in(backupPath);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw EArchiveError(ArchiveText::openError(backupPath));
    const qint64 size = in.size();
    if (size > kArchiveMaxLength)
        throw EArchiveError(ArchiveText::tooLarge(), true);

    QSaveFile out(archivePath);
    if (!os::openDataFile(out, QIODevice::WriteOnly | QIODevice::Unbuffered, os::dataSharingOf(backupPath)))
        throw EArchiveError(ArchiveText::createError(archivePath));
    int writes = 0;
    qint64 archiveSize = 0;
    auto write = [&](const char* data, qint64 n) {
        if (n == 0)
            return;
        // Part files carry the archive's length in 32 bits as well.
        archiveSize += n;
        if (archiveSize > kArchiveMaxLength)
            throw EArchiveError(ArchiveText::tooLarge(), true);
        if (++writes == g_packHooks.failingWrite)
            throw EArchiveError(ArchiveText::writeError());
        writeAll(out, data, n);
    };
    const QByteArray header = TDataArchiveHeader::forBackup(static_cast<std::int32_t>(size)).toBytes();
    write(header.constData(), header.size());

    // The header promises `size` bytes: a backup that grows or shrinks while
    // it is read would unpack to something else.
    qint64 fed = 0;
    auto read = [&](char* buffer, qint64 max) {
        const qint64 want = qMin(max, size - fed);
        qint64 got = 0;
        while (got < want) {
            const qint64 n = in.read(buffer + got, want - got);
            if (n < 0)
                throw EArchiveError(ArchiveText::readError());
            if (n == 0)
                throw changedWhileRead(backupPath);
            got += n;
        }
        fed += got;
        if (g_packHooks.afterRead)
            g_packHooks.afterRead(fed);
        if (fed == size) {
            char more = 0;
            const qint64 n = in.read(&more, 1);
            if (n < 0)
                throw EArchiveError(ArchiveText::readError());
            if (n > 0)
                throw changedWhileRead(backupPath);
        }
        return got;
    };

    // More workers would not keep the memory of a run within its bounds.
    const int threads = tuning.threads > 0 ? tuning.threads : qMin(QThread::idealThreadCount(), kMaxPackThreads);
    if (threads > 1 && size >= tuning.parallelFrom)
        DeflateInBlocks(read, write, {threads, tuning.blockSize});
    else
        deflateOnOneThread(read, write);
    if (!out.commit())
        throw EArchiveError(ArchiveText::writeError());
}

namespace {

// The header of the archive open in `in`, checked; the stream follows it.
TDataArchiveHeader readCheckedHeader(QFile& in, const QString& archivePath)
{
    const QByteArray headerBytes = in.read(kArchiveHeaderSize);
    // A file that ends inside the header was cut short (a copy broken off, a
    // disk full): that is a damaged archive, not a file of another kind.
    if (headerBytes.size() < kArchiveHeaderSize)
        throw EArchiveError(QStringLiteral("Архив обрывается внутри заголовка."));
    const auto header = TDataArchiveHeader::fromBytes(headerBytes);
    if (!header || !header->hasValidSignature())
        throw EArchiveRefused(QStringLiteral("Неверный формат файла."));
    if (!header->isSupportedVersion())
        throw EArchiveRefused(QStringLiteral("Версия файла не поддерживается."));
    if (header->length < 0)
        throw EArchiveError(QStringLiteral("Длина данных в заголовке архива отрицательна."));
    // A backup packs a few times smaller, its empty stretches some tens of
    // times; only zeros or data made for it pack a thousand times.
    const qint64 packed = qMax<qint64>(in.size() - kArchiveHeaderSize, 1);
    if (header->length > kArchiveRatioFloor && header->length / packed > kArchiveMaxRatio)
        throw EArchiveRefused(QStringLiteral("Файл «%1» не похож на архив резервной копии: он распаковывается в "
                                             "%2, в %3 раз больше своего размера.")
                                  .arg(archivePath, os::sizeText(header->length))
                                  .arg(header->length / packed));
    return *header;
}

// The archive through the door of chosen files: what is no archive of its
// size is refused in words.
std::unique_ptr<os::ChosenFile> openArchive(const QString& archivePath)
{
    try {
        return std::make_unique<os::ChosenFile>(archivePath, BackupArchiveKind());
    } catch (const os::EChosenFile& e) {
        throw EArchiveRefused(e.message());
    }
}

} // namespace

qint64 BackupArchiveLength(const QString& archivePath)
{
    const std::unique_ptr<os::ChosenFile> chosen = openArchive(archivePath);
    return readCheckedHeader(chosen->file(), archivePath).length;
}

void ReadBackupArchive(const QString& archivePath, const QString& backupPath)
{
    const std::unique_ptr<os::ChosenFile> chosen = openArchive(archivePath);
    QFile& in = chosen->file();
    const auto header = readCheckedHeader(in, archivePath);
    if (samePath(archivePath, backupPath))
        throw EArchiveError(QStringLiteral("Файл \"%1\" уже является резервной копией.").arg(archivePath), true);

    QSaveFile out(backupPath);
    if (!os::openDataFile(out, QIODevice::WriteOnly | QIODevice::Unbuffered, os::dataSharingOf(backupPath)))
        throw EArchiveError(ArchiveText::createError(backupPath));
    inflateInto(in, header.length, out);
    if (!out.commit())
        throw EArchiveError(ArchiveText::writeError());
}
