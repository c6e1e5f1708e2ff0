/*
 * Checks how os::IniFile reads and changes INI files, using real files in a temporary folder. A
 * test lays down raw bytes with put(), works through the class, and compares the values read or
 * the exact bytes left on disk. Writes have to reach the disk at once, since the file is read back
 * while the object still lives. Where several programs or users are needed, spawn() runs the work
 * in child processes and exitCode() waits for them, and the file carries the result back.
 */
#include "platform/os/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The folder is new for each test, so test.ini does not exist until a test puts it there.
class IniFileTest : public ::testing::Test
{
protected:
    QString path(const QString& name = QStringLiteral("test.ini")) const { return m_dir.filePath(name); }

    // Replaces what the file held before, as WriteOnly truncates. A failed ASSERT leaves put()
    // alone, and the calling test goes on.
    void put(const QByteArray& bytes, const QString& name = QStringLiteral("test.ini")) const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // A file that cannot be opened gives no bytes, so a comparison with expected text fails.
    QByteArray bytes(const QString& name = QStringLiteral("test.ini")) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};

// Runs body() in a child process; the child's exit code (or -1 for a crash).
pid_t spawn(const std::function<int()>& body)
{
    // The child works on a copy of the parent's memory. What it changes in captured variables is
    // lost, so results have to travel through files or the exit code.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Stays 1 when body() throws, so an exception in the child reaches the parent as a
        // failure. The child then leaves through _exit, which runs no destructors; the fixture's
        // temporary folder is still in use by the parent.
        int rc = 1;
        try {
            rc = body();
        } catch (...) {
        }
        ::_exit(rc);
    }
    return pid;
}

int exitCode(pid_t pid)
{
    int status = 0;
    // A child ended by a signal has no exit code and is reported as -1, which differs from the 0
    // the tests expect.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

TEST_F(IniFileTest, ReadsValuesWithWindowsProfileRules)
{
    struct Case
    {
        const char* file;
        const char* section;
        const char* key;
        QString expected; // "<default>" when the key must not be found
    };
    const QString def = QStringLiteral("<default>");
    // The file texts are raw bytes, so the \x sequences are Windows-1251 except in the case that
    // begins with the UTF-8 mark. One pair of quotes is taken off: ""twice"" leaves "twice", and
    // an unmatched quote stays. A semicolon makes a comment at the start of a line, not inside a
    // value. Of repeated keys or sections the first counts.
    const Case cases[] = {
        {"[Common]\r\nDBName=srv:C:\\base\\x.fdb\r\n", "Common", "DBName", QStringLiteral("srv:C:\\base\\x.fdb")},
        {"[common]\ndbname=a\n", "COMMON", "DBNAME", QStringLiteral("a")},
        {"[ Common ]\n  Key  =  a value  \n", "Common", "key", QStringLiteral("a value")},
        {"[s]\nk=\"  quoted  \"\n", "s", "k", QStringLiteral("  quoted  ")},
        {"[s]\nk='single'\n", "s", "k", QStringLiteral("single")},
        {"[s]\nk=\"\"twice\"\"\n", "s", "k", QStringLiteral("\"twice\"")},
        {"[s]\nk=\"open\n", "s", "k", QStringLiteral("\"open")},
        {"[s]\nk=\"\n", "s", "k", QStringLiteral("\"")},
        {"[s]\nk=a ; not a comment\n", "s", "k", QStringLiteral("a ; not a comment")},
        {"[s]\nk=x=y\n", "s", "k", QStringLiteral("x=y")},
        {"[s]\nk=\n", "s", "k", QString()},
        {"[s]\n;k=commented\n", "s", "k", def},
        {"[s]\nk=1\nk=2\n", "s", "k", QStringLiteral("1")},
        {"[s]\nk=1\n[s]\nk=2\n", "s", "k", QStringLiteral("1")},
        {"[a]\nk=1\n[b]\nj=2\n", "a", "j", def},
        {"k=before any section\n[s]\n", "s", "k", def},
        {"[s]\nno equals sign\n", "s", "no equals sign", def},
        {"[s]\r\nk=\xCF\xF0\xE8\xE2\xE5\xF2\r\n", "s", "k", QStringLiteral("Привет")},
        {"[\xD0\xE0\xE7\xE4\xE5\xEB]\n\xCA\xEB\xFE\xF7=1\n", "раздел", "КЛЮЧ", QStringLiteral("1")},
        {"\xEF\xBB\xBF[s]\nk=\xD0\x9F\xD1\x80\xD0\xB8\n", "s", "k", QStringLiteral("При")},
        {"[s]\nk=last line without end", "s", "k", QStringLiteral("last line without end")},
    };
    for (const Case& c : cases) {
        put(QByteArray(c.file));
        // Made anew after the file is written, so no case can see the text of the one before.
        const os::IniFile ini(path());
        EXPECT_EQ(ini.readString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), def), c.expected)
            << "file: " << c.file;
    }
}

