/*
 * Implements a window that shows the objects of one task as a tree or a list, with tabs,
 * parameters, menus and a summary beside them. The tree model holds the one focused node: clicks,
 * keys and searches go through FocusNode, and the model's signal runs focusChanged, which rebuilds
 * the rest in a set order. The data module reads branches when they are opened and owns the
 * records the nodes point to. Because reading a branch replaces its nodes, refreshes remember
 * objects by id and link, not by pointer. The flag m_syncingViews keeps changes made by the window
 * itself from being taken for the user's.
 */
#include "ChildMDIUnit.h"

#include "halvex/browser/datamodule/ChildDMInternal.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/mainwindow/MainUnit.h"
#include "ObjectTreeModel.h"
#include "ObjectsInGridWidget.h"
#include "RowTabBar.h"
#include "halvex/browser/mainwindow/StatusBarPanels.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/base/ColumnFit.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCollator>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSplitter>
#include <QTabBar>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace velmor {

using childdm::kObjId;
using childdm::kTypeId;
using childdm::same;

namespace {

const QString kLinkId = QStringLiteral("LINK_ID");
const QString kCaption = QStringLiteral("CAPTION");
const QString kTypeCaption = QStringLiteral("TYPE_CAPTION");
// Joins the captions in GetNodePath and is handed to the status bar together with the finished
// path, so the two must go on using the same text.
const QString kNodePathSeparator = QStringLiteral(" > ");

// A missing record and a missing column both give null, so callers can read optional columns
// without testing for them first.
QVariant valueOrNull(const TAssociativeArray* record, const QString& key)
{
    return record && record->HasKey(key) ? record->GetValue(key) : VarNull();
}

QString nullText(const QVariant& v)
{
    return VarIsNullOrEmpty(v) ? QString() : VarKeyText(v);
}

// A one-line footer that never widens its pane: the text is elided to the
// width the pane has (the whole of it in the tooltip), so a long summary
// leaves the splitter where the user put it.
class ElidedFooter final : public QLabel
{
public:
    using QLabel::QLabel;

