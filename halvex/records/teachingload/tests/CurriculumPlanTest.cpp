// The curriculum's hours apart from the window: the cells read from the
// value rows, the rows the plan loading editor shows, their sums after an
// edit and the plan total.

#include "halvex/records/teachingload/CurriculumPlan.h"
#include "halvex/base/VelmorVariants.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

using namespace velmor;

namespace {

using Row = std::initializer_list<std::pair<const char*, QVariant>>;

// Appends one record per row, so repeated calls on the same list add to it; makePlan fills its
// components one at a time this way. Only the keys named in a row are set, which lets a test tell
// an absent key from a Null value.
void fill(TAssociativeArrayList& list, std::initializer_list<Row> rows)
{
    for (const Row& row : rows) {
        TAssociativeArray& record = *list.Add();
        for (const auto& [key, value] : row)
            record.SetValue(QString::fromLatin1(key), value);
    }
}

const QVariant kNull = VarNull();
constexpr qlonglong kFifth = 51, kSixth = 52, kMath = 61, kRussian = 62, kArt = 63;

// A cell's row as the server lists it.
struct Value
{
    QVariant stage, subject, val, period;
};

void fill(TAssociativeArrayList& list, std::initializer_list<Value> rows)
{
    // Each value becomes a list of a single row. The sixth stage's Null hours still get a row, so
    // a listed cell without hours differs from a cell that was never listed.
    for (const Value& v : rows)
        fill(list, {{{"OBJ_ID", kNull}, {"STAGE_ID", v.stage}, {"SUBJECT_ID", v.subject}, {"VAL", v.val},
                     {"STAGE_LOADING_PERIOD", v.period}}});
}

// The texts of a component's rows, "" for an empty cell.
QStringList texts(const TLoadingPlan& plan, int component)
{
    QStringList out;
    for (const QVariantList& row : plan.Rows[size_t(component)]) {
        QStringList cells;
        for (const QVariant& v : row)
            cells << (VarIsNull(v) ? QString() : v.toString());
        // Empty cells keep their separators, so a row always shows its full width: a caption
        // followed by five empty cells reads as the caption and five bars.
        out << cells.join(u'|');
    }
    return out;
}

// Two stages (the sixth without duration), the components given by id
// (Null: the plan total), mathematics and Russian in each.
void makePlan(TLoadingPlan& plan, std::initializer_list<QVariant> components)
{
    // The first stage allows 29 hours a week over 34 weeks. The second has a weekly limit but no
    // week count, so no limit for its whole stage can be worked out.
    fill(plan.Stages, {{{"OBJ_ID", kFifth}, {"OBJ_CAPTION", "5 класс"}, {"LOADING_IN_WEEK", 29},
                        {"LOADING_WEEK_COUNT", 34}},
                       {{"OBJ_ID", kSixth}, {"OBJ_CAPTION", "6 класс"}, {"LOADING_IN_WEEK", 30},
                        {"LOADING_WEEK_COUNT", kNull}}});
    for (const QVariant& id : components)
        fill(plan.Components, {{{"OBJ_ID", id}, {"OBJ_CAPTION", "Компонент"}}});
    // The component list has to be complete here: the subject and cell lists used below are
    // reached through pointers indexed by component, and nothing in this function creates them.
    plan.PrepareComponents();
    for (int c = 0; c < plan.ComponentCount(); ++c) {
        // The plan total has no subjects or cells of its own; its rows come from the other
        // components when the plan is filled.
        if (plan.IsPlanTotal(c))
            continue;
        fill(*plan.Subjects[size_t(c)], {{{"OBJ_ID", kMath}, {"OBJ_CAPTION", "Математика"}},
                                         {{"OBJ_ID", kRussian}, {"OBJ_CAPTION", "Русский язык"}}});
        // Every ordinary component gets the same figures: 170 / 34 = 5 and 34 / 4 = 8.5, shown as
        // 8, in the fifth stage, and 30 hours without a weekly figure in the sixth, where the
        // period is 0.
        TAssociativeArrayList rows;
        fill(rows, {Value{kFifth, kMath, 170, 34}, Value{kFifth, kRussian, 34, 4}, Value{kSixth, kMath, 30, 0},
                    Value{kSixth, kRussian, kNull, 0}});
        ReadPlanCells(plan.Stages, *plan.Subjects[size_t(c)], rows, *plan.Cells[size_t(c)]);
    }
    // Builds the displayed rows from the cells, so it comes after the cells of all components have
    // been read.
    plan.Fill();
}

} // namespace

