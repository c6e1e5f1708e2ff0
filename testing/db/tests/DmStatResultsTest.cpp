// Result rows of attempts (first, later and training attempts, unknown
// elements, the caller's transaction), the pupil's element results, and the
// testing SQL helpers, on databases at the last structure version.

#include "testing/fixture/DmStatFixture.h"

#include "testing/db/TestSqlHelpers.h"
#include "testing/db/mRTF.h"

#include "platform/fb/Transaction.h"

using os::ModalResult;

namespace dmtest {
namespace {

// A course of negative id (as imports give them) with three learning
// elements, a test of it, a class and two pupils.
const char* const kCourse[] = {
    "INSERT INTO BaseDict (BID, BName, BCode) VALUES (-1, 'Алгебра', 'ALG')",
    "INSERT INTO TopicDict (TID, TBaseID, TName) VALUES (-10, -1, 'Уравнения')",
    "INSERT INTO ZunDict (ZID, ZTopicID, ZName, ZOrder) VALUES (-20, -10, 'Линейные', 1)",
    "INSERT INTO ZunDict (ZID, ZTopicID, ZName, ZOrder) VALUES (-21, -10, 'Квадратные', 2)",
    "INSERT INTO ZunDict (ZID, ZTopicID, ZName, ZOrder) VALUES (-22, -10, 'Системы', 3)",
    "INSERT INTO Tarnel (TID, BaseID, TName) VALUES (-30, -1, 'Контрольная')",
    "INSERT INTO FormDict (FormCode, FormName, FormNum) VALUES (1, '5А', 5)",
    "INSERT INTO ScBoyDic (ScBoyCode, Form, FirstName, Name) VALUES (10, 1, 'Иванов', 'Иван')",
    "INSERT INTO ScBoyDic (ScBoyCode, Form, FirstName, Name) VALUES (11, 1, 'Петров', 'Пётр')",
};

// Names the element by course code and order number. ZunID stays unset here; saving looks it up
// and writes it back into the record, so order 1 of ALG becomes -20.
TZunResultRec zun(int order, int percent, QDate date = {})
{
    TZunResultRec r;
    r.CourseCode = QStringLiteral("ALG");
    r.ZunOrder = order;
    r.Percent = percent;
    r.Date = date;
    return r;
}

// The module saves over its own connection while the readers below use a separate attachment, so
// what they return has been committed.
class DmStatResults : public DmStatTest
{
protected:
    DmStatResults()
    {
        // Runs before the module connects, one commit per statement, with the course ahead of its
        // topic and the topic ahead of its elements.
        for (const char* sql : kCourse)
            db.exec(QString::fromUtf8(sql));
    }

    // The course code is in lower case while BaseDict holds ALG, so attempts made here are stored
    // only if the course lookup ignores letter case.
    TTestResultRec attempt(const QString& name, int right, TZunResultList zuns) const
    {
        TTestResultRec t;
        t.CourseCode = QStringLiteral("alg");
        t.TestName = name;
        t.TestFileName = QStringLiteral("30");
        t.TestDate = QDateTime(QDate(2024, 3, 5), QTime(10, 15));
        // The half second does not survive: the stored time reads back as 00:12:30.
        t.ExecTime = QTime(0, 12, 30, 500);
        t.QuestionCount = 5;
        t.RightCount = right;
        t.ZunResults = std::move(zuns);
        return t;
    }

