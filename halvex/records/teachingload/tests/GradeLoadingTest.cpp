// The teaching load of a class: the rows a curriculum fills from its subject
// rows, the class's divisions and the stored lines; on the school fixture,
// what the teacher drop-down stores and what a failed save leaves shown; the
// teacher's weekly lessons.

#include "halvex/records/teachingload/GradeLoadingFormUnit.h"
#include "halvex/records/teachingload/TeacherLoadingDetailFormUnit.h"
#include "halvex/records/teachingload/TeacherSelectorFormUnit.h"
#include "halvex/records/tests/RecordsTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTreeView>

#include <initializer_list>
#include <utility>

using namespace velmor;
using namespace testsupport::school;
using recordstest::RecordsOnFixture;

namespace {

using Row = std::initializer_list<std::pair<const char*, QVariant>>;

void fill(TAssociativeArrayList& list, std::initializer_list<Row> rows)
{
    for (const Row& row : rows) {
        TAssociativeArray& record = *list.Add();
        for (const auto& [key, value] : row)
            record.SetValue(QString::fromLatin1(key), value);
    }
}

const QVariant kNull = VarNull();
// The undivided class has the same id as group and as subgroup, so a line stored under either
// finds it. The other divisions in these tests use different ids for the two.
constexpr qlonglong kWhole = 10, kWholeSub = 10, kEng = 1, kGer = 2, kInf = 3, kTech = 4, kStageId = 7;

// The undivided class first, as the server lists it.
void wholeClass(TAssociativeArrayList& d)
{
    // Neither the group nor its subgroup names a subject, which makes this row the fallback for a
    // subject that no division covers.
    fill(d, {{{"GROUP_ID", kWhole},
              {"GROUP_CAPTION", QStringLiteral("Весь класс")},
              {"GROUP_SUBJECT_ID", kNull},
              {"SUBGROUP_ID", kWholeSub},
              {"SUBGROUP_CAPTION", QStringLiteral("5А")},
              {"SUBJECT_ID", kNull},
              {"SUBJECT_CAPTION", kNull}}});
}

void subject(TAssociativeArrayList& s, qlonglong id, const QString& caption, const QVariant& val,
             const QVariant& period)
{
    // The stage loading id is derived from the subject id, for example 300 for subject 3, so each
    // subject's row has its own.
    fill(s, {{{"SUBJECT_ID", id},
              {"SUBJECT_CAPTION", caption},
              {"VAL", val},
              {"STAGE_ID", kStageId},
              {"STAGE_LOADING_ID", id * 100},
              {"STAGE_LOADING_PERIOD", period}}});
}

// groupSubject is the curriculum subject the whole division was made for, Null if none; studied is
// what this one subgroup takes. The two may differ, as with German inside a division made for the
// foreign language.
void division(TAssociativeArrayList& d, qlonglong group, const QString& caption, const QVariant& groupSubject,
              qlonglong subgroup, const QString& subgroupCaption, const QVariant& studied, const QString& studiedCaption)
{
    fill(d, {{{"GROUP_ID", group},
              {"GROUP_CAPTION", caption},
              {"GROUP_SUBJECT_ID", groupSubject},
              {"SUBGROUP_ID", subgroup},
              {"SUBGROUP_CAPTION", subgroupCaption},
              {"SUBJECT_ID", studied},
              {"SUBJECT_CAPTION", studiedCaption}}});
}

// Lists only the rows passed in and does not go down into their subgroups, so the tests call it
// again on a row's Subgroups.
QStringList captions(const QList<TGradeLoadingRow>& rows)
{
    QStringList out;
    for (const TGradeLoadingRow& r : rows)
        out << r.SubjectCaption + u'|' + r.DivisionCaption + u'|' + r.TeacherCaption;
    return out;
}

} // namespace

