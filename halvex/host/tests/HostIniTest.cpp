// The host's ini: what each section gives, the defaults, the tasks in file
// order, where the file is looked for, and the files that stop the start.

#include "halvex/host/HostIni.h"

#include "platform/os/Paths.h"
#include "platform/os/SiteSecrets.h"
#include "testsupport/EnvGuard.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using halvexhost::EHostStartError;
using halvexhost::ReadHostIni;

namespace {

// Writes small ini texts to a temporary folder, has ReadHostIni parse them and checks the
// resulting record, the errors for files the host must not start with, and the choice of the ini's
// path. The helper always uses the same file name, so a later call in one test replaces the
// earlier text. Its QFile closes on return, which puts the bytes on disk before the reader opens
// the path. A failed open is reported but does not stop the test.
QString WriteIni(const QTemporaryDir& dir, const QByteArray& utf8)
{
    const QString path = dir.filePath(QStringLiteral("host.ini"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(utf8);
    return path;
}

} // namespace

TEST(HostIni, ReadsEverySectionAndTheTasksInFileOrder)
{
    // Set before the read: the [Databases] section below names no user or password, so both must
    // come from outside the ini. The guard covers this test only.
    testsupport::EnvGuard secret(os::SiteSecrets::SysdbaPasswordVariable, "site-secret");
    QTemporaryDir dir;
    // UTF-8 without a byte order mark, as an editor writes it.
    const auto ini = ReadHostIni(WriteIni(dir, "[Databases]\n"
                                               "Base=/data/BASE.FDB\n"
                                               "Blob=server:/data/BLOB.FDB\n"
                                               "[User]\n"
                                               "USER_ID=4294967301\n"
                                               "USER_FIO=Белова Ольга Николаевна\n"
                                               "[Settings]\n"
                                               "LANG=ru\n"
                                               "LOG_ID=-1\n"
                                               "Extra=любой текст\n"
                                               "[Host]\n"
                                               "DataFolder=/data/files\n"
                                               "DatabaseLevel=2\n"
                                               "[Organization]\n"
                                               "ORGANIZATION_SHORT_NAME=Школа\n"
                                               "[Task2]\n"
                                               "TASK_CAPTION=Критерии\n"
                                               "LEVEL_ID=7\n"
                                               "ROOT_ID=4294967312\n"
                                               "ICON16=3\n"
                                               "[Notes]\n"
                                               "TASK_CAPTION=not a task\n"
                                               "[Task1]\n"
                                               "TASK_CAPTION=Учреждения\n"
                                               "LEVEL_ID=1\n"
                                               "Open=1\n"));
    // Paths are taken as written, including the server prefix of the second one.
    EXPECT_EQ(ini->Base.databaseName, QStringLiteral("/data/BASE.FDB"));
    EXPECT_EQ(ini->Blob.databaseName, QStringLiteral("server:/data/BLOB.FDB"));
    // One login serves both databases; with none in the ini it is SYSDBA with the password from
    // the environment variable.
    for (const fb::ConnectParams* p : {&ini->Base, &ini->Blob}) {
        EXPECT_EQ(p->user, QStringLiteral("SYSDBA"));
        EXPECT_EQ(p->password, QStringLiteral("site-secret"));
    }
    // Ids can exceed 32 bits: this one is 4294967296 + 5 and would turn into 5 if it were cut to
    // an int.
    EXPECT_EQ(ini->User.GetValue(QStringLiteral("USER_ID")), QVariant(qlonglong(4294967301)));
    EXPECT_EQ(ini->User.GetValue(QStringLiteral("USER_FIO")).toString(), QStringLiteral("Белова Ольга Николаевна"));
    // All three keys are kept, Extra included.
    EXPECT_EQ(ini->Settings.Count(), 3);
    EXPECT_EQ(ini->Settings.GetValue(QStringLiteral("LANG")), QVariant(QStringLiteral("ru")));
    EXPECT_EQ(ini->Settings.GetValue(QStringLiteral("LOG_ID")), QVariant(qlonglong(-1)));
    EXPECT_EQ(ini->Settings.GetValue(QStringLiteral("Extra")).toString(), QStringLiteral("любой текст"));
    EXPECT_EQ(ini->DataFolder, QStringLiteral("/data/files"));
    // The [Host] section above has no key for it, and that is not an error.
    EXPECT_TRUE(ini->ExchangeFolder.isEmpty());
    EXPECT_EQ(ini->DatabaseLevel, 2u);
    EXPECT_EQ(ini->Organization.GetValue(QStringLiteral("ORGANIZATION_SHORT_NAME")).toString(), QStringLiteral("Школа"));

    // Two, not three: [Notes] has a TASK_CAPTION as well, but its section name does not make it a
    // task.
    ASSERT_EQ(ini->Tasks.size(), 2u);
    const velmor::TAssociativeArray& criteria = *ini->Tasks[0].Record;
    // Task2 stands first in the file and so comes first here; the number in the section name does
    // not sort the tasks.
    EXPECT_EQ(ini->Tasks[0].Section, QStringLiteral("Task2"));
    EXPECT_EQ(criteria.GetValue(QStringLiteral("TASK_CAPTION")).toString(), QStringLiteral("Критерии"));
    EXPECT_EQ(criteria.GetValue(QStringLiteral("ROOT_ID")), QVariant(qlonglong(4294967312)));
    EXPECT_EQ(criteria.GetValue(QStringLiteral("ICON16")).toInt(), 3);
    // Without an Open key a task stays closed at the start; [Task1] below has Open=1.
    EXPECT_FALSE(ini->Tasks[0].OpenAtStart);
    const velmor::TAssociativeArray& school = *ini->Tasks[1].Record;
    EXPECT_EQ(school.GetValue(QStringLiteral("TASK_CAPTION")).toString(), QStringLiteral("Учреждения"));
    EXPECT_EQ(school.GetValue(QStringLiteral("LEVEL_ID")).toInt(), 1);
    // No root: the tree starts at the level's top.
    EXPECT_FALSE(school.HasKey(QStringLiteral("ROOT_ID")));
    // A missing key is left out of the record rather than stored as 0, so code reading it can tell
    // the two apart.
    EXPECT_FALSE(school.HasKey(QStringLiteral("ICON16")));
    EXPECT_TRUE(ini->Tasks[1].OpenAtStart);
}

TEST(HostIni, TheLoginComesFromTheIniWhenItNamesOne)
{
    QTemporaryDir dir;
    const auto ini = ReadHostIni(WriteIni(dir, "[Databases]\nBase=b.fdb\nBlob=l.fdb\nUser=TEACHER\nPassword=\n"));
    // The user stands once in [Databases] and replaces the default.
    EXPECT_EQ(ini->Base.user, QStringLiteral("TEACHER"));
    // An empty password is a password.
    EXPECT_TRUE(ini->Blob.password.isEmpty());
    // An ini without task sections is accepted and gives an empty list.
    EXPECT_TRUE(ini->Tasks.empty());
}

TEST(HostIni, FilesThatStopTheStart)
{
    QTemporaryDir dir;
    // Each text breaks one rule and keeps the others, so the error can be tied to its cause: the
    // fourth has both databases and lacks only the caption. The second member is a fragment that
    // the message must contain.
    const struct
    {
        const char* content; // none: no file
        const char* says;
    } cases[] = {
        {nullptr, "не найден"},
        {"[Databases]\nBlob=l.fdb\n", "[Databases], ключ Base"},
        {"[Databases]\nBase=b.fdb\n", "[Databases], ключ Blob"},
        {"[Databases]\nBase=b.fdb\nBlob=l.fdb\n[Task1]\nLEVEL_ID=1\n", "[Task1] нет названия"},
        {"[Databases]\nBase=b.fdb\nBlob=l.fdb\n[Task1]\nTASK_CAPTION=x\nROOT_ID=school\n", "ROOT_ID не число"},
    };
    for (const auto& c : cases) {
        // The missing file is a name that is never written. The other cases share host.ini, which
        // opening for writing empties each time.
        const QString path = c.content ? WriteIni(dir, c.content) : dir.filePath(QStringLiteral("missing.ini"));
        try {
            ReadHostIni(path);
            // Reached only if nothing was thrown. It records the failure and lets the loop go on
            // to the remaining cases.
            ADD_FAILURE() << "no error for " << (c.content ? c.content : "a missing file");
        } catch (const EHostStartError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.says))) << e.message().toStdString();
            // Whatever the cause, the message names the file, so the user knows which ini to look
            // at.
            EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
        }
    }
    // A file that cannot be read (a folder of that name) is no empty ini.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.ini")));
    // The path does exist, so checking for existence alone would not catch this case.
    EXPECT_THROW(ReadHostIni(dir.filePath(QStringLiteral("folder.ini"))), EHostStartError);
}

TEST(HostIni, IsFoundBesideTheProgramUnlessTheCommandLineNamesOne)
{
    const QString program = QStringLiteral("/opt/x/HalvexHost");
    // By default the name is the running program's own with .ini in place of its last suffix, in
    // the program's folder. The path passed as the first argument plays no part: /opt/x is not in
    // the expected result.
    EXPECT_EQ(halvexhost::HostIniPath({program}),
              os::Paths::programDir() + u'/' + QFileInfo(os::Paths::programFile()).completeBaseName() + ".ini");
    // Four rules in one call: other switches are skipped, the switch is matched in either case, a
    // space in the path is kept, and the first of two wins.
    EXPECT_EQ(halvexhost::HostIniPath({program, QStringLiteral("/exitwhenshown"), QStringLiteral("/INI=/tmp/a b.ini"),
                                       QStringLiteral("/ini=/tmp/second.ini")}),
              QStringLiteral("/tmp/a b.ini"));
}
