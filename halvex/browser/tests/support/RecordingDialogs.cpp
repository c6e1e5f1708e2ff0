/*
 * Stands in for the application's dialogs and lets a test read afterwards what was asked of them.
 * RecordingDialogs installs itself as the framework's factory; its window-creating methods go
 * through make(), which logs the kind, builds a RecordedWindow with the scripted result and hands
 * ownership to the caller. The window then notes the calls made on it, and ShowModal() plays the
 * script instead of waiting for a user. Scripts such as ScriptResult and EditorWrites are read at
 * creation, so they must be set before the code under test asks for the window. Actions without a
 * window, such as exports and the report thread, only leave log lines and captured arguments.
 */
#include "RecordingDialogs.h"

#include "halvex/browser/datamodule/ApplyThreads.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "platform/os/Exceptions.h"

namespace browsertest {

RecordedWindow::RecordedWindow(const QString& kind, std::shared_ptr<QStringList> destroyedLog, int result,
                               velmor::TChildDM* dm)
    : Kind(kind)
    , m_destroyed(std::move(destroyedLog))
    , m_result(result)
    , m_dm(dm)
{
}

RecordedWindow::~RecordedWindow()
{
    // The list is shared with the factory through a shared_ptr, so this append stays valid even if
    // the window outlives the factory.
    m_destroyed->append(Kind);
}

void RecordedWindow::SetCaption(const QString& caption)
{
    Calls.append(QStringLiteral("SetCaption"));
    if (Log)
        Log->append(QStringLiteral("caption %1 %2").arg(Kind, caption));
    Caption = caption;
}

int RecordedWindow::ShowModal()
{
    Calls.append(QStringLiteral("ShowModal"));
    // Log stays null for a window built directly rather than through make(), hence the check here
    // and in the other logging calls.
    if (Log)
        Log->append(QStringLiteral("show ") + Kind);
    ++Shown;
    // Runs before m_result is read, so a callback that calls Answer(1) changes the outcome of this
    // same run.
    if (WhileShown)
        WhileShown();
    // Only result 1 counts as OK. m_record is null until SetParameter was called, so windows that
    // edit no record skip the write.
    if (m_result == 1 && m_record)
        m_record->AddFrom(&Writes);
    // Thrown after the counting and the callback, so a failed run still shows up in Calls, Log and
    // Shown.
    if (m_result == kFails)
        throw os::Exception(QStringLiteral("Окно %1 не открылось").arg(Kind));
    return m_result;
}

void RecordedWindow::SetParameter(velmor::TAssociativeArray& record)
{
    Calls.append(QStringLiteral("SetParameter"));
    // Keeps the address, not a copy, because ShowModal() later writes into the caller's record.
    // That record must stay alive until the modal run is over.
    m_record = &record;
    // Taken now, before ShowModal() can add Writes, so the log holds the record as it was on
    // entry.
    if (HandedLog)
        HandedLog->Assign(&record);
}

void RecordedWindow::SetRootObject(const QVariant& objId)
{
    Calls.append(QStringLiteral("SetRootObject"));
    RootObject = objId;
}

void RecordedWindow::SetTypeID(const QVariant& typeId)
{
    Calls.append(QStringLiteral("SetTypeID"));
    TypeId = typeId;
}

void RecordedWindow::LoadSearch(const QVariant& searchId)
{
    Calls.append(QStringLiteral("LoadSearch"));
    SearchId = searchId;
}

void RecordedWindow::SetOnSearchDone(std::function<void()> done)
{
    // An empty function is how a caller removes the notification, and it is logged under its own
    // name. The test must come before the move below, which leaves done unspecified.
    Calls.append(done ? QStringLiteral("SetOnSearchDone") : QStringLiteral("ClearOnSearchDone"));
    m_done = std::move(done);
}

void RecordedWindow::RunSearch(const QVariant& objId)
{
    Calls.append(QStringLiteral("RunSearch"));
    RunObjId = objId;
    // A fresh list for each run, so rows of an earlier run can't mix with the new ones. The shared
    // pointer is also handed to the thread call.
    Results = std::make_shared<velmor::TAssociativeArrayList>();
    // Needs the data module given at construction; of the search and filter windows, only
    // TObjectFilterForm and TSearchDataForm are made with one. The window passes itself as the
    // receiver, and customEvent() handles the done message.
    m_dm->StartSearchThread(objId, Results, this);
}

void RecordedWindow::SetFilterFromText(const QString& text)
{
    Calls.append(QStringLiteral("SetFilterFromText"));
    FilterText = text;
}

void RecordedWindow::SetOnFilterDone(std::function<void()> done)
{
    Calls.append(done ? QStringLiteral("SetOnFilterDone") : QStringLiteral("ClearOnFilterDone"));
    // Search and filter share the one m_done slot, so setting either notification replaces the
    // other.
    m_done = std::move(done);
}

void RecordedWindow::SetCaptionText(const QString& text)
{
    Calls.append(QStringLiteral("SetCaptionText"));
    CaptionText = text;
}

void RecordedWindow::RunFilter(const QVariant& objId)
{
    Calls.append(QStringLiteral("RunFilter"));
    RunObjId = objId;
    Results = std::make_shared<velmor::TAssociativeArrayList>();
    m_dm->StartFilterThread(objId, Results, this);
}

void RecordedWindow::GetCheckedFields(velmor::TAssociativeArrayList& list)
{
    Calls.append(QStringLiteral("GetCheckedFields"));
    list.Assign(&CheckedFields);
}

void RecordedWindow::SetObjectID(const QVariant& objId)
{
    Calls.append(QStringLiteral("SetObjectID"));
    // For kind TReportParamsForm and id 42 the line reads "SetObjectID TReportParamsForm 42".
    if (Log)
        Log->append(QStringLiteral("SetObjectID %1 %2").arg(Kind, objId.toString()));
}

void RecordedWindow::SetRootID(const QVariant& objId)
{
    Calls.append(QStringLiteral("SetRootID"));
    if (Log)
        Log->append(QStringLiteral("SetRootID %1 %2").arg(Kind, objId.toString()));
}

void RecordedWindow::SetSearchKind(int kind)
{
    Calls.append(QStringLiteral("SetSearchKind"));
    if (Log)
        Log->append(QStringLiteral("SetSearchKind %1 %2").arg(Kind).arg(kind));
}

void RecordedWindow::AddParamEditor(const velmor::TAssociativeArray& param)
{
    // As the real window: only the kinds with an editor count.
    static const QList<int> kinds{13, 6, 7, 8, 1, 2, 4};
    // A type that doesn't convert to a number becomes 0, which is not in the list, so the
    // parameter is dropped and HasParams() is not affected by it.
    if (kinds.contains(param.GetValue(QStringLiteral("PARAM_TYPE")).toInt()))
        Params.Add()->Assign(&param);
}

void RecordedWindow::customEvent(QEvent* event)
{
    if (event->type() != velmor::WM_SEARCHDONE && event->type() != velmor::WM_FILTERDONE)
        return QObject::customEvent(event);
    // Counted even when no notification is set, so a test can tell a message that came after
    // clearing from one that never came.
    ++DoneMessages;
    // The notification may clear itself while it runs.
    if (auto done = m_done)
        done();
}

RecordingDialogs::RecordingDialogs()
{
    velmor::SetFrameworkDialogs(this);
}

RecordingDialogs::~RecordingDialogs()
{
    // Clears the installed factory rather than restoring an earlier one, so only one
    // RecordingDialogs should be alive at a time.
    velmor::SetFrameworkDialogs(nullptr);
}

std::unique_ptr<RecordedWindow> RecordingDialogs::make(const QString& kind, velmor::TChildDM* dm)
{
    Created.append(kind);
    // The result is copied into the window here, 0 for an unscripted kind. A later ScriptResult()
    // affects only windows made afterwards; use Answer() for this one.
    auto w = std::make_unique<RecordedWindow>(kind, m_destroyed, m_results.value(kind), dm);
    w->Log = &Log;
    // A non-owning QPointer that turns null when the window dies. A second window of the same kind
    // takes the place of the first.
    m_last[kind] = w.get();
    // Last(kind) already finds the window here, but arguments that the callers fill in after
    // make(), such as Owner, FilterId or Writes, are not set yet.
    if (OnCreated)
        OnCreated(*w);
    return w;
}

RecordedWindow* RecordingDialogs::Last(const QString& kind) const
{
    // An unknown kind yields a null QPointer, so the answer is null just as for a destroyed
    // window.
    return m_last.value(kind).data();
}

std::unique_ptr<QObject> RecordingDialogs::CreateFilteredListForm(velmor::TChildDM& dm)
{
    return make(QStringLiteral("TObjectFilterForm"), &dm);
}

std::unique_ptr<QObject> RecordingDialogs::CreateByNameSearchForm(velmor::TChildDM&)
{
    return make(QStringLiteral("TObjectFilterFormPupilByName"));
}

std::unique_ptr<QObject> RecordingDialogs::CreateMovementJournalForm(velmor::TChildDM&)
{
    return make(QStringLiteral("TMovement_JournalForm"));
}

std::unique_ptr<QObject> RecordingDialogs::CreateMovementVerifyForm(velmor::TChildDM&)
{
    return make(QStringLiteral("TMovement_VerifyForm"));
}

std::unique_ptr<QObject> RecordingDialogs::CreateVerifyForm(velmor::TChildDM&)
{
    return make(QStringLiteral("TVerifyForm"));
}

void RecordingDialogs::SetVerifier(QObject& verifyForm, const velmor::TAssociativeArray& verifier)
{
    // The cast is unchecked, so the form must be a RecordedWindow, as CreateVerifyForm() returns.
    auto& w = static_cast<RecordedWindow&>(verifyForm);
    Log.append(QStringLiteral("SetVerifier ") + verifier.GetValue(QStringLiteral("SQLTXT")).toString());
    w.Verifier.Assign(&verifier);
    ++w.VerifierCalls;
}

std::unique_ptr<QObject> RecordingDialogs::CreateFilterForm(velmor::TChildDM&, const QVariant& filterId,
                                                            const QString& path)
{
    auto w = make(QStringLiteral("TFilterForm"));
    w->FilterId = filterId;
    // SetHintText() stores into the same field, so a later hint replaces this path.
    w->Path = path;
    return w;
}

std::unique_ptr<QObject> RecordingDialogs::CreateFilterFieldsForm(velmor::TChildDM&, const QVariant& typeId)
{
    auto w = make(QStringLiteral("TFilterFieldsForm"));
    w->TypeId = typeId;
    return w;
}

std::unique_ptr<QObject> RecordingDialogs::CreateSearchFieldsForm(velmor::TChildDM&)
{
    return make(QStringLiteral("TSearchFieldsForm"));
}

std::unique_ptr<QObject> RecordingDialogs::CreateSearchDataForm(velmor::TChildDM& dm)
{
    return make(QStringLiteral("TSearchDataForm"), &dm);
}

std::unique_ptr<QObject> RecordingDialogs::CreateSelectObjectsForm(QWidget* owner, velmor::TChildDM&,
                                                                   const velmor::TAssociativeArray& typeRecord)
{
    auto w = make(QStringLiteral("TSelectObjectsForm"));
    w->Owner = owner;
    w->TypeRecord.Assign(&typeRecord);
    return w;
}

std::unique_ptr<QObject> RecordingDialogs::CreateExportParamsSelectForm(QWidget* owner, velmor::TChildDM&,
                                                                        const velmor::TAssociativeArrayList& objects,
                                                                        const velmor::TAssociativeArrayList& fields,
                                                                        const QVariant& levelId,
                                                                        const QVariant& typeId)
{
    auto w = make(QStringLiteral("TExportParamsSelectForm"));
    w->Owner = owner;
    w->Objects.Assign(&objects);
    w->Fields.Assign(&fields);
    w->LevelId = levelId;
    w->TypeId = typeId;
    return w;
}

std::unique_ptr<QObject> RecordingDialogs::CreateExcelImportForm(QWidget* owner, velmor::TChildDM&)
{
    auto w = make(QStringLiteral("TExcelImportForm"));
    w->Owner = owner;
    return w;
}

velmor::TAssociativeArray& RecordingDialogs::EditorWrites(const QString& kind)
{
    auto& slot = m_writes[kind];
    // The record is created on first request and held by pointer, so the returned reference stays
    // valid while other kinds are added.
    if (!slot)
        slot = std::make_unique<velmor::TAssociativeArray>();
    return *slot;
}

std::unique_ptr<QObject> RecordingDialogs::CreateParamEditor(velmor::TParamEditorKind kind,
                                                             const velmor::TParamEditorOptions& options)
{
    LastEditorOptions = options;
    const QString name = velmor::ParamEditorClassName(kind);
    auto w = make(name);
    // Taken at creation: fill EditorWrites() under the name ParamEditorClassName() gives before
    // the editor is requested. Later changes don't reach this window.
    w->Writes.AddFrom(&EditorWrites(name));
    w->HandedLog = &LastHanded;
    return w;
}

std::unique_ptr<velmor::TAssociativeArray> RecordingDialogs::ExecuteVelmorFunction(velmor::TAssociativeArray& record,
                                                                                   velmor::TChildDM&)
{
    Created.append(QStringLiteral("VelmorFunctions"));
    LastHanded.Assign(&record);
    // The record is logged before this check, so the call is visible in Created and LastHanded
    // even when no result is returned.
    if (!FunctionResult)
        return nullptr;
    // Built anew on each call because the caller owns the result, which leaves FunctionResult
    // usable for further calls.
    auto result = std::make_unique<velmor::TAssociativeArray>();
    for (auto it = FunctionResult->cbegin(); it != FunctionResult->cend(); ++it)
        result->SetValue(it.key(), it.value());
    return result;
}

bool RecordingDialogs::ShowPicture(velmor::TChildDM&, const velmor::TAssociativeArray& record)
{
    // Only the name is recorded; no window exists, so Last() returns null for this kind.
    Created.append(QStringLiteral("TPictureViewForm"));
    LastHanded.Assign(&record);
    return PictureShown;
}

std::unique_ptr<QObject> RecordingDialogs::CreateListEditor(QWidget* owner, velmor::TChildDM&, const QVariant& listId)
{
    LastListId = listId;
    auto w = make(QStringLiteral("TListEditorForm"));
    w->Owner = owner;
    return w;
}

std::unique_ptr<QObject> RecordingDialogs::CreateEmployeeSeniorityForm(QWidget* owner, velmor::TChildDM& dm)
{
    return makeOwned(QStringLiteral("TEmployeeSeniorityForm"), owner, &dm);
}

std::unique_ptr<RecordedWindow> RecordingDialogs::makeOwned(const QString& kind, QWidget* owner, velmor::TChildDM* dm,
                                                            const QString& more)
{
    // Logged before the window is made, so this line precedes anything OnCreated or the window
    // itself logs.
    Log.append(kind + QStringLiteral(" owner=") + ownerName(owner) + more);
    auto w = make(kind, dm);
    w->Owner = owner;
    return w;
}

QString RecordingDialogs::ownerName(QWidget* owner) const
{
    // Null is handled first, so an unset Window never matches it; until Window is set, any real
    // owner is reported as "other".
    if (!owner)
        return QStringLiteral("application");
    return owner == Window ? QStringLiteral("window") : QStringLiteral("other");
}

std::unique_ptr<QObject> RecordingDialogs::CreateModalDialog(velmor::TModalDialog kind, QWidget* owner,
                                                             velmor::TChildDM* dm)
{
    return makeOwned(velmor::ModalDialogClass(kind), owner, dm, dm ? QString() : QStringLiteral(" without module"));
}

std::unique_ptr<QObject> RecordingDialogs::CreatePupilTransferForm(QWidget* owner, velmor::TChildDM& dm,
                                                                   bool returnMode, bool firstFlag)
{
    // The flags print as digits: return mode on and first flag off, owned by Window, gives
    // "TPupilTransferForm owner=window return=1 first=0".
    return makeOwned(QStringLiteral("TPupilTransferForm"), owner, &dm,
                     QStringLiteral(" return=%1 first=%2").arg(int(returnMode)).arg(int(firstFlag)));
}

std::unique_ptr<QObject> RecordingDialogs::CreateReportParamsForm(QWidget* owner, velmor::TChildDM& dm)
{
    return makeOwned(QStringLiteral("TReportParamsForm"), owner, &dm);
}

void RecordingDialogs::ExportDataPacket(velmor::TChildDM&, const QString& caption, const QVariant& objId,
                                        const QVariant& typeId, const QString& objCaption, bool sendFlag, bool flag,
                                        const QString& fileNamePrefix, int number)
{
    // Caption A, ids 5 and 7, object caption B, flags true and false, prefix p and number 3 give
    // "ExportDataPacket A|5|7|B|1|0|p|3".
    Log.append(QStringLiteral("ExportDataPacket %1|%2|%3|%4|%5|%6|%7|%8")
                   .arg(caption, objId.toString(), typeId.toString(), objCaption)
                   .arg(int(sendFlag))
                   .arg(int(flag))
                   .arg(fileNamePrefix)
                   .arg(number));
}

void RecordingDialogs::ImportDataPacket(velmor::TChildDM&)
{
    Log.append(QStringLiteral("ImportDataPacket"));
}

void RecordingDialogs::ExportInstitutionXML(velmor::TChildDM&, QWidget* window)
{
    Log.append(QStringLiteral("ExportInstitutionXML owner=") + ownerName(window));
}

void RecordingDialogs::RevertPupilMovement(velmor::TChildDM&, QWidget* window)
{
    Log.append(QStringLiteral("RevertPupilMovement owner=") + ownerName(window));
}

void RecordingDialogs::StartReportThread(fb::Database&, fb::Database&,
                                         std::unique_ptr<velmor::TAssociativeArray>& params,
                                         std::unique_ptr<velmor::TAssociativeArray>& values, velmor::TStatusPanel*,
                                         QProgressBar* progressBar, std::function<void()> done)
{
    Log.append(QStringLiteral("StartReportThread"));
    // Must stay ahead of the moves below, so that on failure the caller still owns both records.
    // The attempt is already logged.
    if (ReportThreadFails)
        throw os::Exception(QStringLiteral("Поток отчета не запустился"));
    // Moving through the reference leaves the caller's pointer null, which is how it sees that the
    // record was taken. Both vectors grow together, so equal indexes belong to the same start.
    ThreadParams.push_back(std::move(params));
    ThreadValues.push_back(std::move(values));
    ThreadProgressBar = progressBar;
    // No thread runs here; the test finishes the report by calling ThreadDone itself. Only the
    // latest start's callback and progress bar are kept.
    ThreadDone = std::move(done);
}

} // namespace browsertest
