#include "ProductionDialogs.h"

// Subsystem 10: movement, timetables and teaching load.
#include "EmployeeLeaveFormUnit.h"
#include "EmployeeLeaveVacancyFormUnit.h"
#include "ScheduleEditorFormUnit.h"

namespace halvexhost {

std::unique_ptr<QObject> ProductionDialogs::CreateModalDialog(velmor::TModalDialog kind, QWidget* owner,
                                                              velmor::TChildDM* dm)
{
    using velmor::TModalDialog;
    // Every window built so far takes the module; the dispatcher always hands
    // one to these kinds.
    if (dm) {
        switch (kind) {
        case TModalDialog::EmployeeLeaveVacancy: return std::make_unique<velmor::TEmployeeLeaveVacancyForm>(owner, *dm);
        case TModalDialog::EmployeeLeave: return std::make_unique<velmor::TEmployeeLeaveForm>(owner, *dm);
        case TModalDialog::ScheduleEditor: return velmor::TScheduleEditorForm::CreateWithDM(owner, *dm);
        default: break;
        }
    }
    return velmor::FrameworkDialogs::CreateModalDialog(kind, owner, dm);
}

} // namespace halvexhost
