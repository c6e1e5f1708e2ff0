/*
 * Runs an object search on a worker thread and shows its result as a banded grid that can be
 * browsed, exported or edited cell by cell. StartSearch hands the thread a fresh list; its
 * completion arrives as a posted event, and WMSearchDone makes the list the current cells and has
 * LayOut rebuild the columns, placement and grid. Menu commands go from the focused cell back to
 * the matrix row and column, build a record there, store it and repaint only what was stored.
 * LayOut must have run before any command, and while a wait is on the window neither starts
 * another search nor closes.
 */
#include "SearchDataFormUnit.h"

#include "halvex/browser/datamodule/ApplyThreads.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/valueediting/ParamEditDispatch.h"
#include "halvex/browser/datamodule/TesseranUtilsUnit.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/lists/ShownStep.h"
#include "halvex/lists/grid/GridCellPainter.h"
#include "halvex/lists/windows/CellValueCommands.h"
#include "halvex/lists/windows/QuickExport.h"
#include "halvex/base/MessageBoxForm.h"
#include "halvex/base/ProgressFormUnit.h"
#include "halvex/base/VelmorResources.h"
#include "halvex/base/VelmorVariants.h"
#include "platform/os/Application.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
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
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

namespace velmor {

namespace {

const QString kCaptionDataError = QStringLiteral("Ошибка в данных поиска");
constexpr int kErrorIcon = 2;
constexpr int kOkButton = 0;

// LoadGeometry and SaveGeometry both pass this set, so a value saved on closing is one that is
// asked for again when the next window is built.
TGeometryKeys geometryKeys()
{
    TGeometryKeys keys;
    keys.maximized = true;
    keys.editorMode = true;
    return keys;
}

// Read anew at each call, so a change of the connector's settings reaches the next conversion.
// Without a connector the default-constructed settings serve.
TFormatSettings formats()
{
    return VelmorDMConnector ? VelmorDMConnector->FormatSettings : TFormatSettings{};
}

} // namespace

QString TSearchDataForm::GeometrySection()
{
    return QStringLiteral("SearchDataForm");
}

// The elapsed time is shown as a time of day, which a QTime can hold only below 24 hours: a
// negative span counts as 0 and a longer one wraps. 65000 ms becomes one minute five seconds,
// 90000000 ms (25 hours) becomes one hour.
QString TSearchDataForm::FoundText(int count, qint64 elapsedMs)
{
    const QTime elapsed =
        QTime(0, 0).addMSecs(int(std::max<qint64>(0, elapsedMs) % (24 * 3600 * 1000)));
    return QStringLiteral("Найдено: %1  |  Время поиска %2")
        .arg(count)
        .arg(elapsed.toString(formats().LongTimeFormat));
}

TSearchDataForm::TSearchDataForm(QWidget* owner, TChildDM* dm)
    : QDialog(owner), m_dm(dm), m_cells(std::make_shared<TAssociativeArrayList>())
{
    // The order matters: the grid must exist before it is registered, and the wait display before
    // LayOut, which reads its clock for the found line.
    buildControls();
    if (UserSettingsForm) {
        UserSettingsForm->ApplySkin(this);
        UserSettingsForm->ApplyCellHints(this);
        UserSettingsForm->RegisterControl(grSearchData->View());
    }
    // Over the results, or over the object window while they are hidden.
    m_wait = new TWaitDisplay(*this, [this]() -> QWidget* {
        if (!isVisible() && m_dm && m_dm->OwnerForm)
            return m_dm->OwnerForm->Form();
        return nullptr;
    });
    ProgressTimer = m_wait->Timer();
    // Without a data module the starter stays empty, and StartSearch then reports an empty result
    // by itself.
    if (m_dm)
        m_startThread = [dm = m_dm](const QVariant& objId,
                                    std::shared_ptr<TAssociativeArrayList> results,
                                    QObject* window) {
            dm->StartSearchThread(objId, std::move(results), window);
        };
    // With a Null object LayOut asks for no columns, so this first call only brings the grid and
    // the buttons into their empty state.
    m_objId = VarNull();
    LayOut();
    // Comes last because restoring may call SetMode, which works on the actions, the grid and the
    // cell menu.
    LoadGeometry();
}

// The grid is a child widget and is deleted only later, in the base destructor, so its view can
// still be handed over for unregistering here.
TSearchDataForm::~TSearchDataForm()
{
    if (UserSettingsForm)
        UserSettingsForm->UnregisterControl(grSearchData->View());
}

void TSearchDataForm::buildControls()
{
    setObjectName(QStringLiteral("SearchDataForm"));
    setWindowTitle(QStringLiteral("Результат поиска"));
    resize(800, 560);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    MainMenu = new QMenuBar(this);
    main->setMenuBar(MainMenu);
    QMenu* mode = MainMenu->addMenu(QStringLiteral("Режим"));
    miViewMode = mode->addAction(QStringLiteral("Режим просмотра"));
    miViewMode->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1));
    miEditMode = mode->addAction(QStringLiteral("Режим редактирования"));
    miEditMode->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F2));
    for (QAction* a : {miViewMode, miEditMode})
        a->setCheckable(true);
    miViewMode->setChecked(true);
    connect(miViewMode, &QAction::triggered, this, [this] { SetMode(0); });
    connect(miEditMode, &QAction::triggered, this, [this] { SetMode(1); });

    QMenu* operations = MainMenu->addMenu(QStringLiteral("Операции"));
    miSettings = operations->addAction(QStringLiteral("Настройка списка"));
    actReplace = operations->addAction(QStringLiteral("Автозамена"));
    actEdit = operations->addAction(QStringLiteral("Редактирование"));
    actFixBand = operations->addAction(QStringLiteral("Зафиксировать колонку"));
    actUnfixBand = operations->addAction(QStringLiteral("Снять фиксацию колонки"));
    // They start disabled; LayOut, through SetMode and updateBandActions, enables those that the
    // mode and the result allow.
    for (QAction* a : {actReplace, actEdit, actFixBand, actUnfixBand})
        a->setEnabled(false);
    connect(miSettings, &QAction::triggered, this, [this] { miSettingsClick(); });
    connect(actFixBand, &QAction::triggered, this, [this] { actFixBandClick(); });
    connect(actUnfixBand, &QAction::triggered, this, [this] { actUnfixBandClick(); });

    auto* body = new QVBoxLayout;
    body->setContentsMargins(6, 4, 6, 6);
    lciSearchData = new QLabel(this);
    lciSearchData->setObjectName(QStringLiteral("lciSearchData"));
    body->addWidget(lciSearchData);
    grSearchData = new TBandedGrid(this);
    grSearchData->setObjectName(QStringLiteral("grSearchData"));
    grSearchData->SetFooterVisible(true);
    body->addWidget(grSearchData, 1);
    TBandedGridView* view = grSearchData->View();
    // Colours a cell by its column: the row number looks like a button, a data column takes its
    // own background if it has one, and columns of the upper types get grey text even when
    // selected. Backgrounds give way to the selection. The model column less kFirstDataItem
    // indexes m_columns.Columns, so anything outside that range is left as it is.
    view->setItemDelegate(new TGridCellDelegate(
        [this](const QModelIndex& index, bool selected, bool, TCellLook& look) {
            if (index.column() == kSearchItemRowNumber) {
                if (!selected)
                    look.Background = palette().color(QPalette::Button);
                return;
            }
            const int column = index.column() - kFirstDataItem;
            if (column < 0 || column >= int(m_columns.Columns.size()))
                return;
            const TSearchColumn& c = m_columns.Columns[size_t(column)];
            if (!selected && !VarIsNull(c.BkgColor))
                look.Background = ColorFromBGR(c.BkgColor.toLongLong());
            if (c.Upper)
                look.TextColor = QColor(Qt::gray);
        },
        view));
    // A double click opens the object in view mode and the value editor in edit mode.
    connect(view, &QAbstractItemView::doubleClicked, this, [this] {
        if (m_mode == 0)
            btnGoToClick();
        else
            RunShowingFailure([this] { EditFocusedCell(); });
    });

    auto* buttons = new QHBoxLayout;
    btnGoTo = new QPushButton(QStringLiteral("Перейти к объекту"), this);
    btnGoTo->setEnabled(false);
    btnRefresh = new QPushButton(QStringLiteral("Обновить"), this);
    btnExport = new QPushButton(QStringLiteral("Экспорт в электронную таблицу"), this);
    btnExport->setToolTip(
        QStringLiteral("Быстрый экспорт списка в электронную таблицу (MS Excel, OpenOffice Calc)"));
    btnClose = new QPushButton(QStringLiteral("Скрыть"), this);
    buttons->addWidget(btnGoTo);
    buttons->addWidget(btnRefresh);
    buttons->addWidget(btnExport);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    body->addLayout(buttons);
    main->addLayout(body, 1);
    connect(btnGoTo, &QPushButton::clicked, this, [this] { btnGoToClick(); });
    connect(btnRefresh, &QPushButton::clicked, this, [this] { btnRefreshClick(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { done(mrCancel); });

    // The cell menu of edit mode; its shortcuts work in the grid.
    m_cellMenu = std::make_unique<TCellValueMenu>(this, false);
    view->addActions(m_cellMenu->Actions());
    view->installEventFilter(this);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& pos) {
        if (m_mode != 1)
            return;
        CellMenuPopup();
        m_cellMenu->Menu->popup(view->viewport()->mapToGlobal(pos));
    });
    // Bound to the selection model the view has at this moment. LayOut refills the same model
    // instead of setting another, which would give the view a new selection model and leave this
    // connection behind.
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { updateCellMenu(); });
    // The handlers may throw, as miEditListClick does for an object that is not native, and an
    // exception must not leave a Qt slot; hence each one runs inside RunShowingFailure.
    const auto onTrigger = [this](QAction* action, std::function<void()> handler) {
        connect(action, &QAction::triggered, this, [handler = std::move(handler)] { RunShowingFailure(handler); });
    };
    onTrigger(m_cellMenu->miEditParam, [this] { EditFocusedCell(); });
    onTrigger(m_cellMenu->miDropParam, [this] { miDropParamClick(); });
    onTrigger(m_cellMenu->miEditList, [this] { miEditListClick(); });
    onTrigger(m_cellMenu->miCopyParamValue, [this] { miCopyParamValueClick(); });
    onTrigger(m_cellMenu->miPasteParamValue, [this] { miPasteParamValueClick(); });
    onTrigger(m_cellMenu->miObjectParamInfo, [this] { miObjectParamInfoClick(); });
    onTrigger(actEdit, [this] { EditFocusedCell(); });
    onTrigger(actReplace, [this] { actReplaceClick(); });
}