    // The zero width in both hints leaves the footer's width to the layout; only the height still
    // comes from the label.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return {0, QLabel::sizeHint().height()}; }

protected:
    // QLabel's own painting is not called, as it would draw the whole text under the shortened
    // one.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect r = contentsRect();
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(r, int(alignment()), fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
    }
};

// The mark tells of children that have not been read yet and the count of those already loaded.
// Either is enough, so a node can be opened before its branch is in the tree.
bool hasChildren(const TObjectTreeNode* node)
{
    return node && (node->HasChildrenMark || node->ChildCount() > 0);
}

// The sort key of a tree row; a value that does not compare as a number
// compares as text, in Russian alphabetical order ("Ё" with "Е") as a branch
// read from the database is ordered.
int compareValues(const QVariant& a, const QVariant& b)
{
    // Empty values are equal to each other and come before everything else, so records without a
    // sort order stand first.
    const bool an = VarIsNullOrEmpty(a), bn = VarIsNullOrEmpty(b);
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    // Numbers are compared as such only when both sides are numbers. With text on one side both go
    // to the collator, where "10" comes before "9".
    if (VarIsNumber(a) && VarIsNumber(b)) {
        const double x = VarToDouble(a), y = VarToDouble(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Built on the first use and kept, since a sort calls this function many times.
    static const QCollator collator = [] {
        QCollator c{QLocale(QLocale::Russian, QLocale::Russia)};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(VarKeyText(a), VarKeyText(b));
}

// The first column that differs decides, and the later ones only break ties; a column missing in
// both records counts as equal. OBJ_ID at the end gives objects with the same caption a fixed
// order.
int compareRecords(const TAssociativeArray& a, const TAssociativeArray& b)
{
    for (const char* key : {"TYPE_ORDER", "SORT_ORDER", "CAPTION", "OBJ_ID"}) {
        const QString k = QString::fromLatin1(key);
        if (const int c = compareValues(valueOrNull(&a, k), valueOrNull(&b, k)))
            return c;
    }
    return 0;
}

// A widget named as the window's design names it.
template<class W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A plain named widget with a vertical layout without margins or spacing.
QWidget* column(QWidget* parent, const char* name, QVBoxLayout** layout)
{
    auto* w = named(new QWidget(parent), name);
    *layout = new QVBoxLayout(w);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(0);
    return w;
}

QMdiSubWindow* subWindowOf(const QWidget* w)
{
    return qobject_cast<QMdiSubWindow*>(w->parentWidget());
}

} // namespace

// Finds the first child that sorts after the record. With captions А and В, a new Б gets position
// 1; a record equal to existing ones goes behind them, and one that sorts last gets the child
// count. Children without a record are passed over, but still count as positions.
int SortedInsertPosition(const QList<const TAssociativeArray*>& children, const TAssociativeArray& record)
{
    for (int i = 0; i < children.size(); ++i)
        if (children[i] && compareRecords(*children[i], record) > 0)
            return i;
    return int(children.size());
}

// ---- the band header ----

TBandHeader::TBandHeader(QWidget* parent) : QLabel(parent)
{
    setMinimumHeight(20);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void TBandHeader::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    // The band is empty when the shown level has no parent object, and then there is nothing to go
    // up to and no icon. The text set by SyncListView starts with spaces, which leave room for the
    // icon drawn over it.
    if (text().isEmpty() || !MainDM)
        return;
    QPainter p(this);
    const QSize size = MainDM->ObjListImageList.Size().isValid() ? MainDM->ObjListImageList.Size() : QSize(16, 16);
    p.drawPixmap(2, 2, MainDM->ObjListImageList.Icon(1).pixmap(size));
}

void TBandHeader::mousePressEvent(QMouseEvent* event)
{
    QLabel::mousePressEvent(event);
    if (OnClick)
        OnClick();
}

// ---- construction ----

TMDIChildForm::TMDIChildForm(QWidget* owner) : QWidget(owner)
{
    // Builds the controls without a data module. Many methods below return early while m_module is
    // null.
    initialize();
}

TMDIChildForm::TMDIChildForm(QWidget* owner, std::unique_ptr<ITaskDataModule>& module, const QString& caption,
                             int mode)
    : QWidget(owner)
{
    // A constructor that throws does not get its destructor run, so the registrations with the
    // main window and the settings form, and a module already taken over, have to be undone here
    // before the exception goes on.
    try {
        construct(module, caption, mode);
    } catch (...) {
        teardown();
        throw;
    }
}

void TMDIChildForm::construct(std::unique_ptr<ITaskDataModule>& module, const QString& caption, int mode)
{
    initialize();
    // A value that no setting is expected to have makes ApplyNavigationMode go past its "nothing
    // changed" test and really show one of the two views.
    m_navigationMode = -1;
    ApplyNavigationMode();
    SetMode(mode);
    // The kind is checked before the pointer is released. If the cast fails, the caller still owns
    // the module and the exception loses nothing; after the release the caller's pointer is empty
    // and the window is the owner.
    auto* dm = dynamic_cast<TChildDM*>(module.get());
    if (!dm)
        throw os::Exception(QStringLiteral("Окну объектов передан модуль данных другого рода."));
    module.release();
    m_module.reset(dm);
    // The module keeps this pointer to show when it is busy, so teardown clears it before the
    // module is destroyed.
    m_module->BusyIndicator = this;
    m_module->SetOwnerForm(this);
    setWindowTitle(caption);

    m_module->LoadRoots(*m_tree, m_mode);
    TObjectTreeNode* root = m_tree->Root();
    // The type of the first top-level object decides whether this is a criteria tree, whatever
    // mode was asked for.
    if (root->ChildCount() > 0 && root->Child(0)->Record) {
        const QString tag = m_module->GetTypeTag(root->Child(0)->Record->GetValue(kTypeId));
        if (tag == QLatin1String("BUILD_KR_STUCTURE") || tag == QLatin1String("BUILD_AUCTION")) {
            // A criteria mode's load expanded every level already.
            const bool loadedExpanded = m_mode != 0;
            SetMode(1);
            if (!loadedExpanded) {
                m_module->LoadWeights(m_module->RootID, 0);
                // The top-level nodes were read in mode 0, before SetMode(1), so their weight
                // texts are filled in by hand here. The levels below are read by ExpandAll, when
                // the mode is already 1.
                for (int i = 0; i < root->ChildCount(); ++i)
                    if (TObjectTreeNode* n = root->Child(i); n->Record) {
                        n->Text2 = m_module->WeightText(*n->Record);
                        m_tree->NodeChanged(n);
                    }
                ExpandAll();
            }
        }
    }
    // Focusing the first node runs the whole focusChanged chain, so it waits until the mode and
    // the weights are settled. A focus that is already there is kept.
    if (!FocusedNode() && root->ChildCount() > 0)
        FocusNode(root->Child(0));

    // Looks at the argument and not at m_mode, which the criteria branch above may have set to 1.
    // The window flag comes first because changing flags can affect a window's place; the move
    // then centres the window over the main one, taking 505 and 318 pixels off the centre for a
    // size of 1011 by 637.
    if (mode == 2) {
        setWindowFlags(Qt::Window);
        resize(1011, 637);
        if (MainMDIForm) {
            const QRect main = MainMDIForm->frameGeometry();
            move(main.center() - QPoint(width() / 2, height() / 2));
        }
    }
    updateFooters();
}

void TMDIChildForm::initialize()
{
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    resize(1011, 637);
    m_tree = new ObjectTreeModel(this);
    // The window hears of the model's changes before the views do, so that a
    // view moving its current row while rows go is not taken for the user's.
    connect(m_tree, &ObjectTreeModel::FocusedNodeChanged, this, &TMDIChildForm::focusChanged);
    connect(m_tree, &ObjectTreeModel::ExpandedChanged, this, &TMDIChildForm::modelExpandedChanged);
    connect(m_tree, &ObjectTreeModel::FullExpandRequested, this, &TMDIChildForm::ExpandAll);
    // While rows come and go the views move their current row by themselves, and those signals
    // must not change the focus. Afterwards the tree view is set to the node the model holds as
    // focused, again under the flag, since the view may have wandered off to a neighbour.
    auto changing = [this] { m_syncingViews = true; };
    auto changed = [this] {
        m_syncingViews = false;
        if (TObjectTreeNode* n = m_tree->FocusedNode(); n && trObjectList) {
            m_syncingViews = true;
            trObjectList->setCurrentIndex(m_tree->IndexOf(n));
            m_syncingViews = false;
        }
        // The footers count the focused node's children as they now stand
        // (a pupil moved out of the class and back).
        if (trObjectListFooter)
            UpdateNodeSummary(FocusedNode());
    };
    connect(m_tree, &QAbstractItemModel::rowsAboutToBeRemoved, this, changing);
    connect(m_tree, &QAbstractItemModel::rowsAboutToBeInserted, this, changing);
    connect(m_tree, &QAbstractItemModel::modelAboutToBeReset, this, changing);
    connect(m_tree, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(m_tree, &QAbstractItemModel::rowsInserted, this, changed);
    connect(m_tree, &QAbstractItemModel::modelReset, this, changed);

    buildControls();
    buildMenus();

    // Plain construction: skin and hints, the registered controls, the
    // simple-menu look.
    if (UserSettingsForm) {
        UserSettingsForm->ApplySkin(this);
        UserSettingsForm->ApplyCellHints(this);
        // The settings form keeps these four controls to pass on font changes. Teardown
        // unregisters the same four, so a control added here has to be added there too.
        for (QWidget* w : {static_cast<QWidget*>(trObjectList), static_cast<QWidget*>(grObjectParams),
                           static_cast<QWidget*>(ObjectTabControl), static_cast<QWidget*>(grObjectList)})
            UserSettingsForm->RegisterControl(w);
    }
    ApplyMenuLook();
    // An MDI child is not a window of its own, so its activation is learnt from the area;
    // changeEvent does the same work for a separate window. The window serves as the connection's
    // context, and teardown also cuts the link explicitly.
    if (MainMDIForm)
        connect(MainMDIForm->MdiArea(), &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
            if (sub && sub->widget() == this) {
                EnableStoredCommands();
                UpdateNodeSummary(FocusedNode());
            }
        });

    // These set up the state used by the tabs, the commands and the reports, and come last because
    // the controls and actions they deal with must exist. Teardown drops the three in the reverse
    // order.
    InitTabs();
    InitCommands();
    InitReports();
}

// Builds the fixed layout: the bars on top, a splitter with the tree or list on the left and the
// parameters on the right, and a bottom row with the back button. Parts that depend on a mode, a
// type or a setting start hidden, and other methods show them later.
void TMDIChildForm::buildControls()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    QVBoxLayout* box = nullptr;

    ChildBarManager = named(new QMenuBar(this), "ChildBarManager");
    QFont bold(QStringLiteral("Tahoma"), 8);
    bold.setBold(true);
    ChildBarManager->setFont(bold);
    outer->setMenuBar(ChildBarManager);

    auto* bars = new QHBoxLayout;
    bars->setContentsMargins(0, 0, 0, 0);
    ToolBar = named(new QToolBar(QStringLiteral("Tool Bar"), this), "ToolBar");
    ServiceBar = named(new QToolBar(QStringLiteral("ServiceBar"), this), "ServiceBar");
    CustomToolBar = named(new QToolBar(QStringLiteral("CustomToolBar"), this), "CustomBarManager");
    CustomToolBar->hide();
    for (QToolBar* b : {ToolBar, ServiceBar, CustomToolBar}) {
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setIconSize(QSize(32, 32));
        bars->addWidget(b);
    }
    bars->addStretch(1);
    outer->addLayout(bars);

    cxSplitter1 = named(new QSplitter(Qt::Horizontal, this), "cxSplitter1");
    outer->addWidget(cxSplitter1, 1);

    // Left pane: the tree and the list, one of them shown.
    QVBoxLayout* left = nullptr;
    dxLayoutControl1 = column(cxSplitter1, "dxLayoutControl1", &left);
    QVBoxLayout* treeBox = nullptr;
    lciObjectTree = column(dxLayoutControl1, "lciObjectTree", &treeBox);
    trObjectList = named(new QTreeView(lciObjectTree), "trObjectList");
    trObjectList->setHeaderHidden(true);
    trObjectList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    trObjectList->setSelectionMode(QAbstractItemView::SingleSelection);
    trObjectList->setUniformRowHeights(true);
    trObjectList->setMinimumWidth(100);
    trObjectList->setContextMenuPolicy(Qt::CustomContextMenu);
    trObjectList->setModel(m_tree);
    trObjectList->header()->setStretchLastSection(false);
    // The caption column takes the width that is left, and the weight column has a fixed 80 pixels
    // and stays hidden until showCriteriaColumns shows it.
    trObjectList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    trObjectList->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    trObjectList->header()->resizeSection(1, 80);
    trObjectList->setColumnHidden(1, true);
    // The filter lets treeKey see Enter, Delete and F5 before the view handles them in its own
    // way.
    trObjectList->installEventFilter(this);
    // A caption the tree's width cuts shows whole in its hint.
    HintCutCells(*trObjectList);
    treeBox->addWidget(trObjectList, 1);
    trObjectListFooter = named(new ElidedFooter(lciObjectTree), "trObjectListFooter");
    treeBox->addWidget(trObjectListFooter);
    left->addWidget(lciObjectTree, 1);

    connect(trObjectList, &QTreeView::expanded, this, &TMDIChildForm::viewExpanded);
    connect(trObjectList, &QTreeView::collapsed, this, &TMDIChildForm::viewCollapsed);
    // setModel creates a new selection model, so this connection has to be made after the model is
    // set.
    connect(trObjectList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { viewCurrentChanged(current); });

    QVBoxLayout* listBox = nullptr;
    lciObjectList = column(dxLayoutControl1, "lciObjectList", &listBox);
    grObjectListBand = named(new TBandHeader(lciObjectList), "grObjectListBandedTableView1");
    grObjectListBand->OnClick = [this] { ListLevelUp(); };
    listBox->addWidget(grObjectListBand);
    // The four columns are the mark, the caption, a hidden one that holds the node's pointer for
    // ListRowNode, and the weight. The table has no model of its own data: SyncListView fills it
    // from the tree.
    grObjectList = named(new QTableWidget(0, 4, lciObjectList), "grObjectList");
    grObjectList->horizontalHeader()->hide();
    grObjectList->verticalHeader()->hide();
    grObjectList->setShowGrid(false);
    grObjectList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves for the window's next part.
    grObjectList->setTabKeyNavigation(false);
    grObjectList->setSelectionBehavior(QAbstractItemView::SelectRows);
    grObjectList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grObjectList->setContextMenuPolicy(Qt::CustomContextMenu);
    grObjectList->horizontalHeader()->setSectionResizeMode(ListMarkColumn, QHeaderView::Fixed);
    grObjectList->horizontalHeader()->resizeSection(ListMarkColumn, 32);
    grObjectList->horizontalHeader()->setSectionResizeMode(ListTextColumn, QHeaderView::Stretch);
    grObjectList->horizontalHeader()->setSectionResizeMode(ListWeightColumn, QHeaderView::Fixed);
    grObjectList->horizontalHeader()->resizeSection(ListWeightColumn, 80);
    grObjectList->setColumnHidden(ListNodeColumn, true);
    grObjectList->setColumnHidden(ListWeightColumn, true);
    grObjectList->installEventFilter(this);
    listBox->addWidget(grObjectList, 1);
    grObjectListFooter = named(new ElidedFooter(lciObjectList), "grObjectListFooter");
    listBox->addWidget(grObjectListFooter);
    left->addWidget(lciObjectList, 1);
    lciObjectList->hide();

    connect(grObjectList, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int previousRow, int) {
                // A move between cells of one row stays on the same object, so only a change of
                // row may move the focus.
                if (row != previousRow)
                    listCurrentChanged(row);
            });
    connect(grObjectList, &QTableWidget::cellDoubleClicked, this, [this](int, int) { ListLevelDown(); });

    // Right pane: buttons, tabs, parameters and grids.
    QVBoxLayout* right = nullptr;
    RightLayoutControl = column(cxSplitter1, "RightLayoutControl", &right);
    lciButtons = column(RightLayoutControl, "lciButtons", &box);
    ButtonsPanel = named(new QWidget(lciButtons), "ButtonsPanel");
    auto* buttonsGrid = new QGridLayout(ButtonsPanel);
    buttonsGrid->setContentsMargins(0, 0, 0, 0);
    buttonsGrid->setSpacing(0);
    ButtonsPanel->setFixedHeight(40);
    box->addWidget(ButtonsPanel);
    lciButtons->hide();
    right->addWidget(lciButtons);

    lciTABsTop = column(RightLayoutControl, "lciTABsTop", &box);
    ObjectTabControl = named(new TRowTabBar(lciTABsTop), "ObjectTabControl");
    box->addWidget(ObjectTabControl);
    lciTABsTop->hide();
    right->addWidget(lciTABsTop);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    lciTABsLeft = column(RightLayoutControl, "lciTABsLeft", &box);
    lciTABsLeft->hide();
    body->addWidget(lciTABsLeft);
    ParamsContainer = named(new QScrollArea(RightLayoutControl), "ParamsContainer");
    ParamsContainer->setWidgetResizable(true);
    QVBoxLayout* paramsBox = nullptr;
    // Created without a parent, because setWidget below makes the scroll area its owner.
    ParamsContainerBody = column(nullptr, "ParamsContainerBody", &paramsBox);
    grObjectParams = named(new QTableWidget(0, 4, ParamsContainerBody), "grObjectParams");
    grObjectParams->setHorizontalHeaderLabels(
        {QStringLiteral("Название параметра"), QStringLiteral("Значение"), QStringLiteral("Размерность"), QString()});
    grObjectParams->horizontalHeader()->hide();
    grObjectParams->horizontalHeader()->resizeSection(0, 158);
    grObjectParams->horizontalHeader()->resizeSection(1, 154);
    grObjectParams->setColumnHidden(2, true);
    grObjectParams->setColumnHidden(3, true);
    grObjectParams->setTabKeyNavigation(false);
    grObjectParams->hide();
    paramsBox->addWidget(grObjectParams);
    paramsBox->addStretch(1);
    ParamsContainer->setWidget(ParamsContainerBody);
    body->addWidget(ParamsContainer, 1);
    right->addLayout(body, 1);

    // Both panes were created as children of the splitter; adding them again in turn fixes their
    // order, with the tree on the left.
    cxSplitter1->addWidget(dxLayoutControl1);
    cxSplitter1->addWidget(RightLayoutControl);
    // The two widths add up to 1011, the window's starting width.
    cxSplitter1->setSizes({393, 618});
    // The tree keeps its width; a wider window widens the parameters.
    cxSplitter1->setStretchFactor(0, 0);
    cxSplitter1->setStretchFactor(1, 1);

    BottomLayoutControl = named(new QWidget(this), "BottomLayoutControl");
    auto* bottom = new QHBoxLayout(BottomLayoutControl);
    btnClose = named(new QPushButton(QStringLiteral("< Назад"), BottomLayoutControl), "btnClose");
    bottom->addWidget(btnClose);
    bottom->addStretch(1);
    BottomLayoutControl->hide();
    outer->addWidget(BottomLayoutControl);
    // The result is set before close(), since closing ends the loop in ShowModal, which then
    // returns this value. Closing by the window's frame leaves it at 0.
    connect(btnClose, &QPushButton::clicked, this, [this] {
        ModalResult = 2;
        close();
    });
}

// Makes one QAction per command and puts that same object into the menu bar, the toolbars and the
// context menu, so enabling, hiding or retitling it once shows in all of them.
void TMDIChildForm::buildMenus()
{
    auto makeAction = [this](const char* name, const QString& caption) {
        return named(new QAction(caption, this), name);
    };
    actStore = makeAction("actStore", QStringLiteral("Запомнить"));
    actCopy = makeAction("actCopy", QStringLiteral("Копировать"));
    actMove = makeAction("actMove", QStringLiteral("Переместить"));
    actLink = makeAction("actLink", QStringLiteral("Связать"));
    actDelete = makeAction("actDelete", QStringLiteral("Удалить"));
    actNewSearch = makeAction("actNewSearch", QStringLiteral("Новый список"));
    actShowSearch = makeAction("actShowSearch", QStringLiteral("Вернуться к списку"));
    actShowSearch->setEnabled(false);
    actDeleteGroup = makeAction("actDeleteGroup", QStringLiteral("Групповое удаление"));
    actDeleteGroup->setVisible(false);
    actNewFind = makeAction("actNewFind", QStringLiteral("Поиск по объекту"));
    actShowFind = makeAction("actShowFind", QStringLiteral("Вернуться к поиску"));
    actShowFind->setEnabled(false);

    auto makeMenu = [this](const char* name, const QString& caption) {
        QMenu* m = ChildBarManager->addMenu(caption);
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        return m;
    };
    miAdd = makeMenu("miAdd", QStringLiteral("Добавить"));
    miEdit = makeMenu("miEdit", QStringLiteral("Редактировать"));
    miEdit->addActions({actStore, actCopy, actMove, actLink});
    miEdit->addSeparator();
    miEdit->addAction(actDelete);
    miReports = makeMenu("miReports", QStringLiteral("Отчеты"));
    // Both menus are still empty, so this turns them off; whoever fills them has to call
    // EnableByItems again.
    EnableByItems(miAdd);
    EnableByItems(miReports);
    miService = makeMenu("miService", QStringLiteral("Сервис"));
    miService->addAction(actNewSearch);
    miService->addAction(actShowSearch);
    auto serviceItem = [&](const char* name, const QString& caption, bool visible) {
        QAction* a = makeAction(name, caption);
        a->setVisible(visible);
        miService->addAction(a);
        return a;
    };
    miHistory = serviceItem("miHistory", QStringLiteral("История"), false);
    miHistory->setShortcut(QKeySequence(QStringLiteral("Ctrl+H")));
    miExport = serviceItem("miExport", QStringLiteral("Экспорт"), false);
    miImport = serviceItem("miImport", QStringLiteral("Импорт объектов из файла"), true);
    miExcelExport = serviceItem("miExcelExport", QStringLiteral("Экспорт всех объектов"), true);
    miPrint = serviceItem("miPrint", QStringLiteral("Экспорт выделенного объекта"), true);
    miPrint->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
    miRestoreDeletedObject =
        serviceItem("miRestoreDeletedObject", QStringLiteral("Восстановить удаленный объект"), false);
    miBranchSelect = serviceItem("miBranchSelect", QStringLiteral("Выделить ветвь"), false);
    miBranchClear = serviceItem("miBranchClear", QStringLiteral("Очистить ветвь"), false);
    miBranchDelete = serviceItem("miBranchDelete", QStringLiteral("Удалить ветвь"), false);
    miService->addAction(actDeleteGroup);
    miService->addAction(actNewFind);
    miService->addAction(actShowFind);

    tlbAdd = named(new QToolButton(this), "tlbAdd");
    tlbAdd->setText(QStringLiteral("Добавить"));
    tlbAdd->setPopupMode(QToolButton::InstantPopup);
    // This button gets a menu of its own, apart from miAdd, while the context menu below reuses
    // miAdd itself. Filling miAdd therefore does not fill the button's menu.
    tlbAdd->setMenu(new QMenu(tlbAdd));
    ToolBar->addWidget(tlbAdd);
    ToolBar->addActions({actStore, actCopy, actMove, actLink, actDelete});

    ServiceBar->addAction(actNewSearch);
    ServiceBar->addAction(actShowSearch);
    tlbExport = named(new QToolButton(this), "tlbExport");
    tlbExport->setText(QStringLiteral("Экспорт в Excel, XML"));
    tlbExport->setToolTip(tlbExport->text());
    tlbExport->setPopupMode(QToolButton::InstantPopup);
    // Holds the two export actions of the service menu, not copies, so both places follow the same
    // state.
    auto* exportMenu = new QMenu(tlbExport);
    exportMenu->addAction(miExcelExport);
    exportMenu->addAction(miPrint);
    tlbExport->setMenu(exportMenu);
    ServiceBar->addWidget(tlbExport);

    EditTreePopupMenu = named(new QMenu(this), "EditTreePopupMenu");
    EditTreePopupMenu->addMenu(miAdd);
    EditTreePopupMenu->addActions({actStore, actCopy, actMove, actLink, actDelete});
    miObjectsList = EditTreePopupMenu->addMenu(QStringLiteral("Список"));
    miObjectsList->setObjectName(QStringLiteral("miObjectsList"));
    editParamPopupMenu = named(new QMenu(this), "editParamPopupMenu");

    // For a scrolling view the reported position is relative to the viewport and not to the
    // widget, so it is the viewport that maps it to the screen.
    connect(trObjectList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (trObjectList->contextMenuPolicy() == Qt::CustomContextMenu)
            EditTreePopupMenu->popup(trObjectList->viewport()->mapToGlobal(at));
    });
    connect(grObjectList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (grObjectList->contextMenuPolicy() == Qt::CustomContextMenu)
            EditTreePopupMenu->popup(grObjectList->viewport()->mapToGlobal(at));
    });

    // Icons of the large set, as the window starts with large buttons.
    m_barButtonSize = -1;
    // The size was set to -1 just above so that this call is not turned away as unchanged and
    // really loads the icons.
    SetBarButtonSize(1);
}

