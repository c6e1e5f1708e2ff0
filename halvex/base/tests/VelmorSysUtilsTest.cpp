// The framework's small routines under a forced Russian locale and an
// injected "today".

#include "halvex/base/VelmorSysUtils.h"
#include "halvex/base/VelmorVariants.h"

#include "testsupport/SchoolFixture.h"
#include "testsupport/ScriptedPrompts.h"

#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

using namespace velmor;

namespace {

// The default locale and the today provider belong to the whole process, so the constructor sets
// the locale and the destructor undoes both. Otherwise tests run later in the same program would
// depend on which ones ran before.
class VelmorSysUtilsTest : public ::testing::Test
{
protected:
    VelmorSysUtilsTest() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    ~VelmorSysUtilsTest() override
    {
        QLocale::setDefault(QLocale::c());
        // Done for every test of the fixture, so a test that injects a day need not remove it,
        // even when an assertion ends it early.
        SetTodayProvider({});
    }
};

TEST_F(VelmorSysUtilsTest, TextsAndNumbers)
{
    EXPECT_EQ(ClearFileName(QStringLiteral("a?b\"c'd\\e/f|g%h$i:j*k")), QStringLiteral("a b c d e f g h i:j*k"));
    EXPECT_EQ(ISODateTimeToStr(QDateTime(QDate(2024, 3, 5), QTime(14, 7))), QStringLiteral("2024-03-05 14:07"));
    EXPECT_EQ(ISOStrToDateTime(QStringLiteral("2024-03-05 14:07")), QDateTime(QDate(2024, 3, 5), QTime(14, 7)));
    EXPECT_EQ(ISOStrToDateTime(QStringLiteral("2024-03-05")), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    // Caught by hand because the message is checked as well as the type; ADD_FAILURE reports the
    // case where nothing is thrown.
    try {
        ISOStrToDateTime(QStringLiteral("05.03.2024"));
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("«05.03.2024» не является правильной датой и временем."));
    }
    EXPECT_DOUBLE_EQ(ISOStrToFloat(QStringLiteral("3.7")), 3.7); // the Russian locale would want "3,7"
    EXPECT_THROW(ISOStrToFloat(QStringLiteral("3,7")), EConvertError);

    struct IntCase
    {
        QVariant in;
        qint64 out;
    };
    // A text gives its leading digits, or 0 when it has none. "$", "0x" and "x" introduce
    // hexadecimal, so "$1F" is 16 + 15 = 31. 4294967301 is 2^32 + 5 and would shrink to 5 if it
    // passed through 32 bits.
    const std::vector<IntCase> ints = {
        {QStringLiteral("12abc"), 12}, {QStringLiteral("abc"), 0},  {QStringLiteral("$1F"), 31},
        {QStringLiteral("0x1f"), 31},  {QStringLiteral("  -42"), -42}, {qlonglong(4294967301), 4294967301},
        {VarNull(), 0},                {QVariant(), 0},             {QStringLiteral("x10"), 16},
    };
    for (const IntCase& c : ints)
        EXPECT_EQ(VarToInt64Def(c.in), c.out) << c.in.toString().toStdString();
}

TEST_F(VelmorSysUtilsTest, AgeInYearsFromAnInjectedToday)
{
    const QDate today(2024, 6, 15);
    SetTodayProvider([today] { return today; });
    struct Case
    {
        QDate birth;
        int years;
    };
    // The last two rows catch a comparison of days without months: 1 July has a smaller day than
    // 15 June but is still to come, and 31 May has a larger one but is past.
    const std::vector<Case> cases = {
        {today.addMonths(-1), 0},
        {QDate(2014, 6, 15), 10}, // the birthday itself completes the year
        {QDate(2014, 6, 14), 10},
        {QDate(2014, 6, 16), 9},
        {QDate(2014, 7, 1), 9},
        {QDate(2014, 5, 31), 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetAgeInYears(c.birth), c.years) << c.birth.toString(Qt::ISODate).toStdString();
}

TEST_F(VelmorSysUtilsTest, DateTextsInTheUsersLanguage)
{
    // The flag adds the year, and the day has no leading zero.
    EXPECT_EQ(DateToGenitiveText(QDate(2020, 5, 1), true), QStringLiteral("1 мая 2020"));
    EXPECT_EQ(DateToGenitiveText(QDate(2020, 1, 12), false), QStringLiteral("12 января"));
    EXPECT_EQ(DateToGenitiveText(QDate(2020, 3, 8), false), QStringLiteral("8 марта"));
    // Days count from Sunday as 1 to Saturday as 7, unlike QDate::dayOfWeek(), where Monday is 1
    // and Sunday 7. A QDate day d becomes d % 7 + 1: Monday gives 2, Sunday 1.
    EXPECT_EQ(GetLongDayName(1), QStringLiteral("воскресенье"));
    EXPECT_EQ(GetLongDayName(2), QStringLiteral("понедельник"));
    EXPECT_EQ(GetLongDayName(7), QStringLiteral("суббота"));
}

// Latin letters have the same bytes in CP1251 and UTF-8, so only the Cyrillic vector shows which
// encoding is hashed.
TEST_F(VelmorSysUtilsTest, Md5OfKnownVectorsAndOfCyrillic)
{
    EXPECT_EQ(GetMD5Hex(QString()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(GetMD5Hex(QStringLiteral("abc")), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(GetMD5Hex(QStringLiteral("message digest")), QStringLiteral("f96b697d7cb7938d525a2f31aaf161d0"));
    EXPECT_EQ(GetMD5Hex(QStringLiteral("Пароль")), QStringLiteral("08f8e03bd59a7c67dc44028b3e073d5e")); // CP1251 bytes
}

TEST_F(VelmorSysUtilsTest, CopyFileToAFolderAndBothErrors)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("отчёт.txt"));
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray content(20000, 'x'); // more than two blocks
    f.write(content);
    // Closed before the copy so that the buffered bytes are in the file when CopyFileTo reads it.
    f.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("out")));
    // The target is an existing folder, so the copy goes into it under the source's own name.
    CopyFileTo(source, dir.filePath(QStringLiteral("out"))); // no trailing separator
    QFile copy(dir.filePath(QStringLiteral("out/отчёт.txt")));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), content);

    const QString missing = dir.filePath(QStringLiteral("нет.txt"));
    try {
        CopyFileTo(missing, dir.filePath(QStringLiteral("x.txt")));
        ADD_FAILURE() << "no error";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Не могу открыть файл ") + missing);
    }
    // The source exists here, so the failure comes from the target side: missing folders are not
    // created, and the error names the full target path.
    const QString target = dir.filePath(QStringLiteral("no/such/folder/x.txt"));
    try {
        CopyFileTo(source, target);
        ADD_FAILURE() << "no error";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Не могу создать файл ") + target);
    }
}

