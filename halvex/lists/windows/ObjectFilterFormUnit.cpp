/*
 * Runs an object filter on a worker thread and shows the returned cells in a banded grid, where
 * values can be edited, replaced and exported. ApplyFilter starts the wait and hands a fresh list
 * to the thread; WM_FILTERDONE brings control back to WMFilterDone, which takes the list over,
 * lays it out and ends the wait. The layout holds indexes into the cell list, so the two must be
 * replaced together. Regime 0 is export and regime 1 is edit, and they decide which commands,
 * selection and cell menu work. While a run waits, neither a second run nor closing is accepted.
 */
#include "ObjectFilterFormUnit.h"

#include "CellValueCommands.h"
#include "QuickExport.h"
#include "halvex/browser/datamodule/ApplyThreads.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/seams/FrameworkDialogs.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/mainwindow/MainUnit.h"
#include "halvex/browser/valueediting/ParamEditDispatch.h"
#include "halvex/browser/datamodule/TesseranUtilsUnit.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/exchange/filterfiles/FilterFileUnit.h"
#include "halvex/lists/ShownStep.h"
#include "halvex/lists/filters/FilterFieldsFormUnit.h"
#include "halvex/lists/filters/FilterFormUnit.h"
#include "halvex/lists/grid/GridCellPainter.h"
#include "halvex/base/MessageBoxForm.h"
#include "halvex/base/ProgressFormUnit.h"
#include "halvex/base/VelmorResources.h"
#include "halvex/base/VelmorSysUtils.h"
#include "halvex/base/VelmorVariants.h"
#include "platform/os/AccessKeys.h"
#include "platform/os/Application.h"
#include "platform/os/Prompts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHash>
#include <QCloseEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmor {

namespace {

// Ready-made keys, so that the lookups made for each row and each painted cell do not build a new
// QVariant every time.
const QVariant kIsDel(QStringLiteral("IS_DEL"));
const QVariant kColNum(QStringLiteral("COL_NUM"));
const QVariant kChildId(QStringLiteral("CHILD_ID"));
const QVariant kChildTypeId(QStringLiteral("CHILD_TYPE_ID"));

// Each "%s" of the pattern takes the next argument; the arguments' own
// text is never read as a pattern.
QString formatS(const QString& pattern, const QStringList& args)
{
    // The pattern "%s: %s" with "a%s" and "b" gives "a%s: b". A "%s" left without an argument
    // stays in the text, and surplus arguments are dropped.
    QString out;
    int next = 0;
    for (int i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] == u's' && next < args.size()) {
            out += args[next++];
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// A key may be missing, hold null or hold an empty string; all three count as no value here, so
// callers need one test only.
bool present(const TAssociativeArray& record, const QVariant& key)
{
    return record.HasKey(key) && !VarIsNullOrEmpty(record.GetValue(key)) &&
           !(record.GetValue(key).typeId() == QMetaType::QString && record.GetValue(key).toString().isEmpty());
}

// Loading and saving share these keys, so what is written is also what is asked for when the
// window is built.
TGeometryKeys geometryKeys()
{
    TGeometryKeys keys;
    keys.maximized = true;
    keys.editorMode = true;
    return keys;
}

} // namespace

// LoadGeometry and SaveGeometry both use this name; after a change, geometry saved under the
// former name is no longer found.
QString TObjectFilterForm::GeometrySection()
{
    return QStringLiteral("ObjectFilterForm");
}

QString TObjectFilterForm::FoundText(int count)
{
    return GetResourceText(QStringLiteral("RES#FILTEREDROWSCOUNT")).replace(QStringLiteral("%d"), QString::number(count));
}

// The order matters: the wait display and layOut need the controls, and LoadGeometry comes last
// because it may call SetRegime, which touches the buttons, the menus and the grid. The cell list
// starts empty rather than null.
TObjectFilterForm::TObjectFilterForm(QWidget* owner, TChildDM* dm)
    : QDialog(owner), m_dm(dm), m_cells(std::make_shared<TAssociativeArrayList>())
{
    buildControls();
    if (UserSettingsForm) {
        UserSettingsForm->ApplySkin(this);
        UserSettingsForm->ApplyCellHints(this);
        UserSettingsForm->RegisterControl(grFilteredObjectsList->View());
    }
    // Over the list, or over the object window while the list is hidden.
    m_wait = new TWaitDisplay(*this, [this]() -> QWidget* {
        if (!isVisible() && m_dm && m_dm->OwnerForm)
            return m_dm->OwnerForm->Form();
        return nullptr;
    });
    AutoScrollTimer = m_wait->Timer();
    // Held as a function so that ApplyFilter does not depend on the module itself. Without a
    // module it stays empty, and ApplyFilter then finishes a run with no rows.
    if (m_dm)
        m_startThread = [dm = m_dm](const QVariant& objId, std::shared_ptr<TAssociativeArrayList> results,
                                    QObject* window) { dm->StartFilterThread(objId, std::move(results), window); };
    // With no cells yet this gives an empty grid, a found count of zero and a disabled way to the
    // object.
    layOut();
    LoadGeometry();
}

// The grid is still alive in this body; Qt deletes it with the other children only in the base
// class's destructor.
TObjectFilterForm::~TObjectFilterForm()
{
    if (UserSettingsForm)
        UserSettingsForm->UnregisterControl(grFilteredObjectsList->View());
}

// Creates the menus, the tool bar, the grid and the buttons and connects them. Widgets are freed
// through their Qt parents, while the cell menu is held by a unique_ptr. The initial states set
// here are those of the export regime and must agree with SetRegime.
void TObjectFilterForm::buildControls()
{
    setObjectName(QStringLiteral("ObjectFilterForm"));
    setWindowTitle(QStringLiteral("Фильтр"));
    resize(800, 560);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);

