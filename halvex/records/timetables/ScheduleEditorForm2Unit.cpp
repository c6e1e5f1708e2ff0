/*
 * Shows one timetable on three tabs and lets the user edit lessons on the teachers tab. The grid
 * model keeps no lesson data: each paint asks TTeacherScheduleModel for texts and colours, so an
 * edit needs a repaint, not a copy. CreateWithDM loads the timetable and shows the first tab; a
 * tab change builds that tab's cells, then BuildGrid resets the grid, its day bands and widths. A
 * focus change updates the commands, the details text and the marked hour. Input, clear and
 * exchange run through RunCellEdit on the model, and afterEdit then refreshes what is on screen.
 */
#include "ScheduleEditorForm2Unit.h"

#include "ScheduleTaskEditorForm2Unit.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/exchange/office/OfficeUtilsUnit.h"
#include "halvex/lists/grid/BandedHeaderView.h"
#include "halvex/lists/grid/GridCellPainter.h"
#include "halvex/records/EditorWindow.h"
#include "halvex/records/RecordDialog.h"
#include "halvex/base/ColumnFit.h"
#include "halvex/base/VelmorVariants.h"
#include "platform/os/Application.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace velmor {

namespace {

const QString kFormName = QStringLiteral("ScheduleEditorForm2");
// The floor for a lesson column's width; BuildGrid widens all lesson columns together when a text
// needs more.
constexpr int kHourWidth = 35;
constexpr int kCaptionWidth = 200;
// The spreadsheet's alignment codes: left, centre (across and down).
constexpr int kLeft = 1;
constexpr int kCentre = 2;
constexpr int kBorder = 30;

// The tab number indexes these three arrays and is also what the model is asked with, so their
// order must stay that of the model's tab constants. The caption also names the exported sheet and
// is its title.
const char* const kTabCaptions[TTeacherScheduleModel::kTabs] = {"Расписание преподавателей",
                                                                 "Расписание учебных коллективов",
                                                                 "Нагрузка помещений"};
// The caption column's heading is split over two header rows: the band above, the column's own
// caption below. On the classes tab they read "Учебный" over "коллектив"; on the other two the
// lower row is empty.
const char* const kFirstBand[TTeacherScheduleModel::kTabs] = {"Преподаватель", "Учебный", "Кабинет"};
const char* const kFirstColumn[TTeacherScheduleModel::kTabs] = {"", "коллектив", ""};

} // namespace

// The grid's rows and columns over the model's current tab: column 0 the
// row captions, the others the cells' texts; the focused column's hour
// caption is marked "[n]".
class TTeacherGridModel : public QAbstractTableModel
{
public:
    // Holds the timetable by reference, so the grid must be detached from this object before the
    // timetable is destroyed; the window's destructor does that.
    TTeacherGridModel(TTeacherScheduleModel& model, QObject* parent) : QAbstractTableModel(parent), m_model(model) {}

    // The row count depends on the tab, so the switch has to happen inside a model reset. The
    // reset also drops the view's focus without a currentChanged signal, which is why the marked
    // column is cleared here and not left to the focus handler.
    void SetTab(int tab)
    {
        beginResetModel();
        m_tab = tab;
        m_marked = -1;
        endResetModel();
    }
    int Tab() const { return m_tab; }
    // Takes the column first, as the window's methods do, while a Qt index wants the row first.
    void RefreshCell(int column, int row)
    {
        const QModelIndex at = index(row, column);
        emit dataChanged(at, at);
    }
    // Moves the focus mark and has the header redraw just the two sections concerned: going from
    // column 3 to column 5 announces 3, which loses its brackets, and 5, which gains them. With -1
    // the old mark is removed and no new one set.
    void MarkColumn(int column)
    {
        const int before = m_marked;
        m_marked = column;
        if (before >= 0)
            emit headerDataChanged(Qt::Horizontal, before, before);
        if (column >= 0)
            emit headerDataChanged(Qt::Horizontal, column, column);
    }

