/*
 * Imports course files made in memory by ExtBuilder through ImportCourseFile and compares the
 * resulting tables, message boxes and exceptions with what each file should give. A test builds a
 * course, writes it to disk, scripts the answers to the boxes, runs the import and then reads the
 * database back over a connection separate from the importing one. The import takes just a path,
 * so a TdmStat has to be connected to the right database and the prompts installed before the
 * call. Row counts rest on two helpers that must change together: fullCourse defines the records
 * and expectedRows says how many rows they become for each file version. Failure tests share one
 * demand: a refused, aborted or killed import leaves the tables as they were.
 */
#include "ImportFixture.h"
#include "import/TestImport.h"

#include "common/WaitDialog.h"
#include "testsupport/CraftedFiles.h"
#include "testsupport/ScriptedPrompts.h"

#include "platform/fb/Database.h"
#include "platform/fb/HeldRows.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Cp1251.h"

#include "testing/db/BlobZlibExFilters.h"

#include <QFile>
#include <QLabel>
#include <QTimer>

#include <csignal>
#include <cmath>
#include <functional>
#include <limits>

using namespace importtest;
using namespace courseimport;
using os::ModalResult;
using testsupport::ScriptedPrompts;

namespace {

// Doubles as expected text: the box for a missing reference question must quote this course name.
const QString Course = QStringLiteral("Физика");
// The end of the confirmation text. The box starts with the course names and counts, which vary
// from file to file, so this constant part is what tells it from the other boxes.
const QString ConfirmMark = QStringLiteral("Импортировать данные?");

// A version 23 course with every record kind; older versions write what
// they know of it.
ExtBuilder fullCourse(int version = ExtMaxVersion)
{
    // Tests below rely on the ids, names and counts set here, so a record added or changed also
    // needs a change in expectedRows and in the literal rows of the column tests. Some references
    // point nowhere on purpose, to show that they are skipped and don't fail the file.
    ExtBuilder b(version);
    b.addZun(1, Course, "Механика", "Скорость", "1", "1").theory = ExtBuilder::richText("Путь за время");
    b.addZun(2, Course, "Механика", "Ускорение", "1", "2").parents = {1};
    // Element 3 has two parents and element 2 has one, which makes the three JX_ZUNLINK rows that
    // expectedRows counts. HeldRows later deletes the link of element 2 under element 1 and lets
    // the import make it again.
    auto& sum = b.addZun(3, Course, "Оптика", "Итог", "2", "1");
    sum.isSum = 1;
    sum.parents = {1, 2};
    b.addHeader(5, Course, "Общий", "Условие для всех");

    // Question A fills nearly every optional field, while B below leaves them at their defaults.
    // QuestionColumnsAndReferences compares the two, so B has to stay bare apart from its
    // synonyms.
    auto& a = b.addQuestion(10, "A", 1, "Сумма", "Сколько будет 2 + 2?");
    // Matches the id given to addHeader above; an id without a header brings up a question box, as
    // MissingHeaderAnsweredNoAborts shows.
    a.headerId = 5;
    a.picture = QByteArray("BM picture");
    a.hint = ExtBuilder::richText("Подсказка");
    a.solution = ExtBuilder::richText("Решение");
    a.sound = QByteArray("RIFF sound");
    a.contentLineName = ExtBuilder::text("Линия");
    a.knowledgeName = ExtBuilder::text("Знание");
    a.level = 2;
    a.year = 7;
    a.order = 3;
    // Has to equal the key 7 passed to addPage below. The import turns it into the page's id in
    // SUPPORTSCHEME, and a key that no page has fails the whole file.
    a.pageKey = 7;
    // This is the one variant in the course with a relation text, so the blob test can pick out
    // its row by RELATION IS NOT NULL.
    ExtBuilder::addVariant(a, true, "4", "четыре");
    ExtBuilder::addVariant(a, false, "5");
    auto& t = b.addQuestion(11, "B", 2, "Слово", "Напишите слово");
    t.synonyms = {ExtBuilder::text("да"), ExtBuilder::text("ага")};
    auto& c = b.addQuestion(12, "C", 3, "Составное", "Составное задание");
    // Both parents are question A, so a single join can check that the file's id 10 became the
    // same database id in PARENTID and FORKPARENTID.
    c.parentId = 10;
    c.forkParentId = 10;
    c.forkAnswerNo = 1;
    // The three variants of M and the two of A make the five JX_ANSWER rows; C has none.
    auto& m = b.addQuestion(13, "M", 3, "Порядок", "Расставьте по порядку");
    for (const char* v : {"раз", "два", "три"})
        ExtBuilder::addVariant(m, true, QString::fromUtf8(v));

    // No question has id 99. The test must still be imported with the other two, which get the
    // orders 1 and 2.
    ExtBuilder::setQuestions(b.addTest(1, Course, "Входной"), {10, 11, 99});
    auto& g = b.addTest(2, Course, "Итоговый", 1);
    // Two questions in the first group and one in the second give three JX_GROUPQUESTION rows.
    // This test adds nothing to JX_TESTQUESTION, which serves the plain list of the first test.
    ExtBuilder::addGroup(g, "Первая", 1, {10, 12});
    ExtBuilder::addGroup(g, "Вторая", 1, {13});
    ExtBuilder::setScale(g, "Пятибалльная", {{5, 90}, {4, 70}, {3, 50}});
    g.testSetName = ExtBuilder::text("Итоговые");
    // A fraction of a day: 0.5 is stored as the time 12:00:00.
    g.maxTime = 0.5;

    b.addTerm(Course, "Скорость тела", "Производная пути", {"быстрота", "темп"});
    b.addPage(Course, "Схемы", "Схема движения", 7, "Схема");
    auto& lesson = b.addLesson(Course, "Урок 1", 1);
    // The number is the kind of material, stored as LMTYPE, and decides where the name is looked
    // up: element, page, fragment or term. The fifth material names an element that doesn't exist,
    // so five are written to the file and four rows are expected.
    ExtBuilder::addMaterial(lesson, 0, "Элемент", "Скорость");
    ExtBuilder::addMaterial(lesson, 1, "Страница", "Схемы", "Схема движения");
    ExtBuilder::addMaterial(lesson, 2, "Фрагмент", {}, "Фрагмент");
    ExtBuilder::addMaterial(lesson, 3, "Термин", "Скорость тела");
    ExtBuilder::addMaterial(lesson, 0, "Нет такого", "Нет");
    // One link names a known element and the other an unknown one, so a single JX_TFZUN row is
    // expected from the two.
    auto& f = b.addFragment(Course, "Фрагмент", 1, "Текст фрагмента");
    ExtBuilder::addFragmentLink(f, "Скорость", 1);
    ExtBuilder::addFragmentLink(f, "Нет", 2);
    b.addExperiment(Course, 3, "Опыт").instruction = ExtBuilder::richText("Инструкция");
    // The number ties a file to its experiment. 3 is the experiment above, 0 attaches the file to
    // the course itself with a null EXPERIMENTID, and 9 matches no experiment, so that file is
    // dropped and two rows remain.
    b.addExperimentFile(Course, 3, "опыт.dat", "experiment file");
    b.addExperimentFile(Course, 0, "общий.dat", "course file");
    b.addExperimentFile(Course, 9, "чужой.dat", "dropped");
    return b;
}

// Rows of the full course after one import, as the tables of version 32
// hold them for each file version.
QMap<QString, int> expectedRows(int version)
{
    QMap<QString, int> rows;
    // Each table starts at zero, so the comparison of whole maps also fails when an import puts
    // rows into a table where the file version should give none.
    for (const QString& table : ImportTables())
        rows[table] = 0;
    rows["BASEDICT"] = 1;
    // Three elements share two topics, as "Скорость" and "Ускорение" are both in "Механика".
    rows["TOPICDICT"] = 2;
    rows["ZUNDICT"] = 3;
    rows["JX_ZUNLINK"] = 3;
    rows["JX_HEADER"] = 1;
    rows["JX_QUESTION"] = 4;
    rows["JX_ANSWER"] = 5;
    // Each threshold is the first file version that carries the record. Version 19, for example,
    // has synonyms, terms, pages and the named test set, but no scale, fragment or experiment.
    rows["JX_ANSWERSYNONYM"] = version >= 12 ? 2 : 0;
    rows["JX_CONTENTLINE"] = 1;
    rows["JX_KNOWLEDGE"] = 1;
    rows["TARNEL"] = 2;
    // The course's own default set, and the named one from version 16.
    rows["JX_TESTSET"] = version >= 16 ? 2 : 1;
    // Before version 21 the scale isn't in the file, so neither the scale row nor its three marks
    // appear.
    rows["JX_SCALE"] = version >= 21 ? 1 : 0;
    rows["MARKPERCENTS"] = version >= 21 ? 3 : 0;
    rows["JX_GROUP"] = 2;
    rows["JX_GROUPQUESTION"] = 3;
    rows["JX_TESTQUESTION"] = 2;
    if (version >= 13) {
        rows["JX_TERM"] = 1;
        rows["JX_TERMSYNONYM"] = 2;
    }
    if (version >= 17) {
        rows["JX_PAGETYPE"] = 1;
        rows["JX_PAGE"] = 1;
    }
    if (version >= 19) {
        rows["JX_LESSON"] = 1;
        // The fragment comes from the extra block of version 20 on.
        rows["JX_LESSONMATERIAL"] = version >= 20 ? 4 : 3;
    }
    if (version >= 20) {
        rows["JX_THEORYFRAGMENT"] = 1;
        rows["JX_TFZUN"] = 1;
    }
    if (version >= 22) {
        rows["JX_EXPERIMENT"] = 1;
        rows["JX_EXPERIMENTFILE"] = 2;
    }
    return rows;
}

// Answers every box: Yes to the confirmation, OK to the rest; keeps the texts.
struct AnswerAll : os::Prompts
{
    // Puts itself in place as the receiver of every prompt for as long as it lives. The destructor
    // sets none rather than the previous one, so two such objects, or one inside the life of
    // another prompts object, must not overlap.
    AnswerAll() { os::setPrompts(this); }
    ~AnswerAll() override { os::setPrompts(nullptr); }
    // Grows with each box and is never emptied here; a test that runs several imports has to clear
    // it between them.
    QStringList texts;
    os::ModalResult message(const os::MessageRequest& r) override
    {
        texts << r.text;
        testsupport::expectUsersText(r.text);
        // Compared by its end, since the course names at the start differ. Answering OK here would
        // not be the Yes that the confirmation waits for.
        return r.text.endsWith(ConfirmMark) ? ModalResult::Yes : ModalResult::OK;
    }
    // The other prompts return false or an empty string at once, so no real dialog can open and
    // block the run.
    bool password(const QString&, const QString&, QString&, int) override { return false; }
    bool input(const QString&, const QString&, QString&) override { return false; }
    QString openFile(const os::FileRequest&) override { return {}; }
    QString saveFile(const os::FileRequest&) override { return {}; }
    QString chooseFolder(const QString&, const QString&, QWidget*) override { return {}; }
};

// Yes to the confirmation; the process dies at the first pass of the event
// loop after it, among the questions.
struct KillAfterConfirm : AnswerAll
{
    os::ModalResult message(const os::MessageRequest& r) override
    {
        // The signal is only queued here, so the Yes is still returned and the import goes on to
        // its writing. SIGKILL can't be caught: no destructor, rollback or disconnect runs in the
        // process, which is the point of the test.
        if (r.text.endsWith(ConfirmMark))
            QTimer::singleShot(0, [] { std::raise(SIGKILL); });
        return AnswerAll::message(r);
    }
};

void importWithYes(const QString& path)
{
    // The script holds one answer, the Yes to the confirmation. An exception from the import isn't
    // caught, so it fails the calling test.
    ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::Yes, ConfirmMark);
    ImportCourseFile(path);
}

} // namespace

