// The teacher-based timetable editor on the school fixture: the model's
// counts, texts, checks and colours, the cell commands with the fixture's
// call log, the lesson cell editor, and the spreadsheet export of the
// window into the recording office.
//
// The fixture's template (33-teacher-timetable.sql): Морозов (row 0) and
// Соколова (row 1); Monday and Tuesday with lessons 1 and 2, so the cell
// columns are Mon 1, Mon 2, Tue 1, Tue 2. Соколова has mathematics and
// English group 1 on Mon 1 (a clash), Морозов Russian on Tue 2 and
// Соколова's mathematics line on Mon 2.

#include "halvex/records/RecordsRoutines.h"
#include "halvex/records/tests/RecordsTestSupport.h"
#include "halvex/exchange/office/tests/support/ShownSpreadsheet.h"
#include "halvex/records/timetables/ScheduleEditorForm2Unit.h"
#include "halvex/records/timetables/ScheduleTaskEditorForm2Unit.h"
#include "halvex/records/timetables/TeacherScheduleModel.h"
#include "halvex/base/VelmorResources.h"
#include "halvex/base/VelmorVariants.h"
#include "platform/office/Workbook.h"
#include "testsupport/ModalDriver.h"

#include <QComboBox>
#include <QFileInfo>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>

using namespace velmor;
using namespace testsupport::school;
using recordstest::RecordsOnFixture;
using M = TTeacherScheduleModel;

namespace {

// Ids here exceed 32 bits, so they are held in qint64 and wrapped in qlonglong before they enter a
// record or a model lookup. An int would cut them: 4294970801 is 2^32 + 3505 and would come out as
// 3505.
constexpr qint64 kMathLesson = 4294970801;    // Соколова, Mon 1, room 21, mathematics
constexpr qint64 kEnglishLesson = 4294970802; // Соколова, Mon 1, room 21, English group 1
constexpr qint64 kRussianLesson = 4294970803; // Морозов, Tue 2, room 12, Russian
constexpr qint64 kWrongLesson = 4294970804;   // Морозов, Mon 2, room 12, Соколова's mathematics line
constexpr int kMorozov = 0;
constexpr int kSokolova = 1;
// These are cell columns, counted from 0 without the caption column. Two lessons a day put the
// second day at columns 2 and 3, and the colour test relies on that when it expects a darker shade
// there.
constexpr int kMon1 = 0, kMon2 = 1, kTue1 = 2, kTue2 = 3;

// Reads a field as a number, with an invalid value and a null both coming back as 0. An
// expectation of 0 therefore means "nothing there" for an id, but for a count it cannot tell a
// stored zero from a null.
qint64 idOf(const TAssociativeArray& record, const char* key)
{
    const QVariant v = record.GetValue(QString::fromLatin1(key));
    return !v.isValid() || VarIsNull(v) ? 0 : v.toLongLong();
}

// A null argument is turned into a visible marker, so a test can tell a procedure that was passed
// null from one that was passed an empty string or a zero.
QString argText(const testsupport::FixtureCall& call, const char* name)
{
    const fb::Value v = call.arg(QString::fromLatin1(name));
    return v.isNull() ? QStringLiteral("<null>") : v.toString();
}

// Collects the element ids in the cell's own order, so comparing the result with a list checks the
// order as well as the content. Clear and exchange act on the first element, which makes that
// order matter. A null cell gives an empty list, because the loop tests the pointer before it asks
// for the count.
QList<qint64> elementsOf(const TAssociativeArrayList* cell)
{
    QList<qint64> ids;
    for (int i = 0; cell && i < cell->GetCount(); ++i)
        ids << idOf(*cell->GetItem(i), "SCHEDULE_ELEMENT_ID");
    return ids;
}

// A cell of hand-made records for the pure checks.
void fill(TAssociativeArrayList& cell, const QList<QList<std::pair<const char*, QVariant>>>& records)
{
    // Emptied first because the caller passes the same list for case after case; without this the
    // records of an earlier case would add conflicts to the next one.
    cell.Clear();
    for (const auto& values : records) {
        // The row is in the list from the moment Add returns, so its values are set through the
        // pointer and nothing has to be put back afterwards.
        TAssociativeArray* r = cell.Add();
        for (const auto& [key, value] : values)
            r->SetValue(QString::fromLatin1(key), value);
    }
}

} // namespace

// Common ground for the model, dialog and window tests: the fixture focused on one timetable, with
// the data module told that it is a template. Tests change the database through f.school and then
// look at what the code under test made of it.
class TeacherTimetable : public RecordsOnFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, since the lines after it use the focus helper and the data
        // module that the base class provides.
        RecordsOnFixture::SetUp();
        Focus(kSchool, kTimetable, QStringLiteral("Основное расписание"));
        // The lesson dialog takes the timetable type from here, while the model gets it as a
        // constructor argument. Loaded(63) thus makes a week model without changing this field,
        // and the dialog tests have to set the field themselves.
        dm->CurrentTypeID = qlonglong(M::kTemplateType);
    }

    // Gives a fresh model that has read the database as it is at this moment, so rows a test
    // inserts must be in place before the call. Load has to precede BuildCells, which spreads the
    // loaded rows over the cells. Only the teacher tab is built; a test of the class or room tab
    // calls BuildCells for it.
    std::unique_ptr<M> Loaded(qint64 type = M::kTemplateType)
    {
        auto model = std::make_unique<M>(*dm, qlonglong(kTimetable), qlonglong(type));
        model->Load();
        model->BuildCells(M::TeacherTab);
        return model;
    }

    // Asks the database directly instead of the model, so it shows what was really written or
    // deleted even if the model's own lists say otherwise.
    qint64 Count(const QString& sql) const { return f.school.value(sql).toInt64(); }
};

