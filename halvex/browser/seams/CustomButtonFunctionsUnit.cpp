/*
 * Turns the DO_FUNC code of a button into an action. RunButtonFunction finds the code in the
 * kFunctions table, packs its arguments into a TButtonCall and hands it, with the row, to the
 * row's launcher. Launchers either create a window for one call and free it, or show a window the
 * module keeps, or call straight into the module or the framework dialogs. After an OK, some of
 * them refresh the calling window or have it show the new object. ShowNewChildInTree stands apart
 * from the table: it reloads the focused branch and moves the focus to a given child.
 */
#include "CustomButtonFunctionsUnit.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "FrameworkWindows.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainUnit.h"
#include "halvex/browser/objectwindow/ObjectTreeModel.h"
#include "halvex/browser/datamodule/TesseranUtilsUnit.h"
#include "halvex/base/VelmorResources.h"

#include <QEvent>
#include <QEventLoop>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScopeGuard>
#include <QWidget>

namespace velmor {

IButtonFunctionWindow::~IButtonFunctionWindow() = default;

namespace {

const QString kDoFunc = QStringLiteral("DO_FUNC");
// The only modal result that counts as success; with any other, the launchers that test the result
// skip the refresh and the new object.
constexpr int kModalOk = 1;

// A call may come without a window; the dialog then gets no owner.
QWidget* windowForm(const TButtonCall& call)
{
    return call.Window ? call.Window->Form() : nullptr;
}

// Rows without a caption or SQL text hold a null pointer, which becomes an empty string here. The
// literals are UTF-8 because the captions are Cyrillic.
QString text(const char* utf8)
{
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

// Does nothing when the call has no window, so launchers can call it without a check. The switch
// has no default, which lets a compiler warn when a new TAfterOk value is left out.
void refresh(const TButtonCall& call, TAfterOk afterOk)
{
    IButtonFunctionWindow* w = call.Window;
    if (!w)
        return;
    switch (afterOk) {
    case TAfterOk::Nothing: break;
    case TAfterOk::RefreshBranch: w->RefreshBranch(VarNull()); break;
    case TAfterOk::RefreshCurrentTab: w->RefreshCurrentTab(); break;
    case TAfterOk::RefreshParentBranch: w->RefreshParentBranch(true); break;
    case TAfterOk::ReloadTree: w->ReloadTree(); break;
    }
}

// Shows a window made for this call and frees it; the refresh after OK.
void showAndFree(const TButtonCall& call, const TButtonFunction& row, std::unique_ptr<QObject> form)
{
    const int result = WindowAs<IModalWindow>(form.get()).ShowModal();
    // Not each dialog creates an object. For one without this interface the cast gives null,
    // created stays Null, and no child is looked for below.
    const auto* made = dynamic_cast<const ICreatedObjectWindow*>(form.get());
    const QVariant created = made ? made->CreatedObjectID() : VarNull();
    // The created id is copied out above because made points into the form. From here on made must
    // not be used. The dialog is gone before the calling window refreshes, and it is freed on a
    // cancel as well.
    form.reset();
    if (result != kModalOk)
        return;
    refresh(call, row.AfterOk);
    // What the dialog made is focused when it lies under the focused node.
    if (!VarIsNullOrEmpty(created) && call.Window)
        call.Window->ShowNewChild(created, VarNull());
}

// The row decides the owner: MassExport, LoadingEditor and UMKEditor are marked false in the table
// and open without one, even when the call has a window.
void launchDialog(const TButtonCall& call, const TButtonFunction& row)
{
    QWidget* owner = row.OwnedByWindow ? windowForm(call) : nullptr;
    showAndFree(call, row, GetFrameworkDialogs().CreateModalDialog(row.Dialog, owner, call.DM));
}

// Number 1: the return mode, whose first flag is always false.
void launchTransfer(const TButtonCall& call, const TButtonFunction& row)
{
    // TSR3_PUPIL_RETURN has Number 1 and so always passes true, false. TSR3_PUPIL_TRANSFER passes
    // false, and its first flag is true only when the focused parent's PARENT_TYPE_ID is 77.
    const bool returnMode = row.Number == 1;
    const QString parentType = QStringLiteral("PARENT_TYPE_ID");
    const TAssociativeArray& parent = call.DM->FocusedParentRecord;
    const bool firstFlag = !returnMode && KeyEquals(parent, parentType, 77);
    showAndFree(call, row,
                GetFrameworkDialogs().CreatePupilTransferForm(windowForm(call), *call.DM, returnMode, firstFlag));
}

void launchRevertMovement(const TButtonCall& call, const TButtonFunction&)
{
    GetFrameworkDialogs().RevertPupilMovement(*call.DM, windowForm(call));
}

// The new week schedule and the template copy: the dialog's OK has made the
// object on the server, and the window shows it.
void launchScheduleCopy(const TButtonCall& call, const TButtonFunction& row)
{
    // Does not use showAndFree, because this dialog reports two ids through its own interface, and
    // the link id is needed to pick the right child. The row's AfterOk is not read here.
    std::unique_ptr<QObject> form = GetFrameworkDialogs().CreateModalDialog(row.Dialog, windowForm(call), call.DM);
    if (WindowAs<IModalWindow>(form.get()).ShowModal() != kModalOk)
        return;
    IScheduleCopyWindow& copy = WindowAs<IScheduleCopyWindow>(form.get());
    // Both ids are taken as values before the reset, since copy refers into the form that the
    // reset destroys.
    const QVariant copyId = copy.GetCopyID();
    const QVariant linkId = copy.GetLinkID();
    form.reset();
    if (call.Window)
        call.Window->ShowNewChild(copyId, linkId);
}

// Ends the loop when the watched window closes or hides.
class CloseWatcher : public QObject
{
public:
    // Keeps a reference to the loop, so the loop must outlive the watcher.
    explicit CloseWatcher(QEventLoop& loop) : m_loop(loop) {}

protected:
    // Returns false so that the window still handles the event itself; the watcher only listens.
    // Hide is watched as well because a window can be hidden without getting a close event.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close || event->type() == QEvent::Hide)
            m_loop.quit();
        return false;
    }

private:
    QEventLoop& m_loop;
};

// A window that is no modal window of its own, shown application-modal
// until it closes.
void showWindowModal(QWidget& widget)
{
    // Set before show(), as Qt does not apply a change of modality to a window that is already
    // visible.
    widget.setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    CloseWatcher watcher(loop);
    // The window may be deleted while the loop runs. The pointer then turns null, the destroyed
    // signal ends the loop, and the filter is not removed from a dead object.
    QPointer<QWidget> guard(&widget);
    widget.installEventFilter(&watcher);
    QObject::connect(&widget, &QObject::destroyed, &loop, &QEventLoop::quit);
    widget.show();
    loop.exec(QEventLoop::DialogExec);
    if (guard)
        guard->removeEventFilter(&watcher);
}

void launchCriteriaPopup(const TButtonCall& call, const TButtonFunction&)
{
    if (!MainMDIForm)
        return;
    // The copy outlives the window, which borrows it as its task record.
    TAssociativeArray task;
    // The level and the root are changed on a copy, so the caller's task record keeps its own
    // values.
    task.Assign(call.Task);
    task.SetValue(QStringLiteral("LEVEL_ID"), 7);
    task.SetValue(QStringLiteral("ROOT_ID"), call.ObjId);
    IObjectWindow* window = MainMDIForm->OpenTaskWindow(&task, 2);
    if (!window)
        return;
    // Both are QPointers because the frame is deleted by hand below and either window may go away
    // while it is shown. Each turns null when its object dies.
    QPointer<QWidget> form = window->Form();
    QPointer<QMdiSubWindow> frame = qobject_cast<QMdiSubWindow*>(form->parentWidget());
    // Runs on every way out, exceptions included. Deleting a null pointer does nothing, so
    // whatever is already gone is not freed twice. Being declared after task, the guard runs
    // before task is destroyed, and so the window never outlives its record.
    const auto freeWindow = qScopeGuard([&] {
        delete form.data();
        delete frame.data();
    });
    // Without a TChildDM behind the window, the caption is the resource text alone.
    auto* module = dynamic_cast<TChildDM*>(window->DataModule());
    const QString caption = GetResourceText(QStringLiteral("RES#BUILDING_POPUP_CAPTION"))
        + (module ? module->GetCriterionCaption() : QString());
    // A window inside the MDI area cannot be modal: it leaves its frame and
    // becomes a window over the main window with the system menu and the
    // maximize box.
    if (frame) {
        // Takes the form out of the frame first; as the frame's child it would be deleted together
        // with it on the next line.
        frame->setWidget(nullptr);
        delete frame.data();
    }
    // Changing the parent hides a widget, so each branch below has to show it again.
    // CustomizeWindowHint switches off the default decorations and leaves just the hints listed.
    form->setParent(MainMDIForm, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                     | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint);
    form->setWindowTitle(caption);
    // Three ways to the same result: the child form runs its own modal show, a modal window also
    // needs the caption through its interface, and a plain widget gets the local event loop. All
    // of them return only after the showing ends, and then the guard frees the window.
    if (auto* child = dynamic_cast<TMDIChildForm*>(window)) {
        child->ShowModal();
    } else if (auto* modal = dynamic_cast<IModalWindow*>(window)) {
        modal->SetCaption(caption);
        modal->ShowModal();
    } else {
        showWindowModal(*form);
    }
}

// Uses the module without a check, like the other launchers that need one: RunButtonFunction has
// already turned away calls without it.
void launchCriteriaCalculation(const TButtonCall& call, const TButtonFunction&)
{
    call.DM->CalculateCriteriaValues();
}

// Number 1: the send flag.
void launchPacketExport(const TButtonCall& call, const TButtonFunction& row)
{
    // UPDATE_SEND has Number 1 in the table and passes true for the send flag; EXPORT leaves
    // Number at its default.
    GetFrameworkDialogs().ExportDataPacket(*call.DM, call.Button.GetValue(QStringLiteral("BUTTON_CAPTION")).toString(),
                                           call.ObjId, call.DM->CurrentTypeID, call.DM->FocusedCaption.toString(),
                                           row.Number == 1, true, QString(), 1);
}

void launchPacketImport(const TButtonCall& call, const TButtonFunction&)
{
    GetFrameworkDialogs().ImportDataPacket(*call.DM);
}

void launchUserLogs(const TButtonCall&, const TButtonFunction&)
{
    // Takes neither owner nor module, which is why RunButtonFunction lets this launcher through
    // when dm is null.
    std::unique_ptr<QObject> form = GetFrameworkDialogs().CreateModalDialog(TModalDialog::UserAdmLogs, nullptr, nullptr);
    // The global only borrows the window for as long as it is shown; the unique_ptr above stays
    // the owner.
    UserAdmLogsForm = form.get();
    // Cleared before the window goes, on every path.
    const auto clear = qScopeGuard([] { UserAdmLogsForm = nullptr; });
    WindowAs<IModalWindow>(form.get()).ShowModal();
}

// A window the module keeps: captioned and shown, not freed.
void showKept(const TButtonFunction& row, QObject* form)
{
    IModalWindow& modal = WindowAs<IModalWindow>(form);
    modal.SetCaption(text(row.Caption));
    modal.ShowModal();
}

// The form is used again from call to call, so the object id is set before each showing; otherwise
// it would still hold the one from the last call.
void showKeptFor(const TButtonCall& call, const TButtonFunction& row, QObject* form)
{
    WindowAs<IObjectIdWindow>(form).SetObjectID(call.ObjId);
    showKept(row, form);
}

// Pupils and workers share the form returned by one getter and differ by the row's Number: 1 for
// PUPIL_BY_NAME, 2 for WORKER_BY_NAME. Root, kind and caption are therefore all set again every
// time.
void launchSearchByName(const TButtonCall& call, const TButtonFunction& row)
{
    QObject* form = call.DM->GetByNameSearchForm();
    IByNameSearchWindow& search = WindowAs<IByNameSearchWindow>(form);
    search.SetRootID(call.ObjId);
    search.SetSearchKind(row.Number);
    showKept(row, form);
}

void launchMovementJournal(const TButtonCall& call, const TButtonFunction& row)
{
    showKeptFor(call, row, call.DM->GetMovementJournalForm());
}

void launchMovementVerifier(const TButtonCall& call, const TButtonFunction& row)
{
    showKeptFor(call, row, call.DM->GetMovementVerifyForm());
}

void launchVerifier(const TButtonCall& call, const TButtonFunction& row)
{
    TAssociativeArray verifier; // a new record for every call, freed on every path
    // The row's Text is the query, so a new verifier of this sort needs only a new table row. The
    // error list and the count start empty, and nothing carries over from an earlier run.
    verifier.SetValue(QStringLiteral("SQLTXT"), text(row.Text));
    verifier.SetValue(QStringLiteral("ListErr"), QString());
    verifier.SetValue(QStringLiteral("CountErr"), 0);
    showKeptFor(call, row, call.DM->GetVerifyForm(verifier));
}

void launchInstitutionXml(const TButtonCall& call, const TButtonFunction&)
{
    GetFrameworkDialogs().ExportInstitutionXML(*call.DM, windowForm(call));
}

using M = TModalDialog;
using A = TAfterOk;

// Fields go by position: code, launcher, dialog, owned by the window, action after OK, caption,
// text, number. Dialog is read only by launchDialog and launchScheduleCopy; in other rows
// GradeLoading merely fills the place so that later fields can be given. TSR3_PUPIL_RETURN, for
// example, opens the transfer form, not the grade loading one. Keep codes unique, because the
// search stops at the first match.
constexpr TButtonFunction kFunctions[] = {
    {"GRADE_LOADING_EDITOR", launchDialog, M::GradeLoading},
    {"UPDATE_SEND_DISTRICT", launchDialog, M::MassExport, false},
    {"UPDATE_SEND_OU", launchDialog, M::MassExport, false},
    {"TSR3_EMPLOYEE_ACCEPT", launchDialog, M::EmployeeAccept, true, A::RefreshBranch},
    {"TSR3_EMPLOYEE_VACANCY_LEAVE", launchDialog, M::EmployeeLeaveVacancy, true, A::RefreshCurrentTab},
    {"TSR3_EMPLOYEE_LEAVE", launchDialog, M::EmployeeLeave},
    {"TSR3_EMPLOYEE_VACANCY_LIST", launchDialog, M::EmployeeVacancies, true, A::RefreshCurrentTab},
    {"TSR3_PUPIL_ACCEPT", launchDialog, M::PupilAccept, true, A::RefreshBranch},
    {"TSR3_PUPIL_TRANSFER", launchTransfer, M::GradeLoading, true, A::RefreshBranch},
    {"TSR3_PUPIL_RETURN", launchTransfer, M::GradeLoading, true, A::RefreshBranch, nullptr, nullptr, 1},
    {"TSR3_PUPIL_LEAVE", launchDialog, M::PupilLeave, true, A::RefreshBranch},
    {"TSR3_PUPIL_MOVEMENT", launchRevertMovement},
    {"CURRICULUM_SELECTOR", launchDialog, M::CurriculumSelector, true, A::RefreshBranch},
    {"LOADING_EDITOR", launchDialog, M::LoadingEditor, false},
    {"UMK_EDITOR", launchDialog, M::UMKEditor, false},
    {"TIMETABLE_TEMPLATE_EDITOR", launchDialog, M::ScheduleEditor},
    {"TIMETABLE_TEMPLATE_EDITOR2", launchDialog, M::ScheduleEditor2},
    {"SCHEDULE_ADD_NEW_COPY", launchScheduleCopy, M::SchedulerWeekCoping, true, A::Nothing, nullptr, nullptr, 1},
    {"SCHEDULE_COPY", launchScheduleCopy, M::ScheduleCopy},
    {"BUILD_AUCTION", launchCriteriaPopup},
    {"SUBGROUP_COPY", launchDialog, M::SubgroupCopy, true, A::RefreshParentBranch},
    {"BUILD_CALC", launchCriteriaCalculation},
    {"IMPORT", launchDialog, M::ImportTBL, true, A::ReloadTree},
    {"EXPORT", launchPacketExport},
    {"UPDATE_SEND", launchPacketExport, M::GradeLoading, true, A::Nothing, nullptr, nullptr, 1},
    {"UPDATE_GET", launchPacketImport},
    {"USER_ADMINISTRATION", launchDialog, M::UserAdministration},
    {"USER_ADMINISTRATION_LIST", launchDialog, M::UserAdministrationList},
    {"USER_CJ_ACCESS", launchDialog, M::UserAdmCJAccess},
    {"USER_LOGS", launchUserLogs},
    {"PUPIL_BY_NAME", launchSearchByName, M::GradeLoading, true, A::Nothing, "Поиск ученика по фамилии", nullptr, 1},
    {"WORKER_BY_NAME", launchSearchByName, M::GradeLoading, true, A::Nothing, "Поиск сотрудника по фамилии", nullptr,
     2},
    {"MOVEMENT_JOURNAL", launchMovementJournal, M::GradeLoading, true, A::Nothing, "Движение учащихся"},
    {"VERIFY_MOVEMENT", launchMovementVerifier, M::GradeLoading, true, A::Nothing, "Верификатор движения"},
    {"VERIFY_SUBJECT", launchVerifier, M::GradeLoading, true, A::Nothing, "Верификатор предметов",
     "select * from Verify_subject(:OBJ_ID) ORDER BY 3, 4"},
    {"VERIFY_BUILDING", launchVerifier, M::GradeLoading, true, A::Nothing,
     "Верификатор образовательное учреждение, здания, помещения",
     "select * from VERIFY_BUILDING(:OBJ_ID) ORDER BY 3, 4"},
    {"VERIFY_POST", launchVerifier, M::GradeLoading, true, A::Nothing, "Верификатор должностей",
     "select * from VERIFY_POST(:OBJ_ID) ORDER BY 3, 4"},
    {"VERIFY_DOCS", launchVerifier, M::GradeLoading, true, A::Nothing,
     "Верификатор документов образовательного учреждения", "select * from VERIFY_DOCS(:OBJ_ID) ORDER BY 3, 4"},
    {"VERIFY_CLASS", launchVerifier, M::GradeLoading, true, A::Nothing, "Верификатор учебных коллективов",
     "select * from VERIFY_CLASS(:OBJ_ID) ORDER BY 3, 4"},
    {"VERIFY_PUPIL", launchVerifier, M::GradeLoading, true, A::Nothing, "Верификатор личных дел обучающихся",
     "select * from VERIFY_PUPIL(:OBJ_ID) ORDER BY 3, 4"},
    {"VERIFY_WORKERS", launchVerifier, M::GradeLoading, true, A::Nothing, "Верификатор личных дел сотрудников",
     "select * from VERIFY_WORKERS(:OBJ_ID) ORDER BY 3, 4"},
    {"PORTAL_EXPORT_OU_XML", launchInstitutionXml},
};

} // namespace

// The span views the static table itself, so it stays valid for the whole run and lists the same
// rows that RunButtonFunction searches.
std::span<const TButtonFunction> ButtonFunctions()
{
    return kFunctions;
}

void RunButtonFunction(const TAssociativeArray* button, const TAssociativeArray* task, const QVariant& objId,
                       TChildDM* dm, IButtonFunctionWindow* window)
{
    // A button without the key, or with an empty code, is no error: nothing happens. The same goes
    // for a code that matches no row, where the loop simply runs out.
    if (!button || !button->HasKey(kDoFunc))
        return;
    const QVariant code = button->GetValue(kDoFunc);
    if (VarIsNullOrEmpty(code))
        return;
    const QString codeText = code.toString();
    for (const TButtonFunction& row : kFunctions) {
        // The whole code has to match, case included, so UPDATE_SEND does not catch
        // UPDATE_SEND_OU.
        if (codeText != QString::fromLatin1(row.Code))
            continue;
        // A dialog handed no module would fail inside; the connection logs
        // and the criteria popup take none.
        if (!dm && row.Launch != launchUserLogs && row.Launch != launchCriteriaPopup)
            return;
        // Launchers show their windows modally, so control comes back here only after the window
        // is closed, and the temporary call record lives until then.
        row.Launch(TButtonCall{*button, task, objId, dm, window}, row);
        return;
    }
}

void ShowNewChildInTree(TChildDM& dm, ObjectTreeModel& tree, int mode, const QVariant& objId,
                        const QVariant& linkId)
{
    TObjectTreeNode* node = tree.FocusedNode();
    if (!node)
        return;
    // The branch is loaded before the search, since an object just made on the server is not yet
    // among the node's children.
    dm.LoadBranch(tree, node, mode);
    tree.SetExpanded(node, true);
    // An empty value never matches. Without that rule an empty objId could pick a child whose own
    // OBJ_ID is empty.
    const auto sameValue = [](const TAssociativeArray& r, const QString& key, const QVariant& value) {
        return !VarIsNullOrEmpty(value) && KeyEquals(r, key, value);
    };
    // Looks at direct children only and takes the first match. With link 9 given, a child with the
    // right OBJ_ID but link 8 is passed over; with no link it would be taken. When nothing
    // matches, this search moves no focus, and the node stays expanded.
    for (int i = 0; i < node->ChildCount(); ++i) {
        TObjectTreeNode* child = node->Child(i);
        // Without a link any link of the object will do.
        if (child->Record && sameValue(*child->Record, QStringLiteral("OBJ_ID"), objId)
            && (VarIsNullOrEmpty(linkId) || sameValue(*child->Record, QStringLiteral("LINK_ID"), linkId))) {
            tree.SetFocusedNode(child);
            return;
        }
    }
}

} // namespace velmor