// ---------------------------------------------------------------------------
// Pure rules of the run

TEST(ImportRules, ProgressBarMaximumAndSteps)
{
    struct Case
    {
        int questions;
        int maximum;
        QList<int> stepsAfter;
    };
    // The values fit one bar step for each full 50 questions plus one at the end: 120 gives 120 /
    // 50 + 1 = 3, 49 gives 1 and 50 gives 2. The 1 for no questions keeps the maximum above zero.
    for (const Case& c : {Case{120, 3, {50, 100}}, Case{0, 1, {}}, Case{49, 1, {}}, Case{50, 2, {50}}}) {
        SCOPED_TRACE(c.questions);
        EXPECT_EQ(ProgressMaximum(c.questions), c.maximum);
        QList<int> steps;
        // Counted from 1, as the rule is asked after a question is done; for 120 questions it must
        // say yes at 50 and at 100 and nowhere else.
        for (int n = 1; n <= c.questions; ++n)
            if (ProgressStepsAfter(n))
                steps << n;
        EXPECT_EQ(steps, c.stepsAfter);
    }
}

// Four names shrink to two courses, and the spelling met first is the one shown: "физика" came
// before "Физика", and "Алгебра" before "алгебра". Line breaks are part of the expected text, with
// \r\n after the names and a bare \r between the counts.
TEST(ImportRules, ConfirmationNamesEachCourseOnceSortedWithoutCase)
{
    EXPECT_EQ(ConfirmationText({"физика", "Алгебра", "Физика", "алгебра"}, 4, 120, 2),
              QStringLiteral("Алгебра.\r\nфизика.\r\n\r  Учебных элементов: 4.\r  Заданий: 120.\r  Тестов: 2.\r\r"
                             "Импортировать данные?"));
}

TEST(ImportRules, OrderTexts)
{
    // An empty order text is valid and means no value, which is different from the order 0.
    const std::optional<int> none;
    const QList<std::pair<QByteArray, std::optional<int>>> good = {
        {"", none}, {"7", 7}, {" -12 ", -12}, {"+3", 3}, {"0", 0}};
    for (const auto& [text, value] : good)
        EXPECT_EQ(ParseOrderText(text), value) << text.constData();
    // The whole text must be one decimal number, so a valid start such as the 1 in "1)" isn't
    // enough. A lone space is refused although spaces around a number are allowed, and 99999999999
    // is refused because it doesn't fit a 32-bit int.
    for (const QByteArray bad : {"1 or 1=1", "0x10", "$10", "1,5", " ", "-", "99999999999", "1)"})
        EXPECT_THROW(ParseOrderText(bad), EReadError) << bad.constData();
}