TEST_F(TeacherTimetable, TheTimetableIsLoadedAndCountedByTeacher)
{
    auto model = Loaded();
    ASSERT_EQ(model->RowCount(M::TeacherTab), 2);
    EXPECT_EQ(model->RowCaption(M::TeacherTab, kMorozov), QStringLiteral("Морозов А. П."));
    EXPECT_EQ(model->RowCaption(M::TeacherTab, kSokolova), QStringLiteral("Соколова Е. В."));
    // Four cell columns plus the caption column in front of them.
    EXPECT_EQ(model->ColumnCount(), 5);
    EXPECT_EQ(model->Rooms().GetCount(), 3);
    // Each teacher's lessons a week summed over the lines, and the lessons placed.
    const TAssociativeArray& sokolova = *model->FTeachers.GetItem(kSokolova);
    // The placed count follows the element's teacher, not the line's. Three elements carry this
    // teacher's lines, two on Mon 1 and one on Mon 2, but the last stands in the other teacher's
    // row, so 2 is expected here.
    EXPECT_EQ(idOf(sokolova, "LOADING_COUNT"), 5);
    EXPECT_EQ(idOf(sokolova, "GRADE_LOADING_COUNT"), 2);
    EXPECT_EQ(elementsOf(model->Cell(M::TeacherTab, kMon1, kSokolova)), (QList<qint64>{kMathLesson, kEnglishLesson}));
    // One text line per element, in element order, with a group lesson in brackets: the
    // mathematics lesson gives "5А" and the English group gives "(5А)".
    EXPECT_EQ(model->GetCellText(M::TeacherTab, kMon1, kSokolova), QStringLiteral("5А\n(5А)"));

    QString message;
    const QStringList lines = model->CellDetails(M::TeacherTab, kMon1, kSokolova, message);
    // The square brackets show lessons placed out of the line's load. Mathematics reads 2 of 2
    // because the line is counted on Mon 1 and again on Mon 2 under the other teacher; the count
    // per line does not ask whose row the element is in.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("5А  - Математика [2 из 2] ;  Соколова Е. В.  (Кабинет 21) "),
                                  QStringLiteral("5А (1 группа)  - Английский язык [1 из 2] ;  Соколова Е. В.  "
                                                 "(Кабинет 21) ")}));
    EXPECT_EQ(message, QString());
    model->CellDetails(M::TeacherTab, kMon2, kMorozov, message);
    EXPECT_EQ(message, QStringLiteral("Элемент не соответствует нагрузке"));

    // A week timetable never says the lesson does not match the load.
    auto week = Loaded(63);
    // The message still holds the mismatch text from the call before, so an empty string here
    // shows that CellDetails resets its output and does not merely leave it alone.
    week->CellDetails(M::TeacherTab, kMon2, kMorozov, message);
    EXPECT_EQ(message, QString());
    bool redText = false;
    EXPECT_NE(week->CellColor(M::TeacherTab, kMon2, kMorozov, redText).toLongLong(), M::kRed);
}

TEST_F(TeacherTimetable, RowsOfAnUnknownSlotOrLineAreInNoCellButCountForTheirTeacher)
{
    // Writes an element and its link to a load line straight into the tables, bypassing the server
    // procedures, so that ids matching no day, lesson or line can be stored. The teacher is
    // kWorker2, who is row kMorozov, and the room is null.
    const auto place = [&](qint64 id, qint64 day, qint64 hour, qint64 line) {
        f.school.exec(QStringLiteral("INSERT INTO FX_TT_ELEMENT (SCHEDULE_ELEMENT_ID, SCHEDULE_TEMPLATE_ID, DAY_ID, "
                                     "HOUR_ID, TEACHER_ID, ROOM_ID) VALUES (:E, :T, :D, :H, :W, NULL)"),
                      {{QStringLiteral("E"), fb::Value(id)}, {QStringLiteral("T"), fb::Value(kTimetable)},
                       {QStringLiteral("D"), fb::Value(day)}, {QStringLiteral("H"), fb::Value(hour)},
                       {QStringLiteral("W"), fb::Value(kWorker2)}});
        f.school.exec(QStringLiteral("INSERT INTO FX_TT_ELEMENT_LOAD (SCHEDULE_ELEMENT_ID, GRADE_LOADING_ID) "
                                     "VALUES (:E, :L)"),
                      {{QStringLiteral("E"), fb::Value(id)}, {QStringLiteral("L"), fb::Value(line)}});
    };
    place(4294970901, 4294970699, kLesson1, kRussianLine); // unknown day
    place(4294970902, kMonday, 4294970799, kRussianLine);  // unknown lesson
    place(4294970903, kMonday, kLesson1, 4294970599);      // a line of no load
    // Loaded only now, because the model would not see rows inserted after its Load.
    auto model = Loaded();
    int placed = 0;
    for (int c = 0; c < 4; ++c)
        placed += model->Cell(M::TeacherTab, c, kMorozov)->GetCount();
    // The two are the fixture's own lessons, on Mon 2 and Tue 2. None of the three inserted rows
    // turns up in a cell.
    EXPECT_EQ(placed, 2);
    // Two fixture lessons plus the three inserted ones: the teacher's count needs neither a valid
    // slot nor a known line.
    EXPECT_EQ(idOf(*model->FTeachers.GetItem(kMorozov), "GRADE_LOADING_COUNT"), 5);
    const int russian = model->FLoads.IndexOfValue(QStringLiteral("GRADE_LOADING_ID"), qlonglong(kRussianLine));
    // The line's count takes its Tue 2 lesson and the two rows with an unknown day or hour, which
    // makes 3. The third inserted row points to another line id and does not count here.
    EXPECT_EQ(idOf(*model->FLoads.GetItem(russian), "GRADE_LOADING_COUNT"), 3);
    // The rooms tab places by room: the rows without a room are in none.
    model->BuildCells(M::RoomTab);
    EXPECT_TRUE(model->FBuilt[M::RoomTab]);
}

