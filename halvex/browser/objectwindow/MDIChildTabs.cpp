// The object browser window's tabs and parameter grid: the tabs of the
// focused object's type, the parameters of the current tab and the embedded
// grids below them.

#include "ChildMDIUnit.h"

#include "halvex/browser/seams/FrameworkDialogs.h"
#include "halvex/browser/seams/FrameworkWindows.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "ObjectTreeModel.h"
#include "ObjectsInGridWidget.h"
#include "halvex/browser/valueediting/ParamClipboard.h"
#include "halvex/browser/valueediting/ParamEditDispatch.h"
#include "halvex/browser/datamodule/TesseranUtilsUnit.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/base/ColumnFit.h"
#include "halvex/base/EditMask.h"
#include "halvex/base/MessageBoxForm.h"
#include "halvex/base/SettledFit.h"
#include "halvex/base/VelmorResources.h"

#include "platform/os/Application.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTableWidget>
#include <QTreeView>
#include <QWheelEvent>

#include <algorithm>

namespace velmor {

namespace {

const QString kVal = QStringLiteral("VAL");
constexpr int kIndexColumn = 3;
constexpr int kMaxLines = 20;

QString textOf(const TAssociativeArray& row, const QString& key)
{
    if (!row.HasKey(key))
        return {};
    const QVariant v = row.GetValue(key);
    return VarIsNullOrEmpty(v) ? QString() : VarKeyText(v);
}

// VarEquals that counts a failing comparison as unequal.
bool sameValue(const QVariant& a, const QVariant& b)
{
    try {
        return VarEquals(a, b);
    } catch (const std::exception&) {
        return false;
    }
}

bool colorsOn()
{
    return !UserSettingsForm || UserSettingsForm->GetParamColorsOn();
}

// What a column of the parameter grid needs: at least its longest word, at
// best each of its texts on one line.
TColumnNeeds columnNeeds(const QTableWidget& g, int column)
{
    const auto& delegate = *static_cast<const TObjectsInGridDelegate*>(g.itemDelegate());
    QStyleOptionViewItem item;
    item.initFrom(&g);
    item.widget = &g;
    item.font = g.font();
    item.fontMetrics = g.fontMetrics();
    item.rect = QRect();
    // A cell is a grid line narrower than its column.
    const int gridLine = g.showGrid() ? 1 : 0;
    TColumnNeeds needs;
    for (int r = 0; r < g.rowCount(); ++r) {
        const TColumnNeeds cell = delegate.CellNeeds(item, g.model()->index(r, column), gridLine);
        needs.least = std::max(needs.least, cell.least);
        needs.whole = std::max(needs.whole, cell.whole);
    }
    // An empty column still takes a click: a few characters wide.
    needs.least = std::max(needs.least, 3 * g.fontMetrics().averageCharWidth() + 4 + gridLine);
    needs.whole = std::max(needs.whole, needs.least);
    return needs;
}

// The width the grid gives its columns: its cells' area, beside the row
// indicator (its width follows the number of rows).
int paramsColumnRoom(const QTableWidget& g)
{
    return std::max(0, g.viewport()->width());
}

// The least width of the value column: a word longer than that (an e-mail
// address, a link) breaks within itself.
int valueColumnLeast(const QTableWidget& g)
{
    return 10 * g.fontMetrics().averageCharWidth();
}

// The caption and value columns: the values whole where the grid has the
// room, the captions no wider than their longest needs; with less room the
// captions give way down to their longest word, then the values wrap at
// their words (the rows grow), a word wider than the column within itself.
// A grid narrower than the captions' longest word and the values' least
// keeps them and scrolls sideways. Returns the width both columns need at
// least.
int fitParamsColumns(QTableWidget& g)
{
    QHeaderView& header = *g.horizontalHeader();
    const TColumnNeeds caption = columnNeeds(g, 0);
    TColumnNeeds value = columnNeeds(g, 1);
    value.least = std::min(value.least, valueColumnLeast(g));
    const int room = paramsColumnRoom(g);
    const int captionWidth = std::clamp(room - value.whole, caption.least, caption.whole);
    // Narrower still, a value breaks anywhere: the grid scrolls sideways
    // only where the captions' longest word leaves no room for a few
    // characters of it.
    const int valueWidth = std::max(std::min(value.least, 4 * g.fontMetrics().averageCharWidth()), room - captionWidth);
    if (header.sectionSize(0) != captionWidth)
        header.resizeSection(0, captionWidth);
    if (header.sectionSize(1) != valueWidth)
        header.resizeSection(1, valueWidth);
    return caption.least + value.least;
}

} // namespace

// The filter of the parameter grid's keys, wheel and focus.
class TParamsGridFilter : public QObject
{
public:
    std::function<bool(QObject*, QEvent*)> Filter;
    bool eventFilter(QObject* watched, QEvent* event) override { return Filter && Filter(watched, event); }
};

struct TMDIChildForm::TTabsState : IGridValueOwner
{
    TMDIChildForm& w;
    TParamsGridFilter filter;
    bool building = false; // the tabs are rebuilt: no tab change
    bool filling = false;  // the grid is filled: no focus handling
    bool refitQueued = false; // the grid refits once its resizes settle
    // The grid's height follows its width (its header's resizes) and
    // settles when that height flips the pane's scroll bar back and forth.
    bool followingWidth = false;
    bool fitPosted = false;
    TSettledFit widthFit;
    // The tree's width as the user left it (the splitter's drag), what the
    // pane needs at least for the shown parameters, and whether the pane
    // may borrow that from the tree: not after a drag until the next
    // object or tab.
    int userTree = -1;
    int paneNeeds = 0;
    bool borrowing = true;
    enum Item { miEditParam, miDropParam, miOpenDoc, miCopyParamValue, miPasteParamValue, miObjectParamInfo, miEditList, ItemCount };
    QAction* items[ItemCount] = {};