TEST(GradeLoadingFill, ADivisionMadeForTheSubjectGivesItsSubgroupsWithTheirOwnSubjects)
{
    TAssociativeArrayList s, d, l;
    subject(s, kEng, QStringLiteral("Иностранный язык"), 102, 34);
    wholeClass(d);
    // The two rows of group 20 are separated by one of group 30, so the subgroups must be
    // collected by group id and not by neighbouring rows. Group 30 serves neither this subject nor
    // a subgroup studying it, and stays out.
    division(d, 20, QStringLiteral("Языки по группам"), kEng, 21, QStringLiteral("1 группа"), kEng,
             QStringLiteral("Английский язык"));
    division(d, 30, QStringLiteral("Технология"), kNull, 31, QStringLiteral("Мальчики"), kTech,
             QStringLiteral("Технология"));
    division(d, 20, QStringLiteral("Языки по группам"), kEng, 22, QStringLiteral("2 группа"), kGer,
             QStringLiteral("Немецкий язык"));
    // A stored line is matched to its subgroup with the studied subject, German, in SUBJECT_ID and
    // the curriculum's subject in CURRICULUM_SUBJECT_ID.
    fill(l, {{{"LOADING_ID", 500}, {"SUBJECT_ID", kGer}, {"SUBGROUP_ID", 22}, {"CURRICULUM_SUBJECT_ID", kEng},
              {"TEACHER_ID", 9}, {"TEACHER_CAPTION", QStringLiteral("Морозов А. П.")}}});

    const QList<TGradeLoadingRow> rows = FillGradeLoading(s, d, l);
    ASSERT_EQ(rows.size(), 1);
    const TGradeLoadingRow& row = rows[0];
    EXPECT_EQ(row.DivisionCaption, QStringLiteral("Языки по группам"));
    // On a divided subject the row carries the group's id, 20; the ids of the subgroups, 21 and
    // 22, are on the rows below it.
    EXPECT_EQ(row.SubgroupID.toLongLong(), 20);
    EXPECT_EQ(row.Plan.toInt(), 102);
    // 102 hours over a period of 34 give 3 lessons a week.
    EXPECT_EQ(row.Week.toInt(), 3);
    EXPECT_FALSE(row.TeacherEditable);
    EXPECT_EQ(captions(row.Subgroups), (QStringList{QStringLiteral("Английский язык|1 группа|"),
                                                   QStringLiteral("Немецкий язык|2 группа|Морозов А. П.")}));
    // The subgroup keeps both subjects: the one it studies and the one the curriculum lists.
    // Mixing them up would attach the line to the wrong subject.
    EXPECT_EQ(row.Subgroups[1].SubjectID.toLongLong(), kGer);
    EXPECT_EQ(row.Subgroups[1].CurriculumSubjectID.toLongLong(), kEng);
    EXPECT_EQ(row.Subgroups[1].StageID.toLongLong(), kStageId);
    EXPECT_TRUE(row.Subgroups[0].TeacherEditable);
    // The first subgroup's line was not stored: it is added, not yet stored.
    ASSERT_EQ(l.GetCount(), 2);
    // The added line goes after the stored one, so the positions of lines already in the list do
    // not move.
    const TAssociativeArray& added = *l.GetItem(1);
    EXPECT_EQ(added.GetValue(QStringLiteral("SUBGROUP_ID")).toLongLong(), 21);
    EXPECT_TRUE(VarIsNull(added.GetValue(QStringLiteral("LOADING_ID"))));
    EXPECT_TRUE(VarIsNull(added.GetValue(QStringLiteral("TEACHER_ID"))));
    // The key is absent, not Null: the filling does not put the stage loading id into the line it
    // adds.
    EXPECT_FALSE(added.HasKey(QStringLiteral("STAGE_LOADING_ID")));
}