// A menu counts as filled when it has at least one visible item that is not a separator. Hidden
// items and separators alone leave it off, so this must be called again after items are added,
// removed, shown or hidden.
void TMDIChildForm::EnableByItems(QMenu* menu)
{
    const QList<QAction*> items = menu->actions();
    // The menu itself is turned off (its title follows): enabling the
    // window again after a busy spell leaves it off.
    menu->setEnabled(
        std::any_of(items.begin(), items.end(), [](const QAction* a) { return a->isVisible() && !a->isSeparator(); }));
}

// The simple look wins over the toolbar setting: the bars show only when m_toolbarsVisible is set
// and the look is not simple. The setting itself is kept, so leaving the simple look brings the
// bars back. Both context menus, and the menus for adding and editing, go away with the simple
// look, and group deletion appears in their place.
void TMDIChildForm::ApplyMenuLook()
{
    const bool simple = UserSettingsForm && UserSettingsForm->SimpleMenu;
    miReports->setTitle(simple ? QStringLiteral("Отчёты, Списки, Контроль") : QStringLiteral("Отчеты"));
    ToolBar->setVisible(m_toolbarsVisible && !simple);
    ServiceBar->setVisible(m_toolbarsVisible && !simple);
    for (QAction* a : {miAdd->menuAction(), miEdit->menuAction()})
        a->setVisible(!simple);
    const Qt::ContextMenuPolicy menus = simple ? Qt::NoContextMenu : Qt::CustomContextMenu;
    trObjectList->setContextMenuPolicy(menus);
    grObjectList->setContextMenuPolicy(menus);
    actDeleteGroup->setVisible(simple);
}

TMDIChildForm::~TMDIChildForm()
{
    teardown();
}

void TMDIChildForm::teardown()
{
    // The tree pointer is cleared further down, so a null here means the work was already done and
    // a second call returns at once.
    if (!m_tree)
        return;
    if (MainMDIForm) {
        MainMDIForm->UnregisterChild(this);
        MainMDIForm->MdiArea()->disconnect(this);
    }
    if (UserSettingsForm)
        for (QWidget* w : {static_cast<QWidget*>(trObjectList), static_cast<QWidget*>(grObjectParams),
                           static_cast<QWidget*>(ObjectTabControl), static_cast<QWidget*>(grObjectList)})
            UserSettingsForm->UnregisterControl(w);
    // The three states go while the views, the tree and the module still exist, in the reverse
    // order of their setup.
    m_reportsState.reset();
    m_commandsState.reset();
    m_tabsState.reset();
    // The views and the model go before the module whose records the nodes
    // carry; nothing of the window hears of it any more.
    m_tree->disconnect(this);
    if (trObjectList)
        trObjectList->selectionModel()->disconnect(this);
    if (grObjectList)
        grObjectList->disconnect(this);
    delete trObjectList;
    trObjectList = nullptr;
    delete m_tree;
    m_tree = nullptr;
    if (m_module) {
        // With the pointer cleared, the module cannot call BeginBusy or EndBusy on a
        // half-dismantled window while it is being destroyed.
        m_module->BusyIndicator = nullptr;
        m_module.reset();
    }
    // A window can go while a read is still counted as running. BeginBusy set the wait cursor and
    // disabled the main window once, at the outermost level, so one undo is right however deep the
    // count is.
    if (m_busyDepth > 0) {
        QApplication::restoreOverrideCursor();
        if (MainMDIForm)
            MainMDIForm->setEnabled(true);
    }
}