    // The type whose tabs the bar shows (its index is kept under it).
    QVariant shownType = VarNull();

    explicit TTabsState(TMDIChildForm& window) : w(window) {}
    ~TTabsState() override
    {
        // The module outlives the state by a little.
        if (w.Module() && w.Module()->Grids.ValueOwner == this)
            w.Module()->Grids.ValueOwner = nullptr;
    }
    void AfterGridValueSaved(TAssociativeArray& cellRecord) override { w.AfterParamSaved(cellRecord, false); }
};

void TMDIChildForm::TTabsStateDeleter::operator()(TTabsState* state) const
{
    delete state;
}

void TMDIChildForm::InitTabs()
{
    m_tabsState.reset(new TTabsState(*this));
    TTabsState& s = *m_tabsState;

    QTableWidget& g = *grObjectParams;
    g.setEditTriggers(QAbstractItemView::NoEditTriggers);
    g.setSelectionMode(QAbstractItemView::SingleSelection);
    g.setSelectionBehavior(QAbstractItemView::SelectItems);
    g.setWordWrap(true);
    g.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only a pane narrower than the longest words scrolls the grid sideways.
    g.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The columns take the widths their texts need (FitParamsGrid), as the
    // grid's width changes.
    g.horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    g.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The row indicator: its row numbers decide its width.
    g.verticalHeader()->setMinimumWidth(12);
    g.setItemDelegate(new TObjectsInGridDelegate(&g));
    // A value wrapped in its cell, or cut at the row's last line, shows
    // whole in its hint.
    HintCutCells(g);
    g.setContextMenuPolicy(Qt::CustomContextMenu);

    const std::pair<const char*, const char*> items[TTabsState::ItemCount] = {
        {"miEditParam", "Ввести значение"},       {"miDropParam", "Удалить значение"},
        {"miOpenDoc", "Открыть документ"},        {"miCopyParamValue", "Копировать значение"},
        {"miPasteParamValue", "Вставить значение"}, {"miObjectParamInfo", "Информация"},
        {"miEditList", "Редактировать список"}};
    const int images[TTabsState::ItemCount] = {5, 6, 1, 29, 30, 31, 7};
    for (int i = 0; i < TTabsState::ItemCount; ++i) {
        if (i == TTabsState::miCopyParamValue || i == TTabsState::miObjectParamInfo)
            editParamPopupMenu->addSeparator();
        QAction* a = editParamPopupMenu->addAction(QString::fromUtf8(items[i].second));
        a->setObjectName(QString::fromLatin1(items[i].first));
        if (MainDM)
            a->setIcon(MainDM->ToolBarImageList.Icon(images[i]));
        s.items[i] = a;
    }
    s.items[TTabsState::miCopyParamValue]->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    s.items[TTabsState::miPasteParamValue]->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    for (QAction* a : {s.items[TTabsState::miCopyParamValue], s.items[TTabsState::miPasteParamValue]})
        a->setShortcutContext(Qt::WidgetShortcut); // the grid's keys do the work
    connect(s.items[TTabsState::miEditParam], &QAction::triggered, this, [this] { EditParam(1); });
    connect(s.items[TTabsState::miDropParam], &QAction::triggered, this, [this] { DropParamValue(); });
    connect(s.items[TTabsState::miOpenDoc], &QAction::triggered, this, [this] { EditParam(0); });
    connect(s.items[TTabsState::miCopyParamValue], &QAction::triggered, this, [this] { CopyParamValue(); });
    connect(s.items[TTabsState::miPasteParamValue], &QAction::triggered, this, [this] { PasteParamValue(); });
    connect(s.items[TTabsState::miObjectParamInfo], &QAction::triggered, this, [this] { ShowParamInfo(); });
    connect(s.items[TTabsState::miEditList], &QAction::triggered, this, [this] { EditParamList(); });
    connect(&g, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        ParamMenuPopup();
        editParamPopupMenu->exec(grObjectParams->viewport()->mapToGlobal(at));
    });

