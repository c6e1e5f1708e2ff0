/*
 * Ties the shared cell editor to the Week kind; CreateForCell constructs the form, runs Open() on
 * it and only then hands it to the caller, who owns it, whereas the constructor alone does not
 * open it.
 */
#include "SchedulerWeekGradeTaskEditorFormUnit.h"

namespace velmor {

TSchedulerWeekGradeTaskEditorForm::TSchedulerWeekGradeTaskEditorForm(QWidget* owner, TAssociativeArray& cell,
                                                                     TChildDM& dm)
    : TScheduleCellEditor(owner, cell, dm, TKind::Week, QStringLiteral("SchedulerWeekGradeTaskEditorForm"))
{
}

TSchedulerWeekGradeTaskEditorForm::~TSchedulerWeekGradeTaskEditorForm() = default;

std::unique_ptr<TSchedulerWeekGradeTaskEditorForm>
TSchedulerWeekGradeTaskEditorForm::CreateForCell(QWidget* owner, TAssociativeArray& cell, TChildDM& dm)
{
    auto form = std::make_unique<TSchedulerWeekGradeTaskEditorForm>(owner, cell, dm);
    form->Open();
    return form;
}

} // namespace velmor