    // The inner join leaves out an attempt whose Tests row is missing, so a row here vouches for
    // both tables.
    QStringList attempts() const
    {
        return db.rows(QStringLiteral("SELECT T.TName, T.TFileName, T.TBaseID, I.TIUserID, I.TIDate, I.TIExecTime, I.TIQAll, "
                                      "I.TIQRight FROM TestInfo I JOIN Tests T ON T.TID = I.TITestID ORDER BY I.TIUserID"));
    }
    // Sorted by the numeric ids, so for one pupil element -21 comes before -20.
    QStringList testResults() const
    {
        return db.rows(QStringLiteral("SELECT I.TIUserID, R.TRZunID, R.TRPercent FROM TestResult R "
                                      "JOIN TestInfo I ON I.TIID = R.TRTestInfoID ORDER BY 1, 2, 3"));
    }
    QStringList zunResults() const
    {
        return db.rows(QStringLiteral("SELECT ZRZunID, ZRPercent, ZRDate FROM ZunResult WHERE ZRUserID = 10 ORDER BY ZRZunID"));
    }
};

} // namespace

// The steps build on each other: the row stored first is kept, then overwritten, and its ids are
// compared throughout. Reordering them changes the expected values.
TEST_F(DmStatResults, FirstLaterAndTrainingAttempts)
{
    connect();
    const QString longName = QStringLiteral("Контрольная ").repeated(10); // 120 characters
    TTestResultList tests{attempt(longName, 3, {zun(1, 60), zun(1, 80), zun(2, 100)})};
    tests[0].TestFileName = QStringLiteral("12345678901234");
    dm.SaveTestResult(10, &tests, false);

    // Saving reports back through the list it was given: the id of the test's row in TestsID and
    // the element ids in ZunID.
    const int testsID = tests[0].TestsID;
    EXPECT_GT(testsID, 0);
    EXPECT_EQ(tests[0].ZunResults[0].ZunID, -20);
    EXPECT_EQ(tests[0].ZunResults[2].ZunID, -21);
    // The name is cut to 100 characters and the file name from 14 to 12. The name repeats a piece
    // of 12 characters, and 100 = 8 * 12 + 4, so the cut falls inside a word and leaves no blank
    // at the end.
    const QString stored = longName.left(100) + QStringLiteral("|123456789012|-1|10|05.03.2024|00:12:30|5|");
    EXPECT_EQ(attempts(), QStringList{stored + u'3'});
    // Two records of one element give two rows.
    EXPECT_EQ(testResults(), (QStringList{QStringLiteral("10|-21|100"), QStringLiteral("10|-20|60"), QStringLiteral("10|-20|80")}));

    // A later control attempt keeps the first one.
    const QString tiid = db.value(QStringLiteral("SELECT TIID FROM TestInfo"));
    tests = {attempt(longName, 5, {zun(1, 10)})};
    dm.SaveTestResult(10, &tests, false);
    // TestsID tells what became of an attempt: a positive id when it was stored, -2 when the pupil
    // already has a control attempt, and -1, further down, when the course is unknown.
    EXPECT_EQ(tests[0].TestsID, -2);
    EXPECT_EQ(attempts(), QStringList{stored + u'3'});
    EXPECT_EQ(testResults().size(), 3);

    // A training attempt overwrites it in place; the cut name finds the same test.
    tests = {attempt(longName, 5, {zun(1, 10)})};
    dm.SaveTestResult(10, &tests, true);
    EXPECT_EQ(tests[0].TestsID, testsID);
    EXPECT_EQ(attempts(), QStringList{stored + u'5'});
    // The same TIID as before shows that the row was updated, not deleted and inserted anew.
    EXPECT_EQ(db.value(QStringLiteral("SELECT TIID FROM TestInfo")), tiid);
    // The element rows are replaced as a whole: the three of the first attempt give way to the
    // single new one, including the row of element -21, which the new attempt does not mention.
    EXPECT_EQ(testResults(), QStringList{QStringLiteral("10|-20|10")});
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM Tests")), QStringLiteral("1"));

    // Another pupil's first attempt at the same test; an unknown course stores nothing.
    tests = {attempt(longName, 4, {}), attempt(QStringLiteral("Другой"), 1, {zun(1, 50)})};
    tests[1].CourseCode = QStringLiteral("GEO");
    dm.SaveTestResult(11, &tests, false);
    EXPECT_EQ(tests[0].TestsID, testsID);
    EXPECT_EQ(tests[1].TestsID, -1);
    // One row for pupil 10 and one for pupil 11. The attempt with the unknown course did not keep
    // its neighbour in the same call from being stored.
    EXPECT_EQ(attempts().size(), 2);
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM Tests")), QStringLiteral("1"));
    dm.SaveTestResult(11, nullptr, false); // nothing to store
}

// Order 9 is not in the course. Ignore drops that one element and stores the rest of the attempt;
// Abort gives up the entire call.
TEST_F(DmStatResults, UnknownElementIsIgnoredOrDiscardsTheAttempt)
{
    connect();
    TTestResultList tests{attempt(QStringLiteral("Контрольная"), 3, {zun(9, 40), zun(1, 60)})};
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::Ignore, QStringLiteral("Учебный элемент не найден: 9\rПМК: ALG"));
        dm.SaveTestResult(10, &tests, false);
        // There is no plain OK: the user has to choose between losing the element and losing the
        // attempt.
        EXPECT_EQ(prompts.shown().value(0).message.buttons, os::Button::Abort | os::Button::Ignore);
    }
    EXPECT_EQ(testResults(), QStringList{QStringLiteral("10|-20|60")});

    // Abort, asked before anything is written, leaves nothing of the call.
    tests = {attempt(QStringLiteral("Новая"), 3, {zun(1, 60), zun(9, 40)})};
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::Abort, QStringLiteral("Учебный элемент не найден: 9"));
        // The known element comes before the unknown one, so a save that wrote as it went would
        // already have added the new test by the time the box appears. The counts below show that
        // it did not.
        EXPECT_THROW(dm.SaveTestResult(11, &tests, false), os::EAbort);
    }
    EXPECT_EQ(attempts().size(), 1);
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM Tests WHERE TName = 'Новая'")), QStringLiteral("0"));
}

