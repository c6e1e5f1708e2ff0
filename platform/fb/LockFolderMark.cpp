#include "LockFolderMark.h"

#include "ClientLibrary.h"
#include "Error.h"
#include "OpenFailure.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace fb::detail {
namespace {

constexpr off_t MarkBase = off_t(1) << 62;
constexpr off_t MarkRange = off_t(1) << 32;

// The byte that stands for this process's lock folder: the folder's file
// identity, so that every spelling of one folder gives one byte. The folders
// are chosen here, as loading the engine chooses them: a mark taken before
// anything has loaded the engine (a backup as a program's first database
// action) stands for the folder its engine will use, not for the engine's
// default. A folder
// named but not there yet is made first, as the engine would make it on its
// first attachment: a byte taken from the name before that would differ from
// the byte of the folder once made, and the programs of one folder would
// refuse each other.
off_t folderByte()
{
    ClientLibrary::chooseEngineFolders();
    QByteArray folder = qgetenv("FIREBIRD_LOCK");
    if (folder.isEmpty())
        folder = "/tmp/firebird"; // the engine's own default
    struct stat st{};
    if (::stat(folder.constData(), &st) != 0 && errno == ENOENT && !qEnvironmentVariableIsEmpty("FIREBIRD_LOCK")
        && ::mkdir(folder.constData(), 0770) == 0)
        ::chmod(folder.constData(), 0770); // the engine's rights for a lock folder, whatever the umask
    std::uint64_t id = 1469598103934665603ull;
    if (::stat(folder.constData(), &st) == 0) {
        id ^= std::uint64_t(st.st_dev) * 1099511628211ull;
        id ^= std::uint64_t(st.st_ino) * 0x9E3779B97F4A7C15ull;
    } else {
        for (const char c : folder)
            id = (id ^ std::uint8_t(c)) * 1099511628211ull;
    }
    return off_t((id ^ (id >> 32)) & 0xFFFFFFFEull);
}

bool othersMarked(int fd, off_t from, off_t length)
{
    if (length <= 0)
        return false;
    struct flock probe{};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = MarkBase + from;
    probe.l_len = length;
    return ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

} // namespace

bool isLocal(const QString& name)
{
    return name.startsWith(u'/') || (!name.isEmpty() && !name.contains(u':'));
}

QString otherLockFolderText(const QString& databaseName)
{
    QString folder = QString::fromLocal8Bit(qgetenv("FIREBIRD_LOCK"));
    if (folder.isEmpty())
        folder = QStringLiteral("/tmp/firebird");
    return QStringLiteral("Файл базы данных \"%1\" открыт программой, которая работает с другой папкой "
                          "блокировок, чем эта программа (у этой: \"%2\").")
        .arg(databaseName, folder);
}

LockFolderMark::LockFolderMark(const QString& databaseName)
{
    if (!isLocal(databaseName))
        return;
    m_fd = ::open(QFile::encodeName(databaseName).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    const off_t own = folderByte();
    struct flock mark{};
    mark.l_type = F_RDLCK;
    mark.l_whence = SEEK_SET;
    mark.l_start = MarkBase + own;
    mark.l_len = 1;
    if (::fcntl(m_fd, F_OFD_SETLK, &mark) != 0
        || othersMarked(m_fd, 0, own) || othersMarked(m_fd, own + 1, MarkRange - own - 1)) {
        ::close(m_fd);
        m_fd = -1;
        throw Error(Error::Kind::Other, otherLockFolderText(databaseName), -902,
                    {status::IoError, status::AlreadyOpened, status::OtherLockFolder});
    }
}

bool anyLockFolderMark(const QString& fileName)
{
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool marked = othersMarked(fd, 0, MarkRange);
    ::close(fd);
    return marked;
}

LockFolderMark::~LockFolderMark()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace fb::detail