TEST_F(TeacherTimetable, CellsTakeTheColourOfTheirLinesThenTheChecksAndOddDaysAreDarker)
{
    auto model = Loaded();
    struct Case
    {
        int column;
        int row;
        qint64 color; // 0: the grid's own
    };
    // Takes 0x10 from each of the three colour bytes. The days are counted from 0, so Monday keeps
    // the plain colour and Tuesday gets the darker one.
    const qint64 odd = 0x101010;
    // The Mon 2 case shows the order of the rules: its mathematics line is fully placed, 2 of 2,
    // so the red can come only from the teacher check, which overrides the colour of the line.
    for (const Case& c : {Case{kMon1, kSokolova, M::kUnderPlaced}, // placed 2 of 2, then 1 of 2: the later pass wins
                          Case{kMon2, kMorozov, M::kRed},          // not the line's teacher
                          Case{kTue2, kMorozov, M::kUnderPlaced - odd},
                          Case{kMon1, kMorozov, M::kUnderPlaced},  // empty, the teacher's load not all placed
                          Case{kTue1, kMorozov, M::kUnderPlaced - odd}}) {
        // Starts as true so that the expectation below proves the call writes false; starting from
        // false would also pass if the flag were never touched.
        bool redText = true;
        EXPECT_EQ(model->CellColor(M::TeacherTab, c.column, c.row, redText).toLongLong(), c.color)
            << c.column << '/' << c.row;
        EXPECT_FALSE(redText);
    }
    // A teacher whose load is all placed: empty cells keep the grid's colour.
    model->FTeachers.GetItem(kMorozov)->SetValue(QStringLiteral("LOADING_COUNT"), 2);
    bool redText = false;
    EXPECT_TRUE(VarIsNull(model->CellColor(M::TeacherTab, kMon1, kMorozov, redText)));
    // A null colour cannot be darkened, so on the second day white stands in for the grid's own
    // colour: 0xFFFFFF - 0x101010 = 0xEFEFEF.
    EXPECT_EQ(model->CellColor(M::TeacherTab, kTue1, kMorozov, redText).toLongLong(), 0xFFFFFF - odd);
}

// Runs the static checks on hand-made cells first, where each conflict can be set up alone, and
// then on the fixture through the built tabs. In these records subgroup 1 means the whole class.
TEST_F(TeacherTimetable, TheClassAndRoomChecksTakeTheirFirstHit)
{
    TAssociativeArrayList cell;
    struct Case
    {
        QList<QList<std::pair<const char*, QVariant>>> records;
        QString classCheck, roomCheck;
        bool redText;
    };
    const QString kRooms = QStringLiteral("Учащиеся направлены в разные кабинеты");
    const QString kSubjects = QStringLiteral("Разные предметы в одном кабинете");
    const QString kTeachers = QStringLiteral("Несколько учителей в одном кабинете");
    const Case cases[] = {
        // One record is never a conflict.
        {{{{"CLASS_ID", 1}, {"SUBGROUP_ID", 1}, {"SUBJECT_ID", 7}, {"TEACHER_ID", 3}}}, {}, {}, false},
        // The same subgroup twice; different subjects and teachers: subjects first.
        {{{{"CLASS_ID", 1}, {"SUBGROUP_ID", 2}, {"SUBJECT_ID", 7}, {"TEACHER_ID", 3}},
          {{"CLASS_ID", 1}, {"SUBGROUP_ID", 2}, {"SUBJECT_ID", 8}, {"TEACHER_ID", 4}}},
         kRooms,
         kSubjects,
         false},
        // Two groups of a class, one subject, two teachers: the text turns red.
        {{{{"CLASS_ID", 1}, {"SUBGROUP_ID", 2}, {"SUBJECT_ID", 7}, {"TEACHER_ID", 3}},
          {{"CLASS_ID", 1}, {"SUBGROUP_ID", 5}, {"SUBJECT_ID", 7}, {"TEACHER_ID", 4}}},
         {},
         kTeachers,
         true},
        // The whole class beside a group.
        {{{{"CLASS_ID", 1}, {"SUBGROUP_ID", 2}, {"SUBJECT_ID", 7}, {"TEACHER_ID", 3}},
          {{"CLASS_ID", 1}, {"SUBGROUP_ID", 1}, {"SUBJECT_ID", 7}, {"TEACHER_ID", 3}}},
         kRooms,
         {},
         false},
    };
    for (const Case& c : cases) {
        fill(cell, c.records);
        EXPECT_EQ(M::CheckClassCell(cell), c.classCheck);
        // The same order as for a room cell: teachers are looked at only when the subjects agree.
        // The second case differs in both, subjects 7 and 8 and teachers 3 and 4, and must give
        // the subject message.
        QString room = M::CheckRoomSubjects(cell);
        if (room.isEmpty())
            room = M::CheckRoomTeachers(cell);
        EXPECT_EQ(room, c.roomCheck);
    }

    // On the fixture: 5А on Mon 1 is taught whole and in a group, and room 21
    // has two subjects then.
    auto model = Loaded();
    // Loaded built the teacher tab alone, so both of these are needed before their cells can be
    // read. They regroup the same loaded rows by class and by room.
    model->BuildCells(M::ClassTab);
    model->BuildCells(M::RoomTab);
    QString message;
    model->CellDetails(M::ClassTab, kMon1, 0, message);
    EXPECT_EQ(message, kRooms);
    // The class tab shows short subject names where the teacher tab shows classes, again one line
    // per element.
    EXPECT_EQ(model->GetCellText(M::ClassTab, kMon1, 0), QStringLiteral("Мат.\nАнгл."));
    // A room's position in Rooms() is also its row on the room tab, so the row is found by id and
    // the test does not depend on how the rooms are sorted.
    const int room21 = model->Rooms().IndexOfValue(QStringLiteral("ROOM_ID"), qlonglong(kRoom21));
    model->CellDetails(M::RoomTab, kMon1, room21, message);
    EXPECT_EQ(message, kSubjects);
    bool redText = true;
    // Two subjects in one room colour the background red and leave the text alone; redText was set
    // to true beforehand to show that it is cleared.
    EXPECT_EQ(model->CellColor(M::RoomTab, kMon1, room21, redText).toLongLong(), M::kRed);
    EXPECT_FALSE(redText);
}