TEST_F(VelmorSysUtilsTest, DialogsGoThroughThePrompts)
{
    testsupport::ScriptedPrompts prompts;
    // Answers are used up in the order they were queued; the empty one plays a cancelled dialog.
    prompts.answerOpenFile(QStringLiteral("/tmp/a.xls")).answerOpenFile(QString());
    QString path = QStringLiteral("old");
    EXPECT_TRUE(OpenFileDialog(nullptr, QStringLiteral("Таблицы|*.xls;*.xlsx|Все|*.*"), QStringLiteral("/data"), path));
    EXPECT_EQ(path, QStringLiteral("/tmp/a.xls"));
    // Cancelling an open dialog empties the path, whereas the cancelled save below leaves it as it
    // was. Callers must go by the result and not by the path.
    EXPECT_FALSE(OpenFileDialog(nullptr, QStringLiteral("Все|*.*"), QString(), path));
    EXPECT_TRUE(path.isEmpty());

    prompts.answerSaveFile(QString());
    path = QStringLiteral("отчёт.xls");
    EXPECT_FALSE(SaveFileDialog(nullptr, QStringLiteral("Таблицы|*.xls"), QString(), path, QStringLiteral("xls")));
    EXPECT_EQ(path, QStringLiteral("отчёт.xls")); // unchanged when cancelled

    QTemporaryDir dir;
    prompts.answerFolder(dir.path());
    QString folder = QStringLiteral("/no/such/folder");
    EXPECT_TRUE(SelectDirectory(QStringLiteral("Папка"), QString(), folder));
    EXPECT_EQ(folder, dir.path());
    // The names and patterns alternate between the bars; each pair becomes "name (patterns)", with
    // blanks for the semicolons and ";;" between the pairs.
    EXPECT_EQ(QtFileFilter(QStringLiteral("Таблицы|*.xls;*.xlsx|Все|*.*")),
              QStringLiteral("Таблицы (*.xls *.xlsx);;Все (*.*)"));
}

TEST_F(VelmorSysUtilsTest, PictureKinds)
{
    // The kind is told from the first bytes alone, so a few of them do for a picture. The length
    // is passed because the zero bytes would cut the literal short.
    EXPECT_EQ(GetGraphicClassByStream(QByteArray("BM\0\0", 4)), TGraphicKind::Bitmap);
    EXPECT_EQ(GetGraphicClassByStream(QByteArray("\x89PNG", 4)), TGraphicKind::Png);
    EXPECT_EQ(GetGraphicClassByStream(QByteArray("\xFF\xD8\xFF", 3)), TGraphicKind::Jpeg);
    EXPECT_EQ(GetGraphicClassByStream(QByteArray("GIF8", 4)), TGraphicKind::None);
    // The extension counts in either letter case.
    EXPECT_EQ(GetGraphicClassByFileName(QStringLiteral("Схема.WMF")), TGraphicKind::Metafile);
    EXPECT_EQ(GetGraphicClassByFileName(QStringLiteral("a.jpeg")), TGraphicKind::Jpeg);
    EXPECT_EQ(GetGraphicClassByFileName(QStringLiteral("a.ico")), TGraphicKind::Icon);
    EXPECT_EQ(GetGraphicClassByFileName(QStringLiteral("a.gif")), TGraphicKind::None);
}

TEST_F(VelmorSysUtilsTest, DatabaseVersionWithAndWithoutTheTable)
{
    testsupport::SchoolFixture school;
    auto db = school.connectBase();
    fb::Transaction tr(*db);
    fb::Query q(tr);
    tr.start(); // an active transaction is ended first
    // Started at -1, which no expected part equals, so a number left unset would show.
    int major = -1, minor = -1, release = -1, build = -1;
    ReadDatabaseVersion(q, major, minor, release, build);
    EXPECT_EQ(QList<int>({major, minor, release, build}), QList<int>({2, 5, 1, 120}));
    // The transaction must also be ended after the read, not left open for the caller.
    EXPECT_FALSE(tr.isActive());

    q.unprepare(); // a prepared statement keeps the table in use
    school.exec(QStringLiteral("DROP TABLE VER"));
    // The variables still hold 2, 5, 1 and 120 here, so the zeros prove that a missing table
    // resets all four, and without an exception.
    ReadDatabaseVersion(q, major, minor, release, build);
    EXPECT_EQ(QList<int>({major, minor, release, build}), QList<int>({0, 0, 0, 0}));
}

} // namespace