void TSearchDataForm::SetWaitClock(IWaitClock* clock)
{
    m_wait->SetClock(clock);
}

void TSearchDataForm::SetOnSearchDone(std::function<void()> done)
{
    m_onSearchDone = std::move(done);
}

void TSearchDataForm::RunSearch(const QVariant& objId)
{
    m_objId = objId;
    StartSearch();
}

// Only mrOk, set by btnGoToClick, comes through; any other way of ending, including a result still
// 0, is reported as mrCancel.
int TSearchDataForm::ShowModal()
{
    setResult(0);
    const int result = os::execModal(*this);
    return result == mrOk ? mrOk : mrCancel;
}

// Goes from a matrix position to the cell list through the placement, whose At takes the column
// first. Null comes back for a position outside the matrix, for an empty place (a negative index)
// and for an index beyond the list.
const TAssociativeArray* TSearchDataForm::MatrixCell(int row, int column) const
{
    if (row < 0 || row >= m_placement.RowCount || column < 0 || column >= m_placement.ColumnCount)
        return nullptr;
    const int cell = m_placement.At(column, row);
    return cell >= 0 && cell < m_cells->GetCount() ? m_cells->GetItem(cell) : nullptr;
}

// ---- the run ----

void TSearchDataForm::StartSearch()
{
    // A second start during a run is dropped; otherwise m_results would be replaced while the
    // first thread still fills the old list.
    if (m_wait->IsWaiting())
        return;
    // Taken before the thread starts; LayOut subtracts it, so the time shown covers the search and
    // the filling of the grid.
    m_startMs = m_wait->Clock().NowMs();
    ShowProgress(QStringLiteral("Поиск..."), 100, 0);
    // Each run fills a list of its own; the window takes it over when the
    // thread reports.
    m_results = std::make_shared<TAssociativeArrayList>();
    if (!m_startThread) {
        // Posted rather than called, so that a run without a thread also ends through customEvent
        // and WMSearchDone, after StartSearch has returned.
        PostWindowMessage(this, TWindowMessage(WM_SEARCHDONE));
        return;
    }
    try {
        m_startThread(m_objId, m_results, this);
    } catch (...) {
        // A thread that did not start sends nothing: the run ends here, and
        // the caller learns of it.
        m_results.reset();
        // As long as IsWaiting holds, StartSearch does nothing and done and closeEvent refuse, so
        // the wait has to be given up before the exception goes on.
        m_wait->Abandon();
        throw;
    }
}