    connect(ObjectTabControl, &QTabBar::currentChanged, this, [this] {
        if (!m_tabsState->building)
            RefreshCurrentTab();
    });
    connect(&g, &QTableWidget::currentCellChanged, this, [this](int row, int column) {
        if (m_tabsState->filling || row < 0)
            return;
        // The captions take no focus.
        if (column == 0 && grObjectParams->columnCount() > 1) {
            grObjectParams->setCurrentCell(row, 1);
            return;
        }
        if (grObjectParams->hasFocus())
            ParamFocusChanged();
        if (Module())
            UpdateNodeSummary(FocusedNode());
    });
    connect(&g, &QTableWidget::cellDoubleClicked, this, [this] { EditParam(0); });
    // The header tells of a section's new width while it still lays out its
    // sections (the stretched value column a step behind the grid's width):
    // the rows are fitted once it is done, to the widths it ends with.
    connect(g.horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        TTabsState* state = m_tabsState.get();
        if (state->fitPosted)
            return;
        state->fitPosted = true;
        QMetaObject::invokeMethod(
            this,
            [this, state] {
                if (state != m_tabsState.get())
                    return;
                state->fitPosted = false;
                state->followingWidth = true;
                const auto done = qScopeGuard([state] { state->followingWidth = false; });
                FitParamsGrid();
            },
            Qt::QueuedConnection);
    });
    connect(cxSplitter1, &QSplitter::splitterMoved, this, [this] {
        TTabsState& state = *m_tabsState;
        state.userTree = cxSplitter1->sizes().value(cxSplitter1->indexOf(dxLayoutControl1), state.userTree);
        state.borrowing = false;
    });
    if (UserSettingsForm) {
        UserSettingsForm->UnregisterControl(&g);
        UserSettingsForm->RegisterControl(&g, [this] { FitParamsGrid(); });
    }

    s.filter.Filter = [this](QObject* watched, QEvent* event) { return paramsGridEvent(watched, event); };
    g.installEventFilter(&s.filter);
    g.viewport()->installEventFilter(&s.filter);
    cxSplitter1->installEventFilter(&s.filter);
}

