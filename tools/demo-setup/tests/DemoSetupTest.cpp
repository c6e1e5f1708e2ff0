/*
 * Checks the demo at three levels: the course bytes built in memory, the database the set-up
 * program makes, and what is left when its scripts fail. The first test needs no database; the
 * other two run the program on temporary folders and judge it by exit code, files and rows read
 * back. The full set-up test is one long chain, since the second import at its end uses the
 * catalogue file and the database made at its start. Rows are compared as text in a fixed order,
 * so a change to the demo course has to be carried into the expected lists.
 */
#include "DemoFixture.h"
#include "tools/demo-setup/DemoCourse.h"
#include "tools/demo-setup/DemoSetup.h"

#include "import/TestImport.h"
#include "testing/db/BlobZlibExFilters.h"
#include "testing/db/Data.h"

#include "testsupport/ScriptedPrompts.h"

#include "platform/richtext/RtfReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>

#include <gtest/gtest.h>

using namespace demosetup;
using namespace demotest;

namespace {

// What the reader makes of one rich text of the course.
struct Formatting
{
    bool bold = false, subscript = false, superscript = false, table = false;
    int pictures = 0;

    // Adds the findings of one text to those of earlier calls: the flags are or-ed and the
    // pictures summed, so a single object can gather the whole course. Empty texts are skipped,
    // because optional parts such as a hint may be absent and would fail the check that the input
    // is RTF.
    void read(const QByteArray& rtf)
    {
        if (rtf.isEmpty())
            return;
        QTextDocument doc;
        const richtext::RtfReadResult result = richtext::appendRtf(&doc, rtf);
        EXPECT_TRUE(result.rtf);
        pictures += result.pictures;
        // The walk covers the blocks inside table cells as well, so formatting that occurs only in
        // a table still counts.
        for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                bold |= f.fontWeight() >= QFont::Bold;
                subscript |= f.verticalAlignment() == QTextCharFormat::AlignSubScript;
                superscript |= f.verticalAlignment() == QTextCharFormat::AlignSuperScript;
            }
        }
        // Looking at the direct children is enough: a table nested in another table sits below an
        // outer one that already sets the flag.
        for (QTextFrame* frame : doc.rootFrame()->childFrames())
            table |= qobject_cast<QTextTable*>(frame) != nullptr;
    }
};

} // namespace

// The file passes the course file reader's checks, reads back to the same
// bytes, and its texts are rich text the viewers read with their formatting.
TEST(DemoCourse, FileReadsBackWithItsRichText)
{
    const QByteArray bytes = democourse::Build().build();
    ExtCourseFile file;
    ASSERT_NO_THROW(file = ExtCourseFile::load(bytes));
    EXPECT_EQ(file.version, 23);
    // Saving what was loaded must give identical bytes, which shows that the reader drops or
    // reorders nothing the builder wrote.
    EXPECT_EQ(file.save(), bytes);
    EXPECT_EQ(file.zuns.Count(), 5);
    // Sub-questions are counted too: the set-up test below finds the same 13 in the database as 4
    // A, 5 B and one each of C, F, M and S.
    EXPECT_EQ(file.questions.Count(), 13);
    EXPECT_EQ(file.tests.Count(), 2);
    EXPECT_EQ(file.experiments.Count(), 0);
    EXPECT_EQ(file.experimentFiles.Count(), 0);

    // One object for all the texts: each kind of formatting has to turn up somewhere in the
    // course, not in every text.
    Formatting all;
    for (const TExtZun& z : file.zuns)
        all.read(z.theory);
    for (const TExtHeader& h : file.headers)
        all.read(h.content);
    for (const TExtQuestion& q : file.questions) {
        all.read(q.content);
        all.read(q.hint);
        all.read(q.solution);
        for (const TAnswerVariant& v : q.variants) {
            all.read(v.content);
            all.read(v.relation);
        }
    }
    EXPECT_TRUE(all.bold);
    EXPECT_TRUE(all.subscript);
    EXPECT_TRUE(all.superscript);
    EXPECT_TRUE(all.table);
    EXPECT_EQ(all.pictures, 1); // the PNG inside the formula question's text

    // The question picture is one that the picture routines know.
    int pictures = 0;
    for (const TExtQuestion& q : file.questions) {
        if (!q.picture.isEmpty()) {
            ++pictures;
            // A Windows bitmap file begins with these two letters.
            EXPECT_TRUE(q.picture.startsWith("BM"));
        }
    }
    EXPECT_EQ(pictures, 1);
}