void TSearchDataForm::ShowProgress(const QString& text, int maximum, int minimum)
{
    m_wait->Begin(text, maximum, minimum);
}

void TSearchDataForm::StepProgress(int counter)
{
    m_wait->Step(counter);
}

void TSearchDataForm::HideProgress(std::function<void()> then)
{
    m_wait->End(std::move(then));
}

void TSearchDataForm::customEvent(QEvent* event)
{
    const auto* message = dynamic_cast<const TWindowMessage*>(event);
    if (message && event->type() == WM_SEARCHDONE)
        WMSearchDone(*message);
    else
        QDialog::customEvent(event);
}

// Ends a run in the window's thread. The grid is laid out even when the search failed, with
// whatever the list holds by then. Messages are put off until the progress is hidden, and come in
// a fixed order: the data notes, the layout error, the search error, then the notification.
void TSearchDataForm::WMSearchDone(const TWindowMessage& message)
{
    // The thread has let go of the list: it becomes the cell list.
    if (m_results)
        m_cells = std::move(m_results);
    m_results.reset();
    QStringList notes;
    std::exception_ptr layoutError;
    try {
        notes = LayOut();
    } catch (...) {
        // Kept instead of let through: the wait must still be ended by HideProgress, or the window
        // would stay locked.
        layoutError = std::current_exception();
    }
    // Copied out because the event belongs to Qt's delivery and may be gone when the function
    // given to HideProgress runs.
    const bool failed = message.Failed;
    const QString errorText = message.ErrorText;
    HideProgress([this, notes, failed, errorText, layoutError] {
        for (const QString& note : notes)
            ShowMessageBox(this, note, kCaptionDataError, kErrorIcon, kOkButton);
        if (layoutError)
            os::showException(layoutError);
        if (failed)
            os::showException(std::make_exception_ptr(os::Exception(
                errorText.isEmpty() ? QStringLiteral("Поиск не выполнен.") : errorText)));
        if (m_onSearchDone) {
            // The notification may clear itself while it runs.
            auto done = m_onSearchDone;
            done();
        }
    });
}

