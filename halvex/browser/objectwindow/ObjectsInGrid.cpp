/*
 * Holds the value table of an embedded object grid and carries out the actions on its cells and
 * objects. A cell action merges the column record and the value record into a temporary one, has
 * the data module store it, and takeStoredValue then brings the result into the table, the view
 * and finally the value owner. A store that fails ends in Reload, which reads the rows again. The
 * table can be refilled while a store or an editor runs, so cells are passed as index pairs and
 * looked up again instead of keeping record pointers. The view is optional: until one is made or
 * set, the data side works without it.
 */
#include "ObjectsInGrid.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/seams/FrameworkDialogs.h"
#include "halvex/browser/seams/FrameworkWindows.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainUnit.h"
#include "halvex/browser/valueediting/ParamEditDispatch.h"
#include "halvex/browser/datamodule/TesseranUtilsUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/base/MessageBoxForm.h"
#include "halvex/base/VelmorResources.h"

#include "platform/os/Application.h"

#include <QPointer>
#include <QWidget>

namespace velmor {

namespace {

const QString kVal = QStringLiteral("VAL");
const QString kEditType = QStringLiteral("EDIT_TYPE");
const QString kParamType = QStringLiteral("PARAM_TYPE");

// Counts a value as empty also when only its key text is empty.
bool textEmpty(const QVariant& v)
{
    return VarIsNullOrEmpty(v) || VarKeyText(v).isEmpty();
}

void updateSummary()
{
    if (MainMDIForm)
        MainMDIForm->UpdateActiveChildSummary();
}

} // namespace

IObjectsInGridView::~IObjectsInGridView() = default;
IGridValueOwner::~IGridValueOwner() = default;

TObjectsInGrid::TObjectsInGrid(TChildDM* dm, const TAssociativeArray& gridRecord, const TAssociativeArrayList& params,
                               const TAssociativeArrayListList& rows)
    : DM(dm)
{
    GridRecord.AddFrom(&gridRecord);
    Params.Assign(&params);
    Rows.Assign(&rows);
    // Worked out once from the copied record; a later change of GridRecord does not turn the grid.
    Horizontal = !KeyEquals(GridRecord, QStringLiteral("IS_TAB_VERTICAL_ALIGNMENT"), 1);
}

TObjectsInGrid::~TObjectsInGrid() = default;

void TObjectsInGrid::SetRows(const TAssociativeArrayListList& rows)
{
    // Reload passes the grid's own Rows, already refilled, so the copy is skipped while the view
    // and the handler are still told.
    if (&rows != &Rows)
        Rows.Assign(&rows);
    if (m_view)
        m_view->RowsChanged();
    if (OnRowsChanged)
        OnRowsChanged(*this);
}

void TObjectsInGrid::ShowInLayout(const QVariant& tabId, QWidget* container)
{
    // The container matters only when the view is made; later calls just pass on the tab.
    if (!m_view)
        m_view = MakeObjectsInGridView(*this, container);
    m_view->Show(tabId);
}

void TObjectsInGrid::SetView(std::unique_ptr<IObjectsInGridView> view)
{
    m_view = std::move(view);
}

// ---- data and decisions ----

bool TObjectsInGrid::SelectMode() const
{
    return KeyEquals(GridRecord, QStringLiteral("IS_SELECT"), 1);
}

bool TObjectsInGrid::CanDelete() const
{
    return !SelectMode() && KeyEquals(GridRecord, kEditType, 1);
}

// Builds on CanDelete, so a grid in select mode never appends, whatever IS_ADD says.
bool TObjectsInGrid::CanAppend() const
{
    return CanDelete() && KeyEquals(GridRecord, QStringLiteral("IS_ADD"), 1);
}

TAssociativeArray* TObjectsInGrid::ValueRecord(const TGridCell& cell) const
{
    if (cell.Object < 0 || cell.Object >= Rows.GetCount() || cell.Param < 0)
        return nullptr;
    const TAssociativeArrayList* row = Rows.GetList(cell.Object);
    // Both limits are checked because a row may hold more or fewer cells than there are columns.
    // Callers rely on this: a non-null result means that Params has the column too.
    return cell.Param < row->GetCount() && cell.Param < Params.GetCount() ? row->GetItem(cell.Param) : nullptr;
}

std::unique_ptr<TAssociativeArray> TObjectsInGrid::CellRecord(const TGridCell& cell) const
{
    const TAssociativeArray* value = ValueRecord(cell);
    if (!value)
        return nullptr;
    auto record = std::make_unique<TAssociativeArray>();
    record->AddFrom(Params.GetItem(cell.Param));
    // The value record comes second so that its keys win: a column with EDIT_TYPE 1 and a cell
    // with EDIT_TYPE 0 give 0, and the cell cannot be reset or pasted into.
    record->AddFrom(value);
    return record;
}

QString TObjectsInGrid::ColumnCaption(int param) const
{
    const TAssociativeArray& p = *Params.GetItem(param);
    if (KeyInt(p, kParamType) == -1)
        return GridRecord.GetValue(QStringLiteral("TYPE_CAPTION")).toString();
    QString caption = p.GetValue(QStringLiteral("PARAM_CAPTION")).toString();
    const QVariant size = p.GetValue(QStringLiteral("SIZE_CAPTION"));
    // The size is added only when it has text: caption "Length" and size "mm" give "Length (mm)",
    // an empty size gives "Length" without brackets.
    if (!textEmpty(size))
        caption += QStringLiteral(" (") + VarKeyText(size) + u')';
    return caption;
}

QString TObjectsInGrid::CellText(const TGridCell& cell) const
{
    const TAssociativeArray* value = ValueRecord(cell);
    if (!value)
        return {};
    const QVariant val = value->GetValue(kVal);
    // Type 2 needs the connector for its display text; without a data module it falls through to
    // the plain key text.
    if (KeyInt(*Params.GetItem(cell.Param), kParamType) == 2 && DM)
        return DM->Connector().VarToText(val);
    return VarIsNullOrEmpty(val) ? QString() : VarKeyText(val);
}

bool TObjectsInGrid::ParamEditable(int param) const
{
    return KeyInt(*Params.GetItem(param), kEditType) == 1;
}

bool TObjectsInGrid::ParamRequired(int param) const
{
    return KeyInt(*Params.GetItem(param), QStringLiteral("IS_REQUIRED")) == 1;
}

bool TObjectsInGrid::ParamDeleted(int param) const
{
    return KeyInt(*Params.GetItem(param), QStringLiteral("IS_DEL")) == 1;
}

bool TObjectsInGrid::ValueEmpty(const TGridCell& cell) const
{
    const TAssociativeArray* value = ValueRecord(cell);
    // False also for a cell outside the table, so false alone does not prove that there is a
    // value.
    return value && value->GetValue(kVal).toString().isEmpty();
}

TValueMenuState TObjectsInGrid::CellMenuState(const std::optional<TGridCell>& cell) const
{
    const auto record = cell ? CellRecord(*cell) : nullptr;
    // No cell and a cell outside the table both reach ValueMenuState as a null record.
    return ValueMenuState(record.get());
}

std::optional<TGridCell> TObjectsInGrid::FindValue(const QString& key, const QVariant& value) const
{
    // The search goes object by object and, within each, column by column, so among several
    // matches the topmost object's leftmost column wins.
    for (int k = 0; k < Rows.GetCount(); ++k) {
        const TAssociativeArrayList* row = Rows.GetList(k);
        for (int i = 0; i < row->GetCount() && i < Params.GetCount(); ++i) {
            const TAssociativeArray* v = row->GetItem(i);
            // A missing key is passed over here, so a search for null cannot match a cell that
            // lacks the key.
            if (!v->HasKey(key))
                continue;
            // The try encloses a single comparison, so one that raises skips its cell and the
            // search goes on.
            try {
                if (VarEquals(v->GetValue(key), value))
                    return TGridCell{k, i};
            } catch (const std::exception&) {
                // A text that is no number met a number: no match.
            }
        }
    }
    return std::nullopt;
}

// ---- focus ----

void TObjectsInGrid::FocusChanged(const std::optional<TGridCell>& cell)
{
    if (!DM)
        return;
    // Without a valid cell the last FocusedParamID stays; only GridExit clears it.
    if (const TAssociativeArray* value = cell ? ValueRecord(*cell) : nullptr)
        DM->FocusedParamID = value->GetValue(QStringLiteral("PARAM_ID"));
    updateSummary();
}

void TObjectsInGrid::GridEnter(const std::optional<TGridCell>& cell)
{
    if (!DM)
        return;
    // The type is set even when no cell has the focus, so an empty grid still counts as the
    // focused one.
    DM->FocusedGridTypeID = GridRecord.GetValue(QStringLiteral("TYPE_ID"));
    if (const TAssociativeArray* value = cell ? ValueRecord(*cell) : nullptr)
        DM->FocusedParamID = value->GetValue(QStringLiteral("PARAM_ID"));
    updateSummary();
}

void TObjectsInGrid::GridExit()
{
    if (!DM)
        return;
    // Both are cleared before the summary is updated, so that it no longer sees the grid just
    // left.
    DM->FocusedGridTypeID = VarNull();
    DM->FocusedParamID = VarNull();
    updateSummary();
}

// ---- objects ----

void TObjectsInGrid::Reload()
{
    if (!DM)
        return;
    DM->LoadGridRows(&GridRecord, *this);
    SetRows(Rows);
}

const TAssociativeArray* TObjectsInGrid::ObjectRecord(int object) const
{
    if (object < 0 || object >= Rows.GetCount() || Rows.GetList(object)->GetCount() == 0)
        return nullptr;
    return Rows.GetList(object)->GetItem(0);
}

void TObjectsInGrid::RemoveObjectAt(int object)
{
    // A row without cells has no object record, so it is left in place just like an index out of
    // range.
    if (!ObjectRecord(object))
        return;
    // The remaining rows move up: after removing object 1 of 0, 1 and 2, the former object 2 is
    // object 1. Cell positions kept from before the call may then point to another object.
    TAssociativeArrayListList rest;
    for (int k = 0; k < Rows.GetCount(); ++k)
        if (k != object)
            rest.AddList()->Assign(Rows.GetList(k));
    SetRows(rest);
}

void TObjectsInGrid::AppendObject()
{
    if (!DM)
        return;
    const TAssociativeArray* added = DM->AddObject(&GridRecord, GridRecord);
    // The id is copied out before Reload, because the returned record is the data module's affair
    // and is not used after the rows are read again.
    const QVariant id = added && added->HasKey(QStringLiteral("OBJ_ID")) ? added->GetValue(QStringLiteral("OBJ_ID"))
                                                                        : VarNull();
    Reload();
    // The newcomer takes the focus: the next keys are for it.
    if (!VarIsNull(id))
        LocateValue(QStringLiteral("OBJ_ID"), id);
}

void TObjectsInGrid::SelectObjects()
{
    if (!DM)
        return;
    {
        // The inner block destroys the picker before Reload starts.
        const std::unique_ptr<QObject> picker =
            GetFrameworkDialogs().CreateSelectObjectsForm(nullptr, *DM, GridRecord);
        WindowAs<IModalWindow>(picker.get()).ShowModal();
    }
    Reload();
}

void TObjectsInGrid::LocateValue(const QString& key, const QVariant& value)
{
    // Does nothing before the view exists; the request is not remembered for later.
    if (const auto cell = FindValue(key, value); cell && m_view)
        m_view->Focus(*cell);
}

// ---- cell actions ----

QWidget* TObjectsInGrid::ownerWidget() const
{
    return m_view ? m_view->Widget() : nullptr;
}

void TObjectsInGrid::EditCell(const TGridCell& cell)
{
    const auto record = CellRecord(cell);
    if (!record || !DM)
        return;
    // The owning window may refill the grids while the value is stored.
    QPointer<QWidget> widget = ownerWidget();
    // Runs on each return below, also when the check refuses the edit. The guarded pointer turns
    // null if the widget is destroyed meanwhile, and a hidden widget does not get the focus.
    const auto focusBack = qScopeGuard([&] {
        if (widget && widget->isVisible())
            widget->setFocus();
    });
    // The data module is asked twice: with 1 before the editor opens, and with 2 in the callback,
    // once there is an edited value.
    if (!DM->CheckParamEdit(*record, 1))
        return;
    // The value is stored while the editor is up: a store that fails keeps
    // it open with the user's input.
    TAssociativeArray shown;
    // A snapshot from before the edit, handed to the store next to the edited record so that it
    // has both states.
    shown.Assign(record.get());
    bool tried = false;
    const int edited = EditObjectParam(DM, record.get(), false, [&](TAssociativeArray& edited) {
        // The table may have shrunk while the editor was up, so the cell is looked up again. A
        // drop here leaves tried false, and no Reload follows.
        if (!ValueRecord(cell) || !DM->CheckParamEdit(edited, 2))
            return TParamCommit::Dropped;
        tried = true;
        return DM->StoreEditedValue(edited, shown);
    });
    // Three outcomes: 1 takes the value over, another result after a store attempt reads the rows
    // again, and a cancel without an attempt changes nothing.
    if (edited == 1)
        takeStoredValue(*record, cell);
    else if (tried)
        Reload(); // the grid shows what is stored, not the text that was not
}

// Expects a merged record as CellRecord makes it, already holding the new value or the delete
// mark. ResetValue and PasteValue end here; EditCell stores through its own callback.
bool TObjectsInGrid::StoreValue(TAssociativeArray& cellRecord, const TGridCell& cell)
{
    if (!DM || !ValueRecord(cell))
        return false;
    if (!DM->SaveParamValue(cellRecord)) {
        // The error was shown; the grid shows what is stored, not the text
        // that was not.
        Reload();
        return false;
    }
    takeStoredValue(cellRecord, cell);
    return true;
}

void TObjectsInGrid::takeStoredValue(TAssociativeArray& cellRecord, const TGridCell& cell)
{
    // The store that ran just before may have refilled the table; if the cell is gone, neither the
    // view nor the owner is told.
    if (!ValueRecord(cell))
        return;
    TAssociativeArray& value = *ValueRecord(cell);
    // Only these keys go back, and only those the stored record has; the column's keys merged in
    // by CellRecord stay out of the value record.
    for (const char* key : {"IS_EXISTS", "VAL", "LISTVAL_ID", "BLOB_ID"})
        if (cellRecord.HasKey(QString::fromLatin1(key)))
            value.SetValue(QString::fromLatin1(key), cellRecord.GetValue(QString::fromLatin1(key)));
    if (m_view)
        m_view->CellChanged(cell);
    // A ValueOwner set on the list goes before the owning window; the cast gives null for a window
    // that does not take part.
    IGridValueOwner* owner = DM->Grids.ValueOwner ? DM->Grids.ValueOwner : dynamic_cast<IGridValueOwner*>(DM->OwnerForm);
    // This must stay the last step. The owner may refill the grids, so the callers use none of
    // this grid's members afterwards; EditCell's focus guard relies on its own widget pointer.
    if (owner)
        owner->AfterGridValueSaved(cellRecord);
}

void TObjectsInGrid::ResetValue(const TGridCell& cell)
{
    const auto record = CellRecord(cell);
    // An empty value is left alone, as there is nothing to delete.
    if (!record || KeyInt(*record, kEditType) != 1 || textEmpty(record->GetValue(kVal)))
        return;
    // The mark goes into the temporary record only, and takeStoredValue does not copy it into the
    // table.
    record->SetValue(QStringLiteral("DELETE_ME"), 1);
    StoreValue(*record, cell);
}

QString TObjectsInGrid::CopyValue(const TGridCell& cell) const
{
    const auto record = CellRecord(cell);
    return record ? ParamClipboardText(*record, false) : QString();
}

bool TObjectsInGrid::PasteValue(const TGridCell& cell, const QString& clipboardText)
{
    const auto record = CellRecord(cell);
    if (!record || !DM || KeyInt(*record, kEditType) != 1)
        return false;
    // A paste that is refused ends before the store, so the table is untouched and needs no
    // Reload.
    if (!PasteValueAloud(ownerWidget(), *record, clipboardText, TPasteVariant::ObjectGrid,
                         DM->Connector().FormatSettings))
        return false;
    return StoreValue(*record, cell);
}

void TObjectsInGrid::ShowParamInfo(const TGridCell& cell)
{
    const auto record = CellRecord(cell);
    if (!record || !DM)
        return;
    const QString text =
        DM->GetParamChangeInfo(record->GetValue(QStringLiteral("OBJ_ID")), record->GetValue(QStringLiteral("PARAM_ID")));
    ShowMessageBox(ownerWidget(), text, os::applicationTitle(), 3, 0);
}

void TObjectsInGrid::EditList(const TGridCell& cell)
{
    const auto record = CellRecord(cell);
    // LIST_EDIT_TYPE decides here, not the EDIT_TYPE of the cell: a list may be open to editing
    // where the value is not.
    if (!record || !DM || KeyInt(*record, QStringLiteral("LIST_EDIT_TYPE")) != 1)
        return;
    const std::unique_ptr<QObject> editor =
        GetFrameworkDialogs().CreateListEditor(nullptr, *DM, record->GetValue(QStringLiteral("LIST_ID")));
    WindowAs<IModalWindow>(editor.get()).ShowModal();
}

// ---- the list ----

TObjectsInGrid* TObjectsInGridList::AddGrid(const TAssociativeArray& gridRecord, const TAssociativeArrayList& params,
                                            const TAssociativeArrayListList& rows)
{
    // Each grid has its own heap object, so the returned pointer stays valid when the vector
    // grows, until Clear destroys the grid.
    m_grids.push_back(std::make_unique<TObjectsInGrid>(m_dm, gridRecord, params, rows));
    return m_grids.back().get();
}

void TObjectsInGridList::Clear()
{
    std::vector<std::unique_ptr<TObjectsInGrid>> going;
    going.swap(m_grids);
    // The last made goes first; each wholly before the next.
    while (!going.empty())
        going.pop_back();
}

TObjectsInGrid* TObjectsInGridList::FindByTypeID(const QVariant& typeId) const
{
    // Searched from the back, so that of two grids with the same TYPE_ID the one added later is
    // found.
    for (auto it = m_grids.rbegin(); it != m_grids.rend(); ++it)
        if (KeyEquals((*it)->GridRecord, QStringLiteral("TYPE_ID"), typeId))
            return it->get();
    return nullptr;
}

void TObjectsInGridList::ShowAll(const QVariant& tabId, QWidget* container)
{
    // Views are made in the order of AddGrid, which thereby sets their order in the container's
    // layout.
    for (const auto& grid : m_grids)
        grid->ShowInLayout(tabId, container);
}

void TObjectsInGridList::LocateAll(const QString& key, const QVariant& value)
{
    // The loop does not stop at the first hit: each grid with a view that holds the value is told
    // to focus it.
    for (const auto& grid : m_grids)
        grid->LocateValue(key, value);
}

} // namespace velmor