bool TMDIChildForm::paramsGridEvent(QObject* watched, QEvent* event)
{
    QTableWidget& g = *grObjectParams;
    switch (event->type()) {
    case QEvent::KeyPress: {
        if (watched != &g)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            EditParam(0);
            return true;
        }
        if (key->matches(QKeySequence::Copy)) {
            CopyParamValue();
            return true;
        }
        if (key->matches(QKeySequence::Paste)) {
            PasteParamValue();
            return true;
        }
        return false;
    }
    case QEvent::Wheel: {
        if (watched != g.viewport())
            return false;
        const int dy = static_cast<QWheelEvent*>(event)->angleDelta().y();
        const int row = g.currentRow();
        if (dy != 0 && row >= 0) {
            const int next = qBound(0, row + (dy < 0 ? 1 : -1), g.rowCount() - 1);
            g.setCurrentCell(next, qMax(1, g.currentColumn()));
        }
        return true; // consumed
    }
    case QEvent::FocusIn:
        if (watched == &g)
            ParamFocusChanged();
        return false;
    case QEvent::Resize: {
        // Narrowed or widened with the pane or the row indicator: its
        // columns refit once the pane's layout has settled (the grid's new
        // height may bring in or take away the pane's scroll bar, and with
        // it the grid's width).
        const auto* resize = static_cast<QResizeEvent*>(event);
        TTabsState& s = *m_tabsState;
        if (watched == cxSplitter1) {
            // The window resized: the tree back at its width where the
            // window has the room, once the splitter has laid out.
            QMetaObject::invokeMethod(this, [this] { SettleTreeWidth(); }, Qt::QueuedConnection);
            return false;
        }
        if (watched == g.viewport() && resize->size().width() != resize->oldSize().width() && !s.refitQueued) {
            s.refitQueued = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_tabsState->refitQueued = false;
                    FitParamsGrid();
                },
                Qt::QueuedConnection);
        }
        return false;
    }
    case QEvent::FocusOut:
        if (watched == &g && Module()) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                Module()->FocusedParamID = VarNull();
        }
        return false;
    default:
        return false;
    }
}

// ---- tabs ----

void TMDIChildForm::BuildTabs()
{
    TChildDM* dm = Module();
    TTabsState& s = *m_tabsState;
    if (dm)
        dm->Grids.ValueOwner = &s;
    s.building = true;
    const auto done = qScopeGuard([&] { s.building = false; });
    // Under the type the tabs belong to: after a focus change the previous
    // type, after a change of look the current one.
    if (!VarIsNull(s.shownType) && ObjectTabControl->count() > 0)
        TabIndexByType.SetValue(VarKeyText(s.shownType), ObjectTabControl->currentIndex());
    s.shownType = dm ? dm->CurrentTypeID : VarNull();
    while (ObjectTabControl->count() > 0)
        ObjectTabControl->removeTab(0);

    QWidget* holder = ObjectTabControl->parentWidget();
    const int rows = dm ? dm->Tabs.GetCount() : 0;
    if (rows > 1) {
        for (int i = 0; i < rows; ++i) {
            const TAssociativeArray& tab = *dm->Tabs.GetItem(i);
            const int index = ObjectTabControl->addTab(textOf(tab, QStringLiteral("TAB_CAPTION")));
            ObjectTabControl->setTabData(index, tab.GetValue(QStringLiteral("TAB_ID")));
        }
        const QString type = VarKeyText(dm->CurrentTypeID);
        if (!VarIsNull(dm->CurrentTypeID) && TabIndexByType.HasKey(type)) {
            const int index = TabIndexByType.GetValue(type).toInt();
            if (index >= 0 && index < ObjectTabControl->count())
                ObjectTabControl->setCurrentIndex(index);
        }
    }
    // One tab or none: no strip, and it takes no room.
    if (holder)
        holder->setVisible(rows > 1);
}

void TMDIChildForm::RefreshCurrentTab()
{
    TChildDM* dm = Module();
    if (!dm)
        return;
    dm->Grids.ValueOwner = m_tabsState.get();
    TObjectTreeNode* node = FocusedNode();
    if (!node) {
        dm->LoadParams(nullptr, VarNull());
        FillParamsGrid();
        return;
    }
    const int index = ObjectTabControl->currentIndex();
    const QVariant tabId = index >= 0 && ObjectTabControl->count() > 0 ? ObjectTabControl->tabData(index) : QVariant();
    ShowTab(node, tabId.isValid() ? tabId : VarNull());
}

void TMDIChildForm::ShowTab(TObjectTreeNode* node, const QVariant& tabId)
{
    TChildDM* dm = Module();
    dm->LoadParams(node, tabId);
    dm->LoadTabGrids(node, tabId);
    FillParamsGrid();
}

void TMDIChildForm::SelectTab(const QVariant& tabId)
{
    for (int i = 0; i < ObjectTabControl->count(); ++i) {
        if (sameValue(ObjectTabControl->tabData(i), tabId))
            ObjectTabControl->setCurrentIndex(i);
    }
}

void TMDIChildForm::LocateInGrids(const QVariant& objId)
{
    if (TChildDM* dm = Module())
        dm->Grids.LocateAll(QStringLiteral("OBJ_ID"), objId);
}