// Rebuilds everything that depends on the result: column rows, column layout, placement, grid
// records, texts and command states. Returned are the notes on bad data, which the caller shows;
// the constructor has no cells yet and drops them.
QStringList TSearchDataForm::LayOut()
{
    QStringList notes;
    TBandedGridModel& model = *grSearchData->Model();
    TBandedGridView& view = *grSearchData->View();

    m_columnRows.Clear();
    if (m_dm && !VarIsNullOrEmpty(m_objId))
        m_dm->GetSearchColumns(m_objId, m_columnRows);
    // Columns and m_columnRows are later read with the same index, so column n of the layout has
    // to describe column row n.
    m_columns = buildSearchColumns(m_columnRows);
    const int columnCount = int(m_columns.Columns.size());
    const int rowCount = m_columns.RowCount;

    // Band 0 has no caption and holds the row number. The data bands follow it, so band b of the
    // result is band b + 1 in the grid, here, in the grey set and in the count of frozen bands.
    QList<QString> bands{QString()};
    for (const TSearchBand& band : m_columns.Bands)
        bands.append(band.Caption);
    // Only the deepest type's columns take the focus, so every command of a
    // focused cell has a value it may act on.
    QList<TBandedColumn> columns{
        {QStringLiteral("№ п/п"), TGridValueType::Integer, 0, false, 50, {}, true, false},
        {QStringLiteral("ROW_INDEX"), TGridValueType::Integer, -1, false, -1, {}, false, false},
    };
    // The row index above has band −1 and so belongs to no band, which keeps it out of the export
    // as well. The last field lets a column take the focus.
    for (const TSearchColumn& c : m_columns.Columns)
        columns.append(
            TBandedColumn{c.Caption, c.Type, c.Band + 1, true, -1, c.FooterFormat, c.GreyHeader, !c.Upper});
    QSet<int> greyBands;
    for (size_t b = 0; b < m_columns.Bands.size(); ++b)
        if (m_columns.Bands[b].Upper)
            greyBands.insert(int(b) + 1);

    model.BeginUpdate();
    {
        // Runs on an exception too, so an error in placing or converting cells cannot leave the
        // model inside an unfinished update.
        const auto endUpdate = qScopeGuard([&] {
            model.EndUpdate();
            view.BandedHeader()->SetBands(model.Bands());
        });
        model.SetLayout(bands, columns);
        model.SetGreyBands(greyBands);
        model.SetRowNumberColumn(kSearchItemRowNumber);

        // Turns the flat cell list into a matrix of cell indexes. One cell may fill several rows,
        // as an owner does beside each of its children, and a place without a cell has a negative
        // index.
        m_placement = placeCells(*m_cells, columnCount, rowCount, m_columns.DeepestOrder);
        if (m_placement.WrongRowCount)
            notes.append(WrongRowCountText());
        // Changes the cells themselves and must precede the filling below, which copies their
        // values into typed columns.
        ConvertNumberCells(*m_cells, m_columns, formats());

        static const QVariant kVal(QStringLiteral("VAL"));
        // Indexed by cell, not by position: a cell repeated in three rows whose value the column
        // refuses yields one note, not three.
        std::vector<bool> refused(size_t(m_cells->GetCount()), false);
        for (int r = 0; r < rowCount; ++r) {
            const int record = model.AppendRecord();
            // Each record carries its matrix row, so a command finds the right cell even when the
            // grid displays the records in another order.
            model.SetValue(record, kSearchItemRowIndex, r);
        }
        for (int c = 0; c < columnCount; ++c)
            for (int r = 0; r < rowCount; ++r) {
                const int cell = m_placement.At(c, r);
                if (cell < 0)
                    continue;
                const QVariant value = m_cells->GetItem(cell)->GetValue(kVal);
                // Uses the matrix row as the record number. This rests on the records having been
                // appended in matrix order just above, and ShowStoredValue relies on it as well.
                if (!model.SetValue(r, kFirstDataItem + c, value) && !refused[size_t(cell)]) {
                    // Told once per cell, however often an owner repeats.
                    refused[size_t(cell)] = true;
                    notes.append(value.toString());
                }
            }
    }
    view.FitColumns();
    if (rowCount > 0)
        view.FocusRecord(0);
    lciSearchData->setText(FoundText(rowCount, m_wait->Clock().NowMs() - m_startMs));
    btnGoTo->setEnabled(columnCount > 0 && rowCount > 0 && m_columns.GoToAllowed);
    btnExport->setEnabled(columnCount > 0 && rowCount > 0);
    // The mode's controls again, for what this result allows.
    const int mode = m_mode;
    // No valid mode equals −1, so SetMode does not return early and sets the actions again even
    // though the mode is unchanged.
    m_mode = -1;
    SetMode(mode);
    // A new result may have other bands, so fixing starts over with only the row number's band
    // frozen.
    m_fixedBands = 0;
    view.SetFrozenBands(1);
    updateBandActions();
    return notes;
}

