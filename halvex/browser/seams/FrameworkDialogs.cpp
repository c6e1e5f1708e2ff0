/*
 * Gives the window factory its default behaviour: nearly every creation or routine ends in
 * NotAvailable, which throws EDialogNotAvailable with the window's class name in the text. A
 * program derives from FrameworkDialogs, overrides what it can really open and installs its object
 * with SetFrameworkDialogs; callers then reach it through GetFrameworkDialogs, which falls back to
 * a plain instance of the base class. Two methods do work without an override: ShowPicture opens
 * the picture viewer itself, and ExecuteVelmorFunction answers null for records that have no
 * function to run. The two class name functions turn an enum value into the name that the error
 * shows.
 */
#include "FrameworkDialogs.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/base/PictureViewFormUnit.h"

#include <QApplication>

namespace velmor {

// A plain pointer that owns nothing and starts out null. Readers must check it, because it is null
// whenever the connection logs window is not up.
QObject* UserAdmLogsForm = nullptr;

namespace {

// Holds the one installed factory pointer. It returns a reference to the pointer, so that
// SetFrameworkDialogs can assign through it while GetFrameworkDialogs reads the same variable.
FrameworkDialogs*& installed()
{
    static FrameworkDialogs* dialogs = nullptr;
    return dialogs;
}

} // namespace

FrameworkDialogs::~FrameworkDialogs() = default;

// Does not return, which is why the methods below with a return type can end in this call without
// a return statement. For TVerifyForm the text begins "Окно «TVerifyForm» недоступно".
void FrameworkDialogs::NotAvailable(const QString& window)
{
    throw EDialogNotAvailable(QStringLiteral("Окно «%1» недоступно: окна этого вида не подключены к программе.")
                                  .arg(window));
}

std::unique_ptr<QObject> FrameworkDialogs::CreateFilteredListForm(TChildDM&)
{
    NotAvailable(QStringLiteral("TObjectFilterForm"));
}

std::unique_ptr<QObject> FrameworkDialogs::CreateByNameSearchForm(TChildDM&)
{
    NotAvailable(QStringLiteral("TObjectFilterFormPupilByName"));
}

std::unique_ptr<QObject> FrameworkDialogs::CreateMovementJournalForm(TChildDM&)
{
    NotAvailable(QStringLiteral("TMovement_JournalForm"));
}

std::unique_ptr<QObject> FrameworkDialogs::CreateMovementVerifyForm(TChildDM&)
{
    NotAvailable(QStringLiteral("TMovement_VerifyForm"));
}

std::unique_ptr<QObject> FrameworkDialogs::CreateVerifyForm(TChildDM&)
{
    NotAvailable(QStringLiteral("TVerifyForm"));
}

void FrameworkDialogs::SetVerifier(QObject&, const TAssociativeArray&)
{
    NotAvailable(QStringLiteral("TVerifyForm"));
}

std::unique_ptr<QObject> FrameworkDialogs::CreateFilterForm(TChildDM&, const QVariant&, const QString&)
{
    NotAvailable(QStringLiteral("TFilterForm"));
}

std::unique_ptr<QObject> FrameworkDialogs::CreateFilterFieldsForm(TChildDM&, const QVariant&)
{
    NotAvailable(QStringLiteral("TFilterFieldsForm"));
}

std::unique_ptr<QObject> FrameworkDialogs::CreateSearchFieldsForm(TChildDM&)
{
    NotAvailable(QStringLiteral("TSearchFieldsForm"));
}

std::unique_ptr<QObject> FrameworkDialogs::CreateSearchDataForm(TChildDM&)
{
    NotAvailable(QStringLiteral("TSearchDataForm"));
}

std::unique_ptr<QObject> FrameworkDialogs::CreateSelectObjectsForm(QWidget*, TChildDM&, const TAssociativeArray&)
{
    NotAvailable(QStringLiteral("TSelectObjectsForm"));
}

std::unique_ptr<QObject> FrameworkDialogs::CreateExportParamsSelectForm(QWidget*, TChildDM&,
                                                                        const TAssociativeArrayList&,
                                                                        const TAssociativeArrayList&, const QVariant&,
                                                                        const QVariant&)
{
    NotAvailable(QStringLiteral("TExportParamsSelectForm"));
}

std::unique_ptr<QObject> FrameworkDialogs::CreateExcelImportForm(QWidget*, TChildDM&)
{
    NotAvailable(QStringLiteral("TExcelImportForm"));
}

// ---- parameter editing ----

QString ParamEditorClassName(TParamEditorKind kind)
{
    // None leaves the switch and gets the base editor's name below, as would a new kind that is
    // given no case here.
    switch (kind) {
    case TParamEditorKind::Int: return QStringLiteral("TEditIntForm");
    case TParamEditorKind::DateTime: return QStringLiteral("TEditDateTimeFormEdit");
    case TParamEditorKind::List: return QStringLiteral("TEditListForm");
    case TParamEditorKind::File: return QStringLiteral("TEditFileForm");
    case TParamEditorKind::Address: return QStringLiteral("TEditAddressForm");
    case TParamEditorKind::OUList: return QStringLiteral("TEditOUListForm");
    case TParamEditorKind::OUSubtype: return QStringLiteral("TOUSubtypeEditorForm");
    case TParamEditorKind::None: break;
    }
    return QStringLiteral("TObjectParamEditorForm");
}

namespace {

// The picture viewer reads the blob through the data module.
class ModuleBlobs : public IBlobSource
{
public:
    explicit ModuleBlobs(TChildDM& dm) : m_dm(dm) {}
    // Turns the module's success flag and output argument into an optional. A blob that was read
    // but is empty comes back as an empty array, which differs from the nullopt of a failed read.
    std::optional<QByteArray> LoadBlob(const QVariant& blobId) override
    {
        QByteArray content;
        if (!m_dm.LoadBlob(blobId, content))
            return std::nullopt;
        return content;
    }

private:
    TChildDM& m_dm;
};

} // namespace

std::unique_ptr<QObject> FrameworkDialogs::CreateParamEditor(TParamEditorKind kind, const TParamEditorOptions&)
{
    NotAvailable(ParamEditorClassName(kind));
}

// Decides whether the record has a client function before it reports the routine as unavailable,
// so records without one pass through quietly. DO_FUNC missing, null, 0, negative or not a number
// gives null. DO_FUNC 5 with no PARAM_TYPE throws, while DO_FUNC 5 with PARAM_TYPE 17 gives null.
std::unique_ptr<TAssociativeArray> FrameworkDialogs::ExecuteVelmorFunction(TAssociativeArray& record, TChildDM&)
{
    bool ok = false;
    const QVariant doFunc = record.GetValue(QStringLiteral("DO_FUNC"));
    const QVariant type = record.GetValue(QStringLiteral("PARAM_TYPE"));
    // A text that is no number converts to 0, so the test for a positive value already turns it
    // away.
    if (!record.HasKey(QStringLiteral("DO_FUNC")) || VarIsNullOrEmpty(doFunc) || doFunc.toLongLong(&ok) <= 0 || !ok)
        return nullptr;
    if (!VarIsNullOrEmpty(type) && type.toLongLong(&ok) == 17 && ok)
        return nullptr;
    NotAvailable(QStringLiteral("VelmorFunctions"));
}

// The viewer and its blob source live on the stack for this one call. The source keeps only a
// reference to the module, so the module must outlive the call, and nothing is left for the caller
// to free.
bool FrameworkDialogs::ShowPicture(TChildDM& dm, const TAssociativeArray& record)
{
    TPictureViewForm viewer(QApplication::activeWindow());
    ModuleBlobs blobs(dm);
    return viewer.ShowPicture(blobs, record);
}

std::unique_ptr<QObject> FrameworkDialogs::CreateListEditor(QWidget*, TChildDM&, const QVariant&)
{
    NotAvailable(QStringLiteral("TListEditorForm"));
}

std::unique_ptr<QObject> FrameworkDialogs::CreateEmployeeSeniorityForm(QWidget*, TChildDM&)
{
    NotAvailable(QStringLiteral("TEmployeeSeniorityForm"));
}

// ---- end of parameter editing ----

// ---- reports, custom buttons and their windows ----

QString ModalDialogClass(TModalDialog kind)
{
    // Each enumerator has its case. A value outside the enum would fall through to the empty
    // string, and the error would then name no window.
    switch (kind) {
    case TModalDialog::GradeLoading: return QStringLiteral("TGradeLoadingForm");
    case TModalDialog::MassExport: return QStringLiteral("TMassExportForm");
    case TModalDialog::EmployeeAccept: return QStringLiteral("TEmployeeAcceptForm");
    case TModalDialog::EmployeeLeaveVacancy: return QStringLiteral("TEmployeeLeaveVacancyForm");
    case TModalDialog::EmployeeLeave: return QStringLiteral("TEmployeeLeaveForm");
    case TModalDialog::EmployeeVacancies: return QStringLiteral("TEmployeeVacanciesForm");
    case TModalDialog::PupilAccept: return QStringLiteral("TPupilAcceptForm");
    case TModalDialog::PupilLeave: return QStringLiteral("TPupilLeaveForm");
    case TModalDialog::CurriculumSelector: return QStringLiteral("TCurriculumSelectorForm");
    case TModalDialog::LoadingEditor: return QStringLiteral("TLoadingEditorForm");
    case TModalDialog::UMKEditor: return QStringLiteral("TUMKEditorForm");
    case TModalDialog::ScheduleEditor: return QStringLiteral("TScheduleEditorForm");
    case TModalDialog::ScheduleEditor2: return QStringLiteral("TScheduleEditorForm2");
    case TModalDialog::SchedulerWeekCoping: return QStringLiteral("TSchedulerWeekCopingForm");
    case TModalDialog::ScheduleCopy: return QStringLiteral("TScheduleCopyForm");
    case TModalDialog::SubgroupCopy: return QStringLiteral("TSubgroupCopyForm");
    case TModalDialog::ImportTBL: return QStringLiteral("TImportTBLForm");
    case TModalDialog::UserAdministration: return QStringLiteral("TUserAdministrationForm");
    case TModalDialog::UserAdministrationList: return QStringLiteral("TUserAdministrationListForm");
    case TModalDialog::UserAdmCJAccess: return QStringLiteral("TUserAdmCJAccessForm");
    case TModalDialog::UserAdmLogs: return QStringLiteral("TUserAdmLogsForm");
    }
    return {};
}

std::unique_ptr<QObject> FrameworkDialogs::CreateModalDialog(TModalDialog kind, QWidget*, TChildDM*)
{
    NotAvailable(ModalDialogClass(kind));
}

std::unique_ptr<QObject> FrameworkDialogs::CreatePupilTransferForm(QWidget*, TChildDM&, bool, bool)
{
    NotAvailable(QStringLiteral("TPupilTransferForm"));
}

std::unique_ptr<QObject> FrameworkDialogs::CreateReportParamsForm(QWidget*, TChildDM&)
{
    NotAvailable(QStringLiteral("TReportParamsForm"));
}

void FrameworkDialogs::ExportDataPacket(TChildDM&, const QString&, const QVariant&, const QVariant&, const QString&,
                                        bool, bool, const QString&, int)
{
    NotAvailable(QStringLiteral("ExportDataPacket"));
}

void FrameworkDialogs::ImportDataPacket(TChildDM&)
{
    NotAvailable(QStringLiteral("ImportDataPacket"));
}

void FrameworkDialogs::ExportInstitutionXML(TChildDM&, QWidget*)
{
    NotAvailable(QStringLiteral("ExportInstitutionXML"));
}

void FrameworkDialogs::RevertPupilMovement(TChildDM&, QWidget*)
{
    NotAvailable(QStringLiteral("RevertPupilMovement"));
}

// Throws before it touches either record, so both stay with the caller, as the contract asks for a
// start that failed.
void FrameworkDialogs::StartReportThread(fb::Database&, fb::Database&, std::unique_ptr<TAssociativeArray>&,
                                         std::unique_ptr<TAssociativeArray>&, TStatusPanel*, QProgressBar*,
                                         std::function<void()>)
{
    NotAvailable(QStringLiteral("TReportThread"));
}

// Takes no ownership: the factory must stay alive until another one, or null, is set. Null brings
// the raising default back.
void SetFrameworkDialogs(FrameworkDialogs* dialogs)
{
    installed() = dialogs;
}

FrameworkDialogs& GetFrameworkDialogs()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid even when no factory was ever installed.
    static FrameworkDialogs fallback;
    return installed() ? *installed() : fallback;
}

} // namespace velmor