TEST_F(IniFileTest, MissingFileReadsAsEmpty)
{
    // A missing file is no error for reading: the defaults come back and the lists are empty.
    const os::IniFile ini(path(QStringLiteral("none.ini")));
    EXPECT_EQ(ini.readString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(ini.readInteger(QStringLiteral("s"), QStringLiteral("k"), 5), 5);
    EXPECT_TRUE(ini.readSections().isEmpty());
    EXPECT_FALSE(ini.sectionExists(QStringLiteral("s")));
}

TEST_F(IniFileTest, ReadsIntegersAndBooleans)
{
    put("[s]\na=12\nb=0x1F\nc=$10\nd=-3\ne=12a\nf=\ng=yes\nh=0\ni=2\n");
    const os::IniFile ini(path());
    const QString s = QStringLiteral("s");
    EXPECT_EQ(ini.readInteger(s, QStringLiteral("a"), -1), 12);
    EXPECT_EQ(ini.readInteger(s, QStringLiteral("b"), -1), 31);
    EXPECT_EQ(ini.readInteger(s, QStringLiteral("c"), -1), 16);
    EXPECT_EQ(ini.readInteger(s, QStringLiteral("d"), -1), -3);
    // The whole value has to be a number, so 12a gives the default and not 12.
    EXPECT_EQ(ini.readInteger(s, QStringLiteral("e"), -1), -1);
    // The key is there but its value is empty, which is no number either, so the default is used.
    EXPECT_EQ(ini.readInteger(s, QStringLiteral("f"), -1), -1);
    // The word "yes" is not understood as a boolean. Asking with both defaults shows that the
    // default is what comes back.
    EXPECT_TRUE(ini.readBool(s, QStringLiteral("g"), true));
    EXPECT_FALSE(ini.readBool(s, QStringLiteral("g"), false));
    EXPECT_FALSE(ini.readBool(s, QStringLiteral("h"), true));
    // A number other than 0 counts as true, not just 1.
    EXPECT_TRUE(ini.readBool(s, QStringLiteral("i"), false));
}

TEST_F(IniFileTest, WritingChangesOnlyTheOneLine)
{
    put("; settings of the school\r\n[Common]\r\n  DBName = old.fdb ; kept?\r\nUser=SYSDBA\r\n"
        "garbage line\r\n\r\n[Other]\r\nx=1\r\n");
    os::IniFile ini(path());
    // The key is asked for as dbname but keeps the file's spelling, DBName. Its line is written
    // anew, so the indent and the spaces round the equals sign go, and so does "; kept?", which
    // was part of the value. The other lines, the garbage one included, stay byte for byte.
    ini.writeString(QStringLiteral("COMMON"), QStringLiteral("dbname"), QStringLiteral("srv:C:\\base\\x.fdb"));
    EXPECT_EQ(bytes(), QByteArray("; settings of the school\r\n[Common]\r\nDBName=srv:C:\\base\\x.fdb\r\nUser=SYSDBA\r\n"
                                  "garbage line\r\n\r\n[Other]\r\nx=1\r\n"));
    EXPECT_EQ(ini.readString(QStringLiteral("Common"), QStringLiteral("DBName")), QStringLiteral("srv:C:\\base\\x.fdb"));
}

TEST_F(IniFileTest, NewKeysGoToTheEndOfTheirSectionAndNewSectionsToTheEnd)
{
    put("[a]\nk=1\n\n[b]\nj=2\n");
    os::IniFile ini(path());
    // The new key goes in after k=1 and before the blank line, so the gap between the sections
    // stays. The added lines end in a bare line feed, as the file's own do.
    ini.writeString(QStringLiteral("a"), QStringLiteral("New"), QStringLiteral("v"));
    ini.writeInteger(QStringLiteral("c"), QStringLiteral("n"), -7);
    ini.writeBool(QStringLiteral("b"), QStringLiteral("flag"), true);
    EXPECT_EQ(bytes(), QByteArray("[a]\nk=1\nNew=v\n\n[b]\nj=2\nflag=1\n[c]\nn=-7\n"));
}

TEST_F(IniFileTest, FileWithoutFinalLineEndGetsOneBeforeAppendedLines)
{
    put("[a]\r\nk=1");
    os::IniFile ini(path());
    // Without the added line end the header would run on as k=1[b] and be lost in the value. The
    // new lines take over the CR LF used by the file.
    ini.writeString(QStringLiteral("b"), QStringLiteral("j"), QStringLiteral("2"));
    EXPECT_EQ(bytes(), QByteArray("[a]\r\nk=1\r\n[b]\r\nj=2\r\n"));
}

TEST_F(IniFileTest, NewFileIsWindows1251WithCrLf)
{
    os::IniFile ini(path(QStringLiteral("new.ini")));
    // The expected bytes hold one byte for each Russian letter and no mark in front, with CR LF
    // although there was no earlier line to copy that from.
    ini.writeString(QStringLiteral("Раздел"), QStringLiteral("Ключ"), QStringLiteral("Значение"));
    EXPECT_EQ(bytes(QStringLiteral("new.ini")), QByteArray("[\xD0\xE0\xE7\xE4\xE5\xEB]\r\n\xCA\xEB\xFE\xF7="
                                                           "\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5\r\n"));
}

TEST_F(IniFileTest, TextOutsideWindows1251TurnsTheFileIntoUtf8InsteadOfLosingIt)
{
    put("[s]\r\nk=\xCF\xF0\xE8\r\n");
    os::IniFile ini(path());
    // Windows-1251 has no é, so the file as a whole has to change its encoding, with the UTF-8
    // mark to tell readers of it.
    ini.writeString(QStringLiteral("s"), QStringLiteral("path"), QStringLiteral("/home/José/база"));
    EXPECT_TRUE(bytes().startsWith("\xEF\xBB\xBF"));
    // This value was stored as the bytes CF F0 E8. It reads the same afterwards only if the old
    // lines were converted along with the new one.
    EXPECT_EQ(ini.readString(QStringLiteral("s"), QStringLiteral("k")), QStringLiteral("При"));
    EXPECT_EQ(ini.readString(QStringLiteral("s"), QStringLiteral("path")), QStringLiteral("/home/José/база"));
}

TEST_F(IniFileTest, RefusesWhatCannotBeOneLineAndLeavesTheFileAlone)
{
    put("[s]\nk=1\n");
    os::IniFile ini(path());
    const QString s = QStringLiteral("s");
    // Written as it stands, this value would add a line b=2 that reads back as a key of its own.
    EXPECT_THROW(ini.writeString(s, QStringLiteral("k"), QStringLiteral("a\r\nb=2")), os::IniFileError);
    // The line would be a=b=1, which reads back as key a with the value b=1.
    EXPECT_THROW(ini.writeString(s, QStringLiteral("a=b"), QStringLiteral("1")), os::IniFileError);
    // The bracket would close the section's name early when the header is read again.
    EXPECT_THROW(ini.writeString(QStringLiteral("x]y"), QStringLiteral("k"), QStringLiteral("1")), os::IniFileError);
    EXPECT_THROW(ini.writeString(s, QString(), QStringLiteral("1")), os::IniFileError);
    EXPECT_EQ(bytes(), QByteArray("[s]\nk=1\n"));
}

// Every refusal speaks Russian first; the system's words come only after.
TEST_F(IniFileTest, WriteErrorsSayWhatFailedInRussian)
{
    // Gives the text of the refusal. If nothing is thrown it gives "<written>", which matches none
    // of the expected texts, so a write that wrongly succeeds fails the check.
    const auto message = [](const std::function<void()>& write) {
        try {
            write();
        } catch (const os::IniFileError& e) {
            return e.message();
        }
        return QStringLiteral("<written>");
    };
    const QString missing = m_dir.filePath(QStringLiteral("no/such/dir.ini"));
    // Making the object for a path whose folder is missing is no error; the refusal comes with the
    // write.
    os::IniFile ini(missing);
    EXPECT_TRUE(message([&] { ini.writeString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("v")); })
                    .startsWith(QStringLiteral("Не удалось записать файл \"%1\": папка не найдена (").arg(missing)));

    put("[s]\nk=1\n");
    os::IniFile existing(path());
    EXPECT_EQ(message([&] { existing.writeString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("a\nb")); }),
              QStringLiteral("Значение не записано в файл \"%1\": имя раздела [s], имя ключа \"k\" или значение не "
                             "умещается в одну строку.")
                  .arg(path()));
}