// ---- the parameter grid ----

TAssociativeArray* TMDIChildForm::FocusedParamRow() const
{
    TChildDM* dm = Module();
    const int row = grObjectParams->currentRow();
    if (!dm || row < 0 || !grObjectParams->item(row, kIndexColumn))
        return nullptr;
    const int index = grObjectParams->item(row, kIndexColumn)->data(Qt::DisplayRole).toInt();
    return index >= 0 && index < dm->Params.GetCount() ? dm->Params.GetItem(index) : nullptr;
}

void TMDIChildForm::ShowParamRow(int tableRow, const TAssociativeArray& row)
{
    QTableWidget& g = *grObjectParams;
    auto* caption = g.item(tableRow, 0);
    auto* value = g.item(tableRow, 1);
    if (!caption || !value)
        return;
    const bool isFloat = KeyInt(row, QStringLiteral("PARAM_TYPE")) == 2;
    value->setText(isFloat && Module() ? Module()->Connector().VarToText(row.GetValue(kVal)) : textOf(row, kVal));
    // A value longer than a row of the whole screen may outgrow the row's
    // lines: its hint holds it whole.
    const QScreen* screen = g.screen();
    const bool overScreen =
        screen && g.fontMetrics().horizontalAdvance(value->text()) > screen->availableGeometry().width();
    value->setToolTip(overScreen ? value->text() : QString());

    // The value column: the parameter's colours while they are on; a
    // deleted value struck out always.
    value->setData(Qt::ForegroundRole, QVariant());
    value->setData(Qt::BackgroundRole, QVariant());
    if (colorsOn()) {
        for (const auto& [key, role] : {std::pair{"COLOR", Qt::ForegroundRole}, std::pair{"BKG_COLOR", Qt::BackgroundRole}}) {
            const QColor c = row.HasKey(QString::fromLatin1(key)) ? ColorFromVariant(row.GetValue(QString::fromLatin1(key)))
                                                                  : QColor();
            if (c.isValid())
                value->setData(role, c);
        }
    }
    // Only the strike-out is the row's own: the rest of the font is the
    // grid's, whatever font the user sets later.
    if (KeyInt(row, QStringLiteral("IS_DEL")) == 1) {
        QFont struck;
        struck.setStrikeOut(true);
        value->setData(Qt::FontRole, struck);
    } else {
        value->setData(Qt::FontRole, QVariant());
    }

    // The caption column: the grey style; grey text when not editable, red
    // when required and empty.
    const TGridStyle style = MainDM ? MainDM->GridGrayStyle : TGridStyle{};
    caption->setData(Qt::BackgroundRole, style.Color.isValid() ? QVariant(style.Color) : QVariant());
    QVariant text = style.TextColor.isValid() ? QVariant(style.TextColor) : QVariant();
    if (KeyInt(row, QStringLiteral("EDIT_TYPE")) != 1)
        text = ColorFromBGR(0x808080);
    else if (KeyInt(row, QStringLiteral("IS_REQUIRED")) == 1 && textOf(row, kVal).isEmpty())
        text = ColorFromBGR(0x0000FF);
    caption->setData(Qt::ForegroundRole, text);
}

void TMDIChildForm::FillParamsGrid()
{
    TChildDM* dm = Module();
    QTableWidget& g = *grObjectParams;
    TTabsState& s = *m_tabsState;
    const int count = dm ? dm->Params.GetCount() : 0;
    if (count == 0) {
        g.hide();
        // Nothing to show: the tree takes back what the pane borrowed.
        s.paneNeeds = 0;
        SettleTreeWidth();
    } else {
        g.show();
        const bool sameView = sameValue(dm->CurrentTypeID, dm->PreviousTypeID)
            && sameValue(dm->CurrentTabID, dm->PreviousTabID);
        if (!sameView)
            s.borrowing = true;
        const int focusRow = sameView ? qMax(0, g.currentRow()) : 0;
        {
            s.filling = true;
            const auto done = qScopeGuard([&] { s.filling = false; });
            g.setUpdatesEnabled(false);
            g.clearContents();
            g.setRowCount(count);
            for (int i = 0; i < count; ++i) {
                const TAssociativeArray& row = *dm->Params.GetItem(i);
                auto* caption = new QTableWidgetItem(textOf(row, QStringLiteral("PARAM_CAPTION")));
                caption->setFlags(Qt::ItemIsEnabled);
                g.setItem(i, 0, caption);
                auto* value = new QTableWidgetItem;
                value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                g.setItem(i, 1, value);
                g.setItem(i, 2, new QTableWidgetItem(textOf(row, QStringLiteral("SIZE_CAPTION"))));
                auto* index = new QTableWidgetItem;
                index->setData(Qt::DisplayRole, i);
                g.setItem(i, kIndexColumn, index);
                ShowParamRow(i, row);
            }
            g.setCurrentCell(qMin(focusRow, count - 1), 1);
            g.setUpdatesEnabled(true);
        }
        FitParamsGrid();
    }
    if (dm)
        dm->Grids.ShowAll(dm->CurrentTabID, ParamsContainerBody);
}

