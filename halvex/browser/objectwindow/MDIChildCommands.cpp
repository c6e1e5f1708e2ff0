// The object browser window's commands: the add menu, the objects-list
// menu, the editing, search, filter, export and import commands and the
// rules that enable them.

#include "ChildMDIUnit.h"

#include "halvex/browser/datamodule/ChildDMInternal.h"
#include "halvex/browser/seams/FrameworkDialogs.h"
#include "halvex/browser/seams/FrameworkWindows.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainUnit.h"
#include "ObjectCommands.h"
#include "ObjectTreeModel.h"
#include "ObjectsBufferUnit.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/base/MessageBoxForm.h"
#include "halvex/base/VelmorResources.h"
#include "halvex/base/VelmorVariants.h"
#include "platform/os/AccessKeys.h"
#include "platform/os/Exceptions.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QToolButton>
#include <QTreeView>

namespace velmor {

namespace {

using childdm::keyOrNull;
using childdm::same;

const QString kTabId = QStringLiteral("TAB_ID");
const QString kTypeCaption = QStringLiteral("TYPE_CAPTION");
const QString kCaption = QStringLiteral("CAPTION");

// Empties a menu whose items it made; they go once the running click (which
// may be one of them) has returned.
void clearMenu(QMenu* menu)
{
    const QList<QAction*> items = menu->actions();
    for (QAction* a : items) {
        menu->removeAction(a);
        if (a->parent() == menu)
            a->deleteLater();
    }
}

std::shared_ptr<TAssociativeArray> copyOf(const TAssociativeArray& record)
{
    auto copy = std::make_shared<TAssociativeArray>();
    copy->AddFrom(&record);
    return copy;
}

} // namespace

struct TMDIChildForm::TCommandsState
{
    explicit TCommandsState(TMDIChildForm& window) : w(window) {}

    TMDIChildForm& w;

    // A handler that runs only while the window, its state and its module
    // live (the window may be going when a click or a thread's message comes).
    static std::function<void()> Guarded(TMDIChildForm* window,
                                         std::function<void(TCommandsState&)> handler)
    {
        QPointer<TMDIChildForm> self(window);
        return [self, handler = std::move(handler)] {
            if (self && self->m_commandsState && self->m_module)
                handler(*self->m_commandsState);
        };
    }

    TChildDM& dm() const { return *w.Module(); }
    QString focusedCaption() const { return VarKeyText(dm().FocusedCaption); }
    // The focused node's record as a copy: the tree may drop the node's own
    // record while a command runs (a move, a broadcast from another window).
    std::unique_ptr<TAssociativeArray> focusedRecord() const;

    void AddObjectClick(const TAssociativeArray& row);
    void AddSelectedObjectsClick(const TAssociativeArray& row);
    void Store();
    // Mode 0 copy, 1 link, 2 move.
    void PlaceStored(int mode);
    void Delete();
    void DeleteGroup();
    // A saved list of the child-type row; a new list without one.
    void NewSearch(const TAssociativeArray* childType);
    void SearchDone();
    void ShowSearch();
    void NewFind();
    void FilterDone();
    void ShowFind();
    void ExportToExcel(QAction* item, bool focusedOnly);
    void Import();

