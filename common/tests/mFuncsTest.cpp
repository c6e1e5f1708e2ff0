/*
 * Checks the helpers for command line switches, padding and searching of strings, directory names,
 * file masks and the system directory. Most tests run tables of input and expected result. Command
 * line and environment belong to the whole process, so guard objects replace them for one scope,
 * and they have to live as long as the calls that read them.
 */
#include "common/mFuncs.h"
#include "testsupport/EnvGuard.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(mFuncs, SwitchValues)
{
    struct Case
    {
        QStringList params;
        QString name;
        QString value;
    };
    // Names are compared whole and without regard to case, Cyrillic included, and the first match
    // wins: of x.fdb and y.fdb the former is returned. The value is all that follows the first
    // equals sign, in its own case, so "/Base=a=b" gives "a=b". A missing switch, one without a
    // value and one with an empty value all give an empty string.
    const Case cases[] = {
        {{QStringLiteral("/dbname=x.fdb"), QStringLiteral("/DBName=y.fdb")}, QStringLiteral("/DBName"), QStringLiteral("x.fdb")},
        {{QStringLiteral("/DBNAME=D:\\Base\\X.FDB")}, QStringLiteral("/dbname"), QStringLiteral("D:\\Base\\X.FDB")},
        {{QStringLiteral("/DBNameX=1")}, QStringLiteral("/DBName"), QString()},
        {{QStringLiteral("/DBName")}, QStringLiteral("/DBName"), QString()},
        {{QStringLiteral("/DBName=")}, QStringLiteral("/DBName"), QString()},
        {{QStringLiteral("/Base=a=b")}, QStringLiteral("/Base"), QStringLiteral("a=b")},
        {{QStringLiteral("/база=Путь")}, QStringLiteral("/БАЗА"), QStringLiteral("Путь")},
        {{}, QStringLiteral("/DBName"), QString()},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so that no switch of one case is seen by the next.
        ScopedCmdLineParams params(c.params);
        EXPECT_EQ(GetCmdLineParamValue(c.name), c.value) << c.params.join(' ').toStdString();
    }
}

TEST(mFuncs, SwitchPresence)
{
    ScopedCmdLineParams params({QStringLiteral("/RESTRICT"), QStringLiteral("/onetest=1"), QStringLiteral("/Обучение")});
    EXPECT_TRUE(ExistCmdLineParam(QStringLiteral("/restrict")));
    // A switch that carries a value does not count as present under its bare name, nor does the
    // mere beginning of a name below.
    EXPECT_FALSE(ExistCmdLineParam(QStringLiteral("/OneTest")));
    EXPECT_FALSE(ExistCmdLineParam(QStringLiteral("/restr")));
    EXPECT_TRUE(ExistCmdLineParam(QStringLiteral("/ОБУЧЕНИЕ")));
    {
        ScopedCmdLineParams inner({});
        EXPECT_FALSE(ExistCmdLineParam(QStringLiteral("/restrict")));
    }
    EXPECT_TRUE(ExistCmdLineParam(QStringLiteral("/restrict"))); // the outer list is back
}

TEST(mFuncs, StringRoutines)
{
    // The last argument puts the filling on the left when true and on the right when false. A text
    // already longer than asked for comes back uncut.
    EXPECT_EQ(NeedLen(QStringLiteral("7"), 3, QLatin1Char('0'), true), QStringLiteral("007"));
    EXPECT_EQ(NeedLen(QStringLiteral("7"), 3, QLatin1Char(' '), false), QStringLiteral("7  "));
    EXPECT_EQ(NeedLen(QStringLiteral("12345"), 3, QLatin1Char('0'), true), QStringLiteral("12345"));
    // One character out of the set is enough.
    EXPECT_TRUE(ContainChars(QStringLiteral("a/b"), QStringLiteral("\\/:")));
    EXPECT_FALSE(ContainChars(QStringLiteral("ab"), QStringLiteral("\\/:")));
    EXPECT_FALSE(ContainChars(QString(), QStringLiteral("ab")));
}

TEST(mFuncs, NormalDir)
{
    // A single letter is taken for a drive and becomes its root, and "C:" stays as it is.
    // Otherwise a missing separator is added: a slash to the paths that already use slashes, a
    // backslash to the rest, even to "1".
    const std::pair<QString, QString> cases[] = {
        {QString(), QString()},
        {QStringLiteral("c"), QStringLiteral("c:\\")},
        {QStringLiteral("Z"), QStringLiteral("Z:\\")},
        {QStringLiteral("C:"), QStringLiteral("C:")},
        {QStringLiteral("D:\\x"), QStringLiteral("D:\\x\\")},
        {QStringLiteral("D:\\x\\"), QStringLiteral("D:\\x\\")},
        {QStringLiteral("1"), QStringLiteral("1\\")},
        {QStringLiteral("/opt/school"), QStringLiteral("/opt/school/")},
        {QStringLiteral("/opt/school/"), QStringLiteral("/opt/school/")},
        {QStringLiteral("srv:/data"), QStringLiteral("srv:/data/")},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(NormalDir(in), out) << in.toStdString();
}

TEST(mFuncs, GetDirContentsListsMatchingFilesOnly)
{
    QTemporaryDir dir;
    const QString base = dir.path() + QLatin1Char('/');
    // The names try the edges of a mask: capitals, a leading dot, no extension, and brackets.
    for (const char* name : {"a.txt", "B.TXT", ".hidden.txt", "c.dat", "noext", "x[1].txt"}) {
        QFile f(base + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A directory whose name fits the mask, which must not be listed.
    ASSERT_TRUE(QDir(base).mkdir(QStringLiteral("folder.txt")));

    const auto sorted = [](QStringList l) {
        l.sort();
        return l;
    };
    // Builds the expected list: results carry the directory of the mask in front, and the order is
    // levelled by sorting.
    const auto names = [&](std::initializer_list<const char*> list) {
        QStringList out;
        for (const char* n : list)
            out << base + QLatin1String(n);
        return sorted(out);
    };
    EXPECT_EQ(sorted(GetDirContents(base + QStringLiteral("*.txt"))), names({".hidden.txt", "B.TXT", "a.txt", "x[1].txt"}));
    // As on Windows, this mask also takes names without a dot, such as "noext".
    EXPECT_EQ(sorted(GetDirContents(base + QStringLiteral("*.*"))),
              names({".hidden.txt", "B.TXT", "a.txt", "c.dat", "noext", "x[1].txt"}));
    EXPECT_EQ(GetDirContents(base + QStringLiteral("?.dat")), names({"c.dat"}));
    // Brackets stand for themselves. Read as a set of characters, the mask would look for x1.txt
    // and miss this file.
    EXPECT_EQ(GetDirContents(base + QStringLiteral("x[1].txt")), names({"x[1].txt"}));
    EXPECT_TRUE(GetDirContents(base + QStringLiteral("missing/*.*")).isEmpty());
}

TEST(mFuncs, WindowsDirIsTheSystemDir)
{
    // The guard sets the variable for this test only; GetWindowsDir has to follow it.
    testsupport::EnvGuard env("KESTROVA_SYSDIR", "/tmp/kestrova-sys");
    EXPECT_EQ(GetWindowsDir(), QStringLiteral("/tmp/kestrova-sys"));
}