int TMDIChildForm::ParamsGridContentHeight() const
{
    int height = 2 * grObjectParams->frameWidth();
    if (!grObjectParams->horizontalHeader()->isHidden())
        height += grObjectParams->horizontalHeader()->sizeHint().height();
    for (int r = 0; r < grObjectParams->rowCount(); ++r)
        height += grObjectParams->rowHeight(r);
    // The scroll bar of columns wider together than the grid.
    const QHeaderView& header = *grObjectParams->horizontalHeader();
    if (header.sectionSize(0) + header.sectionSize(1) > paramsColumnRoom(*grObjectParams))
        height += grObjectParams->horizontalScrollBar()->sizeHint().height();
    return height;
}

void TMDIChildForm::FitParamsGrid()
{
    if (m_fittingParams || grObjectParams->isHidden())
        return;
    m_fittingParams = true;
    const auto done = qScopeGuard([&] { m_fittingParams = false; });
    const int least = fitParamsColumns(*grObjectParams);
    // What the pane needs besides the columns' room: the row indicator,
    // the frames, the scroll bar.
    m_tabsState->paneNeeds = least + RightLayoutControl->width() - paramsColumnRoom(*grObjectParams);
    SettleTreeWidth();
    grObjectParams->resizeRowsToContents();
    const int maxRow = kMaxLines * grObjectParams->fontMetrics().lineSpacing() + 6;
    for (int r = 0; r < grObjectParams->rowCount(); ++r)
        if (grObjectParams->rowHeight(r) > maxRow)
            grObjectParams->setRowHeight(r, maxRow);
    int height = ParamsGridContentHeight();
    if (TTabsState* s = m_tabsState.get()) {
        if (s->followingWidth)
            height = s->widthFit.Settle(grObjectParams->width(), height);
        else
            s->widthFit.Forget();
    }
    grObjectParams->setFixedHeight(height);
}

int TMDIChildForm::TreeCaptionsWidth() const
{
    const QTreeView& tree = *trObjectList;
    // The tree's frame, its scroll bar and the pane's margins beside the
    // captions in sight.
    const int beside = dxLayoutControl1->width() - tree.viewport()->width();
    return static_cast<const QAbstractItemView&>(tree).sizeHintForColumn(0) + std::max(0, beside);
}

void TMDIChildForm::SettleTreeWidth()
{
    TTabsState& s = *m_tabsState;
    QList<int> sizes = cxSplitter1->sizes();
    const int tree = cxSplitter1->indexOf(dxLayoutControl1), pane = cxSplitter1->indexOf(RightLayoutControl);
    if (tree < 0 || pane < 0 || sizes.size() <= std::max(tree, pane) || !cxSplitter1->isVisible())
        return;
    const int total = sizes[tree] + sizes[pane];
    if (total <= 0)
        return;
    if (s.userTree < 0)
        s.userTree = sizes[tree];
    int width = s.userTree;
    // The pane borrows what its parameters lack, the tree keeping what
    // its captions need (or its own width, when less).
    if (const int lacking = s.paneNeeds - (total - width); s.borrowing && lacking > 0)
        width = std::max(width - lacking, std::min(width, TreeCaptionsWidth()));
    // A narrow window: the pane keeps its least, the tree its own.
    const QSize paneLeast = RightLayoutControl->minimumSizeHint().expandedTo(RightLayoutControl->minimumSize());
    width = std::min(width, total - paneLeast.width());
    const QSize treeLeast = dxLayoutControl1->minimumSizeHint().expandedTo(dxLayoutControl1->minimumSize());
    width = std::max(width, treeLeast.width());
    if (width != sizes[tree]) {
        sizes[tree] = width;
        sizes[pane] = total - width;
        cxSplitter1->setSizes(sizes);
    }
}

