#pragma once

// What the filtered list and the search results share for editing a grid
// cell that shows one parameter value of one object: the cell menu of the
// edit regime and the steps around the module's storing. Every command
// works on a fresh parameter record; a cell takes a value only after the
// module stored it.

#include "halvex/browser/valueediting/ParamClipboard.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/base/VelmorUtils.h"

#include <QObject>

#include <optional>

class QAction;
class QMenu;
class QWidget;

namespace velmor {

// The cell menu, its items in their order; "Открыть документ" only where
// the window has it. Ctrl+C and Ctrl+V work in the widget the actions are
// added to.
class TCellValueMenu
{
public:
    TCellValueMenu(QWidget* owner, bool withOpenDoc);

    QMenu* Menu = nullptr;
    QAction* miEditParam = nullptr;
    QAction* miDropParam = nullptr;
    QAction* miOpenDoc = nullptr; // none without it
    QAction* miEditList = nullptr;
    QAction* miCopyParamValue = nullptr;
    QAction* miPasteParamValue = nullptr;
    QAction* miObjectParamInfo = nullptr;

    // The items as the state says (the default state: all off and the
    // list and document items hidden).
    void Apply(const TValueMenuState& state);
    // The items with their shortcuts, to add to the grid.
    QList<QAction*> Actions() const;
};

// After a successful store the cell takes the stored VAL and LISTVAL_ID; in
// a column of reals (kind 2) the value is read as a number in the host's
// format, Null when empty or no number.
void TakeStoredValue(TAssociativeArray& cell, const TAssociativeArray& stored, std::optional<qint64> kind,
                     const TFormatSettings& formats);

// The value the grid shows for a cell's VAL: an empty text shows nothing.
QVariant GridValueOf(const QVariant& val);

// True when the record holds a value (VAL neither Null nor an empty text).
bool HasCellValue(const TAssociativeArray& record);

// Marks the record to clear its value: DELETE_ME 1 and, with a BLOB, an
// empty BLOBSTREAM. False (record untouched) when there is nothing to clear.
bool MarkForClearing(TAssociativeArray& record);

// The record an autoreplace hands to the value editor: its warning as the
// hint and OK available at once.
void MarkForReplacing(TAssociativeArray& record);
// The value the editor gave for the whole column: an emptied one is an
// empty VAL with a Null LISTVAL_ID.
void TakeReplacement(const TAssociativeArray& edited, QVariant& val, QVariant& listvalId);

} // namespace velmor
