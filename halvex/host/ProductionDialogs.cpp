/*
 * Answers the framework's requests for dialogs with the concrete windows and checks first whether
 * they may open. CreateModalDialog passes each kind through refuseUnlessAllowed, which tests the
 * account's rights and the module's read-only state; several of the other methods call
 * RefuseInReadOnly themselves. A refusal is thrown as os::Exception before a window is built or
 * data is touched. Kinds without a window here go on to the base class FrameworkDialogs.
 */
#include "ProductionDialogs.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "platform/os/Exceptions.h"

// Subsystem 9: user administration.
#include "halvex/lists/users/UserAdmCJAccessUnit.h"
#include "halvex/lists/users/UserAdmLogsUnit.h"
#include "halvex/lists/users/UserAdministrationListUnit.h"
#include "halvex/lists/users/UserAdministrationUnit.h"

// Subsystem 10: movement, timetables and teaching load.
#include "halvex/records/staff/EmployeeLeaveFormUnit.h"
#include "halvex/records/staff/EmployeeLeaveVacancyFormUnit.h"
#include "halvex/records/timetables/ScheduleEditorForm2Unit.h"
#include "halvex/records/timetables/ScheduleEditorFormUnit.h"
// The seniority editor and the timetable copy dialogs.
#include "halvex/records/staff/EmployeeSeniorityFormUnit.h"
#include "halvex/records/timetables/ScheduleCopyFormUnit.h"
#include "halvex/records/timetables/SchedulerWeekCopingFormUnit.h"
// Pupil movement and the movement verifier.
#include "halvex/records/movement/Movement_VerifyFormUnit.h"
#include "halvex/records/movement/PupilLeaveFormUnit.h"
#include "halvex/records/movement/PupilMovement.h"
#include "halvex/records/movement/PupilTransferFormUnit.h"
// The teaching load, the curriculum and subgroup copies.
#include "halvex/records/teachingload/CurriculumSelectorFormUnit.h"
#include "halvex/records/teachingload/GradeLoadingFormUnit.h"
#include "halvex/records/teachingload/SubgroupCopyFormUnit.h"
// Pupil admission.
#include "halvex/records/movement/PupilAcceptFormUnit.h"
// Hiring and the posts window.
#include "halvex/records/staff/EmployeeAcceptFormUnit.h"
#include "halvex/records/staff/EmployeeVacanciesFormUnit.h"
// The curriculum plan loading editor and the teaching-materials editor.
#include "halvex/records/teachingload/LoadingEditorFormUnit.h"
#include "halvex/records/teachingload/UMKEditorFormUnit.h"

// Subsystem 8: data packets.
#include "halvex/exchange/packetwindows/ImportTBLFormUnit.h"
#include "halvex/exchange/packetwindows/MassExportFormUnit.h"
#include "halvex/exchange/packetwindows/PacketExportUnit.h"
#include "halvex/exchange/packetwindows/PacketImportUnit.h"

