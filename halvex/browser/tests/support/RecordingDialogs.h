#pragma once

// A FrameworkDialogs for tests: while it lives it is the installed factory.
// It records every creation with its arguments, makes plain windows that
// report their destruction, and answers a window's modal run from a script.

#include "halvex/browser/seams/FrameworkDialogs.h"
#include "halvex/browser/seams/FrameworkWindows.h"

#include <QDateTime>
#include <QMap>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace browsertest {

// Every window kind is this one class; it answers the calls of all the
// window interfaces by recording them. The search result and filtered-list
// windows run the real threads through the data module and call their done
// notification when the thread's message arrives.
class RecordedWindow : public QObject,
                       public velmor::IModalWindow,
                       public velmor::ISearchFieldsWindow,
                       public velmor::ISearchDataWindow,
                       public velmor::IFilterWindow,
                       public velmor::IFilteredListWindow,
                       public velmor::IFilterFieldsWindow,
                       public velmor::IParamEditor,
                       public velmor::IObjectIdWindow,
                       public velmor::IByNameSearchWindow,
                       public velmor::IScheduleCopyWindow,
                       public velmor::IReportParamsWindow
{
    Q_OBJECT

public:
    RecordedWindow(const QString& kind, std::shared_ptr<QStringList> destroyedLog, int result,
                   velmor::TChildDM* dm = nullptr);
    ~RecordedWindow() override;

    QString Kind;
    QVariant FilterId;
    QString Path;
    QVariant TypeId;
    velmor::TAssociativeArray Verifier; // the last record handed over
    int VerifierCalls = 0;
    // The scripted modal result of the window's kind (0 without one).
    int exec() const { return m_result; }
    // A new modal result for the window's later runs.
    void Answer(int result) { m_result = result; }

    // Creation arguments of the commands' dialogs.
    QWidget* Owner = nullptr;
    velmor::TAssociativeArray TypeRecord;
    velmor::TAssociativeArrayList Objects, Fields;
    QVariant LevelId;

    // Recorded calls.
    QStringList Calls; // the interface calls in order, by name
    QString Caption, FilterText, CaptionText;
    QVariant RootObject, SearchId, RunObjId;
    int Shown = 0;
    // Runs while the window is shown modally (to look at the caller then).
    std::function<void()> WhileShown;
    // The rows GetCheckedFields gives.
    velmor::TAssociativeArrayList CheckedFields;
    // The list the last run filled.
    std::shared_ptr<velmor::TAssociativeArrayList> Results;
    int DoneMessages = 0;

    void SetCaption(const QString& caption) override;
    int ShowModal() override;
    void SetRootObject(const QVariant& objId) override;
    void SetTypeID(const QVariant& typeId) override;
    void LoadSearch(const QVariant& searchId) override;
    void SetOnSearchDone(std::function<void()> done) override;
    void RunSearch(const QVariant& objId) override;
    void SetFilterFromText(const QString& text) override;
    void SetOnFilterDone(std::function<void()> done) override;
    void SetCaptionText(const QString& text) override;
    void RunFilter(const QVariant& objId) override;
    void GetCheckedFields(velmor::TAssociativeArrayList& list) override;
    // An editor answering OK writes Writes into the record it was handed.
    void SetParameter(velmor::TAssociativeArray& record) override;
    velmor::TAssociativeArray Writes;
    velmor::TAssociativeArray* HandedLog = nullptr; // where the handed record is copied
    bool HasDoneNotification() const { return bool(m_done); }

    // The reports' and buttons' windows. The scripted result kFails makes
    // the modal run raise.
    static constexpr int kFails = -1;
    // The factory's log of the calls in order, with their arguments.
    QStringList* Log = nullptr;
    // The report parameter window: the records of its editors, and what
    // CollectValues hands out.
    velmor::TAssociativeArrayList Params;
    velmor::TAssociativeArray Values;
    // The schedule dialogs' new object after OK.
    QVariant CopyId, LinkId;
    void SetObjectID(const QVariant& objId) override;
    void SetRootID(const QVariant& objId) override;
    void SetSearchKind(int kind) override;
    QVariant GetCopyID() override { return CopyId; }
    QVariant GetLinkID() override { return LinkId; }
    void AddParamEditor(const velmor::TAssociativeArray& param) override;
    bool HasParams() override { return Params.GetCount() > 0; }
    void SetHintText(const QString& text) override { Path = text; }
    void CollectValues(velmor::TAssociativeArray& values) override { values.AddFrom(&Values); }

protected:
    void customEvent(QEvent* event) override;

private:
    std::shared_ptr<QStringList> m_destroyed;
    int m_result;
    velmor::TChildDM* m_dm;
    std::function<void()> m_done;
    velmor::TAssociativeArray* m_record = nullptr;
};

class RecordingDialogs : public velmor::FrameworkDialogs
{
public:
    RecordingDialogs();
    ~RecordingDialogs() override;

    // Kinds created, in order.
    QStringList Created;
    // Kinds whose windows were freed, in order.
    const QStringList& Destroyed() const { return *m_destroyed; }
    void ScriptResult(const QString& kind, int result) { m_results[kind] = result; }