TEST(GradeLoadingFill, ADivisionBySubjectShowsASubgroupAgainWhenItRecursAfterAnother)
{
    TAssociativeArrayList s, d, l;
    subject(s, kInf, QStringLiteral("Информатика"), 34, 34);
    wholeClass(d);
    // The division names no subject of its own; it is chosen because some of its subgroups study
    // this one.
    division(d, 40, QStringLiteral("Группы по выбору"), kNull, 41, QStringLiteral("Группа А"), kInf,
             QStringLiteral("Информатика"));
    // Subgroup 41 again, directly after itself and with another subject: it is folded into the row
    // before and gives no second one.
    division(d, 40, QStringLiteral("Группы по выбору"), kNull, 41, QStringLiteral("Группа А"), kTech,
             QStringLiteral("Технология"));
    division(d, 40, QStringLiteral("Группы по выбору"), kNull, 42, QStringLiteral("Группа Б"), kInf,
             QStringLiteral("Информатика"));
    // The same subgroup after 42 starts a new row, although the subject studied here is German.
    // Only the subgroup of the row just before is compared.
    division(d, 40, QStringLiteral("Группы по выбору"), kNull, 41, QStringLiteral("Группа А"), kGer,
             QStringLiteral("Немецкий язык"));

    const QList<TGradeLoadingRow> rows = FillGradeLoading(s, d, l);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].DivisionCaption, QStringLiteral("Группы по выбору"));
    EXPECT_EQ(rows[0].SubgroupID.toLongLong(), 40);
    EXPECT_EQ(captions(rows[0].Subgroups),
              (QStringList{QStringLiteral("Информатика|Группа А|"), QStringLiteral("Информатика|Группа Б|"),
                           QStringLiteral("Информатика|Группа А|")}));
    // In a division found through its subgroups each row takes the curriculum's subject, even the
    // last, which comes from the German row.
    for (const TGradeLoadingRow& sub : rows[0].Subgroups)
        EXPECT_EQ(sub.SubjectID.toLongLong(), kInf);
    // Two lines: the recurring subgroup finds the line added before.
    EXPECT_EQ(l.GetCount(), 2);
}

TEST(GradeLoadingFill, ASubjectOfTheWholeClassOrOfAClassWithoutDivisions)
{
    TAssociativeArrayList s, d, l;
    subject(s, kInf, QStringLiteral("Информатика"), 34, 34);
    wholeClass(d);
    // The line is stored under the id of the undivided class, so the filling finds it and has none
    // to add; the count stays at 1.
    fill(l, {{{"LOADING_ID", 600}, {"SUBJECT_ID", kInf}, {"SUBGROUP_ID", kWhole}, {"CURRICULUM_SUBJECT_ID", kInf},
              {"TEACHER_ID", 8}, {"TEACHER_CAPTION", QStringLiteral("Соколова Е. В.")}}});
    QList<TGradeLoadingRow> rows = FillGradeLoading(s, d, l);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(captions(rows), QStringList{QStringLiteral("Информатика|Весь класс|Соколова Е. В.")});
    EXPECT_TRUE(rows[0].Subgroups.isEmpty());
    EXPECT_TRUE(rows[0].TeacherEditable);
    EXPECT_EQ(rows[0].SubgroupID.toLongLong(), kWhole);
    EXPECT_EQ(l.GetCount(), 1);

    // No division rows: nothing to store a line for.
    TAssociativeArrayList none, lines;
    // Without even the undivided class there is no subgroup id to store a teacher under, so the
    // cell cannot be edited and the list of lines stays empty.
    rows = FillGradeLoading(s, none, lines);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(captions(rows), QStringList{QStringLiteral("Информатика||")});
    EXPECT_FALSE(rows[0].TeacherEditable);
    EXPECT_TRUE(VarIsNull(rows[0].SubgroupID));
    EXPECT_EQ(lines.GetCount(), 0);
}

TEST(GradeLoadingFill, WeeklyLessonsRoundHalfToEvenAndNeedAPeriod)
{
    struct Case
    {
        QVariant val, period, plan, week;
    };
    // Without a usable period the plan comes out as 0 as well, even though the row has 68 hours;
    // the weekly figure is then Null, not 0.
    const Case cases[] = {
        {34, 4, 34, 8},      // 8.5
        {30, 4, 30, 8},      // 7.5
        {35, 34, 35, 1},     // 1.03
        {170, 34, 170, 5},
        {68, 0, 0, kNull},
        {68, kNull, 0, kNull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.val.toString().toStdString() + " / " + c.period.toString().toStdString());
        TAssociativeArrayList s, d, l;
        subject(s, kInf, QStringLiteral("Информатика"), c.val, c.period);
        wholeClass(d);
        const QList<TGradeLoadingRow> rows = FillGradeLoading(s, d, l);
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].Plan.toInt(), c.plan.toInt());
        // Compared before the numbers, since a Null would convert to 0 and pass for a zero figure.
        EXPECT_EQ(VarIsNull(rows[0].Week), VarIsNull(c.week));
        if (!VarIsNull(c.week)) {
            EXPECT_EQ(rows[0].Week.toInt(), c.week.toInt());
        }
    }
}