// Two ways of counting columns meet here. CanInput, CanClear, CanExchange and Store take grid
// columns, where 0 is the caption column, while Clear, Exchange and Input take cell columns.
// Passing one for the other shifts the command by one lesson.
TEST_F(TeacherTimetable, CommandsAreOfferedByTheFocusedCellAndTheRememberedOne)
{
    auto model = Loaded();
    // Grid columns are cell columns + 1.
    EXPECT_FALSE(model->CanInput(1, -1));
    EXPECT_TRUE(model->CanInput(1, kMorozov));
    EXPECT_FALSE(model->CanClear(1 + kMon1, kMorozov)); // empty
    EXPECT_TRUE(model->CanClear(1 + kMon1, kSokolova));
    // Grid column 0 holds the teacher's name, so there is no lesson to clear even though the row
    // has some.
    EXPECT_FALSE(model->CanClear(0, kSokolova));
    EXPECT_FALSE(model->CanExchange(1 + kTue1, kSokolova)); // nothing remembered
    model->Store(1 + kMon1, kSokolova);
    // The remembered position is kept as a cell column: grid column 1 went in and 0 is stored.
    EXPECT_EQ(model->FStoredCol, kMon1);
    EXPECT_TRUE(model->CanExchange(1 + kTue1, kSokolova));
    EXPECT_FALSE(model->CanExchange(1 + kMon1, kSokolova)); // the remembered cell itself
    EXPECT_FALSE(model->CanExchange(1 + kTue1, kMorozov));  // another teacher's row
    // Storing the caption column forgets the remembered cell, and both coordinates go back to -1
    // together.
    model->Store(0, kSokolova);
    EXPECT_EQ(model->FStoredCol, -1);
    EXPECT_EQ(model->FStoredRow, -1);
}