    std::unique_ptr<QObject> CreateFilteredListForm(velmor::TChildDM& dm) override;
    std::unique_ptr<QObject> CreateByNameSearchForm(velmor::TChildDM& dm) override;
    std::unique_ptr<QObject> CreateMovementJournalForm(velmor::TChildDM& dm) override;
    std::unique_ptr<QObject> CreateMovementVerifyForm(velmor::TChildDM& dm) override;
    std::unique_ptr<QObject> CreateVerifyForm(velmor::TChildDM& dm) override;
    void SetVerifier(QObject& verifyForm, const velmor::TAssociativeArray& verifier) override;
    std::unique_ptr<QObject> CreateFilterForm(velmor::TChildDM& dm, const QVariant& filterId,
                                              const QString& path) override;
    std::unique_ptr<QObject> CreateFilterFieldsForm(velmor::TChildDM& dm, const QVariant& typeId) override;
    std::unique_ptr<QObject> CreateSearchFieldsForm(velmor::TChildDM& dm) override;
    std::unique_ptr<QObject> CreateSearchDataForm(velmor::TChildDM& dm) override;
    std::unique_ptr<QObject> CreateSelectObjectsForm(QWidget* owner, velmor::TChildDM& dm,
                                                     const velmor::TAssociativeArray& typeRecord) override;
    std::unique_ptr<QObject> CreateExportParamsSelectForm(QWidget* owner, velmor::TChildDM& dm,
                                                          const velmor::TAssociativeArrayList& objects,
                                                          const velmor::TAssociativeArrayList& fields,
                                                          const QVariant& levelId, const QVariant& typeId) override;
    std::unique_ptr<QObject> CreateExcelImportForm(QWidget* owner, velmor::TChildDM& dm) override;

    // Parameter editing: editors under their class names, the list editor as
    // "TListEditorForm", the client function as "VelmorFunctions", the
    // picture viewer as "TPictureViewForm".
    std::unique_ptr<QObject> CreateParamEditor(velmor::TParamEditorKind kind,
                                               const velmor::TParamEditorOptions& options) override;
    std::unique_ptr<velmor::TAssociativeArray> ExecuteVelmorFunction(velmor::TAssociativeArray& record,
                                                                     velmor::TChildDM& dm) override;
    bool ShowPicture(velmor::TChildDM& dm, const velmor::TAssociativeArray& record) override;
    std::unique_ptr<QObject> CreateListEditor(QWidget* owner, velmor::TChildDM& dm, const QVariant& listId) override;
    // "TEmployeeSeniorityForm" with its owner, answering its scripted result.
    std::unique_ptr<QObject> CreateEmployeeSeniorityForm(QWidget* owner, velmor::TChildDM& dm) override;
    // What an editor of the kind writes into the record on OK.
    velmor::TAssociativeArray& EditorWrites(const QString& kind);
    // The client function's result: none (no function ran) or a record with
    // these keys (an empty record: no RC).
    std::optional<QMap<QString, QVariant>> FunctionResult;
    bool PictureShown = false;
    velmor::TParamEditorOptions LastEditorOptions;
    QVariant LastListId;
    // A copy of the record last handed to an editor, the client function or
    // the viewer, as it was handed over.
    velmor::TAssociativeArray LastHanded;

    std::unique_ptr<QObject> CreateModalDialog(velmor::TModalDialog kind, QWidget* owner,
                                               velmor::TChildDM* dm) override;
    std::unique_ptr<QObject> CreatePupilTransferForm(QWidget* owner, velmor::TChildDM& dm, bool returnMode,
                                                     bool firstFlag) override;
    std::unique_ptr<QObject> CreateReportParamsForm(QWidget* owner, velmor::TChildDM& dm) override;
    void ExportDataPacket(velmor::TChildDM& dm, const QString& caption, const QVariant& objId,
                          const QVariant& typeId, const QString& objCaption, bool sendFlag, bool flag,
                          const QString& fileNamePrefix, int number) override;
    void ImportDataPacket(velmor::TChildDM& dm) override;
    void ExportInstitutionXML(velmor::TChildDM& dm, QWidget* window) override;
    void RevertPupilMovement(velmor::TChildDM& dm, QWidget* window) override;
    void StartReportThread(fb::Database& base, fb::Database& bin, std::unique_ptr<velmor::TAssociativeArray>& params,
                           std::unique_ptr<velmor::TAssociativeArray>& values, velmor::TStatusPanel* panel,
                           QProgressBar* progressBar, std::function<void()> done) override;

    // What the reports and buttons asked of the factory and its windows, one
    // line each: "<class> owner=window|application|other" for a creation,
    // "show <class>", "caption <class> <text>", "<call> <class> <argument>",
    // "<routine> <arguments>".
    QStringList Log;
    // The widget that counts as owner "window".
    QWidget* Window = nullptr;
    // The report thread: started (takes both records) or failing before that
    // (takes nothing).
    bool ReportThreadFails = false;
    std::vector<std::unique_ptr<velmor::TAssociativeArray>> ThreadParams, ThreadValues;
    QProgressBar* ThreadProgressBar = nullptr;
    std::function<void()> ThreadDone;

    // The last window made of the kind while it lives (none otherwise).
    RecordedWindow* Last(const QString& kind) const;
    // Runs on every window made, before it is handed out.
    std::function<void(RecordedWindow&)> OnCreated;

private:
    std::unique_ptr<RecordedWindow> make(const QString& kind, velmor::TChildDM* dm = nullptr);
    std::unique_ptr<RecordedWindow> makeOwned(const QString& kind, QWidget* owner, velmor::TChildDM* dm,
                                              const QString& more = {});
    QString ownerName(QWidget* owner) const;

    std::shared_ptr<QStringList> m_destroyed = std::make_shared<QStringList>();
    QMap<QString, int> m_results;
    QMap<QString, QPointer<RecordedWindow>> m_last;
    std::map<QString, std::unique_ptr<velmor::TAssociativeArray>> m_writes;
};

} // namespace browsertest
