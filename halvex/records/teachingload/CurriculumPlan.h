#pragma once

// The hours of a curriculum apart from any window: the stages (one column
// pair of the plan each), the components with their subjects, and one value
// cell a component, subject and stage. The plan loading editor shows and
// edits them as rows of numbers; the teaching-materials editor marks them.

#include "halvex/base/VelmorUtils.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <vector>

namespace velmor {

class TChildDM;

// Reads the value rows of one component into its cells, first made empty:
// one list a subject of the component, one record a stage. Each row is
// copied whole into the cell of its STAGE_ID and SUBJECT_ID (looked up among
// the lists' OBJ_ID, the stage only when it differs from the previous row's,
// the subject also after a change of stage). A stage or subject that is not
// in its list raises.
void ReadPlanCells(const TAssociativeArrayList& stages, const TAssociativeArrayList& subjects,
                   const TAssociativeArrayList& rows, TAssociativeArrayListList& cells);

// The hours a week of a stage's hours: the value over the period rounded
// half to even, when both are set and neither is 0; else Null.
QVariant WeeklyHours(const QVariant& value, const QVariant& period);

// The row captions of the plan.
struct TPlanCaptions
{
    QString Total = QStringLiteral("Итого:");
    QString Limits = QStringLiteral("Предельная нагрузка:");
};

// The plan as the loading editor shows it. Columns of every detail row: 0
// the caption, 2i+1 the hours of stage i, 2i+2 its hours a week, the last
// one the row's total. A component's rows are its subjects, then the total
// row; the plan total's rows are the total and the limits.
class TLoadingPlan
{
public:
    TLoadingPlan();
    ~TLoadingPlan();
    TLoadingPlan(const TLoadingPlan&) = delete;
    TLoadingPlan& operator=(const TLoadingPlan&) = delete;

    // The curriculum's stages from the server, in their order; a failing
    // read propagates.
    void ReadStages(TChildDM& dm, const QVariant& curriculumId);
    // The curriculum's components from the server with each one's subjects
    // and cells (none for the plan total); a failing read, or a value of a
    // stage or subject not listed, propagates.
    void ReadComponents(TChildDM& dm, const QVariant& curriculumId);

    // Clears the components, their subjects and cells (the stages stay).
    void ClearComponents();
    // Makes room for the components read: a subject list and the cells of
    // each (empty for the plan total).
    void PrepareComponents();

    int StageCount() const { return Stages.GetCount(); }
    int ComponentCount() const { return Components.GetCount(); }
    int ColumnCount() const { return 2 * StageCount() + 2; }
    int TotalColumn() const { return ColumnCount() - 1; }
    static int StageColumn(int stage) { return 2 * stage + 1; }
    static int WeekColumn(int stage) { return 2 * stage + 2; }
    // The stage of a "за этап" column; -1 for any other column.
    int StageOfColumn(int column) const;
    bool IsPlanTotal(int component) const;
    int SubjectCount(int component) const;
    TAssociativeArray& Cell(int component, int subject, int stage) const;
    // Whether a stage's cell has no duration (STAGE_LOADING_PERIOD 0).
    bool HasNoDuration(int component, int subject, int stage) const;

    // Every component's rows from its cells, then the plan total. Every sum
    // shows, 0 included.
    void Fill();
    // A "за этап" value of a subject row changed: the cell takes it (marked
    // CHANGED), the row's and the total row's sums follow, then the plan
    // total. The subject's total and the stage's total are empty when 0;
    // the weekly total and the component's total show 0.
    void Edit(int component, int subject, int stage, const QVariant& value);
    // The plan total's "Итого:" row: the sums of the total rows of the
    // components listed before it.
    void RecountPlanTotal();

    TPlanCaptions Captions;
    TAssociativeArrayList Stages;
    TAssociativeArrayList Components;
    std::vector<std::unique_ptr<TAssociativeArrayList>> Subjects;
    std::vector<std::unique_ptr<TAssociativeArrayListList>> Cells;
    // The detail rows of each component, values by column (Null: empty).
    std::vector<QList<QVariantList>> Rows;

private:
    void fillComponent(int component);
    void fillPlanTotal(int component);
};

} // namespace velmor