ITaskDataModule* TMDIChildForm::DataModule() const
{
    return m_module.get();
}

// ---- settings ----

void TMDIChildForm::SetMode(int mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    // Mode 0 hides the row with the back button and mode 2 shows it; another mode leaves it as it
    // is. A change from 2 to 1, as made in construct for a criteria tree, thus keeps the button.
    if (mode == 0)
        BottomLayoutControl->hide();
    else if (mode == 2)
        BottomLayoutControl->show();
    showCriteriaColumns(mode != 0);
    SyncListView();
}

void TMDIChildForm::showCriteriaColumns(bool shown)
{
    trObjectList->setColumnHidden(1, !shown);
    if (shown)
        trObjectList->header()->resizeSection(1, 80);
    grObjectList->setColumnHidden(ListWeightColumn, !shown);
    if (shown)
        grObjectList->horizontalHeader()->resizeSection(ListWeightColumn, 80);
}

// Switches between the tree and the list by the user's setting: 1 means the list, and other values
// mean the tree. It may be called repeatedly and does nothing while the setting is unchanged.
void TMDIChildForm::ApplyNavigationMode()
{
    const int mode = UserSettingsForm ? UserSettingsForm->GetNavigationMode() : 0;
    if (mode == m_navigationMode)
        return;
    m_navigationMode = mode;
    // The tree keeps the loaded nodes in both modes; the list mirrors them.
    if (mode == 1) {
        lciObjectTree->hide();
        // The hidden view gives up its focus policy, which also keeps TabParts from offering it.
        // The focus moves at once only when the window is visible; before that, showEvent chooses
        // the view.
        trObjectList->setFocusPolicy(Qt::NoFocus);
        lciObjectList->show();
        if (isVisible())
            grObjectList->setFocus();
    } else {
        lciObjectList->hide();
        trObjectList->setFocusPolicy(Qt::StrongFocus);
        lciObjectTree->show();
        if (isVisible())
            trObjectList->setFocus();
    }
}

void TMDIChildForm::SetToolbarsVisible(bool visible)
{
    if (visible == m_toolbarsVisible)
        return;
    // The wish is stored even when the simple look hides the bars, because ApplyMenuLook later
    // combines the two again.
    m_toolbarsVisible = visible;
    const bool shown = visible && !(UserSettingsForm && UserSettingsForm->SimpleMenu);
    ServiceBar->setVisible(shown);
    ToolBar->setVisible(shown);
}

void TMDIChildForm::SetBarButtonSize(int size)
{
    if (size == m_barButtonSize)
        return;
    m_barButtonSize = size;
    // Size 1 is the large set with icons 32 pixels wide; another value means the small set with
    // 16. The image list and the bars' icon size have to change together.
    const int side = size == 1 ? 32 : 16;
    if (MainDM) {
        const TImageList& images = size == 1 ? MainDM->ToolBarBigImageList : MainDM->ToolBarImageList;
        tlbAdd->setIcon(images.Icon(0));
        const QList<std::pair<QAction*, int>> icons{{actStore, 3}, {actCopy, 1}, {actMove, 4}, {actLink, 8},
                                                     {actDelete, 2}, {actNewSearch, 13}, {actShowSearch, 20}};
        for (const auto& [action, index] : icons)
            action->setIcon(images.Icon(index));
    }
    for (QToolBar* b : {ToolBar, ServiceBar, CustomToolBar})
        b->setIconSize(QSize(side, side));
    // The buttons of the focused type are built again after the size has changed. While the window
    // is being constructed there is no module yet, and this step is passed over.
    if (m_module)
        BuildCustomButtons(m_module->CurrentTypeID);
}

void TMDIChildForm::SetTabsLook(int look)
{
    if (look == m_tabsLook)
        return;
    m_tabsLook = look;
    // On top the tabs go on over as many rows as they need, in either look:
    // a tab behind the bar's arrows is one the user does not see. On the
    // left they stand one under another.
    const bool onLeft = look == 2 || look == 3;
    ObjectTabControl->setShape(onLeft ? QTabBar::RoundedWest : QTabBar::RoundedNorth);
    ObjectTabControl->setUsesScrollButtons(onLeft);
    QWidget* target = onLeft ? lciTABsLeft : lciTABsTop;
    QWidget* other = onLeft ? lciTABsTop : lciTABsLeft;
    other->hide();
    // The same tab bar is moved between the two containers instead of being made twice. setParent
    // hides a widget, so it has to be shown again after the move.
    if (ObjectTabControl->parentWidget() != target) {
        other->layout()->removeWidget(ObjectTabControl);
        ObjectTabControl->setParent(target);
        target->layout()->addWidget(ObjectTabControl);
        ObjectTabControl->show();
    }
    // Built again in the new shape. The container just hidden above is not shown again here, so it
    // is the building of the tabs that this method leaves the rest to.
    BuildTabs();
}

// ---- busy state ----

void TMDIChildForm::BeginBusy()
{
    // Calls may nest: only the outermost one sets the cursor, remembers the focus and disables the
    // main window, and the matching last EndBusy undoes it. Each BeginBusy therefore needs its own
    // EndBusy.
    if (m_busyDepth++ == 0) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Disabling the window takes the focus from the tree; the keys go
        // back to where they went once the read is over.
        m_busyFocus = MainMDIForm ? MainMDIForm->focusWidget() : QApplication::focusWidget();
        if (MainMDIForm)
            MainMDIForm->setEnabled(false);
    }
    // Lets the wait cursor and the disabled look be painted before a long read. The user's keys
    // and clicks are kept out, but timers and other events still run here, so code that calls this
    // must expect them.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TMDIChildForm::EndBusy()
{
    // A call without a matching begin does nothing, and an inner one just lowers the count: of two
    // begins, the first end takes 2 to 1 and returns.
    if (m_busyDepth == 0 || --m_busyDepth > 0)
        return;
    // The window is enabled before the focus goes back, since a disabled widget does not accept
    // it. The remembered widget may have been deleted, hidden or disabled during the read, and
    // then the focus stays where it is.
    if (MainMDIForm)
        MainMDIForm->setEnabled(true);
    QApplication::restoreOverrideCursor();
    if (QWidget* focused = m_busyFocus.data(); focused && focused->isVisible() && focused->isEnabled())
        focused->setFocus(Qt::OtherFocusReason);
    m_busyFocus.clear();
}

// ---- the focus ----

TObjectTreeNode* TMDIChildForm::FocusedNode() const
{
    return m_tree ? m_tree->FocusedNode() : nullptr;
}

// The way to move the focus from code: the model stores the node and its signal runs focusChanged.
// Moving the current row of a view under m_syncingViews would leave the tabs, menus and summary on
// the old object.
void TMDIChildForm::FocusNode(TObjectTreeNode* node)
{
    m_tree->SetFocusedNode(node);
}

// An optional hook that is told the name of each step just before it runs, so the order of the
// steps can be observed from outside.
void TMDIChildForm::focusStep(const QString& step)
{
    if (OnFocusStep)
        OnFocusStep(step);
}

void TMDIChildForm::focusChanged(TObjectTreeNode* previous, TObjectTreeNode* node)
{
    // The same node twice means no work, but null after null goes on. The refreshing methods send
    // that pair on purpose, to clear the panes after the focused node vanished with its branch.
    if (node == previous && node)
        return;
    if (node && trObjectList) {
        m_syncingViews = true;
        trObjectList->setCurrentIndex(m_tree->IndexOf(node));
        m_syncingViews = false;
    }
    if (!m_module)
        return;
    // Read once from the node's record for the steps below; without a record the fields are null
    // and the tag is an empty text.
    TFocusStepInfo info;
    info.Node = node;
    const TAssociativeArray* record = node ? node->Record : nullptr;
    info.TotalHasChild = valueOrNull(record, QStringLiteral("TOTAL_HAS_CHILD"));
    info.TypeID = valueOrNull(record, kTypeId);
    info.Tag = record && record->HasKey(QStringLiteral("TAG")) ? nullText(record->GetValue(QStringLiteral("TAG")))
                                                              : QString();

    // Compared before SetFocusedNode runs, while the module still stands on the earlier focus.
    // Moving between objects of the same type keeps the buttons and saves building them again.
    if (!same(info.TypeID, m_module->CurrentTypeID)) {
        focusStep(QStringLiteral("BuildCustomButtons"));
        BuildCustomButtons(info.TypeID);
    }
    // The rest in this order: the module, tabs, reports, commands, buttons, summary.
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"SetFocusedNode", [&] { m_module->SetFocusedNode(node); }},
        {"BuildTabs", [&] { BuildTabs(); }},
        {"RefreshCurrentTab", [&] { RefreshCurrentTab(); }},
        {"BuildReportsMenu", [&] { BuildReportsMenu(node); }},
        {"BuildAddMenu", [&] { BuildAddMenu(); }},
        {"BuildObjectsListMenu", [&] { BuildObjectsListMenu(); }},
        {"EnableCommands", [&] { EnableCommands(info); }},
        {"EnableCustomButtons", [&] { EnableCustomButtons(); }},
        {"UpdateNodeSummary", [&] { UpdateNodeSummary(node); }},
    };
    // The steps run in the order of the table, and an exception in one of them leaves the later
    // ones undone.
    for (const auto& [name, run] : steps) {
        focusStep(QString::fromLatin1(name));
        run();
    }
    SyncListView();
    // The keys go on where the user sees the newly focused object: when the
    // part that had the focus went with the old object (a button, a tab's
    // grid), or a dialog that added one leaves the focus nowhere, the tree
    // takes it, also for when the window is active again.
    // Another object window keeps it; under a dialog still open the tree
    // only takes it for when the dialog is gone.
    const QWidget* now = QApplication::focusWidget();
    // True when the focus is in the same top-level window but outside this form and not on one of
    // its parents, as when another object window in the MDI area has it. Such a focus is not taken
    // away.
    const bool elsewhere =
        now && now->window() == window() && now != this && !isAncestorOf(now) && !now->isAncestorOf(this);
    if (trObjectList && trObjectList->isVisibleTo(this) && !elsewhere && (!focusWidget() || focusWidget() == this))
        trObjectList->setFocus(Qt::OtherFocusReason);
}

