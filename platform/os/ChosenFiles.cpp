/*
 * Opens a chosen file in guarded steps and gives out its bytes under a size bound. The constructor
 * checks the name, opens it, compares the descriptor with what the name showed, checks the size,
 * and then hands the descriptor to m_file, which closes it from then on. readAll() and copyTo()
 * both read on from the current position of m_file, so one object serves one pass over the file.
 * Refusals are thrown as EChosenFile, failed reads and writes as plain Exception.
 */
#include "ChosenFiles.h"

#include "Convert.h"
#include "FileErrors.h"
#include "VisibleText.h"

#include <QDir>
#include <QTemporaryFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

// The most that one read asks for, which also keeps the buffer of copyTo() at 1 MiB whatever the
// file's size.
constexpr qint64 kChunk = 1024 * 1024;

// What a name that is no plain file stands for, in words.
QString whatItIs(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("папка");
    if (S_ISFIFO(mode))
        return QStringLiteral("именованный канал");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("устройство");
    if (S_ISSOCK(mode))
        return QStringLiteral("сокет");
    return QStringLiteral("не обычный файл");
}

QString shown(const QString& path)
{
    return visibleText(path);
}

[[noreturn]] void refuseNotAFile(const QString& path, const FileKind& kind, mode_t mode)
{
    throw EChosenFile(QStringLiteral("Файл «%1» не похож на %2: это не файл, а %3.")
                          .arg(shown(path), kind.name, whatItIs(mode)));
}

[[noreturn]] void refuseUnopened(const QString& path, int error)
{
    throw EChosenFile(QStringLiteral("Не удалось открыть файл «%1»: %2.")
                          .arg(shown(path), fileErrorText(path, error, false)));
}

} // namespace

QString tooLargeFileText(const QString& path, const QString& kindName, qint64 size, qint64 maxSize)
{
    // Each size is worded against the other, so that two sizes that round to the same text still
    // read apart.
    return QStringLiteral("Файл «%1» не похож на %2: он занимает %3, а бывает не больше %4.")
        .arg(shown(path), kindName, sizeText(size, maxSize), sizeText(maxSize, size));
}

ChosenFile::ChosenFile(const QString& path, FileKind kind) : m_path(path), m_kind(std::move(kind))
{
    const QByteArray name = QFile::encodeName(path);
    struct stat before {};
    // Looked at before it is opened: opening a pipe waits for its writer,
    // and opening a device may do something to it.
    if (::stat(name.constData(), &before) != 0)
        refuseUnopened(path, errno);
    if (!S_ISREG(before.st_mode))
        refuseNotAFile(path, m_kind, before.st_mode);
    // O_NONBLOCK keeps the open from waiting if a pipe has taken the name since stat(). O_NOCTTY
    // keeps a terminal from becoming the controlling one, and O_CLOEXEC keeps the descriptor out
    // of programs started later.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        refuseUnopened(path, errno);
    struct stat opened {};
    // Device and inode together identify a file, so another plain file under the same name is
    // caught as well as a change of type.
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev
        || opened.st_ino != before.st_ino) {
        const mode_t mode = opened.st_mode;
        ::close(fd);
        if (!S_ISREG(mode))
            refuseNotAFile(path, m_kind, mode);
        throw EChosenFile(QStringLiteral("Файл «%1» подменили другим, пока его открывали. Выберите файл ещё раз.")
                              .arg(shown(path)));
    }
    // A plain file never waits; the reads after this are ordinary ones.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_size = qint64(opened.st_size);
    if (m_size > m_kind.maxSize) {
        ::close(fd);
        throw EChosenFile(tooLargeFileText(path, m_kind.name, m_size, m_kind.maxSize));
    }
    // Named, for the messages of those who read it.
    m_file.setFileName(path);
    // With AutoCloseHandle a successful open passes the descriptor to m_file; after a failed one
    // it is still ours to close.
    if (!m_file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        // QFile's open() returns only true or false, so a general I/O error is given as the
        // reason.
        refuseUnopened(path, EIO);
    }
}

ChosenFile::~ChosenFile() = default;

QString ChosenFile::openPath() const
{
    // On Linux this path leads to the file behind the descriptor, even when the chosen name has
    // since been given to another file.
    return QStringLiteral("/proc/self/fd/%1").arg(m_file.handle());
}

void ChosenFile::refuseGrown(qint64 read) const
{
    throw EChosenFile(tooLargeFileText(m_path, m_kind.name, read, m_kind.maxSize));
}

QByteArray ChosenFile::readAll()
{
    QByteArray bytes;
    // Only a saving of reallocations: the loop below goes by what it reads, not by this size.
    bytes.reserve(qsizetype(m_size));
    for (;;) {
        // One byte past the bound is asked for, so that growth shows. With a bound of 10 and 10
        // bytes read, want is 1: getting a byte makes 11 and is refused, getting none is the end
        // of the file. want never falls below 1, because a size over the bound has already thrown.
        const qint64 want = std::min(kChunk, m_kind.maxSize + 1 - qint64(bytes.size()));
        const qsizetype at = bytes.size();
        bytes.resize(at + qsizetype(want));
        const qint64 got = m_file.read(bytes.data() + at, want);
        if (got < 0)
            throw Exception(QStringLiteral("Не удалось прочитать файл «%1»: %2.")
                                .arg(shown(m_path), fileErrorText(m_file, false)));
        // A read may give less than was asked for; the unfilled tail is cut off before the size is
        // judged.
        bytes.resize(at + qsizetype(got));
        if (bytes.size() > m_kind.maxSize)
            refuseGrown(bytes.size());
        if (got == 0)
            return bytes;
    }
}

std::unique_ptr<QTemporaryFile> ChosenFile::copy()
{
    auto copy = std::make_unique<QTemporaryFile>(QDir(QDir::tempPath()).filePath(QStringLiteral("chosen-XXXXXX")));
    // QTemporaryFile makes the file owner-only, with a name no one can take
    // before it.
    if (!copy->open())
        throw Exception(QStringLiteral("Не удалось записать временный файл для «%1»: %2.")
                            .arg(shown(m_path), fileErrorText(*copy, true)));
    copyTo(*copy);
    // Writing left the position at the end; the caller gets the copy ready to read from its start.
    copy->seek(0);
    return copy;
}

void ChosenFile::copyTo(QFileDevice& target)
{
    // Built only when called, so that it words the error target has at that moment.
    const auto unwritten = [&] {
        return Exception(QStringLiteral("Не удалось записать копию файла «%1»: %2.")
                             .arg(shown(m_path), fileErrorText(target, true)));
    };
    QByteArray chunk(kChunk, Qt::Uninitialized);
    qint64 copied = 0;
    for (;;) {
        const qint64 got = m_file.read(chunk.data(), std::min(kChunk, m_kind.maxSize + 1 - copied));
        if (got < 0)
            throw Exception(QStringLiteral("Не удалось прочитать файл «%1»: %2.")
                                .arg(shown(m_path), fileErrorText(m_file, false)));
        if (got == 0)
            break;
        copied += got;
        // Tested before the write, so the piece that passes the bound never reaches target;
        // earlier pieces may already be there.
        if (copied > m_kind.maxSize)
            refuseGrown(copied);
        if (target.write(chunk.constData(), got) != got)
            throw unwritten();
    }
    // Writes are buffered, so a full disk may show only here.
    if (!target.flush())
        throw unwritten();
}

QByteArray readChosenFile(const QString& path, const FileKind& kind)
{
    return ChosenFile(path, kind).readAll();
}

} // namespace os
