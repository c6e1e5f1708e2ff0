#pragma once

// The object browser window: the objects below a task's root as a tree or
// as a list, the focused object's tabs, parameters and embedded grids, the
// custom buttons of its type and the menus and bars of the object commands.
// Every read and write goes through the window's own data module.
//
// The window's own file builds the controls, the modes, the navigation and
// the operations other windows call. The tabs and parameter grid
// (MDIChildTabs.cpp), the object commands (MDIChildCommands.cpp) and the
// reports menu and custom buttons (MDIChildReports.cpp) plug in through the
// hook functions below, each file with a state of its own.

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "ObjectWindow.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QEventLoop;
class QMenu;
class QMenuBar;
class QModelIndex;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTabBar;
class QTableWidget;
class QToolBar;
class QPixmap;
class QToolButton;
class QTreeView;
class QVBoxLayout;

namespace velmor {

class ObjectTreeModel;
class TObjectTreeNode;

// The list's band header: image 1 of the list images 2 pixels from its
// left and top edge while it shows a caption; a click goes one level up.
class TBandHeader : public QLabel
{
public:
    explicit TBandHeader(QWidget* parent = nullptr);
    std::function<void()> OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

// What step 6 of a focus change knows of the new node.
struct TFocusStepInfo
{
    const TObjectTreeNode* Node = nullptr; // none when nothing has the focus
    QVariant TotalHasChild;                // Null when absent
    QVariant TypeID;                       // Null when absent
    QString Tag;                           // empty when absent
};

class TMDIChildForm : public QWidget, public IObjectWindow, public IBusyIndicator
{
    Q_OBJECT

public:
    // The plain window: skin, hints, registered controls and the
    // simple-menu look; no data module, nothing loaded.
    explicit TMDIChildForm(QWidget* owner = nullptr);
    // The task's window: takes the module over by moving it out of
    // `module` (a module of another kind stays there), applies the
    // navigation setting and the mode and loads the top level. A window of
    // mode 2 is a normal window centred on the main window.
    TMDIChildForm(QWidget* owner, std::unique_ptr<ITaskDataModule>& module, const QString& caption, int mode);
    ~TMDIChildForm() override;

    // IObjectWindow
    QWidget* Form() override { return this; }
    ITaskDataModule* DataModule() const override;
    std::optional<QList<TTreeNodeInfo>> FocusedNodePath() const override;
    void RefreshBranch(const QVariant& objId) override;
    void RemoveObjectNode(const TAssociativeArray& record) override;
    void InsertObjectNode(const TAssociativeArray& parent, const TAssociativeArray& record) override;
    void UpdateFocusedSummary() override;
    // Focus change step 4; the same as a change of tab.
    void RefreshCurrentTab() override;
    void SetToolbarsVisible(bool visible) override;
    void SetBarButtonSize(int size) override;
    void SetTabsLook(int look) override;
    void ApplyMenuLook() override;

    // IBusyIndicator: the hourglass, the main window disabled, pending
    // events (not the user's) processed.
    void BeginBusy() override;
    void EndBusy() override;

    TChildDM* Module() const { return m_module.get(); }
    ObjectTreeModel& Tree() const { return *m_tree; }

    // ---- settings ----
    void SetMode(int mode);
    void ApplyNavigationMode();
    int Mode() const { return m_mode; }
    int NavigationMode() const { return m_navigationMode; }
    bool ToolbarsVisible() const { return m_toolbarsVisible; }
    int BarButtonSize() const { return m_barButtonSize; }
    int TabsLook() const { return m_tabsLook; }
    QString SummaryText() const { return m_summaryText; }
    // TYPE_ID (as text) to the tab index last shown for that type.
    TAssociativeArray TabIndexByType;

