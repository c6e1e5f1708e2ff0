#pragma once

// The embedded object grids of a tab: per grid its description record, its
// column records and its value table (one row list per listed object, one
// cell record per column), the cell records and the cell actions. The data
// module's tab reading makes and refills them. The widget that shows a grid
// is made on its first ShowInLayout (ObjectsInGridWidget.cpp); this part
// reaches it only through IObjectsInGridView.

#include "halvex/browser/valueediting/ParamClipboard.h"
#include "halvex/base/VelmorUtils.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace velmor {

class TChildDM;
class TObjectsInGrid;

// A cell of the value table: the listed object and the column.
struct TGridCell
{
    int Object = -1;
    int Param = -1;
    bool operator==(const TGridCell&) const = default;
};

// The grid's widget as the data side sees it.
class IObjectsInGridView
{
public:
    virtual ~IObjectsInGridView();
    // Shown exactly on its own tab.
    virtual void Show(const QVariant& tabId) = 0;
    // The value table changed: fill again, keep the focus where it can be.
    virtual void RowsChanged() = 0;
    // One cell shows a new value; the height follows the content.
    virtual void CellChanged(const TGridCell& cell) = 0;
    virtual void Focus(const TGridCell& cell) = 0;
    virtual void TakeFocus() = 0;
    virtual QWidget* Widget() const = 0;
};

// The window that owns the data module applies the refresh flags of a value
// a grid stored (without touching its own parameter grid).
class IGridValueOwner
{
public:
    virtual ~IGridValueOwner();
    virtual void AfterGridValueSaved(TAssociativeArray& cellRecord) = 0;
};

class TObjectsInGrid
{
public:
    TObjectsInGrid(TChildDM* dm, const TAssociativeArray& gridRecord, const TAssociativeArrayList& params,
                   const TAssociativeArrayListList& rows);
    virtual ~TObjectsInGrid();
    TObjectsInGrid(const TObjectsInGrid&) = delete;
    TObjectsInGrid& operator=(const TObjectsInGrid&) = delete;

    TChildDM* DM = nullptr;
    TAssociativeArray GridRecord;
    TAssociativeArrayList Params;
    TAssociativeArrayListList Rows;
    // Objects as rows, unless IS_TAB_VERTICAL_ALIGNMENT is 1.
    bool Horizontal = true;

    // Replaces the rows by a copy and tells the widget.
    void SetRows(const TAssociativeArrayListList& rows);
    // Called after the rows changed (besides the widget).
    std::function<void(TObjectsInGrid&)> OnRowsChanged;

    // ---- the widget ----
    // Makes the widget on the first call as the last item of the container's
    // layout; shows it only on its own tab.
    void ShowInLayout(const QVariant& tabId, QWidget* container);
    IObjectsInGridView* View() const { return m_view.get(); }
    // Tests and the window may give a view of their own.
    void SetView(std::unique_ptr<IObjectsInGridView> view);

    // ---- data and decisions ----
    bool SelectMode() const;   // IS_SELECT 1: a picker's list, no cell menu
    bool CanAppend() const;    // EDIT_TYPE 1 and IS_ADD 1
    bool CanDelete() const;    // EDIT_TYPE 1
    int ObjectCount() const { return Rows.GetCount(); }
    // The value record; none outside the table.
    TAssociativeArray* ValueRecord(const TGridCell& cell) const;
    // The column's record with the value record's keys copied over it; none
    // outside the table.
    std::unique_ptr<TAssociativeArray> CellRecord(const TGridCell& cell) const;
    // "PARAM_CAPTION (SIZE_CAPTION)"; TYPE_CAPTION for the object column.
    QString ColumnCaption(int param) const;
    // VAL; a float through the connector's display text.
    QString CellText(const TGridCell& cell) const;
    bool ParamEditable(int param) const; // EDIT_TYPE 1
    bool ParamRequired(int param) const; // IS_REQUIRED 1
    bool ParamDeleted(int param) const;  // IS_DEL 1
    bool ValueEmpty(const TGridCell& cell) const;
    // The cell menu for the cell (none: no valid cell).
    TValueMenuState CellMenuState(const std::optional<TGridCell>& cell) const;
    // The first cell whose value record holds the key with an equal value; a
    // comparison that raises counts as no match.
    std::optional<TGridCell> FindValue(const QString& key, const QVariant& value) const;

    // ---- focus ----
    void FocusChanged(const std::optional<TGridCell>& cell);
    void GridEnter(const std::optional<TGridCell>& cell);
    void GridExit();

    // ---- objects ----
    // Reads the values again and fills the widget.
    void Reload();
    // The record of a listed object (its first cell, with OBJ_ID and
    // PARENT_ID); none out of range.
    const TAssociativeArray* ObjectRecord(int object) const;
    // Takes a deleted object out of the table and the widget.
    void RemoveObjectAt(int object);
    // A new object of the grid's type under the grid's object, then Reload.
    void AppendObject();
    // The picker of existing objects, then Reload whatever it answered.
    void SelectObjects();
    // Focuses the value in the widget when a cell holds it.
    void LocateValue(const QString& key, const QVariant& value);

    // ---- cell actions (nothing for a cell outside the table) ----
    void EditCell(const TGridCell& cell);
    // Stores the cell record's value; after a failed store the values are
    // read again. The owning window hears last: it may refill the grids.
    bool StoreValue(TAssociativeArray& cellRecord, const TGridCell& cell);
    void ResetValue(const TGridCell& cell);
    // The clipboard text of the value; empty: nothing to copy.
    QString CopyValue(const TGridCell& cell) const;
    // True when the text was pasted and stored.
    bool PasteValue(const TGridCell& cell, const QString& clipboardText);
    void ShowParamInfo(const TGridCell& cell);
    void EditList(const TGridCell& cell);

private:
    // A stored value into the grid's value and its view; the owner hears last.
    void takeStoredValue(TAssociativeArray& cellRecord, const TGridCell& cell);
    QWidget* ownerWidget() const;
    std::unique_ptr<IObjectsInGridView> m_view;
};

class TObjectsInGridList
{
public:
    explicit TObjectsInGridList(TChildDM* dm) : m_dm(dm) {}

    TObjectsInGrid* GetGrid(int index) const { return m_grids.at(size_t(index)).get(); }
    int GetCount() const { return static_cast<int>(m_grids.size()); }
    TObjectsInGrid* AddGrid(const TAssociativeArray& gridRecord, const TAssociativeArrayList& params,
                            const TAssociativeArrayListList& rows);
    // The last grid whose record holds the TYPE_ID; none when no grid does.
    TObjectsInGrid* FindByTypeID(const QVariant& typeId) const;
    void ShowAll(const QVariant& tabId, QWidget* container);
    void LocateAll(const QString& key, const QVariant& value);
    // The list is empty before the first grid goes: a grid's teardown that
    // calls back (the focus leaving it, the summary) finds none.
    void Clear();
    // Hears of every stored value (none: the owning window, when it is one).
    IGridValueOwner* ValueOwner = nullptr;

private:
    TChildDM* m_dm;
    std::vector<std::unique_ptr<TObjectsInGrid>> m_grids;
};

// Made in the widget part.
std::unique_ptr<IObjectsInGridView> MakeObjectsInGridView(TObjectsInGrid& grid, QWidget* container);

} // namespace velmor