TEST_F(TeacherTimetable, ClearingAClashRemovesItsFirstElementOnlyAndRebuildsOnlyThatRow)
{
    auto model = Loaded();
    // A failing delete changes nothing.
    f.school.setBehaviour(QStringLiteral("SCHEDULE_ELEMENT_DEL"), QStringLiteral("raise"), QStringLiteral("Нет"), 1);
    EXPECT_ANY_THROW(model->Clear(kMon1, kSokolova));
    EXPECT_EQ(elementsOf(model->Cell(M::TeacherTab, kMon1, kSokolova)), (QList<qint64>{kMathLesson, kEnglishLesson}));
    EXPECT_TRUE(model->FBuilt[M::TeacherTab]);

    // Drops the failed attempt from the log, so that exactly one delete can be expected below.
    f.school.clearCalls();
    ASSERT_TRUE(model->Clear(kMon1, kSokolova));
    const auto calls = f.school.calls(QStringLiteral("SCHEDULE_ELEMENT_DEL"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(argText(calls[0], "SCHEDULE_ELEMENT_ID"), QString::number(kMathLesson));
    // The cell is fetched anew from the model for each check, since a clear rebuilds the row. One
    // call removes one element, so a clash of two needs two calls.
    EXPECT_EQ(elementsOf(model->Cell(M::TeacherTab, kMon1, kSokolova)), QList<qint64>{kEnglishLesson});
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM FX_TT_ELEMENT WHERE SCHEDULE_ELEMENT_ID = 4294970801")), 0);
    EXPECT_EQ(idOf(*model->FTeachers.GetItem(kSokolova), "GRADE_LOADING_COUNT"), 1);
    // Морозов's row was left as it was built: its copy still counts the
    // mathematics line twice.
    EXPECT_EQ(idOf(*model->Cell(M::TeacherTab, kMon2, kMorozov)->GetItem(0), "GRADE_LOADING_COUNT"), 2);
    EXPECT_EQ(elementsOf(model->Cell(M::TeacherTab, kMon2, kMorozov)), QList<qint64>{kWrongLesson});
    EXPECT_FALSE(model->FBuilt[M::ClassTab]);

    // Again: the second element goes too.
    ASSERT_TRUE(model->Clear(kMon1, kSokolova));
    EXPECT_TRUE(elementsOf(model->Cell(M::TeacherTab, kMon1, kSokolova)).isEmpty());
}

TEST_F(TeacherTimetable, AnExchangeIntoAnEmptyCellMovesTheLessonThere)
{
    auto model = Loaded();
    // Store takes a grid column, hence the 1 added here, while Exchange below is given the plain
    // cell column.
    model->Store(1 + kMon1, kSokolova);
    // A failing exchange changes nothing and keeps the remembered cell.
    f.school.setBehaviour(QStringLiteral("SCHEDULE_ELEMENT_EXCHANGE"), QStringLiteral("raise"), QStringLiteral("Нет"),
                          1);
    EXPECT_ANY_THROW(model->Exchange(kTue1, kSokolova));
    EXPECT_EQ(elementsOf(model->Cell(M::TeacherTab, kMon1, kSokolova)), (QList<qint64>{kMathLesson, kEnglishLesson}));
    EXPECT_TRUE(elementsOf(model->Cell(M::TeacherTab, kTue1, kSokolova)).isEmpty());
    // Keeping the position after a failure lets the user try the exchange again without choosing
    // the source cell a second time.
    EXPECT_EQ(model->FStoredCol, kMon1);

    f.school.clearCalls();
    ASSERT_TRUE(model->Exchange(kTue1, kSokolova));
    const auto calls = f.school.calls(QStringLiteral("SCHEDULE_ELEMENT_EXCHANGE"));
    ASSERT_EQ(calls.size(), 1);
    // Only the first element of the remembered cell is sent, together with its day and hour. The
    // target has no element, so its id is null and the day and hour alone say where the lesson
    // goes.
    EXPECT_EQ(argText(calls[0], "FROM_SCHEDULE_ELEMENT_ID"), QString::number(kMathLesson));
    EXPECT_EQ(argText(calls[0], "FROM_DAY_ID"), QString::number(kMonday));
    EXPECT_EQ(argText(calls[0], "FROM_HOUR_ID"), QString::number(kLesson1));
    EXPECT_EQ(argText(calls[0], "TO_SCHEDULE_ELEMENT_ID"), QStringLiteral("<null>"));
    EXPECT_EQ(argText(calls[0], "TO_DAY_ID"), QString::number(kTuesday));
    EXPECT_EQ(argText(calls[0], "TO_HOUR_ID"), QString::number(kLesson1));
    // The English lesson stays behind because the exchange moves one element, not the whole cell.
    EXPECT_EQ(elementsOf(model->Cell(M::TeacherTab, kMon1, kSokolova)), QList<qint64>{kEnglishLesson});
    EXPECT_EQ(elementsOf(model->Cell(M::TeacherTab, kTue1, kSokolova)), QList<qint64>{kMathLesson});
    // A successful exchange uses up the remembered cell, so the command is not offered again until
    // another cell is stored.
    EXPECT_EQ(model->FStoredCol, -1);
    EXPECT_EQ(model->FStoredRow, -1);
}

TEST_F(TeacherTimetable, AnInputHandsTheCellOnAndReloadsTheSavedElement)
{
    auto model = Loaded();
    const int before = model->FElements.GetCount();
    TAssociativeArray seen;
    // The clash cell: the first element's values and one key per line.
    ASSERT_TRUE(model->Input(kMon1, kSokolova, [&](TAssociativeArray& cell) {
        seen.Assign(&cell);
        // The editor moved the lesson to room 12.
        f.school.exec(QStringLiteral("UPDATE FX_TT_ELEMENT SET ROOM_ID = 4294970401 WHERE SCHEDULE_ELEMENT_ID = "
                                     "4294970801"));
        return true;
    }));
    EXPECT_EQ(idOf(seen, "SCHEDULE_ELEMENT_ID"), kMathLesson);
    EXPECT_EQ(idOf(seen, "TEACHER_ID"), kWorker1);
    EXPECT_EQ(idOf(seen, "DAY_ID"), kMonday);
    EXPECT_EQ(idOf(seen, "HOUR_ID"), kLesson1);
    EXPECT_EQ(idOf(seen, "ROOM_ID"), kRoom21);
    // The numbered keys start at "0" and run without a gap, one per load line of all the elements
    // in the cell, here two. The dialog reads them back until a number is missing.
    EXPECT_EQ(idOf(seen, "0"), kMathLine);
    EXPECT_EQ(idOf(seen, "1"), kEnglish1Line);
    EXPECT_FALSE(seen.HasKey(QStringLiteral("2")));
    // The element's old row is marked deleted and its new one appended.
    EXPECT_EQ(model->FElements.GetCount(), before + 1);
    const TAssociativeArrayList& cell = *model->Cell(M::TeacherTab, kMon1, kSokolova);
    // Mathematics now comes second because its new row was appended after the English one. The
    // next Clear or Exchange on this cell would therefore take English first.
    ASSERT_EQ(elementsOf(&cell), (QList<qint64>{kEnglishLesson, kMathLesson}));
    EXPECT_EQ(idOf(*cell.GetItem(1), "ROOM_ID"), kRoom12);

    // Cancelling changes nothing; an empty cell hands no element on.
    EXPECT_FALSE(model->Input(kMon1, kMorozov, [&](TAssociativeArray& c) {
        seen.Assign(&c);
        return false;
    }));
    EXPECT_EQ(idOf(seen, "SCHEDULE_ELEMENT_ID"), 0);
    EXPECT_FALSE(seen.HasKey(QStringLiteral("0")));
    // A false from the callback skips the reload, so no further row is appended.
    EXPECT_EQ(model->FElements.GetCount(), before + 1);
}

// ---- the lesson cell editor ----

class LessonCellEditor2 : public TeacherTimetable
{
protected:
    // Describes the empty cell Mon 2 of kWorker1 the way a caller would hand it over: day, hour
    // and teacher with their captions.
    void SetUp() override
    {
        TeacherTimetable::SetUp();
        model = Loaded();
        cell.SetValue(QStringLiteral("DAY_ID"), qlonglong(kMonday));
        cell.SetValue(QStringLiteral("DAY_CAPTION"), QStringLiteral("Понедельник"));
        cell.SetValue(QStringLiteral("HOUR_ID"), qlonglong(kLesson2));
        cell.SetValue(QStringLiteral("HOUR_NUMBER"), 2);
        cell.SetValue(QStringLiteral("TEACHER_ID"), qlonglong(kWorker1));
        cell.SetValue(QStringLiteral("TEACHER_CAPTION"), QStringLiteral("Соколова Е. В."));
        // Set to null explicitly: a null element id makes the dialog treat the cell as a new
        // lesson, and a null room makes it choose one.
        for (const char* key : {"SCHEDULE_ELEMENT_ID", "SUBJECT_ID", "ROOM_ID"})
            cell.SetValue(QString::fromLatin1(key), VarNull());
    }

    // Runs FormShow directly, which fills the dialog without showing it or entering a modal loop.
    // The dialog works on the test's own cell record, so what one dialog writes there is what the
    // next one opened starts from.
    std::unique_ptr<TSchedulerGradeTaskEditorForm2> Open()
    {
        auto editor = TSchedulerGradeTaskEditorForm2::CreateForCell(nullptr, cell, *dm);
        editor->FormShow();
        return editor;
    }
    // Finds a subject's row by id, because the number of subjects offered changes with the
    // timetable type.
    int SubjectRow(const TSchedulerGradeTaskEditorForm2& editor, qint64 subject) const
    {
        return editor.FSubjects.IndexOfValue(QStringLiteral("SUBJECT_ID"), qlonglong(subject));
    }
    // The detail grid shows only the lines of the focused subject, so a detail row is not an index
    // into FGradeLoads. DetailLine does the translation; IsTicked takes the detail row itself.
    QList<qint64> Lines(const TSchedulerGradeTaskEditorForm2& editor, bool tickedOnly) const
    {
        QList<qint64> lines;
        for (int r = 0; r < editor.DetailCount(); ++r)
            if (!tickedOnly || editor.IsTicked(r))
                lines << idOf(*editor.FGradeLoads.GetItem(editor.DetailLine(r)), "GRADE_LOADING_ID");
        return lines;
    }

    std::unique_ptr<M> model;
    // Both the input and the result of the dialog: the chosen subject, the room and the id of a
    // newly made element are written here.
    TAssociativeArray cell;
};

TEST_F(LessonCellEditor2, ATemplateOffersTheTeachersLinesAWeekTimetableEveryLine)
{
    auto editor = Open();
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Соколова Е. В. - Понедельник Урок 2"));
    EXPECT_EQ(editor->FSubjects.GetCount(), 3); // mathematics, geometry, English
    editor->FocusSubject(SubjectRow(*editor, kEnglish));
    EXPECT_EQ(Lines(*editor, false), QList<qint64>{kEnglish1Line});
    // Focusing a subject is itself an edit, as its id goes into the record at once and not only on
    // saving.
    EXPECT_EQ(idOf(cell, "SUBJECT_ID"), kEnglish);
    // The subject sums its lines: English has 1 of 2 placed.
    const TAssociativeArray& english = *editor->FSubjects.GetItem(SubjectRow(*editor, kEnglish));
    EXPECT_EQ(idOf(english, "LOADING_COUNT"), 2);
    EXPECT_EQ(idOf(english, "GRADE_LOADING_COUNT"), 1);

    // The type is changed on the data module, and a second dialog is opened because the list of
    // subjects is settled when a dialog opens.
    dm->CurrentTypeID = 63;
    auto week = Open();
    EXPECT_EQ(week->FSubjects.GetCount(), 5);
    week->FocusSubject(SubjectRow(*week, kEnglish));
    // The second English line is not among the teacher's own, which is why the template dialog
    // above listed only the first.
    EXPECT_EQ(Lines(*week, false), (QList<qint64>{kEnglish1Line, kEnglish2Line}));
}

TEST_F(LessonCellEditor2, TheRoomIsTheGivenOneTheTeachersOwnOrTheFirst)
{
    struct Case
    {
        qint64 teacher;
        qint64 room; // 0: none given
        qint64 chosen;
    };
    // Rooms in order: the staff room (no number), 12 (Морозов's), 21.
    for (const Case& c : {Case{kWorker2, 0, kRoom12}, Case{kWorker1, 0, kStaffRoom}, Case{kWorker1, kRoom21, kRoom21},
                          Case{kWorker2, kRoom21, kRoom21}}) {
        cell.SetValue(QStringLiteral("TEACHER_ID"), qlonglong(c.teacher));
        cell.SetValue(QStringLiteral("ROOM_ID"), c.room ? QVariant(qlonglong(c.room)) : VarNull());
        auto editor = Open();
        // The combo box carries the index into Rooms() as its item data, not the room id, so the
        // id is looked up through the list.
        const int index = editor->cbRoom->currentData().toInt();
        EXPECT_EQ(idOf(*editor->Rooms().GetItem(index), "ROOM_ID"), c.chosen) << c.teacher << '/' << c.room;
        // Nothing of the teacher's own is written; the first room at once.
        EXPECT_EQ(idOf(cell, "ROOM_ID"), c.room ? c.room : (c.chosen == kStaffRoom ? kStaffRoom : 0));
    }
    // A choice goes into the record.
    auto editor = Open();
    // The last case left room 21 in the record, so the box stands on another entry. That matters
    // because Qt reports a change only when the index really differs.
    editor->cbRoom->setCurrentIndex(1);
    EXPECT_EQ(idOf(cell, "ROOM_ID"), kRoom12);
}

TEST_F(LessonCellEditor2, TheLinkedLinesAreReadFromTheNumberedKeysUpToTheFirstGap)
{
    // A week timetable is needed here, since a template would not offer this teacher the second
    // English line and it could not appear as ticked.
    dm->CurrentTypeID = 63;
    cell.SetValue(QStringLiteral("SUBJECT_ID"), qlonglong(kEnglish));
    cell.SetValue(QStringLiteral("0"), qlonglong(kEnglish2Line));
    // Key "1" is left out, so reading stops after "0" and this line stays unticked although it is
    // offered.
    cell.SetValue(QStringLiteral("2"), qlonglong(kEnglish1Line));
    auto editor = Open();
    EXPECT_EQ(Lines(*editor, true), QList<qint64>{kEnglish2Line});
}

// The three parts share one cell record and must run in this order: the first makes the element
// that the second deletes, and the third starts from a cell without one.
TEST_F(LessonCellEditor2, SavingAddsLinksDeletesOrWritesNothing)
{
    // Ticked lines: the element is made and linked.
    {
        auto editor = Open();
        editor->FocusSubject(SubjectRow(*editor, kMath));
        ASSERT_EQ(editor->DetailCount(), 1);
        editor->SetTicked(0, true);
        f.school.clearCalls();
        editor->btnSaveClick();
        EXPECT_EQ(editor->result(), QDialog::Accepted);
        const auto add = f.school.calls(QStringLiteral("SCHEDULE_ELEMENT_ADD"));
        ASSERT_EQ(add.size(), 1);
        // A null id asks the procedure for a new element; the same procedure is called with an id
        // when an existing one is saved.
        EXPECT_EQ(argText(add[0], "SCHEDULE_ELEMENT_ID"), QStringLiteral("<null>"));
        // The user chose no room. The staff room was written to the record when the dialog opened,
        // since this teacher has no room of their own.
        EXPECT_EQ(argText(add[0], "ROOM_ID"), QString::number(kStaffRoom));
        const qint64 made = idOf(cell, "SCHEDULE_ELEMENT_ID");
        EXPECT_GT(made, 0);
        const auto links = f.school.calls(QStringLiteral("SCHEDULE_ELEMENT_LOADING_ADD"));
        ASSERT_EQ(links.size(), 1);
        EXPECT_EQ(argText(links[0], "GRADE_LOADING_ID"), QString::number(kMathLine));
        // The link carries the id returned by the add call, so the element must be made, and its
        // id stored in the record, before any line is linked.
        EXPECT_EQ(argText(links[0], "SCHEDULE_ELEMENT_ID"), QString::number(made));
    }
    // Another subject chosen, so nothing ticked on that element: the user is
    // asked, "Нет" keeps the lesson and the dialog open, "Да" deletes it.
    {
        auto editor = Open();
        // Moving to another subject swaps the detail lines, so the mathematics tick is gone while
        // the record still holds the element's id. An id with nothing ticked is what leads to the
        // delete question.
        editor->FocusSubject(SubjectRow(*editor, kEnglish));
        f.school.clearCalls();
        testsupport::ScriptedPrompts prompts;
        // The question names the lesson as it was saved, mathematics, and not the subject now in
        // focus. The answer is scripted before the click because the message box opens inside it.
        prompts.answerMessage(os::ModalResult::No, QStringLiteral("Вы действительно хотите удалить урок \"Математика\"?"));
        editor->btnSave->click();
        EXPECT_NE(editor->result(), QDialog::Accepted);
        EXPECT_TRUE(f.school.calls(QStringLiteral("SCHEDULE_ELEMENT_DEL")).isEmpty());
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM FX_TT_ELEMENT_LOAD WHERE SCHEDULE_ELEMENT_ID = ") +
                        QString::number(idOf(cell, "SCHEDULE_ELEMENT_ID"))),
                  1);
        prompts.answerMessage(os::ModalResult::Yes, QStringLiteral("удалить урок"));
        editor->btnSave->click();
        EXPECT_EQ(editor->result(), QDialog::Accepted);
        EXPECT_EQ(f.school.calls(QStringLiteral("SCHEDULE_ELEMENT_DEL")).size(), 1);
        // The log was last cleared before the first click, so this covers both attempts: neither
        // refusing nor confirming the deletion adds an element.
        EXPECT_TRUE(f.school.calls(QStringLiteral("SCHEDULE_ELEMENT_ADD")).isEmpty());
    }
    // Nothing ticked and no element: nothing is written.
    cell.SetValue(QStringLiteral("SCHEDULE_ELEMENT_ID"), VarNull());
    auto editor = Open();
    f.school.clearCalls();
    editor->btnSaveClick();
    EXPECT_EQ(editor->result(), QDialog::Accepted);
    EXPECT_TRUE(f.school.calls(QStringLiteral("SCHEDULE_ELEMENT_ADD")).isEmpty());
    EXPECT_TRUE(f.school.calls(QStringLiteral("SCHEDULE_ELEMENT_DEL")).isEmpty());
}