    // ---- navigation and refresh ----
    TObjectTreeNode* FocusedNode() const;
    // Moves the tree's focus (the focus change runs when it changes).
    void FocusNode(TObjectTreeNode* node);
    TObjectTreeNode* FindNode(const QVariant& objId) const;
    TAssociativeArray* FindNodeData(const QVariant& objId) const;
    // Searched forward from the start node (from the top when none); among
    // expanded nodes only when asked.
    TObjectTreeNode* FindNodeByLink(const QVariant& objId, const QVariant& linkId, TObjectTreeNode* start,
                                    bool expandedOnly) const;
    TObjectTreeNode* FindNodeByRecord(const TAssociativeArray& record, TObjectTreeNode* start,
                                      bool expandedOnly) const;
    static bool MatchNodeRecord(const TObjectTreeNode* node, const TAssociativeArray& searched);
    void GoToObject(const TAssociativeArray& record);
    void GoToObjectByLink(const QVariant& linkId);
    // Expands the nodes of the path's rows, last row first, each searched
    // among expanded nodes; a row not found is passed over.
    void ExpandPath(const TAssociativeArrayList& path);
    void ReloadTree();
    void RefreshParentBranch(bool refocus);
    void ReselectFocusedNode();
    // The new node (none when it was not placed or the parent's branch was
    // loaded instead).
    TObjectTreeNode* InsertObjectNodeOf(const TAssociativeArray* parent, const TAssociativeArray& record);
    QVariant GetFocusedParentID() const;
    QString GetFocusedParentCaption() const;
    // Captions from the topmost ancestor with a record down to the node
    // (the focused one when none), joined by " > ".
    QString GetNodePath(const TObjectTreeNode* node = nullptr) const;
    void SyncListView();
    void UpdateNodeSummary(const TObjectTreeNode* node);
    // Expands the node as the tree's expansion does (its branch read again).
    void ExpandNode(TObjectTreeNode* node);
    void CollapseNode(TObjectTreeNode* node);
    // Every level, each expansion loading its branch.
    void ExpandAll();
    // F5: the whole tree read again, its open branches open again and the
    // focused object focused again where they are still there (the first
    // node when nothing is focused).
    void ReloadTopLevel();
    // One level up and down in the list.
    void ListLevelUp();
    void ListLevelDown();

    // Mode 2: shown modally until closed; "< Назад" gives 2. Closing does
    // not free the window.
    int ShowModal();
    int ModalResult = 0;

    // Called with each step's name as the focus change runs it.
    std::function<void(const QString& step)> OnFocusStep;

    // ---- controls (object names as the window's design gives them) ----
    QMenuBar* ChildBarManager = nullptr; // the main menu
    QMenu* miAdd = nullptr;
    QMenu* miEdit = nullptr;
    QMenu* miReports = nullptr;
    QMenu* miService = nullptr;
    QAction* actStore = nullptr;
    QAction* actCopy = nullptr;
    QAction* actMove = nullptr;
    QAction* actLink = nullptr;
    QAction* actDelete = nullptr;
    QAction* actNewSearch = nullptr;  // miFind
    QAction* actShowSearch = nullptr; // miShowFiltr
    QAction* actDeleteGroup = nullptr; // miGroupDelete
    QAction* actNewFind = nullptr;
    QAction* actShowFind = nullptr;
    QAction* miHistory = nullptr;
    QAction* miExport = nullptr;
    QAction* miImport = nullptr;
    QAction* miExcelExport = nullptr;
    QAction* miPrint = nullptr;
    QAction* miRestoreDeletedObject = nullptr;
    QAction* miBranchSelect = nullptr;
    QAction* miBranchClear = nullptr;
    QAction* miBranchDelete = nullptr;
    QToolBar* ToolBar = nullptr;
    QToolBar* ServiceBar = nullptr;
    QToolBar* CustomToolBar = nullptr; // hidden and empty
    QToolButton* tlbAdd = nullptr;     // drop-down of the add menu
    QToolButton* tlbExport = nullptr;  // "Экспорт в Excel, XML"
    QMenu* EditTreePopupMenu = nullptr;
    QMenu* miObjectsList = nullptr;       // "Список" of the popup
    QMenu* editParamPopupMenu = nullptr;  // the parameter grid's, filled by the tabs' file

    QSplitter* cxSplitter1 = nullptr;
    QWidget* dxLayoutControl1 = nullptr; // left pane
    QWidget* lciObjectTree = nullptr;
    QWidget* lciObjectList = nullptr;
    QTreeView* trObjectList = nullptr;
    QLabel* trObjectListFooter = nullptr;
    QTableWidget* grObjectList = nullptr;
    TBandHeader* grObjectListBand = nullptr;
    QLabel* grObjectListFooter = nullptr;