TEST_F(IniFileTest, ListsSectionsKeysAndValues)
{
    // [One] and [ONE] are the same section, and A stands in it twice, to show what the lists do
    // with repeats.
    put("[One]\nA=1\n;c=x\nb=\"2\"\nA=3\n[Empty]\n[two]\nz=9\n[ONE]\nlate=1\n");
    const os::IniFile ini(path());
    // A repeated section is listed once, under its first spelling; an empty one is listed too.
    EXPECT_EQ(ini.readSections(), (QStringList{QStringLiteral("One"), QStringLiteral("Empty"), QStringLiteral("two")}));
    // The second A, the commented c and the key "late" under the repeated header are left out.
    EXPECT_EQ(ini.readSection(QStringLiteral("one")), (QStringList{QStringLiteral("A"), QStringLiteral("b")}));
    EXPECT_EQ(ini.readSectionValues(QStringLiteral("one")), (QStringList{QStringLiteral("A=1"), QStringLiteral("b=2")}));
    EXPECT_TRUE(ini.sectionExists(QStringLiteral("TWO")));
    EXPECT_FALSE(ini.sectionExists(QStringLiteral("Empty"))); // no keys
    EXPECT_FALSE(ini.sectionExists(QStringLiteral("Three")));
}

TEST_F(IniFileTest, ValueExistsEvenWhenEmpty)
{
    put("[s]\nempty=\n");
    const os::IniFile ini(path());
    // Tells an empty value from a missing key, which readString cannot do when its default is
    // empty.
    EXPECT_TRUE(ini.valueExists(QStringLiteral("S"), QStringLiteral("EMPTY")));
    EXPECT_FALSE(ini.valueExists(QStringLiteral("s"), QStringLiteral("other")));
}