TEST_F(LessonCellEditor2, ALessonTheServerDoesNotCreateIsAnErrorAndNothingIsLinked)
{
    auto editor = Open();
    editor->FocusSubject(SubjectRow(*editor, kMath));
    editor->SetTicked(0, true);
    const qint64 elementsBefore = Count(QStringLiteral("SELECT COUNT(*) FROM FX_TT_ELEMENT"));
    f.school.clearCalls();
    // The procedure is made to return nothing, once, without raising. The dialog must see from the
    // absent id that no element exists, as no exception tells it so.
    f.school.setBehaviour(QStringLiteral("SCHEDULE_ELEMENT_ADD"), QStringLiteral("empty"), {}, 1);
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(os::ModalResult::OK, GetResourceText(QStringLiteral("RES#SAVEOBJERROR")));
    editor->btnSave->click();
    EXPECT_NE(editor->result(), QDialog::Accepted);
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_EQ(prompts.shown()[0].message.caption, QStringLiteral("Ошибка"));
    // The id must stay null after the failure; otherwise the second attempt would try to update an
    // element that does not exist.
    EXPECT_TRUE(VarIsNull(cell.GetValue(QStringLiteral("SCHEDULE_ELEMENT_ID"))));
    EXPECT_TRUE(f.school.calls(QStringLiteral("SCHEDULE_ELEMENT_LOADING_ADD")).isEmpty());
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM FX_TT_ELEMENT")), elementsBefore);

    // Saved again once the server makes it.
    editor->btnSave->click();
    EXPECT_EQ(editor->result(), QDialog::Accepted);
    EXPECT_EQ(f.school.calls(QStringLiteral("SCHEDULE_ELEMENT_LOADING_ADD")).size(), 1);
}