TEST(CurriculumPlan, WeeklyHoursRoundHalfToEvenAndNeedAValueAndAPeriod)
{
    struct Case
    {
        QVariant val, period, week;
    };
    // The ties decide the rounding: 34 / 4 = 8.5 and 30 / 4 = 7.5 both give 8, while 35 / 34 is
    // just above 1 and gives 1. Zero hours give Null and not 0, as do a zero period and a Null on
    // either side.
    const Case cases[] = {{34, 4, 8},      {30, 4, 8},       {36, 4, 9},  {170, 34, 5}, {35, 34, 1},
                          {0, 4, kNull},   {34, 0, kNull},   {kNull, 4, kNull}, {34, kNull, kNull}};
    for (const Case& c : cases) {
        SCOPED_TRACE(VarKeyText(c.val).toStdString() + " / " + VarKeyText(c.period).toStdString());
        const QVariant week = WeeklyHours(c.val, c.period);
        // Nullness is compared first because a Null converts to 0, which would hide the difference
        // between no figure and a zero one.
        ASSERT_EQ(VarIsNull(week), VarIsNull(c.week));
        if (!VarIsNull(c.week)) {
            EXPECT_EQ(week.toLongLong(), c.week.toLongLong());
        }
    }
}

TEST(CurriculumPlan, RowsOfAComponentThePlanTotalAndTheLimits)
{
    TLoadingPlan plan;
    makePlan(plan, {101, kNull});
    // The caption, an hours and a weekly column for each of the two stages, and the total: 1 + 2 *
    // 2 + 1 = 6.
    EXPECT_EQ(plan.ColumnCount(), 6);
    // The weekly sum adds the rounded figures of the rows, 5 + 8 = 13. The sixth stage has no
    // weekly figure in either subject, yet its weekly sum shows 0.
    EXPECT_EQ(texts(plan, 0), (QStringList{QStringLiteral("Математика|170|5|30||200"),
                                           QStringLiteral("Русский язык|34|8|||34"),
                                           QStringLiteral("Итого:|204|13|30|0|234")}));
    // The limits: hours over the weeks, hours a week, the stage sums (a
    // stage without weeks has none).
    EXPECT_EQ(texts(plan, 1), (QStringList{QStringLiteral("Итого:|204|13|30|0|234"),
                                           QStringLiteral("Предельная нагрузка:|986|29||30|986")}));
    // The arguments are component, subject and stage. Mathematics has period 0 in the sixth stage
    // and 34 in the fifth.
    EXPECT_TRUE(plan.HasNoDuration(0, 0, 1));
    EXPECT_FALSE(plan.HasNoDuration(0, 0, 0));
    // Only an hours column maps to a stage. Column 3 holds the sixth stage's hours; column 2 is a
    // weekly column and column 5 the total, and both give -1.
    EXPECT_EQ(plan.StageOfColumn(3), 1);
    EXPECT_EQ(plan.StageOfColumn(2), -1);
    EXPECT_EQ(plan.StageOfColumn(5), -1);
    EXPECT_EQ(plan.Cell(0, 1, 0).GetValue(QStringLiteral("VAL")).toInt(), 34);
}

TEST(CurriculumPlan, ThePlanTotalSumsOnlyTheComponentsListedBeforeIt)
{
    TLoadingPlan first;
    makePlan(first, {kNull, 101});
    EXPECT_EQ(texts(first, 0)[0], QStringLiteral("Итого:|0|0|0|0|0"));

    TLoadingPlan between;
    // Component 102 carries the same hours as 101, so counting it would double the first figure
    // from 204 to 408.
    makePlan(between, {101, kNull, 102});
    EXPECT_EQ(texts(between, 1)[0], QStringLiteral("Итого:|204|13|30|0|234"));
    // Mathematics falls from 170 to 100 hours: 100 / 34 is about 2.94 and rounds to 3, so the sums
    // become 100 + 34 = 134, 3 + 8 = 11 and 134 + 30 = 164.
    between.Edit(0, 0, 0, 100);
    EXPECT_EQ(texts(between, 1)[0], QStringLiteral("Итого:|134|11|30|0|164"));
    // An edit after the plan total leaves it.
    between.Edit(2, 0, 0, 1);
    EXPECT_EQ(texts(between, 1)[0], QStringLiteral("Итого:|134|11|30|0|164"));
}