// With a transaction passed in, saving neither commits nor rolls back, so attempt, element results
// and the test's own row stand or fall together.
TEST_F(DmStatResults, WholeAttemptInTheCallersTransaction)
{
    connect();
    // The rolled back pass comes first because it leaves the tables empty for the next one. In the
    // opposite order the committed rows would spoil the zero counts.
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "rolled back");
        TTestResultList tests{attempt(QStringLiteral("Контрольная"), 3, {zun(1, 60)})};
        TZunResultList zuns{zun(1, 60, QDate(2024, 3, 5))};
        int updated = -1, inserted = -1;
        fb::Transaction tr(dm.dbStat);
        tr.start();
        dm.SaveTestResult(10, &tests, false, &tr);
        dm.SaveZunResults(10, true, &zuns, updated, inserted, {}, &tr);
        // Lookups given the same transaction see its uncommitted rows; the calls without it, just
        // below, do not.
        EXPECT_NE(FindTestInfo(-30, 10, &tr), 0);
        EXPECT_EQ(dm.LoadZunResults(10, &tr).size(), 1);
        // Nothing is visible outside before the caller ends the transaction.
        EXPECT_EQ(FindTestInfo(-30, 10), 0);
        EXPECT_TRUE(attempts().isEmpty());
        if (commit)
            tr.commit();
        else
            tr.rollback();
        EXPECT_EQ(attempts().size(), commit ? 1 : 0);
        EXPECT_EQ(zunResults().size(), commit ? 1 : 0);
        // The Tests row is created on the first attempt, and it too disappears with the rollback.
        EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM Tests")), QString::number(commit ? 1 : 0));
        EXPECT_EQ(FindTestInfo(-30, 10) != 0, commit);
    }
}