// ---- commands ----

void TSearchDataForm::btnGoToClick()
{
    if (!m_columns.GoToAllowed)
        return;
    const int record = grSearchData->View()->FocusedRecord();
    if (record < 0)
        return;
    const QVariant rowIndex = grSearchData->Model()->Value(record, kSearchItemRowIndex);
    if (VarIsNullOrEmpty(rowIndex))
        return;
    // The last column belongs to the deepest type, the object being searched for. With no columns
    // the index is −1 and MatrixCell gives null.
    const TAssociativeArray* cell = MatrixCell(rowIndex.toInt(), int(m_columns.Columns.size()) - 1);
    if (!cell)
        return;
    // Held by value, so it stays usable after the window has closed.
    const QVariant linkId = cell->GetValue(QStringLiteral("LINK_ID"));
    if (VarIsNullOrEmpty(linkId) ||
        (linkId.typeId() == QMetaType::QString && linkId.toString().isEmpty()))
        return;
    // The window closes before the object window moves to the object, and a caller of ShowModal
    // gets mrOk.
    done(mrOk);
    if (!m_dm)
        return;
    if (auto* window = dynamic_cast<TMDIChildForm*>(m_dm->OwnerForm))
        window->GoToObjectByLink(linkId);
}

void TSearchDataForm::btnRefreshClick()
{
    StartSearch();
}

void TSearchDataForm::miSettingsClick()
{
    if (!m_dm)
        return;
    QObject* definition = m_dm->GetSearchFieldsForm();
    // A new search runs only when the field settings are confirmed; after a cancel the present
    // result stays.
    if (WindowAs<IModalWindow>(definition).ShowModal() == mrOk)
        StartSearch();
}

void TSearchDataForm::btnExportClick()
{
    try {
        QuickExportGrid(*this, windowTitle(), *grSearchData->Model());
    } catch (...) {
        os::showException(std::current_exception());
    }
}

// Freezes one more band from the left. The limit is the smaller of LastBand and the number of
// bands: with LastBand 2 and three bands, two can be fixed, and the grid is then told 3 because
// the row number's band counts too.
void TSearchDataForm::actFixBandClick()
{
    const int limit = std::min(m_columns.LastBand, int(m_columns.Bands.size()));
    if (m_fixedBands < limit) {
        ++m_fixedBands;
        grSearchData->View()->SetFrozenBands(m_fixedBands + 1);
    }
    updateBandActions();
}

void TSearchDataForm::actUnfixBandClick()
{
    if (m_fixedBands > 0) {
        --m_fixedBands;
        grSearchData->View()->SetFrozenBands(m_fixedBands + 1);
    }
    updateBandActions();
}

void TSearchDataForm::updateBandActions()
{
    const int limit = std::min(m_columns.LastBand, int(m_columns.Bands.size()));
    actFixBand->setEnabled(m_fixedBands < limit);
    actUnfixBand->setEnabled(m_fixedBands > 0);
}

// ---- cell editing ----

TValueMenuState SearchCellMenuState(const TAssociativeArray& columnRow, int deepestOrder)
{
    TValueMenuState m;
    if (KeyInt(columnRow, QStringLiteral("SEARCH_ORDER")) != deepestOrder)
        return m;
    const auto editType = KeyInt(columnRow, QStringLiteral("EDIT_TYPE"));
    if (editType == 0) {
        m.Info = m.Copy = true;
    } else if (editType && *editType > 0) {
        m.Edit = m.Reset = m.Paste = m.Info = m.Copy = true;
    }
    m.EditList = KeyInt(columnRow, QStringLiteral("LIST_EDIT_TYPE")) == 1;
    return m;
}