void TMDIChildForm::ScrollToFocusedParam()
{
    const int row = grObjectParams->currentRow();
    if (row < 0 || grObjectParams->isHidden() || !grObjectParams->hasFocus())
        return;
    const QRect r = grObjectParams->visualItemRect(grObjectParams->item(row, 1));
    const QPoint top = grObjectParams->viewport()->mapTo(ParamsContainerBody, r.topLeft());
    ParamsContainer->ensureVisible(top.x(), top.y() + r.height() / 2, 0, r.height() / 2 + 2);
}

void TMDIChildForm::ParamFocusChanged()
{
    TChildDM* dm = Module();
    if (!dm || m_tabsState->filling)
        return;
    if (const TAssociativeArray* row = FocusedParamRow())
        dm->FocusedParamID = row->GetValue(QStringLiteral("PARAM_ID"));
    UpdateNodeSummary(FocusedNode());
    ScrollToFocusedParam();
}

// ---- commands ----

void TMDIChildForm::ParamMenuPopup()
{
    TTabsState& s = *m_tabsState;
    s.items[TTabsState::miOpenDoc]->setVisible(false);
    const TAssociativeArray* row = FocusedParamRow();
    if (!row)
        return;
    const TValueMenuState m = ValueMenuState(row);
    s.items[TTabsState::miEditParam]->setEnabled(m.Edit);
    s.items[TTabsState::miDropParam]->setEnabled(m.Reset);
    s.items[TTabsState::miPasteParamValue]->setEnabled(m.Paste);
    s.items[TTabsState::miObjectParamInfo]->setEnabled(m.Info);
    s.items[TTabsState::miCopyParamValue]->setEnabled(m.Copy);
    s.items[TTabsState::miEditList]->setEnabled(m.EditList);
    s.items[TTabsState::miEditList]->setVisible(m.EditList);
    s.items[TTabsState::miOpenDoc]->setVisible(m.OpenDoc);
}

void TMDIChildForm::EditParam(int flag)
{
    TChildDM* dm = Module();
    TAssociativeArray* row = FocusedParamRow();
    if (!dm || !row)
        return;
    const auto focusBack = qScopeGuard([&] {
        if (grObjectParams->isVisible())
            grObjectParams->setFocus();
        ScrollToFocusedParam();
    });
    if (!dm->CheckParamEdit(*row, 1))
        return;
    // The value is stored while the editor is up: a store that fails (a
    // conflict with another user's write) keeps it open with the user's
    // input, so that OK can be pressed again.
    TAssociativeArray shown;
    shown.Assign(row);
    bool tried = false;
    const int edited = EditObjectParam(dm, row, flag != 0, [&](TAssociativeArray& record) {
        if (!dm->CheckParamEdit(record, 2))
            return TParamCommit::Dropped;
        tried = true;
        return dm->StoreEditedValue(record, shown);
    });
    if (edited == 1) {
        afterParamStored(*row);
    } else if (tried) {
        // Given up after a refusal or another user's change: the tab, the
        // tree and the path show what is stored. The other user may have
        // changed any value the object's name is made of, not only this one.
        dm->KeepTabState();
        RefreshCurrentTab();
        if (TObjectTreeNode* node = FocusedNode()) {
            dm->RefreshNodeCaption(Tree(), node);
            SyncListView();
            UpdateNodeSummary(node);
        }
    }
}

void TMDIChildForm::DropParamValue()
{
    TAssociativeArray* row = FocusedParamRow();
    if (!row || textOf(*row, kVal).isEmpty())
        return;
    row->SetValue(QStringLiteral("DELETE_ME"), 1);
    row->DeleteKey(QStringLiteral("BLOBSTREAM")); // a pending file goes
    StoreParamValue(*row);
}

bool TMDIChildForm::StoreParamValue(TAssociativeArray& row)
{
    TChildDM* dm = Module();
    if (!dm->SaveParamValue(row)) {
        // The error was shown: the tab shows what is stored.
        dm->KeepTabState();
        RefreshCurrentTab();
        return false;
    }
    afterParamStored(row);
    return true;
}