TEST_F(IniFileTest, EraseSectionAndDeleteKeyKeepTheRest)
{
    put("; head\r\n[a]\r\nk=1\r\nj=2\r\n; about b\r\n[b]\r\n; inside b\r\nx=1\r\n[c]\r\ny=2\r\n");
    os::IniFile ini(path());
    // The section goes from its header up to the next header, with the comment inside it. The line
    // "; about b" stands before the header, so it belongs to [a] and stays.
    ini.eraseSection(QStringLiteral("B"));
    ini.deleteKey(QStringLiteral("a"), QStringLiteral("K"));
    // Deleting a key or section that is not there passes quietly and leaves the bytes alone.
    ini.deleteKey(QStringLiteral("a"), QStringLiteral("missing"));
    ini.eraseSection(QStringLiteral("missing"));
    EXPECT_EQ(bytes(), QByteArray("; head\r\n[a]\r\nj=2\r\n; about b\r\n[c]\r\ny=2\r\n"));
}

TEST_F(IniFileTest, ProgramsWritingOneFileAtOnceLoseNoKeys)
{
    constexpr int keysEach = 100;
    const QString file = path();
    const QString s = QStringLiteral("Shared");
    pid_t children[2];
    // Each write reads the file, changes it and puts it back. Two processes doing so without a
    // lock would overwrite each other's keys with an older copy.
    for (int w = 0; w < 2; ++w)
        children[w] = spawn([&, w] {
            os::IniFile ini(file);
            for (int i = 0; i < keysEach; ++i) {
                const QString key = QStringLiteral("w%1k%2").arg(w).arg(i);
                ini.writeString(s, key, QStringLiteral("v"));
                // True for i = 0, 10 and so on to 90, so each process adds and removes ten extra
                // keys that must not show in the count.
                if (i % 10 == 0) { // deleting takes the same lock
                    ini.writeString(s, key + QStringLiteral("tmp"), QStringLiteral("x"));
                    ini.deleteKey(s, key + QStringLiteral("tmp"));
                }
            }
            return 0;
        });
    for (pid_t pid : children)
        ASSERT_EQ(exitCode(pid), 0);
    // Counted after both children have ended: 2 * 100 keys, with no temporary one left over.
    EXPECT_EQ(os::IniFile(file).readSection(s).size(), 2 * keysEach);
}