// The set-up into a folder that holds a bare database of an earlier ./run:
// the database is replaced by the full demo, and the catalogue and the
// marker are there. A second import of the course adds no rows.
TEST(DemoSetup, SetsUpTheDemoInFull)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(DatabaseName);
    {
        // These bytes are no database, so the queries further down can succeed only if the file
        // was replaced. The block closes the file before the program runs.
        QFile bare(db);
        ASSERT_TRUE(bare.open(QIODevice::WriteOnly));
        bare.write("a bare database of an earlier run");
    }
    QString errors;
    ASSERT_EQ(RunSetup(dir.path(), QStringLiteral(SQL_DIR), &errors), 0) << errors.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath(MarkerName)));
    EXPECT_FALSE(QFile::exists(db + QStringLiteral(".new")));
    const QString catalogue = dir.filePath(CatalogueDir);
    QFile list(catalogue + QStringLiteral("/list.ini"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    // Compared to the byte, Windows line ends included.
    EXPECT_EQ(QString::fromUtf8(list.readAll()),
              QStringLiteral("[1]\r\nname=Природоведение\r\nfile=prirodovedenie.dat\r\n"));
    EXPECT_TRUE(QFile::exists(catalogue + QStringLiteral("/prirodovedenie.dat")));

    // The SQL goes through UTF-8 because some queries carry Russian names in their literals.
    auto q = [&](const char* sql) { return Rows(db, QString::fromUtf8(sql)); };
    EXPECT_EQ(q("SELECT ValueStr FROM Preferences WHERE UserID = 0 AND KeyStr = 'JX.BASEVERSION'"),
              QStringList{"39"});
    // The user manager's structure step is done too: Corrant does not ask.
    EXPECT_EQ(q("SELECT ValueInt FROM Preferences WHERE UserID = 0 AND KeyStr = 'COMMON.CORRANT.BASEVERSION'"),
              QStringList{"1"});
    EXPECT_EQ(q("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'USERDICT' "
                "AND RDB$FIELD_NAME = 'PARENTID'"),
              QStringList{"1"});
    // The demo's accounts stay for the user manager.
    EXPECT_EQ(q("SELECT USERNAME FROM USERDICT ORDER BY USERID"), (QStringList{"Администратор", "Учитель"}));

    EXPECT_EQ(q("SELECT BName FROM BaseDict"), QStringList{"Природоведение"});
    EXPECT_EQ(q("SELECT T.TName, Z.ZName, Z.IsSum FROM ZunDict Z JOIN TopicDict T ON T.TID = Z.ZTopicID "
                "ORDER BY T.JX_Order, Z.JX_Order"),
              (QStringList{"Вещества|Вода и её состояния|0", "Вещества|Воздух|0", "Движение|Путь и время|0",
                           "Движение|Скорость|0", "Движение|Итоговое повторение|1"}));
    // Each row reads "unit < parent". The summing unit has three parents and reaches "Путь и
    // время" only through "Скорость", so a direct link between those two would show up here as a
    // fifth row.
    EXPECT_EQ(q("SELECT C.ZName || ' < ' || P.ZName FROM JX_ZunLink L JOIN ZunDict C ON C.ZID = L.ZunID "
                "JOIN ZunDict P ON P.ZID = L.ParentID ORDER BY 1"),
              (QStringList{"Итоговое повторение < Вода и её состояния", "Итоговое повторение < Воздух",
                           "Итоговое повторение < Скорость", "Скорость < Путь и время"}));
    EXPECT_EQ(q("SELECT COUNT(*) FROM ZunDict WHERE Theory IS NOT NULL"), QStringList{"5"});

    // Kind, all questions, sub-questions of the composite, with hint, with
    // solution, with a picture.
    EXPECT_EQ(q("SELECT QType, COUNT(*), COUNT(ParentID), COUNT(Hint), COUNT(Solution), COUNT(Picture) "
                "FROM jx_Question GROUP BY QType ORDER BY QType"),
              (QStringList{"A|4|1|1|2|1", "B|5|3|2|1|0", "C|1|0|0|0|0", "F|1|0|1|1|0", "M|1|0|0|0|0",
                           "S|1|0|0|0|0"}));
    // The inner join drops questions without a header, so the single row also says that no other
    // header is in use.
    EXPECT_EQ(q("SELECT H.HeaderName, COUNT(*) FROM jx_Question Q JOIN jx_Header H ON H.HeaderID = Q.HeaderID "
                "GROUP BY 1"),
              QStringList{"Опыт с водой|2"});
    // Answer 1 to the parent leads to "Испарение", answer 2 to "Замерзание". The composite's plain
    // sub-question has no fork parent and so does not appear.
    EXPECT_EQ(q("SELECT F.Name, P.Name, F.ForkAnswerNo FROM jx_Question F JOIN jx_Question P ON P.QID = F.ForkParentID "
                "ORDER BY F.ForkAnswerNo"),
              (QStringList{"Испарение|Куда упала капля|1", "Замерзание|Куда упала капля|2"}));
    EXPECT_EQ(q("SELECT Q.Answer, S.AnswerSynonymName FROM jx_AnswerSynonym S JOIN jx_Question Q ON Q.QID = S.QuestionID "
                "WHERE Q.Name = 'Кипение'"),
              QStringList{"кипение|закипание"});
    EXPECT_EQ(q("SELECT Answer FROM jx_Question WHERE QType = 'F'"), QStringList{democourse::SpeedFormula});

    // The tests: name, kind, training, time limit, test set, scale, and their
    // questions (the list's, or the groups' counts and members).
    EXPECT_EQ(q("SELECT T.TName, T.TType, T.Training, T.MaxTime, S.TestSetName, C.ScaleName, T.TYear FROM Tarnel T "
                "JOIN jx_TestSet S ON S.TestSetID = T.TestSetID JOIN jx_Scale C ON C.ScaleID = T.ScaleID ORDER BY T.TName"),
              (QStringList{"Контрольная работа|0|0|00:20:00|Тесты по курсу|Пятибалльная|5",
                           "Тренировка|1|1|<null>|Тренировочные тесты|Пятибалльная|5"}));
    // Seven entries: the composite stands in the list once, as C, and its four sub-questions are
    // not listed beside it.
    EXPECT_EQ(q("SELECT Q.QType FROM jx_TestQuestion TQ JOIN jx_Question Q ON Q.QID = TQ.QuestionID "
                "JOIN Tarnel T ON T.TID = TQ.TestID WHERE T.TName = 'Контрольная работа' ORDER BY TQ.JX_Order"),
              (QStringList{"A", "A", "B", "M", "F", "S", "C"}));
    // The first number is the count stored with the group, the second the questions linked to it:
    // 2 out of 3 in both groups.
    EXPECT_EQ(q("SELECT G.GroupName, G.QuestionCount, COUNT(*) FROM jx_Group G JOIN jx_GroupQuestion GQ "
                "ON GQ.GroupID = G.GID GROUP BY G.GroupName, G.QuestionCount, G.JX_Order ORDER BY G.JX_Order"),
              (QStringList{"Вещества|2|3", "Движение|2|3"}));
    // Each percent is the lowest that earns its mark: 9 points of 15 are 60 %, the highest step
    // not above that is 50, and the mark is 3. The query names no scale, so a second scale in the
    // database would add rows here.
    EXPECT_EQ(q("SELECT Mark, Percent FROM MarkPercents ORDER BY Percent"),
              (QStringList{"2|0", "3|50", "4|70", "5|90"}));
    // The left join keeps terms without synonyms, and counting the synonym's column gives them 0
    // where COUNT(*) would give 1.
    EXPECT_EQ(q("SELECT T.TermName, COUNT(S.TermID) FROM jx_Term T LEFT JOIN jx_TermSynonym S ON S.TermID = T.TermID "
                "GROUP BY T.TermName ORDER BY T.TermName"),
              (QStringList{"Испарение|1", "Кипение|0", "Скорость|0"}));
    EXPECT_EQ(q("SELECT COUNT(*) FROM jx_Experiment"), QStringList{"0"});
    EXPECT_EQ(q("SELECT COUNT(*) FROM jx_ExperimentFile"), QStringList{"0"});

    // The class with its pupils, named through UNAME.
    EXPECT_EQ(q("SELECT F.FormName, F.FormNum, S.UName, COALESCE(S.UPassword, '-') FROM ScBoyDic S "
                "JOIN FormDict F ON F.FormCode = S.Form ORDER BY S.UName"),
              (QStringList{"5А|5|Лебедева Мария|sosna", "5А|5|Морозов Илья|kedr", "5А|5|Соколова Анна|-"}));

    // Pellum's import of the same course file again.
    const QMap<QString, int> before = TableCounts(db);
    {
        // This import runs inside the test process, on the database the set-up program has
        // finished with.
        TdmStat dm;
        dm.dbStat.setDatabaseName(db);
        RegisterZipBlobFilter(dm.dbStat, 0);
        dm.dbStat.connect();
        testsupport::ScriptedPrompts prompts;
        // The import asks before it starts; the scripted Yes stands in for the user.
        prompts.answerMessage(os::ModalResult::Yes, QStringLiteral("Импортировать данные?"));
        ImportCourseFile(catalogue + QStringLiteral("/prirodovedenie.dat"));
        dm.UpdateQuestionStatistics();
        dm.dbStat.disconnect();
    }
    // The maps are compared by table name and row count, so an added or lost row in any table
    // fails the test. A row replaced by another would not be noticed.
    EXPECT_EQ(TableCounts(db), before);
}

// A set-up that fails part-way leaves no marker (not even one from before),
// no half-built database, and the database that was there: for want of its
// creation script, and on a failing statement after the database was made.
TEST(DemoSetup, FailureLeavesNoMarkerAndTheOldDatabase)
{
    // The first folder stays empty, so the creation script is not found. The second gets the real
    // creation script and an admin.sql whose only statement names a table that does not exist, so
    // the failure comes after the database was made.
    QTemporaryDir missing;
    QTemporaryDir broken;
    ASSERT_TRUE(QDir().mkpath(broken.filePath(QStringLiteral("environment"))));
    ASSERT_TRUE(QDir().mkpath(broken.filePath(QStringLiteral("demo"))));
    ASSERT_TRUE(QFile::copy(QStringLiteral(SQL_DIR "/environment/create.sql"),
                            broken.filePath(QStringLiteral("environment/create.sql"))));
    {
        QFile admin(broken.filePath(QStringLiteral("demo/admin.sql")));
        ASSERT_TRUE(admin.open(QIODevice::WriteOnly));
        admin.write("INSERT INTO NO_SUCH_TABLE VALUES (1);\n");
    }
    const struct
    {
        QString sqlDir;
        // A piece of the message expected on the error output; it also names the case when a check
        // fails.
        QString reason;
    } cases[] = {{missing.path(), QStringLiteral("create.sql")}, {broken.path(), QStringLiteral("NO_SUCH_TABLE")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason.toStdString());
        QTemporaryDir dir;
        const QString db = dir.filePath(DatabaseName);
        // Both files exist beforehand with known content: the marker has to disappear, while the
        // database has to keep its bytes.
        for (const QString& name : {DatabaseName, MarkerName}) {
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("before");
        }
        QString errors;
        // 1 is the exit code for a reported set-up failure; wrong arguments would give 2, and a
        // crash or a hang -1.
        EXPECT_EQ(RunSetup(dir.path(), c.sqlDir, &errors), 1);
        EXPECT_TRUE(errors.contains(c.reason)) << errors.toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath(MarkerName)));
        EXPECT_FALSE(QFile::exists(db + QStringLiteral(".new")));
        QFile old(db);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("before"));
    }
}
