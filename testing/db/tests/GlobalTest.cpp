/*
 * Checks small helpers of the testing module: number parsing, registry values, help calls, date
 * and number texts, two database calls, the wording for classes or groups, and the base question
 * list. Several read process-wide state, namely ProgCode, ProgID, the registry store file, the
 * default locale and IsTradeSchool, so a test sets what it needs before the first call. The store
 * file, the locale and IsTradeSchool are set again at the end of the tests that change them, for
 * the tests that follow in the same process.
 */
#include "testing/db/ClassRes.h"
#include "testing/db/Global.h"
#include "testing/db/QuestListAncestor.h"

#include "platform/fb/DataSet.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Registry.h"
#include "testsupport/RecordingShell.h"
#include "testsupport/TempDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(Global, LeadingNumber)
{
    // Leading spaces are skipped and the digits up to the first other character count, so "  7b"
    // gives 7 and "b7" gives 0. 99999999999 does not fit an int and gives 0 as well.
    const struct {
        const char16_t* text;
        int number;
    } cases[] = {
        {u"  7b", 7}, {u"b7", 0}, {u"11 А", 11}, {u"", 0}, {u"  ", 0}, {u"05", 5}, {u"99999999999", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LeadingNumber(QString::fromUtf16(c.text)), c.number) << QString::fromUtf16(c.text).toStdString();
}

TEST(Global, RegistryStoreUnderTheProgramsRoot)
{
    QTemporaryDir dir;
    // This comes before the first registry call, so that the values below go to a file in the
    // temporary directory.
    os::Registry::setDefaultStoreFile(dir.filePath(QStringLiteral("registry.json")));
    ProgCode = QStringLiteral("JX");
    ProgID = QStringLiteral("Tarnel");

    QString root;
    GetRegistryRoot(root);
    EXPECT_EQ(root, QStringLiteral("Software\\Kestrova\\Orrery\\JX\\Tarnel\\"));

    // Nothing is stored yet, so the given default -5 comes back; it differs from 42, so the next
    // read shows that the write worked.
    EXPECT_EQ(ReadRegInt(QStringLiteral("TestChoice"), QStringLiteral("LastTest"), -5), -5);
    WriteRegInt(QStringLiteral("TestChoice"), QStringLiteral("LastTest"), 42);
    EXPECT_EQ(ReadRegInt(QStringLiteral("TestChoice"), QStringLiteral("LastTest"), -5), 42);

    os::Registry check;
    // A second registry object opens the key by its full path, which shows where the value went
    // and not merely that the two helpers agree.
    ASSERT_TRUE(check.openKeyReadOnly(QStringLiteral("Software\\Kestrova\\Orrery\\JX\\Tarnel\\TestChoice")));
    EXPECT_EQ(check.readInteger(QStringLiteral("LastTest")), 42);

    // A value of another type reads as the default.
    ASSERT_TRUE(check.openKey(QStringLiteral("\\Software\\Kestrova\\Orrery\\JX\\Tarnel\\TestChoice"), false));
    check.writeString(QStringLiteral("Text"), QStringLiteral("abc"));
    EXPECT_EQ(ReadRegInt(QStringLiteral("TestChoice"), QStringLiteral("Text"), 3), 3);

    os::Registry::setDefaultStoreFile({});
}

TEST(Global, HelpFileGoesToTheViewerAsOneName)
{
    testsupport::RecordingShell shell;
    // The first directory ends in a slash and the second does not; both must give one slash before
    // the file name. Spaces and quotes stay in the name as they are.
    RunHelpFile(nullptr, QStringLiteral("/opt/my programs/it's \"here\"/"), HelpFileName, QStringLiteral("RunTest.htm"));
    RunHelpFile(nullptr, QStringLiteral("/opt/x"), HelpFileName, QString());
    ShowHelp(nullptr, QString());
    ASSERT_EQ(shell.calls().size(), 3);
    EXPECT_EQ(shell.calls()[0].kind, testsupport::RecordingShell::Kind::Help);
    EXPECT_EQ(shell.calls()[0].target, QStringLiteral("/opt/my programs/it's \"here\"/Lumbrel.chm"));
    EXPECT_EQ(shell.calls()[0].arguments, QStringList{QStringLiteral("RunTest.htm")});
    EXPECT_EQ(shell.calls()[1].target, QStringLiteral("/opt/x/Lumbrel.chm"));
    EXPECT_EQ(shell.calls()[1].arguments, QStringList{QString()});
    EXPECT_TRUE(shell.calls()[2].target.endsWith(QStringLiteral("/Lumbrel.chm")));
}

TEST(Global, Formats)
{
    EXPECT_EQ(DateToStr(QDate(2008, 9, 6)), QStringLiteral("06.09.2008"));
    EXPECT_EQ(TimeToStr(QTime(8, 5, 3)), QStringLiteral("08:05:03"));
    EXPECT_EQ(FloatToStr(3.5), QStringLiteral("3.5"));
    EXPECT_EQ(FloatToStr(2), QStringLiteral("2"));
}

TEST(Global, FormatFloat2)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); // a decimal comma
    // At most two decimals, trailing zeros dropped: 200 / 3 gives 66.67, and 99.999 rounds to
    // 100.00 and so to 100. -0.001 must lose its sign with its digits, and 0.125, exact in binary,
    // rounds up to 0.13.
    const std::pair<double, const char*> cases[] = {
        {200.0 / 3, "66.67"}, {1.5, "1.5"}, {3, "3"}, {0, "0"}, {-0.001, "0"}, {0.125, "0.13"}, {99.999, "100"}};
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(FormatFloat2(value), QString::fromUtf8(text)) << value;
        // A score as a user reads it: the decimal comma.
        EXPECT_EQ(FormatScore(value), QString::fromUtf8(text).replace(u'.', u',')) << value;
    }
    QLocale::setDefault(saved);
}