TEST(ImportRules, TimeLimits)
{
    // Zero means no limit and gives no value, rather than the time 00:00:00.
    EXPECT_EQ(TimeLimit(0), std::nullopt);
    EXPECT_EQ(TimeLimit(0.5), QTime(12, 0, 0));
    // 45 minutes are 0.03125 of a day, which is 2700 seconds.
    EXPECT_EQ(TimeLimit(1.0 / 24 / 60 * 45), QTime(0, 45, 0));
    // Only the fraction counts; a value a hair below a second rounds up.
    EXPECT_EQ(TimeLimit(2.25), QTime(6, 0, 0));
    // The fraction comes to 89.9999 seconds. Cutting it off would give 0:01:29, so the seconds
    // have to be rounded.
    EXPECT_EQ(TimeLimit((90 - 0.0001) / 86400.0), QTime(0, 1, 30));
    // NaN fails every ordinary comparison, so a plain check for values below zero would let it
    // through; infinity has no fraction to take.
    for (double bad : {-0.5, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_THROW(TimeLimit(bad), EReadError);
}

// ---------------------------------------------------------------------------
// Whole files

TEST_F(ImportTest, EveryVersionImportsExactlyTheExpectedRows)
{
    // The three versions fall on different sides of the thresholds in expectedRows: 23 has every
    // record, 19 lacks scales, fragments and experiments, and 12 has synonyms but no terms or
    // pages.
    for (const int version : {23, 19, 12}) {
        SCOPED_TRACE(version);
        PellumDatabase fresh;
        // The fixture's connection is moved to the new database, so it has to be closed before its
        // name changes.
        dm.dbStat.disconnect();
        dm.dbStat.setDatabaseName(fresh.path());
        dm.dbStat.connect();
        const QString path = fresh.filePath(QStringLiteral("course.dat"));
        fullCourse(version).writeFile(path);
        importWithYes(path);
        // Compares all the tables at once, so a row too many is found as well as a missing one.
        EXPECT_EQ(fresh.counts(), expectedRows(version));
        // Closes the connection while the database it points to still exists, as fresh is
        // destroyed at the end of this pass.
        dm.dbStat.disconnect();
    }
}

TEST_F(ImportTest, IdsAreNegativeForStructureQuestionsAndTests)
{
    importWithYes(writeCourse(fullCourse()));
    // The sign of an id carries meaning: the import refuses to add a topic to a course whose id is
    // positive, as one of the edge cases shows.
    const QStringList negative = {"BASEDICT.BID", "TOPICDICT.TID", "ZUNDICT.ZID", "JX_HEADER.HEADERID",
                                  "JX_QUESTION.QID", "JX_ANSWER.ANSWERID", "TARNEL.TID", "JX_GROUP.GID"};
    const QStringList positive = {"JX_CONTENTLINE.CONTENTLINEID", "JX_KNOWLEDGE.KNOWLEDGEID", "JX_SCALE.SCALEID",
                                  "JX_TERM.TERMID", "JX_PAGETYPE.PAGETYPEID", "JX_PAGE.PID",
                                  "JX_THEORYFRAGMENT.TFID", "JX_TFZUN.TFZUNID", "JX_LESSON.LID",
                                  "JX_LESSONMATERIAL.LMID", "JX_EXPERIMENT.EXPID", "JX_EXPERIMENTFILE.EXPFILEID"};
    for (const QString& column : negative + positive) {
        const QString table = column.section(u'.', 0, 0);
        // Zero is wrong for either sign, so each condition includes it.
        const QString wrong = negative.contains(column) ? ">= 0" : "<= 0";
        EXPECT_EQ(db.count(QStringLiteral("%1 WHERE %2 %3").arg(table, column, wrong)), 0) << column.toStdString();
        // Without this check an empty table would pass, since it has no rows with the wrong sign.
        EXPECT_GT(db.count(table), 0) << column.toStdString();
    }
    // The code of a course is its id as text; the learning element's order its id.
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM BASEDICT WHERE BCODE = CAST(BID AS VARCHAR(20))"), "1");
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM ZUNDICT WHERE ZORDER = ZID"), "3");
    // The named test set is positive, the course's own default set is the course.
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM JX_TESTSET WHERE TESTSETID > 0"), "1");
}

TEST_F(ImportTest, CompressedBlobsAreStoredZippedAndReadBackPlain)
{
    // The builder is kept after the file is written, because its data holds the plain bytes that
    // the database values are compared with.
    const ExtBuilder course = fullCourse();
    importWithYes(writeCourse(course));
    const ExtCourseFile& d = course.data;
    // Each query must pick a single row, and each index the same record in the builder. Items(0)
    // of the questions is A, hence QTYPE = 'A', and the relation condition tells the first variant
    // of A from the first variant of M.
    const QList<std::pair<QString, QByteArray>> blobs = {
        {"SELECT THEORY FROM ZUNDICT WHERE ZNAME = 'Скорость'", d.zuns.Items(0).theory},
        {"SELECT HEADER FROM JX_HEADER", d.headers.Items(0).content},
        {"SELECT QUESTION FROM JX_QUESTION WHERE QTYPE = 'A'", d.questions.Items(0).content},
        {"SELECT HINT FROM JX_QUESTION WHERE QTYPE = 'A'", d.questions.Items(0).hint},
        {"SELECT SOLUTION FROM JX_QUESTION WHERE QTYPE = 'A'", d.questions.Items(0).solution},
        {"SELECT VARIANT FROM JX_ANSWER WHERE NUM = 1 AND RELATION IS NOT NULL", d.questions.Items(0).variants.Items(0).content},
        {"SELECT RELATION FROM JX_ANSWER WHERE RELATION IS NOT NULL", d.questions.Items(0).variants.Items(0).relation},
        {"SELECT TERMDEFINITION FROM JX_TERM", d.terms.Items(0).definition},
        {"SELECT CONTENT FROM JX_PAGE", d.pages.Items(0).content},
        {"SELECT CONTENT FROM JX_THEORYFRAGMENT", d.fragments.Items(0).content},
        {"SELECT INSTRUCTION FROM JX_EXPERIMENT", d.experiments.Items(0).instruction},
    };
    for (const auto& [sql, plain] : blobs) {
        SCOPED_TRACE(sql.toStdString());
        // Two views of one column: rawBlob gives the stored bytes, which must carry the ZIP mark,
        // and value gives the unpacked text. Checking just the text would miss a blob stored
        // without compression.
        EXPECT_TRUE(db.rawBlob(sql).startsWith("ZIP\r\n"));
        EXPECT_EQ(db.value(sql), os::fromCp1251(plain));
    }
    // Raw columns stay as they are; empty -5 content reads back empty.
    EXPECT_EQ(db.rawBlob("SELECT PICTURE FROM JX_QUESTION WHERE QTYPE = 'A'"), "BM picture");
    EXPECT_EQ(db.rawBlob("SELECT CONTENT FROM JX_EXPERIMENTFILE WHERE EXPERIMENTID IS NULL"), "course file");
    EXPECT_EQ(db.value("SELECT SAFETYAID FROM JX_EXPERIMENT"), "");
}

TEST_F(ImportTest, QuestionColumnsAndReferences)
{
    // The first query uses inner joins, so a reference that is null or points to a missing row
    // loses the whole result instead of one field.
    importWithYes(writeCourse(fullCourse()));
    // Level, year and order of A; NULL for level 0, year and order -1 of B;
    // header, content line and knowledge; the support scheme page.
    EXPECT_EQ(db.value("SELECT Q.QLEVEL || '|' || Q.QYEAR || '|' || Q.JX_ORDER || '|' || H.HEADERNAME || '|' || "
                       "L.CONTENTLINENAME || '|' || K.KNOWLEDGENAME || '|' || P.NAME FROM JX_QUESTION Q "
                       "JOIN JX_HEADER H ON H.HEADERID = Q.HEADERID "
                       "JOIN JX_CONTENTLINE L ON L.CONTENTLINEID = Q.CONTENTLINEID "
                       "JOIN JX_KNOWLEDGE K ON K.KNOWLEDGEID = Q.KNOWLEDGEID "
                       "JOIN JX_PAGE P ON P.PID = Q.SUPPORTSCHEME WHERE Q.QTYPE = 'A'"),
              "2|7|3|Общий|Линия|Знание|Схема движения");
    // B sets none of these fields, and their defaults in the file must become nulls, not zeros or
    // ids that lead nowhere.
    EXPECT_EQ(db.rows("SELECT QLEVEL, QYEAR, JX_ORDER, HEADERID, CONTENTLINEID, FORKANSWERNO, PARENTID, "
                      "SUPPORTSCHEME FROM JX_QUESTION WHERE QTYPE = 'B'"),
              QStringList{"<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>"});
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM JX_QUESTION C JOIN JX_QUESTION A ON A.QID = C.PARENTID AND "
                       "A.QID = C.FORKPARENTID WHERE C.QTYPE = 'C' AND A.QTYPE = 'A' AND C.FORKANSWERNO = 1"),
              "1");
    // Variants only for A, M and S; synonyms only for B.
    EXPECT_EQ(db.rows("SELECT Q.QTYPE, COUNT(*) FROM JX_ANSWER A JOIN JX_QUESTION Q ON Q.QID = A.QUESTIONID "
                      "GROUP BY Q.QTYPE ORDER BY 1"),
              (QStringList{"A|2", "M|3"}));
    // Ordered by id to show that the synonyms were inserted in the order of the file.
    EXPECT_EQ(db.rows("SELECT ANSWERSYNONYMNAME FROM JX_ANSWERSYNONYM ORDER BY ANSWERSYNONYMID"),
              (QStringList{"да", "ага"}));
    // Tests: the list skips a question the file lacks; groups keep their
    // orders; the time limit and the named scale and test set.
    EXPECT_EQ(db.rows("SELECT Q.NAME, T.JX_ORDER FROM JX_TESTQUESTION T JOIN JX_QUESTION Q ON Q.QID = T.QUESTIONID "
                      "ORDER BY T.JX_ORDER"),
              (QStringList{"Сумма|1", "Слово|2"}));
    EXPECT_EQ(db.rows("SELECT GROUPNAME, JX_ORDER FROM JX_GROUP ORDER BY JX_ORDER"),
              (QStringList{"Первая|1", "Вторая|2"}));
    // The scale is joined with LEFT JOIN because the first test has none; the test set needs no
    // such care, since a test without a named set falls into the course's default one, "Тесты по
    // курсу".
    EXPECT_EQ(db.rows("SELECT T.TNAME, T.MAXTIME, S.SCALENAME, TS.TESTSETNAME FROM TARNEL T "
                      "LEFT JOIN JX_SCALE S ON S.SCALEID = T.SCALEID JOIN JX_TESTSET TS ON TS.TESTSETID = T.TESTSETID "
                      "ORDER BY T.TNAME"),
              (QStringList{"Входной|<null>|<null>|Тесты по курсу", "Итоговый|12:00:00|Пятибалльная|Итоговые"}));
    // Lesson materials found by name, the fragment of the same file included.
    EXPECT_EQ(db.rows("SELECT NAME, LMTYPE, COALESCE(ZUNID, PAGEID, TFID, TERMID) IS NOT NULL FROM "
                      "JX_LESSONMATERIAL ORDER BY LMORDER"),
              (QStringList{"Элемент|0|1", "Страница|1|1", "Фрагмент|2|1", "Термин|3|1"}));
}