    // A table has no child rows, so a valid parent must give 0; the same holds for the columns.
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : m_model.RowCount(m_tab);
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : m_model.ColumnCount();
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // The tooltip gets the same text as the cell, so a lesson cut off by a narrow column can
        // still be read whole.
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
            return {};
        if (index.column() == 0)
            return m_model.RowCaption(m_tab, index.row());
        // Column 0 is taken by the captions, so grid column 1 is lesson column 0 of the model.
        return m_model.GetCellText(m_tab, index.column() - 1, index.row());
    }
    // The caption without the focus mark: what is printed and exported.
    static constexpr int PlainCaptionRole = Qt::UserRole + 1;

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != PlainCaptionRole))
            return {};
        if (section == 0)
            return QString::fromUtf8(kFirstColumn[m_tab]);
        // Unlike the cell texts, the hour lookup takes the grid column unshifted. A negative
        // answer means no hour belongs to the column, and its caption stays empty.
        const int hour = m_model.HourOfGridColumn(section);
        if (hour < 0)
            return QString();
        const QString number = m_model.FHours.GetItem(hour)->GetValue(QStringLiteral("HOUR_NUMBER")).toString();
        // For hour 3 in the focused column the display role gives "[3]" and PlainCaptionRole gives
        // "3".
        return section == m_marked && role == Qt::DisplayRole ? u'[' + number + u']' : number;
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // The caption column cannot take the focus.
        if (index.column() == 0)
            return Qt::ItemIsEnabled;
        // No editable flag: a lesson is changed through the commands and their dialog, not by
        // typing into the cell.
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }

private:
    TTeacherScheduleModel& m_model;
    int m_tab = TTeacherScheduleModel::TeacherTab;
    // The grid column with the bracketed hour, -1 for none.
    int m_marked = -1;
};