TEST(Global, TestInfoIdOfAPupil)
{
    testsupport::TempDatabase tmp(QStringLiteral(
        "CREATE TABLE TestInfo (TIID INTEGER, TIUserID INTEGER, TITestID INTEGER);"
        "INSERT INTO TestInfo VALUES (17, 5, 3);"));
    auto db = tmp.connect();
    // The call takes the test first and the pupil second, the reverse of the table's columns. Each
    // miss changes one of the two keys and gives 0.
    EXPECT_EQ(GetTestInfoID(*db, 3, 5), 17);
    EXPECT_EQ(GetTestInfoID(*db, 3, 6), 0);
    EXPECT_EQ(GetTestInfoID(*db, 4, 5), 0);
}

TEST(Global, CommitDataSetEndsTheDataSetsTransaction)
{
    testsupport::TempDatabase tmp(QStringLiteral("CREATE TABLE T (ID INTEGER);"));
    auto db = tmp.connect();
    fb::Transaction tr(*db);
    fb::DataSet ds(tr);
    ds.setSelectSql(QStringLiteral("SELECT ID FROM T"));
    CommitDataSet(ds); // idle: nothing to do
    ds.open();
    ASSERT_TRUE(tr.isActive());
    CommitDataSet(ds);
    EXPECT_FALSE(tr.isActive());
}

TEST(ClassRes, WordingBySchoolType)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("JX.ini"));

    // InitClassTerms leaves a true flag as it is, so the flag must be false before the cases that
    // depend on the file.
    IsTradeSchool = false;
    InitClassTerms(QStringLiteral("JX.ini"), dir.path()); // no file: school wording
    EXPECT_FALSE(IsTradeSchool);
    EXPECT_EQ(ctClassCap, QStringLiteral("Класс"));
    EXPECT_EQ(ctOfClasses, QStringLiteral("классов"));
    EXPECT_EQ(ctPupilSetCap, QStringLiteral("Группа Учеников"));
    EXPECT_EQ(ctDeleteWarning, QStringLiteral("Все учащиеся класса будут удалены.\rВы хотите удалить класс?"));

    for (const char* value : {"abc", "0"}) {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("[Common]\r\nTradeSchoolVer=") + value + "\r\n");
        f.close();
        InitClassTerms(QStringLiteral("JX.ini"), dir.path());
        EXPECT_FALSE(IsTradeSchool) << value;
    }

    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[common]\r\ntradeschoolver=1\r\n");
    f.close();
    InitClassTerms(QStringLiteral("JX.ini"), dir.path());
    EXPECT_TRUE(IsTradeSchool);
    EXPECT_EQ(ctClassCap, QStringLiteral("Группа"));
    EXPECT_EQ(ctOfClasses, QStringLiteral("групп"));
    EXPECT_EQ(ctOfClassesCap, QStringLiteral("Групп"));
    EXPECT_EQ(ctPupilSetCap, QStringLiteral("Набор Учеников"));
    EXPECT_EQ(ctClassUndefined, QStringLiteral("Группа не определена."));

    // Already decided by the database or the switch: the file is not asked.
    QFile::remove(ini);
    InitClassTerms(QStringLiteral("JX.ini"), dir.path());
    EXPECT_EQ(ctWithClass, QStringLiteral("группой"));
    IsTradeSchool = false;
}

TEST(QuestListAncestor, BaseOperations)
{
    TBaseQuestList list;
    EXPECT_NO_THROW(list.SetAnswer(QStringLiteral("A"), 1, QStringLiteral("2")));
    EXPECT_NO_THROW(list.Store(1, true, QDateTime::currentDateTime(), QTime(0, 5), false));
    // The base list accepts answers without complaint but cannot count them; a derived list has to
    // supply both counts.
    EXPECT_THROW(list.CountKindA(), EAbstractError);
    EXPECT_THROW(list.CountKindB(), EAbstractError);
}