void TMDIChildForm::focusInEvent(QFocusEvent* event)
{
    // The window itself takes no keys: when it gets the focus back with no
    // part to give it to (the part that had it is gone), the tree takes it.
    QWidget::focusInEvent(event);
    if (trObjectList && trObjectList->isVisibleTo(this) && QApplication::focusWidget() == this)
        trObjectList->setFocus(event->reason());
}

void TMDIChildForm::viewCurrentChanged(const QModelIndex& current)
{
    if (m_syncingViews || !current.isValid())
        return;
    TObjectTreeNode* node = m_tree->NodeOf(current);
    // The root only holds the top level and stands for no object, so it must not become the
    // focused node.
    if (node != m_tree->Root())
        FocusNode(node);
}

// ---- expansion ----

void TMDIChildForm::viewExpanded(const QModelIndex& index)
{
    // ExpandNode marks the node as expanded itself, and the view reports that back as its own
    // signal. The two flags stop this echo from starting a second load.
    if (m_syncingViews || m_expanding)
        return;
    ExpandNode(m_tree->NodeOf(index));
}

void TMDIChildForm::viewCollapsed(const QModelIndex& index)
{
    if (m_syncingViews || m_expanding)
        return;
    CollapseNode(m_tree->NodeOf(index));
}

void TMDIChildForm::modelExpandedChanged(const QModelIndex& index, bool expanded)
{
    // The earlier value is put back instead of false, as this can run inside another stretch that
    // has the flag set.
    const bool was = m_syncingViews;
    m_syncingViews = true;
    trObjectList->setExpanded(index, expanded);
    m_syncingViews = was;
}

void TMDIChildForm::loadBranch(TObjectTreeNode* node)
{
    if (!m_module)
        return;
    // The top level has no parent object to read by, so the root goes through LoadRoots and other
    // nodes through LoadBranch.
    if (node == m_tree->Root()) {
        m_module->LoadRoots(*m_tree, m_mode);
        return;
    }
    m_module->LoadBranch(*m_tree, node, m_mode);
}

void TMDIChildForm::ExpandNode(TObjectTreeNode* node)
{
    // A node that is already expanded is not read again, so calling this repeatedly costs nothing;
    // collapsing and opening it again does read the branch anew. A null node is accepted, which
    // lets callers pass the result of a search straight in.
    if (!node || node == m_tree->Root() || node->Expanded || m_expanding || !m_module)
        return;
    {
        // Set for the whole load, and the scope guard clears it even when reading throws; left
        // set, it would block every later expansion. Nested calls return at the test above, so one
        // branch is loaded at a time.
        m_expanding = true;
        const auto done = qScopeGuard([this] { m_expanding = false; });
        m_tree->SetExpanded(node, true);
        m_module->LoadBranch(*m_tree, node, m_mode);
    }
    UpdateNodeSummary(node);
    SyncListView();
}

void TMDIChildForm::CollapseNode(TObjectTreeNode* node)
{
    // Only the expanded state changes. The children stay in the tree and can still be found by
    // searches that are not limited to open branches.
    if (node && node != m_tree->Root())
        m_tree->SetExpanded(node, false);
}

void TMDIChildForm::ExpandAll()
{
    // Links could make the object graph circular; no real tree is this deep.
    constexpr int kMaxDepth = 64;
    std::function<void(TObjectTreeNode*, int)> walk = [&](TObjectTreeNode* parent, int depth) {
        // The top level has depth 0, so depths 0 to 64 are walked and anything deeper stays
        // closed.
        if (depth > kMaxDepth)
            return;
        for (int i = 0; i < parent->ChildCount(); ++i) {
            TObjectTreeNode* child = parent->Child(i);
            if (!child->Record || !hasChildren(child))
                continue;
            // Opening comes before going down, because a node known only by its mark has no
            // children to walk until its branch is read.
            ExpandNode(child);
            walk(child, depth + 1);
        }
    };
    walk(m_tree->Root(), 0);
}

void TMDIChildForm::ReloadTopLevel()
{
    if (!m_module)
        return;
    // The whole tree read again as it stands: the open branches open again
    // and the focused object focused again, those still there; the first
    // node when nothing is.
    refreshNode(m_tree->Root());
    if (FocusedNode())
        return;
    TObjectTreeNode* root = m_tree->Root();
    TObjectTreeNode* first = root->ChildCount() > 0 ? root->Child(0) : nullptr;
    if (first)
        FocusNode(first);
    else
        m_tree->NotifyFocusedNodeChanged(nullptr, nullptr);
}

// ---- keys ----

bool TMDIChildForm::eventFilter(QObject* watched, QEvent* event)
{
    // Looks at key presses of the two views only. A key marked as handled stops here, and other
    // keys go on to the view, so arrows and letters keep working as usual.
    if (event->type() == QEvent::KeyPress) {
        bool handled = false;
        if (watched == trObjectList)
            treeKey(static_cast<QKeyEvent*>(event), handled);
        else if (watched == grObjectList)
            listKey(static_cast<QKeyEvent*>(event), handled);
        if (handled)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TMDIChildForm::treeKey(QKeyEvent* event, bool& handled)
{
    TObjectTreeNode* node = FocusedNode();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter opens or closes a branch and does nothing on a leaf. It counts as handled in
        // either case, so the view does not start something of its own.
        if (hasChildren(node)) {
            if (node->Expanded)
                CollapseNode(node);
            else
                ExpandNode(node);
        }
        handled = true;
        break;
    case Qt::Key_Delete:
        // Runs the same action as the menu, and with the action disabled the key is swallowed
        // without effect.
        if (actDelete->isEnabled())
            actDelete->trigger();
        handled = true;
        break;
    case Qt::Key_F5:
        ReloadTopLevel();
        handled = true;
        break;
    default:
        break;
    }
}

// The list shows one level, so Left and Backspace go up to the parent, while Right and Enter go
// down into the current object. F5 reads the tree again, as it does in the tree view.
void TMDIChildForm::listKey(QKeyEvent* event, bool& handled)
{
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Left:
        ListLevelUp();
        handled = true;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Right:
        ListLevelDown();
        handled = true;
        break;
    case Qt::Key_F5:
        ReloadTopLevel();
        handled = true;
        break;
    default:
        break;
    }
}

void TMDIChildForm::ListLevelUp()
{
    TObjectTreeNode* node = FocusedNode();
    // The root has no record, so at the top level there is no step up and the focus stays.
    if (node && node->Parent() && node->Parent()->Record)
        FocusNode(node->Parent());
}

void TMDIChildForm::ListLevelDown()
{
    TObjectTreeNode* node = FocusedNode();
    if (!hasChildren(node))
        return;
    // Reads the branch if needed. The children are counted only afterwards, because the mark may
    // promise children that the reading does not bring.
    ExpandNode(node);
    if (node->ChildCount() > 0)
        FocusNode(node->Child(0));
}

// ---- the list view ----

TObjectTreeNode* TMDIChildForm::ListRowNode(int row) const
{
    // The hidden column holds a bare pointer to the node, good only as long as the node lives.
    // After nodes are replaced or removed, SyncListView has to fill the rows anew before a row is
    // used.
    QTableWidgetItem* item = row >= 0 ? grObjectList->item(row, ListNodeColumn) : nullptr;
    return item ? static_cast<TObjectTreeNode*>(item->data(ListNodeRole).value<void*>()) : nullptr;
}

void TMDIChildForm::listCurrentChanged(int row)
{
    if (m_syncingViews)
        return;
    if (TObjectTreeNode* node = ListRowNode(row))
        FocusNode(node);
}

// Shows the level of the focused node, that is, the node and its siblings, and not its children.
// The whole table is filled again at each call, so it follows loads, insertions and focus changes
// alike.
void TMDIChildForm::SyncListView()
{
    TObjectTreeNode* node = FocusedNode();
    if (!node || !grObjectList)
        return;
    const bool was = m_syncingViews;
    m_syncingViews = true;
    // Filling the rows and setting the current cell would otherwise report row changes and move
    // the focus from inside the refresh. The guard below turns painting back on and restores the
    // flag even on an exception.
    const QSignalBlocker blocker(grObjectList);
    grObjectList->setUpdatesEnabled(false);
    const auto done = qScopeGuard([&] {
        grObjectList->setUpdatesEnabled(true);
        m_syncingViews = was;
    });

    TObjectTreeNode* parent = node->Parent();
    // The leading spaces make room for the icon that TBandHeader paints. At the top level the text
    // is empty, and the band then shows no icon either.
    grObjectListBand->setText(parent && parent->Record ? QStringLiteral("      ") + parent->Text : QString());
    grObjectList->clearContents();
    grObjectList->setRowCount(parent ? parent->ChildCount() : 0);
    int focusedRow = 0;
    for (int i = 0; parent && i < parent->ChildCount(); ++i) {
        TObjectTreeNode* child = parent->Child(i);
        QColor colour;
        // The colour column is optional. Without it, or with a value that gives no valid colour,
        // the row keeps the table's normal text colour.
        if (child->Record && child->Record->HasKey(QStringLiteral("COLOR")))
            colour = ColorFromVariant(child->Record->GetValue(QStringLiteral("COLOR")));
        const bool plus = hasChildren(child);
        auto* mark = new QTableWidgetItem;
        mark->setData(ListMarkRole, plus ? QStringLiteral("[+]") : QStringLiteral("[-]"));
        if (MainDM)
            mark->setIcon(MainDM->ObjListImageList.Icon(plus ? 0 : 2));
        mark->setTextAlignment(Qt::AlignCenter);
        grObjectList->setItem(i, ListMarkColumn, mark);
        auto* text = new QTableWidgetItem(child->Text);
        auto* ref = new QTableWidgetItem;
        ref->setData(ListNodeRole, QVariant::fromValue(static_cast<void*>(child)));
        auto* weight = new QTableWidgetItem(child->Text2);
        weight->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (colour.isValid()) {
            text->setForeground(colour);
            weight->setForeground(colour);
        }
        grObjectList->setItem(i, ListTextColumn, text);
        grObjectList->setItem(i, ListNodeColumn, ref);
        grObjectList->setItem(i, ListWeightColumn, weight);
        if (child == node)
            focusedRow = i;
    }
    // The row of the focused node becomes the current one. An empty level has no cell to set.
    if (grObjectList->rowCount() > 0)
        grObjectList->setCurrentCell(focusedRow, ListTextColumn);
}