TEST_F(LessonCellEditor2, ARetryAfterAFailedLinkUpdatesTheElementAndLinksNothingTwice)
{
    testsupport::ScriptedPrompts prompts;
    // Only a week timetable lists two English lines for this teacher, and two are needed to show
    // that a retry links the remaining one without repeating any.
    dm->CurrentTypeID = 63;
    auto editor = Open();
    editor->FocusSubject(SubjectRow(*editor, kEnglish));
    ASSERT_EQ(editor->DetailCount(), 2);
    editor->SetTicked(0, true);
    editor->SetTicked(1, true);
    const qint64 elementsBefore = Count(QStringLiteral("SELECT COUNT(*) FROM FX_TT_ELEMENT"));
    f.school.clearCalls();
    // Only the first link call fails, after the element has already been made. This leaves the
    // half-finished state that the retry has to pick up.
    f.school.setBehaviour(QStringLiteral("SCHEDULE_ELEMENT_LOADING_ADD"), QStringLiteral("raise"),
                          QStringLiteral("Связь не создана"), 1);
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Связь не создана"));
    EXPECT_FALSE(editor->Save());
    const qint64 made = idOf(cell, "SCHEDULE_ELEMENT_ID");
    // The id is in the record even though Save returned false. The retry depends on it: without
    // the id it would add a second element.
    EXPECT_GT(made, 0);
    EXPECT_TRUE(editor->Save());
    EXPECT_TRUE(editor->Save());
    const auto add = f.school.calls(QStringLiteral("SCHEDULE_ELEMENT_ADD"));
    // One add call for each Save. The first has a null id and creates the element; the later two
    // pass its id and update it, so the table grows by one row only.
    ASSERT_EQ(add.size(), 3);
    EXPECT_EQ(argText(add[1], "SCHEDULE_ELEMENT_ID"), QString::number(made));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM FX_TT_ELEMENT")), elementsBefore + 1);
    // The raised call, then each line once.
    EXPECT_EQ(f.school.calls(QStringLiteral("SCHEDULE_ELEMENT_LOADING_ADD")).size(), 3);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM FX_TT_ELEMENT_LOAD WHERE SCHEDULE_ELEMENT_ID = ") +
                    QString::number(made)),
              2);
}