// Builds the widgets and their connections around a timetable that is not loaded yet. CreateWithDM
// does the loading, so a window made directly through this constructor has no lessons to show
// until then.
TScheduleEditorForm2::TScheduleEditorForm2(QWidget* owner, TChildDM& dm)
    : QDialog(owner), m_dm(dm),
      m_model(std::make_unique<TTeacherScheduleModel>(dm, dm.FocusedObjID, dm.CurrentTypeID))
{
    setObjectName(kFormName);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setMinimumSize(680, 500);

    auto* layout = new QVBoxLayout(this);
    TabControl = new QTabBar(this);
    TabControl->setObjectName(QStringLiteral("TabControl"));
    for (const char* caption : kTabCaptions)
        TabControl->addTab(QString::fromUtf8(caption));
    layout->addWidget(TabControl);

    auto* details = new QHBoxLayout;
    memMessages = new QPlainTextEdit(this);
    memMessages->setObjectName(QStringLiteral("memMessages"));
    memMessages->setReadOnly(true);
    details->addWidget(memMessages, 1);
    lbError = new QLabel(this);
    lbError->setObjectName(QStringLiteral("lbError"));
    lbError->setWordWrap(true);
    QFont bold = lbError->font();
    bold.setBold(true);
    lbError->setFont(bold);
    QPalette red = lbError->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lbError->setPalette(red);
    details->addWidget(lbError, 1);
    layout->addLayout(details);

    grGradeSchedule = new QTableView(this);
    grGradeSchedule->setObjectName(QStringLiteral("grGradeSchedule"));
    m_grid = new TTeacherGridModel(*m_model, this);
    grGradeSchedule->setModel(m_grid);
    Header = new TBandedHeaderView(grGradeSchedule);
    grGradeSchedule->setHorizontalHeader(Header);
    Header->setSectionsMovable(false);
    // The user cannot drag the widths; BuildGrid sets them for each tab.
    Header->setSectionResizeMode(QHeaderView::Fixed);
    Header->setDefaultAlignment(Qt::AlignCenter);
    SetUpLessonGrid(*grGradeSchedule);
    // Decides a cell's look at paint time. Caption cells are finished by CaptionColumnLook and
    // leave early, which also keeps column - 1 from going below 0. LessonCellLook comes last, so
    // what it sets for the focused cell wins over the timetable's colour.
    grGradeSchedule->setItemDelegate(new TGridCellDelegate(
        [this](const QModelIndex& index, bool, bool focused, TCellLook& look) {
            if (CaptionColumnLook(index, look))
                return;
            bool redText = false;
            const QVariant color = m_model->CellColor(Tab(), index.column() - 1, index.row(), redText);
            // A null colour means the timetable has none for this cell, and the background is left
            // as it was.
            if (!VarIsNull(color))
                look.Background = ColorFromBGR(color.toLongLong());
            if (redText)
                look.TextColor = QColor(Qt::red);
            LessonCellLook(focused, look);
        },
        grGradeSchedule));
    layout->addWidget(grGradeSchedule, 1);

    // This call creates the shared buttons, menu and actions, so it must run before the
    // connections below, which would otherwise be given null pointers. The export button is made
    // by the same call through the extra arguments.
    layout->addLayout(
        MakeScheduleEditControls(this, *this, &btnPrint, QStringLiteral("Экспорт"), QStringLiteral("btnPrint")));
    // The restore command has an empty handler in this window, so its menu entry is hidden.
    miRestoreCell->setVisible(false);

    // Each menu action and its button lead to the same handler, so the checks inside the handler
    // serve both.
    connect(miInputData, &QAction::triggered, this, &TScheduleEditorForm2::btnInputClick);
    connect(miClearData, &QAction::triggered, this, &TScheduleEditorForm2::btnClearClick);
    connect(miStoreCell, &QAction::triggered, this, &TScheduleEditorForm2::btnStoreClick);
    connect(miExchangeCell, &QAction::triggered, this, &TScheduleEditorForm2::btnExchangeClick);
    connect(miRestoreCell, &QAction::triggered, this, &TScheduleEditorForm2::miRestoreCellClick);
    connect(btnInput, &QPushButton::clicked, this, &TScheduleEditorForm2::btnInputClick);
    connect(btnClear, &QPushButton::clicked, this, &TScheduleEditorForm2::btnClearClick);
    connect(btnStore, &QPushButton::clicked, this, &TScheduleEditorForm2::btnStoreClick);
    connect(btnExchange, &QPushButton::clicked, this, &TScheduleEditorForm2::btnExchangeClick);
    connect(btnPrint, &QPushButton::clicked, this, &TScheduleEditorForm2::btnPrintClick);
    connect(btnClose, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(grGradeSchedule, &QTableView::doubleClicked, this, [this] { btnInputClick(); });
    connect(grGradeSchedule, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The menu belongs to the teachers tab.
        if (Tab() == TTeacherScheduleModel::TeacherTab)
            mnuEditSchedule->popup(grGradeSchedule->viewport()->mapToGlobal(at));
    });
    // Connected after the tabs were added: adding the first tab already emits currentChanged, and
    // the handler would then reach for a grid that did not exist yet.
    connect(TabControl, &QTabBar::currentChanged, this, [this] { TabControlChange(); });
    // The selection model comes from setModel, so this connection has to follow it and would be
    // lost if the grid were given another model.
    connect(grGradeSchedule->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // The caption column and a missing focus both count as no marked hour.
                m_grid->MarkColumn(current.isValid() && current.column() > 0 ? current.column() : -1);
                UpdateCommands();
                ShowCellDetails();
            });

    if (UserSettingsForm) {
        UserSettingsForm->ApplySkin(this);
        UserSettingsForm->ApplyCellHints(this);
    }
    // The default size goes first, so that a stored geometry can replace it.
    resize(900, 600);
    RestoreWindowGeometry(*this, kFormName, TGeometryKeys{});
}

TScheduleEditorForm2::~TScheduleEditorForm2()
{
    // The geometry is saved while the window and its members are still whole.
    storeGeometry();
    // The grid reads the model, which goes before the widgets do.
    grGradeSchedule->setModel(nullptr);
}

void TScheduleEditorForm2::storeGeometry()
{
    // Only a window the user saw has a place to keep.
    if (m_shown)
        SaveWindowGeometry(*this, kFormName, TGeometryKeys{});
}

void TScheduleEditorForm2::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimized window is restored.
    // Fitting then would undo a size the user chose, so it is done just for the program's own
    // show.
    if (!event->spontaneous())
        FitWindowToContent(*this);
    m_shown = true;
}

