#pragma once

// The windows a data module creates and keeps, made through one factory so
// that this library needs none of the libraries above it that hold the real
// windows. The framework's host program installs the production factory;
// until one is installed every creation raises a "not available" error.

#include "halvex/base/VelmorUtils.h"
#include "platform/os/Exceptions.h"

#include <QObject>

#include <functional>
#include <memory>

class QProgressBar;
class QWidget;

namespace fb {
class Database;
}

namespace velmor {

class TChildDM;
class TStatusPanel;

// The modal windows that the custom buttons open with an owner and the data
// module (the connection logs window takes no module).
enum class TModalDialog {
    GradeLoading,
    MassExport,
    EmployeeAccept,
    EmployeeLeaveVacancy,
    EmployeeLeave,
    EmployeeVacancies,
    PupilAccept,
    PupilLeave,
    CurriculumSelector,
    LoadingEditor,
    UMKEditor,
    ScheduleEditor,
    ScheduleEditor2,
    SchedulerWeekCoping,
    ScheduleCopy,
    SubgroupCopy,
    ImportTBL,
    UserAdministration,
    UserAdministrationList,
    UserAdmCJAccess,
    UserAdmLogs,
};
// The window class of a kind ("TGradeLoadingForm", ...).
QString ModalDialogClass(TModalDialog kind);

// ---- parameter editing ----
enum class TParamEditorKind { None, Int, DateTime, List, File, Address, OUList, OUSubtype };
// The editor's window class ("TEditIntForm", ...).
QString ParamEditorClassName(TParamEditorKind kind);
struct TParamEditorOptions
{
    bool FilterMode = false; // an address editor takes a partial address
    QVariant KindCost;       // the institution subtype editor's kind
};
// ---- end of parameter editing ----

class FrameworkDialogs
{
public:
    virtual ~FrameworkDialogs();

    virtual std::unique_ptr<QObject> CreateFilteredListForm(TChildDM& dm);
    virtual std::unique_ptr<QObject> CreateByNameSearchForm(TChildDM& dm);
    virtual std::unique_ptr<QObject> CreateMovementJournalForm(TChildDM& dm);
    virtual std::unique_ptr<QObject> CreateMovementVerifyForm(TChildDM& dm);
    virtual std::unique_ptr<QObject> CreateVerifyForm(TChildDM& dm);
    // Hands the data verifier the verifier record (SQLTXT, ListErr,
    // CountErr) of the current call.
    virtual void SetVerifier(QObject& verifyForm, const TAssociativeArray& verifier);
    virtual std::unique_ptr<QObject> CreateFilterForm(TChildDM& dm, const QVariant& filterId, const QString& path);
    virtual std::unique_ptr<QObject> CreateFilterFieldsForm(TChildDM& dm, const QVariant& typeId);
    virtual std::unique_ptr<QObject> CreateSearchFieldsForm(TChildDM& dm);
    virtual std::unique_ptr<QObject> CreateSearchDataForm(TChildDM& dm);

    // The object commands' dialogs: the caller shows each modally (its
    // IModalWindow, FrameworkWindows.h) and frees it.
    // The picker of existing objects of the type record's type to link under
    // the focused object (TSelectObjectsForm).
    virtual std::unique_ptr<QObject> CreateSelectObjectsForm(QWidget* owner, TChildDM& dm,
                                                             const TAssociativeArray& typeRecord);
    // The export dialog (TExportParamsSelectForm) for the object records
    // (PARENT_TYPE_ID, PARENT_ID, OBJ_ID, TYPE_ID) and the ticked field rows,
    // which it copies.
    virtual std::unique_ptr<QObject> CreateExportParamsSelectForm(QWidget* owner, TChildDM& dm,
                                                                  const TAssociativeArrayList& objects,
                                                                  const TAssociativeArrayList& fields,
                                                                  const QVariant& levelId, const QVariant& typeId);
    // The spreadsheet import wizard "Импорт данных" (TExcelImportForm).
    virtual std::unique_ptr<QObject> CreateExcelImportForm(QWidget* owner, TChildDM& dm);

    // Parameter editing and the grids' cell menu. The editor is an
    // IParamEditor and an IModalWindow (FrameworkWindows.h); the list editor
    // an IModalWindow.
    virtual std::unique_ptr<QObject> CreateParamEditor(TParamEditorKind kind, const TParamEditorOptions& options);
    // The record's client function: none for PARAM_TYPE 17 or no DO_FUNC
    // above 0; otherwise its result record (RC 5 asks for the editor).
    virtual std::unique_ptr<TAssociativeArray> ExecuteVelmorFunction(TAssociativeArray& record, TChildDM& dm);
    // Shows a picture parameter in the picture viewer; false when there was
    // nothing to show.
    virtual bool ShowPicture(TChildDM& dm, const TAssociativeArray& record);
    // The reference-list editor "Редактирование списка" of the list, loaded.
    virtual std::unique_ptr<QObject> CreateListEditor(QWidget* owner, TChildDM& dm, const QVariant& listId);
    // The seniority editor of the employee that is the object window's
    // current object (TEmployeeSeniorityForm), an IModalWindow: 1 when
    // seniority records changed while it was open, 2 otherwise.
    virtual std::unique_ptr<QObject> CreateEmployeeSeniorityForm(QWidget* owner, TChildDM& dm);

    // The reports' and custom buttons' windows, shown modally through their
    // IModalWindow and freed by the caller. Owner none: the application; the
    // module is none only for UserAdmLogs.
    virtual std::unique_ptr<QObject> CreateModalDialog(TModalDialog kind, QWidget* owner, TChildDM* dm);
    virtual std::unique_ptr<QObject> CreatePupilTransferForm(QWidget* owner, TChildDM& dm, bool returnMode,
                                                             bool firstFlag);
    // The report parameter window "Параметры отчета" (IReportParamsWindow).
    virtual std::unique_ptr<QObject> CreateReportParamsForm(QWidget* owner, TChildDM& dm);
    // The routines of the data exchange and the movement that the buttons run.
    virtual void ExportDataPacket(TChildDM& dm, const QString& caption, const QVariant& objId, const QVariant& typeId,
                                  const QString& objCaption, bool sendFlag, bool flag, const QString& fileNamePrefix,
                                  int number);
    virtual void ImportDataPacket(TChildDM& dm);
    virtual void ExportInstitutionXML(TChildDM& dm, QWidget* window);
    virtual void RevertPupilMovement(TChildDM& dm, QWidget* window);
    // Starts the report thread. Once it has started, the thread takes both
    // records by moving them out (it frees them); a failure before that
    // leaves them with the caller. The thread ends itself.
    virtual void StartReportThread(fb::Database& base, fb::Database& bin, std::unique_ptr<TAssociativeArray>& params,
                                   std::unique_ptr<TAssociativeArray>& values, TStatusPanel* panel,
                                   QProgressBar* progressBar, std::function<void()> done);

protected:
    [[noreturn]] static void NotAvailable(const QString& window);
};

class EDialogNotAvailable : public os::Exception
{
public:
    using os::Exception::Exception;
};

// The connection logs window while it is shown (none otherwise).
extern QObject* UserAdmLogsForm;

// The installed factory (not owned; none: the default that raises).
void SetFrameworkDialogs(FrameworkDialogs* dialogs);
FrameworkDialogs& GetFrameworkDialogs();

} // namespace velmor
