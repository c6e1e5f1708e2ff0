/*
 * Reads a curriculum's stages, components, subjects and loading values from the server into
 * records and turns them into rows of numbers for a table. ReadStages has to run before
 * ReadComponents, because cells are sized and placed by position in the stage list; Fill then
 * derives the rows from the cells. Edit puts one value into both the cell and its row and updates
 * the affected sums itself, so Fill need not run again. Subjects, Cells and Rows run parallel to
 * Components by index. The plan total is a component without an OBJ_ID: it has no subjects and
 * sums the components listed before it.
 */
#include "CurriculumPlan.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/records/RecordValues.h"
#include "halvex/records/RecordsRoutines.h"
#include "halvex/base/VelmorVariants.h"

namespace velmor {

namespace {

const QString kObjId = QStringLiteral("OBJ_ID");
const QString kStageId = QStringLiteral("STAGE_ID");
const QString kSubjectId = QStringLiteral("SUBJECT_ID");
const QString kVal = QStringLiteral("VAL");
const QString kPeriod = QStringLiteral("STAGE_LOADING_PERIOD");
const QString kChanged = QStringLiteral("CHANGED");
const QString kInWeek = QStringLiteral("LOADING_IN_WEEK");
const QString kWeekCount = QStringLiteral("LOADING_WEEK_COUNT");

// A whole number of hours; false for Null, absent or no number.
bool hoursOf(const QVariant& value, qint64& hours)
{
    // On false the output stays untouched, so callers start it at 0.
    if (!HasValue(value))
        return false;
    try {
        // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
        hours = RoundHalfEvenToInt(VarToDouble(value));
        return true;
    } catch (const EVariantTypeCastError&) {
        return false;
    }
}

// An unset id matches nothing, not even another unset one, and a pair that cannot be compared
// counts as different instead of raising.
bool same(const QVariant& a, const QVariant& b)
{
    if (!HasValue(a) || !HasValue(b))
        return false;
    try {
        return VarEquals(a, b);
    } catch (const EVariantTypeCastError&) {
        return false;
    }
}

// The position of the id among the list's OBJ_ID; -1 when absent.
int indexOfId(const TAssociativeArrayList& list, const QVariant& id)
{
    for (int i = 0; i < list.GetCount(); ++i)
        if (same(ValueOrNull(*list.GetItem(i), kObjId), id))
            return i;
    return -1;
}

QVariant number(qint64 n)
{
    return QVariant(qlonglong(n));
}

// The sum of a column's set values over rows [first, last).
qint64 columnSum(const QList<QVariantList>& rows, int first, int last, int column)
{
    qint64 sum = 0;
    for (int r = first; r < last; ++r) {
        qint64 n = 0;
        // Empty cells and texts that are no number add nothing to the sum.
        if (hoursOf(rows[r][column], n))
            sum += n;
    }
    return sum;
}

// For the sums that Edit leaves blank at 0; Fill writes the 0 instead.
QVariant emptyWhenZero(qint64 n)
{
    return n == 0 ? VarNull() : number(n);
}

} // namespace

void ReadPlanCells(const TAssociativeArrayList& stages, const TAssociativeArrayList& subjects,
                   const TAssociativeArrayList& rows, TAssociativeArrayListList& cells)
{
    cells.SetSize(subjects.GetCount(), stages.GetCount());
    int stage = -1, subject = -1;
    QVariant previousStage, previousSubject;
    for (int r = 0; r < rows.GetCount(); ++r) {
        const TAssociativeArray& row = *rows.GetItem(r);
        const QVariant stageId = ValueOrNull(row, kStageId);
        const QVariant subjectId = ValueOrNull(row, kSubjectId);
        bool stageChanged = false;
        // The position is kept while the id repeats, which saves a linear search. For (stage 10,
        // subject 5), (10, 7), (11, 7) the first row looks up both, the second the subject only,
        // the third both again. Rows in another order still land in the right cells, just with
        // more searches.
        if (r == 0 || !same(stageId, previousStage)) {
            stage = indexOfId(stages, stageId);
            if (stage < 0)
                throw os::Exception(QStringLiteral("Этап %1 не найден в учебном плане").arg(VarKeyText(stageId)));
            stageChanged = true;
        }
        if (stageChanged || !same(subjectId, previousSubject)) {
            subject = indexOfId(subjects, subjectId);
            if (subject < 0)
                throw os::Exception(
                    QStringLiteral("Предмет %1 не найден в компоненте учебного плана").arg(VarKeyText(subjectId)));
        }
        previousStage = stageId;
        previousSubject = subjectId;
        // Both positions were found in the lists that gave SetSize its dimensions, so the cell
        // exists.
        cells.GetList(subject)->GetItem(stage)->AddFrom(&row);
    }
}

QVariant WeeklyHours(const QVariant& value, const QVariant& period)
{
    if (!HasValue(value) || !HasValue(period))
        return VarNull();
    try {
        const double v = VarToDouble(value), p = VarToDouble(period);
        // A period of 0 would divide by zero; a value of 0 gives an empty cell rather than a 0.
        if (v == 0 || p == 0)
            return VarNull();
        // 85 hours over a period of 34 are 2.5 and give 2; 51 over 34 are 1.5 and give 2 as well.
        // 17 over 34 gives a real 0, not Null.
        return number(RoundHalfEvenToInt(v / p));
    } catch (const EVariantTypeCastError&) {
        return VarNull();
    }
}

// ---- the plan ----

TLoadingPlan::TLoadingPlan() = default;
TLoadingPlan::~TLoadingPlan() = default;

void TLoadingPlan::ReadStages(TChildDM& dm, const QVariant& curriculumId)
{
    Stages.Clear();
    // The order matters beyond display: a stage's position here is its index in the cells and
    // decides its column pair. Cells read for an earlier stage list are not resized, so
    // ReadComponents has to follow.
    dm.ReadRows(QStringLiteral("SELECT * FROM TESSERAN_LOADING_COLUMNS(:OBJ_ID) ORDER BY SORT_ORDER"),
                {{kObjId, curriculumId}}, Stages, TDiscipline::WriteAfterRollback);
}

void TLoadingPlan::ReadComponents(TChildDM& dm, const QVariant& curriculumId)
{
    // Cleared before the first read, so a read that fails does not leave the former components in
    // place.
    ClearComponents();
    dm.ReadRows(QStringLiteral("SELECT * FROM TESSERAN_LOADING_COMPONENTS(:OBJ_ID)"), {{kObjId, curriculumId}},
                Components, TDiscipline::WriteAfterRollback);
    // Counts the components just read, so it can only come after them and before the subjects are
    // read into its lists.
    PrepareComponents();
    for (int c = 0; c < ComponentCount(); ++c) {
        // The plan total has no id to query by; its subject list and cells stay empty.
        if (IsPlanTotal(c))
            continue;
        const QVariant componentId = Components.GetItem(c)->GetValue(kObjId);
        dm.ReadRows(QStringLiteral("SELECT OBJ_ID, OBJ_CAPTION FROM TESSERAN_LOADING_SUBJECTS(:COMPONENT_ID) "
                                   "ORDER BY SORT_ORDER"),
                    {{QStringLiteral("COMPONENT_ID"), componentId}}, *Subjects[size_t(c)],
                    TDiscipline::WriteAfterRollback);
        TAssociativeArrayList rows;
        dm.ReadRows(QStringLiteral("SELECT * FROM TESSERAN_LOADING_VALS_LIST(:OBJ_ID,:COMPONENT_ID)"),
                    {{kObjId, curriculumId}, {QStringLiteral("COMPONENT_ID"), componentId}}, rows,
                    TDiscipline::WriteAfterRollback);
        // Needs the subjects read just above, since the value rows are placed by position in that
        // list.
        ReadPlanCells(Stages, *Subjects[size_t(c)], rows, *Cells[size_t(c)]);
    }
}

void TLoadingPlan::ClearComponents()
{
    Rows.clear();
    Cells.clear();
    Subjects.clear();
    Components.Clear();
}

void TLoadingPlan::PrepareComponents()
{
    Subjects.clear();
    Cells.clear();
    for (int c = 0; c < ComponentCount(); ++c) {
        Subjects.push_back(std::make_unique<TAssociativeArrayList>());
        Cells.push_back(std::make_unique<TAssociativeArrayListList>());
    }
    // An empty row list marks a component not filled yet, which RecountPlanTotal passes over.
    Rows.assign(size_t(ComponentCount()), {});
}

int TLoadingPlan::StageOfColumn(int column) const
{
    // With two stages there are six columns: 1 and 3 belong to stages 0 and 1, 2 and 4 are weekly.
    // The total is column 5, odd as well, so it has to be excluded by its own test.
    if (column < 1 || column >= TotalColumn() || column % 2 == 0)
        return -1;
    return (column - 1) / 2;
}

bool TLoadingPlan::IsPlanTotal(int component) const
{
    // Told by the missing id, not by its place in the list.
    return !HasValue(ValueOrNull(*Components.GetItem(component), kObjId));
}

int TLoadingPlan::SubjectCount(int component) const
{
    // Gives 0 for a component whose subject list has not been prepared yet.
    return component < int(Subjects.size()) ? Subjects[size_t(component)]->GetCount() : 0;
}

TAssociativeArray& TLoadingPlan::Cell(int component, int subject, int stage) const
{
    // The record is handed out for writing although the method is const; Edit changes the cell
    // through it. A component out of range raises through at().
    return *Cells.at(size_t(component))->GetList(subject)->GetItem(stage);
}

bool TLoadingPlan::HasNoDuration(int component, int subject, int stage) const
{
    const QVariant period = ValueOrNull(Cell(component, subject, stage), kPeriod);
    qint64 n = 0;
    // An unset or unreadable period is not taken as "no duration"; only a set one that rounds to 0
    // is.
    return hoursOf(period, n) && n == 0;
}

void TLoadingPlan::Fill()
{
    Rows.assign(size_t(ComponentCount()), {});
    for (int c = 0; c < ComponentCount(); ++c) {
        if (IsPlanTotal(c))
            fillPlanTotal(c);
        else
            fillComponent(c);
    }
    // Comes last because it reads the total rows that the loop has just built.
    RecountPlanTotal();
}

void TLoadingPlan::fillComponent(int component)
{
    QList<QVariantList>& rows = Rows[size_t(component)];
    rows.clear();
    const int subjects = SubjectCount(component);
    for (int j = 0; j < subjects; ++j) {
        QVariantList row(ColumnCount(), VarNull());
        row[0] = ValueOrNull(*Subjects[size_t(component)]->GetItem(j), QStringLiteral("OBJ_CAPTION"));
        qint64 total = 0;
        for (int i = 0; i < StageCount(); ++i) {
            const TAssociativeArray& cell = Cell(component, j, i);
            const QVariant val = ValueOrNull(cell, kVal);
            qint64 n = 0;
            if (hoursOf(val, n)) {
                row[StageColumn(i)] = number(n);
                total += n;
            }
            row[WeekColumn(i)] = WeeklyHours(val, ValueOrNull(cell, kPeriod));
        }
        row[TotalColumn()] = number(total);
        rows.append(row);
    }
    QVariantList totalRow(ColumnCount(), VarNull());
    totalRow[0] = Captions.Total;
    qint64 all = 0;
    for (int i = 0; i < StageCount(); ++i) {
        // The total row is not appended yet, and the range ends at the subjects anyway, so it
        // cannot count itself.
        const qint64 stageSum = columnSum(rows, 0, subjects, StageColumn(i));
        totalRow[StageColumn(i)] = number(stageSum);
        // Adds up the rounded weekly figures rather than dividing the stage's sum. Two subjects of
        // 51 hours over 34 show 2 each and a total of 4, though 102 over 34 would be 3.
        totalRow[WeekColumn(i)] = number(columnSum(rows, 0, subjects, WeekColumn(i)));
        all += stageSum;
    }
    totalRow[TotalColumn()] = number(all);
    rows.append(totalRow);
}

void TLoadingPlan::fillPlanTotal(int component)
{
    QList<QVariantList>& rows = Rows[size_t(component)];
    rows.clear();
    // Only the caption is set here; RecountPlanTotal writes the numbers into this row, which
    // therefore has to stay at index 0.
    QVariantList total(ColumnCount(), VarNull());
    total[0] = Captions.Total;
    QVariantList limits(ColumnCount(), VarNull());
    limits[0] = Captions.Limits;
    qint64 sum = 0;
    for (int i = 0; i < StageCount(); ++i) {
        const TAssociativeArray& stage = *Stages.GetItem(i);
        qint64 inWeek = 0, weeks = 0;
        const bool hasInWeek = hoursOf(ValueOrNull(stage, kInWeek), inWeek);
        const bool hasWeeks = hoursOf(ValueOrNull(stage, kWeekCount), weeks);
        // A stage of 30 hours a week and 17 weeks has a limit of 510. When the week count is
        // missing, the weekly limit still shows, but the stage adds nothing to the sum.
        if (hasInWeek && hasWeeks) {
            limits[StageColumn(i)] = number(inWeek * weeks);
            sum += inWeek * weeks;
        }
        if (hasInWeek)
            limits[WeekColumn(i)] = number(inWeek);
    }
    limits[TotalColumn()] = number(sum);
    rows.append(total);
    rows.append(limits);
}

void TLoadingPlan::RecountPlanTotal()
{
    QList<qint64> sums(ColumnCount(), 0);
    for (int c = 0; c < ComponentCount(); ++c) {
        QList<QVariantList>& rows = Rows[size_t(c)];
        if (rows.isEmpty())
            continue;
        if (IsPlanTotal(c)) {
            // Takes the sums gathered so far, hence only of components listed earlier.
            for (int column = 1; column < ColumnCount(); ++column)
                rows[0][column] = number(sums[column]);
            continue;
        }
        // Relies on fillComponent putting the total row last.
        const QVariantList& total = rows.last();
        for (int column = 1; column < ColumnCount(); ++column) {
            qint64 n = 0;
            if (hoursOf(total[column], n))
                sums[column] += n;
        }
    }
}

void TLoadingPlan::Edit(int component, int subject, int stage, const QVariant& value)
{
    QList<QVariantList>& rows = Rows.at(size_t(component));
    const int subjects = SubjectCount(component);
    // The plan total has no subjects, so editing it ends here too.
    if (subject < 0 || subject >= subjects || stage < 0 || stage >= StageCount())
        throw os::Exception(QStringLiteral("Ячейка вне учебного плана"));
    QVariantList& row = rows[subject];
    // The total row sits right behind the subject rows; Fill must have built them before.
    QVariantList& total = rows[subjects];
    const int column = StageColumn(stage), week = WeekColumn(stage);
    qint64 n = 0;
    const bool hasValue = hoursOf(value, n);
    // A text that is no number empties the cell just as Null does.
    row[column] = hasValue ? number(n) : VarNull();

    qint64 rowSum = 0;
    for (int i = 0; i < StageCount(); ++i) {
        qint64 v = 0;
        if (hoursOf(row[StageColumn(i)], v))
            rowSum += v;
    }
    row[TotalColumn()] = emptyWhenZero(rowSum);
    total[column] = emptyWhenZero(columnSum(rows, 0, subjects, column));

    TAssociativeArray& cell = Cell(component, subject, stage);
    // The cell gets the same rounded number as the row, so a later Fill shows what was entered.
    // CHANGED is set even when the value equals the old one.
    cell.SetValue(kVal, hasValue ? number(n) : VarNull());
    cell.SetValue(kChanged, true);

    // Read from the row's new value, so it has to follow the assignment above.
    row[week] = WeeklyHours(row[column], ValueOrNull(cell, kPeriod));
    total[week] = number(columnSum(rows, 0, subjects, week));
    // Adds the subjects' totals, which is why the edited row's own total was renewed first.
    total[TotalColumn()] = number(columnSum(rows, 0, subjects, TotalColumn()));
    RecountPlanTotal();
}

} // namespace velmor
