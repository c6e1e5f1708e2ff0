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

#include "BandedGrid.h"
#include "FrameworkWindows.h"
#include "ObjectFilterFormUnit.h"
#include "SearchLayout.h"
#include "VelmorUtils.h"

#include <QDialog>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenuBar;
class QPushButton;
class QTimer;

namespace velmor {

class TChildDM;
class TProgressForm;
class TWindowMessage;

// Starts the search thread of a run: it appends to the list and tells the
// window by WM_SEARCHDONE.
using TSearchThreadStarter = std::function<void(
    const QVariant& objId, std::shared_ptr<TAssociativeArrayList> results, QObject* window)>;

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
    bool IsWaiting() const { return m_waiting; }
    bool GoToAllowed() const { return m_columns.GoToAllowed; }
    bool EditAllowed() const { return m_columns.EditAllowed; }
    const TSearchColumns& Columns() const { return m_columns; }
    const TAssociativeArrayList& ColumnRows() const { return m_columnRows; }
    const TAssociativeArrayList& Cells() const { return *m_cells; }
    // The cell shown at (matrix row, column number); none for an empty place.
    const TAssociativeArray* MatrixCell(int row, int column) const;
    TProgressForm* ProgressForm() const { return m_progress; }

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

private:
    void buildControls();
    void updateBandActions();
    void finishWait();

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
    TProgressForm* m_progress;
    qint64 m_waitStart = 0;
    int m_tickCount = 0;
    bool m_waiting = false;
    std::function<void()> m_afterWait;
    std::function<void()> m_onSearchDone;
    TSearchThreadStarter m_startThread;
    IWaitClock* m_clock;
};

// The window as the host's dialog factory makes it: no owner.
std::unique_ptr<QObject> CreateSearchDataWindow(TChildDM& dm);

} // namespace velmor
