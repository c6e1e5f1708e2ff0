#pragma once

// The framework's MDI main window: menus, the status bar with its panel
// arithmetic, the list of open object windows with the broadcasts to them,
// the settings for new object windows, and opening a task window.

#include "LockFormUnit.h"
#include "halvex/browser/objectwindow/ObjectWindow.h"

#include <QElapsedTimer>
#include <QMainWindow>

#include <functional>
#include <memory>

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QProgressBar;
class QTimer;

namespace os {
class BlockedCloseWatch;
}

namespace velmor {

class TStatusBar;
class TStatusPanel;
class TMainDM;

// The status-bar panel of a worker thread and its progress bar (both none
// when the bar is full).
struct TProgressPanel
{
    TStatusPanel* Panel = nullptr;
    QProgressBar* Bar = nullptr;
};

// The caption of a new task window: the task caption, followed by " [n]"
// when n earlier windows' captions, cut to its length, equal it without
// regard to case.
QString TaskWindowCaption(const QStringList& openCaptions, const QString& taskCaption);

// Panel 0 takes what the other panels (each with its gap of 4) leave of the
// bar; nothing without panels.
void AdjustStatusBarPanels(TStatusBar& bar);

// The text of "О программе": the program's title, its version when it has
// one, and what it is for.
QString AboutText();

// Arranges the area's visible, not minimised windows in vertical bands side
// by side (Qt::Vertical) or in horizontal bands one above another, each the
// same share of the area.
void TileSubWindows(QMdiArea& Area, Qt::Orientation Bands);

// "Выстроить каскадом": the area's visible, not minimised windows one below
// and to the right of the other, the active one in front. Each keeps its
// size; only what would reach beyond the area is made smaller.
void CascadeSubWindows(QMdiArea& Area);

// Where a new window of the given size opens: one step below and to the
// right of the last window opened, back at the corner when the step would
// take it out of the area, and never beyond the area's right or bottom edge.
QPoint NewSubWindowPlace(const QMdiArea& Area, const QSize& Size);

class TMainMDIForm : public QMainWindow
{
    Q_OBJECT

public:
    explicit TMainMDIForm(TMainDM& mainDM, QWidget* parent = nullptr);
    ~TMainMDIForm() override;

    TStatusBar* StatusBar() const { return m_statusBar; }
    QMdiArea* MdiArea() const { return m_mdiArea; }

    QList<IObjectWindow*> ChildWindows;
    // Whether new object windows open maximized: the state the user last
    // gave an object window, kept from one run of the program to the next.
    bool NewChildMaximized = false;
    void SetNewChildMaximized(bool maximized);
    quint8 BarButtonSize = 0;
    quint8 TabsLook = 0;
    bool ToolbarsVisible = true;

    // Not owned; the host installs it.
    void SetTaskWindowFactory(ITaskWindowFactory* factory) { m_factory = factory; }
    // The user record handed to new data modules.
    void SetCurrentUser(const TAssociativeArray* user) { m_currentUser = user; }

    void RegisterChild(IObjectWindow* window);
    void UnregisterChild(IObjectWindow* window);
    void AdjustStatusBar();
    // A container panel of width 150 at index 1 holding a 0..100 bar, while
    // the status bar has at most 13 panels; none otherwise.
    TProgressPanel InsertProgressPanel();
    void ProgressPanelDone(QObject* sender);
    void RefreshBranchInChildren(const QVariant& objId);
    void RemoveNodeInChildren(const TAssociativeArray& record);
    void AddNodeInChildren(const TAssociativeArray& parent, const TAssociativeArray& record);
    void UpdateActiveChildSummary();
    // The new window, or none after an error box.
    IObjectWindow* OpenTaskWindow(const TAssociativeArray* task, int mode);

    // "Заблокировать": the object windows and every other window of the
    // program (dialogs, separate windows) are hidden and a modal prompt asks
    // the user's password until it is given or the program is closed; the
    // windows come back as they were.
    void LockProgram();
    bool Locked() const { return m_locked; }
    // Minutes without a key or mouse input after which the window locks
    // itself; 0 never.
    void SetBlockInterval(int minutes) { m_blockInterval = minutes; }
    int BlockInterval() const { return m_blockInterval; }
    // Judges a typed password; without it nothing unlocks.
    void SetUnlockCheck(TUnlockCheck check) { m_unlockCheck = std::move(check); }
    // The lock timer's step: locks once the user has been idle the interval.
    void CheckIdle(qint64 idleMs);
    QTimer* BlockTimer = nullptr;

    // The user closed this window while a modal window blocks it (the
    // window manager's close, which Qt itself drops): a window whose work
    // can be stopped (IStoppableWork) asks, stops it and closes, and the
    // program closes after it; any other modal window keeps the program.
    void CloseWhileBlocked();

    QMenu* miTasks = nullptr;
    QAction* miUserSettings = nullptr;
    QAction* miProgramSettings = nullptr;
    QAction* miLockProgram = nullptr;
    QAction* miCascade = nullptr;
    QAction* miTaleVertica = nullptr;
    QAction* miTaleHorizont = nullptr;
    QAction* miMinimazeAll = nullptr;
    QAction* miCloseAll = nullptr;
    QAction* miAppHelp = nullptr;
    QAction* miAbout = nullptr;
    QAction* miCopySeniorityRecord = nullptr;
    QMenu* miPasteSeniorityRecord = nullptr;
    QAction* miClearAllObjects = nullptr;
    QAction* miClearSelectedObjects = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    // An object window's frame was maximized, minimized or restored.
    void ChildStateChanged(const QMdiSubWindow& sub, Qt::WindowStates before, Qt::WindowStates now);
    QAction* action(QMenu* menu, const char* name, const QString& caption);

    TMainDM& m_mainDM;
    QMdiArea* m_mdiArea;
    TStatusBar* m_statusBar;
    ITaskWindowFactory* m_factory = nullptr;
    const TAssociativeArray* m_currentUser = nullptr;
    TUnlockCheck m_unlockCheck;
    QElapsedTimer m_lastInput;
    int m_blockInterval = 0;
    bool m_locked = false;
    bool m_closingAfterWork = false;
    std::unique_ptr<os::BlockedCloseWatch> m_closeWatch;
};

} // namespace velmor