// Builds the record that the editing and storing functions take: the column's description overlaid
// with the cell's object and value. The caller owns it. Null means an empty place or a cell
// without an object, for which nothing can be stored.
std::unique_ptr<TAssociativeArray> SearchCellRecord(const TAssociativeArray& columnRow,
                                                    const TAssociativeArray* cell)
{
    static const QString kObjId = QStringLiteral("OBJ_ID");
    if (!cell || VarIsNullOrEmpty(cell->GetValue(kObjId)))
        return nullptr;
    auto record = std::make_unique<TAssociativeArray>();
    record->Assign(&columnRow);
    // A key the cell lacks is set to Null on purpose, so that a value of the same name in the
    // column row is not taken for the cell's.
    for (const QString& key : {kObjId, QStringLiteral("VAL"), QStringLiteral("LISTVAL_ID")})
        record->SetValue(key, cell->HasKey(key) ? cell->GetValue(key) : VarNull());
    return record;
}

// The same lookup as MatrixCell, but giving a cell that may be changed, for the editing commands.
TAssociativeArray* TSearchDataForm::matrixCell(int row, int column) const
{
    if (row < 0 || row >= m_placement.RowCount || column < 0 || column >= m_placement.ColumnCount)
        return nullptr;
    const int cell = m_placement.At(column, row);
    return cell >= 0 && cell < m_cells->GetCount() ? m_cells->GetItem(cell) : nullptr;
}

const TAssociativeArray* TSearchDataForm::columnRow(int column) const
{
    return column >= 0 && column < m_columnRows.GetCount() ? m_columnRows.GetItem(column) : nullptr;
}

// Translates the grid's focus into matrix coordinates. The row comes from the stored row index and
// not from the display position. A result guarantees that columnRow is not null for its column,
// which the callers rely on; the cell itself may still be missing.
std::optional<TSearchDataForm::TFocusedCell> TSearchDataForm::FocusedCell() const
{
    const TBandedGridView* view = grSearchData->View();
    const int record = view->FocusedRecord();
    const QModelIndex current = view->currentIndex();
    if (record < 0 || !current.isValid())
        return std::nullopt;
    const QVariant row = grSearchData->Model()->Value(record, kSearchItemRowIndex);
    const int column = current.column() - kFirstDataItem;
    if (VarIsNullOrEmpty(row) || !columnRow(column))
        return std::nullopt;
    return TFocusedCell{row.toInt(), column};
}

void TSearchDataForm::FocusCell(int row, int column)
{
    // Records are appended in matrix order.
    TBandedGridModel& model = *grSearchData->Model();
    // RowOf turns the record number into the row where the grid displays it at present.
    grSearchData->View()->setCurrentIndex(model.index(model.RowOf(row), kFirstDataItem + column));
}

// The command handlers ask this again before acting, and do not rely on the menu having been up to
// date when they were triggered.
TValueMenuState TSearchDataForm::focusedMenuState() const
{
    const auto focused = FocusedCell();
    if (!focused)
        return {};
    TValueMenuState m = SearchCellMenuState(*columnRow(focused->Column), m_columns.DeepestOrder);
    // A result with counts is not edited.
    if (!m_columns.EditAllowed)
        m.Edit = m.Reset = m.Paste = false;
    return m;
}

void TSearchDataForm::updateCellMenu()
{
    // In view mode the empty state switches the commands off; as the actions also belong to the
    // grid, their shortcuts would otherwise remain active there.
    m_cellMenu->Apply(m_mode == 1 ? focusedMenuState() : TValueMenuState{});
}

void TSearchDataForm::CellMenuPopup()
{
    updateCellMenu();
}

// The grid changes only after the data module has accepted the value; on false the cell still
// shows the old one.
bool TSearchDataForm::StoreCellValue(TAssociativeArray& record, int row, int column)
{
    if (!m_dm || !m_dm->SaveParamValue(record))
        return false;
    ShowStoredValue(record, row, column);
    return true;
}

// Updates the cell list and the grid together, so that a later copy or edit starts from the value
// on the screen.
void TSearchDataForm::ShowStoredValue(const TAssociativeArray& record, int row, int column)
{
    if (TAssociativeArray* cell = matrixCell(row, column)) {
        // The result cells carry no kind: the column row has it.
        TakeStoredValue(*cell, record, KeyInt(*columnRow(column), QStringLiteral("PARAM_TYPE")), formats());
        grSearchData->Model()->SetValue(row, kFirstDataItem + column,
                                        GridValueOf(cell->GetValue(QStringLiteral("VAL"))));
    }
}