// Stored are 80 for element -20 and 50 for -21. The incoming 60 is below 80 and changes nothing,
// not even the date; the incoming 50 equals the stored one and brings its new date; 70 for -22 has
// no row yet and is inserted.
TEST_F(DmStatResults, ElementResultsKeepTheHigherPercentage)
{
    db.exec(QStringLiteral("INSERT INTO ZunResult (ZRUserID, ZRZunID, ZRPercent, ZRDate) VALUES (10, -20, 80, '01.02.2024')"));
    db.exec(QStringLiteral("INSERT INTO ZunResult (ZRUserID, ZRZunID, ZRPercent, ZRDate) VALUES (10, -21, 50, '01.02.2024')"));
    connect();

    const TZunResultList loaded = dm.LoadZunResults(10);
    ASSERT_EQ(loaded.size(), 2);
    // The sum 80 + 50 does not depend on the order in which the rows are loaded. Both rows carry
    // the same date, so the next check does not either.
    EXPECT_EQ(loaded[0].Percent + loaded[1].Percent, 130);
    EXPECT_EQ(loaded[0].Date, QDate(2024, 2, 1));

    const QDate today(2024, 3, 5);
    TZunResultList records{zun(1, 60, today), zun(2, 50, today), zun(3, 70, today)};
    int updated = -1, inserted = -1;
    QList<std::pair<int, int>> progress;
    // The second argument chooses the rule: false compares with the stored percentage, true
    // overwrites whatever is there.
    dm.SaveZunResults(10, false, &records, updated, inserted,
                      [&](int position, int maximum) { progress.append({position, maximum}); });
    EXPECT_EQ(updated, 1);  // the equal 50 renews its date
    EXPECT_EQ(inserted, 1); // the new element
    // Positions count from 0 and include the record that changed nothing; 3 of 3 is not reported.
    EXPECT_EQ(progress, (QList<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}}));
    EXPECT_EQ(zunResults(), (QStringList{QStringLiteral("-22|70|05.03.2024"), QStringLiteral("-21|50|05.03.2024"),
                                         QStringLiteral("-20|80|01.02.2024")}));

    // An equal percentage overwrites; without comparing, a lower one does too.
    records = {zun(1, 80, today)};
    dm.SaveZunResults(10, false, &records, updated, inserted);
    // The rows are sorted by id and -20 is the highest of the three, so the last row is that of
    // the first element.
    EXPECT_EQ(zunResults().last(), QStringLiteral("-20|80|05.03.2024"));
    records = {zun(1, 40, today.addDays(1)), zun(7, 10, today)};
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::Ignore, QStringLiteral("Учебный элемент не найден: 7"));
    dm.SaveZunResults(10, true, &records, updated, inserted);
    EXPECT_EQ(zunResults().last(), QStringLiteral("-20|40|06.03.2024"));
    // The one change is the update of -20. The ignored element counts in neither number, and the
    // counters start afresh although they still held the results of the previous call.
    EXPECT_EQ(updated + inserted, 1);
}

// A result earns the mark with the highest threshold it reaches: on the test's scale 85 gives 5,
// while 84.9 falls to the row from 70 and gives 4. A result of -1 lies below the lowest threshold,
// 0, and gives no mark.
TEST_F(DmStatResults, TestMarkOnTheTestsScale)
{
    db.exec(QStringLiteral("INSERT INTO jx_Scale (ScaleName) VALUES ('Пятибалльная')"));
    const QString scale = db.value(QStringLiteral("SELECT ScaleID FROM jx_Scale WHERE ScaleName = 'Пятибалльная'"));
    for (const auto& [mark, percent] : {std::pair{5, 85}, {4, 70}, {3, 50}, {2, 0}})
        db.exec(QStringLiteral("INSERT INTO MarkPercents (Mark, Percent, ScaleID) VALUES (:M, :P, :S)"),
                {{QStringLiteral("M"), mark}, {QStringLiteral("P"), percent}, {QStringLiteral("S"), scale}});
    // Rows without a ScaleID form the default scale, which test -30 uses because it names none.
    // There 92 reaches the 5 at 90; 96 reaches the row of 101 at 95 and gets an empty mark, with
    // no falling back to the 5.
    db.exec(QStringLiteral("INSERT INTO MarkPercents (Mark, Percent) VALUES (101, 95)"));
    db.exec(QStringLiteral("INSERT INTO MarkPercents (Mark, Percent) VALUES (5, 90)"));
    db.exec(QStringLiteral("INSERT INTO Tarnel (TID, BaseID, TName, ScaleID) VALUES (-31, -1, 'По шкале', :S)"),
            {{QStringLiteral("S"), scale}});
    connect();

    const struct
    {
        int test;
        double percent;
        const char* mark;
    } cases[] = {
        {-31, 85.0, "5"}, {-31, 84.9, "4"}, {-31, 49.9, "2"}, {-31, -1, ""}, {-31, 100, "5"},
        {-30, 92, "5"},   {-30, 96, ""},    {-30, 10, ""}, // the default scale; 101 is no mark
    };
    for (const auto& c : cases) {
        // The old text shows that the mark is cleared, not left alone, when no mark applies.
        QString mark = QStringLiteral("old");
        GetTestMark(c.test, c.percent, mark);
        EXPECT_EQ(mark, QString::fromLatin1(c.mark)) << c.test << " " << c.percent;
    }
}