// ---- the window ----

TEST_F(TeacherTimetable, TheWindowMarksTheFocusedHourAndExportsTheGrid)
{
    // Set up before the window prints anything, so that the exported workbook is caught here and
    // can be opened by the test.
    exchangetest::ShownSpreadsheets shown(f.host->Connector());
    auto form = TScheduleEditorForm2::CreateWithDM(nullptr, *dm);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Редактирование шаблона расписания [Основное расписание]"));
    EXPECT_EQ(form->Tab(), M::TeacherTab);
    EXPECT_FALSE(form->miRestoreCell->isVisible());
    form->FocusCell(1 + kTue2, kMorozov);
    // The square brackets mark the lesson under the focus. Moving the focus must also take them
    // off the previous column, which the next lines check by going from Tue 2 to Mon 1.
    EXPECT_EQ(form->ColumnCaption(1 + kTue2), QStringLiteral("[2]"));
    form->FocusCell(1 + kMon1, kSokolova);
    EXPECT_EQ(form->ColumnCaption(1 + kTue2), QStringLiteral("2"));
    EXPECT_EQ(form->ColumnCaption(1 + kMon1), QStringLiteral("[1]"));
    // The focused cell has lessons, so it can be cleared, but no cell has been remembered yet, so
    // there is nothing to exchange with.
    EXPECT_TRUE(form->btnClear->isEnabled());
    EXPECT_FALSE(form->btnExchange->isEnabled());

    form->btnPrintClick();
    std::shared_ptr<TOfficeDocumentTrace> doc = shown.office.LastDocument();
    ASSERT_TRUE(doc);
    // The file opened for the user holds the grid.
    ASSERT_EQ(shown.ShownCount(), 1);
    // Only the start of the name is compared, so anything added after the title does not affect
    // the test.
    EXPECT_TRUE(QFileInfo(shown.LastFile()).completeBaseName().startsWith(QStringLiteral("Расписание преподавателей")))
        << shown.LastFile().toStdString();
    const std::unique_ptr<office::Workbook> book = shown.Last();
    ASSERT_TRUE(book);
    const office::Sheet& sheet = book->sheet(1);
    // Sheet positions are given as column, then row. The title is in row 1, the days in row 3, the
    // lesson numbers in row 4 and the teachers from row 5 on.
    EXPECT_EQ(sheet.value(5, 1).toString(), QStringLiteral("Расписание преподавателей"));
    EXPECT_EQ(sheet.value(1, 3).toString(), QStringLiteral("Преподаватель"));
    // The days stand in columns 2 and 4 because each one spans its two lessons.
    EXPECT_EQ(sheet.value(2, 3).toString(), QStringLiteral("Понедельник"));
    EXPECT_EQ(sheet.value(4, 3).toString(), QStringLiteral("Вторник"));
    // The lesson numbers alone: the focus mark is the window's, not the file's.
    EXPECT_EQ(form->ColumnCaption(1 + kMon1), QStringLiteral("[1]"));
    EXPECT_EQ(sheet.value(2, 4).toString(), QStringLiteral("1"));
    EXPECT_EQ(sheet.value(3, 4).toString(), QStringLiteral("2"));
    for (int column = 2; column <= 6; ++column)
        EXPECT_FALSE(sheet.value(column, 4).toString().contains(u'[')) << column;
    EXPECT_EQ(sheet.value(1, 5).toString(), QStringLiteral("Морозов А. П."));
    // Column 2 and row 6 are Mon 1 of the second teacher, with the same two-line text as in the
    // model's cell.
    EXPECT_EQ(sheet.value(2, 6).toString(), QStringLiteral("5А\n(5А)"));
    const QStringList calls = doc->CallTexts();
    const QString all = calls.join(u'\n');
    // Merges, borders and font sizes are checked in the recorded calls, not in the workbook.
    // MergeCells(2, 3, 3, 3) runs from column 2 to column 3 in row 3, the Monday heading over its
    // two lessons.
    for (const char* expected : {"SetFontSize(5, 1, 16)", "SetSize(1, 1, 0, 120)", "SetSize(2, 1, 0, 30)",
                                 "MergeCells(2, 3, 3, 3)", "SetRangeBorder(2, 3, 3, 3, 30)",
                                 "SetCellBorder(2, 4, 30)", "SetFontSize(1, 5, 9)"})
        EXPECT_TRUE(calls.contains(QString::fromLatin1(expected))) << expected << '\n' << all.toStdString();

    // Another tab: no edit buttons, the classes' captions.
    form->TabControl->setCurrentIndex(M::ClassTab);
    // isVisibleTo asks whether the button would show along with the form, so the answer does not
    // depend on the window being on screen, as isVisible would.
    EXPECT_FALSE(form->btnInput->isVisibleTo(form.get()));
    form->btnPrintClick();
    // Last gives the newest export, so the book read earlier stays as it was and this one holds
    // the class tab.
    const std::unique_ptr<office::Workbook> classBook = shown.Last();
    ASSERT_TRUE(classBook);
    const office::Sheet& classes = classBook->sheet(1);
    // The heading of the class tab is split over rows 3 and 4, beside the days and the lesson
    // numbers, so its first class still starts in row 5 like the first teacher.
    EXPECT_EQ(classes.value(1, 3).toString(), QStringLiteral("Учебный"));
    EXPECT_EQ(classes.value(1, 4).toString(), QStringLiteral("коллектив"));
    EXPECT_EQ(classes.value(1, 5).toString(), QStringLiteral("5А"));
}