    MainMenu = new QMenuBar(this);
    main->setMenuBar(MainMenu);
    QMenu* regime = MainMenu->addMenu(QStringLiteral("Режим"));
    miExportRegime = regime->addAction(QStringLiteral("Режим экспорта"));
    miExportRegime->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1));
    miEditRegime = regime->addAction(QStringLiteral("Режим редактирования"));
    miEditRegime->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F2));
    for (QAction* a : {miExportRegime, miEditRegime})
        a->setCheckable(true);
    // setChecked does not emit triggered, so this sets the mark without running SetRegime.
    miExportRegime->setChecked(true);
    connect(miExportRegime, &QAction::triggered, this, [this] { SetRegime(0); });
    connect(miEditRegime, &QAction::triggered, this, [this] { SetRegime(1); });

    OperationsBar = new QToolBar(this);
    OperationsBar->setObjectName(QStringLiteral("OperationsBar"));
    OperationsBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tlbFilter = OperationsBar->addAction(QStringLiteral("Настройка списка"));
    tblFields = OperationsBar->addAction(QStringLiteral("Настройка полей"));
    // The two export actions are also put into the operations menu below, so enabling or disabling
    // them once covers both places.
    m_exportMenu = new QMenu(this);
    miExportAll = m_exportMenu->addAction(QStringLiteral("Экспортировать все"));
    miExportSelected = m_exportMenu->addAction(QStringLiteral("Экспортировать выделенное"));
    tlbExport = new QToolButton(OperationsBar);
    tlbExport->setToolTip(QStringLiteral("Экспорт"));
    tlbExport->setText(QStringLiteral("Экспорт"));
    tlbExport->setMenu(m_exportMenu);
    // The button has no command of its own: a click opens the menu at once.
    tlbExport->setPopupMode(QToolButton::InstantPopup);
    OperationsBar->addWidget(tlbExport);
    tblReplace = OperationsBar->addAction(QStringLiteral("Автозамена"));
    tblEdit = OperationsBar->addAction(QStringLiteral("Редактирование"));
    // Both commands write values, so they stay off until SetRegime switches to the edit regime.
    tblReplace->setEnabled(false);
    tblEdit->setEnabled(false);
    main->addWidget(OperationsBar);

    QMenu* operations = MainMenu->addMenu(QStringLiteral("Операции"));
    miFiltr = operations->addAction(QStringLiteral("Настройка списка"));
    miFiltrFields = operations->addAction(QStringLiteral("Настройка полей"));
    operations->addAction(miExportAll);
    operations->addAction(miExportSelected);
    operations->addAction(tblReplace);
    operations->addAction(tblEdit);
    miFilterExport = operations->addAction(QStringLiteral("Экспорт фильтра"));
    miFilterImport = operations->addAction(QStringLiteral("Импорт фильтра"));
    operations->addSeparator();
    miClose = operations->addAction(QStringLiteral("Закрыть"));

    for (QAction* a : {tlbFilter, miFiltr})
        connect(a, &QAction::triggered, this, [this] { tlbFilterClick(); });
    for (QAction* a : {tblFields, miFiltrFields})
        connect(a, &QAction::triggered, this, [this] { tblFieldsClick(); });
    // The item's own text goes along and becomes the caption of the export dialog.
    connect(miExportAll, &QAction::triggered, this, [this] { ExportRows(false, miExportAll->text()); });
    connect(miExportSelected, &QAction::triggered, this,
            [this] { ExportRows(true, miExportSelected->text()); });
    connect(miFilterExport, &QAction::triggered, this, [this] { miFilterExportClick(); });
    connect(miFilterImport, &QAction::triggered, this, [this] { miFilterImportClick(); });
    connect(miClose, &QAction::triggered, this, [this] { close(); });

    auto* body = new QVBoxLayout;
    body->setContentsMargins(6, 4, 6, 6);
    lciObjectGrids = new QLabel(this);
    lciObjectGrids->setObjectName(QStringLiteral("lciObjectGrids"));
    body->addWidget(lciObjectGrids);
    grFilteredObjectsList = new TBandedGrid(this);
    grFilteredObjectsList->setObjectName(QStringLiteral("grFilteredObjectsList"));
    body->addWidget(grFilteredObjectsList, 1);
    TBandedGridView* view = grFilteredObjectsList->View();
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setItemDelegate(new TGridCellDelegate(
        [this](const QModelIndex& index, bool, bool, TCellLook& look) {
            // The view's rows may be in another order than the records, while the layout and the
            // deleted marks are indexed by record, so the row is translated first.
            const int record = grFilteredObjectsList->Model()->RecordAt(index.row());
            if (IsRowDeleted(record))
                look.StrikeOut = true;
            // In the edit regime a child's cell without the child takes no value.
            if (m_regime == 1 && index.column() >= kFirstFieldItem) {
                // The fixed columns come before the fields, so they are taken off: grid column
                // kFirstFieldItem is m_layout.Columns[0].
                const int column = index.column() - kFirstFieldItem;
                if (column < int(m_layout.Columns.size())) {
                    const TAssociativeArray* cell = FindCell(record, m_layout.Columns[size_t(column)].ColNum);
                    if (cell && !present(*cell, kChildId) && present(*cell, kChildTypeId))
                        look.Background = MainDM && MainDM->GridGrayStyle.Color.isValid()
                                              ? MainDM->GridGrayStyle.Color
                                              : QColor(Qt::lightGray);
                }
            }
        },
        view));
    connect(view, &TBandedGridView::FocusedRecordChanged, this, &TObjectFilterForm::focusedRecordChanged);
    connect(view, &QAbstractItemView::doubleClicked, this, [this] {
        if (m_regime == 0)
            btnGoToFocusedClick();
        else if (m_regime == 1)
            RunShowingFailure([this] { EditCell(false); });
    });

    // The cell menu of the edit regime; its shortcuts work in the grid.
    m_cellMenu = std::make_unique<TCellValueMenu>(this, true);
    view->addActions(m_cellMenu->Actions());
    // Lets eventFilter see the grid's key presses before the grid handles them.
    view->installEventFilter(this);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& pos) {
        if (m_regime != 1)
            return;
        editParamPopupMenuPopup();
        // For a scroll area Qt gives this position in the viewport's coordinates, so it is mapped
        // from the viewport and not from the view.
        m_cellMenu->Menu->popup(view->viewport()->mapToGlobal(pos));
    });
    // Bound to the selection model the view has now. Setting another model on the view makes Qt
    // create a new selection model, and this connection would have to be made again.
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { updateCellMenu(); });
    // Wraps each handler so that an error it throws is shown to the user instead of leaving a
    // slot, which Qt's event loop does not support.
    const auto onTrigger = [this](QAction* action, std::function<void()> handler) {
        connect(action, &QAction::triggered, this, [handler = std::move(handler)] { RunShowingFailure(handler); });
    };
    // True asks for the value editor whatever the type; with false, EditCell opens files and
    // pictures instead of editing them.
    onTrigger(m_cellMenu->miEditParam, [this] { EditCell(true); });
    onTrigger(m_cellMenu->miDropParam, [this] { DropCellValue(); });
    onTrigger(m_cellMenu->miOpenDoc, [this] { EditCell(false); });
    onTrigger(m_cellMenu->miEditList, [this] { miEditListClick(); });
    onTrigger(m_cellMenu->miCopyParamValue, [this] { miCopyParamValueClick(); });
    onTrigger(m_cellMenu->miPasteParamValue, [this] { miPasteParamValueClick(); });
    onTrigger(m_cellMenu->miObjectParamInfo, [this] { miObjectParamInfoClick(); });
    onTrigger(tblEdit, [this] { EditCell(false); });
    onTrigger(tblReplace, [this] { tblReplaceClick(); });

    auto* buttons = new QHBoxLayout;
    // The button sits in a widget of its own because two things switch it: the focused row enables
    // this widget, the regime enables the button. Qt lets a child take input only when both are
    // enabled, so neither has to know the other's state.
    lciGotoButton = new QWidget(this);
    auto* gotoLayout = new QHBoxLayout(lciGotoButton);
    gotoLayout->setContentsMargins(0, 0, 0, 0);
    btnGoToFocused = new QPushButton(QStringLiteral("Перейти к объекту"), lciGotoButton);
    gotoLayout->addWidget(btnGoToFocused);
    buttons->addWidget(lciGotoButton);
    btnRefresh = new QPushButton(QStringLiteral("Обновить"), this);
    buttons->addWidget(btnRefresh);
    btnQuickExport = new QPushButton(QStringLiteral("Экспорт"), this);
    btnQuickExport->setToolTip(
        QStringLiteral("Быстрый экспорт списка в электронную таблицу (MS Excel, OpenOffice Calc)"));
    buttons->addWidget(btnQuickExport);
    buttons->addStretch(1);
    btnClose = new QPushButton(QStringLiteral("Скрыть"), this);
    buttons->addWidget(btnClose);
    body->addLayout(buttons);
    main->addLayout(body, 1);

    connect(btnGoToFocused, &QPushButton::clicked, this, [this] { btnGoToFocusedClick(); });
    connect(btnRefresh, &QPushButton::clicked, this, [this] { btnRefreshClick(); });
    connect(btnQuickExport, &QPushButton::clicked, this, [this] { btnQuickExportClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

void TObjectFilterForm::SetWaitClock(IWaitClock* clock)
{
    m_wait->SetClock(clock);
}

void TObjectFilterForm::SetOnFilterDone(std::function<void()> done)
{
    m_onFilterDone = std::move(done);
}

// The text is also the part in brackets in ExportTitle. The same text again leaves the caption as
// it is.
void TObjectFilterForm::SetCaptionText(const QString& text)
{
    if (text == m_startText)
        return;
    m_startText = text;
    UpdateCaption();
}

// The object is remembered, so that a refresh or a changed filter repeats the run for it.
void TObjectFilterForm::RunFilter(const QVariant& objId)
{
    m_rootObjId = objId;
    ApplyFilter();
}

// Any result other than mrOk, the zero set beforehand included, is returned as Cancel.
int TObjectFilterForm::ShowModal()
{
    setResult(0);
    const int result = os::execModal(*this);
    return result == mrOk ? mrOk : mrCancel;
}

// Null without a module, and also when the module's form is not a TFilterForm, so each caller must
// check. fieldsWindow works the same way.
TFilterForm* TObjectFilterForm::filterEditor() const
{
    return m_dm ? dynamic_cast<TFilterForm*>(m_dm->GetFilterForm()) : nullptr;
}

TFilterFieldsForm* TObjectFilterForm::fieldsWindow() const
{
    return m_dm ? dynamic_cast<TFilterFieldsForm*>(m_dm->GetFilterFieldsForm()) : nullptr;
}

// ---- the run ----

void TObjectFilterForm::ApplyFilter()
{
    // A run under way is left alone: starting another would replace m_results while the first
    // thread still fills its list.
    if (m_wait->IsWaiting())
        return;
    QVariant parentType = VarNull();
    if (TFilterForm* editor = filterEditor())
        parentType = editor->GetParentTypeID();
    // The general caption is the fallback; the parent type's own caption replaces it when the
    // editor knows the type and the connector exists. layOut uses it as a column title.
    m_parentCaption = GetResourceText(QStringLiteral("RES#PARENT_OBJECT_CAPTION"));
    if (!VarIsNullOrEmpty(parentType) && VelmorDMConnector)
        m_parentCaption = VelmorDMConnector->GetTypeCaption(parentType);

    // The wait begins before the thread starts, so that a result can never arrive while the window
    // is not yet waiting.
    BeginWait(QStringLiteral("Поиск..."), 100, 0);
    // A new list shared with the thread. The grid goes on reading m_cells, so the former rows stay
    // shown and consistent until the run ends.
    m_results = std::make_shared<TAssociativeArrayList>();
    if (!m_startThread) {
        // Without a module there is no thread: an empty result at once.
        PostWindowMessage(this, TWindowMessage(WM_FILTERDONE));
        return;
    }
    try {
        m_startThread(m_rootObjId, m_results, this);
    } catch (...) {
        // A thread that did not start sends nothing: the run ends here, and
        // the caller learns of it.
        m_results.reset();
        m_wait->Abandon();
        throw;
    }
}

void TObjectFilterForm::BeginWait(const QString& text, int maximum, int minimum)
{
    m_wait->Begin(text, maximum, minimum);
}

void TObjectFilterForm::StepProgress(int counter)
{
    m_wait->Step(counter);
}

void TObjectFilterForm::CenterProgress()
{
    m_wait->Centre();
}

void TObjectFilterForm::EndWait(std::function<void()> then)
{
    m_wait->End(std::move(then));
}

// ---- the messages ----

void TObjectFilterForm::customEvent(QEvent* event)
{
    const auto* message = dynamic_cast<const TWindowMessage*>(event);
    if (!message)
        return QDialog::customEvent(event);
    // Called without RunShowingFailure, because WMFilterDone holds back a layout error itself
    // until the wait has ended. The two editing messages have no wait to close and show their
    // failures directly.
    if (event->type() == WM_FILTERDONE)
        WMFilterDone(*message);
    else if (event->type() == WM_EDITFILTER)
        RunShowingFailure([&] { WMEditFilter(*message); });
    else if (event->type() == WM_EDITFILTERFIELDS)
        RunShowingFailure([&] { WMEditFilterFields(*message); });
    else
        QDialog::customEvent(event);
}

// Ends a run, successful or failed: the rows the thread delivered are laid out in both cases, and
// the errors are shown after the wait.
void TObjectFilterForm::WMFilterDone(const TWindowMessage& message)
{
    // The thread has let go of the list: it becomes the cell list.
    if (m_results)
        m_cells = std::move(m_results);
    else if (!m_cells)
        m_cells = std::make_shared<TAssociativeArrayList>();
    m_results.reset();
    // A layout error must not skip EndWait. The window would otherwise go on waiting, and every
    // later run and every attempt to close would be refused.
    std::exception_ptr layoutError;
    try {
        layOut();
    } catch (...) {
        layoutError = std::current_exception();
    }
    const bool failed = message.Failed;
    const QString errorText = message.ErrorText;
    // Captures copies of the failure and its text rather than the message, so this step does not
    // depend on how long the event lives.
    EndWait([this, failed, errorText, layoutError] {
        if (failed)
            os::showException(std::make_exception_ptr(os::Exception(
                errorText.isEmpty() ? QStringLiteral("Фильтр не выполнен.") : errorText)));
        if (m_onFilterDone) {
            // The notification may clear itself while it runs.
            auto done = m_onFilterDone;
            done();
        }
        if (layoutError)
            os::showException(layoutError);
    });
}

// Rebuilds the whole grid from m_cells: first the layout, then bands and columns, then one record
// per row, and last the cell values.
void TObjectFilterForm::layOut()
{
    TBandedGridModel& model = *grFilteredObjectsList->Model();
    TBandedGridView& view = *grFilteredObjectsList->View();
    // Both are emptied before anything can throw, so that an error leaves no layout whose indexes
    // belong to the former cell list.
    m_deleted.clear();
    m_layout = TFilterLayout{};
    // Declared before the update guard and therefore run after it: fitting and focusing need a
    // model whose update has ended. It also runs when the layout throws, so the count and the
    // button match what the grid really holds.
    const auto finish = qScopeGuard([&] {
        const int rows = model.RecordCount();
        view.FitColumns();
        // Set by the row count first; focusing the first record below may switch it off again for
        // a deleted object or a gap in the numbering.
        lciGotoButton->setEnabled(rows > 0);
        view.horizontalHeader()->setVisible(rows > 0);
        if (rows > 0)
            view.FocusRecord(model.RecordAt(0));
        lciObjectGrids->setText(FoundText(rows));
    });
    const bool hasCells = m_cells && m_cells->GetCount() > 0;
    TFormatSettings formats;
    if (VelmorDMConnector)
        formats = VelmorDMConnector->FormatSettings;
    if (hasCells)
        m_layout = buildLayout(*m_cells, formats);

    // Empty only before the first run, when the constructor lays out the empty grid.
    if (m_parentCaption.isEmpty())
        m_parentCaption = GetResourceText(QStringLiteral("RES#PARENT_OBJECT_CAPTION"));
    QList<QString> bands;
    // Band 0 belongs to the listed objects' own type, and the bands from 1 on to child types.
    // Three bands thus give one caption from TypeId and two from ChildTypeId.
    bands.append(m_dm && hasCells ? m_dm->GetTypeCaption(m_layout.TypeId) : QString());
    for (size_t b = 1; b < m_layout.Bands.size(); ++b)
        bands.append(m_dm ? m_dm->GetTypeCaption(m_layout.Bands[b].ChildTypeId) : QString());
    // These four columns stand before the fields, which are appended right after them.
    // kFirstFieldItem must therefore equal their number, and a column added here moves it.
    QList<TBandedColumn> columns{
        {QStringLiteral("№ п/п"), TGridValueType::Integer, 0, false, 49, {}},
        {m_parentCaption, TGridValueType::String, 0, true, 173, {}},
        {QString(), TGridValueType::Integer, -1, false, -1, {}},
        {QString(), TGridValueType::Integer, -1, false, -1, {}},
    };
    for (const TFilterColumn& c : m_layout.Columns)
        columns.append(TBandedColumn{c.Caption, c.Type, c.Band, true, -1, {}});

    model.BeginUpdate();
    model.SetLayout(bands, columns);
    model.SetRowNumberColumn(kItemRowNumber);
    // Closes the update even when filling throws. The bands are shown only when there are cells,
    // and only an empty grid gets its columns stretched by auto width.
    const auto endUpdate = qScopeGuard([&] {
        model.EndUpdate();
        TGridBands shown = model.Bands();
        for (TGridBand& band : shown.Bands)
            band.Visible = hasCells;
        view.BandedHeader()->SetBands(shown);
        view.SetAutoWidth(!hasCells);
    });
    // One mark per row, all unset, so that a row without cells has a mark too.
    m_deleted.assign(m_layout.Rows.size(), false);
    static const QVariant kVal(QStringLiteral("VAL"));
    for (size_t r = 0; r < m_layout.Rows.size(); ++r) {
        // Records are added in the order of the rows, so record r stands for m_layout.Rows[r].
        // FirstCell and cellAt rely on this when they use a record number as a row index.
        const int record = model.AppendRecord();
        const TFilterRow& row = m_layout.Rows[r];
        model.SetValue(record, kItemRowNum, qlonglong(r));
        // A row without a first cell is a gap in the numbering: it keeps its number and stays
        // otherwise empty.
        if (row.FirstCell < 0)
            continue;
        const TAssociativeArray& first = *m_cells->GetItem(row.FirstCell);
        model.SetValue(record, kItemParent, row.ParentCaption);
        model.SetValue(record, kItemFirstCol, first.GetValue(kColNum));
        // A missing or empty IS_DEL counts as not deleted; only the value 1 marks the row.
        m_deleted[r] = present(first, kIsDel) && first.GetValue(kIsDel).toInt() == 1;
    }
    // The places run parallel to the cell list: place i says where cell i goes. A negative row or
    // column means that the cell has no place in the grid, and it is passed over.
    for (size_t i = 0; i < m_layout.CellPlaces.size(); ++i) {
        const TCellPlace& place = m_layout.CellPlaces[i];
        if (place.Row < 0 || place.Column < 0)
            continue;
        // A value the column does not take leaves the cell empty.
        model.SetValue(place.Row, kFirstFieldItem + place.Column, m_cells->GetItem(int(i))->GetValue(kVal));
    }
}

void TObjectFilterForm::WMEditFilter(const TWindowMessage& message)
{
    TFilterForm* editor = filterEditor();
    if (!editor)
        return;
    // The message carries the id of the filter to open. Unless the editor ends with OK, the list
    // and its caption stay as they were.
    editor->OpenFilter(QVariant(message.Id()));
    if (editor->ShowModal() != TFilterForm::mrOk)
        return;
    UpdateCaption();
    ApplyFilter();
}

// Only opens the fields set in its window; no run follows from here.
void TObjectFilterForm::WMEditFilterFields(const TWindowMessage& message)
{
    if (TFilterFieldsForm* fields = fieldsWindow())
        fields->OpenFieldsSet(QVariant(message.Id()));
}

// ---- cells and rows ----

const TAssociativeArray* TObjectFilterForm::FindCell(int row, int colNum) const
{
    // Takes the column's COL_NUM, not its position in the grid. The index is checked against the
    // list as well, because a negative one means that the row has no such cell.
    const int i = m_layout.FindCell(row, colNum);
    return i >= 0 && m_cells && i < m_cells->GetCount() ? m_cells->GetItem(i) : nullptr;
}

// The first cell stands for the row's object: it carries the ids that going to the object and
// exporting use. Null for a record out of range and for a gap.
const TAssociativeArray* TObjectFilterForm::FirstCell(int record) const
{
    if (record < 0 || record >= int(m_layout.Rows.size()) || !m_cells)
        return nullptr;
    const int i = m_layout.Rows[size_t(record)].FirstCell;
    return i >= 0 && i < m_cells->GetCount() ? m_cells->GetItem(i) : nullptr;
}

// Decides whether the focused row offers a way to its object; a row marked as deleted does not.
void TObjectFilterForm::focusedRecordChanged(int record)
{
    if (record < 0)
        return;
    const TAssociativeArray* first = FirstCell(record);
    if (!first) {
        // A gap in the server's numbering: there is no object to go to.
        lciGotoButton->setEnabled(false);
        return;
    }
    if (present(*first, kIsDel))
        lciGotoButton->setEnabled(first->GetValue(kIsDel).toInt() != 1);
}

// The record is read before the window closes, and the list gives way before the object window
// moves. The cells outlive the closing, so the row can still be looked up afterwards. Without an
// object window nothing more happens.
void TObjectFilterForm::btnGoToFocusedClick()
{
    const int record = grFilteredObjectsList->View()->FocusedRecord();
    done(mrCancel);
    const TAssociativeArray* first = FirstCell(record);
    if (!first || !m_dm)
        return;
    if (auto* window = dynamic_cast<TMDIChildForm*>(m_dm->OwnerForm))
        window->GoToObject(*first);
}

// ---- cell editing ----

TFormatSettings TObjectFilterForm::formats() const
{
    // The module's own connector comes first, then the global one, then the default formats, so
    // that reading and showing a value works without either.
    if (m_dm)
        return m_dm->Connector().FormatSettings;
    return VelmorDMConnector ? VelmorDMConnector->FormatSettings : TFormatSettings{};
}

// Takes a position among the field columns and translates it to the COL_NUM the layout searches
// by. The result points into m_cells, so a change through it changes the list itself.
TAssociativeArray* TObjectFilterForm::cellAt(int record, int column) const
{
    if (column < 0 || column >= int(m_layout.Columns.size()))
        return nullptr;
    const int i = m_layout.FindCell(record, m_layout.Columns[size_t(column)].ColNum);
    return i >= 0 && m_cells && i < m_cells->GetCount() ? m_cells->GetItem(i) : nullptr;
}

// Gives the cell the commands work on. In the fixed columns the position becomes negative and
// cellAt finds nothing, so commands do nothing there. The pointer is good only until the next run
// replaces the cell list.
std::optional<TObjectFilterForm::TFocusedCell> TObjectFilterForm::FocusedCell() const
{
    const TBandedGridView* view = grFilteredObjectsList->View();
    const QModelIndex current = view->currentIndex();
    const int record = view->FocusedRecord();
    if (!current.isValid() || record < 0)
        return std::nullopt;
    const int column = current.column() - kFirstFieldItem;
    TAssociativeArray* cell = cellAt(record, column);
    if (!cell)
        return std::nullopt;
    return TFocusedCell{record, column, cell};
}

// The counterpart of FocusedCell: the record is translated to its shown row, and the fixed columns
// are added back.
void TObjectFilterForm::FocusCell(int record, int column)
{
    TBandedGridModel& model = *grFilteredObjectsList->Model();
    grFilteredObjectsList->View()->setCurrentIndex(model.index(model.RowOf(record), kFirstFieldItem + column));
}

// Makes the record a command may change and store, as a copy, so that a cancelled or failed edit
// leaves the list alone. For a child's column it is redirected to the child: OBJ_ID 10 with
// CHILD_ID 25 and CHILD_TYPE_ID 3 becomes OBJ_ID 25 and TYPE_ID 3. Null means that there is no
// object to store the value for.
std::unique_ptr<TAssociativeArray> TObjectFilterForm::TargetRecord(const TAssociativeArray& cell)
{
    auto copy = std::make_unique<TAssociativeArray>();
    copy->Assign(&cell);
    if (present(cell, kChildTypeId)) {
        // A child type's column: the row's object holds no such value.
        if (!present(cell, kChildId))
            return nullptr;
        copy->SetValue(QStringLiteral("OBJ_ID"), cell.GetValue(kChildId));
        copy->SetValue(QStringLiteral("TYPE_ID"), cell.GetValue(kChildTypeId));
    }
    if (!present(*copy, QVariant(QStringLiteral("OBJ_ID"))))
        return nullptr;
    return copy;
}

// Outside the edit regime, or without a focused cell, the menu gets the default state. It runs on
// each change of the current cell because the actions' shortcuts work without the menu being
// opened.
void TObjectFilterForm::updateCellMenu()
{
    const auto focused = m_regime == 1 ? FocusedCell() : std::nullopt;
    m_cellMenu->Apply(focused ? ValueMenuState(focused->Cell) : TValueMenuState{});
}

void TObjectFilterForm::editParamPopupMenuPopup()
{
    updateCellMenu();
}

// The grid is changed only after the module reports the value as saved, so it does not show a
// value that was refused.
bool TObjectFilterForm::StoreCellValue(TAssociativeArray& record, int gridRecord, int column)
{
    if (!m_dm || !m_dm->SaveParamValue(record))
        return false;
    ShowStoredValue(record, gridRecord, column);
    return true;
}

void TObjectFilterForm::EditCell(bool direct)
{
    const auto focused = FocusedCell();
    if (!focused || !m_dm)
        return;
    const auto copy = TargetRecord(*focused->Cell);
    if (!copy)
        return;
    const auto type = KeyInt(*copy, QStringLiteral("PARAM_TYPE"));
    // For types 11 and 12 the value is a stored document whose id is in LISTVAL_ID, while opening
    // it expects BLOB_ID. Type 11 opens as a file and type 12 as a picture; nothing is stored on
    // this path.
    if (!direct && (type == 11 || type == 12)) {
        copy->SetValue(QStringLiteral("BLOB_ID"), copy->GetValue(QStringLiteral("LISTVAL_ID")));
        if (type == 11)
            m_dm->OpenFileParam(*copy);
        else
            GetFrameworkDialogs().ShowPicture(*m_dm, *copy);
        return;
    }
    // The value is stored while the editor is up, as in the object window:
    // a conflict keeps it open with the user's input, and a value another
    // user changed since the list was read is replaced only when the user
    // says so.
    TAssociativeArray shown;
    // Taken before the editor changes the copy: StoreEditedValue compares against what the user
    // saw when the edit began.
    shown.Assign(copy.get());
    // Tells a plain cancel from a cancel after an attempt to store. After an attempt the database
    // may hold another value than the grid, so the cell is read again; after a plain cancel
    // nothing needs reading.
    bool tried = false;
    const int edited = EditObjectParam(m_dm, copy.get(), false, [&](TAssociativeArray& record) {
        tried = true;
        return m_dm->StoreEditedValue(record, shown);
    });
    if (edited == 1)
        ShowStoredValue(*copy, focused->Record, focused->Column);
    else if (tried)
        ShowStoredValueOf(*copy, focused->Record, focused->Column);
}

// Updates the cell record first and then shows its VAL, so the grid and the list cannot differ. A
// cell that no longer exists is passed over.
void TObjectFilterForm::ShowStoredValue(const TAssociativeArray& record, int gridRecord, int column)
{
    // The stored value, also in the cell record: a later copy or clear
    // works on what the cell shows.
    if (TAssociativeArray* cell = cellAt(gridRecord, column)) {
        TakeStoredValue(*cell, record, KeyInt(*cell, QStringLiteral("PARAM_TYPE")), formats());
        grFilteredObjectsList->Model()->SetValue(gridRecord, kFirstFieldItem + column,
                                                  GridValueOf(cell->GetValue(QStringLiteral("VAL"))));
    }
}

// Reads the present value into the record and shows it. Needs m_dm, which EditCell has checked.
void TObjectFilterForm::ShowStoredValueOf(TAssociativeArray& record, int gridRecord, int column)
{
    try {
        m_dm->ReadStoredValue(record);
    } catch (const std::exception&) {
        return; // the cell keeps what it showed; the next refresh reads it
    }
    ShowStoredValue(record, gridRecord, column);
}

// Tests the same state that enables the menu item, then marks a copy for clearing. The cell itself
// changes only if the cleared value is stored.
void TObjectFilterForm::DropCellValue()
{
    const auto focused = FocusedCell();
    if (!focused || !ValueMenuState(focused->Cell).Reset)
        return;
    const auto copy = TargetRecord(*focused->Cell);
    if (copy && MarkForClearing(*copy))
        StoreCellValue(*copy, focused->Record, focused->Column);
}

// Reads the cell itself, since nothing is written. An empty text leaves the clipboard with what it
// held.
void TObjectFilterForm::miCopyParamValueClick()
{
    const auto focused = FocusedCell();
    if (!focused || !ValueMenuState(focused->Cell).Copy)
        return;
    const QString text = ParamClipboardText(*focused->Cell, false);
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

// Needs text on the clipboard and a cell whose menu state allows pasting. The text is put into a
// copy, which is then stored like any edited value.
void TObjectFilterForm::miPasteParamValueClick()
{
    const auto focused = FocusedCell();
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!focused || !m_dm || !mime || !mime->hasText() || !ValueMenuState(focused->Cell).Paste)
        return;
    const auto copy = TargetRecord(*focused->Cell);
    // A refused paste changes nothing and says why.
    if (copy && PasteValueAloud(this, *copy, mime->text(), TPasteVariant::ObjectGrid, formats()))
        StoreCellValue(*copy, focused->Record, focused->Column);
}

// Only a list whose LIST_EDIT_TYPE is 1 can be edited from here. The editor is owned by this
// function and is freed after it closes.
void TObjectFilterForm::miEditListClick()
{
    const auto focused = FocusedCell();
    if (!focused || !m_dm || KeyInt(*focused->Cell, QStringLiteral("LIST_EDIT_TYPE")) != 1)
        return;
    const std::unique_ptr<QObject> editor =
        GetFrameworkDialogs().CreateListEditor(nullptr, *m_dm, focused->Cell->GetValue(QStringLiteral("LIST_ID")));
    WindowAs<IModalWindow>(editor.get()).ShowModal();
}

// Asks with the target's OBJ_ID, so in a child's column the information is about the child and not
// about the row's object.
void TObjectFilterForm::miObjectParamInfoClick()
{
    const auto focused = FocusedCell();
    if (!focused || !m_dm || !ValueMenuState(focused->Cell).Info)
        return;
    const auto copy = TargetRecord(*focused->Cell);
    if (!copy)
        return;
    const QString text =
        m_dm->GetParamChangeInfo(copy->GetValue(QStringLiteral("OBJ_ID")), copy->GetValue(QStringLiteral("PARAM_ID")));
    ShowMessageBox(this, text, os::applicationTitle(), 3, 0);
}

// Asks for one value in the editor and stores it in the focused column of every row that has a
// target. With five rows, one of them lacking the child, four values are stored. Not only selected
// rows are changed.
void TObjectFilterForm::tblReplaceClick()
{
    const auto focused = FocusedCell();
    if (!focused || !m_dm)
        return;
    std::unique_ptr<TAssociativeArray> edited = TargetRecord(*focused->Cell);
    // The focused cell may lack its child and so have no target. A plain copy then serves as the
    // pattern for the editor, and the loop below passes that row over.
    if (!edited) {
        edited = std::make_unique<TAssociativeArray>();
        edited->Assign(focused->Cell);
    }
    MarkForReplacing(*edited);
    // No storing function is given here, unlike in EditCell: the values are written by the loop,
    // one row at a time.
    if (EditObjectParam(m_dm, edited.get(), false) != 1)
        return;
    QVariant val, listvalId;
    TakeReplacement(*edited, val, listvalId);
    // Every row in record order; a failing row has shown its error and the
    // others are still stored.
    const int records = grFilteredObjectsList->Model()->RecordCount();
    for (int record = 0; record < records; ++record) {
        const TAssociativeArray* cell = cellAt(record, focused->Column);
        // Each row gets a fresh target from its own cell, so only VAL and LISTVAL_ID are shared
        // between the rows and the object ids stay their own.
        const auto copy = cell ? TargetRecord(*cell) : nullptr;
        if (!copy)
            continue;
        copy->SetValue(QStringLiteral("VAL"), val);
        copy->SetValue(QStringLiteral("LISTVAL_ID"), listvalId);
        StoreCellValue(*copy, record, focused->Column);
    }
}

bool TObjectFilterForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grFilteredObjectsList->View() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            // Returning true ends the key's handling here, so that it neither reaches the grid nor
            // goes on to the dialog, where Qt would press a default button.
            RunShowingFailure([this] { EditCell(false); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- commands ----

void TObjectFilterForm::btnRefreshClick()
{
    // Repeats the run for the object last given to RunFilter, with the filter as it now stands.
    ApplyFilter();
}

// Shows the editor with the filter it already holds, where WMEditFilter first opens one by id. The
// caption is renewed because the type may have changed.
void TObjectFilterForm::tlbFilterClick()
{
    TFilterForm* editor = filterEditor();
    if (!editor || editor->ShowModal() != TFilterForm::mrOk)
        return;
    UpdateCaption();
    ApplyFilter();
}

void TObjectFilterForm::tblFieldsClick()
{
    TFilterForm* editor = filterEditor();
    TFilterFieldsForm* fields = fieldsWindow();
    if (!editor || !fields)
        return;
    // The type must be set before the window is shown, so that it offers the fields of the
    // filter's present type.
    fields->SetTypeID(editor->GetTypeID());
    if (fields->ShowModal() == TFilterFieldsForm::mrOk)
        ApplyFilter();
}

void TObjectFilterForm::btnQuickExportClick()
{
    RunShowingFailure([this] { QuickExportGrid(*this, ExportTitle(), *grFilteredObjectsList->Model()); });
}

// With type "Pupils" and start text "5A" the title is "Pupils (5A)"; without the start text it is
// "Pupils", and without a type caption the window's title. Passing both texts to one arg call
// keeps a "%2" inside the first from being filled in.
QString TObjectFilterForm::ExportTitle() const
{
    QVariant typeId = VarNull();
    if (TFilterForm* editor = filterEditor())
        typeId = editor->GetTypeID();
    const QString type = m_dm && !VarIsNull(typeId) ? m_dm->GetTypeCaption(typeId) : QString();
    if (type.isEmpty())
        return windowTitle();
    return m_startText.isEmpty() ? type : QStringLiteral("%1 (%2)").arg(type, m_startText);
}

void TObjectFilterForm::ExportRows(bool selectedOnly, const QString& caption)
{
    if (!m_dm)
        return;
    RunShowingFailure([&] {
        TBandedGridModel& model = *grFilteredObjectsList->Model();
        TAssociativeArrayList rows;
        QList<int> records;
        if (selectedOnly) {
            // The selected records only; the other branch takes all of them in the order the grid
            // shows.
            records = grFilteredObjectsList->View()->SelectedRecords();
        } else {
            for (int r = 0; r < model.RecordCount(); ++r)
                records.append(model.RecordAt(r));
        }
        for (const int record : records)
            if (const TAssociativeArray* first = FirstCell(record)) {
                // A record that is a gap has no first cell and is left out, so there may be fewer
                // rows than records. Only the ids that name the object and its parent go to the
                // dialog.
                TAssociativeArray* row = rows.Add();
                for (const char* key : {"PARENT_TYPE_ID", "PARENT_ID", "OBJ_ID", "TYPE_ID"})
                    row->SetValue(QString::fromLatin1(key), first->GetValue(QString::fromLatin1(key)));
            }
        TAssociativeArrayList fields;
        QVariant typeId = VarNull();
        if (TFilterForm* editor = filterEditor())
            typeId = editor->GetTypeID();
        if (TFilterFieldsForm* window = fieldsWindow()) {
            // Comes before the checked fields are read, since they belong to a type. Without a
            // fields window the list stays empty.
            window->SetTypeID(typeId);
            window->GetCheckedFields(fields);
        }
        // The dialog is given the local lists, so they are declared before it: they are still
        // there while it runs and are destroyed after it.
        std::unique_ptr<QObject> dialog =
            GetFrameworkDialogs().CreateExportParamsSelectForm(this, *m_dm, rows, fields, m_dm->LevelID, typeId);
        IModalWindow& modal = WindowAs<IModalWindow>(dialog.get());
        // The menu item's caption without its access letter's mark.
        modal.SetCaption(os::plainCaption(caption));
        modal.ShowModal();
    });
}

void TObjectFilterForm::miFilterExportClick()
{
    TFilterForm* editor = filterEditor();
    TFilterFieldsForm* fields = fieldsWindow();
    // All four are needed below, so the command does nothing if any is missing.
    if (!m_dm || !editor || !fields || !VelmorDMConnector)
        return;
    RunShowingFailure([&] {
        TVelmorDMConnector& connector = *VelmorDMConnector;
        // The dialog opens in the exchange folder of the host's settings,
        // where filter files go to and come from.
        os::FileRequest request;
        request.filter = QtFileFilter(FilterFileDialogFilter());
        request.folder = connector.ExchangeFolder;
        // Suggests a file name made from the filter's title, its type, today's date and the
        // organisation's short name; the user may change it in the dialog.
        request.fileName = FilterExportFileName(
            editor->windowTitle(), editor->GetTypeCaption(), QDate::currentDate(), connector.FormatSettings,
            VarKeyText(connector.OrganizationInfo.GetValue(QStringLiteral("ORGANIZATION_SHORT_NAME"))));
        request.defaultSuffix = QStringLiteral("flr");
        request.owner = this;
        const QString path = os::prompts().saveFile(request);
        // An empty path means that the dialog was cancelled.
        if (path.isEmpty())
            return;
        // Set first, so that the fields set exported with the filter is the one for the filter's
        // type.
        fields->SetTypeID(editor->GetTypeID());
        StartFilterExport(connector.dbBase, m_dm->LevelID, m_dm->UserID, fields->GetFieldsSetID(),
                          editor->GetFilterID(), path);
    });
}

void TObjectFilterForm::miFilterImportClick()
{
    if (!m_dm || !VelmorDMConnector)
        return;
    RunShowingFailure([&] {
        TVelmorDMConnector& connector = *VelmorDMConnector;
        os::FileRequest request;
        request.filter = QtFileFilter(FilterFileDialogFilter());
        request.folder = connector.ExchangeFolder;
        request.owner = this;
        const QString path = os::prompts().openFile(request);
        if (path.isEmpty())
            return;
        // The types the filter editor offers: those below the module's type.
        TAssociativeArrayList types;
        m_dm->GetChildTypes(VarNull(), types, true);
        // A refusal names the file's type and the focused one; the thread
        // reads them from copies of the level's type captions.
        QHash<QString, QString> captions;
        for (int i = 0; i < m_dm->LevelTypes.GetCount(); ++i) {
            const TAssociativeArray& type = *m_dm->LevelTypes.GetItem(i);
            // Keys are made with VarKeyText, and the lookup in the function below uses it too, so
            // a type id is found whatever kind of variant carries it.
            captions.insert(VarKeyText(type.GetValue(QStringLiteral("TYPE_ID"))),
                            VarKeyText(type.GetValue(QStringLiteral("TYPE_CAPTION"))));
        }
        const QString focused = m_dm->GetTypeCaption(m_dm->CurrentTypeID);
        StartFilterImport(this, connector.dbBase, path, connector.GetDatabaseVersion(), types, this, m_dm->LevelID,
                          m_dm->UserID, [captions, focused](const QVariant& typeId) {
                              // A null type id, or one not among the level's types, gives an empty
                              // caption for the message. Both captions are captured by value, so
                              // they do not depend on this function's locals.
                              return WrongFilterTypeMessage(
                                  VarIsNull(typeId) ? QString() : captions.value(VarKeyText(typeId)), focused);
                          });
    });
}

// ---- look, regime and geometry ----

void TObjectFilterForm::UpdateCaption()
{
    QVariant typeId = VarNull();
    if (TFilterForm* editor = filterEditor())
        typeId = editor->GetTypeID();
    QString regime;
    if (m_regime == 0)
        regime = GetResourceText(QStringLiteral("RES#EXPORT_REGIME"));
    else if (m_regime == 1)
        regime = GetResourceText(QStringLiteral("RES#EDIT_REGIME"));
    // The arguments fill the pattern in this order: start text, type caption, regime. The resource
    // text must keep its "%s" marks in the same order.
    setWindowTitle(formatS(GetResourceText(QStringLiteral("RES#FILTROBJCAPTION")),
                           {m_startText, m_dm ? m_dm->GetTypeCaption(typeId) : QString(), regime}));
}

void TObjectFilterForm::SetRegime(int regime)
{
    // Clicking a checkable action flips its mark before this is called. Choosing the regime
    // already in force would so remove its mark, and both marks are put back here.
    if (regime == m_regime) {
        miExportRegime->setChecked(m_regime == 0);
        miEditRegime->setChecked(m_regime == 1);
        return;
    }
    m_regime = regime;
    if (regime == 0 || regime == 1) {
        const bool exporting = regime == 0;
        // Going to the object and exporting belong to regime 0, editing and replacing to regime 1.
        // The button is switched here apart from its container, which follows the focused row.
        btnGoToFocused->setEnabled(exporting);
        tlbExport->setEnabled(exporting);
        miExportAll->setEnabled(exporting);
        miExportSelected->setEnabled(exporting);
        tblEdit->setEnabled(!exporting);
        tblReplace->setEnabled(!exporting);
        miExportRegime->setChecked(exporting);
        miEditRegime->setChecked(!exporting);
        TBandedGridView* view = grFilteredObjectsList->View();
        // Export works on whole rows and allows several; editing works on one cell at a time,
        // which is what FocusedCell returns.
        view->setSelectionBehavior(exporting ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
        view->setSelectionMode(exporting ? QAbstractItemView::ExtendedSelection
                                         : QAbstractItemView::SingleSelection);
    }
    UpdateCaption();
    updateCellMenu();
    // The cells' background depends on the regime, so the grid must be painted again although no
    // value changed.
    grFilteredObjectsList->View()->viewport()->update();
}

// Mode 1 means 32-pixel icons and mode 0 means 16-pixel ones. Other values are remembered but
// change nothing. Without the main data module only the size is set.
void TObjectFilterForm::SetLargeIcons(int mode)
{
    if (mode == m_iconMode)
        return;
    m_iconMode = mode;
    if (mode != 0 && mode != 1)
        return;
    const int side = mode == 1 ? 32 : 16;
    OperationsBar->setIconSize(QSize(side, side));
    if (!MainDM)
        return;
    // The bar's pictures in the main data module's image lists.
    const TImageList& images = mode == 1 ? MainDM->ToolBarBigImageList : MainDM->ToolBarImageList;
    // The same numbers are used for both image lists, so the small and the large list must keep
    // their pictures in the same order.
    tlbFilter->setIcon(images.Icon(13));
    tblFields->setIcon(images.Icon(20));
    tlbExport->setIcon(images.Icon(16));
    tblReplace->setIcon(images.Icon(9));
    tblEdit->setIcon(images.Icon(10));
}

void TObjectFilterForm::SetToolBarVisible(bool visible)
{
    if (visible == m_toolBarVisible)
        return;
    m_toolBarVisible = visible;
    OperationsBar->setVisible(visible);
}

void TObjectFilterForm::LoadGeometry()
{
    TWindowExtras current;
    current.editorMode = m_regime == 1;
    RestoreWindowGeometry(*this, GeometrySection(), geometryKeys(), current, [this](const TWindowExtras& extras) {
        // Only the edit regime needs switching on, since the window is built in the export regime.
        if (extras.editorMode)
            SetRegime(1);
    });
}

// Writes the regime along with the geometry, so the next window built opens in the regime this one
// was left in.
void TObjectFilterForm::SaveGeometry()
{
    TWindowExtras extras;
    extras.editorMode = m_regime == 1;
    SaveWindowGeometry(*this, GeometrySection(), geometryKeys(), extras);
}

// Takes the main window's tool bar settings on each show, so a change made while the list was
// hidden is applied. Both setters return at once if nothing changed.
void TObjectFilterForm::showEvent(QShowEvent* event)
{
    if (MainMDIForm) {
        SetLargeIcons(MainMDIForm->BarButtonSize);
        SetToolBarVisible(MainMDIForm->ToolbarsVisible);
    }
    QDialog::showEvent(event);
}

// ---- closing ----

void TObjectFilterForm::closeEvent(QCloseEvent* event)
{
    // A disabled window also refuses, so a close request cannot end it while other work has its
    // input switched off. Ignoring the event keeps the window open.
    if (m_wait->IsWaiting() || !isEnabled()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape in a dialog leads here. Going through done gives mrCancel and keeps the refusal during a
// run and the saving of the geometry.
void TObjectFilterForm::reject()
{
    done(mrCancel);
}

void TObjectFilterForm::done(int result)
{
    // Closing is refused while a run waits.
    if (m_wait->IsWaiting())
        return;
    // Must come before QDialog::done, which hides the window. A window that is not shown saves
    // nothing, so the geometry already stored is kept.
    if (isVisible())
        SaveGeometry();
    QDialog::done(result);
}

// The caller owns the window, which has no parent. It keeps the module's address, so the module
// must outlive it.
std::unique_ptr<QObject> CreateFilteredListWindow(TChildDM& dm)
{
    return std::make_unique<TObjectFilterForm>(nullptr, &dm);
}

} // namespace velmor