TEST(CurriculumPlan, AnEditLeavesZeroSumsOfHoursEmptyButShowsTheWeeklyAndTheComponentsTotal)
{
    TLoadingPlan plan;
    makePlan(plan, {101, kNull});
    plan.Edit(0, 1, 0, 36);
    EXPECT_EQ(texts(plan, 0), (QStringList{QStringLiteral("Математика|170|5|30||200"),
                                           QStringLiteral("Русский язык|36|9|||36"),
                                           QStringLiteral("Итого:|206|14|30|0|236")}));
    const TAssociativeArray& cell = plan.Cell(0, 1, 0);
    EXPECT_EQ(cell.GetValue(QStringLiteral("VAL")).toInt(), 36);
    // The mark belongs to the edited cell alone. A cell nobody edited lacks the key altogether, so
    // the check below asks for the key and not for a false value.
    EXPECT_TRUE(cell.GetValue(QStringLiteral("CHANGED")).toBool());
    EXPECT_FALSE(plan.Cell(0, 0, 0).HasKey(QStringLiteral("CHANGED")));

    // The sixth stage's column brought to 0: its sum and Russian's total go
    // empty, the weekly sums show 0.
    plan.Edit(0, 0, 1, 0);
    plan.Edit(0, 1, 0, kNull);
    plan.Edit(0, 0, 0, 0);
    // A typed 0 stays visible in mathematics while the Null in Russian shows as empty; neither
    // gives a weekly figure or a row total.
    EXPECT_EQ(texts(plan, 0), (QStringList{QStringLiteral("Математика|0||0||"),
                                           QStringLiteral("Русский язык|||||"),
                                           QStringLiteral("Итого:||0||0|0")}));
    EXPECT_TRUE(VarIsNull(plan.Cell(0, 1, 0).GetValue(QStringLiteral("VAL"))));
    EXPECT_EQ(texts(plan, 1)[0], QStringLiteral("Итого:|0|0|0|0|0"));
}

TEST(CurriculumPlan, WithoutStagesOnlyTheCaptionAndTheTotalShow)
{
    TLoadingPlan plan;
    // The stages stay empty, and the component with the Null id is the plan total.
    fill(plan.Components, {{{"OBJ_ID", 101}, {"OBJ_CAPTION", "Федеральный компонент"}}, {{"OBJ_ID", kNull}}});
    plan.PrepareComponents();
    fill(*plan.Subjects[0], {{{"OBJ_ID", kArt}, {"OBJ_CAPTION", "ИЗО"}}});
    TAssociativeArrayList none;
    ReadPlanCells(plan.Stages, *plan.Subjects[0], none, *plan.Cells[0]);
    plan.Fill();
    EXPECT_EQ(plan.ColumnCount(), 2);
    // With no edit made, the subject's total shows 0 here, whereas the edits in the test above
    // leave zero row totals empty.
    EXPECT_EQ(texts(plan, 0), (QStringList{QStringLiteral("ИЗО|0"), QStringLiteral("Итого:|0")}));
    EXPECT_EQ(texts(plan, 1), (QStringList{QStringLiteral("Итого:|0"), QStringLiteral("Предельная нагрузка:|0")}));
}

TEST(CurriculumPlan, AValueRowOfAStageOrSubjectNotListedStopsTheReading)
{
    TAssociativeArrayList stages, subjects;
    fill(stages, {{{"OBJ_ID", kFifth}}, {{"OBJ_ID", kSixth}}});
    fill(subjects, {{{"OBJ_ID", kMath}}, {{"OBJ_ID", kRussian}}});
    // A Null subject matches none of the listed ones either; it has no text, so the message
    // carries nothing after the word.
    const std::pair<Value, const char*> cases[] = {
        {{99, kMath, 1, 1}, "Этап 99"},
        {{kSixth, 99, 1, 1}, "Предмет 99"},
        {{kFifth, kNull, 1, 1}, "Предмет "},
    };
    for (const auto& [bad, message] : cases) {
        SCOPED_TRACE(message);
        TAssociativeArrayList rows;
        // A valid row comes first, so the error has to arise from the second row, after reading
        // has begun.
        fill(rows, {Value{kFifth, kMath, 5, 1}, bad});
        TAssociativeArrayListList cells;
        try {
            ReadPlanCells(stages, subjects, rows, cells);
            ADD_FAILURE() << "no error";
        } catch (const os::Exception& e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(message))) << e.what();
        }
    }
    // The rows of one stage in a row find each subject; every column copied.
    TAssociativeArrayList rows;
    fill(rows, {Value{kSixth, kRussian, 3, 1}, Value{kSixth, kMath, 4, 1}, Value{kFifth, kMath, 5, 1}});
    rows.GetItem(1)->SetValue(QStringLiteral("UMK1"), 2);
    TAssociativeArrayListList cells;
    ReadPlanCells(stages, subjects, rows, cells);
    // The outer list goes by subject and the inner one by stage, both in the order of their lists.
    // With two of each the count cannot tell them apart; the values below do.
    ASSERT_EQ(cells.GetCount(), 2);
    EXPECT_EQ(cells.GetList(1)->GetItem(1)->GetValue(QStringLiteral("VAL")).toInt(), 3);
    EXPECT_EQ(cells.GetList(0)->GetItem(1)->GetValue(QStringLiteral("UMK1")).toInt(), 2);
    EXPECT_EQ(cells.GetList(0)->GetItem(0)->GetValue(QStringLiteral("VAL")).toInt(), 5);
    // Russian has no row for the fifth stage. Its place is still there as a record without keys,
    // which keeps the stage positions aligned.
    EXPECT_EQ(cells.GetList(1)->GetItem(0)->Count(), 0);
}
