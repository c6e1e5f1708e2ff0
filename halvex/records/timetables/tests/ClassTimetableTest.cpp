// The class-based timetable editor on the school fixture: the model's
// loading, week hours, checks and cell texts, the cell commands with a
// scripted cell editor and the fixture's call log, and the window over it
// with the real template cell editor.

#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/lists/grid/BandedHeaderView.h"
#include "halvex/lists/grid/tests/CellTextContrast.h"
#include "halvex/records/tests/RecordsTestSupport.h"
#include "halvex/records/timetables/ScheduleEditorFormUnit.h"
#include "halvex/records/timetables/ScheduleEditorModel.h"
#include "halvex/records/timetables/ScheduleTaskEditorFormUnit.h"
#include "halvex/base/VelmorResources.h"
#include "halvex/base/VelmorVariants.h"
#include "testsupport/ModalDriver.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>

using namespace velmor;
using namespace testsupport::school;
using recordstest::RecordsOnFixture;
using M = TScheduleModel;

namespace {

// One group record for Place, given in braces as subgroup, line, room, teacher. The first three go
// to the columns SUBGROUP_ID, GRADE_LOADING_ID and ROOM_ID; all four are plain integers, so a
// swapped pair compiles and shows up just as a wrong lookup.
struct Group
{
    qint64 subgroup;
    qint64 line;
    qint64 room;
    qint64 teacher; // 0: none
};

// An argument of a logged call as text. Null gets a marker of its own, so a test can tell an
// argument sent as Null from one sent as an empty string.
QString argText(const testsupport::FixtureCall& call, const char* name)
{
    const fb::Value v = call.arg(QString::fromLatin1(name));
    return v.isNull() ? QStringLiteral("<null>") : v.toString();
}

// A record's id, with Null read as 0. An expected id must therefore be non-zero, or a record whose
// key is Null would match it.
qint64 idOf(const TAssociativeArray& record, const char* key)
{
    const QVariant v = record.GetValue(QString::fromLatin1(key));
    return VarIsNull(v) ? 0 : v.toLongLong();
}

} // namespace

// The fixture of these tests. A test usually writes lessons with Place, then builds a model with
// Loaded or a window with CreateWithDM; the lessons have to be there first, because both read the
// tables when they are made.
class ClassTimetable : public RecordsOnFixture
{
protected:
    // The base set-up comes first, since Focus and dm are used right after it. The window takes
    // its timetable and type from this data module, while Loaded passes both to the model
    // explicitly.
    void SetUp() override
    {
        RecordsOnFixture::SetUp();
        Focus(kSchool, kTimetable, QStringLiteral("Основное расписание"));
        dm->CurrentTypeID = qlonglong(M::kTemplateType);
    }

    // The grid column of a day and lesson of the template (two lessons a day).
    static int Column(int day, int lesson) { return 1 + day * 2 + lesson; }

    // An element of the timetable at the slot with its group records.
    qint64 Place(qint64 classId, qint64 day, qint64 hour, qint64 division, const QList<Group>& groups,
                 qint64 timetable = kTimetable)
    {
        // The element takes its id before its groups do: with the counter at 4294971001 and two
        // groups, the element gets 4294971001 and the groups 4294971002 and 4294971003. Tests keep
        // the returned id to compare with the server calls.
        const qint64 element = m_nextId++;
        // Plain SQL rather than the model's Input, so a test starts from stored rows whatever the
        // commands do. The slot is not checked here, which lets a test place a lesson on a day,
        // hour or class that the timetable does not have.
        f.school.exec(QStringLiteral("INSERT INTO FX_SCHEDULE_ELEMENT (SCHEDULE_ELEMENT_ID, SCHEDULE_TEMPLATE_ID, DAY_ID, "
                                     "HOUR_ID, CLASS_ID, GROUP_ID) VALUES (:E, :T, :D, :H, :C, :G)"),
                      {{QStringLiteral("E"), fb::Value(element)},
                       {QStringLiteral("T"), fb::Value(timetable)},
                       {QStringLiteral("D"), fb::Value(day)},
                       {QStringLiteral("H"), fb::Value(hour)},
                       {QStringLiteral("C"), fb::Value(classId)},
                       {QStringLiteral("G"), fb::Value(division)}});
        // The lesson's times, or 08:00 - 08:45 for a lesson number the
        // fixture does not have.
        f.school.exec(QStringLiteral("UPDATE FX_SCHEDULE_ELEMENT E SET "
                                     "HOUR_START = COALESCE((SELECT HOUR_START FROM FX_SCHEDULE_HOUR H "
                                     "WHERE H.HOUR_ID = E.HOUR_ID), CAST('08:00:00' AS TIME)), "
                                     "HOUR_END = COALESCE((SELECT HOUR_END FROM FX_SCHEDULE_HOUR H "
                                     "WHERE H.HOUR_ID = E.HOUR_ID), CAST('08:45:00' AS TIME)) "
                                     "WHERE SCHEDULE_ELEMENT_ID = :E"),
                      {{QStringLiteral("E"), fb::Value(element)}});
        // The loop's body is the single exec call. Teacher 0 is stored as NULL, not as the id 0.
        for (const Group& g : groups)
            f.school.exec(QStringLiteral("INSERT INTO FX_SCHEDULE_SUBELEMENT (SCHEDULE_SUBELEMENT_ID, SCHEDULE_ELEMENT_ID, "
                                         "SUBGROUP_ID, ROOM_ID, GRADE_LOADING_ID, TEACHER_ID) "
                                         "VALUES (:S, :E, :SG, :R, :L, :TCH)"),
                          {{QStringLiteral("S"), fb::Value(m_nextId++)},
                           {QStringLiteral("E"), fb::Value(element)},
                           {QStringLiteral("SG"), fb::Value(g.subgroup)},
                           {QStringLiteral("R"), fb::Value(g.room)},
                           {QStringLiteral("L"), fb::Value(g.line)},
                           {QStringLiteral("TCH"), g.teacher ? fb::Value(g.teacher) : fb::Value()}});
        return element;
    }

    // The first row of the view whose key equals the id, or -1. Tests look rows up this way
    // instead of assuming an order; the view must be loaded already, or its rows are not there to
    // search.
    static int RowOf(const M& model, int view, const char* key, qint64 id)
    {
        for (int i = 0; i < model.Rows[view].GetCount(); ++i)
            if (idOf(*model.Rows[view].GetItem(i), key) == id)
                return i;
        return -1;
    }