TEST_F(DmStatResults, QuestionAndTestLookups)
{
    db.exec(QStringLiteral("INSERT INTO jx_Question (QID, ZunID, Name, QType) VALUES (-1001, -21, 'Вопрос', 'A')"));
    db.exec(QStringLiteral("INSERT INTO jx_Question (QID, ZunID, Name, QType) VALUES (-1002, -21, 'Без верных', 'A')"));
    // Both questions get five answers numbered 1 to 5. For -1001 numbers 2 and 5 are correct, for
    // -1002 none is.
    for (int num = 1; num <= 5; ++num) {
        db.exec(QStringLiteral("INSERT INTO JX_Answer (AnswerID, QuestionID, Num, IsCorrect) VALUES (:ID, -1001, :N, :C)"),
                {{QStringLiteral("ID"), -2000 - num}, {QStringLiteral("N"), num}, {QStringLiteral("C"), num == 2 || num == 5 ? 1 : 0}});
        db.exec(QStringLiteral("INSERT INTO JX_Answer (AnswerID, QuestionID, Num, IsCorrect) VALUES (:ID, -1002, :N, 0)"),
                {{QStringLiteral("ID"), -3000 - num}, {QStringLiteral("N"), num}});
    }
    db.exec(QStringLiteral("INSERT INTO jx_AnswerSynonym (AnswerSynonymID, QuestionID, AnswerSynonymName) VALUES (7, -1001, 'икс')"));
    db.exec(QStringLiteral("INSERT INTO Tarnel (TID, BaseID, TName, Training) VALUES (-32, -1, 'Тренинг', 1)"));
    db.exec(QStringLiteral("INSERT INTO Preferences (UserID, KeyStr, ValueInt, ValueStr) VALUES (0, 'JX.DEFFONTNAME', NULL, 'Arial')"));
    connect();

    int count = 0;
    QString correct;
    GetCorrectAnswers(-1001, count, correct);
    EXPECT_EQ(correct, QStringLiteral("2,5"));
    // The count covers all the answers of the question, not just the correct ones.
    EXPECT_EQ(count, 5);
    GetCorrectAnswers(-1002, count, correct);
    // The string still held 2,5 from the call before, so it has to be emptied when no answer is
    // correct.
    EXPECT_EQ(correct, QString());
    EXPECT_EQ(count, 5);

    EXPECT_EQ(GetQuestionZunID(-1001), -21);
    // The question knows just its element; the course is reached from element -21 through topic
    // -10.
    EXPECT_EQ(GetQuestionBaseID(-1001), -1);
    EXPECT_EQ(GetIntBySQL(QStringLiteral("SELECT BName FROM BaseDict")), 0); // no integer
    EXPECT_TRUE(IsTrainingTest(-32));
    // Mode 2 is a training test and 1 any other; test -30 leaves its Training column unset.
    EXPECT_EQ(GetTestMode(-32), 2);
    EXPECT_EQ(GetTestMode(-30), 1);
    QString name;
    GetTestName(-30, name);
    EXPECT_EQ(name, QStringLiteral("Контрольная"));
    GetZunName(-22, name);
    EXPECT_EQ(name, QStringLiteral("Системы"));
    // The entry put in beforehand must be gone afterwards: loading replaces the list and does not
    // add to it.
    QList<std::pair<QString, int>> synonyms{{QStringLiteral("старое"), 1}};
    LoadAnswerSynonyms(-1001, synonyms);
    EXPECT_EQ(synonyms, (QList<std::pair<QString, int>>{{QStringLiteral("икс"), 7}}));

    // Results are found through the test's name and course.
    EXPECT_EQ(FindTestsID(-30), 0);
    TTestResultList tests{attempt(QStringLiteral("Контрольная"), 1, {})};
    dm.SaveTestResult(10, &tests, false);
    // -30 is the id in Tarnel. The id found is another one, that of the row in Tests which this
    // first saved attempt has created.
    EXPECT_EQ(FindTestsID(-30), tests[0].TestsID);
    EXPECT_NE(FindTestInfo(-30, 10), 0);
    EXPECT_EQ(FindTestInfo(-30, 11), 0);

    // The information box shows the id without its sign.
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK);
        ShowQuestionInfo(-1001);
        EXPECT_EQ(prompts.messageTexts(), QStringList{QStringLiteral(
                                              "Задание #1001\r\rУчебный курс: Алгебра\rРаздел: Уравнения\rУчебный элемент: Квадратные")});
    }

    LoadDefaultFont();
    EXPECT_EQ(RichDefaultFont().Name, QStringLiteral("Arial"));
    // The stored row has a font name but a null size, so the name is taken from it and the size
    // falls back to 14.
    EXPECT_EQ(RichDefaultFont().Size, 14);
    SetDefaultFont({}, 0);
    EXPECT_EQ(RichDefaultFont().Name, QStringLiteral("Times New Roman"));
}