TEST(TeacherSelector, FocusesTheLastTeacherWithTheIdElseTheFirst)
{
    browsertest::HostOnFixture f;
    TAssociativeArray task;
    TChildDM dm(&f.host->Connector().CurrentUser, &task, qlonglong(kSchool));
    TAssociativeArrayList teachers;
    // Id 1 occurs twice so that the test can tell the last match from the first.
    fill(teachers, {{{"TEACHER_ID", 1}, {"TEACHER_CAPTION", QStringLiteral("Акулова")}},
                    {{"TEACHER_ID", 2}, {"TEACHER_CAPTION", QStringLiteral("Белов")}},
                    {{"TEACHER_ID", 1}, {"TEACHER_CAPTION", QStringLiteral("Акулова (совм.)")}}});
    // Id 1 gives row 2, its second occurrence. An unknown id and a Null both fall back to row 0,
    // so some teacher is focused whenever the list has any.
    const std::pair<QVariant, int> cases[] = {{1, 2}, {2, 1}, {99, 0}, {kNull, 0}};
    // One selector serves all cases, so each Fill also has to replace the rows, the focus and the
    // result of the one before.
    TTeacherSelectorForm selector;
    for (const auto& [id, row] : cases) {
        SCOPED_TRACE(id.toString().toStdString());
        selector.Fill(dm, id, teachers);
        EXPECT_EQ(selector.grTeachers->currentIndex().row(), row);
        // The result is cancel right after filling, so closing the drop-down without a choice
        // counts as cancelling.
        EXPECT_EQ(selector.ModalResult(), TTeacherSelectorForm::mrCancel);
        ASSERT_NE(selector.GetSelected(), nullptr);
        EXPECT_TRUE(selector.btnLoading->isEnabled());
    }
    // No teachers: nothing to choose, no load to show.
    TAssociativeArrayList none;
    selector.Fill(dm, 1, none);
    EXPECT_EQ(selector.GetSelected(), nullptr);
    EXPECT_FALSE(selector.btnLoading->isEnabled());
}

TEST(TeacherLoadingDetail, TheFooterSumsTheRoundedWeeklyLessons)
{
    // Zero gives an empty text, a value below one loses its leading zero, as 0.5 gives .5, and
    // decimals appear only where needed: 5 stays 5.
    const std::pair<double, const char*> formats[] = {{0, ""}, {5, "5"}, {2.5, "2.5"}, {0.5, ".5"}, {10.1, "10.1"},
                                                      {3.25, "3.25"}};
    for (const auto& [value, expected] : formats)
        EXPECT_EQ(FormatOptionalDigits(value), QString::fromLatin1(expected)) << value;
}

// The tests run against the school fixture with class 5А focused; a test that needs another class
// focuses it before creating its form. They check the server calls and the stored tables as well
// as the grid.
class GradeLoading : public RecordsOnFixture
{
protected:
    void SetUp() override
    {
        RecordsOnFixture::SetUp();
        Focus(kStage, kClass5A, QStringLiteral("5А"));
    }

    // Both ids lie above 2^32, so they have to be read as 64-bit numbers throughout; a 32-bit
    // conversion could not hold them.
    static constexpr qint64 kSokolova = 4294967310;
    static constexpr qint64 kMorozov = 4294967311;