TEST_F(ImportTest, SecondImportReusesRowsAndReplacesChildren)
{
    const QString path = writeCourse(fullCourse());
    importWithYes(path);
    // Counts alone can't tell kept rows from rows deleted and inserted again, so the ids are
    // compared as well.
    const auto before = db.counts();
    const auto ids = [&](const QString& sql) { return db.rows(sql); };
    const QString answers = "SELECT ANSWERID FROM JX_ANSWER ORDER BY 1";
    const QString synonyms = "SELECT ANSWERSYNONYMID FROM JX_ANSWERSYNONYM ORDER BY 1";
    const QString termSynonyms = "SELECT TSID FROM JX_TERMSYNONYM ORDER BY 1";
    const QString materials = "SELECT LMID FROM JX_LESSONMATERIAL ORDER BY 1";
    const QString tfLinks = "SELECT TFZUNID FROM JX_TFZUN ORDER BY 1";
    const QString groups = "SELECT GID FROM JX_GROUP ORDER BY 1";
    const QString testQuestions = "SELECT TQID FROM JX_TESTQUESTION ORDER BY 1";
    const QString kept = "SELECT BID FROM BASEDICT UNION ALL SELECT QID FROM JX_QUESTION UNION ALL SELECT TID FROM "
                         "TARNEL UNION ALL SELECT EXPID FROM JX_EXPERIMENT ORDER BY 1";
    // These children are expected to be written anew, so their ids must differ after the second
    // import. Groups and test questions are children too, but they keep their ids and are checked
    // with the kept rows.
    const QStringList replaced = {answers, synonyms, termSynonyms, materials, tfLinks};
    QMap<QString, QStringList> first;
    // Has to run before the second import, as it records the ids that the later checks compare
    // with.
    for (const QString& sql : replaced + QStringList{groups, testQuestions, kept})
        first[sql] = ids(sql);

    importWithYes(path);

    // Works out to three experiment files after the second import: two before it and one more for
    // the experiment.
    auto after = before;
    after["JX_EXPERIMENTFILE"] += 1; // the experiment's file comes again; the course's file is replaced
    EXPECT_EQ(db.counts(), after);
    for (const QString& sql : replaced)
        EXPECT_NE(ids(sql), first[sql]) << sql.toStdString();
    for (const QString& sql : {groups, testQuestions, kept})
        EXPECT_EQ(ids(sql), first[sql]) << sql.toStdString();
    // The scale's marks must not pile up: the same three rows are expected, not six.
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM MARKPERCENTS"), "3");
}

// ---------------------------------------------------------------------------
// The edge cases, one fresh database each