    // Loads the one view asked for and leaves the others unloaded, so a test that wants the
    // teachers or rooms calls it again with that view. The model reads the tables here and does
    // not see rows changed later.
    std::unique_ptr<M> Loaded(int view, qint64 type = M::kTemplateType, qint64 timetable = kTimetable)
    {
        auto model = std::make_unique<M>(*dm, qlonglong(timetable), qlonglong(type));
        model->LoadView(view);
        return model;
    }

    // Counts the rows of the whole table, not of one timetable. The name is joined into the SQL
    // text, since a table name cannot be a bound parameter.
    qint64 Count(const QString& table) const
    {
        return f.school.value(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt64();
    }

    // One counter for elements and group records, so their ids differ from each other too. It
    // starts beyond 32 bits: cut to 32 bits, 4294971001 would become 3705 and the lookups would
    // fail. The ids written by hand in the tests lie below it, so the two do not meet.
    qint64 m_nextId = 4294971001;
};

// Four lessons are stored and one has a place in the grid. Each of the others has a single wrong
// key: a day, a lesson hour, or a class id that is really the school's.
TEST_F(ClassTimetable, RowsGoToTheSlotsOfTheirDayAndLessonAndUnknownOnesAreSkipped)
{
    const qint64 math = Place(kClass5A, kTuesday, kLesson2, k5AWhole, {{k5AWholeSubgroup, kMathLine, kRoom12, kWorker1}});
    Place(kClass5A, 4294970699, kLesson1, k5AWhole, {{k5AWholeSubgroup, kRussianLine, kRoom21, kWorker2}});
    Place(kClass5A, kMonday, 4294970799, k5AWhole, {{k5AWholeSubgroup, kRussianLine, kRoom21, kWorker2}});
    Place(kSchool, kMonday, kLesson1, k5AWhole, {{k5AWholeSubgroup, kRussianLine, kRoom21, kWorker2}});
    auto model = Loaded(M::ClassView);
    EXPECT_TRUE(model->Loaded[M::ClassView]);
    EXPECT_FALSE(model->Loaded[M::TeacherView]);
    // The caption column and two days of two lessons: 1 + 2 x 2 = 5.
    ASSERT_EQ(model->ColumnCount(), 5);
    const int row = RowOf(*model, M::ClassView, "CLASS_ID", kClass5A);
    ASSERT_GE(row, 0);
    EXPECT_EQ(model->RowCaption(M::ClassView, row), QStringLiteral("5А"));
    int placed = 0;
    // Counts over every row and slot, so a lesson with an unknown key that landed in some wrong
    // cell would be noticed as well. Column 0 is left out because it holds the captions and no
    // cells.
    for (int c = 1; c < model->ColumnCount(); ++c)
        for (int r = 0; r < model->RowCount(M::ClassView); ++r)
            placed += model->Cell(M::ClassView, c, r)->GetCount();
    EXPECT_EQ(placed, 1);
    // Tuesday is day 1 and the second lesson is lesson 1, both from zero, so the column is 1 + 1 x
    // 2 + 1 = 4.
    const TAssociativeArrayList& cell = *model->Cell(M::ClassView, Column(1, 1), row);
    ASSERT_EQ(cell.GetCount(), 1);
    EXPECT_EQ(idOf(*cell.GetItem(0), "SCHEDULE_ELEMENT_ID"), math);
    EXPECT_EQ(model->CellText(M::ClassView, Column(1, 1), row), QStringLiteral("Мат."));
    EXPECT_EQ(model->CellText(M::ClassView, 0, row), QString());
}

// Maths is placed three times and Russian once, so one subject is over its plan and the other
// under it.
TEST_F(ClassTimetable, WeekHoursArePlannedFromTheLinesAndCountedPerCell)
{
    const QList<Group> math{{k5AWholeSubgroup, kMathLine, kRoom12, kWorker1}};
    Place(kClass5A, kMonday, kLesson1, k5AWhole, math);
    Place(kClass5A, kMonday, kLesson2, k5AWhole, math);
    Place(kClass5A, kTuesday, kLesson1, k5AWhole, math);
    Place(kClass5A, kTuesday, kLesson2, k5AWhole, {{k5AWholeSubgroup, kRussianLine, kRoom21, kWorker2}});
    {
        // The inner block drops this model before the lines are changed below; the planned hours
        // belong to the load, and a second model has to read them again.
        auto model = Loaded(M::ClassView);
        const int row = RowOf(*model, M::ClassView, "CLASS_ID", kClass5A);
        // 5 hours over 2 weeks plan 2 a week, 7 over 2 plan 4.
        const TAssociativeArray* mathHours = model->WeekHoursRecord(qlonglong(kClass5A), qlonglong(kMath), false);
        ASSERT_NE(mathHours, nullptr);
        // Both plans are halves and go to the even neighbour: 5 / 2 = 2.5 gives 2 and 7 / 2 = 3.5
        // gives 4. Rounding halves up would plan 3 for maths, and its three lessons would then be
        // exactly enough.
        EXPECT_EQ(mathHours->GetValue(QStringLiteral("WEEK_HOURS")).toInt(), 2);
        EXPECT_EQ(mathHours->GetValue(QStringLiteral("REAL_WEEK_HOURS")).toInt(), 3);
        EXPECT_EQ(model->WeekHoursMessage(qlonglong(kClass5A), qlonglong(kMath)), QStringLiteral("3 из 2 (много)"));
        EXPECT_EQ(model->WeekHoursMessage(qlonglong(kClass5A), qlonglong(kRussian)), QStringLiteral("1 из 4 (мало)"));
        // The colour follows the subject's count for the whole week, not the single cell: maths
        // has 3 of 2, Russian 1 of 4.
        EXPECT_EQ(model->CellColor(M::ClassView, Column(0, 0), row).toLongLong(), M::kTooMany);
        EXPECT_EQ(model->CellColor(M::ClassView, Column(1, 1), row).toLongLong(), M::kTooFew);
        QString label;
        const QStringList lines = model->CellDetails(M::ClassView, Column(0, 0), row, label);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines[0], QStringLiteral("5А 08:30:00 - 09:15:00 Математика (12) Соколова Е. В."));
        // The message names each subject on a line ended by a carriage return, so the return is
        // there even for a single subject.
        EXPECT_EQ(label, QStringLiteral("Математика: 3 из 2 (много)\r"));
    }
    // No stage length, or no hours: nothing planned, every placed lesson too many.
    f.school.exec(QStringLiteral("UPDATE FX_GRADE_LOADING SET STAGE_LOADING_PERIOD = 0 WHERE GRADE_LOADING_ID = :L"),
                  {{QStringLiteral("L"), fb::Value(kRussianLine)}});
    // Russian loses the stage length it would be divided by and maths its hours, so the two ways
    // to have no plan are checked in one load. Neither may fail; both give a plan of 0.
    f.school.exec(QStringLiteral("UPDATE FX_GRADE_LOADING SET LOADING_HOURS = NULL WHERE GRADE_LOADING_ID = :L"),
                  {{QStringLiteral("L"), fb::Value(kMathLine)}});
    auto model = Loaded(M::ClassView);
    const int row = RowOf(*model, M::ClassView, "CLASS_ID", kClass5A);
    EXPECT_EQ(model->WeekHoursMessage(qlonglong(kClass5A), qlonglong(kRussian)), QStringLiteral("1 из 0 (много)"));
    EXPECT_EQ(model->WeekHoursMessage(qlonglong(kClass5A), qlonglong(kMath)), QStringLiteral("3 из 0 (много)"));
    EXPECT_EQ(model->CellColor(M::ClassView, Column(1, 1), row).toLongLong(), M::kTooMany);
}