TEST_F(IniFileTest, FileSharedByAGroupStaysWritableByTheGroupAfterAWrite)
{
    // Only root may switch to other user IDs and give files to a group it is not in.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to write as two users of one group";
    constexpr gid_t group = 3000;
    constexpr uid_t users[] = {2001, 2002};
    const QByteArray dir = QFile::encodeName(m_dir.path());
    const QByteArray file = QFile::encodeName(path(QStringLiteral("Orrery.ini")));
    put("[Common]\r\nDBName=x\r\n", QStringLiteral("Orrery.ini"));
    ASSERT_EQ(::chown(dir.constData(), 0, group), 0);
    // The group may write in the folder too, so a write that creates a file there and puts it in
    // place of the old one is possible for both users.
    ASSERT_EQ(::chmod(dir.constData(), 0775), 0);
    ASSERT_EQ(::chown(file.constData(), 0, group), 0);
    ASSERT_EQ(::chmod(file.constData(), 0664), 0);

    for (const uid_t user : users) {
        const pid_t pid = spawn([&] {
            const gid_t groups[] = {group};
            // The order matters: once setuid has given up root, the groups can no longer be
            // changed. The main group is the user's own number, 2001 or 2002, so group 3000 comes
            // through the extra list, and a file newly made by the user would not belong to it by
            // default.
            if (::setgroups(1, groups) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0)
                return 2;
            os::IniFile(QFile::decodeName(file)).writeString(QStringLiteral("Common"), QStringLiteral("User%1").arg(user), QStringLiteral("1"));
            return 0;
        });
        ASSERT_EQ(exitCode(pid), 0) << "user " << user;
    }
    struct stat st{};
    ASSERT_EQ(::stat(file.constData(), &st), 0);
    // Looked at after both users have written, so the second write had to work on the file the
    // first one left.
    EXPECT_EQ(st.st_gid, group);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    // Three keys: DBName, User2001 and User2002.
    EXPECT_EQ(os::IniFile(path(QStringLiteral("Orrery.ini"))).readSection(QStringLiteral("Common")).size(), 3);
}

