#pragma once

// The filtered object list ("Фильтр"): the result of the user's current
// filter applied on the server to a root object, one row per object found
// and one column per field of the current field set, the columns in bands
// by object type. The data module keeps one such window; the object window
// runs it and shows it modally when the first result is laid out.
//
// A run: the filter thread fills a result list that the window does not
// touch until WM_FILTERDONE arrives; the window is disabled under a wait
// display that stays up at least 1.728 seconds; then the result is laid out
// and the done notification called.

#include "FilterLayout.h"
#include "WaitDisplay.h"
#include "halvex/browser/seams/FrameworkWindows.h"
#include "halvex/lists/grid/BandedGrid.h"
#include "halvex/base/VelmorUtils.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QTimer;
class QToolBar;
class QToolButton;

namespace velmor {

class TCellValueMenu;
class TChildDM;
class TFilterFieldsForm;
class TFilterForm;
class TProgressForm;
class TWindowMessage;

// Starts the filter thread of a run: it fills the list and tells the window
// by WM_FILTERDONE.
using TFilterThreadStarter =
    std::function<void(const QVariant& objId, std::shared_ptr<TAssociativeArrayList> results, QObject* window)>;

class TObjectFilterForm : public QDialog, public IFilteredListWindow, public IModalWindow
{
    Q_OBJECT
    Q_PROPERTY(QVariant RootObjID READ RootObjID)

public:
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;
    // The shortest wait display.
    static constexpr int kMinimumWaitMs = TWaitDisplay::kMinimumWaitMs;

    // Restores the regime and the geometry.
    TObjectFilterForm(QWidget* owner, TChildDM* dm);
    ~TObjectFilterForm() override;

    // IFilteredListWindow
    void SetOnFilterDone(std::function<void()> done) override;
    void SetCaptionText(const QString& text) override;
    void RunFilter(const QVariant& objId) override;
    // IModalWindow
    void SetCaption(const QString& caption) override { setWindowTitle(caption); }
    int ShowModal() override;

    // The seams of a run (tests): the filter thread and the clock.
    void SetFilterThreadStarter(TFilterThreadStarter starter) { m_startThread = std::move(starter); }
    void SetWaitClock(IWaitClock* clock);

    QVariant RootObjID() const { return m_rootObjId; }
    int Regime() const { return m_regime; }
    bool IsWaiting() const { return m_wait->IsWaiting(); }
    QString StartText() const { return m_startText; }

    // The run and its wait display.
    void ApplyFilter();
    void BeginWait(const QString& text, int maximum, int minimum);
    void StepProgress(int counter);
    // Ends the wait when its shortest time has passed and then calls
    // `then`; a wait that began earlier than that ends on a timer.
    void EndWait(std::function<void()> then = {});
    void CenterProgress();

    // The cell record of (ROW_NUM, COL_NUM), none when there is none.
    const TAssociativeArray* FindCell(int row, int colNum) const;
    // The first cell of a grid record (none for a gap in the numbering).
    const TAssociativeArray* FirstCell(int record) const;
    // The row's object is marked deleted: the row is struck out.
    bool IsRowDeleted(int record) const
    {
        return record >= 0 && record < int(m_deleted.size()) && m_deleted[size_t(record)];
    }
    // The cell list of the last result laid out, and its layout.
    const TAssociativeArrayList& Cells() const { return *m_cells; }
    const TFilterLayout& Layout() const { return m_layout; }

    void UpdateCaption();
    void SetRegime(int regime);
    void SetLargeIcons(int mode);
    void SetToolBarVisible(bool visible);
    void LoadGeometry();
    void SaveGeometry();

    // ---- cell editing (edit regime) ----
    // The focused cell: its grid record, its field column and its cell
    // record; none without a focused field cell that has a record.
    struct TFocusedCell
    {
        int Record = -1;
        int Column = -1;
        TAssociativeArray* Cell = nullptr;
    };
    std::optional<TFocusedCell> FocusedCell() const;
    // Makes the field column of the record current.
    void FocusCell(int record, int column);
    // The parameter record a command stores for a cell: a copy, addressed
    // to the child object in a child type's column; none when no object
    // holds the cell's value (no such child, or no object at all).
    static std::unique_ptr<TAssociativeArray> TargetRecord(const TAssociativeArray& cell);
    const TCellValueMenu& CellMenu() const { return *m_cellMenu; }