// The subgroups of a cell have their lessons at the same time, so the cell is one hour of the
// class. It is counted for the subject of its first record.
TEST_F(ClassTimetable, ACellOfTwoSubgroupsCountsOneLessonForItsFirstSubject)
{
    Place(kClass5A, kMonday, kLesson1, k5AEnglishGroups,
          {{k5AGroup1, kEnglish1Line, kRoom12, kWorker1}, {k5AGroup2, kEnglish2Line, kRoom21, kWorker2}});
    Place(kClass5A, kMonday, kLesson2, k5AEnglishGroups,
          {{k5AGroup1, kInformatics1Line, kRoom12, kWorker2}, {k5AGroup2, kEnglish2Line, kRoom21, kWorker2}});
    auto model = Loaded(M::ClassView);
    const TAssociativeArray* english = model->WeekHoursRecord(qlonglong(kClass5A), qlonglong(kEnglish), false);
    ASSERT_NE(english, nullptr);
    // Stays at 1 although three group records are English: the two of the first cell count once,
    // and the one in the second cell comes after informatics and does not count.
    EXPECT_EQ(english->GetValue(QStringLiteral("REAL_WEEK_HOURS")).toInt(), 1);
    const TAssociativeArray* informatics =
        model->WeekHoursRecord(qlonglong(kClass5A), qlonglong(kInformatics), false);
    ASSERT_NE(informatics, nullptr);
    EXPECT_EQ(informatics->GetValue(QStringLiteral("REAL_WEEK_HOURS")).toInt(), 1);
    const int row = RowOf(*model, M::ClassView, "CLASS_ID", kClass5A);
    // The group captions are joined by a comma and a carriage return, and two equal captions are
    // both shown.
    EXPECT_EQ(model->CellText(M::ClassView, Column(0, 0), row), QStringLiteral("Англ.,\rАнгл."));
}