    QWidget* RightLayoutControl = nullptr;
    QWidget* lciButtons = nullptr;   // hidden until the panel has buttons
    QWidget* ButtonsPanel = nullptr; // a grid layout of two columns
    QWidget* lciTABsTop = nullptr;
    QWidget* lciTABsLeft = nullptr;
    QTabBar* ObjectTabControl = nullptr;
    QScrollArea* ParamsContainer = nullptr;
    QWidget* ParamsContainerBody = nullptr; // the scrolled widget; a vertical layout
    QTableWidget* grObjectParams = nullptr; // lciObjectParams
    QWidget* BottomLayoutControl = nullptr;
    QPushButton* btnClose = nullptr;

    // The list's columns.
    enum { ListMarkColumn = 0, ListTextColumn = 1, ListNodeColumn = 2, ListWeightColumn = 3 };
    // The mark text ("[+]"/"[-]") of a list row's first cell; the node of
    // the hidden column.
    static constexpr int ListMarkRole = Qt::UserRole + 1;
    static constexpr int ListNodeRole = Qt::UserRole + 2;
    TObjectTreeNode* ListRowNode(int row) const;

signals:
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Tab and Shift+Tab go round the window's parts: the tree (or the list),
    // the custom buttons, the tabs, the parameters, the embedded grids,
    // "< Назад".
    bool focusNextPrevChild(bool next) override;

public:
    // The parts Tab goes round, in their order; only those shown.
    QList<QWidget*> TabParts() const;

private:
    // ---- hooks: the tabs and parameter grid (MDIChildTabs.cpp) ----
    void InitTabs();          // end of construction
    void BuildTabs();         // focus change step 4, then RefreshCurrentTab; tab look change
    void SelectTab(const QVariant& tabId);     // going to an object with TAB_ID
    void LocateInGrids(const QVariant& objId); // going to an object with TAB_ID
    struct TTabsState;
    struct TTabsStateDeleter
    {
        void operator()(TTabsState* state) const;
    };
    std::unique_ptr<TTabsState, TTabsStateDeleter> m_tabsState;
    void ShowTab(TObjectTreeNode* node, const QVariant& tabId);
    TAssociativeArray* FocusedParamRow() const; // through the index column
    void ShowParamRow(int tableRow, const TAssociativeArray& row);
    void ScrollToFocusedParam();
    void ParamFocusChanged();
    void ParamMenuPopup();
    void CopyParamValue();
    void PasteParamValue();
    void ShowParamInfo();
    void EditParamList();
    bool paramsGridEvent(QObject* watched, QEvent* event);

public:
    // ---- the parameter grid (MDIChildTabs.cpp) ----
    void FillParamsGrid();
    // The grid's height to its rows: it never scrolls, ParamsContainer does.
    void FitParamsGrid();
    int ParamsGridContentHeight() const;
    // The splitter at the tree's width as the user left it; the parameters
    // may borrow from it what they lack, down to what the tree's captions
    // in sight need, until the user moves the splitter.
    void SettleTreeWidth();
    int TreeCaptionsWidth() const;
    // Flag 1 forces the editor (of a file: no opening).
    void EditParam(int flag);
    void DropParamValue();
    // False when the store failed (the tab is read again).
    bool StoreParamValue(TAssociativeArray& row);
    // What follows a stored value: the row shown, the grid fitted, the weights.
    void afterParamStored(TAssociativeArray& row);
    // The refresh a stored value asks for; the grids pass write value false.
    void AfterParamSaved(TAssociativeArray& row, bool writeValue);

private:

    // ---- hooks: the object commands (MDIChildCommands.cpp) ----
    void InitCommands();                             // end of construction
    void BuildAddMenu();                             // focus change step 6
    void BuildObjectsListMenu();                     // focus change step 6
    void EnableCommands(const TFocusStepInfo& info); // focus change step 6
    void EnableStoredCommands();                     // activation: copy, move, link
    struct TCommandsState;
    struct TCommandsStateDeleter
    {
        void operator()(TCommandsState* state) const;
    };
    std::unique_ptr<TCommandsState, TCommandsStateDeleter> m_commandsState;

