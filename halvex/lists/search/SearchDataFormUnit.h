#pragma once

// The search result window: the user's active search run on the server
// from one object, shown as a banded grid with one band per object type of
// the search chain, one column per shown field and one row per object of
// the deepest type, an owner's values repeated on the rows of its
// descendants. The data module keeps one such window; the object window
// runs it and shows it modally when the first result is laid out.
//
// A run: the search thread fills a result list that the window does not
// touch until WM_SEARCHDONE arrives; the window is disabled under a wait
// display that stays up at least 1.728 seconds; then the result is laid out
// and the done notification called.

#include "SearchLayout.h"
#include "halvex/browser/seams/FrameworkWindows.h"
#include "halvex/browser/valueediting/ParamClipboard.h"
#include "halvex/lists/grid/BandedGrid.h"
#include "halvex/lists/windows/ObjectFilterFormUnit.h"
#include "halvex/base/VelmorUtils.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMenuBar;
class QPushButton;
class QTimer;

namespace velmor {

class TCellValueMenu;
class TChildDM;
class TProgressForm;
class TWindowMessage;

// Starts the search thread of a run: it appends to the list and tells the
// window by WM_SEARCHDONE.
using TSearchThreadStarter = std::function<void(
    const QVariant& objId, std::shared_ptr<TAssociativeArrayList> results, QObject* window)>;

// The cell menu of a column: values only in the columns of the deepest
// type; EDIT_TYPE 0 lets them be copied and their history shown, 1 (and
// above) edited too; LIST_EDIT_TYPE 1 offers the reference list.
TValueMenuState SearchCellMenuState(const TAssociativeArray& columnRow, int deepestOrder);
// The parameter record of a result cell: a copy of the column row with the
// cell's OBJ_ID, VAL and LISTVAL_ID; none when no object holds the cell
// (an empty place, or OBJ_ID Null).
std::unique_ptr<TAssociativeArray> SearchCellRecord(const TAssociativeArray& columnRow,
                                                    const TAssociativeArray* cell);

class TSearchDataForm : public QDialog, public ISearchDataWindow, public IModalWindow
{
    Q_OBJECT

public:
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;
    static constexpr int kMinimumWaitMs = TObjectFilterForm::kMinimumWaitMs;

    // CreateWithDM: restores the mode, the geometry and the maximized state.
    TSearchDataForm(QWidget* owner, TChildDM* dm);
    ~TSearchDataForm() override;

    // ISearchDataWindow
    void SetOnSearchDone(std::function<void()> done) override;
    // Keeps the object and starts the search from it.
    void RunSearch(const QVariant& objId) override;
    // IModalWindow
    void SetCaption(const QString& caption) override { setWindowTitle(caption); }
    int ShowModal() override;

    // The seams of a run (tests, benchmark): the search thread and the clock.
    void SetSearchThreadStarter(TSearchThreadStarter starter)
    {
        m_startThread = std::move(starter);
    }
    void SetWaitClock(IWaitClock* clock);

    QVariant ObjID() const { return m_objId; }
    int Mode() const { return m_mode; }
    int FixedBands() const { return m_fixedBands; }
    bool IsWaiting() const { return m_wait->IsWaiting(); }
    bool GoToAllowed() const { return m_columns.GoToAllowed; }
    bool EditAllowed() const { return m_columns.EditAllowed; }
    const TSearchColumns& Columns() const { return m_columns; }
    const TAssociativeArrayList& ColumnRows() const { return m_columnRows; }
    const TAssociativeArrayList& Cells() const { return *m_cells; }
    // The cell shown at (matrix row, column number); none for an empty place.
    const TAssociativeArray* MatrixCell(int row, int column) const;
    TProgressForm* ProgressForm() const { return m_wait->Progress(); }

    // The run and its wait display.
    void StartSearch();
    void ShowProgress(const QString& text, int maximum, int minimum);
    void StepProgress(int counter);
    // Ends the wait when its shortest time has passed and then calls
    // `then`; a wait that began earlier than that ends on a timer.
    void HideProgress(std::function<void()> then = {});

    // The result's layout from the column rows and the cells taken over;
    // the messages it has for the user are returned, not shown.
    QStringList LayOut();

    void SetMode(int mode);
    void LoadGeometry();
    void SaveGeometry();

    // ---- cell editing (edit mode) ----
    // The focused cell: its matrix row and column number.
    struct TFocusedCell
    {
        int Row = -1;
        int Column = -1;
    };
    std::optional<TFocusedCell> FocusedCell() const;
    // Makes the column of the matrix row current.
    void FocusCell(int row, int column);
    const TCellValueMenu& CellMenu() const { return *m_cellMenu; }

    // Edits the focused cell with the value editor of its column, while
    // editing is allowed.
    void EditFocusedCell();
    // Stores the record through the module; when it was stored the cell at
    // (matrix row, column) takes the value and shows it.
    bool StoreCellValue(TAssociativeArray& record, int row, int column);
    // The cell at the place takes the record's value and shows it.
    void ShowStoredValue(const TAssociativeArray& record, int row, int column);
    void CellMenuPopup();
    void miDropParamClick();
    void miCopyParamValueClick();
    void miPasteParamValueClick();
    void miEditListClick();
    void miObjectParamInfoClick();
    void actReplaceClick();

    // The handlers (tests call them directly).
    void btnGoToClick();
    void btnRefreshClick();
    void miSettingsClick();
    void btnExportClick();
    void actFixBandClick();
    void actUnfixBandClick();

    static QString GeometrySection();
    // "Найдено: N  |  Время поиска hh:mm:ss".
    static QString FoundText(int count, qint64 elapsedMs);

    TBandedGrid* grSearchData = nullptr;
    QLabel* lciSearchData = nullptr; // the grid's caption: count and time
    QPushButton* btnGoTo = nullptr;
    QPushButton* btnRefresh = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnClose = nullptr;
    QMenuBar* MainMenu = nullptr;
    QAction* miViewMode = nullptr;
    QAction* miEditMode = nullptr;
    QAction* miSettings = nullptr;
    QAction* actReplace = nullptr;
    QAction* actEdit = nullptr;
    QAction* actFixBand = nullptr;
    QAction* actUnfixBand = nullptr;
    QTimer* ProgressTimer = nullptr;

    void done(int result) override;
    void reject() override;

protected:
    void customEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    void WMSearchDone(const TWindowMessage& message);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void updateBandActions();
    TAssociativeArray* matrixCell(int row, int column) const;
    const TAssociativeArray* columnRow(int column) const;
    // The focused cell's menu state, editing allowed or not taken in.
    TValueMenuState focusedMenuState() const;
    void updateCellMenu();

    TChildDM* m_dm;
    QVariant m_objId;
    qint64 m_startMs = 0;
    TAssociativeArrayList m_columnRows;
    TSearchColumns m_columns;
    TSearchPlacement m_placement;
    std::shared_ptr<TAssociativeArrayList> m_cells;
    std::shared_ptr<TAssociativeArrayList> m_results;
    int m_mode = 0;
    int m_fixedBands = 0;
    TWaitDisplay* m_wait = nullptr;
    std::function<void()> m_onSearchDone;
    TSearchThreadStarter m_startThread;
    std::unique_ptr<TCellValueMenu> m_cellMenu;
};

// The window as the host's dialog factory makes it: no owner.
std::unique_ptr<QObject> CreateSearchDataWindow(TChildDM& dm);

} // namespace velmor
