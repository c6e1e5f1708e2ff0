#pragma once

// The framework's dialog factory of the host program: each creation function
// makes the window of halvex/exchange, halvex/lists or halvex/records where
// that window exists, and otherwise keeps the base's "not available" error.
// A new window adds its override here or in ProductionDialogs.cpp.
//
// The factory is where the host applies the account's rights to windows:
// the user administration's windows open only for an account that
// administers users, and a read-only task opens no window that changes
// data (the data module itself refuses its own writes there).

#include "HostAccounts.h"
#include "halvex/browser/seams/FrameworkDialogs.h"
#include "halvex/exchange/editors/EditAddressFormUnit.h"
#include "halvex/exchange/editors/EditDateTimeFormEditUnit.h"
#include "halvex/exchange/editors/EditFileFormUnit.h"
#include "halvex/exchange/editors/EditIntFormUnit.h"
#include "halvex/exchange/editors/EditListFormUnit.h"
#include "halvex/exchange/editors/EditOUListFormUnit.h"
#include "halvex/exchange/editors/OUSubtypeEditorFormUnit.h"
#include "halvex/exchange/editors/OUSubtypePopupFormUnit.h"
#include "halvex/exchange/editors/VelmorFunctions.h"
#include "halvex/exchange/import/ExcelImportFormUnit.h"
#include "halvex/exchange/objectexport/InstitutionXmlUnit.h"
#include "halvex/exchange/office/ReportParamsFormUnit.h"
#include "halvex/exchange/office/ReportThread.h"
#include "halvex/exchange/pickers/ListEditorFormUnit.h"
#include "halvex/exchange/pickers/SelectObjectFormUnit.h"
#include "halvex/lists/filters/ExportParamsSelectFormUnit.h"
#include "halvex/lists/filters/FilterFieldsFormUnit.h"
#include "halvex/lists/filters/FilterFormUnit.h"
#include "halvex/lists/search/SearchDataFormUnit.h"
#include "halvex/lists/search/SearchFieldsFormUnit.h"
#include "halvex/lists/search/VerifyFormUnit.h"
#include "halvex/lists/windows/Movement_JournalFormUnit.h"
#include "halvex/lists/windows/ObjectFilterFormUnit.h"
#include "halvex/lists/windows/ObjectFilterFormUnitPupilByName.h"

namespace halvexhost {

class ProductionDialogs : public velmor::FrameworkDialogs
{
public:
    // The parameters' client functions, registered here in their fixed order.
    // The host binds the factory to the account that logged in; one bound to
    // none (a test's own) leaves the user administration's windows open.
    explicit ProductionDialogs(const THostAccount* account = nullptr) : m_account(account)
    {
        velmor::RegisterVelmorFunctions(Functions);
    }
    velmor::TVelmorFunctionRegistry Functions;

    std::unique_ptr<QObject> CreateParamEditor(velmor::TParamEditorKind kind,
                                               const velmor::TParamEditorOptions& options) override
    {
        using velmor::TParamEditorKind;
        switch (kind) {
        case TParamEditorKind::Int: return std::make_unique<velmor::TEditIntForm>();
        case TParamEditorKind::DateTime: return std::make_unique<velmor::TEditDateTimeFormEdit>();
        case TParamEditorKind::File: return std::make_unique<velmor::TEditFileForm>();
        case TParamEditorKind::List: return std::make_unique<velmor::TEditListForm>();
        case TParamEditorKind::OUList: return std::make_unique<velmor::TEditOUListForm>();
        case TParamEditorKind::OUSubtype:
            return velmor::TOUSubtypeEditorForm::CreateForKind(nullptr, velmor::OUSubtypeKindCode(options.KindCost));
        case TParamEditorKind::Address: {
            auto editor = std::make_unique<velmor::TEditAddressForm>();
            editor->SetFilterMode(options.FilterMode);
            return editor;
        }
        default: break;
        }
        return velmor::FrameworkDialogs::CreateParamEditor(kind, options);
    }

    // Filters and field sets.
    std::unique_ptr<QObject> CreateFilterForm(velmor::TChildDM& dm, const QVariant& filterId,
                                              const QString& path) override
    {
        return velmor::CreateFilterWindow(dm, filterId, path);
    }
    std::unique_ptr<QObject> CreateFilterFieldsForm(velmor::TChildDM& dm, const QVariant& typeId) override
    {
        return velmor::CreateFilterFieldsWindow(dm, typeId);
    }

    // The filtered object list.
    std::unique_ptr<QObject> CreateFilteredListForm(velmor::TChildDM& dm) override
    {
        return velmor::CreateFilteredListWindow(dm);
    }

    // The movement journal and the search by surname.
    std::unique_ptr<QObject> CreateByNameSearchForm(velmor::TChildDM& dm) override
    {
        return velmor::CreateByNameSearchWindow(dm);
    }
    std::unique_ptr<QObject> CreateMovementJournalForm(velmor::TChildDM& dm) override
    {
        return velmor::CreateMovementJournalWindow(dm);
    }