    // ---- hooks: reports menu and custom buttons (MDIChildReports.cpp) ----
    void InitReports();                                 // end of construction
    void BuildCustomButtons(const QVariant& typeId);    // focus change step 2; bar button size
    void BuildReportsMenu(const TObjectTreeNode* node); // focus change step 5
    void EnableCustomButtons();                         // focus change step 6
    void RefreshWeights();                              // modes 1 and 2
    void ReportItemClick(const TAssociativeArray& report, const QString& caption);
    void AddCustomButton(const TAssociativeArray& row, const QPixmap& bitmap);
    void FitButtonCaptions(); // captions or hints by the panel's width
    void CustomButtonClick(const TAssociativeArray* row);

public:
    // The custom buttons in order.
    QList<QToolButton*> CustomButtons() const;

private:
    struct TReportsState;
    struct TReportsStateDeleter
    {
        void operator()(TReportsState* state) const;
    };
    std::unique_ptr<TReportsState, TReportsStateDeleter> m_reportsState;

    // ---- the window's own ----
    void buildControls();
    void buildMenus();
    // A menu of the bar that may be left empty is on only with an item to
    // show: the bar takes an empty menu's popup for shown and never drops
    // that menu down again.
    static void EnableByItems(QMenu* menu);
    void initialize(); // construction steps 1 to 4
    void construct(std::unique_ptr<ITaskDataModule>& module, const QString& caption, int mode);
    // Everything but the widgets: unregistered, hooks' states, views, model, module.
    void teardown();
    void focusChanged(TObjectTreeNode* previous, TObjectTreeNode* node);
    void goToObject(const TAssociativeArray& record, bool byLink);
    void focusStep(const QString& step);
    void viewExpanded(const QModelIndex& index);
    void viewCollapsed(const QModelIndex& index);
    void modelExpandedChanged(const QModelIndex& index, bool expanded);
    void viewCurrentChanged(const QModelIndex& current);
    void listCurrentChanged(int row);
    void treeKey(QKeyEvent* event, bool& handled);
    void listKey(QKeyEvent* event, bool& handled);
    void updateFooters();
    void showCriteriaColumns(bool shown);
    void loadBranch(TObjectTreeNode* node);
    // The node's branch read again (the top level for the root), its open
    // branches open again and the focused object found again below it.
    void refreshNode(TObjectTreeNode* node);
    bool anyNode(const std::function<bool(TObjectTreeNode*)>& visit, TObjectTreeNode* start = nullptr,
                 bool expandedOnly = false) const;

    std::unique_ptr<TChildDM> m_module;
    ObjectTreeModel* m_tree = nullptr;
    int m_mode = 0;
    int m_navigationMode = -1;
    bool m_toolbarsVisible = true;
    int m_barButtonSize = 1;
    int m_tabsLook = 0;
    QString m_summaryText;
    bool m_expanding = false;      // a node expands
    bool m_fittingParams = false;  // the parameter grid is fitted
    bool m_resizingTabs = false;   // the tab control is resized
    bool m_syncingViews = false;   // the views follow the model
    int m_busyDepth = 0;
    QPointer<QWidget> m_busyFocus; // where the keys went before a busy spell
    QEventLoop* m_modalLoop = nullptr;
};

// The data module and window of a task, as the main window opens them.
class TTaskWindowFactory : public ITaskWindowFactory
{
public:
    std::unique_ptr<ITaskDataModule> CreateDataModule(QWidget* owner, const TAssociativeArray& currentUser,
                                                      const TAssociativeArray& task, const QVariant& rootId) override;
    IObjectWindow* CreateWindow(QWidget* owner, std::unique_ptr<ITaskDataModule>& module, const QString& caption,
                                int mode) override;
};

// Where a new node goes among the children's records: before the first one
// that sorts after it by TYPE_ORDER, SORT_ORDER, CAPTION, OBJ_ID; records
// that are none are passed over; the count when none sorts after it.
int SortedInsertPosition(const QList<const TAssociativeArray*>& children, const TAssociativeArray& record);

} // namespace velmor