void TSearchDataForm::EditFocusedCell()
{
    const auto focused = FocusedCell();
    if (!focused || !m_dm || !m_columns.EditAllowed)
        return;
    // Only the deepest type's values; the editing decides on EDIT_TYPE.
    const TAssociativeArray& column = *columnRow(focused->Column);
    if (KeyInt(column, QStringLiteral("SEARCH_ORDER")) != m_columns.DeepestOrder)
        return;
    const auto record = SearchCellRecord(column, matrixCell(focused->Row, focused->Column));
    if (!record)
        return;
    // Stored while the editor is up, as in the object window: a conflict
    // keeps it open with the user's input, another user's change since the
    // search is replaced only when the user says so.
    TAssociativeArray shown;
    // Copied before the editor can touch the record: the store compares against what the user saw
    // when editing began.
    shown.Assign(record.get());
    // Tells a plain cancel from an edit whose store was attempted without success. Only the latter
    // needs a new reading, since the stored value may no longer be the one shown.
    bool tried = false;
    const int edited = EditObjectParam(m_dm, record.get(), false, [&](TAssociativeArray& edited) {
        tried = true;
        return m_dm->StoreEditedValue(edited, shown);
    });
    if (edited == 1) {
        ShowStoredValue(*record, focused->Row, focused->Column);
    } else if (tried) {
        try {
            m_dm->ReadStoredValue(*record);
        } catch (const std::exception&) {
            return; // the cell keeps what it showed; the next search reads it
        }
        ShowStoredValue(*record, focused->Row, focused->Column);
    }
}

// Clears a value by storing an empty one. When MarkForClearing declines, nothing is saved and the
// cell stays as it is.
void TSearchDataForm::miDropParamClick()
{
    const auto focused = FocusedCell();
    if (!focused || !focusedMenuState().Reset)
        return;
    const auto record = SearchCellRecord(*columnRow(focused->Column), matrixCell(focused->Row, focused->Column));
    if (!record || !MarkForClearing(*record))
        return;
    record->SetValue(QStringLiteral("VAL"), QString());
    StoreCellValue(*record, focused->Row, focused->Column);
}

void TSearchDataForm::miCopyParamValueClick()
{
    const auto focused = FocusedCell();
    const TAssociativeArray* cell = focused ? matrixCell(focused->Row, focused->Column) : nullptr;
    if (!cell || !focusedMenuState().Copy)
        return;
    // Put together here and not by SearchCellRecord, because copying needs no object and works for
    // a cell without OBJ_ID.
    TAssociativeArray record;
    record.Assign(columnRow(focused->Column));
    record.SetValue(QStringLiteral("VAL"), cell->GetValue(QStringLiteral("VAL")));
    record.SetValue(QStringLiteral("LISTVAL_ID"), cell->GetValue(QStringLiteral("LISTVAL_ID")));
    const QString text = ParamClipboardText(record, false);
    // An empty text leaves the clipboard's content alone.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void TSearchDataForm::miPasteParamValueClick()
{
    const auto focused = FocusedCell();
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!focused || !m_dm || !mime || !mime->hasText() || !focusedMenuState().Paste)
        return;
    const auto record = SearchCellRecord(*columnRow(focused->Column), matrixCell(focused->Row, focused->Column));
    // A refused paste changes nothing and says why.
    if (record && PasteValueAloud(this, *record, mime->text(), TPasteVariant::ObjectGrid, formats()))
        StoreCellValue(*record, focused->Row, focused->Column);
}

void TSearchDataForm::miEditListClick()
{
    const auto focused = FocusedCell();
    if (!focused || !m_dm || !focusedMenuState().EditList)
        return;
    const TAssociativeArray* cell = matrixCell(focused->Row, focused->Column);
    // An empty place is asked about with a Null object. The exception reaches the user through the
    // wrapper set up in buildControls.
    if (!m_dm->IsNativeObject(cell ? cell->GetValue(QStringLiteral("OBJ_ID")) : VarNull()))
        throw os::Exception(GetResourceText(QStringLiteral("RES#NOTNATIVEDBID")));
    const std::unique_ptr<QObject> editor = GetFrameworkDialogs().CreateListEditor(
        nullptr, *m_dm, columnRow(focused->Column)->GetValue(QStringLiteral("LIST_ID")));
    // The editor is modal and is freed when this method returns.
    WindowAs<IModalWindow>(editor.get()).ShowModal();
}

void TSearchDataForm::miObjectParamInfoClick()
{
    const auto focused = FocusedCell();
    if (!focused || !m_dm || !focusedMenuState().Info)
        return;
    const TAssociativeArray* cell = matrixCell(focused->Row, focused->Column);
    if (!cell || VarIsNullOrEmpty(cell->GetValue(QStringLiteral("OBJ_ID"))))
        return;
    const QString text = m_dm->GetParamChangeInfo(cell->GetValue(QStringLiteral("OBJ_ID")),
                                                  columnRow(focused->Column)->GetValue(QStringLiteral("PARAM_ID")));
    ShowMessageBox(this, text, os::applicationTitle(), 3, 0);
}