namespace halvexhost {

namespace {

// The user administration's windows, by their captions.
QString UserAdministrationCaption(velmor::TModalDialog kind)
{
    using velmor::TModalDialog;
    // The result also serves as a test: refuseUnlessAllowed checks the account's rights only for
    // kinds with a caption here. A new user administration window needs its case, or it opens
    // without that check; the empty default stands for all other kinds.
    switch (kind) {
    case TModalDialog::UserAdministration: return QStringLiteral("Администрирование пользователя");
    case TModalDialog::UserAdministrationList: return QStringLiteral("Внештатные пользователи");
    case TModalDialog::UserAdmCJAccess: return QStringLiteral("Установка прав доступа");
    case TModalDialog::UserAdmLogs: return QStringLiteral("Информация о пользователях");
    default: return {};
    }
}

// The dialogs that change nothing: the mass export writes files only.
bool OnlyReads(velmor::TModalDialog kind)
{
    // A kind not named here counts as changing data, so a newly added one is refused on a
    // read-only module until it is listed.
    return kind == velmor::TModalDialog::MassExport || kind == velmor::TModalDialog::UserAdmLogs;
}

} // namespace

void ProductionDialogs::RefuseInReadOnly(const velmor::TChildDM& dm)
{
    // The module supplies the wording, so the message can give its own reason for being read-only.
    if (dm.IsReadOnly())
        throw os::Exception(dm.ReadOnlyText());
}

// Rights come first, so a user lacking them gets that refusal even when the module is read-only
// too. For example, UserAdmLogs has a caption and is tested for rights but passes a read-only
// module, MassExport passes both tests, and PupilLeave is tested for read-only alone.
void ProductionDialogs::refuseUnlessAllowed(velmor::TModalDialog kind, const velmor::TChildDM* dm) const
{
    const QString userWindow = UserAdministrationCaption(kind);
    // The rights test needs an account; with a null m_account it is skipped.
    if (!userWindow.isEmpty() && m_account && !AdministersUsers(*m_account))
        throw os::Exception(UserAdministrationRefusal(*m_account, userWindow));
    // The module may be null, and then there is no read-only state to test.
    if (dm && !OnlyReads(kind))
        RefuseInReadOnly(*dm);
}

std::unique_ptr<QObject> ProductionDialogs::CreateEmployeeSeniorityForm(QWidget* owner, velmor::TChildDM& dm)
{
    // This request does not pass through CreateModalDialog, so the check is made here, before the
    // window is built.
    RefuseInReadOnly(dm);
    return velmor::TEmployeeSeniorityForm::CreateWithDM(owner, dm);
}

// Both flags are bool, so the compiler would not notice them swapped. With returnMode true and
// firstFlag false, the dialog receives false, then true.
std::unique_ptr<QObject> ProductionDialogs::CreatePupilTransferForm(QWidget* owner, velmor::TChildDM& dm,
                                                                    bool returnMode, bool firstFlag)
{
    RefuseInReadOnly(dm);
    // The factory's order (return, first) onto the dialog's (first, return).
    return velmor::TPupilTransferForm::CreateWithMode(owner, firstFlag, returnMode, dm);
}

void ProductionDialogs::RevertPupilMovement(velmor::TChildDM& dm, QWidget* window)
{
    RefuseInReadOnly(dm);
    // The namespace is required: inside the class the bare name finds this method, which would
    // then call itself without end. The same holds for ExportDataPacket and ImportDataPacket
    // below.
    velmor::RevertPupilMovement(dm, window);
}

// Makes no read-only check, so the verifier can be created on a read-only module as well.
std::unique_ptr<QObject> ProductionDialogs::CreateMovementVerifyForm(velmor::TChildDM& dm)
{
    // Owned by the application: the data module keeps it.
    return velmor::TMovement_VerifyForm::CreateWithDM(nullptr, dm);
}

std::unique_ptr<QObject> ProductionDialogs::CreateModalDialog(velmor::TModalDialog kind, QWidget* owner,
                                                              velmor::TChildDM* dm)
{
    using velmor::TModalDialog;
    // Runs ahead of every branch, so the kinds passed on to the base class are checked too.
    refuseUnlessAllowed(kind, dm);
    // The users' information takes no module.
    if (kind == TModalDialog::UserAdmLogs)
        return std::make_unique<velmor::TUserAdmLogsForm>(owner);
    // Every window built so far takes the module; the dispatcher always hands
    // one to these kinds.
    if (dm) {
        // Each case dereferences the module, hence the null test around the switch. Some windows
        // are constructed directly and others through their own static creator; either way the
        // caller receives the sole ownership as a QObject.
        switch (kind) {
        case TModalDialog::EmployeeLeaveVacancy: return std::make_unique<velmor::TEmployeeLeaveVacancyForm>(owner, *dm);
        case TModalDialog::EmployeeLeave: return std::make_unique<velmor::TEmployeeLeaveForm>(owner, *dm);
        case TModalDialog::ScheduleEditor: return velmor::TScheduleEditorForm::CreateWithDM(owner, *dm);
        case TModalDialog::ScheduleEditor2: return velmor::TScheduleEditorForm2::CreateWithDM(owner, *dm);
        case TModalDialog::MassExport: return std::make_unique<velmor::TMassExportForm>(owner, *dm);
        case TModalDialog::UserAdministration: return velmor::TUserAdministrationForm::CreateWithDM(owner, *dm);
        case TModalDialog::UserAdministrationList:
            return velmor::TUserAdministrationListForm::CreateWithDM(owner, *dm);
        case TModalDialog::UserAdmCJAccess: return velmor::TUserAdmCJAccessForm::CreateWithDM(owner, *dm);
        // The timetable copy dialogs.
        case TModalDialog::ScheduleCopy: return std::make_unique<velmor::TScheduleCopyForm>(owner, *dm);
        case TModalDialog::SchedulerWeekCoping: return std::make_unique<velmor::TSchedulerWeekCopingForm>(owner, *dm);
        case TModalDialog::ImportTBL: return std::make_unique<velmor::TImportTBLForm>(owner, *dm);
        // The pupil's departure.
        case TModalDialog::PupilLeave: return velmor::TPupilLeaveForm::CreateWithDM(owner, *dm);
        // The teaching load, the curriculum and subgroup copies.
        case TModalDialog::GradeLoading: return velmor::TGradeLoadingForm::CreateWithDM(owner, *dm);
        case TModalDialog::CurriculumSelector: return velmor::TCurriculumSelectorForm::CreateWithDM(owner, *dm);
        case TModalDialog::SubgroupCopy: return velmor::TSubgroupCopyForm::CreateWithDM(owner, *dm);
        // Pupil admission.
        case TModalDialog::PupilAccept: return std::make_unique<velmor::TPupilAcceptForm>(owner, *dm);
        // Hiring and the posts window.
        case TModalDialog::EmployeeAccept: return velmor::TEmployeeAcceptForm::CreateForHire(owner, *dm);
        case TModalDialog::EmployeeVacancies: return velmor::TEmployeeVacanciesForm::CreateWithDM(owner, *dm);
        // The curriculum plan loading editor and the teaching-materials editor.
        case TModalDialog::LoadingEditor: return velmor::TLoadingEditorForm::CreateWithDM(owner, *dm);
        case TModalDialog::UMKEditor: return velmor::TUMKEditorForm::CreateWithDM(owner, *dm);
        // Leaves the switch for the base class call below; a new window needs a case above to be
        // created here.
        default: break;
        }
    }
    // Reached when the module is null or the kind has no case.
    return velmor::FrameworkDialogs::CreateModalDialog(kind, owner, dm);
}

void ProductionDialogs::ExportDataPacket(velmor::TChildDM& dm, const QString& caption, const QVariant& objId,
                                         const QVariant& typeId, const QString& objCaption, bool sendFlag, bool flag,
                                         const QString& fileNamePrefix, int number)
{
    // There is no read-only check, so packets can be exported from a read-only module. The last
    // argument narrows the number to a yes or no: 0 gives false, while 1 and 3 both give true, and
    // the value itself goes no further.
    velmor::ExportDataPacket(dm, caption, objId, typeId, objCaption, sendFlag, flag, fileNamePrefix, number != 0);
}

void ProductionDialogs::ImportDataPacket(velmor::TChildDM& dm)
{
    // Unlike the export, the import is refused on a read-only module, before any of it starts.
    RefuseInReadOnly(dm);
    velmor::ImportDataPacket(dm);
}

} // namespace halvexhost