// The first group stays in kRoom12 with kWorker1; each case moves the second. A shared room with
// two teachers is a fault of the room, and a teacher in two rooms at once a fault of the teacher.
// Sharing both is allowed.
TEST_F(ClassTimetable, RoomsAndTeachersAreCheckedPerCell)
{
    // The second group's room and teacher and what the two views should then say; an empty check
    // means no message.
    struct Case
    {
        const char* name;
        qint64 room2;
        qint64 teacher2;
        QString roomCheck;    // of kRoom12's cell
        QString teacherCheck; // of kWorker1's cell
        // The class with its subgroup, one line for each group kWorker1 teaches in the slot, so
        // one line when the second group has another teacher.
        QString teacherText;
    };
    const QString roomError = GetResourceText(QStringLiteral("RES#SCHEDULEROOMERROR"));
    const QString teacherError = GetResourceText(QStringLiteral("RES#SCHEDULETEACHERERROR"));
    const Case cases[] = {
        {"one room, one subject and teacher", kRoom12, kWorker1, {}, {}, QStringLiteral("5А (1 группа)\r5А (2 группа)")},
        {"one room, two teachers", kRoom12, kWorker2, roomError, {}, QStringLiteral("5А (1 группа)")},
        {"one teacher, two rooms", kRoom21, kWorker1, {}, teacherError, QStringLiteral("5А (1 группа)\r5А (2 группа)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lessons of the case before would share the slot and change the checks. The group
        // records go before the elements they refer to.
        f.school.exec(QStringLiteral("DELETE FROM FX_SCHEDULE_SUBELEMENT"));
        f.school.exec(QStringLiteral("DELETE FROM FX_SCHEDULE_ELEMENT"));
        Place(kClass5A, kMonday, kLesson1, k5AEnglishGroups,
              {{k5AGroup1, kEnglish1Line, kRoom12, kWorker1}, {k5AGroup2, kEnglish2Line, c.room2, c.teacher2}});
        // A new model in every pass, since the rows were just replaced. In the third case the
        // second group sits in kRoom21, so kRoom12's cell holds one record and has nothing to
        // report.
        auto rooms = Loaded(M::RoomView);
        const int room = RowOf(*rooms, M::RoomView, "ROOM_ID", kRoom12);
        ASSERT_GE(room, 0);
        QString label;
        rooms->CellDetails(M::RoomView, Column(0, 0), room, label);
        EXPECT_EQ(label, c.roomCheck);
        EXPECT_EQ(rooms->CellColor(M::RoomView, Column(0, 0), room).toLongLong(),
                  c.roomCheck.isEmpty() ? M::kAsPlanned : M::kTooMany);
        auto teachers = Loaded(M::TeacherView);
        const int teacher = RowOf(*teachers, M::TeacherView, "TEACHER_ID", kWorker1);
        ASSERT_GE(teacher, 0);
        // The label still holds the room's message here. In the second case it must go from the
        // room error to empty, so CellDetails has to replace the text and not add to it.
        teachers->CellDetails(M::TeacherView, Column(0, 0), teacher, label);
        EXPECT_EQ(label, c.teacherCheck);
        EXPECT_EQ(teachers->CellText(M::TeacherView, Column(0, 0), teacher), c.teacherText);
        EXPECT_EQ(teachers->CellColor(M::TeacherView, Column(0, 0), teacher).toLongLong(),
                  c.teacherCheck.isEmpty() ? M::kAsPlanned : M::kTooMany);
        // Tuesday's second lesson is empty, and an empty cell gets no colour at all, not the
        // colour of a correct one.
        EXPECT_TRUE(VarIsNull(teachers->CellColor(M::TeacherView, Column(1, 1), teacher)));
    }
}

// Friday's caption agrees with its date. The other day is captioned Monday but dated 6 September
// 2025, a Saturday, so it is named by its date and the caption moves into the note in brackets.
TEST_F(ClassTimetable, AWeekTimetableNamesADayWorkedByAnotherWeekdaysTimetable)
{
    // A QLocale made without arguments is the current default, kept here to be put back after the
    // load.
    const QLocale before;
    // The month and weekday names come in the default locale's language, so the expected texts
    // depend on this line. The captions are finished once the view is loaded, which is why the
    // locale can be restored before they are checked.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const qint64 week = 4294970851;
    // Saturday is inserted before Friday, so the order expected below has to come from the day's
    // data and not from the order of the inserts.
    f.school.exec(QStringLiteral("INSERT INTO FX_SCHEDULE_DAY (DAY_ID, SCHEDULE_TEMPLATE_ID, DAY_CAPTION, DAY_DATE, "
                                 "DAY_INDEX) VALUES (4294970852, :W, 'Понедельник', '2025-09-06', 6)"),
                  {{QStringLiteral("W"), fb::Value(week)}});
    f.school.exec(QStringLiteral("INSERT INTO FX_SCHEDULE_DAY (DAY_ID, SCHEDULE_TEMPLATE_ID, DAY_CAPTION, DAY_DATE, "
                                 "DAY_INDEX) VALUES (4294970853, :W, 'Пятница', '2025-09-05', 5)"),
                  {{QStringLiteral("W"), fb::Value(week)}});
    auto model = Loaded(M::ClassView, M::kWeekType, week);
    QLocale::setDefault(before);
    ASSERT_EQ(model->Days.GetCount(), 2);
    EXPECT_EQ(model->Days.GetItem(0)->GetValue(QStringLiteral("DAY_CAPTION")).toString(),
              QStringLiteral("Пятница - 5 сентября 2025"));
    EXPECT_EQ(model->Days.GetItem(1)->GetValue(QStringLiteral("DAY_CAPTION")).toString(),
              QStringLiteral("Суббота - 6 сентября 2025 (перенос, понедельник)"));
}

TEST_F(ClassTimetable, InputReplacesTheCellWithTheEditorsGroupsWithoutTheCellsGroupKeys)
{
    auto model = Loaded(M::ClassView);
    // The flags are set by hand, without loading those views, just to see that a cancelled input
    // keeps them and a saved one clears them.
    model->Loaded[M::TeacherView] = model->Loaded[M::RoomView] = true;
    const int row = RowOf(*model, M::ClassView, "CLASS_ID", kClass5A);
    int shown = 0;
    // A cancelled editor changes nothing; the caption column opens none.
    EXPECT_FALSE(model->Input(Column(0, 1), row, [&](TAssociativeArray&, TAssociativeArrayList&) {
        ++shown;
        return false;
    }));
    // This editor would count itself and accept. The false result and a count still at 1 show that
    // it was not opened.
    EXPECT_FALSE(model->Input(0, row, [&](TAssociativeArray&, TAssociativeArrayList&) { return ++shown > 0; }));
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(model->Loaded[M::TeacherView]);

    TAssociativeArray seen;
    // Stands in for the real editor pressing OK: it writes the saved element into the cell record
    // and adds one record per group to the list. The returned true is what makes the model take
    // them over.
    ASSERT_TRUE(model->Input(Column(0, 1), row, [&](TAssociativeArray& cell, TAssociativeArrayList& groups) {
        // A copy, because the next lines change the record. It keeps what the model handed over
        // for the checks after the call.
        seen.Assign(&cell);
        cell.SetValue(QStringLiteral("SCHEDULE_ELEMENT_ID"), qlonglong(4294970801));
        cell.SetValue(QStringLiteral("CAPTION"), QStringLiteral("Мат."));
        cell.SetValue(QStringLiteral("SUBJECT_ID"), qlonglong(1)); // a group key: not copied
        TAssociativeArray& group = *groups.Add();
        group.SetValue(QStringLiteral("SCHEDULE_ELEMENT_ID"), qlonglong(4294970801));
        group.SetValue(QStringLiteral("SCHEDULE_SUBELEMENT_ID"), qlonglong(4294970802));
        group.SetValue(QStringLiteral("CLASS_ID"), qlonglong(kClass5A));
        group.SetValue(QStringLiteral("SUBJECT_ID"), qlonglong(kMath));
        group.SetValue(QStringLiteral("PARENT_SUBJECT_ID"), qlonglong(kMath));
        group.SetValue(QStringLiteral("TEACHER_ID"), qlonglong(kWorker1));
        group.SetValue(QStringLiteral("ROOM_ID"), qlonglong(kRoom12));
        group.SetValue(QStringLiteral("SMALL_SUBJECT_CAPTION"), QStringLiteral("Мат."));
        // 5 hours over 2 weeks are a plan of 2 a week, which gives the "1 of 2" message at the
        // end.
        group.SetValue(QStringLiteral("LOADING_HOURS"), 5);
        group.SetValue(QStringLiteral("STAGE_LOADING_PERIOD"), 2);
        return true;
    }));
    // The editor got the slot's keys and no element.
    EXPECT_EQ(idOf(seen, "CLASS_ID"), kClass5A);
    EXPECT_EQ(seen.GetValue(QStringLiteral("CLASS_CAPTION")).toString(), QStringLiteral("5А"));
    EXPECT_EQ(idOf(seen, "DAY_ID"), kMonday);
    EXPECT_EQ(seen.GetValue(QStringLiteral("DAY_CAPTION")).toString(), QStringLiteral("Понедельник"));
    EXPECT_EQ(idOf(seen, "HOUR_ID"), kLesson2);
    EXPECT_EQ(seen.GetValue(QStringLiteral("HOUR_NUMBER")).toInt(), 2);
    EXPECT_EQ(seen.GetValue(QStringLiteral("HOUR_START")).toTime(), QTime(9, 25));
    // The slot was empty, and the Null id tells the editor that there is no element to open yet.
    EXPECT_TRUE(VarIsNull(seen.GetValue(QStringLiteral("SCHEDULE_ELEMENT_ID"))));

    const TAssociativeArrayList& cell = *model->Cell(M::ClassView, Column(0, 1), row);
    ASSERT_EQ(cell.GetCount(), 1);
    const TAssociativeArray& record = *cell.GetItem(0);
    // The group's subject, not the 1 written into the cell record: where both have the key, the
    // group's value stands.
    EXPECT_EQ(idOf(record, "SUBJECT_ID"), kMath);
    EXPECT_EQ(idOf(record, "SCHEDULE_ELEMENT_ID"), 4294970801);
    // The caption was set on the cell record alone and the day came with the slot, so these two
    // show that the cell's other keys are copied onto each group record.
    EXPECT_EQ(record.GetValue(QStringLiteral("CAPTION")).toString(), QStringLiteral("Мат."));
    EXPECT_EQ(idOf(record, "DAY_ID"), kMonday);
    // The other views still show the timetable before this input; a cleared flag has them read
    // again when they are next needed.
    EXPECT_FALSE(model->Loaded[M::TeacherView]);
    EXPECT_FALSE(model->Loaded[M::RoomView]);
    EXPECT_EQ(model->CellText(M::ClassView, Column(0, 1), row), QStringLiteral("Мат."));
    EXPECT_EQ(model->WeekHoursMessage(qlonglong(kClass5A), qlonglong(kMath)), QStringLiteral("1 из 2 (мало)"));
}

// The cell starts with two group records and must end with one. That record keeps the element, its
// division and its slot, so the lesson can be entered again in the same element.
TEST_F(ClassTimetable, ClearDeletesTheGroupRecordsAndResetsTheFirstRecord)
{
    const qint64 element = Place(kClass5A, kMonday, kLesson1, k5AEnglishGroups,
                                 {{k5AGroup1, kEnglish1Line, kRoom12, kWorker1}, {k5AGroup2, kEnglish2Line, kRoom21, kWorker2}});
    auto model = Loaded(M::ClassView);
    const int row = RowOf(*model, M::ClassView, "CLASS_ID", kClass5A);
    // A cell without an element clears nothing.
    EXPECT_FALSE(model->CanClearOrStore(Column(1, 0), row));
    EXPECT_FALSE(model->Clear(Column(1, 0), row));
    // The empty cell is turned down before the server is asked, so the log has no call.
    EXPECT_TRUE(f.school.calls(QStringLiteral("TESSERAN_SCHEDULE_GROUPS_DEL")).isEmpty());

    // A failing call leaves the cell and the server as they were.
    f.school.setBehaviour(QStringLiteral("TESSERAN_SCHEDULE_GROUPS_DEL"), QStringLiteral("raise"),
                          QStringLiteral("Нельзя"), 1);
    // The server call comes before any change to the cell: when it throws, both records are still
    // there. The behaviour is set for one call, so the next attempt goes through.
    EXPECT_ANY_THROW(model->Clear(Column(0, 0), row));
    EXPECT_EQ(model->Cell(M::ClassView, Column(0, 0), row)->GetCount(), 2);
    EXPECT_EQ(Count(QStringLiteral("FX_SCHEDULE_SUBELEMENT")), 2);

    ASSERT_TRUE(model->CanClearOrStore(Column(0, 0), row));
    ASSERT_TRUE(model->Clear(Column(0, 0), row));
    const auto deletes = f.school.calls(QStringLiteral("TESSERAN_SCHEDULE_GROUPS_DEL"));
    // The log includes the call that failed, so the successful one is at index 1.
    ASSERT_EQ(deletes.size(), 2);
    EXPECT_EQ(argText(deletes[1], "SCHEDULE_ELEMENT_ID"), QString::number(element));
    EXPECT_EQ(Count(QStringLiteral("FX_SCHEDULE_SUBELEMENT")), 0);
    const TAssociativeArrayList& cell = *model->Cell(M::ClassView, Column(0, 0), row);
    ASSERT_EQ(cell.GetCount(), 1);
    const TAssociativeArray& first = *cell.GetItem(0);
    EXPECT_EQ(idOf(first, "SCHEDULE_ELEMENT_ID"), element);
    EXPECT_EQ(idOf(first, "GROUP_ID"), k5AEnglishGroups);
    EXPECT_EQ(idOf(first, "DAY_ID"), kMonday);
    // The keys of the removed group become Null, while the captions in the next loop become empty
    // text.
    for (const char* key : {"SCHEDULE_SUBELEMENT_ID", "TEACHER_ID", "ROOM_ID", "GRADE_LOADING_ID", "SUBJECT_ID",
                            "PARENT_SUBJECT_ID", "ROOM_NUMBER"})
        EXPECT_TRUE(VarIsNull(first.GetValue(QString::fromLatin1(key)))) << key;
    for (const char* key : {"TEACHER_CAPTION", "ROOM_CAPTION", "SUBJECT_CAPTION", "SMALL_SUBJECT_CAPTION",
                            "PARENT_SMALL_SUBJECT_CAPTION"})
        EXPECT_EQ(first.GetValue(QString::fromLatin1(key)), QVariant(QString())) << key;
    // toInt gives 0 for Null too, so this accepts either form of a reset number.
    for (const char* key : {"IS_PARENT_SUBJECT_OWNER", "STAGE_LOADING_PERIOD", "LOADING_HOURS"})
        EXPECT_EQ(first.GetValue(QString::fromLatin1(key)).toInt(), 0) << key;
    EXPECT_EQ(model->CellText(M::ClassView, Column(0, 0), row), QString());
    // The subject keeps its hours record after its last lesson is gone; the count in it goes down
    // to 0.
    const TAssociativeArray* english = model->WeekHoursRecord(qlonglong(kClass5A), qlonglong(kEnglish), false);
    ASSERT_NE(english, nullptr);
    EXPECT_EQ(english->GetValue(QStringLiteral("REAL_WEEK_HOURS")).toInt(), 0);
}

// Two lessons of one class trade places. The elements stay in their slots and the group records
// move between them, so each cell gets the other's subject but keeps its own element id, day and
// hour.
TEST_F(ClassTimetable, ExchangeSwapsTheGroupRecordsAndEachCellKeepsItsSlot)
{
    const qint64 math = Place(kClass5A, kMonday, kLesson1, k5AWhole, {{k5AWholeSubgroup, kMathLine, kRoom12, kWorker1}});
    const qint64 russian =
        Place(kClass5A, kTuesday, kLesson2, k5AWhole, {{k5AWholeSubgroup, kRussianLine, kRoom21, kWorker2}});
    auto model = Loaded(M::ClassView);
    const int row = RowOf(*model, M::ClassView, "CLASS_ID", kClass5A);
    const int other = RowOf(*model, M::ClassView, "CLASS_ID", kClass5B);
    const int from = Column(0, 0);
    const int to = Column(1, 1);

    // Without a remembered cell with an element, nothing happens.
    EXPECT_FALSE(model->CanExchange(to, row));
    // Tuesday's first lesson has no element, so there is nothing to exchange from. Storing the
    // caption column leaves nothing remembered either.
    model->Store(Column(1, 0), row);
    EXPECT_FALSE(model->Exchange(to, row));
    model->Store(0, row);
    EXPECT_EQ(model->RememberedColumn, -1);

    model->Store(from, row);
    // Three targets are refused: the remembered cell itself, a cell in another class's row and the
    // caption column.
    EXPECT_FALSE(model->CanExchange(from, row));
    EXPECT_FALSE(model->CanExchange(to, other));
    EXPECT_FALSE(model->CanExchange(0, row));
    EXPECT_TRUE(model->CanExchange(to, row));

    // A failing call changes nothing and keeps the remembered cell.
    f.school.setBehaviour(QStringLiteral("TESSERAN_SCHEDULE_DATA_EXCHANGE"), QStringLiteral("raise"),
                          QStringLiteral("Занято"), 1);
    // The remembered cell is dropped after a successful call and not before, so the user can try
    // again without storing it anew.
    EXPECT_ANY_THROW(model->Exchange(to, row));
    EXPECT_EQ(model->CellText(M::ClassView, from, row), QStringLiteral("Мат."));
    EXPECT_EQ(model->RememberedColumn, from);

    ASSERT_TRUE(model->Exchange(to, row));
    const auto calls = f.school.calls(QStringLiteral("TESSERAN_SCHEDULE_DATA_EXCHANGE"));
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(argText(calls[1], "FROM_SCHEDULE_ELEMENT_ID"), QString::number(math));
    EXPECT_EQ(argText(calls[1], "TO_SCHEDULE_ELEMENT_ID"), QString::number(russian));
    EXPECT_EQ(argText(calls[1], "SCHEDULE_TEMPLATE_ID"), QString::number(kTimetable));
    // Day, hour and times are those of the target slot, the second lesson on Tuesday from 09:25 to
    // 10:10; the source is given by its element id alone.
    EXPECT_EQ(argText(calls[1], "DAY_ID"), QString::number(kTuesday));
    EXPECT_EQ(argText(calls[1], "HOUR_ID"), QString::number(kLesson2));
    EXPECT_EQ(argText(calls[1], "CLASS_ID"), QString::number(kClass5A));
    EXPECT_EQ(argText(calls[1], "HOUR_START"), QStringLiteral("09:25:00"));
    EXPECT_EQ(argText(calls[1], "HOUR_END"), QStringLiteral("10:10:00"));
    EXPECT_EQ(model->RememberedColumn, -1);
    EXPECT_EQ(model->RememberedRow, -1);

    const TAssociativeArray& atTarget = *model->Cell(M::ClassView, to, row)->GetItem(0);
    EXPECT_EQ(model->CellText(M::ClassView, to, row), QStringLiteral("Мат."));
    // The maths text now stands over the id of the former Russian element. If the id moved along
    // with the text, a later clear would delete the groups of the wrong lesson.
    EXPECT_EQ(idOf(atTarget, "SCHEDULE_ELEMENT_ID"), russian);
    EXPECT_EQ(idOf(atTarget, "DAY_ID"), kTuesday);
    EXPECT_EQ(idOf(atTarget, "HOUR_ID"), kLesson2);
    const TAssociativeArray& atSource = *model->Cell(M::ClassView, from, row)->GetItem(0);
    EXPECT_EQ(model->CellText(M::ClassView, from, row), QStringLiteral("Рус."));
    EXPECT_EQ(idOf(atSource, "SCHEDULE_ELEMENT_ID"), math);
    EXPECT_EQ(idOf(atSource, "DAY_ID"), kMonday);

    // The server agrees once the view is loaded again.
    auto reloaded = Loaded(M::ClassView);
    EXPECT_EQ(reloaded->CellText(M::ClassView, to, row), QStringLiteral("Мат."));
    EXPECT_EQ(reloaded->CellText(M::ClassView, from, row), QStringLiteral("Рус."));
}

// The target has no element to trade with, so here the element itself moves, unlike in an exchange
// of two lessons where the ids stay in their slots.
TEST_F(ClassTimetable, ALessonMovedIntoAnEmptyCellKeepsItsElementForClearingAndEditing)
{
    const qint64 math = Place(kClass5A, kMonday, kLesson1, k5AWhole, {{k5AWholeSubgroup, kMathLine, kRoom12, kWorker1}});
    auto form = TScheduleEditorForm::CreateWithDM(nullptr, *dm);
    const int row = RowOf(form->Model(), M::ClassView, "CLASS_ID", kClass5A);
    const int from = Column(0, 0);
    const int to = Column(1, 1);
    // Reads the text through the grid's own model, so it checks what the window shows and not just
    // what the schedule model holds.
    const auto text = [&](int column) { return form->grSchedule->model()->index(row, column).data().toString(); };

    // The buttons act on the focused cell, so each click needs its FocusCell before it: first the
    // source to remember, then the target.
    form->FocusCell(from, row);
    form->btnStore->click();
    form->FocusCell(to, row);
    ASSERT_TRUE(form->btnExchange->isEnabled());
    form->btnExchange->click();
    EXPECT_EQ(argText(f.school.calls(QStringLiteral("TESSERAN_SCHEDULE_DATA_EXCHANGE")).last(), "TO_SCHEDULE_ELEMENT_ID"),
              QStringLiteral("<null>"));
    // The cells hold what the server holds: the moved element at its new
    // slot, nothing left behind.
    EXPECT_EQ(text(to), QStringLiteral("Мат."));
    EXPECT_EQ(text(from), QString());
    EXPECT_EQ(idOf(*form->Model().Cell(M::ClassView, to, row)->GetItem(0), "SCHEDULE_ELEMENT_ID"), math);
    // The source holds no records at all, not a reset one as after Clear, because its element has
    // left the slot.
    EXPECT_EQ(form->Model().Cell(M::ClassView, from, row)->GetCount(), 0);
    const TAssociativeArray* mathHours =
        form->Model().WeekHoursRecord(qlonglong(kClass5A), qlonglong(kMath), false);
    ASSERT_NE(mathHours, nullptr);
    // A move is neither a new lesson nor a lost one, so the week still counts 1.
    EXPECT_EQ(mathHours->GetValue(QStringLiteral("REAL_WEEK_HOURS")).toInt(), 1);

    // Editing the moved lesson hands the editor its element, not a new one.
    QVariant edited;
    // Replaces the real editor. It notes the element it is given and cancels, so the lesson stays
    // as it is for the clear that follows.
    form->SetCellEditor([&](TAssociativeArray& cell, TAssociativeArrayList&) {
        edited = cell.GetValue(QStringLiteral("SCHEDULE_ELEMENT_ID"));
        return false;
    });
    form->btnInput->click();
    EXPECT_EQ(edited.toLongLong(), math);

    // Clearing it deletes its groups on the server.
    ASSERT_TRUE(form->btnClear->isEnabled());
    form->btnClear->click();
    const auto deletes = f.school.calls(QStringLiteral("TESSERAN_SCHEDULE_GROUPS_DEL"));
    ASSERT_EQ(deletes.size(), 1);
    EXPECT_EQ(argText(deletes[0], "SCHEDULE_ELEMENT_ID"), QString::number(math));
    EXPECT_EQ(Count(QStringLiteral("FX_SCHEDULE_SUBELEMENT")), 0);
    EXPECT_EQ(text(to), QString());
}

// Three windows in turn: one that was not shown and must leave no file, one that is shown and
// moved, and one that must come up where the second stood.
TEST_F(ClassTimetable, TheWindowKeepsItsPlaceAndSizeOnceShown)
{
    QTemporaryDir settings;
    // The geometry goes to a file in a temporary folder, apart from the user's settings. The guard
    // below resets the name even when a check ends the test early.
    SetGeometryFileName(settings.filePath(QStringLiteral("tesseran.ini")));
    const auto restore = qScopeGuard([] { SetGeometryFileName({}); });
    // On the screen, and no smaller than the window allows.
    const QRect kept(0, 30, 800, 540);
    {
        // A window never shown keeps nothing.
        auto unseen = TScheduleEditorForm::CreateWithDM(nullptr, *dm);
        // Adding 10 to all four edges moves the rectangle without changing its size, so this
        // window does have a geometry of its own that could have been written.
        unseen->setGeometry(kept.adjusted(10, 10, 10, 10));
    }
    EXPECT_FALSE(QFileInfo::exists(settings.filePath(QStringLiteral("tesseran.ini"))));
    {
        auto form = TScheduleEditorForm::CreateWithDM(nullptr, *dm);
        form->show();
        form->setGeometry(kept);
        form->hide();
    }
    // Opened after the block, when the shown window has been hidden and destroyed and its geometry
    // is in the file.
    QSettings ini(settings.filePath(QStringLiteral("tesseran.ini")), QSettings::IniFormat);
    for (const char* key : {"X", "Y", "Width", "Height"})
        EXPECT_TRUE(ini.contains(QStringLiteral("ScheduleEditorForm/") + QString::fromLatin1(key))) << key;
    auto again = TScheduleEditorForm::CreateWithDM(nullptr, *dm);
    EXPECT_EQ(again->size(), kept.size());
    // The position is compared with the stored values and not with the rectangle asked for, so the
    // check also holds where the platform put the window elsewhere. The size has to match exactly.
    EXPECT_EQ(again->pos(), QPoint(ini.value(QStringLiteral("ScheduleEditorForm/X")).toInt(),
                                   ini.value(QStringLiteral("ScheduleEditorForm/Y")).toInt()));
}

// A restore is refused for a template and for a cell without an element. Otherwise the server's
// answer decides whether the class view is read again.
TEST_F(ClassTimetable, ARestoreReloadsTheClassViewOnlyWhenTheServerReportsSuccess)
{
    const qint64 element =
        Place(kClass5A, kMonday, kLesson1, k5AWhole, {{k5AWholeSubgroup, kMathLine, kRoom12, kWorker1}});
    auto templ = Loaded(M::ClassView);
    const int row = RowOf(*templ, M::ClassView, "CLASS_ID", kClass5A);
    EXPECT_FALSE(templ->Restore(Column(0, 0), row));

    auto week = Loaded(M::ClassView, M::kWeekType);
    EXPECT_FALSE(week->Restore(Column(1, 0), row)); // no element
    // For one call the procedure returns no row, which counts as no success even though nothing is
    // raised.
    f.school.setBehaviour(QStringLiteral("TESSERAN_SCHEDULE_EL_RESTORE"), QStringLiteral("empty"), {}, 1);
    // The loads above have already read the data, so the count so far is the base: unchanged after
    // the empty answer, one more after the success.
    const qint64 reads = f.school.calls(QStringLiteral("TESSERAN_SCHEDULE_DATA_LIST")).size();
    EXPECT_FALSE(week->Restore(Column(0, 0), row));
    EXPECT_EQ(f.school.calls(QStringLiteral("TESSERAN_SCHEDULE_DATA_LIST")).size(), reads);
    EXPECT_TRUE(week->Loaded[M::ClassView]);

    EXPECT_TRUE(week->Restore(Column(0, 0), row));
    const auto restores = f.school.calls(QStringLiteral("TESSERAN_SCHEDULE_EL_RESTORE"));
    // The empty answer and the success. The two refused restores before them did not reach the
    // server.
    ASSERT_EQ(restores.size(), 2);
    EXPECT_EQ(argText(restores[1], "TEMPLATE_ID"), QString::number(kTimetable));
    EXPECT_EQ(argText(restores[1], "ELEMENT_ID"), QString::number(element));
    EXPECT_EQ(f.school.calls(QStringLiteral("TESSERAN_SCHEDULE_DATA_LIST")).size(), reads + 1);
    EXPECT_TRUE(week->Loaded[M::ClassView]);
}

// Without days there are no slots, and the grid has to manage with 1 + 0 x 2 = 1 column while
// still listing both classes.
TEST_F(ClassTimetable, TheWindowShowsTheCaptionColumnAloneWithoutDaysAndNoRestoreForATemplate)
{
    f.school.exec(QStringLiteral("DELETE FROM FX_SCHEDULE_DAY"));
    auto form = TScheduleEditorForm::CreateWithDM(nullptr, *dm);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Редактирование шаблона расписания [Основное расписание]"));
    EXPECT_EQ(form->grSchedule->model()->columnCount(), 1);
    EXPECT_EQ(form->grSchedule->model()->rowCount(), 2);
    EXPECT_FALSE(form->miRestoreCell->isVisible());
    // The window is not shown in this test, so isVisible would be false for any button;
    // isVisibleTo tells whether it would appear with its window.
    EXPECT_TRUE(form->btnInput->isVisibleTo(form.get()));
    // Commands on the caption column do nothing.
    form->FocusCell(0, 0);
    EXPECT_FALSE(form->btnClear->isEnabled());
    // Calls the handlers directly, past the disabled buttons, so the handlers themselves must
    // refuse the caption column. No dialog is expected, and none is prepared for.
    form->miInputDataClick();
    form->miStoreCellClick();
    EXPECT_EQ(form->Model().RememberedColumn, -1);

    // The type is read when the window is created, so it is changed first; the template window
    // made above is not affected.
    dm->CurrentTypeID = qlonglong(M::kWeekType);
    auto week = TScheduleEditorForm::CreateWithDM(nullptr, *dm);
    EXPECT_TRUE(week->miRestoreCell->isVisible());
}

// The whole path with the real cell editor: input in the window, the saved rows, the cell's text
// and colours as painted, and the same lesson in the teachers view.
TEST_F(ClassTimetable, ALessonEnteredThroughTheCellEditorShowsInTheClassAndTeacherViews)
{
    auto form = TScheduleEditorForm::CreateWithDM(nullptr, *dm);
    ASSERT_EQ(form->grSchedule->model()->columnCount(), 5);
    EXPECT_EQ(form->Header->BandRowHeight(), 40);
    const int row = RowOf(form->Model(), M::ClassView, "CLASS_ID", kClass5A);
    form->FocusCell(Column(0, 0), row);
    EXPECT_TRUE(form->btnInput->isEnabled());
    EXPECT_FALSE(form->btnClear->isEnabled());

    bool edited = false;
    // Has to be set before the input command, which waits in the modal editor until that is
    // closed. Any other dialog is closed at once, so the test fails at the check of the flag
    // instead of hanging.
    onNextModal([&](QWidget* modal) {
        auto* editor = dynamic_cast<TSchedulerGradeTaskEditorForm*>(modal);
        if (!editor) {
            modal->close();
            return;
        }
        // The choosers take a position in the editor's lists, so subject line and room are found
        // by id first. Group 0 is the only one filled in.
        for (int i = 0; i < editor->Subjects.GetCount(); ++i)
            if (idOf(*editor->Subjects.GetItem(i), "GRADE_LOADING_ID") == kMathLine)
                editor->ChooseSubject(0, i);
        for (int i = 0; i < editor->Rooms.GetCount(); ++i)
            if (idOf(*editor->Rooms.GetItem(i), "ROOM_ID") == kRoom12)
                editor->ChooseRoom(0, i);
        edited = true;
        editor->btnSave->click();
    });
    form->miInputDataClick();
    ASSERT_TRUE(edited);
    const QModelIndex cell = form->grSchedule->model()->index(row, Column(0, 0));
    EXPECT_EQ(cell.data().toString(), QStringLiteral("Мат."));
    EXPECT_TRUE(form->btnClear->isEnabled());
    EXPECT_EQ(Count(QStringLiteral("FX_SCHEDULE_ELEMENT")), 1);

    // The current cell keeps the colour of its subject's hours, and its
    // lesson reads on it in the focused grid.
    form->resize(800, 600);
    form->show();
    form->activateWindow();
    // The selection is drawn differently in an active, focused window, and that is the state to be
    // measured; hence the wait before the focus and the current cell are set.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->grSchedule->setFocus();
    form->grSchedule->setCurrentIndex(cell);
    // Without this the colour check could pass on a cell that is not selected, where the subject's
    // colour shows anyway.
    ASSERT_TRUE(form->grSchedule->selectionModel()->isSelected(cell));
    QApplication::processEvents();
    const QVariant colour = form->Model().CellColor(M::ClassView, Column(0, 0), row);
    ASSERT_FALSE(VarIsNull(colour)) << "the subject's hours give the cell a colour";
    // Measured on a picture of the viewport, so it covers what the delegate and style really
    // paint, not the colours the model reports.
    const gridtest::CellText text =
        gridtest::CellTextOf(form->grSchedule->viewport()->grab().toImage(), form->grSchedule->visualRect(cell));
    // The model's colour is in BGR order and is converted before it is compared with the pixels.
    EXPECT_EQ(text.background.rgb(), ColorFromBGR(colour.toLongLong()).rgb());
    EXPECT_GE(text.contrast, 4.5);

    form->TabControl->setCurrentIndex(M::TeacherView);
    EXPECT_FALSE(form->btnInput->isVisibleTo(form.get()));
    // The other views' band row follows its captions.
    EXPECT_EQ(form->Header->Bands().BandHeight, 0);
    // Looked up after the tab change, which is what loads the teachers view. The script chose no
    // teacher, yet the lesson is in kWorker1's row: the teacher came with the chosen line.
    const int teacher = RowOf(form->Model(), M::TeacherView, "TEACHER_ID", kWorker1);
    ASSERT_GE(teacher, 0);
    EXPECT_EQ(form->grSchedule->model()->index(teacher, Column(0, 0)).data().toString(), QStringLiteral("5А"));
}