// ---- summary ----

void TMDIChildForm::updateFooters()
{
    for (QLabel* footer : {trObjectListFooter, grObjectListFooter}) {
        footer->setText(m_summaryText);
        footer->setToolTip(m_summaryText);
    }
}

void TMDIChildForm::UpdateNodeSummary(const TObjectTreeNode* node)
{
    // Only the focused node is summed up. Callers pass the branch they have just read, and when
    // the focus is elsewhere the call changes nothing.
    if (!m_module || node != FocusedNode())
        return;
    TAssociativeArray counts;
    for (int i = 0; node && i < node->ChildCount(); ++i)
        if (const TAssociativeArray* r = node->Child(i)->Record) {
            // Counts the loaded children by the caption of their type, so a branch that has not
            // been read yet adds nothing.
            const QVariant caption = VarKeyText(r->GetValue(kTypeCaption));
            counts.SetValue(caption, counts.HasKey(caption) ? counts.GetValue(caption).toInt() + 1 : 1);
        }

    if (MainMDIForm && MainMDIForm->StatusBar() && MainMDIForm->StatusBar()->Panel(0)) {
        TVelmorDMConnector& connector = m_module->Connector();
        const QVariant logId = connector.Settings.GetValue(QStringLiteral("LOG_ID"));
        // The ids are shown instead of the path only when LOG_ID is a negative number, given as a
        // number or as text. A missing, blank or non-numeric value counts as an ordinary user,
        // because such text converts to 0 and 0 already selects the path.
        if (!(VarIsNumber(logId) || VarIsText(logId)) || logId.toString().trimmed().isEmpty() ||
            logId.toLongLong() >= 0) {
            MainMDIForm->StatusBar()->Panel(0)->SetPathText(GetNodePath(node), kNodePathSeparator);
        } else {
            QString text = QStringLiteral("TYPE_ID=") + nullText(m_module->CurrentTypeID) + QStringLiteral(", OBJ_ID=") +
                   nullText(m_module->FocusedObjID);
            if (!VarIsNullOrEmpty(m_module->FocusedParamID))
                text += QStringLiteral(", PARAM_ID=") + nullText(m_module->FocusedParamID);
            if (!VarIsNullOrEmpty(m_module->FocusedGridTypeID))
                text += QStringLiteral(", TAB TYPE_ID=") + nullText(m_module->FocusedGridTypeID);
            text += QStringLiteral(", USER_ID=") + nullText(connector.GetUserID()) + QStringLiteral(", LEVEL_ID=") +
                    nullText(m_module->LevelID);
            MainMDIForm->StatusBar()->Panel(0)->SetText(text);
        }
    }

    QString summary;
    if (node && node->Record)
        summary = VarKeyText(node->Record->GetValue(kTypeCaption));
    // Three children of type Ученик under a Класс give "Класс - Ученик(3)". Without loaded
    // children just the type of the node is left, and without a node the footer is empty.
    if (counts.Count() > 0) {
        if (node && node->Record)
            summary += QStringLiteral(" - ");
        QStringList parts;
        for (int i = 0; i < counts.Count(); ++i)
            parts.append(counts.KeyText(i) + QLatin1Char('(') + VarKeyText(counts.GetValueAt(i)) +
                         QLatin1Char(')'));
        summary += parts.join(QStringLiteral(", "));
    }
    m_summaryText = summary;
    updateFooters();
}

void TMDIChildForm::UpdateFocusedSummary()
{
    UpdateNodeSummary(FocusedNode());
}

QString TMDIChildForm::GetNodePath(const TObjectTreeNode* node) const
{
    // Null stands for the focused node. The walk goes upwards and puts each caption in front, so
    // the result reads from the top down, as in "Школа > 5А"; the root has no record and adds
    // nothing.
    if (!node)
        node = FocusedNode();
    QStringList captions;
    for (const TObjectTreeNode* n = node; n; n = n->Parent())
        if (n->Record)
            captions.prepend(n->Text);
    return captions.join(kNodePathSeparator);
}

std::optional<QList<TTreeNodeInfo>> TMDIChildForm::FocusedNodePath() const
{
    const TObjectTreeNode* node = FocusedNode();
    // No focus gives no value at all, which a caller can tell from a path. A path has at least one
    // entry, the focused node itself, at its end.
    if (!node)
        return std::nullopt;
    QList<TTreeNodeInfo> path;
    for (const TObjectTreeNode* n = node; n && n != m_tree->Root(); n = n->Parent())
        path.prepend({n->Text, n->Record});
    return path;
}

QVariant TMDIChildForm::GetFocusedParentID() const
{
    const TObjectTreeNode* node = FocusedNode();
    // An object at the top level has only the root above it, and the root stands for no object, so
    // its parent id is null.
    if (!node || !node->Parent() || !node->Parent()->Record)
        return VarNull();
    return node->Parent()->Record->GetValue(kObjId);
}

QString TMDIChildForm::GetFocusedParentCaption() const
{
    const TObjectTreeNode* node = FocusedNode();
    if (!node || !node->Parent() || node->Parent() == m_tree->Root())
        return {};
    return node->Parent()->Text;
}

// ---- finding nodes ----

bool TMDIChildForm::MatchNodeRecord(const TObjectTreeNode* node, const TAssociativeArray& searched)
{
    // A record without an object id matches nothing, on either side.
    if (!node || !node->Record)
        return false;
    const TAssociativeArray& r = *node->Record;
    if (!r.HasKey(kObjId) || !searched.HasKey(kObjId) || !same(r.GetValue(kObjId), searched.GetValue(kObjId)))
        return false;
    // The same object can hang in several places, told apart by the link. Without a link id the
    // first place found will do; with one the node must carry the same link, so a node that has
    // none does not match.
    if (!searched.HasKey(kLinkId) || VarIsNull(searched.GetValue(kLinkId)))
        return true;
    return r.HasKey(kLinkId) && same(r.GetValue(kLinkId), searched.GetValue(kLinkId));
}

bool TMDIChildForm::anyNode(const std::function<bool(TObjectTreeNode*)>& visit, TObjectTreeNode* start,
                            bool expandedOnly) const
{
    // Tree order; a start node begins the walk and every node after it follows.
    bool started = !start;
    std::function<bool(TObjectTreeNode*)> walk = [&](TObjectTreeNode* parent) {
        for (int i = 0; i < parent->ChildCount(); ++i) {
            TObjectTreeNode* child = parent->Child(i);
            if (child == start)
                started = true;
            // The visitor ends the whole walk by returning true, and true then travels up through
            // the nested calls.
            if (started && visit(child))
                return true;
            // With expandedOnly the children of a collapsed node are skipped even when they are
            // loaded. A start node lying in such a branch is never reached, and then nothing is
            // visited.
            if ((!expandedOnly || child->Expanded) && walk(child))
                return true;
        }
        return false;
    };
    return walk(m_tree->Root());
}

// Returns the first match in tree order, or null. The tree does not contain branches that have not
// been read, so null does not mean that the object does not exist.
TObjectTreeNode* TMDIChildForm::FindNodeByRecord(const TAssociativeArray& record, TObjectTreeNode* start,
                                                 bool expandedOnly) const
{
    TObjectTreeNode* found = nullptr;
    anyNode(
        [&](TObjectTreeNode* n) {
            if (MatchNodeRecord(n, record))
                found = n;
            return found != nullptr;
        },
        start, expandedOnly);
    return found;
}

TObjectTreeNode* TMDIChildForm::FindNodeByLink(const QVariant& objId, const QVariant& linkId,
                                               TObjectTreeNode* start, bool expandedOnly) const
{
    // Both keys are set, but a null link id works as in MatchNodeRecord and accepts the object
    // under whatever link it has.
    TAssociativeArray searched;
    searched.SetValue(kObjId, objId);
    searched.SetValue(kLinkId, linkId);
    return FindNodeByRecord(searched, start, expandedOnly);
}

TObjectTreeNode* TMDIChildForm::FindNode(const QVariant& objId) const
{
    // The link id is left out on purpose, so the object's first loaded place is returned, in
    // collapsed branches too.
    TAssociativeArray searched;
    searched.SetValue(kObjId, objId);
    return FindNodeByRecord(searched, nullptr, false);
}

TAssociativeArray* TMDIChildForm::FindNodeData(const QVariant& objId) const
{
    TObjectTreeNode* node = FindNode(objId);
    // The record itself is returned and not a copy. It belongs to the module and goes when its
    // node is removed, so the pointer must not be kept across a refresh.
    return node ? node->Record : nullptr;
}

// ---- going to an object ----

void TMDIChildForm::ExpandPath(const TAssociativeArrayList& path)
{
    // Ancestors above the task's root are not in the tree: passed over.
    for (int i = path.GetCount() - 1; i >= 0; --i)
        ExpandNode(FindNodeByRecord(*path.GetItem(i), nullptr, true));
}

void TMDIChildForm::GoToObject(const TAssociativeArray& record)
{
    goToObject(record, false);
}

