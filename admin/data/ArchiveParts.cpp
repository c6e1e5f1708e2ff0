#include "ArchiveParts.h"

#include "ArchiveFormat.h"
#include "BackupArchive.h"
#include "common/mDialogs.h"
#include "platform/os/ChosenFiles.h"
#include "platform/os/DataFiles.h"
#include "platform/os/DriveInfo.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The busy state with the progress bar; the bar ends at its maximum.
class ProgressRun
{
public:
    explicit ProgressRun(ArchiveHost& host)
        : m_host(host)
    {
        m_host.BeginWork(true);
    }
    ~ProgressRun() { end(); }
    void setRange(qint64 maximum)
    {
        m_max = qMax<qint64>(0, maximum);
        m_host.setProgressRange(m_max);
        m_host.setProgressPosition(0);
    }
    void setPosition(qint64 position) { m_host.setProgressPosition(qMin(position, m_max)); }
    void end()
    {
        if (!m_running)
            return;
        m_running = false;
        m_host.setProgressPosition(m_max);
        m_host.EndWork();
    }

private:
    ArchiveHost& m_host;
    qint64 m_max = 0;
    bool m_running = true;
};

// Removes a file this run created unless the run kept it.
class CreatedFile
{
public:
    explicit CreatedFile(const QString& path)
        : m_path(path)
    {
    }
    ~CreatedFile()
    {
        if (!m_kept)
            QFile::remove(m_path);
    }
    void keep() { m_kept = true; }

private:
    QString m_path;
    bool m_kept = false;
};

void setModified(QFileDevice& file, const QDateTime& date)
{
    // The date of a copy is a courtesy: a file system without it is no failure.
    if (date.isValid())
        file.setFileTime(date, QFileDevice::FileModificationTime);
}

// The disk the previous part went to.
struct UsedDisk
{
    qint64 device = -1;
    QString mountPoint;
    QString volume;

    static UsedDisk of(const QString& folder)
    {
        const os::DriveInfo& drives = os::driveInfo();
        return {drives.deviceId(folder), drives.mountPoint(folder), drives.volumeId(folder)};
    }
};

// After a part has filled its disk the folder must lie on another disk. A
// part that went to a mounted disk goes on only to a disk mounted in its
// place: once the disk is out (also one that calls itself fixed) the folder
// is a plain one under the empty mount point, on the system disk. Another
// disk is told by its volume too, since the next card in the same reader may
// get the device number of the last one.
bool isNextDisk(const QString& folder, const std::optional<UsedDisk>& previous)
{
    if (!previous)
        return true;
    const UsedDisk now = UsedDisk::of(folder);
    if (now.device < 0)
        return false;
    if (previous->mountPoint != QLatin1String("/") && now.mountPoint != previous->mountPoint)
        return false;
    return now.device != previous->device || now.volume != previous->volume;
}

// A part this run finished, and the file it is, so that a file of that name on
// another disk is never taken for it.
struct WrittenPart
{
    QString path;
    dev_t device = 0;
    ino_t inode = 0;

    static WrittenPart of(const QString& path)
    {
        struct stat st{};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            return {path};
        return {path, st.st_dev, st.st_ino};
    }
    void removeIfInPlace() const
    {
        struct stat st{};
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == device
            && st.st_ino == inode)
            QFile::remove(path);
    }
};

// Waits for a disk with more room than a part header; False on Cancel.
bool waitForRoom(const QString& folder, const std::optional<UsedDisk>& previous, qint64& freeRoom)
{
    for (bool asked = false;; asked = true) {
        const bool ready = isNextDisk(folder, previous);
        freeRoom = ready ? os::driveInfo().freeBytes(folder) : -1;
        if (freeRoom > kArchiveHeaderSize)
            return true;
        // Right after a part the disk in place is the one it filled.
        const bool full = freeRoom >= 0 || (previous && !asked);
        const QString text = full ? QStringLiteral("Диск заполнен.\rВставьте другой диск.")
                                  : QStringLiteral("Устройство не готово.") + QStringLiteral("\rПовторить?");
        os::MessageRequest r;
        r.text = text;
        r.type = os::MsgType::Information;
        r.buttons = os::Button::OK | os::Button::Cancel;
        if (os::prompts().message(r) != os::ModalResult::OK)
            return false;
    }
}