// Nothing signals a tab change for the tab that is already current, so TabControlChange is called
// by hand after the load. If Load throws, the form is destroyed on the way out, and since it was
// not shown its geometry is not stored.
std::unique_ptr<TScheduleEditorForm2> TScheduleEditorForm2::CreateWithDM(QWidget* owner, TChildDM& dm)
{
    auto form = std::make_unique<TScheduleEditorForm2>(owner, dm);
    form->setWindowTitle(ScheduleEditorTitle(dm.FocusedCaption));
    form->m_model->Load();
    form->m_model->BuildCells(TTeacherScheduleModel::TeacherTab);
    form->TabControlChange();
    return form;
}

// Returns mrCancel however the window was closed: commands act on the timetable as they are given,
// so there is no result to accept at the end.
int TScheduleEditorForm2::ShowModal()
{
    os::execModal(*this);
    return mrCancel;
}

// An empty tab bar gives -1; it is turned into 0 because the result indexes the caption arrays.
int TScheduleEditorForm2::Tab() const
{
    return TabControl->currentIndex() < 0 ? 0 : TabControl->currentIndex();
}

int TScheduleEditorForm2::FocusedColumn() const
{
    return FocusedLessonColumn(*grGradeSchedule);
}

int TScheduleEditorForm2::FocusedRow() const
{
    return FocusedLessonRow(*grGradeSchedule);
}

// Setting the current index fires the focus handler, so the hour mark, commands and details follow
// without further calls.
void TScheduleEditorForm2::FocusCell(int column, int row)
{
    grGradeSchedule->setCurrentIndex(m_grid->index(row, column));
}

