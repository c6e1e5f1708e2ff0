// The data manager's naming rules: year codes and captions of the list,
// sizes and free room as text, invalid name characters and the data folder.

#include "admin/data/DessaryMainForm.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Tables of inputs and expected results pin the naming functions, which are called directly,
// without a window or a database. Only the data folder test touches the disk, since its answer
// depends on whether a folder exists. The captions and codes depend on the mode: the normal mode
// interprets a file name, the advanced one shows it as it is.
TEST(DessaryNames, CaptionsAndCodes)
{
    struct Case
    {
        const char* file;
        bool advanced;
        const char* base;
        qint32 baseCode;
        const char* backup;
        qint32 backupCode;
    };
    // In the normal mode eight digits give a pair of years, and a name that fits no rule gets an
    // empty caption. 11112009 takes the training caption but keeps its number as code, while
    // 77770000 takes the current year's caption and code; its backup prints the second half as a
    // number, hence "7777-0".
    const Case cases[] = {
        {"20082009", false, "2008-2009 учебный год", 20082009, "Резервная копия 2008-2009 учебного года", 20082009},
        {"Orrery", false, "Текущий учебный год", CurrentBaseCode, "Резервная копия текущего учебного года",
         CurrentBaseCode},
        {"ORRERY", false, "Текущий учебный год", CurrentBaseCode, "Резервная копия текущего учебного года",
         CurrentBaseCode},
        {"DEMO", false, "Учебно-тренировочный режим", DemoBaseCode, "", 0},
        {"demo", false, "Учебно-тренировочный режим", DemoBaseCode, "", 0},
        {"11112009", false, "Учебно-тренировочный режим", 11112009, "", 0},
        {"77770000", false, "Текущий учебный год", CurrentBaseCode, "Резервная копия 7777-0 учебного года",
         CurrentBaseCode},
        {"x", false, "", 0, "", 0},
        {"2008200", false, "", 0, "", 0},
        {"2008abcd", false, "", 0, "", 0},
        {"20082009", true, "20082009", 0, "20082009", 0},
        {"DEMO", true, "DEMO", 0, "DEMO", 0},
        {"x", true, "x", 0, "x", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.advanced ? " advanced" : " normal"));
        const TListName base = BaseDisplayName(QString::fromUtf8(c.file), QStringLiteral("Orrery"), c.advanced);
        EXPECT_EQ(base.caption, QString::fromUtf8(c.base));
        EXPECT_EQ(base.code, c.baseCode);
        const TListName backup = BackupDisplayName(QString::fromUtf8(c.file), QStringLiteral("Orrery"), c.advanced);
        EXPECT_EQ(backup.caption, QString::fromUtf8(c.backup));
        // With an empty caption the code is left unchecked, so the 0 in those rows promises
        // nothing.
        if (!backup.caption.isEmpty()) {
            EXPECT_EQ(backup.code, c.backupCode);
        }
    }
    EXPECT_EQ(YearCode("20082009"), 20082009);
    // Nine digits are one too many, and 0 stands for no year.
    EXPECT_EQ(YearCode("200820090"), 0);
}

TEST(DessaryNames, SizesAndFreeRoom)
{
    // The unit is chosen by the byte count before rounding: 1048575 is still below a megabyte, so
    // it rounds to 1024 КБ, not 1 МБ. Gigabytes are the largest unit.
    const std::pair<qint64, const char*> sizes[] = {
        {0, "0 Б"},
        {1023, "1023 Б"},
        {1024, "1 КБ"},
        {1100, "1.1 КБ"},
        {1536, "1.5 КБ"},
        {1048575, "1024 КБ"},
        {1048576, "1 МБ"},
        {1572864, "1.5 МБ"},
        {5LL * 1073741824, "5 ГБ"},
        {1099511627776LL, "1024 ГБ"},
    };
    for (const auto& [size, text] : sizes)
        EXPECT_EQ(SizeToText(size), QString::fromUtf8(text)) << size;

    // Unlike the sizes above, from a kilobyte up these keep three significant digits: 12345 / 1024
    // = 12.056 gives 12.1, and 1048575 / 1024 = 1023.999 gives 1020.
    const std::pair<qint64, const char*> rooms[] = {
        {0, "0 Б"},
        {1023, "1023 Б"},
        {1024, "1 Кб"},
        {1536, "1.5 Кб"},
        {12345, "12.1 Кб"},
        {1044480, "1020 Кб"},
        {1048575, "1020 Кб"},
        {1048576, "1 Мб"},
        {123456789, "118 Мб"},
        {1073741824, "1 Гб"},
        {3LL * 1073741824 / 2, "1.5 Гб"},
    };
    for (const auto& [bytes, text] : rooms)
        EXPECT_EQ(BytesToText(bytes), QString::fromUtf8(text)) << bytes;
}

TEST(DessaryNames, InvalidCharactersAndNewNames)
{
    // Each of the nine forbidden characters becomes one underscore, so the length stays the same.
    EXPECT_EQ(ReplaceInvalidNameChars("a\"b*c/d:e<f>g?h\\i|j"), "a_b_c_d_e_f_g_h_i_j");
    EXPECT_EQ(ReplaceInvalidNameChars("Школа 2009"), "Школа 2009");
    EXPECT_TRUE(HasInvalidNameChars("a:b"));
    EXPECT_FALSE(HasInvalidNameChars("a.b"));
    // Spaces and dots are stripped from the ends in any mixture, which can leave nothing; a dot
    // inside a name stays.
    EXPECT_EQ(CleanNewName(" . . "), "");
    EXPECT_EQ(CleanNewName(" base.. "), "base");
    EXPECT_EQ(CleanNewName("v1.2"), "v1.2");
}

TEST(DessaryNames, DataFolder)
{
    QTemporaryDir dir;
    const QString folder = QDir(dir.path()).absolutePath() + '/';
    const QString program = QStringLiteral("/opt/kestrova/bin");
    const QString fallback = program + QStringLiteral("/Data/");
    struct Case
    {
        QString name;
        QString folder;
        bool remote;
    };
    // The host counts as this computer if it is "localhost" or the given name in any letter case;
    // a longer name that merely starts with it does not. Another host, a missing folder or a bare
    // file name gives the program's Data folder, and remote is then false even with a local host
    // in front.
    const Case cases[] = {
        {"MYHOST:" + folder + "Orrery.fdb", folder, true},
        {"myhost:" + folder + "Orrery.fdb", folder, true},
        {"localhost:" + folder + "Orrery.fdb", folder, true},
        {"LocalHost:" + folder + "Orrery.fdb", folder, true},
        {folder + "Orrery.fdb", folder, false},
        {"OTHER:" + folder + "Orrery.fdb", fallback, false},
        {"MYHOSTX:" + folder + "Orrery.fdb", fallback, false},
        {folder + "missing/Orrery.fdb", fallback, false},
        {"MYHOST:" + folder + "missing/Orrery.fdb", fallback, false},
        {"Orrery.fdb", fallback, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Starts as the opposite of the expected value, so a call that forgets to set it fails.
        bool remote = !c.remote;
        EXPECT_EQ(DataFolderOf(c.name, "MyHost", program, remote), c.folder);
        EXPECT_EQ(remote, c.remote);
    }
}

} // namespace