    // The index may point at any column of the row, since the sibling lookup moves to the wanted
    // one and keeps the parent, so it works for subgroup rows too.
    static QString cellText(const TGradeLoadingForm&, const QModelIndex& row, int column)
    {
        return row.siblingAtColumn(column).data().toString();
    }
    static QStringList rowTexts(const TGradeLoadingForm& form)
    {
        QStringList out;
        for (int r = 0; r < form.Model->rowCount(); ++r) {
            const QModelIndex row = form.RowIndex(r);
            QStringList cells;
            // Walks the columns by number, so the subject column must stay first and the teacher
            // column last of the five shown.
            for (int c = TGradeLoadingForm::colSubject; c <= TGradeLoadingForm::colTeacher; ++c)
                cells << cellText(form, row, c);
            out << cells.join(u'|');
            // Subgroup rows are indented by two spaces and leave out the plan and weekly columns.
            for (int k = 0; k < form.Model->rowCount(row); ++k)
                out << QStringLiteral("  ") + cellText(form, form.RowIndex(r, k), TGradeLoadingForm::colSubject) +
                           u'|' + cellText(form, form.RowIndex(r, k), TGradeLoadingForm::colDivision) + u'|' +
                           cellText(form, form.RowIndex(r, k), TGradeLoadingForm::colTeacher);
        }
        return out;
    }
    // Opens the drop-down on the row's teacher cell.
    static TTeacherSelectorForm& dropDown(TGradeLoadingForm& form, const QModelIndex& row)
    {
        // The cell must be focused first, as the drop-down takes no row and opens for the focused
        // one.
        form.FocusTeacherCell(row);
        form.DropDownTeacher();
        // A fatal assertion cannot be used in a function that returns a value, so a drop-down that
        // fails to open is reported here and the test goes on.
        EXPECT_TRUE(form.TeacherSelector->IsOpen());
        // The selector belongs to the form and is the same object at each opening, so a test may
        // keep the reference while it closes and opens again.
        return *form.TeacherSelector;
    }
    // Focuses the teacher as a user would and presses the select button. If the id is not in the
    // list, the row focused on opening stays and is the one chosen.
    static void choose(TTeacherSelectorForm& selector, qint64 teacherId)
    {
        for (int r = 0; r < selector.Model->rowCount(); ++r)
            if (selector.FTeachers.GetItem(r)->GetValue(QStringLiteral("TEACHER_ID")).toLongLong() == teacherId)
                selector.grTeachers->setCurrentIndex(selector.Model->index(r, 0));
        selector.btnSelect->click();
    }
    QList<testsupport::FixtureCall> saves() const
    {
        // Returns the calls recorded since the last clearCalls, so a test that counts saves clears
        // them before the action it checks.
        return f.school.calls(QStringLiteral("TESSERAN_GRADE_LOADING_ADD"));
    }
};

TEST_F(GradeLoading, ShowsEachCurriculumOfTheClassWithItsSubjectsDivisionsAndTeachers)
{
    auto form = TGradeLoadingForm::CreateWithDM(nullptr, *dm);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Учебная нагрузка 5А"));
    EXPECT_GE(form->minimumWidth(), 912);
    ASSERT_EQ(form->tbCurriculums->count(), 2);
    EXPECT_EQ(form->tbCurriculums->tabText(0), QStringLiteral("Базисный учебный план 2024"));
    // The divided subjects show no teacher on their own row. Geometry has a plan of 0 and an empty
    // weekly cell, not a zero.
    EXPECT_EQ(rowTexts(*form),
              (QStringList{QStringLiteral("Математика|Весь класс|170|5|Соколова Е. В."),
                           QStringLiteral("Русский язык|Весь класс|204|6|"),
                           QStringLiteral("Английский язык|Английский язык по группам|102|3|"),
                           QStringLiteral("  Английский язык|1 группа|Соколова Е. В."),
                           QStringLiteral("  Английский язык|2 группа|Морозов А. П."),
                           QStringLiteral("Информатика|Группы по информатике|34|1|"),
                           QStringLiteral("  Информатика|Группа А|"),
                           QStringLiteral("  Информатика|Группа Б|"),
                           QStringLiteral("Геометрия|Весь класс|0||")}));
    EXPECT_EQ(form->grGradeLoading->currentIndex(), form->RowIndex(0));
    EXPECT_TRUE(form->grGradeLoading->isExpanded(form->RowIndex(2)));
    // A subject with subgroups has no teacher of its own; its subgroups do.
    EXPECT_FALSE(form->CanEditTeacher(form->RowIndex(2)));
    EXPECT_TRUE(form->CanEditTeacher(form->RowIndex(2, 0)));
    EXPECT_TRUE(form->CanEditTeacher(form->RowIndex(0)));
    // Trying to open the drop-down on a divided subject does nothing; the refusal lies in the
    // opening itself and not only in CanEditTeacher.
    form->FocusTeacherCell(form->RowIndex(2));
    form->DropDownTeacher();
    EXPECT_FALSE(form->TeacherSelector->IsOpen());

    // The same class under another curriculum: English now has 170 hours, not 102, and its
    // subgroups show no teacher, so the lines shown are those of the selected curriculum.
    form->tbCurriculums->setCurrentIndex(1);
    EXPECT_EQ(rowTexts(*form), (QStringList{QStringLiteral("Английский язык|Английский язык по группам|170|5|"),
                                            QStringLiteral("  Английский язык|1 группа|"),
                                            QStringLiteral("  Английский язык|2 группа|"),
                                            QStringLiteral("Математика|Весь класс|136|4|")}));
}