// Creates the part, replacing a file of that name but never following a
// symbolic link: one planted on the disk would have its target overwritten.
void openPart(QFile& part)
{
    const int fd = os::openDataFile(part.fileName(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw EArchiveError(ArchiveText::createError(part.fileName()));
    if (!part.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw EArchiveError(ArchiveText::createError(part.fileName()));
    }
}

QString partSourceName(const QString& folder, const QString& fileName)
{
    return QDir(folder).filePath(fileName);
}

// A part through the door of chosen files: what is no file of a part's
// size is refused in words.
std::unique_ptr<os::ChosenFile> chosenPart(const QString& path)
{
    try {
        return std::make_unique<os::ChosenFile>(path, ArchivePartKind());
    } catch (const os::EChosenFile& e) {
        throw EArchiveRefused(e.message());
    }
}

std::optional<TArchivePartHeader> readPartHeader(const QString& path)
{
    std::unique_ptr<os::ChosenFile> f;
    try {
        f = chosenPart(path);
    } catch (const EArchiveRefused&) {
        return std::nullopt;
    }
    auto header = TArchivePartHeader::fromBytes(f->file().read(kArchiveHeaderSize));
    if (!header || !header->hasValidSignature())
        return std::nullopt;
    return header;
}

QString withSeparator(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

bool IsArchivePart(const QString& path)
{
    return readPartHeader(path).has_value();
}

bool WritePartFiles(const QString& archivePath, const QString& targetFolder, ArchiveHost& host)
{
    std::vector<char> buffer(kArchiveCopyBlock);
    ProgressRun progress(host);

    QFile in(archivePath);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw EArchiveError(ArchiveText::openError(archivePath));
    const qint64 total = in.size();
    if (total > kArchiveMaxLength)
        throw EArchiveError(ArchiveText::tooLarge());
    progress.setRange(total);
    const QDateTime date = QFileInfo(in).lastModified();
    const QString baseName = partSourceName(targetFolder, QFileInfo(archivePath).fileName());

    qint64 written = 0;
    int index = 0;
    std::optional<UsedDisk> previous;
    // A cancelled run leaves no parts of a series that can never be complete
    // where it can still reach them.
    std::vector<WrittenPart> parts;
    do {
        qint64 freeRoom = 0;
        if (!waitForRoom(targetFolder, previous, freeRoom)) {
            for (const WrittenPart& p : parts)
                p.removeIfInPlace();
            return false;
        }
        const bool last = total - written + kArchiveHeaderSize <= freeRoom;

        const QString partPath = GetPartFileName(baseName, index);
        QFile part(partPath);
        openPart(part);
        CreatedFile created(partPath);
        previous = UsedDisk::of(targetFolder);
        const QByteArray header = TArchivePartHeader::forPart(static_cast<std::int32_t>(total), last).toBytes();
        writeAll(part, header.constData(), header.size());

        // The part fills the disk up to the room it reported. Nothing is read
        // past the length taken at the start: the archive cannot be locked
        // against writers here, and a series must match its headers.
        qint64 room = freeRoom - kArchiveHeaderSize;
        while (room > 0 && written < total) {
            const qint64 block = std::min<qint64>({kArchiveCopyBlock, room, total - written});
            const qint64 n = in.read(buffer.data(), block);
            if (n != block)
                throw EArchiveError(ArchiveText::readError());
            written += n;
            room -= n;
            writeAll(part, buffer.data(), n);
            progress.setPosition(written);
        }
        setModified(part, date);
        part.close();
        if (part.error() != QFileDevice::NoError)
            throw EArchiveError(ArchiveText::writeError());
        created.keep();
        parts.push_back(WrittenPart::of(partPath));
        ++index;
    } while (written < total);
    return true;
}

bool AssembleParts(const QString& part0Path, ArchiveHost& host)
{
    try {
        chosenPart(part0Path);
    } catch (const EArchiveRefused& e) {
        Err(e.text());
        return false;
    }
    const auto first = readPartHeader(part0Path);
    if (!first) {
        Err(QStringLiteral("Файл \"%1\" не является частью резервной копии.").arg(part0Path));
        return false;
    }
    const QFileInfo part0(part0Path);
    const QString target = host.advancedMode() ? BackupNameOfFile(part0Path) : host.currentBaseName();
    if (target.isEmpty()) {
        Err(NoBackupNameText(part0Path));
        return false;
    }
    if (!SureMsg(QStringLiteral("Сборка резервной копии \"%1\".\rПродолжить?").arg(target), true))
        return false;
    if (!host.ConfirmReplaceBackup(target))
        return false;

    const QString dataFolder = withSeparator(host.dataFolder());
    const QString archivePath = dataFolder + target + QStringLiteral(".ca2");
    // The joined archive lives under a name of its own, so that an archive of
    // the target's name that already lies in the data folder is not lost, and
    // it goes with this object whatever happens.
    QTemporaryFile joined(archivePath + QStringLiteral(".XXXXXX"));
    bool complete = false;
    try {
        std::optional<ProgressRun> progress;
        progress.emplace(host);
        progress->setRange(first->total);
        if (!joined.open())
            throw EArchiveError(ArchiveText::createError(archivePath));
        std::vector<char> buffer(kArchiveCopyBlock);

        QString folder = withSeparator(part0.absolutePath());
        QString partPath = part0Path;
        QDateTime date;
        qint64 copied = 0;
        for (int i = 0;; ++i) {
            const std::unique_ptr<os::ChosenFile> chosen = chosenPart(partPath);
            QFile& part = chosen->file();
            if (i == 0)
                date = QFileInfo(partPath).lastModified();
            const auto header = TArchivePartHeader::fromBytes(part.read(kArchiveHeaderSize));
            if (!header)
                throw EArchiveError(ArchiveText::readError());
            qint64 n = 0;
            do {
                n = part.read(buffer.data(), kArchiveCopyBlock);
                if (n < 0)
                    throw EArchiveError(ArchiveText::readError());
                writeAll(joined, buffer.data(), n);
                copied += n;
                progress->setPosition(copied);
            } while (n == kArchiveCopyBlock);
            part.close();
            if (header->last)
                break;

            // The next part must be found before the joining goes on.
            for (;;) {
                if (!host.askNextPart(i + 2, folder))
                    return false;
                host.repaint();
                const QString next = GetPartFileName(partSourceName(folder, part0.fileName()), i + 1);
                // A part of another archive of the same name carries another
                // total: joined in, it would make a damaged archive.
                const auto nextHeader = readPartHeader(next);
                if (nextHeader && nextHeader->total == first->total) {
                    partPath = next;
                    break;
                }
                Warning(QStringLiteral("Требуемая часть резервной копии\rпо указанному пути не найдена."));
            }
        }
        if (!joined.flush())
            throw EArchiveError(ArchiveText::writeError());
        setModified(joined, date);
        joined.close();
        progress.reset();
        complete = true;
    } catch (const EArchiveError& e) {
        joined.remove();
        Err(e.text());
    } catch (const std::bad_alloc&) {
        joined.remove();
        Err(ArchiveText::outOfMemory());
    }
    if (!complete)
        return false;
    const bool unpacked = UnpackBackupTo(joined.fileName(), dataFolder + target + QStringLiteral(".fbk"), host);
    joined.remove();
    host.RefreshList();
    return unpacked;
}
