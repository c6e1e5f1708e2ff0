/*
 * Ties the shared cell editor to the Template kind; an editor made through CreateForCell has
 * already run Open() when the caller receives and owns it, while the bare constructor leaves that
 * call out.
 */
#include "ScheduleTaskEditorFormUnit.h"

namespace velmor {

TSchedulerGradeTaskEditorForm::TSchedulerGradeTaskEditorForm(QWidget* owner, TAssociativeArray& cell, TChildDM& dm)
    : TScheduleCellEditor(owner, cell, dm, TKind::Template, QStringLiteral("SchedulerGradeTaskEditorForm"))
{
}

TSchedulerGradeTaskEditorForm::~TSchedulerGradeTaskEditorForm() = default;

std::unique_ptr<TSchedulerGradeTaskEditorForm>
TSchedulerGradeTaskEditorForm::CreateForCell(QWidget* owner, TAssociativeArray& cell, TChildDM& dm)
{
    auto form = std::make_unique<TSchedulerGradeTaskEditorForm>(owner, cell, dm);
    form->Open();
    return form;
}

} // namespace velmor