TEST_F(GradeLoading, ANewLineIsStoredOnceAndUpdatedAfterwards)
{
    auto form = TGradeLoadingForm::CreateWithDM(nullptr, *dm);
    f.school.clearCalls();
    // This index is used across both saves, which works only as long as a save updates the cell
    // and does not rebuild the model.
    const QModelIndex russian = form->RowIndex(1);
    TTeacherSelectorForm& selector = dropDown(*form, russian);
    // The line has no teacher yet, so the focus falls on the first row.
    EXPECT_EQ(selector.grTeachers->currentIndex().row(), 0);
    choose(selector, kMorozov);
    EXPECT_FALSE(selector.IsOpen());
    EXPECT_EQ(cellText(*form, russian, TGradeLoadingForm::colTeacher), QStringLiteral("Морозов А. П."));
    auto calls = saves();
    ASSERT_EQ(calls.size(), 1);
    // A Null line id marks the line as new. The stage loading, subject and subgroup ids then say
    // what the new line is for.
    EXPECT_TRUE(calls[0].arg(QStringLiteral("LOADING_ID")).isNull());
    EXPECT_EQ(calls[0].arg(QStringLiteral("STAGE_LOADING_ID")).toInt64(), 4294971212);
    EXPECT_EQ(calls[0].arg(QStringLiteral("SUBJECT_ID")).toInt64(), 4294970102);
    EXPECT_EQ(calls[0].arg(QStringLiteral("SUBGROUP_ID")).toInt64(), 4294970201);
    EXPECT_EQ(calls[0].arg(QStringLiteral("TEACHER_ID")).toInt64(), kMorozov);
    // The server assigns the id of the new line, so the test reads it back through the stage
    // loading row that now refers to it.
    const qint64 stored = f.school
                              .value(QStringLiteral("SELECT GRADE_LOADING_ID FROM FX_LOADING_STAGE "
                                                    "WHERE STAGE_LOADING_ID = 4294971212"))
                              .toInt64();
    // The save must finish its transaction before control returns to the form.
    EXPECT_FALSE(dm->Connector().trBase.isActive());

    // Opened again: the line's teacher is focused; the save sends the id.
    f.school.clearCalls();
    dropDown(*form, russian);
    EXPECT_EQ(selector.GetSelected()->GetValue(QStringLiteral("TEACHER_ID")).toLongLong(), kMorozov);
    choose(selector, kSokolova);
    calls = saves();
    ASSERT_EQ(calls.size(), 1);
    // The form has kept the id that the first save produced. Sending Null again would ask for a
    // second line for the same subject and subgroup.
    EXPECT_EQ(calls[0].arg(QStringLiteral("LOADING_ID")).toInt64(), stored);
    // Still one row for this stage loading, and the teacher in the existing line has changed: the
    // second save was an update.
    EXPECT_EQ(f.school.value(QStringLiteral("SELECT COUNT(*) FROM FX_LOADING_STAGE WHERE STAGE_LOADING_ID = "
                                            "4294971212")).toInt64(),
              1);
    EXPECT_EQ(f.school.value(QStringLiteral("SELECT TEACHER_ID FROM FX_GRADE_LOADING WHERE GRADE_LOADING_ID = %1")
                                 .arg(stored)).toInt64(),
              kSokolova);
}