// Sets one value for the whole column. The focused cell only supplies the editor's starting value;
// the entered value is then stored for each row that has an object. Of five rows with one empty
// and one not native, three are sent for storing, and then the exception tells of the one skipped.
void TSearchDataForm::actReplaceClick()
{
    const auto focused = FocusedCell();
    if (!focused || !m_dm || !focusedMenuState().Edit)
        return;
    const TAssociativeArray& column = *columnRow(focused->Column);
    const TAssociativeArray* focusedCell = matrixCell(focused->Row, focused->Column);
    TAssociativeArray edited;
    edited.Assign(&column);
    for (const char* key : {"OBJ_ID", "VAL", "LISTVAL_ID"}) {
        const QString k = QString::fromLatin1(key);
        // Without a cell the three keys become Null, so the editor starts empty and not with
        // leftovers of the column row.
        edited.SetValue(k, focusedCell && focusedCell->HasKey(k) ? focusedCell->GetValue(k) : VarNull());
    }
    MarkForReplacing(edited);
    // No storing function is passed here, unlike in EditFocusedCell: the editor only collects the
    // value, and the loop below does the storing.
    if (EditObjectParam(m_dm, &edited, false) != 1)
        return;
    QVariant val, listvalId;
    TakeReplacement(edited, val, listvalId);
    bool skipped = false;
    for (int row = 0; row < m_placement.RowCount; ++row) {
        // An empty place holds no object to store a value for.
        const auto record = SearchCellRecord(column, matrixCell(row, focused->Column));
        if (!record)
            continue;
        if (!m_dm->IsNativeObject(record->GetValue(QStringLiteral("OBJ_ID")))) {
            skipped = true;
            continue;
        }
        record->SetValue(QStringLiteral("VAL"), val);
        record->SetValue(QStringLiteral("LISTVAL_ID"), listvalId);
        StoreCellValue(*record, row, focused->Column);
    }
    // Thrown only after the loop, so one object that is not native does not keep the other rows
    // from being stored.
    if (skipped)
        throw os::Exception(GetResourceText(QStringLiteral("RES#NOTNATIVEDBID")));
}

bool TSearchDataForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grSearchData->View() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            RunShowingFailure([this] { EditFocusedCell(); });
            // Consumed here, so the view does not handle the same key press as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- mode and geometry ----

void TSearchDataForm::SetMode(int mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode == 1 ? 1 : 0;
    const bool editing = m_mode == 1;
    actEdit->setEnabled(editing && m_columns.EditAllowed);
    actReplace->setEnabled(editing && m_columns.EditAllowed);
    miViewMode->setChecked(!editing);
    miEditMode->setChecked(editing);
    TBandedGridView* view = grSearchData->View();
    view->setSelectionBehavior(editing ? QAbstractItemView::SelectItems
                                       : QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    // A change of mode need not move the current cell, so the menu state is brought up to date
    // here as well.
    updateCellMenu();
}

void TSearchDataForm::LoadGeometry()
{
    TWindowExtras current;
    current.editorMode = m_mode == 1;
    RestoreWindowGeometry(
        *this, GeometrySection(), geometryKeys(), current,
        [this](const TWindowExtras& extras) { SetMode(extras.editorMode ? 1 : 0); });
}

void TSearchDataForm::SaveGeometry()
{
    TWindowExtras extras;
    extras.editorMode = m_mode == 1;
    SaveWindowGeometry(*this, GeometrySection(), geometryKeys(), extras);
}

// ---- closing ----

void TSearchDataForm::closeEvent(QCloseEvent* event)
{
    // The window is disabled while an export writes its sheet, and closing it then would take it
    // away from under the running export.
    if (m_wait->IsWaiting() || !isEnabled()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// QDialog calls this for Escape and from its close handling, so both pass through done, with its
// refusal during a search and its saving of the geometry.
void TSearchDataForm::reject()
{
    done(mrCancel);
}

void TSearchDataForm::done(int result)
{
    // Closing is refused while a search runs.
    if (m_wait->IsWaiting())
        return;
    // Saved before the base class hides the window. A window that was never shown does not
    // overwrite the stored geometry.
    if (isVisible())
        SaveGeometry();
    QDialog::done(result);
}

std::unique_ptr<QObject> CreateSearchDataWindow(TChildDM& dm)
{
    // Created without a parent widget, so the returned pointer is the only owner. The data module
    // is kept as a plain pointer and must outlive the window.
    return std::make_unique<TSearchDataForm>(nullptr, &dm);
}

} // namespace velmor