namespace {

// One row of the table run by ImportEdgeCases. The functions are called in the order before,
// course, answers, check, with the import between the last two.
struct EdgeCase
{
    const char* name;
    // May be left empty, for a case that starts from a database without courses.
    std::function<void(PellumDatabase&)> before; // state before the import
    std::function<ExtBuilder()> course;
    // Scripts the boxes in the order they must appear. A box left unshown fails the case too, so
    // the script also proves how far the import went.
    std::function<void(ScriptedPrompts&)> answers;
    // False means the import must end with os::EAbort; another exception type fails the case.
    bool succeeds;
    // Runs after the importing connection is closed, so it judges what was really left in the
    // database.
    std::function<void(PellumDatabase&, const ScriptedPrompts&)> check;
};

// The smallest course that still brings up the confirmation; a file with no element at all asks
// nothing.
ExtBuilder oneZun(const QString& course = Course, const QString& topic = QStringLiteral("Раздел"))
{
    ExtBuilder b;
    b.addZun(1, course, topic, "Элемент");
    return b;
}

// Has the signature of EdgeCase::answers, so cases with no other box can name it directly.
void yes(ScriptedPrompts& p)
{
    p.answerMessage(ModalResult::Yes, ConfirmMark);
}

// A course imported before the file under test, through the same writers.
void importFirst(PellumDatabase& db, const ExtBuilder& course)
{
    // Uses its own TdmStat, which is gone on return, before the table opens the one for the file
    // under test. Its file name differs from the "course.dat" written later.
    TdmStat dm;
    dm.dbStat.setDatabaseName(db.path());
    dm.dbStat.connect();
    const QString path = db.filePath("first.dat");
    course.writeFile(path);
    importWithYes(path);
}

// Just a part of the message, as the full text also contains the file's path.
const QString WrongFormat = QStringLiteral("имеет неверный формат");

std::vector<EdgeCase> edgeCases()
{
    std::vector<EdgeCase> cases;
    // Both names start with the same 50 letters and differ after them, so once cut they must meet
    // in one course that holds both elements.
    cases.push_back({"LongCourseNameIsCutTo50", {}, [] {
                         ExtBuilder b = oneZun(QString(60, u'К'));
                         b.addZun(2, QString(50, u'К') + "другой хвост", "Раздел", "Второй");
                         return b;
                     },
                     yes, true, [](PellumDatabase& db, const ScriptedPrompts&) {
                         EXPECT_EQ(db.rows("SELECT BNAME FROM BASEDICT"), QStringList{QString(50, u'К')});
                         EXPECT_EQ(db.count("ZUNDICT"), 2);
                     }});
    // A damaged length field reads as a blank name: the file is refused
    // before the question would offer a course named ".".
    cases.push_back({"BlankCourseNameIsRefusedAsDamaged", {}, [] { return oneZun(QString()); },
                     [](ScriptedPrompts& p) { p.answerMessage(ModalResult::OK, WrongFormat); }, false,
                     [](PellumDatabase& db, const ScriptedPrompts& p) {
                         // One box means that the error came instead of the confirmation, not
                         // after it.
                         EXPECT_EQ(p.shown().size(), 1);
                         EXPECT_EQ(db.count("BASEDICT"), 0);
                     }});
    cases.push_back({"NewTopicUnderPositiveCourseIsRefused",
                     [](PellumDatabase& db) {
                         // The positive id makes this a course that can't be edited; courses made
                         // by the import get negative ids. It has a topic, but not the one the
                         // file asks for, and the refusal comes before any confirmation.
                         db.exec("INSERT INTO BASEDICT (BID, BNAME) VALUES (5, 'Физика')");
                         db.exec("INSERT INTO TOPICDICT (TID, TBASEID, TNAME) VALUES (6, 5, 'Есть')");
                     },
                     [] { return oneZun(Course, "Новый"); },
                     [](ScriptedPrompts& p) {
                         p.answerMessage(ModalResult::OK, "Нельзя расширять структуру (раздел)\rнередактируемых курсов.");
                     },
                     false, [](PellumDatabase& db, const ScriptedPrompts&) {
                         EXPECT_EQ(db.count("TOPICDICT"), 1);
                         EXPECT_EQ(db.count("ZUNDICT"), 0);
                     }});
    // Level -2 marks a question that refers to one already in the database. It is found by its
    // name, its text in the file is ignored, so "Было" stays, and the test of the file is linked
    // to the existing row.
    cases.push_back({"ReferenceQuestionFound", [](PellumDatabase& db) {
                         ExtBuilder b = oneZun();
                         b.addQuestion(1, "A", 1, "Старое", "Было");
                         importFirst(db, b);
                     },
                     [] {
                         ExtBuilder b = oneZun();
                         b.addQuestion(1, "A", 1, "Старое", "Стало").level = -2;
                         ExtBuilder::setQuestions(b.addTest(1, Course, "Тест"), {1});
                         return b;
                     },
                     yes, true, [](PellumDatabase& db, const ScriptedPrompts&) {
                         EXPECT_EQ(db.value("SELECT QUESTION FROM JX_QUESTION"), ExtBuilder::richText("Было"));
                         EXPECT_EQ(db.count("JX_TESTQUESTION"), 1);
                     }});
    // The same level -2 without a matching question. The failure comes after the Yes, so the empty
    // BASEDICT shows that the course written earlier in the run was rolled back.
    cases.push_back({"ReferenceQuestionMissing", {}, [] {
                         ExtBuilder b = oneZun();
                         b.addQuestion(1, "A", 1, "Нет такого", "Текст").level = -2;
                         return b;
                     },
                     [](ScriptedPrompts& p) {
                         yes(p);
                         p.answerMessage(ModalResult::OK, "Нет такого.\rЗадание не найдено.\r\rДля импорта задания "
                                                          "должен существовать курс\r\"Физика\".");
                     },
                     false, [](PellumDatabase& db, const ScriptedPrompts&) { EXPECT_EQ(db.count("BASEDICT"), 0); }});
    // An update treats missing fields differently: with no picture in the file the old one stays,
    // while a missing hint empties the old hint. The expected row therefore ends with a bar and
    // nothing after it.
    cases.push_back({"UpdatedQuestionKeepsItsPicture", [](PellumDatabase& db) {
                         ExtBuilder b = oneZun();
                         auto& q = b.addQuestion(1, "A", 1, "Задание", "Было");
                         q.picture = "BM old";
                         q.hint = ExtBuilder::richText("Старая подсказка");
                         importFirst(db, b);
                     },
                     [] {
                         ExtBuilder b = oneZun();
                         b.addQuestion(1, "A", 1, "Задание", "Стало");
                         return b;
                     },
                     yes, true, [](PellumDatabase& db, const ScriptedPrompts&) {
                         EXPECT_EQ(db.rows("SELECT PICTURE, QUESTION, HINT FROM JX_QUESTION"),
                                   QStringList{"BM old|" + QString::fromLatin1(ExtBuilder::richText("Стало")) + "|"});
                     }});
    // Each element names the other as its parent. The link that would close the circle is left
    // out, so one of the two remains, and the box about it comes before the confirmation.
    cases.push_back({"CycleIsShownAndImportGoesOn", {}, [] {
                         ExtBuilder b;
                         b.addZun(1, Course, "Раздел", "Первый").parents = {2};
                         b.addZun(2, Course, "Раздел", "Второй").parents = {1};
                         return b;
                     },
                     [](ScriptedPrompts& p) {
                         p.answerMessage(ModalResult::OK, "Образование цикла (");
                         yes(p);
                     },
                     true, [](PellumDatabase& db, const ScriptedPrompts&) {
                         EXPECT_EQ(db.count("JX_ZUNLINK"), 1);
                         EXPECT_EQ(db.count("ZUNDICT"), 2);
                     }});
    // A scale is found by its name across courses. Importing "Физика" replaces the marks 5 and 4
    // of "Общая" with the single mark 2, and the test of "Химия" now uses that scale as well.
    cases.push_back({"SharedScaleIsReplaced", [](PellumDatabase& db) {
                         ExtBuilder b = oneZun("Химия");
                         ExtBuilder::setScale(b.addTest(1, "Химия", "Тест"), "Общая", {{5, 90}, {4, 80}});
                         importFirst(db, b);
                     },
                     [] {
                         ExtBuilder b = oneZun();
                         ExtBuilder::setScale(b.addTest(1, Course, "Тест"), "Общая", {{2, 10}});
                         return b;
                     },
                     yes, true, [](PellumDatabase& db, const ScriptedPrompts&) {
                         EXPECT_EQ(db.count("JX_SCALE"), 1);
                         EXPECT_EQ(db.rows("SELECT MARK, PERCENT FROM MARKPERCENTS"), QStringList{"2|10"});
                         EXPECT_EQ(db.value("SELECT COUNT(DISTINCT SCALEID) FROM TARNEL"), "1");
                     }});
    // The course is imported beforehand, so the test has one to belong to. With no elements in the
    // file no box may appear, and the empty script together with the check on shown() demands
    // that.
    cases.push_back({"FileWithoutUnitsAsksNothing", [](PellumDatabase& db) { importFirst(db, oneZun()); },
                     [] {
                         ExtBuilder b;
                         ExtBuilder::setQuestions(b.addTest(1, Course, "Тест"), {});
                         return b;
                     },
                     [](ScriptedPrompts&) {}, true,
                     [](PellumDatabase& db, const ScriptedPrompts& p) {
                         EXPECT_TRUE(p.shown().isEmpty());
                         EXPECT_EQ(db.count("TARNEL"), 1);
                     }});
    // Both elements are stored because their names differ, but the id 1 in the question has to
    // lead to the one that came first in the file.
    cases.push_back({"DuplicateUnitIdKeepsTheFirst", {}, [] {
                         ExtBuilder b = oneZun();
                         b.addZun(1, Course, "Раздел", "Двойник");
                         b.addQuestion(1, "B", 1, "Задание", "Текст");
                         return b;
                     },
                     yes, true, [](PellumDatabase& db, const ScriptedPrompts&) {
                         EXPECT_EQ(db.count("ZUNDICT"), 2);
                         EXPECT_EQ(db.value("SELECT Z.ZNAME FROM JX_QUESTION Q JOIN ZUNDICT Z ON Z.ZID = Q.ZUNID"),
                                   "Элемент");
                     }});
    // The question asks for page key 4 and the file has just key 5. Unlike an unknown question in
    // a test's list, this isn't skipped: the file fails after the confirmation and nothing stays.
    cases.push_back({"MissingPageKeyFailsTheFile", {}, [] {
                         ExtBuilder b = oneZun();
                         b.addQuestion(1, "B", 1, "Задание", "Текст").pageKey = 4;
                         b.addPage(Course, "Схемы", "Схема", 5, "Схема");
                         return b;
                     },
                     [](ScriptedPrompts& p) {
                         yes(p);
                         p.answerMessage(ModalResult::OK, WrongFormat);
                     },
                     false, [](PellumDatabase& db, const ScriptedPrompts&) { EXPECT_EQ(db.count("BASEDICT"), 0); }});
    // No header 77 exists, and here the user decides. The answer No gives up the whole import, not
    // just this question.
    cases.push_back({"MissingHeaderAnsweredNoAborts", {}, [] {
                         ExtBuilder b = oneZun();
                         b.addQuestion(1, "B", 1, "Задание", "Текст").headerId = 77;
                         return b;
                     },
                     [](ScriptedPrompts& p) {
                         yes(p);
                         p.answerMessage(ModalResult::No, "Заголовок для задания не найден.");
                     },
                     false, [](PellumDatabase& db, const ScriptedPrompts&) { EXPECT_EQ(db.count("BASEDICT"), 0); }});
    // The name is 101 letters long, so it is the database that refuses it, not the reader. By then
    // the course and the question are written, and both must be gone afterwards; the user sees the
    // ordinary message about a wrong format.
    cases.push_back({"DatabaseErrorInATestRollsBackEverything", {}, [] {
                         ExtBuilder b = oneZun();
                         b.addQuestion(1, "B", 1, "Задание", "Текст");
                         b.addTest(1, Course, QString(101, u'Т')); // longer than the column
                         return b;
                     },
                     [](ScriptedPrompts& p) {
                         yes(p);
                         p.answerMessage(ModalResult::OK, "Файл \"");
                     },
                     false, [](PellumDatabase& db, const ScriptedPrompts& p) {
                         EXPECT_EQ(db.count("JX_QUESTION"), 0);
                         EXPECT_EQ(db.count("BASEDICT"), 0);
                         EXPECT_TRUE(p.messageTexts().last().endsWith("\"\rимеет неверный формат."));
                     }});
    // The order text is refused before the confirmation. The check goes through all the import
    // tables, not only the elements, to show that nothing was written on the way.
    cases.push_back({"OrderTextWithSqlFailsAndWritesNothing", {}, [] {
                         ExtBuilder b;
                         b.addZun(1, Course, "Раздел", "Элемент", "1 or 1=1");
                         return b;
                     },
                     [](ScriptedPrompts& p) { p.answerMessage(ModalResult::OK, WrongFormat); }, false,
                     [](PellumDatabase& db, const ScriptedPrompts&) {
                         for (const QString& table : ImportTables())
                             EXPECT_EQ(db.count(table), 0) << table.toStdString();
                     }});
    // Uses the full course, so that whatever the import may have written by the time it asks has
    // to be undone on a No.
    cases.push_back({"NoToTheConfirmationLeavesNothing", {}, [] { return fullCourse(); },
                     [](ScriptedPrompts& p) { p.answerMessage(ModalResult::No, ConfirmMark); }, false,
                     [](PellumDatabase& db, const ScriptedPrompts&) {
                         for (const QString& table : ImportTables())
                             EXPECT_EQ(db.count(table), 0) << table.toStdString();
                     }});
    // The version is changed after the course is built and lies one above the highest supported,
    // 23. The message must name both the version found and the supported range.
    cases.push_back({"UnsupportedVersion", {}, [] {
                         ExtBuilder b = oneZun();
                         b.version = 24;
                         return b;
                     },
                     [](ScriptedPrompts& p) {
                         p.answerMessage(ModalResult::OK, "Версия файла (24) не поддерживается.\rПоддерживамые "
                                                          "версии: от 3 до 23.");
                     },
                     false, [](PellumDatabase&, const ScriptedPrompts&) {}});
    return cases;
}

} // namespace