TEST(TestSqlHelpers, TextsAndKinds)
{
    const QString seventy(70, u'ж');
    EXPECT_EQ(CutTo70(seventy), seventy);
    // The dots come on top of the 70 characters, so 71 characters turn into 73.
    EXPECT_EQ(CutTo70(seventy + u'я'), seventy + QStringLiteral("..."));
    EXPECT_EQ(QuotedSQLStr(QStringLiteral("д'Артаньян")), QStringLiteral("'д''Артаньян'"));
    // A null string becomes an empty SQL literal, not the word NULL.
    EXPECT_EQ(QuotedSQLStr(QString()), QStringLiteral("''"));

    for (const char* kind : {"A", "B", "C", "M", "S", "F"})
        EXPECT_TRUE(IsKnownKind(QString::fromLatin1(kind))) << kind;
    // Letter case and length count: a kind is exactly one capital letter of the known set.
    for (const char* kind : {"a", "", "AB", "X"})
        EXPECT_FALSE(IsKnownKind(QString::fromLatin1(kind))) << kind;
    EXPECT_TRUE(IsVariantKind(QStringLiteral("S")));
    EXPECT_FALSE(IsVariantKind(QStringLiteral("B")));

    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::OK, QStringLiteral("Тип задания \"x\" не поддерживается."));
    EXPECT_THROW(CheckQuestionKind(QStringLiteral("x")), os::EAbort);
    // A known kind returns without a box, so the next answer in the script is left for the
    // question below.
    CheckQuestionKind(QStringLiteral("F"));

    prompts.answerMessage(ModalResult::No, QStringLiteral("Многократное выполнение данного теста запрещено.\r\n\r\nПродолжить?"));
    EXPECT_FALSE(ConfirmOnceOnly());
    // The focus is on No, so pressing Enter at once does not start the test again.
    EXPECT_EQ(prompts.shown().last().message.focus, os::Button::No);
}

} // namespace dmtest