    // What a result of add, copy, link or move changes: the embedded grid of
    // the current tab, or the tree of every window (a moved object's old
    // node out first, and it leaves the buffer).
    void showResult(const TAssociativeArray* target, const TAssociativeArray& result,
                    const TAssociativeArray* movedStored);
    void rereadGrid(const TAssociativeArray* target, const QVariant& typeId);
};

std::unique_ptr<TAssociativeArray> TMDIChildForm::TCommandsState::focusedRecord() const
{
    const TObjectTreeNode* node = w.FocusedNode();
    if (!node || !node->Record)
        return nullptr;
    auto copy = std::make_unique<TAssociativeArray>();
    copy->AddFrom(node->Record);
    return copy;
}

void TMDIChildForm::TCommandsStateDeleter::operator()(TCommandsState* state) const
{
    delete state;
}

// ---- hooks ----

void TMDIChildForm::InitCommands()
{
    m_commandsState.reset(new TCommandsState(*this));
    auto on = [this](QAction* action, std::function<void(TCommandsState&)> handler) {
        connect(action, &QAction::triggered, this,
                TCommandsState::Guarded(this, std::move(handler)));
    };
    on(actStore, [](TCommandsState& s) { s.Store(); });
    on(actCopy, [](TCommandsState& s) { s.PlaceStored(0); });
    on(actLink, [](TCommandsState& s) { s.PlaceStored(1); });
    on(actMove, [](TCommandsState& s) { s.PlaceStored(2); });
    on(actDelete, [](TCommandsState& s) { s.Delete(); });
    on(actDeleteGroup, [](TCommandsState& s) { s.DeleteGroup(); });
    on(actNewSearch, [](TCommandsState& s) { s.NewSearch(nullptr); });
    on(actShowSearch, [](TCommandsState& s) { s.ShowSearch(); });
    on(actNewFind, [](TCommandsState& s) { s.NewFind(); });
    on(actShowFind, [](TCommandsState& s) { s.ShowFind(); });
    on(miExcelExport, [this](TCommandsState& s) { s.ExportToExcel(miExcelExport, false); });
    on(miPrint, [this](TCommandsState& s) { s.ExportToExcel(miPrint, true); });
    on(miImport, [](TCommandsState& s) { s.Import(); });

    // The tool bar's add drop-down shows the items of "Добавить" as they are
    // when it opens.
    connect(tlbAdd->menu(), &QMenu::aboutToShow, this, [this] {
        tlbAdd->menu()->clear();
        tlbAdd->menu()->addActions(miAdd->actions());
    });
}

void TMDIChildForm::BuildAddMenu()
{
    if (!m_module)
        return;
    m_module->LoadAddableTypes(m_module->CurrentTypeID);
    clearMenu(miAdd);
    for (int i = 0; i < m_module->AddableTypes.GetCount(); ++i) {
        const TAssociativeArray& row = *m_module->AddableTypes.GetItem(i);
        auto* item = new QAction(VarKeyText(keyOrNull(row, kTypeCaption)), miAdd);
        miAdd->addAction(item);
        // The item keeps its row: the list is read again on the next focus change.
        auto carried = copyOf(row);
        if (childdm::flagIs1(row, QStringLiteral("IS_ADD")))
            connect(item, &QAction::triggered, this,
                    TCommandsState::Guarded(
                        this, [carried](TCommandsState& s) { s.AddObjectClick(*carried); }));
        else if (childdm::flagIs1(row, QStringLiteral("IS_SELECT")))
            connect(item, &QAction::triggered, this,
                    TCommandsState::Guarded(this, [carried](TCommandsState& s) {
                        s.AddSelectedObjectsClick(*carried);
                    }));
    }
    EnableByItems(miAdd);
    // The tool bar's drop-down offers the same items.
    tlbAdd->setEnabled(miAdd->isEnabled());
}

void TMDIChildForm::BuildObjectsListMenu()
{
    if (!m_module)
        return;
    m_module->LoadChildTypes(true);
    clearMenu(miObjectsList);
    for (int i = 0; i < m_module->ChildTypes.GetCount(); ++i) {
        const TAssociativeArray& row = *m_module->ChildTypes.GetItem(i);
        if (!VarIsNull(keyOrNull(row, kTabId)))
            continue;
        auto* item = new QAction(VarKeyText(keyOrNull(row, kTypeCaption)), miObjectsList);
        miObjectsList->addAction(item);
        auto carried = copyOf(row);
        connect(item, &QAction::triggered, this,
                TCommandsState::Guarded(
                    this, [carried](TCommandsState& s) { s.NewSearch(carried.get()); }));
    }
}

void TMDIChildForm::EnableCommands(const TFocusStepInfo& info)
{
    if (!m_module)
        return;
    const TObjectTreeNode* parent = info.Node ? info.Node->Parent() : nullptr;
    const TCommandNode node{info.Node != nullptr, parent && parent->Record, info.TypeID, info.Tag,
                            info.TotalHasChild};
    const TCommandEnabling e =
        CommandEnabling(node, *m_module, m_module->LevelID,
                        VelmorDMConnector ? VelmorDMConnector->DatabaseLevel : 0,
                        UserSettingsForm && UserSettingsForm->SimpleMenu);
    actDelete->setEnabled(e.Delete);
    actNewSearch->setEnabled(e.NewSearch);
    actCopy->setEnabled(e.Copy);
    actMove->setEnabled(e.Move);
    actDeleteGroup->setEnabled(e.DeleteGroup);
    miImport->setEnabled(e.Import);
}

void TMDIChildForm::EnableStoredCommands()
{
    if (!m_module)
        return;
    actCopy->setEnabled(m_module->CanCopyStored());
    actMove->setEnabled(m_module->CanMoveStored());
    actLink->setEnabled(m_module->CanLinkStored());
}

// ---- adding ----

void TMDIChildForm::TCommandsState::AddObjectClick(const TAssociativeArray& row)
{
    const std::unique_ptr<TAssociativeArray> target = focusedRecord();
    const TAssociativeArray* result = nullptr;
    try {
        result = dm().AddObject(target.get(), row);
    } catch (const std::exception& e) {
        const QString type = VarKeyText(keyOrNull(row, QStringLiteral("TYPE_CAPTION"))).trimmed();
        dm().ShowWriteError(e, type.isEmpty() ? QStringLiteral("Объект не добавлен")
                                              : QStringLiteral("Объект «%1» не добавлен").arg(type));
        return;
    }
    if (!result)
        return;
    const QVariant objId = keyOrNull(*result, QStringLiteral("OBJ_ID"));
    const QVariant tabId = keyOrNull(*result, kTabId);
    const QVariant typeId = keyOrNull(*result, childdm::kTypeId);
    showResult(target.get(), *result, nullptr);
    // The keys follow the newcomer: to its row in the tab's grid, else to
    // the tree, on its node.
    if (!VarIsNull(tabId)) {
        if (TObjectsInGrid* grid = dm().Grids.FindByTypeID(typeId); grid && grid->View()) {
            grid->LocateValue(QStringLiteral("OBJ_ID"), objId);
            grid->View()->TakeFocus();
        }
    } else if (w.trObjectList->isVisible()) {
        w.trObjectList->setFocus(Qt::OtherFocusReason);
    }
}

void TMDIChildForm::TCommandsState::AddSelectedObjectsClick(const TAssociativeArray& row)
{
    {
        std::unique_ptr<QObject> picker =
            GetFrameworkDialogs().CreateSelectObjectsForm(&w, dm(), row);
        WindowAs<IModalWindow>(picker.get()).ShowModal();
    }
    TObjectTreeNode* node = w.FocusedNode();
    if (!node)
        return;
    dm().LoadBranch(w.Tree(), node, w.Mode());
    w.UpdateNodeSummary(node);
    w.SyncListView();
    // The branch has just been read: expanded without reading it again.
    w.Tree().SetExpanded(node, true);
}

void TMDIChildForm::TCommandsState::showResult(const TAssociativeArray* target,
                                               const TAssociativeArray& result,
                                               const TAssociativeArray* movedStored)
{
    const QVariant tabId = keyOrNull(result, kTabId);
    if (!VarIsNull(tabId)) {
        if (same(tabId, dm().CurrentTabID))
            rereadGrid(target, keyOrNull(result, childdm::kTypeId));
        return;
    }
    if (!MainMDIForm)
        return;
    if (movedStored)
        MainMDIForm->RemoveNodeInChildren(*movedStored);
    const TAssociativeArray none;
    MainMDIForm->AddNodeInChildren(target ? *target : none, result);
    if (movedStored && ObjBufferForm)
        ObjBufferForm->RemoveObject(*movedStored);
}

void TMDIChildForm::TCommandsState::rereadGrid(const TAssociativeArray* target,
                                               const QVariant& typeId)
{
    TObjectsInGrid* grid = dm().Grids.FindByTypeID(typeId);
    if (!grid)
        return;
    dm().LoadGridRows(target, *grid);
    if (grid->OnRowsChanged)
        grid->OnRowsChanged(*grid);
}

// ---- the objects buffer ----

void TMDIChildForm::TCommandsState::Store()
{
    const TObjectTreeNode* node = w.FocusedNode();
    if (node && node->Record && ObjBufferForm)
        ObjBufferForm->StoreObject(*node->Record);
}

void TMDIChildForm::TCommandsState::PlaceStored(int mode)
{
    const std::unique_ptr<TAssociativeArray> target = focusedRecord();
    // A move ends on the node focused when it began, also when cancelled.
    const auto reselect = qScopeGuard([&] {
        if (mode != 2 || !target)
            return;
        TObjectTreeNode* node = w.FindNodeByRecord(*target, nullptr, false);
        if (node && node != w.FocusedNode())
            w.FocusNode(node);
    });
    if (!ObjBufferForm ||
        ObjBufferForm->ChooseObjects(mode, &dm().LevelTypes, target.get()) != mrOk)
        return;
    // The buffer changes under the loop (a moved object leaves it).
    TAssociativeArrayList chosen;
    chosen.Assign(&ObjBufferForm->ChosenObjects);
    // Each object in a transaction of its own: one that is not stored (a
    // row another user holds) stops none of the others, and one message
    // at the end names what was not done and what was.
    QStringList placed, notPlaced;
    std::exception_ptr firstError;
    for (int i = 0; i < chosen.GetCount(); ++i) {
        const TAssociativeArray& object = *chosen.GetItem(i);
        const QString caption = VarKeyText(keyOrNull(object, kCaption)).trimmed();
        const TAssociativeArray* result = nullptr;
        try {
            if (mode == 0)
                result = dm().CopyObjectOf(target.get(), object);
            else if (mode == 1)
                // In a transaction of its own: every link shown is stored.
                result = dm().LinkObjectOf(target.get(), object, true);
            else
                result = dm().MoveObjectOf(target.get(), object);
        } catch (const os::EAbort&) {
            throw; // the user gave up a lost connection
        } catch (const std::exception&) {
            if (!firstError)
                firstError = std::current_exception();
            notPlaced << caption;
            continue;
        }
        if (result) {
            showResult(target.get(), *result, mode == 2 ? &object : nullptr);
            placed << caption;
        }
    }
    if (!firstError)
        return;
    try {
        std::rethrow_exception(firstError);
    } catch (const std::exception& e) {
        dm().ShowWriteError(e, PlacedObjectsText(mode, placed, notPlaced));
    }
}

// ---- deleting ----

void TMDIChildForm::TCommandsState::Delete()
{
    const std::unique_ptr<TAssociativeArray> record = focusedRecord();
    if (!record)
        return;
    const std::optional<QString> question = DeleteQuestion(
        keyOrNull(*record, QStringLiteral("HAS_CHILD")), VarKeyText(keyOrNull(*record, kCaption)));
    if (!question)
        return;
    // The login accounts of the employees it takes go with them; the
    // operator's own stays, and so does the employee who holds it.
    if (!AskAndDeleteObject(&w, dm(), keyOrNull(*record, childdm::kObjId), keyOrNull(*record, childdm::kParentId), false,
                            *question, GetResourceText(QStringLiteral("RES#21")),
                            [&](const QList<TChildDM::TObjectAccount>& taken) {
                                return dm().DeleteObjectOf(record.get(), true, taken);
                            }))
        return;
    // Only this window loses the node; the others keep it until they read
    // the branch again.
    TObjectTreeNode* node = w.FindNodeByRecord(*record, nullptr, false);
    if (!node)
        return;
    TObjectTreeNode* parent = node->Parent();
    const int row = node->Row();
    TObjectTreeNode* neighbour = row + 1 < parent->ChildCount() ? parent->Child(row + 1)
                                 : row > 0                      ? parent->Child(row - 1)
                                 : parent != w.Tree().Root()    ? parent
                                                                : nullptr;
    w.FocusNode(neighbour);
    w.RemoveObjectNode(*record);
}

void TMDIChildForm::TCommandsState::DeleteGroup()
{
    const QVariant objId = dm().FocusedObjID;
    if (!AskAndDeleteObject(&w, dm(), objId, dm().FocusedParentID, true, GroupDeleteQuestion(focusedCaption()),
                            QStringLiteral("Групповое удаление"),
                            [&](const QList<TChildDM::TObjectAccount>& taken) {
                                dm().DeleteObjectGroup(objId, taken);
                                return true;
                            }))
        return;
    w.RefreshParentBranch(false);
}

// ---- lists (searches) and filters ----

void TMDIChildForm::TCommandsState::NewSearch(const TAssociativeArray* childType)
{
    QVariant searchId = VarNull();
    if (childType) {
        dm().FindSearch(dm().CurrentTypeID, keyOrNull(*childType, childdm::kTypeId), searchId);
        if (VarIsNull(searchId))
            return;
    }
    QObject* definition = dm().GetSearchFieldsForm();
    auto& definitionModal = WindowAs<IModalWindow>(definition);
    auto& fields = WindowAs<ISearchFieldsWindow>(definition);
    definitionModal.SetCaption(QuotedCaption(QStringLiteral("Настройка списка"), focusedCaption()));
    fields.SetRootObject(dm().FocusedObjID);
    fields.SetTypeID(dm().CurrentTypeID);
    if (childType)
        fields.LoadSearch(searchId);
    if (definitionModal.ShowModal() != mrOk)
        return;

    w.actShowSearch->setEnabled(true);
    QObject* results = dm().GetSearchDataForm();
    auto& search = WindowAs<ISearchDataWindow>(results);
    auto& resultsModal = WindowAs<IModalWindow>(results);
    w.setEnabled(false);
    search.SetOnSearchDone(Guarded(&w, [](TCommandsState& s) { s.SearchDone(); }));
    resultsModal.SetCaption(QuotedCaption(QStringLiteral("Результат поиска по"), focusedCaption()));
    // A search that does not start would leave the window disabled for good.
    auto restore = qScopeGuard([&] {
        search.SetOnSearchDone({});
        w.setEnabled(true);
    });
    search.RunSearch(dm().FocusedObjID);
    restore.dismiss();
}

void TMDIChildForm::TCommandsState::SearchDone()
{
    w.setEnabled(true);
    QObject* results = dm().GetSearchDataForm();
    WindowAs<ISearchDataWindow>(results).SetOnSearchDone({});
    WindowAs<IModalWindow>(results).ShowModal();
}

void TMDIChildForm::TCommandsState::ShowSearch()
{
    WindowAs<IModalWindow>(dm().GetSearchDataForm()).ShowModal();
}

void TMDIChildForm::TCommandsState::NewFind()
{
    const TObjectTreeNode* node = w.FocusedNode();
    QObject* editor = dm().GetFilterForm();
    WindowAs<IFilterWindow>(editor).SetFilterFromText(node ? w.GetNodePath(node)
                                                           : focusedCaption());
    if (WindowAs<IModalWindow>(editor).ShowModal() != mrOk)
        return;

    w.actShowFind->setEnabled(true);
    QObject* list = dm().GetFilteredListForm();
    auto& filtered = WindowAs<IFilteredListWindow>(list);
    filtered.SetOnFilterDone(Guarded(&w, [](TCommandsState& s) { s.FilterDone(); }));
    w.setEnabled(false);
    auto restore = qScopeGuard([&] {
        filtered.SetOnFilterDone({});
        w.setEnabled(true);
    });
    filtered.SetCaptionText(focusedCaption());
    filtered.RunFilter(dm().FocusedObjID);
    restore.dismiss();
}

void TMDIChildForm::TCommandsState::FilterDone()
{
    w.setEnabled(true);
    QObject* list = dm().GetFilteredListForm();
    WindowAs<IFilteredListWindow>(list).SetOnFilterDone({});
    WindowAs<IModalWindow>(list).ShowModal();
}

void TMDIChildForm::TCommandsState::ShowFind()
{
    WindowAs<IModalWindow>(dm().GetFilteredListForm()).ShowModal();
}

// ---- export and import ----

void TMDIChildForm::TCommandsState::ExportToExcel(QAction* item, bool focusedOnly)
{
    const TObjectTreeNode* node = w.FocusedNode();
    if (!node)
        return;
    QList<const TAssociativeArray*> siblings;
    for (int i = 0; i < node->Parent()->ChildCount(); ++i)
        siblings.append(node->Parent()->Child(i)->Record);
    TAssociativeArrayList objects;
    BuildExportObjects(dm(), focusedOnly, siblings, objects);

    auto& fieldSets = WindowAs<IFilterFieldsWindow>(dm().GetFilterFieldsForm());
    fieldSets.SetTypeID(dm().CurrentTypeID);
    TAssociativeArrayList fields;
    fieldSets.GetCheckedFields(fields);

    std::unique_ptr<QObject> dialog = GetFrameworkDialogs().CreateExportParamsSelectForm(
        &w, dm(), objects, fields, dm().LevelID, dm().CurrentTypeID);
    auto& modal = WindowAs<IModalWindow>(dialog.get());
    // The item's caption without its access letter's mark.
    modal.SetCaption(os::plainCaption(item->text()));
    modal.ShowModal();
}

void TMDIChildForm::TCommandsState::Import()
{
    std::unique_ptr<QObject> wizard = GetFrameworkDialogs().CreateExcelImportForm(&w, dm());
    WindowAs<IModalWindow>(wizard.get()).ShowModal();
}

} // namespace velmor