// Gives each edge case a database of its own, so the cases don't depend on their order.
// SCOPED_TRACE adds the case name to a failure, which would otherwise point only to shared lines.
TEST(ImportEdgeCases, Table)
{
    for (const EdgeCase& c : edgeCases()) {
        SCOPED_TRACE(c.name);
        PellumDatabase db;
        // An empty std::function throws when called, so cases without a starting state have to be
        // skipped here.
        if (c.before)
            c.before(db);
        TdmStat dm;
        dm.dbStat.setDatabaseName(db.path());
        RegisterZipBlobFilter(dm.dbStat, 0);
        dm.dbStat.connect();
        const QString path = db.filePath("course.dat");
        c.course().writeFile(path);
        ScriptedPrompts prompts;
        // The script must be complete before the import starts, since the boxes are answered while
        // ImportCourseFile runs.
        c.answers(prompts);
        if (c.succeeds)
            EXPECT_NO_THROW(ImportCourseFile(path));
        else
            EXPECT_THROW(ImportCourseFile(path), os::EAbort);
        // Catches a box that was expected but never appeared, which neither the outcome nor the
        // tables need show.
        EXPECT_TRUE(prompts.allAnswered());
        dm.dbStat.disconnect();
        c.check(db, prompts);
    }
}

// A pipe no one writes and a link to a device without end, named as a
// course: refused by what they are, at once, before anything is written.
TEST(ImportEdgeCases, WhatIsNoFileIsRefusedByWhatItIs)
{
    // Opening a pipe for reading normally waits for a writer, and reading a device without end
    // never finishes, so an import that didn't look at the kind of file first would hang here
    // instead of failing.
    PellumDatabase db;
    TdmStat dm;
    dm.dbStat.setDatabaseName(db.path());
    RegisterZipBlobFilter(dm.dbStat, 0);
    dm.dbStat.connect();
    const QString pipe = db.filePath("pipe.dat");
    ASSERT_TRUE(testsupport::makeFifo(pipe));
    const QString zero = db.filePath("zero.dat");
    ASSERT_TRUE(testsupport::makeZeroLink(zero));
    for (const auto& [path, what] : {std::pair{pipe, "именованный канал"}, std::pair{zero, "устройство"}}) {
        // No answers are scripted: the refusal reaches the caller as EFOpenError, without a
        // message box and without the EAbort used for damaged files.
        ScriptedPrompts prompts;
        try {
            ImportCourseFile(path);
            // Reached only when no exception came, which would otherwise pass unnoticed, as the
            // checks are in the handler.
            ADD_FAILURE() << "imported";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Файл «%1» не похож на файл курса: это не файл, а %2.")
                                       .arg(path, QString::fromUtf8(what)));
        }
    }
    dm.dbStat.disconnect();
}