TEST_F(IniFileTest, SectionValuesComeFromOneReadOfTheFile)
{
    QByteArray text = "[Big]\r\n";
    // Each value is quoted, so the list also has to take the quotes off: k4999="4999" comes back
    // as k4999=4999.
    for (int i = 0; i < 5000; ++i)
        text += "k" + QByteArray::number(i) + "=\"" + QByteArray::number(i) + "\"\r\n";
    put(text);
    const os::IniFile ini(path());
    // The counter belongs to the class and has run on through earlier reads, so the difference is
    // what is checked.
    const int before = os::IniFile::fileReads();
    const QStringList values = ini.readSectionValues(QStringLiteral("big"));
    EXPECT_EQ(os::IniFile::fileReads() - before, 1);
    ASSERT_EQ(values.size(), 5000);
    EXPECT_EQ(values.back(), QStringLiteral("k4999=4999"));
}

TEST_F(IniFileTest, Utf8WhenValidReadsEitherEncoding)
{
    using Encoding = os::IniFile::Encoding;
    const QString name = QStringLiteral("Физика");
    const QByteArray utf8 = "[s]\nname=" + name.toUtf8() + "\n";
    // D4 would open a two-byte UTF-8 sequence, but E8 cannot continue it. The text is therefore
    // not valid UTF-8, and Utf8WhenValid has to fall back to Windows-1251.
    const QByteArray cp1251 = "[s]\nname=\xD4\xE8\xE7\xE8\xEA\xE0\n";
    const std::pair<QByteArray, Encoding> readAsName[] = {
        {utf8, Encoding::Utf8WhenValid},
        {cp1251, Encoding::Utf8WhenValid},
        {"\xEF\xBB\xBF" + utf8, Encoding::Utf8WhenValid},
        {cp1251, Encoding::Windows1251},
    };
    // The name bytes hides the fixture's bytes() inside this loop.
    for (const auto& [bytes, encoding] : readAsName) {
        put(bytes);
        EXPECT_EQ(os::IniFile(path(), encoding).readString("s", "name"), name) << bytes.toHex().constData();
    }
    // The default stays Windows-1251 for a file without the mark.
    put(utf8);
    // Each Russian letter takes two bytes in UTF-8 and so reads as two wrong characters in
    // Windows-1251.
    EXPECT_NE(os::IniFile(path()).readString("s", "name"), name);
}

// A secret makes the file its users' alone under any umask, an existing
// file open to all included, and later writes keep it so.
TEST_F(IniFileTest, ASecretMakesTheFileTheUsersAlone)
{
    // With 022 an ordinary new file would be 0644. The umask belongs to the whole process, so the
    // old one is kept and put back at the end.
    const mode_t old = ::umask(022);
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "a file all could read" : "a new file");
        const QString name = existed ? QStringLiteral("old.ini") : QStringLiteral("new.ini");
        if (existed)
            put("[Common]\nDBName=x\n", name);
        os::IniFile ini(path(name));
        ini.writeSecret(QStringLiteral("Common"), QStringLiteral("CryptedPassword"), QStringLiteral("\"abc\""));
        struct stat st{};
        ASSERT_EQ(::stat(QFile::encodeName(path(name)).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // An ordinary write follows the secret one, to show that it does not bring back the wider
        // rights.
        ini.writeString(QStringLiteral("Common"), QStringLiteral("DBName"), QStringLiteral("y"));
        ASSERT_EQ(::stat(QFile::encodeName(path(name)).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // The secret carries quotation marks of its own, and reading takes a pair of them off, so
        // the check looks for the letters inside.
        EXPECT_TRUE(ini.readString(QStringLiteral("Common"), QStringLiteral("CryptedPassword"))
                        .contains(QStringLiteral("abc")));
    }
    ::umask(old);
}