void TMDIChildForm::goToObject(const TAssociativeArray& record, bool byLink)
{
    if (!m_module)
        return;
    // A record with TAB_ID stands for an object shown in a grid on one of its parent's tabs and
    // not as a node. The parent is then searched for in the tree, and the object itself is looked
    // up in the grids at the end.
    const QVariant tabId = valueOrNull(&record, QStringLiteral("TAB_ID"));
    const bool withTab = !VarIsNullOrEmpty(tabId);
    TAssociativeArray searched;
    if (withTab) {
        searched.SetValue(kObjId, valueOrNull(&record, QStringLiteral("PARENT_ID")));
        // A link's object is found under any link of its parent.
        searched.SetValue(kLinkId, byLink ? VarNull() : valueOrNull(&record, QStringLiteral("PARENT_LINK_ID")));
    } else {
        searched.AddFrom(&record);
    }
    // The filtered-list window's root, only when that window exists.
    QVariant rootObj = VarNull();
    if (QObject* filtered = m_module->ExistingFilteredListForm()) {
        const QVariant root = filtered->property("RootObjID");
        if (root.isValid())
            rootObj = root;
    }
    TAssociativeArrayList path;
    // Asks the module for the ancestors to be opened, starting from the list's root object when
    // there is one. Null as the root leaves the path without that bound.
    m_module->GetObjectPath(rootObj, searched, path);
    // The path stops below the list's start object, which may lie collapsed
    // (as the top node does when the window opens): it and its ancestors are
    // opened first. Expanding makes a branch's nodes anew, so each level is
    // found again by its object and link, as the path's rows are.
    if (!VarIsNullOrEmpty(rootObj)) {
        // Filled from the start object upwards, as ExpandPath goes through its list from the end:
        // the topmost ancestor has to be opened before the ones below it can be found.
        TAssociativeArrayList above;
        for (TObjectTreeNode* n = FindNode(rootObj); n && n->Record; n = n->Parent()) {
            TAssociativeArray* level = above.Add();
            level->SetValue(kObjId, valueOrNull(n->Record, kObjId));
            level->SetValue(kLinkId, valueOrNull(n->Record, kLinkId));
        }
        ExpandPath(above);
    }
    ExpandPath(path);
    // Looks at open branches only, which the path has just opened. If the object is not there the
    // method ends with the focus unchanged, although the opened branches stay open.
    TObjectTreeNode* node = FindNodeByRecord(searched, nullptr, true);
    if (!node)
        return;
    FocusNode(node);
    if (withTab) {
        // Comes after FocusNode, since changing the focus builds the tabs of the new object; the
        // grid's row can be located only once its tab is selected.
        SelectTab(tabId);
        LocateInGrids(valueOrNull(&record, kObjId));
        trObjectList->setFocus();
    }
}

void TMDIChildForm::GoToObjectByLink(const QVariant& linkId)
{
    if (!m_module)
        return;
    std::unique_ptr<TAssociativeArray> record = m_module->GetObjectTab(linkId);
    // An empty record means that nothing was found for this link, and the window stays where it
    // is.
    if (record->Count() == 0)
        return;
    goToObject(*record, true);
}

// ---- refreshing ----

void TMDIChildForm::ReloadTree()
{
    if (!m_module || m_tree->Root()->ChildCount() == 0)
        return;
    // Reads again only the branch of the first top-level node; further top-level nodes are left as
    // they are.
    m_module->LoadBranch(*m_tree, m_tree->Root()->Child(0), m_mode);
    UpdateNodeSummary(FocusedNode());
    SyncListView();
}

void TMDIChildForm::RefreshBranch(const QVariant& objId)
{
    if (!m_module)
        return;
    // No id, or the id of the focused object, means the focused node itself. This spares a search
    // and, for an object that hangs in several places, picks the one the user is on.
    TObjectTreeNode* node = VarIsNullOrEmpty(objId) || same(objId, m_module->FocusedObjID) ? FocusedNode()
                                                                                             : FindNode(objId);
    // The window's root object has no node: its branch is the top level.
    if (!node && !VarIsNullOrEmpty(objId) && same(objId, m_module->RootID))
        node = m_tree->Root();
    refreshNode(node);
}

void TMDIChildForm::refreshNode(TObjectTreeNode* node)
{
    // The focused object may be the branch's own or lie in it, and its
    // values may be what changed (an update loaded under the window's root).
    // Reading the branch makes its nodes anew: the way down to the focused
    // object is kept by object and link, to find it again.
    bool within = false;
    QList<std::pair<QVariant, QVariant>> below; // object and link of each level
    // Climbs from the focus until it meets the node to be refreshed, collecting the steps from the
    // top down. With the branch A and the focus on C inside B inside A, the list ends as B, C and
    // "within" is true; with the focus on A itself it stays empty. The comparison stands before
    // the record test, because the root has no record and can still be the branch refreshed.
    for (const TObjectTreeNode* n = FocusedNode(); n && node; n = n->Parent()) {
        if (n == node) {
            within = true;
            break;
        }
        if (!n->Record)
            break;
        below.prepend({n->Record->GetValue(kObjId), valueOrNull(n->Record, kLinkId)});
    }
    // Taken before the reading, as finding the focus again builds the parameter rows anew.
    const int paramRow = grObjectParams->currentRow();
    // The branches open below it are open again after the reading, those
    // still there: each kept as its way down by object and link.
    QList<QList<std::pair<QVariant, QVariant>>> open;
    const std::function<void(const TObjectTreeNode*, const QList<std::pair<QVariant, QVariant>>&)> collectOpen =
        [&](const TObjectTreeNode* parent, const QList<std::pair<QVariant, QVariant>>& way) {
            for (int i = 0; i < parent->ChildCount(); ++i) {
                const TObjectTreeNode* child = parent->Child(i);
                // A collapsed child ends the search on its side, so open nodes hidden beneath it
                // are not remembered.
                if (!child->Record || !child->Expanded)
                    continue;
                QList<std::pair<QVariant, QVariant>> down = way;
                down.append({child->Record->GetValue(kObjId), valueOrNull(child->Record, kLinkId)});
                // Added before its own children are visited, so the list has each parent ahead of
                // the nodes under it and they can be opened in that order.
                open.append(down);
                collectOpen(child, down);
            }
        };
    if (node)
        collectOpen(node, {});

    if (node)
        loadBranch(node);
    // Walks each remembered way down from the refreshed node, comparing only direct children. If a
    // step is gone, "at" becomes null, the remaining steps find nothing and that way is dropped,
    // while the others still open.
    for (const auto& way : std::as_const(open)) {
        TObjectTreeNode* at = node;
        for (const auto& [obj, link] : way) {
            TAssociativeArray level;
            level.SetValue(kObjId, obj);
            level.SetValue(kLinkId, link);
            TObjectTreeNode* child = nullptr;
            for (int i = 0; at && i < at->ChildCount() && !child; ++i)
                if (MatchNodeRecord(at->Child(i), level))
                    child = at->Child(i);
            at = child;
        }
        if (at)
            ExpandNode(at);
    }
    if (within && below.isEmpty()) {
        // The same object on the same tab: its row stays focused.
        m_module->KeepTabState();
        // The focused node was not replaced here, so no focus change comes to refresh its tab; it
        // has to be asked for directly.
        RefreshCurrentTab();
    } else if (within) {
        TObjectTreeNode* found = node;
        int depth = 0;
        for (const auto& [obj, link] : std::as_const(below)) {
            TAssociativeArray level;
            level.SetValue(kObjId, obj);
            level.SetValue(kLinkId, link);
            // The next step can only be found among loaded children, so the branch is opened
            // first. For the root or an already open node this does nothing.
            ExpandNode(found);
            TObjectTreeNode* child = nullptr;
            for (int i = 0; i < found->ChildCount() && !child; ++i)
                if (MatchNodeRecord(found->Child(i), level))
                    child = found->Child(i);
            if (!child)
                break; // gone with the update: its nearest ancestor left
            found = child;
            ++depth;
        }
        // The focus goes to the object itself or, when a step was missing, to the last ancestor
        // still found. That can be the refreshed node.
        if (found != m_tree->Root())
            FocusNode(found);
        else // gone from the top level: nothing is focused
            m_tree->NotifyFocusedNodeChanged(nullptr, nullptr);
        // Found again, it comes back on the tab it had (the type's last);
        // its focused row with it.
        if (depth == below.size() && FocusedNode() == found && paramRow >= 0 && paramRow < grObjectParams->rowCount())
            grObjectParams->setCurrentCell(paramRow, 1);
    }
    UpdateNodeSummary(node);
    SyncListView();
}

void TMDIChildForm::RefreshParentBranch(bool refocus)
{
    TObjectTreeNode* node = FocusedNode();
    if (!node || !m_module)
        return;
    TObjectTreeNode* parent = node->Parent();
    // Remembered before the reading, because loadBranch replaces the node this is taken from.
    const int oldIndex = node->Row();
    loadBranch(parent);
    if (refocus) {
        // Focuses what has moved into the old place. When the last of four children was deleted,
        // the old index 3 is bounded to 2, the new last child. With no children left the parent
        // gets the focus, or nobody when the parent is the root.
        const int count = parent->ChildCount();
        TObjectTreeNode* target =
            count > 0 ? parent->Child(std::min(oldIndex, count - 1)) : (parent == m_tree->Root() ? nullptr : parent);
        if (target != FocusedNode())
            FocusNode(target);
    } else if (!FocusedNode() && parent == m_tree->Root()) {
        // Reading the top level again drops the focus without a word.
        m_tree->NotifyFocusedNodeChanged(nullptr, nullptr);
    }
    UpdateNodeSummary(parent);
    SyncListView();
}

void TMDIChildForm::ReselectFocusedNode()
{
    if (!m_module)
        return;
    // A copy, because LoadRoots builds the tree anew and the focused node's own record can go with
    // the old one.
    TAssociativeArray copy;
    if (TObjectTreeNode* node = FocusedNode(); node && node->Record)
        copy.AddFrom(node->Record);
    m_module->LoadRoots(*m_tree, m_mode);
    SyncListView();
    // Searches just the nodes that LoadRoots brought. An object deeper down is not found, and the
    // panes are then cleared.
    TObjectTreeNode* found = copy.Count() > 0 ? FindNodeByRecord(copy, nullptr, false) : nullptr;
    if (found)
        FocusNode(found);
    else
        m_tree->NotifyFocusedNodeChanged(nullptr, nullptr);
}