    // Edits the focused cell; direct editing off opens a stored file or
    // shows a picture instead.
    void EditCell(bool direct);
    // Stores the record through the module; when it was stored the cell
    // of the grid record and field column takes the value and shows it.
    bool StoreCellValue(TAssociativeArray& record, int gridRecord, int column);
    // The cell of the grid record and field column takes the record's value
    // and shows it; ...Of reads the value stored now into the record first.
    void ShowStoredValue(const TAssociativeArray& record, int gridRecord, int column);
    void ShowStoredValueOf(TAssociativeArray& record, int gridRecord, int column);
    void DropCellValue();
    void editParamPopupMenuPopup();
    void miCopyParamValueClick();
    void miPasteParamValueClick();
    void miEditListClick();
    void miObjectParamInfoClick();
    void tblReplaceClick();

    // The handlers (tests call them directly).
    void btnRefreshClick();
    void tlbFilterClick();
    void tblFieldsClick();
    void btnGoToFocusedClick();
    void btnQuickExportClick();
    // The name the quick export's file takes: the type of the objects listed
    // and the object the search starts from.
    QString ExportTitle() const;
    void ExportRows(bool selectedOnly, const QString& caption);
    // The filter files: the current filter and field set written to a file,
    // a file's filter stored and opened here.
    void miFilterExportClick();
    void miFilterImportClick();

    static QString GeometrySection();
    // The text of "Найдено: %d".
    static QString FoundText(int count);

    TBandedGrid* grFilteredObjectsList = nullptr;
    QLabel* lciObjectGrids = nullptr; // the grid's caption: the count
    QWidget* lciGotoButton = nullptr;
    QPushButton* btnGoToFocused = nullptr;
    QPushButton* btnRefresh = nullptr;
    QPushButton* btnQuickExport = nullptr;
    QPushButton* btnClose = nullptr;
    QMenuBar* MainMenu = nullptr;
    QToolBar* OperationsBar = nullptr;
    QAction* tlbFilter = nullptr;
    QAction* tblFields = nullptr;
    QToolButton* tlbExport = nullptr;
    QAction* tblReplace = nullptr;
    QAction* tblEdit = nullptr;
    QAction* miExportRegime = nullptr;
    QAction* miEditRegime = nullptr;
    QAction* miFiltr = nullptr;
    QAction* miFiltrFields = nullptr;
    QAction* miExportAll = nullptr;
    QAction* miExportSelected = nullptr;
    QAction* miFilterExport = nullptr;
    QAction* miFilterImport = nullptr;
    QAction* miClose = nullptr;
    QTimer* AutoScrollTimer = nullptr;
    TProgressForm* ProgressForm() const { return m_wait->Progress(); }

    void done(int result) override;
    void reject() override;

protected:
    void customEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The messages.
    void WMFilterDone(const TWindowMessage& message);
    void WMEditFilter(const TWindowMessage& message);
    void WMEditFilterFields(const TWindowMessage& message);

    // The module's filter editor and field-set window (none without a
    // module or when the factory made other windows).
    TFilterForm* filterEditor() const;
    TFilterFieldsForm* fieldsWindow() const;

private:
    void buildControls();
    void layOut();
    void focusedRecordChanged(int record);
    TAssociativeArray* cellAt(int record, int column) const;
    void updateCellMenu();
    TFormatSettings formats() const;

    TChildDM* m_dm;
    QVariant m_rootObjId;
    int m_iconMode = 1;
    std::shared_ptr<TAssociativeArrayList> m_cells;
    std::shared_ptr<TAssociativeArrayList> m_results;
    TFilterLayout m_layout;
    std::vector<bool> m_deleted; // per grid record: struck out
    bool m_toolBarVisible = true;
    QString m_startText;
    QString m_parentCaption; // item 1's caption
    int m_regime = 0;
    TWaitDisplay* m_wait = nullptr;
    std::function<void()> m_onFilterDone;
    TFilterThreadStarter m_startThread;
    QMenu* m_exportMenu = nullptr;
    std::unique_ptr<TCellValueMenu> m_cellMenu;
};

// The window as the host's dialog factory makes it: no owner.
std::unique_ptr<QObject> CreateFilteredListWindow(TChildDM& dm);

} // namespace velmor