TEST_F(GradeLoading, ClearingANeverStoredLineSendsNoIdAndNoTeacherWhileCancelSendsNothing)
{
    auto form = TGradeLoadingForm::CreateWithDM(nullptr, *dm);
    const QModelIndex groupA = form->RowIndex(3, 0);
    const QModelIndex mathematics = form->RowIndex(0);

    // "Отмена" and a click outside the drop-down store nothing.
    f.school.clearCalls();
    dropDown(*form, mathematics).btnCancel->click();
    TTeacherSelectorForm& selector = dropDown(*form, mathematics);
    // The point lies 20 pixels above and to the left of the drop-down. Qt delivers presses outside
    // an open popup to the popup itself, so the event goes straight to the selector.
    QMouseEvent outside(QEvent::MouseButtonPress, QPointF(-20, -20), selector.mapToGlobal(QPointF(-20, -20)),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&selector, &outside);
    EXPECT_FALSE(selector.IsOpen());
    // Covers both ways of leaving, since the calls were cleared before the first of them.
    EXPECT_TRUE(saves().isEmpty());
    EXPECT_EQ(cellText(*form, mathematics, TGradeLoadingForm::colTeacher), QStringLiteral("Соколова Е. В."));

    // Clearing stores at once, without the select button. The line was never stored, yet a call
    // still goes out, with both the line id and the teacher Null.
    dropDown(*form, groupA).btnClear->click();
    const auto calls = saves();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].arg(QStringLiteral("LOADING_ID")).isNull());
    EXPECT_TRUE(calls[0].arg(QStringLiteral("TEACHER_ID")).isNull());
    EXPECT_EQ(calls[0].arg(QStringLiteral("SUBGROUP_ID")).toInt64(), 4294971261);
    EXPECT_EQ(calls[0].arg(QStringLiteral("STAGE_LOADING_ID")).toInt64(), 4294971214);
    EXPECT_EQ(cellText(*form, groupA, TGradeLoadingForm::colTeacher), QString());
}

TEST_F(GradeLoading, AFailedSaveShowsOneMessageAndKeepsTheTeacherTheServerHas)
{
    auto form = TGradeLoadingForm::CreateWithDM(nullptr, *dm);
    const QModelIndex mathematics = form->RowIndex(0);
    // Set after the form is created, so only the save below meets the error.
    f.school.setBehaviour(QStringLiteral("TESSERAN_GRADE_LOADING_ADD"), QStringLiteral("raise"),
                          QStringLiteral("Нагрузка закрыта для изменений"), 1);
    {
        // The answer has to be ready before the choice, because the message appears while the
        // button's click is still being handled.
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Нагрузка закрыта для изменений"));
        choose(dropDown(*form, mathematics), kMorozov);
    }
    // The cell goes back to the teacher the server still holds, and the stored line below confirms
    // that nothing changed there.
    EXPECT_EQ(cellText(*form, mathematics, TGradeLoadingForm::colTeacher), QStringLiteral("Соколова Е. В."));
    EXPECT_EQ(f.school.value(QStringLiteral("SELECT TEACHER_ID FROM FX_GRADE_LOADING WHERE GRADE_LOADING_ID = "
                                            "4294970501")).toInt64(),
              kSokolova);
    // A failed save must not leave its transaction open either, or the next save would start
    // inside it.
    EXPECT_FALSE(dm->Connector().trBase.isActive());
    // The line has its teacher back: the drop-down focuses her again.
    TTeacherSelectorForm& selector = dropDown(*form, mathematics);
    EXPECT_EQ(selector.GetSelected()->GetValue(QStringLiteral("TEACHER_ID")).toLongLong(), kSokolova);
    selector.btnCancel->click();
}

