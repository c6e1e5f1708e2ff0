// The rights of files that hold a database's data, under the umask most
// desktops give (022): every way of writing them, new or over a file that
// all could read, and the folders made for them.
#include "platform/os/DataFiles.h"
#include "testsupport/FileModes.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using os::DataSharing;
using testsupport::fileMode;

namespace {

TEST(DataFiles, AreTheOwnersOrTheGroupsWhateverTheUmask)
{
    // Under 022 a file created with 0660 ends up as 0640 and one created with 0666 as 0644, so the
    // group's write right cannot come from the creation mode alone.
    const testsupport::UmaskGuard umask(022);
    QTemporaryDir dir;
    // The user's own group is taken here because a file can be given to it without special rights.
    for (const DataSharing sharing : {DataSharing::Owner, DataSharing::group(::getgid())}) {
        const int file = sharing.shared ? 0660 : 0600;
        // The leading 2 is the set-group-ID bit, which makes new entries in the folder take the
        // folder's group.
        const int folder = sharing.shared ? 02770 : 0700;
        SCOPED_TRACE(file);
        // The folder is named after the file mode in octal, "600" or "660", which keeps the two
        // passes apart.
        const QString top = dir.filePath(QString::number(file, 8));
        ASSERT_TRUE(os::makeDataFolder(top + QStringLiteral("/a/b"), sharing));
        EXPECT_EQ(fileMode(top), folder);
        EXPECT_EQ(fileMode(top + QStringLiteral("/a/b")), folder);
        // 0755 is neither of the modes makeDataFolder gives, so a change of rights by the next
        // call would show.
        ASSERT_EQ(::chmod(QFile::encodeName(top).constData(), 0755), 0);
        ASSERT_TRUE(os::makeDataFolder(top + QStringLiteral("/c"), sharing));
        EXPECT_EQ(fileMode(top), 0755) << "a folder that was there keeps its rights";

        for (const bool there : {false, true}) {
            const QString prefix = top + (there ? QStringLiteral("/a/old-") : QStringLiteral("/a/new-"));
            const QStringList ways = {"file", "savefile", "descriptor", "prepared"};
            // Four ways of writing, one file each. In the second pass the files are first made by
            // a plain QFile, which leaves them at 0644, readable by all.
            if (there) {
                for (const QString& way : ways) {
                    QFile earlier(prefix + way);
                    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
                    earlier.write("earlier");
                }
                ASSERT_EQ(fileMode(prefix + "file"), 0644);
            }
            QFile plain(prefix + "file");
            ASSERT_TRUE(os::openDataFile(plain, QIODevice::WriteOnly | QIODevice::Truncate, sharing));
            plain.write("data");
            plain.close();
            // QSaveFile writes to a temporary file and puts it in place on commit, so the rights
            // have to be on that file; the mode is looked at after the commit.
            QSaveFile save(prefix + "savefile");
            ASSERT_TRUE(os::openDataFile(save, QIODevice::WriteOnly, sharing));
            save.write("data");
            ASSERT_TRUE(save.commit());
            // The flags hold no O_CREAT although the file does not exist in the first pass, so
            // openDataFile has to create it by itself.
            const int fd = os::openDataFile(prefix + "descriptor", O_WRONLY | O_TRUNC | O_CLOEXEC, sharing);
            ASSERT_GE(fd, 0);
            EXPECT_EQ(::write(fd, "data", 4), 4);
            ::close(fd);
            bool made = false;
            // The flag tells whether the call created the file: true in the first pass, false in
            // the second, where the file was already there.
            ASSERT_TRUE(os::prepareDataFile(prefix + "prepared", sharing, made));
            EXPECT_EQ(made, !there);
            for (const QString& way : ways)
                EXPECT_EQ(fileMode(prefix + way), file) << way.toStdString() << (there ? " over a file" : " new");
        }
    }
}

// A group other than the user's own that files can be given to, or none.
gid_t otherGroup()
{
    // Root may give files to a group it is not in, so a fixed number other than its own will do:
    // 100, or 0 when its own is 100.
    if (::geteuid() == 0)
        return ::getgid() == 100 ? 0 : 100;
    gid_t groups[64];
    // With more than 64 groups getgroups returns -1, the loop does not run and the answer is
    // "none".
    const int count = ::getgroups(64, groups);
    for (int i = 0; i < count; ++i)
        if (groups[i] != ::getgid())
            return groups[i];
    return gid_t(-1);
}

TEST(DataFiles, TheGroupSharesWhatItsFileOrFolderIsSetUpToShare)
{
    const gid_t group = otherGroup();
    // This has to be tested before use: chown takes the same value to mean that the group stays as
    // it is.
    if (group == gid_t(-1))
        GTEST_SKIP() << "the user is in no group but the own";
    QTemporaryDir dir;
    struct Case
    {
        const char* what;
        const char* name;
        bool folder;
        mode_t mode;
        bool others;
        DataSharing sharing;
    };
    // A file is shared when a group other than the user's own may write it. A folder also needs
    // the set-group-ID bit: 02770 shares, 0770 and 01777 do not.
    const Case cases[] = {
        {"the user's own group", "own.fdb", false, 0660, false, DataSharing::Owner},
        {"a shared group that may write", "shared.fdb", false, 0660, true, DataSharing::group(group)},
        {"a group that may only read", "read.fdb", false, 0640, true, DataSharing::Owner},
        {"a folder set up for the group", "setgid", true, 02770, true, DataSharing::group(group)},
        {"a folder the group may write, not set up", "plain", true, 0770, true, DataSharing::Owner},
        {"a folder open to all", "open", true, 01777, true, DataSharing::Owner},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray path = QFile::encodeName(dir.filePath(QString::fromLatin1(c.name)));
        if (c.folder)
            ASSERT_EQ(::mkdir(path.constData(), 0700), 0);
        else
            ::close(::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        // The owner -1 leaves the owner unchanged. The mode is then set by chmod, because the
        // umask would take bits from a mode given at creation.
        ASSERT_EQ(::chown(path.constData(), uid_t(-1), c.others ? group : ::getgid()), 0);
        ASSERT_EQ(::chmod(path.constData(), c.mode), 0);
        // For a folder the name is that of a file not there yet, so the answer has to come from
        // the folder that would hold it.
        const QString name = QFile::decodeName(path) + (c.folder ? QStringLiteral("/new.fbk") : QString());
        EXPECT_EQ(os::dataSharingOf(name), c.sharing);
    }
    // What is written for the group is the group's, whatever the user's own.
    QFile file(dir.filePath(QStringLiteral("setgid/x.fbk")));
    // Relies on the folder "setgid" that the loop above has made and given to the group.
    ASSERT_TRUE(os::openDataFile(file, QIODevice::WriteOnly, DataSharing::group(group)));
    struct stat st{};
    ASSERT_EQ(::fstat(file.handle(), &st), 0);
    EXPECT_EQ(st.st_gid, group);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    // A name with a server in front is no local path whose rights could be looked up, so the
    // answer is Owner.
    EXPECT_EQ(os::dataSharingOf(QStringLiteral("server:/var/db/base.fdb")), DataSharing::Owner);
}

} // namespace