// ---- placing and removing nodes ----

void TMDIChildForm::InsertObjectNode(const TAssociativeArray& parent, const TAssociativeArray& record)
{
    // An empty parent record stands for the top level of the tree.
    InsertObjectNodeOf(parent.Count() > 0 ? &parent : nullptr, record);
}

// Puts a new object under its parent. The result is the node only when it was inserted here; null
// comes back when the parent is not loaded, when the object may not stand there, and also when the
// parent was closed and its branch was read instead. Null therefore does not mean that the object
// is not shown.
TObjectTreeNode* TMDIChildForm::InsertObjectNodeOf(const TAssociativeArray* parent, const TAssociativeArray& record)
{
    if (!m_module)
        return nullptr;
    TObjectTreeNode* parentNode = m_tree->Root();
    if (parent) {
        parentNode = FindNodeByRecord(*parent, nullptr, false);
        if (!parentNode || !parentNode->Record)
            return nullptr;
    }
    const QVariant parentType = parentNode->Record ? parentNode->Record->GetValue(kTypeId) : VarNull();
    // The types decide whether the object may stand under this parent; at the top level the parent
    // type is null.
    if (!m_module->CanPlaceUnder(parentType, valueOrNull(&record, kTypeId), valueOrNull(&record, kObjId), true))
        return nullptr;

    if (parentNode != m_tree->Root() && !parentNode->Expanded) {
        // The branch is read from the database, the new object with it.
        parentNode->HasChildrenMark = true;
        m_tree->NodeChanged(parentNode);
        ExpandNode(parentNode);
        // With one child read, that child is taken for the new object without comparing. Otherwise
        // it is searched for by its record, and when it is not among the children the focus stays.
        if (parentNode->ChildCount() == 1) {
            FocusNode(parentNode->Child(0));
        } else {
            for (int i = 0; i < parentNode->ChildCount(); ++i)
                if (MatchNodeRecord(parentNode->Child(i), record)) {
                    FocusNode(parentNode->Child(i));
                    break;
                }
        }
        SyncListView();
        return nullptr;
    }

    // Every window keeps a copy of its own: nothing dangles when the window
    // that made the record closes.
    TAssociativeArray* copy = m_module->NodeRecords.Add();
    copy->AddFrom(&record);
    QList<const TAssociativeArray*> children;
    for (int i = 0; i < parentNode->ChildCount(); ++i)
        children.append(parentNode->Child(i)->Record);
    // The position is found among the children that are there now, by the same comparison as
    // compareRecords, so the branch is not read again for one new object.
    const int row = SortedInsertPosition(children, *copy);
    auto node = std::make_unique<TObjectTreeNode>();
    node->Text = VarKeyText(valueOrNull(copy, kCaption));
    node->Record = copy;
    node->HasChildrenMark = childdm::intIs(*copy, QStringLiteral("HAS_CHILD"), [](qint64 n) { return n > 0; });
    if (m_mode != 0)
        node->Text2 = m_module->WeightText(*copy);
    // The plain pointer is taken before ownership moves into the tree, since the unique_ptr is
    // empty after that.
    TObjectTreeNode* inserted = node.get();
    m_tree->InsertChild(parentNode, row, std::move(node));
    FocusNode(inserted);
    SyncListView();
    return inserted;
}

void TMDIChildForm::RemoveObjectNode(const TAssociativeArray& record)
{
    TObjectTreeNode* node = FindNodeByRecord(record, nullptr, false);
    if (!node)
        return;
    // The node's record and those of its loaded subtree are the module's.
    QList<TAssociativeArray*> records;
    // The records are collected while the subtree still stands. They are deleted only after
    // RemoveNode, because the nodes, and whatever reacts to their removal, still point to them
    // until then.
    std::function<void(TObjectTreeNode*)> collect = [&](TObjectTreeNode* n) {
        if (n->Record)
            records.append(n->Record);
        for (int i = 0; i < n->ChildCount(); ++i)
            collect(n->Child(i));
    };
    collect(node);
    m_tree->RemoveNode(node);
    qDeleteAll(records);
    SyncListView();
}

// ---- showing, activation, resizing, closing ----

void TMDIChildForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Both lines are needed in list mode: the tree does not take the focus there, so the list gets
    // it.
    trObjectList->setFocus();
    if (m_navigationMode == 1)
        grObjectList->setFocus();
}

// Lists the stops of the Tab key in the order the user sees them: the tree or list, the type's
// buttons, the tabs, the parameters, the grids from top to bottom and the back button. It is put
// together anew at each key press, as the parts change with the focused object.
QList<QWidget*> TMDIChildForm::TabParts() const
{
    QList<QWidget*> parts;
    const auto add = [&](QWidget* w) {
        // Leaves out what cannot take the focus now. Visibility is asked relative to this window,
        // so the answer does not depend on whether the window itself is shown.
        if (w && w->isVisibleTo(this) && w->isEnabled() && w->focusPolicy() != Qt::NoFocus)
            parts.append(w);
    };
    add(m_navigationMode == 1 ? static_cast<QWidget*>(grObjectList) : static_cast<QWidget*>(trObjectList));
    for (QToolButton* button : CustomButtons())
        add(button);
    if (ObjectTabControl->count() > 0)
        add(ObjectTabControl);
    add(grObjectParams);
    // The embedded grids, top to bottom.
    QList<TObjectsInGridTable*> grids = ParamsContainerBody->findChildren<TObjectsInGridTable*>();
    // The grids may sit in different parents, where their own y values could not be compared, so
    // each is measured from the common container.
    std::sort(grids.begin(), grids.end(), [this](const QWidget* a, const QWidget* b) {
        return a->mapTo(ParamsContainerBody, QPoint()).y() < b->mapTo(ParamsContainerBody, QPoint()).y();
    });
    for (TObjectsInGridTable* grid : grids) {
        // A grid inside a TObjectsInGridWidget brings several stops, which its owner names in
        // order; a bare table is a stop by itself.
        if (auto* owner = qobject_cast<TObjectsInGridWidget*>(grid->parentWidget()))
            for (QWidget* stop : owner->TabStops())
                add(stop);
        else
            add(grid);
    }
    add(btnClose);
    return parts;
}

bool TMDIChildForm::focusNextPrevChild(bool next)
{
    const QList<QWidget*> parts = TabParts();
    if (parts.isEmpty())
        return QWidget::focusNextPrevChild(next);
    const QWidget* focused = QApplication::focusWidget();
    qsizetype at = -1;
    // The focus may be on something inside a part, such as an editor open in a table, and the part
    // around it then counts as the current one.
    for (qsizetype i = 0; i < parts.size() && at < 0; ++i)
        if (focused && (parts[i] == focused || parts[i]->isAncestorOf(focused)))
            at = i;
    const qsizetype n = parts.size();
    // Adding n - 1 steps back by one without going negative. With four parts, forward from 3 gives
    // 4 % 4 = 0 and back from 0 gives 3 % 4 = 3. A focus outside the list starts at the first
    // part, or at the last when going back.
    const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    QWidget* part = parts[to];
    part->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // A part inside the scroll area may be out of sight, so it is scrolled into view along with
    // the focus.
    if (ParamsContainerBody->isAncestorOf(part))
        ParamsContainer->ensureWidgetVisible(part, 0, 0);
    return true;
}

void TMDIChildForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A normal window's activation; an MDI child's comes from the MDI area.
    if (event->type() == QEvent::ActivationChange && isWindow() && isActiveWindow()) {
        EnableStoredCommands();
        UpdateNodeSummary(FocusedNode());
    }
    // A normal window's state; an MDI child's frame reports its own to the
    // main window.
    if (event->type() == QEvent::WindowStateChange && isWindow() && MainMDIForm)
        MainMDIForm->SetNewChildMaximized(isMaximized());
}

void TMDIChildForm::closeEvent(QCloseEvent* event)
{
    // The criteria values are passed on while the module and the controls still stand, before the
    // caller hears of the closing.
    if (m_mode != 0 && m_module)
        m_module->SyncCriteriaValues();
    if (lciObjectTree->isVisible())
        trObjectList->setFocus();
    else
        grObjectList->setFocus();
    event->accept();
    // An MDI child goes with its sub-window; a normal window of mode 0 frees
    // itself; a criteria or popup window stays for its caller.
    if (!subWindowOf(this) && m_mode == 0 && isWindow())
        deleteLater();
    // Ends the wait in ShowModal; a window that was not shown that way has no loop. Closed is sent
    // afterwards in either case.
    if (m_modalLoop)
        m_modalLoop->quit();
    emit Closed();
}

int TMDIChildForm::ShowModal()
{
    // Set to 0 first, so that closing without a button does not return the result of an earlier
    // showing.
    ModalResult = 0;
    setWindowModality(Qt::ApplicationModal);
    show();
    QEventLoop loop;
    // The loop lives on the stack of this call and closeEvent reaches it through the member, so
    // the member must be cleared before the method returns. The window itself is not deleted here,
    // and its caller can still read it.
    m_modalLoop = &loop;
    loop.exec();
    m_modalLoop = nullptr;
    setWindowModality(Qt::NonModal);
    return ModalResult;
}

// ---- the factory ----

std::unique_ptr<ITaskDataModule> TTaskWindowFactory::CreateDataModule(QWidget*, const TAssociativeArray& currentUser,
                                                                      const TAssociativeArray& task,
                                                                      const QVariant& rootId)
{
    // The user and task are handed over as addresses and the module comes back as its interface;
    // CreateWindow expects that same kind and throws for another.
    return std::make_unique<TChildDM>(&currentUser, &task, rootId);
}

// On success the module belongs to the new window and the caller's pointer is empty. If the
// constructor throws, the caller keeps the module only when the failure came before the hand-over;
// later failures destroy it with the window.
IObjectWindow* TTaskWindowFactory::CreateWindow(QWidget* owner, std::unique_ptr<ITaskDataModule>& module,
                                                const QString& caption, int mode)
{
    return new TMDIChildForm(owner, module, caption, mode);
}

} // namespace velmor