TEST_F(GradeLoading, CurriculaThatCannotBeReadGetNoTab)
{
    // A curriculum whose subjects fail is left out, without a message.
    f.school.setBehaviour(QStringLiteral("TESSERAN_GRADE_SUBJECTS_LIST2"), QStringLiteral("raise"),
                          QStringLiteral("Нет доступа"), 1);
    {
        // No answer is scripted, as no message is expected while the form is being created.
        testsupport::ScriptedPrompts noMessage;
        auto form = TGradeLoadingForm::CreateWithDM(nullptr, *dm);
        ASSERT_EQ(form->tbCurriculums->count(), 1);
        // Only the first curriculum failed to read; the second moves up to tab 0.
        EXPECT_EQ(form->tbCurriculums->tabText(0), QStringLiteral("Учебный план с углублённым английским"));
        // Counts the top rows only, English and mathematics; the two English subgroups are
        // children of the first.
        EXPECT_EQ(form->Model->rowCount(), 2);
    }
    // A class without curricula: no tabs, an empty grid.
    Focus(kStage, kClass5B, QStringLiteral("5Б"));
    // The form reads its curricula when it is created, so the newly focused class needs a new
    // form.
    auto form = TGradeLoadingForm::CreateWithDM(nullptr, *dm);
    EXPECT_EQ(form->tbCurriculums->count(), 0);
    EXPECT_EQ(form->Model->rowCount(), 0);
}

TEST_F(GradeLoading, TheTeachersLoadListsHerLessonsByClassAndSubject)
{
    auto form = TGradeLoadingForm::CreateWithDM(nullptr, *dm);
    TTeacherSelectorForm& selector = dropDown(*form, form->RowIndex(0));
    ASSERT_EQ(selector.GetSelected()->GetValue(QStringLiteral("TEACHER_ID")).toLongLong(), kSokolova);
    QString caption;
    QStringList rows;
    QString footer;
    // Starts as true so that the false expected later also proves that the callback ran.
    bool openMeanwhile = true;
    // The callback receives the detail form in place of showing it, and copies out the texts,
    // since the form is only at hand during the call. It captures local variables by reference, so
    // it must not run after the test ends.
    selector.ShowDetail = [&](TTeacherLoadingDetailForm& detail) {
        caption = detail.windowTitle();
        for (int r = 0; r < detail.Model->rowCount(); ++r)
            rows << detail.Model->index(r, 0).data().toString() + u'|' + detail.Model->index(r, 1).data().toString() +
                        u'|' + detail.Model->index(r, 2).data().toString();
        footer = detail.lbFooterCaption->text() + u' ' + detail.lbFooterSum->text();
        EXPECT_FALSE(detail.grLoading->currentIndex().isValid());
        openMeanwhile = selector.IsOpen();
    };
    f.school.clearCalls();
    selector.btnLoading->click();
    EXPECT_EQ(caption, QStringLiteral("Соколова Е. В."));
    // The list comes from its own read and not from the class's rows: geometry appears with 1
    // lesson although the class form shows it without hours or a teacher.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("5А|Геометрия|1"), QStringLiteral("5А|Математика|2"),
                                 QStringLiteral("5А, 1 группа|Английский язык|2")}));
    // 1 + 2 + 2 lessons from the three rows above.
    EXPECT_EQ(footer, QStringLiteral("Итого 5"));
    // The drop-down closes while the detail form is shown and opens again afterwards.
    EXPECT_FALSE(openMeanwhile);
    // Back in the drop-down afterwards, nothing stored.
    EXPECT_TRUE(selector.IsOpen());
    EXPECT_TRUE(saves().isEmpty());
    const auto reads = f.school.calls(QStringLiteral("TESSERAN_GRADE_TEACHER_L_LIST"));
    // One read for the focused teacher; her load is fetched when the button is pressed and not row
    // by row.
    ASSERT_EQ(reads.size(), 1);
    EXPECT_EQ(reads[0].arg(QStringLiteral("TEACHER_ID")).toInt64(), kSokolova);
    selector.btnCancel->click();
}