QString TScheduleEditorForm2::ColumnCaption(int column) const
{
    return m_grid->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

// The cells must be built before BuildGrid, which measures their texts for the column width.
void TScheduleEditorForm2::TabControlChange()
{
    const bool teachers = Tab() == TTeacherScheduleModel::TeacherTab;
    for (QPushButton* b : {btnInput, btnClear, btnStore, btnExchange})
        b->setVisible(teachers);
    m_model->BuildCells(Tab());
    BuildGrid();
}

// Lays the grid out anew for the current tab. The details are emptied by hand because the reset in
// SetTab drops the focus silently and would leave the last cell's text standing. Painting is off
// between the reset and the last width, so no half-built state is drawn.
void TScheduleEditorForm2::BuildGrid()
{
    memMessages->clear();
    lbError->clear();
    const int tab = Tab();
    grGradeSchedule->setUpdatesEnabled(false);
    m_grid->SetTab(tab);
    TGridBands bands;
    bands.Bands.append({QString::fromUtf8(kFirstBand[tab]), 1, true, true});
    const int hours = m_model->FHours.GetCount();
    // One band per day, each spanning all hours: 5 days of 8 hours give 1 + 5 * 8 = 41 columns
    // under 6 bands. Without hours the caption band stands alone, since a day band would span no
    // columns.
    if (hours > 0)
        for (int d = 0; d < m_model->FDays.GetCount(); ++d)
            bands.Bands.append(
                {m_model->FDays.GetItem(d)->GetValue(QStringLiteral("DAY_CAPTION")).toString(), hours, true, true});
    Header->SetBands(bands);
    Header->resizeSection(0, kCaptionWidth);
    // Every lesson column as wide as the widest lesson of the tab needs at
    // the grid's font ("Мат." at 11 points), never narrower than the
    // timetable's own.
    int hour = kHourWidth;
    // The cast is needed because QTableView makes sizeHintForColumn protected while its base class
    // leaves it public; the call still reaches the table's own version. With a widest hint of 48
    // every lesson column gets 48, with 30 they stay at 35.
    for (int c = 1; c < m_grid->columnCount(); ++c)
        hour = std::max(hour, static_cast<const QAbstractItemView*>(grGradeSchedule)->sizeHintForColumn(c));
    for (int c = 1; c < m_grid->columnCount(); ++c)
        Header->resizeSection(c, hour);
    grGradeSchedule->setUpdatesEnabled(true);
    // A week of lessons widened for the font stands whole where the screen
    // gives the room, over the window's saved width.
    WidenWindowForSections(*grGradeSchedule);
    // The silent loss of focus also means the commands have to be updated here.
    UpdateCommands();
}

// Sets the menu actions from the model's answers, then copies their state to the buttons so the
// two cannot differ. It has to run after a change of focus, tab, cell contents or remembered cell.
void TScheduleEditorForm2::UpdateCommands()
{
    const int column = FocusedColumn();
    const int row = FocusedRow();
    const bool teachers = Tab() == TTeacherScheduleModel::TeacherTab;
    miInputData->setEnabled(teachers && m_model->CanInput(column, row));
    miClearData->setEnabled(teachers && m_model->CanClear(column, row));
    // A cell can be remembered under the same condition as it can be cleared.
    miStoreCell->setEnabled(miClearData->isEnabled());
    miExchangeCell->setEnabled(teachers && m_model->CanExchange(column, row));
    btnInput->setEnabled(miInputData->isEnabled());
    btnClear->setEnabled(miClearData->isEnabled());
    btnStore->setEnabled(miStoreCell->isEnabled());
    btnExchange->setEnabled(miExchangeCell->isEnabled());
}

void TScheduleEditorForm2::ShowCellDetails()
{
    QString message;
    const int column = FocusedColumn();
    // The message for the red label comes back through the last argument, so the label is filled
    // after this call.
    const QStringList lines = m_model->CellDetails(Tab(), column - 1, FocusedRow(), message);
    lbError->setText(message);
    memMessages->setPlainText(lines.join(u'\n'));
    // The box is at least three lines high and grows with the text: 2 lines give 3, 5 lines give
    // 5. At a line spacing of 16 pixels five lines make 5 * 16 + 10 = 90.
    const int shown = lines.size() < 4 ? 3 : int(lines.size());
    memMessages->setFixedHeight(memMessages->fontMetrics().lineSpacing() * shown + 10);
}

// A replacement set through SetCellEditor takes precedence over the dialog. The result is true
// when the edit was accepted; for the dialog, mrOk alone counts.
bool TScheduleEditorForm2::openCellEditor(TAssociativeArray& cell)
{
    if (m_cellEditor)
        return m_cellEditor(cell);
    auto editor = TSchedulerGradeTaskEditorForm2::CreateForCell(this, cell, m_dm);
    return editor->ShowModal() == TSchedulerGradeTaskEditorForm2::mrOk;
}

// Refreshes the focused row's lesson cells, then repaints the whole viewport, since an exchange
// can involve a cell in another row. The focus has not moved, so the commands and details are
// updated by hand.
void TScheduleEditorForm2::afterEdit()
{
    const int row = FocusedRow();
    for (int c = 1; c < m_grid->columnCount(); ++c)
        m_grid->RefreshCell(c, row);
    UpdateCommands();
    ShowCellDetails();
    grGradeSchedule->viewport()->update();
}

// Repeats the tab and focus checks because a double click comes here without passing a button's
// enabled state. When RunCellEdit gives false the grid is left as it is.
void TScheduleEditorForm2::btnInputClick()
{
    const int column = FocusedColumn();
    const int row = FocusedRow();
    if (Tab() != TTeacherScheduleModel::TeacherTab || column < 1 || row < 0)
        return;
    // The model calls this back during Input, so the dialog opens inside RunCellEdit.
    const auto editor = [this](TAssociativeArray& cell) { return openCellEditor(cell); };
    if (!RunCellEdit(this, [&] { return m_model->Input(column - 1, row, editor); }))
        return;
    afterEdit();
}

void TScheduleEditorForm2::btnClearClick()
{
    const int column = FocusedColumn();
    const int row = FocusedRow();
    if (Tab() != TTeacherScheduleModel::TeacherTab || column < 1 || row < 0)
        return;
    if (!RunCellEdit(this, [&] { return m_model->Clear(column - 1, row); }))
        return;
    afterEdit();
}

void TScheduleEditorForm2::btnStoreClick()
{
    if (Tab() != TTeacherScheduleModel::TeacherTab)
        return;
    // Remembering a cell changes no lesson, so it skips RunCellEdit and afterEdit. The commands
    // are updated because exchange may become possible.
    m_model->Store(FocusedColumn(), FocusedRow());
    UpdateCommands();
    grGradeSchedule->viewport()->update();
}

void TScheduleEditorForm2::btnExchangeClick()
{
    const int column = FocusedColumn();
    const int row = FocusedRow();
    if (Tab() != TTeacherScheduleModel::TeacherTab || column < 1 || row < 0)
        return;
    // The focused cell is one side of the exchange; the other is the one the model remembered.
    if (!RunCellEdit(this, [&] { return m_model->Exchange(column - 1, row); }))
        return;
    afterEdit();
}

void TScheduleEditorForm2::btnPrintClick()
{
    // The spreadsheet comes from the helper, which hands it to ExportTo through the callback.
    ExportToNewSpreadsheet(this, QString::fromUtf8(kTabCaptions[Tab()]),
                           [this](TCustomExcel& excel) { ExportTo(excel); });
}

// Writes the title in row 1, day bands in row 3, hour captions in row 4 and the lessons from row 5
// down. Sheet coordinates are given column first and count from 1, while grid rows and columns
// count from 0.
void TScheduleEditorForm2::ExportTo(TCustomExcel& excel) const
{
    const int tab = Tab();
    const QString title = QString::fromUtf8(kTabCaptions[tab]);
    excel.SetSheetName(title);
    excel.PutCellValue(5, 1, title);
    excel.SetFontSize(5, 1, 16);
    const TGridBands& bands = Header->Bands();
    // Without bands the sheet keeps just its name and title.
    if (bands.Bands.isEmpty())
        return;
    excel.SetSize(1, 1, 0, 120);
    // Two counters run side by side: e is the next sheet column, column the next grid column. An
    // invisible band advances the grid column alone, so the following band moves left on the
    // sheet. With visible bands of 1, 7 and 7 columns, e starts them at 1, 2 and 9.
    int e = 1;
    int column = 0;
    for (const TGridBand& band : bands.Bands) {
        const int f = band.ColumnCount;
        if (band.Visible && f > 0) {
            excel.SetFontSize(e, 3, 9);
            excel.PutCellValue(e, 3, band.Caption);
            excel.SetAlignment(e, 3, band.Centered ? kCentre : kLeft, kCentre);
            excel.SetBold(e, 3);
            for (int j = 0; j < f; ++j) {
                if (grGradeSchedule->isColumnHidden(column + j))
                    continue;
                excel.SetFontSize(e + j, 4, 9);
                // The plain role keeps the brackets of the focused column out of the sheet.
                excel.PutCellValue(e + j, 4,
                                   m_grid->headerData(column + j, Qt::Horizontal, TTeacherGridModel::PlainCaptionRole));
                excel.SetAlignment(e + j, 4, kCentre, kCentre);
                excel.SetBold(e + j, 4);
                excel.SetCellBorder(e + j, 4, kBorder);
            }
            // The band's caption sits in its first cell and is spread over the band's columns: a
            // band of 7 starting at 2 merges columns 2 to 8.
            excel.MergeCells(e, 3, e + f - 1, 3);
            excel.SetRangeBorder(e, 3, e + f - 1, 3, kBorder);
            e += f;
        }
        column += f;
    }
    for (int c = 2; c <= m_grid->columnCount(); ++c)
        excel.SetSize(c, 1, 0, 30);
    // Grid row 0 lands in sheet row 5. Column 0 goes through the same loop, so the row captions
    // are written along with the lessons.
    for (int row = 0; row < m_grid->rowCount(); ++row) {
        int sheetColumn = 1;
        for (int c = 0; c < m_grid->columnCount(); ++c) {
            if (grGradeSchedule->isColumnHidden(c))
                continue;
            excel.SetFontSize(sheetColumn, row + 5, 9);
            excel.PutCellValue(sheetColumn, row + 5, m_grid->data(m_grid->index(row, c), Qt::DisplayRole));
            excel.SetAlignment(sheetColumn, row + 5, kLeft, kCentre);
            excel.SetCellBorder(sheetColumn, row + 5, kBorder);
            ++sheetColumn;
        }
    }
}

} // namespace velmor
