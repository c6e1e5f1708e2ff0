// fb-mark <tool> [arguments]: runs one of Firebird's own tools (isql-fb, gfix,
// gstat, gbak) holding the lock-folder mark of every database file of this
// computer that its arguments name, as the suite's programs hold it while
// they have a file open (scripts/fb-tool starts tools through it). The tool
// is refused, and not started, while a process of another lock folder has
// such a file open; while the tool runs, the suite's processes of other lock
// folders are refused in turn. A database the tool reaches otherwise (named
// in a script it reads, or by an alias) goes unmarked.

#include "platform/fb/Error.h"
#include "platform/fb/LockFolderMark.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

volatile pid_t s_child = 0;

// A file whose first page is a Firebird database's header page: the page
// type 1, and an on-disk structure version with Firebird's flag.
bool isDatabaseFile(const QString& name)
{
    if (!QFileInfo(name).isFile())
        return false;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(0x14);
    return head.size() == 0x14 && head.at(0) == 1 && (static_cast<unsigned char>(head.at(0x13)) & 0x80) != 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <tool> [arguments]\n", argv[0]);
        return 2;
    }
    std::vector<std::unique_ptr<fb::detail::LockFolderMark>> marks;
    for (int i = 2; i < argc; ++i) {
        const QString name = QFile::decodeName(argv[i]);
        if (!isDatabaseFile(name))
            continue;
        try {
            marks.push_back(std::make_unique<fb::detail::LockFolderMark>(name));
        } catch (const fb::Error& e) {
            std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
            return 1;
        }
    }
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("fork");
        return 1;
    }
    if (child == 0) {
        ::execvp(argv[1], argv + 1);
        std::perror(argv[1]);
        ::_exit(127);
    }
    // The terminal's interrupt is the tool's to answer, an end asked of this
    // program is passed on to it: the marks stay until it has ended.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGQUIT, SIG_IGN);
    s_child = child;
    for (const int sig : {SIGTERM, SIGHUP})
        std::signal(sig, [](int sig) { ::kill(s_child, sig); });
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR)
        ;
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