// ---------------------------------------------------------------------------
// Mended faults and all or nothing

TEST_F(ImportTest, TestWhoseKindChangedTakesTheFilesQuestionsAndKeepsResults)
{
    // The first version of the test is of the plain kind, with questions 1 and 2 in a list.
    ExtBuilder b = oneZun();
    b.addQuestion(1, "B", 1, "Первое", "Текст");
    b.addQuestion(2, "B", 1, "Второе", "Текст");
    ExtBuilder::setQuestions(b.addTest(1, Course, "Контрольная"), {1, 2});
    importWithYes(writeCourse(b, "v1.dat"));
    // Rows a finished test run would leave. The TESTS row copies its name and course from TARNEL,
    // so the result belongs to the test that the second import is about to change.
    db.exec("INSERT INTO FORMDICT (FORMCODE, FORMNAME) VALUES (1, '5А')");
    db.exec("INSERT INTO SCBOYDIC (SCBOYCODE, FORM, FIRSTNAME) VALUES (1, 1, 'Иванов')");
    db.exec("INSERT INTO TESTS (TID, TNAME, TBASEID) SELECT 900, TNAME, BASEID FROM TARNEL");
    db.exec("INSERT INTO TESTINFO (TIID, TIUSERID, TITESTID, TIQALL, TIQRIGHT) VALUES (901, 1, 900, 2, 1)");

    // Clears the tests alone; the element and both questions stay in the builder, so the second
    // file differs from the first just in its test.
    b.data.tests.Clear();
    auto& grouped = b.addTest(1, Course, "Контрольная", 1);
    ExtBuilder::addGroup(grouped, "Группа", 1, {2});
    importWithYes(writeCourse(b, "v2.dat"));

    EXPECT_EQ(db.rows("SELECT TTYPE FROM TARNEL"), QStringList{"1"});
    // The old list has to go when the kind changes, or the test would hold questions from both
    // kinds at once.
    EXPECT_EQ(db.count("JX_TESTQUESTION"), 0);
    EXPECT_EQ(db.rows("SELECT G.GROUPNAME, Q.NAME FROM JX_GROUP G JOIN JX_GROUPQUESTION GQ ON GQ.GROUPID = G.GID "
                      "JOIN JX_QUESTION Q ON Q.QID = GQ.QUESTIONID"),
              QStringList{"Группа|Второе"});
    // The join fails if either the result or the test row it points to was deleted, so 1 proves
    // that both survived.
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM TESTINFO T JOIN TESTS S ON S.TID = T.TITESTID"), "1");
}

TEST_F(ImportTest, EveryCutOfTheFileFailsAndLeavesNothing)
{
    const QByteArray bytes = fullCourse().build();
    const QString path = db.filePath("cut.dat");
    AnswerAll answers;
    // Cuts at 97, 194, 291 bytes and so on, always short of the full size, so that the end falls
    // inside many different records. The step keeps the number of imports bearable.
    for (qsizetype cut = 97; cut < bytes.size(); cut += 97) {
        SCOPED_TRACE(cut);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes.left(cut));
        f.close();
        // Otherwise the last text of an earlier cut could stand in for a box missing in this one.
        answers.texts.clear();
        EXPECT_THROW(ImportCourseFile(path), os::EAbort);
        ASSERT_FALSE(answers.texts.isEmpty());
        // The last box is compared, as a cut far into the file may bring up the confirmation or
        // other boxes first. AnswerAll fits here because their number isn't fixed.
        EXPECT_EQ(answers.texts.last(), WrongFormatText.arg(path));
        // ASSERT ends the test at the first leftover row, since later cuts would run on a database
        // that is no longer empty.
        for (const QString& table : ImportTables())
            ASSERT_EQ(db.count(table), 0) << table.toStdString();
    }
}