    // Searches.
    std::unique_ptr<QObject> CreateSearchFieldsForm(velmor::TChildDM& dm) override
    {
        return velmor::CreateSearchFieldsWindow(dm);
    }

    // The search results and the data verifier.
    std::unique_ptr<QObject> CreateSearchDataForm(velmor::TChildDM& dm) override
    {
        return velmor::CreateSearchDataWindow(dm);
    }
    std::unique_ptr<QObject> CreateVerifyForm(velmor::TChildDM& dm) override
    {
        return velmor::CreateVerifyWindow(dm);
    }
    void SetVerifier(QObject& verifyForm, const velmor::TAssociativeArray& verifier) override
    {
        velmor::SetVerifyWindowVerifier(verifyForm, verifier);
    }

    // The object list export dialog.
    std::unique_ptr<QObject> CreateExportParamsSelectForm(QWidget* owner, velmor::TChildDM& dm,
                                                          const velmor::TAssociativeArrayList& objects,
                                                          const velmor::TAssociativeArrayList& fields,
                                                          const QVariant& levelId, const QVariant& typeId) override
    {
        return velmor::CreateExportParamsSelectWindow(owner, dm, objects, fields, levelId, typeId);
    }

    // The base's early answers (no function), then the registry.
    std::unique_ptr<velmor::TAssociativeArray> ExecuteVelmorFunction(velmor::TAssociativeArray& record,
                                                                     velmor::TChildDM& dm) override
    {
        return Functions.ExecuteVelmorFunction(&record, dm);
    }

    // The reference-list editor and the link picker.
    std::unique_ptr<QObject> CreateListEditor(QWidget* owner, velmor::TChildDM& dm, const QVariant& listId) override
    {
        RefuseInReadOnly(dm);
        return velmor::TListEditorForm::CreateForList(owner, listId, dm);
    }
    std::unique_ptr<QObject> CreateSelectObjectsForm(QWidget* owner, velmor::TChildDM& dm,
                                                     const velmor::TAssociativeArray& typeRecord) override
    {
        RefuseInReadOnly(dm);
        return velmor::TSelectObjectsForm::CreateForType(owner, typeRecord, dm);
    }

    // The institutions' XML for the regional portal.
    void ExportInstitutionXML(velmor::TChildDM& dm, QWidget* window) override
    {
        velmor::ExportInstitutionXML(dm, window);
    }

    // The seniority editor of client function 2 (ProductionDialogs.cpp).
    std::unique_ptr<QObject> CreateEmployeeSeniorityForm(QWidget* owner, velmor::TChildDM& dm) override;

    // The import wizard.
    std::unique_ptr<QObject> CreateExcelImportForm(QWidget* owner, velmor::TChildDM& dm) override
    {
        RefuseInReadOnly(dm);
        return std::make_unique<velmor::TExcelImportForm>(owner, dm);
    }

    // The reports: the parameters dialog and the report thread.
    std::unique_ptr<QObject> CreateReportParamsForm(QWidget* owner, velmor::TChildDM& dm) override
    {
        return velmor::TReportParamsForm::CreateWithDM(owner, dm);
    }
    void StartReportThread(fb::Database& base, fb::Database& bin, std::unique_ptr<velmor::TAssociativeArray>& params,
                           std::unique_ptr<velmor::TAssociativeArray>& values, velmor::TStatusPanel* panel,
                           QProgressBar* progressBar, std::function<void()> done) override
    {
        velmor::TReportThread::Start(base, bin, params, values, panel, progressBar, std::move(done));
    }

    // Pupil transfer, return, the cancel of the last movement and the
    // movement verifier (ProductionDialogs.cpp).
    std::unique_ptr<QObject> CreatePupilTransferForm(QWidget* owner, velmor::TChildDM& dm, bool returnMode,
                                                     bool firstFlag) override;
    void RevertPupilMovement(velmor::TChildDM& dm, QWidget* window) override;
    std::unique_ptr<QObject> CreateMovementVerifyForm(velmor::TChildDM& dm) override;

    // The reports' and custom buttons' windows (ProductionDialogs.cpp).
    std::unique_ptr<QObject> CreateModalDialog(velmor::TModalDialog kind, QWidget* owner,
                                               velmor::TChildDM* dm) override;

    // Data packets (ProductionDialogs.cpp): the export of an object's update
    // or of all data.
    void ExportDataPacket(velmor::TChildDM& dm, const QString& caption, const QVariant& objId, const QVariant& typeId,
                          const QString& objCaption, bool sendFlag, bool flag, const QString& fileNamePrefix,
                          int number) override;
    // The import of an object's update packet.
    void ImportDataPacket(velmor::TChildDM& dm) override;

    // Raises the module's refusal in a read-only task.
    static void RefuseInReadOnly(const velmor::TChildDM& dm);

private:
    // Raises the refusal of a window the account's role may not open.
    void refuseUnlessAllowed(velmor::TModalDialog kind, const velmor::TChildDM* dm) const;

    const THostAccount* m_account;
};

} // namespace halvexhost