void TMDIChildForm::afterParamStored(TAssociativeArray& row)
{
    AfterParamSaved(row, true);
    FitParamsGrid();
    RefreshWeights();
}

void TMDIChildForm::AfterParamSaved(TAssociativeArray& row, bool writeValue)
{
    TChildDM* dm = Module();
    if (!dm)
        return;
    TObjectTreeNode* node = FocusedNode();
    if (row.HasKey(QStringLiteral("REFRESH_REPORTS_MENU")) && row.GetValue(QStringLiteral("REFRESH_REPORTS_MENU")).toBool())
        BuildReportsMenu(node);
    const auto renameNode = [&] {
        if (!node)
            return;
        dm->RefreshNodeCaption(Tree(), node);
        SyncListView();
    };
    if (node && KeyInt(row, QStringLiteral("IS_TREEVIEW")) == 1)
        renameNode();
    if (writeValue) {
        const int tableRow = grObjectParams->currentRow();
        if (tableRow >= 0)
            ShowParamRow(tableRow, row);
    }
    // The refresh may replace the parameter rows: nothing reads the row after it.
    const QString flag = textOf(row, QStringLiteral("REFRESH_FLAG"));
    if (flag == QLatin1String("REFRESH_TAB")) {
        dm->KeepTabState();
        RefreshCurrentTab();
    } else if (flag == QLatin1String("REFRESH_CAPTION")) {
        renameNode();
    } else if (flag == QLatin1String("REFRESH_TAB_AND_CAPTION")) {
        dm->KeepTabState();
        renameNode();
        RefreshCurrentTab();
    } else if (flag == QLatin1String("REFRESH_TREE") || flag == QLatin1String("REFRESH_TREE_GO_OBJECT")) {
        ReselectFocusedNode();
    } else if (flag == QLatin1String("REFRESH_BRANCH")) {
        if (node)
            RefreshBranch(VarNull());
    }
}

void TMDIChildForm::CopyParamValue()
{
    const TAssociativeArray* row = FocusedParamRow();
    if (!row)
        return;
    const QString text = ParamClipboardText(*row, true);
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void TMDIChildForm::PasteParamValue()
{
    TChildDM* dm = Module();
    TAssociativeArray* row = FocusedParamRow();
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (!dm || !row || !mime || !mime->hasText() || KeyInt(*row, QStringLiteral("EDIT_TYPE")) != 1)
        return;
    const TFormatSettings& fs = dm->Connector().FormatSettings;
    const QString mask = row->HasKey(QStringLiteral("EDIT_MASK")) && !VarIsNull(row->GetValue(QStringLiteral("EDIT_MASK")))
        ? row->GetValue(QStringLiteral("EDIT_MASK")).toString()
        : QString();
    TEditMaskSeparators separators;
    separators.Date = fs.ShortDateFormat.size() > 2 ? fs.ShortDateFormat[2] : QChar(u'.');
    separators.Time = u':';
    const auto fitsMask = [&](const QString& text) { return ValueFitsEditMask(mask, text, separators); };
    if (!PasteValueAloud(this, *row, mime->text(), TPasteVariant::ParamGrid, fs, fitsMask))
        return;
    if (StoreParamValue(*row))
        FitParamsGrid();
}

void TMDIChildForm::ShowParamInfo()
{
    TChildDM* dm = Module();
    const TAssociativeArray* row = FocusedParamRow();
    if (!dm || !row)
        return;
    ShowMessageBox(this, dm->GetParamChangeInfo(dm->FocusedObjID, row->GetValue(QStringLiteral("PARAM_ID"))),
                   os::applicationTitle(), 3, 0);
}

void TMDIChildForm::EditParamList()
{
    TChildDM* dm = Module();
    const TAssociativeArray* row = FocusedParamRow();
    if (!dm || !row || KeyInt(*row, QStringLiteral("LIST_EDIT_TYPE")) != 1)
        return;
    const std::unique_ptr<QObject> editor =
        GetFrameworkDialogs().CreateListEditor(nullptr, *dm, row->GetValue(QStringLiteral("LIST_ID")));
    WindowAs<IModalWindow>(editor.get()).ShowModal();
}

} // namespace velmor