// A row another user's program holds, an element of the course or a link
// between two elements: the import waits for it as a user's write would,
// the wait dialog saying so, and past that rolls the whole file back (the
// element written before it too) and says why in words, never that the file
// is damaged and never leaving the link out in silence. Let go during the
// wait, the import goes through.
TEST_F(ImportTest, HeldRowsRollTheFileBackAndSayWhy)
{
    // Sets a short wait for the test and puts the default back in its destructor, even when the
    // test leaves early, so that later tests keep the usual timeout.
    struct ShortLockTimeout
    {
        ShortLockTimeout() { fb::setDefaultLockTimeoutSeconds(1); }
        ~ShortLockTimeout() { fb::setDefaultLockTimeoutSeconds(fb::DefaultLockTimeoutSeconds); }
    } shortLockTimeout;
    // Fills the database first, so the second import meets existing rows that another connection
    // can hold.
    importWithYes(writeCourse(fullCourse(), QStringLiteral("first.dat")));
    const QString first = db.value("SELECT ZID FROM ZUNDICT WHERE ZNAME = 'Скорость'");
    const QString second = db.value("SELECT ZID FROM ZUNDICT WHERE ZNAME = 'Ускорение'");
    const QString last = db.value("SELECT ZID FROM ZUNDICT WHERE ZNAME = 'Итог'");
    // The link of "Ускорение" under "Скорость" is made again by the import.
    db.exec(QStringLiteral("DELETE FROM JX_ZUNLINK WHERE ZUNID = %1 AND PARENTID = %2").arg(second, first));
    // Counted after the link is removed: two of the three links are left, and an import that goes
    // through brings back the third.
    const int links = db.count("JX_ZUNLINK");
    const QString path = writeCourse(fullCourse(), QStringLiteral("again.dat"));

    // A second connection plays the other user. The lock has to come from a transaction outside
    // the import, as its own writes would not block it.
    fb::ConnectParams params;
    params.databaseName = db.path();
    fb::Database other(params);
    other.connect();
    // The update sets ISSUM to itself, which changes no value but holds the row until the
    // transaction ends. The insert holds the same pair of elements that the import wants to link.
    // The case that lets go stands last because its import commits the link, which the others need
    // to be missing.
    const struct
    {
        const char* what;
        QString hold;
        bool letGo;
    } cases[] = {
        {"the last element", QStringLiteral("UPDATE ZUNDICT SET ISSUM = ISSUM WHERE ZID = %1").arg(last), false},
        {"a link", QStringLiteral("INSERT INTO JX_ZUNLINK (RECID, ZUNID, PARENTID) VALUES (-999999, %1, %2)").arg(second, first),
         false},
        {"a link let go", QStringLiteral("INSERT INTO JX_ZUNLINK (RECID, ZUNID, PARENTID) VALUES (-999999, %1, %2)").arg(second, first),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Let go, the row is tried again after the first try's wait.
        const int seconds = c.letGo ? 3 : 1;
        // Goes in before the import, and the same number is expected later in both the message box
        // and the wait dialog.
        fb::setDefaultLockTimeoutSeconds(seconds);
        // The file has the first element as no sum: written before the held
        // row, and rolled back with it.
        db.exec(QStringLiteral("UPDATE ZUNDICT SET ISSUM = 1 WHERE ZID = %1").arg(first));
        // Started after the update above, and new in each pass. It stays uncommitted during the
        // import, which is what makes the import wait.
        fb::Transaction holder(other);
        holder.start();
        holder.execute(c.hold);
        // What the wait dialog says while the import waits.
        QString waitText;
        // The import runs in this same thread, so the timer can fire only while the import handles
        // events during its wait. A tick that arrives also shows that the window stays alive.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (TWaitDialogForm* dialog = WaitDialogForm(); dialog && waitText.isEmpty()
                && dialog->Label1->text().startsWith(QStringLiteral("Данные курса сейчас изменяет"))) {
                // Filled once; the test for an empty text above keeps later ticks from rolling the
                // holder back a second time.
                waitText = dialog->Label1->text();
                // Frees the row in the middle of the wait, so the next try of the import can
                // succeed.
                if (c.letGo)
                    holder.rollback();
            }
        });
        // 20 milliseconds is short against even the one-second wait, so the dialog is seen while
        // it is up.
        watch.start(20);
        ScriptedPrompts prompts;
        if (c.letGo) {
            prompts.answerMessage(ModalResult::Yes, ConfirmMark);
            EXPECT_NO_THROW(ImportCourseFile(path));
            // One more link than before, and below it ISSUM back at the file's 0: both writes were
            // committed together.
            EXPECT_EQ(db.count("JX_ZUNLINK"), links + 1);
            EXPECT_EQ(db.value(QStringLiteral("SELECT ISSUM FROM ZUNDICT WHERE ZID = %1").arg(first)), QStringLiteral("0"));
        } else {
            // No Yes is scripted, since the elements and links are written before the confirmation
            // is asked, and a held row stops the import there.
            prompts.answerMessage(ModalResult::OK, QStringLiteral("не импортирован"));
            EXPECT_THROW(ImportCourseFile(path), os::EAbort);
            EXPECT_EQ(prompts.messageTexts(), QStringList{HeldRowText.arg(path).arg(seconds)});
            // Ends the other user's hold before the tables are checked and the next case begins.
            holder.rollback();
            // The link must not appear, and ISSUM below must still be the 1 set before the import,
            // although the import had already written 0 to it.
            EXPECT_EQ(db.count("JX_ZUNLINK"), links);
            EXPECT_EQ(db.value(QStringLiteral("SELECT ISSUM FROM ZUNDICT WHERE ZID = %1").arg(first)), QStringLiteral("1"));
        }
        watch.stop();
        // Checked in all three cases; an empty text here means that the dialog never said what it
        // was waiting for.
        EXPECT_EQ(waitText, HeldWaitText.arg(seconds));
    }
}

TEST_F(ImportTest, UnopenableFileReportsItsOwnFailure)
{
    // Empty script on purpose: a file that can't be opened is reported by the exception alone.
    ScriptedPrompts prompts;
    const QString path = db.filePath("missing.dat");
    try {
        ImportCourseFile(path);
        ADD_FAILURE() << "no failure";
    } catch (const EFOpenError& e) {
        EXPECT_TRUE(e.message().contains(path));
        // A missing file must not be called damaged, so the wording used for broken files may not
        // occur.
        EXPECT_FALSE(e.message().contains("неверный формат"));
    }
    EXPECT_TRUE(prompts.shown().isEmpty());
}

TEST_F(ImportTest, KilledImportLeavesTheDatabaseAsItWas)
{
    // The child process runs this test again from its start: it takes the
    // parent's database and file from the environment.
    if (qEnvironmentVariableIsEmpty("IMPORT_KILL_DB")) {
        // Set by the parent alone. The child inherits both variables, finds them filled and so
        // keeps the parent's paths, not those of the new database its own fixture makes.
        qputenv("IMPORT_KILL_DB", db.path().toLocal8Bit());
        qputenv("IMPORT_KILL_FILE", writeCourse(fullCourse()).toLocal8Bit());
    }
    // The parent lets go of the database before the child opens it; the fixture's connection isn't
    // needed again.
    dm.dbStat.disconnect();
    // In this style the child starts the program afresh instead of continuing from a fork, so it
    // doesn't inherit open connections or threads in a half-copied state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child has to die by SIGKILL. If the import finished first, exit(0) would end it normally
    // and the check would fail, so a kill that never came can't pass as success.
    EXPECT_EXIT(
        {
            KillAfterConfirm killer;
            dm.dbStat.setDatabaseName(qEnvironmentVariable("IMPORT_KILL_DB"));
            dm.dbStat.connect();
            ImportCourseFile(qEnvironmentVariable("IMPORT_KILL_FILE"));
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    // Removed so that a repeated run in the same process makes its own file and doesn't take
    // itself for the child.
    qunsetenv("IMPORT_KILL_DB");
    qunsetenv("IMPORT_KILL_FILE");
    // Read by the parent after the child's death. The tables were empty before the import, so a
    // single row would mean that part of the work had been committed early.
    for (const QString& table : ImportTables())
        EXPECT_EQ(db.count(table), 0) << table.toStdString();
}
