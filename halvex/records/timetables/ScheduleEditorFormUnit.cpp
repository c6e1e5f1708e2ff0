/*
 * Shows a timetable by classes, teachers and rooms on three tabs, with editing on the class view
 * alone. A thin grid model reads TScheduleModel on each paint and passes grid columns to it
 * unshifted. Each view is loaded when its tab is first shown, and BuildGrid then sets the bands
 * and widths. A command checks the view, runs the model's operation through RunCellEdit and, when
 * that succeeds, refreshes the touched cells and the details. The cell remembered for an exchange
 * lives in the model, which the painting also reads to hatch it.
 */
#include "ScheduleEditorFormUnit.h"

#include "ScheduleTaskEditorFormUnit.h"
#include "SchedulerWeekGradeTaskEditorFormUnit.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/lists/grid/BandedHeaderView.h"
#include "halvex/lists/grid/GridCellPainter.h"
#include "halvex/records/RecordDialog.h"
#include "halvex/base/VelmorResources.h"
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

const QString kFormName = QStringLiteral("ScheduleEditorForm");

} // namespace

// The grid's rows and columns over the model's current view: column 0 the
// row captions, the others the cells' texts.
class TScheduleGridModel : public QAbstractTableModel
{
public:
    // Keeps a reference to the timetable, so the view must let go of this object before the
    // timetable is destroyed.
    explicit TScheduleGridModel(TScheduleModel& model, QObject* parent) : QAbstractTableModel(parent), m_model(model) {}

    // Views differ in their row count, so the change is wrapped in a reset. The reset clears the
    // focus without a currentChanged signal; BuildGrid therefore updates the texts and commands
    // itself.
    void SetView(int view)
    {
        beginResetModel();
        m_view = view;
        endResetModel();
    }
    int View() const { return m_view; }
    void RefreshCell(int column, int row)
    {
        const QModelIndex at = index(row, column);
        emit dataChanged(at, at);
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : m_model.RowCount(m_view);
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : m_model.ColumnCount();
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || role != Qt::DisplayRole)
            return {};
        if (index.column() == 0)
            return m_model.RowCaption(m_view, index.row());
        // The model's texts may separate lines with a carriage return, which is turned into the
        // newline Qt breaks lines at: "A\rB" is drawn as two lines.
        QString text = m_model.CellText(m_view, index.column(), index.row());
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        return text;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Section 0 has no caption of its own; the band above it carries the heading.
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section == 0)
            return {};
        const int hour = m_model.HourIndex(section);
        // A column without an hour, reported as a negative index, gets an empty caption.
        return hour >= 0 ? m_model.Hours.GetItem(hour)->GetValue(QStringLiteral("HOUR_NUMBER")).toString() : QString();
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // The caption column cannot be focused.
        if (index.column() == 0)
            return Qt::ItemIsEnabled;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }

private:
    TScheduleModel& m_model;
    int m_view = TScheduleModel::ClassView;
};

// Creates the widgets and wiring without reading any lessons; the first TabControlChange loads the
// view.
TScheduleEditorForm::TScheduleEditorForm(QWidget* owner, TChildDM& dm)
    : QDialog(owner), m_dm(dm),
      m_model(std::make_unique<TScheduleModel>(dm, dm.FocusedObjID, dm.CurrentTypeID))
{
    setObjectName(kFormName);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setMinimumSize(800, 500);

    auto* layout = new QVBoxLayout(this);
    TabControl = new QTabBar(this);
    TabControl->setObjectName(QStringLiteral("TabControl"));
    // The tab index is used directly as the view number, so the tabs must be added in the order of
    // the model's views.
    TabControl->addTab(QStringLiteral("Расписание учебных коллективов"));
    TabControl->addTab(QStringLiteral("Расписание преподавателей"));
    TabControl->addTab(QStringLiteral("Нагрузка помещений"));
    layout->addWidget(TabControl);

    grSchedule = new QTableView(this);
    grSchedule->setObjectName(QStringLiteral("grSchedule"));
    m_grid = new TScheduleGridModel(*m_model, this);
    grSchedule->setModel(m_grid);
    Header = new TBandedHeaderView(grSchedule);
    grSchedule->setHorizontalHeader(Header);
    Header->setSectionsMovable(false);
    Header->setSectionResizeMode(QHeaderView::Fixed);
    grSchedule->verticalHeader()->hide();
    SetUpLessonGrid(*grSchedule);
    // Paint-time look of a cell: the caption column is settled first and left, then come the
    // timetable's colour, the hatching and lastly the focus look, which can override the earlier
    // ones.
    grSchedule->setItemDelegate(new TGridCellDelegate(
        [this](const QModelIndex& index, bool, bool focused, TCellLook& look) {
            if (CaptionColumnLook(index, look))
                return;
            const int view = View();
            const QVariant color = m_model->CellColor(view, index.column(), index.row());
            if (!VarIsNull(color))
                look.Background = ColorFromBGR(color.toLongLong());
            // The remembered cell is kept in grid coordinates of the class view. Without the view
            // test the same position would be hatched on the other tabs, where it is a different
            // lesson.
            look.Hatched = view == TScheduleModel::ClassView && index.column() == m_model->RememberedColumn &&
                           index.row() == m_model->RememberedRow;
            LessonCellLook(focused, look);
        },
        grSchedule));
    layout->addWidget(grSchedule, 1);

    lbError = new QLabel(this);
    lbError->setObjectName(QStringLiteral("lbError"));
    QPalette red = lbError->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lbError->setPalette(red);
    layout->addWidget(lbError);
    memMessages = new QPlainTextEdit(this);
    memMessages->setObjectName(QStringLiteral("memMessages"));
    memMessages->setReadOnly(true);
    layout->addWidget(memMessages);

    // Fills in the buttons, actions and menu inherited from TScheduleEditControls; the connections
    // below depend on it.
    layout->addLayout(MakeScheduleEditControls(this, *this));

    connect(miInputData, &QAction::triggered, this, &TScheduleEditorForm::miInputDataClick);
    connect(miClearData, &QAction::triggered, this, &TScheduleEditorForm::miClearDataClick);
    connect(miStoreCell, &QAction::triggered, this, &TScheduleEditorForm::miStoreCellClick);
    connect(miExchangeCell, &QAction::triggered, this, &TScheduleEditorForm::miExchangeCellClick);
    connect(miRestoreCell, &QAction::triggered, this, &TScheduleEditorForm::miRestoreCellClick);
    connect(btnInput, &QPushButton::clicked, this, &TScheduleEditorForm::miInputDataClick);
    connect(btnClear, &QPushButton::clicked, this, &TScheduleEditorForm::miClearDataClick);
    connect(btnStore, &QPushButton::clicked, this, &TScheduleEditorForm::miStoreCellClick);
    connect(btnExchange, &QPushButton::clicked, this, &TScheduleEditorForm::miExchangeCellClick);
    connect(btnClose, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(grSchedule, &QTableView::doubleClicked, this, [this] { miInputDataClick(); });
    // The edit menu opens on the class view alone, as its commands act there.
    connect(grSchedule, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (View() == TScheduleModel::ClassView)
            mnuEditSchedule->popup(grSchedule->viewport()->mapToGlobal(at));
    });
    // Connected late on purpose: the first addTab emits currentChanged, at which point neither the
    // grid nor the buttons exist.
    connect(TabControl, &QTabBar::currentChanged, this, [this] { TabControlChange(); });
    // The selection model was created by setModel above, so the grid's model must be set before
    // this line.
    connect(grSchedule->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        UpdateCommands();
        ShowCellDetails();
    });

    if (UserSettingsForm) {
        UserSettingsForm->ApplySkin(this);
        UserSettingsForm->ApplyCellHints(this);
    }
    resize(900, 600);
    // Comes after the default size so that a stored place and size prevail.
    RestoreWindowGeometry(*this, kFormName, TGeometryKeys{});
}

TScheduleEditorForm::~TScheduleEditorForm()
{
    // Only a window the user saw has a place to keep.
    if (m_shown)
        SaveWindowGeometry(*this, kFormName, TGeometryKeys{});
    // The grid reads the model, which goes before the widgets do.
    grSchedule->setModel(nullptr);
}

void TScheduleEditorForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Fits the window when the program shows it, not when the window system restores it, which
    // would discard the user's size.
    if (!event->spontaneous())
        FitWindowToContent(*this);
    m_shown = true;
}

// The current tab does not change here, so its view is loaded by an explicit TabControlChange.
// Restoring a cell is offered for week timetables; for a template the menu entry stays hidden.
std::unique_ptr<TScheduleEditorForm> TScheduleEditorForm::CreateWithDM(QWidget* owner, TChildDM& dm)
{
    auto form = std::make_unique<TScheduleEditorForm>(owner, dm);
    form->setWindowTitle(ScheduleEditorTitle(dm.FocusedCaption));
    form->TabControlChange();
    form->miRestoreCell->setVisible(form->m_model->IsWeek());
    return form;
}

// The result is mrCancel for any way of closing, because edits are carried out command by command
// and not on leaving the window.
int TScheduleEditorForm::ShowModal()
{
    os::execModal(*this);
    return mrCancel;
}

// Answers 0 when no tab is current, so the result can index Loaded and name a resource.
int TScheduleEditorForm::View() const
{
    return TabControl->currentIndex() < 0 ? 0 : TabControl->currentIndex();
}

int TScheduleEditorForm::FocusedColumn() const
{
    return FocusedLessonColumn(*grSchedule);
}

int TScheduleEditorForm::FocusedRow() const
{
    return FocusedLessonRow(*grSchedule);
}

// Goes through the selection model, so the handler connected there updates the commands and
// details.
void TScheduleEditorForm::FocusCell(int column, int row)
{
    grSchedule->setCurrentIndex(m_grid->index(row, column));
}

void TScheduleEditorForm::TabControlChange()
{
    const int view = View();
    const bool classView = view == TScheduleModel::ClassView;
    for (QPushButton* b : {btnInput, btnClear, btnStore, btnExchange})
        b->setVisible(classView);
    // Loads a view once, on its first visit. An error is handed to ShowDialogError and does not
    // leave this method from the try block; BuildGrid then shows what the model holds. While
    // Loaded stays false, the next visit to the tab tries again.
    if (!m_model->Loaded[view]) {
        try {
            m_model->LoadView(view);
        } catch (...) {
            ShowDialogError(this, std::current_exception());
        }
    }
    BuildGrid();
}

// Lays out the grid for the current view with painting held back until the widths are set. The
// details are cleared first, since they belong to a cell that loses its focus in the reset.
void TScheduleEditorForm::BuildGrid()
{
    memMessages->clear();
    lbError->clear();
    const int view = View();
    grSchedule->setUpdatesEnabled(false);
    m_grid->SetView(view);
    TGridBands bands;
    // The heading's resource name ends in the view number: view 1 reads "RES#SCHEDULEEDITOR_TAB1".
    bands.Bands.append({GetResourceText(QStringLiteral("RES#SCHEDULEEDITOR_TAB") + QString::number(view)), 1, true,
                        true});
    // The class view's narrow first band keeps a band row of at least 40
    // pixels, more where a larger font wraps its caption higher.
    bands.BandHeight = view == TScheduleModel::ClassView ? 40 : 0;
    const int lessons = m_model->Hours.GetCount();
    // Each day's band spans all lessons of the day. With no lessons there is nothing to span, and
    // the heading band is the only one.
    if (lessons > 0)
        for (int d = 0; d < m_model->Days.GetCount(); ++d)
            bands.Bands.append(
                {m_model->Days.GetItem(d)->GetValue(QStringLiteral("DAY_CAPTION")).toString(), lessons, true, true});
    Header->SetBands(bands);
    // The caption column keeps its width unless a word of its band needs more.
    int first = view == TScheduleModel::ClassView ? 60 : 250;
    const QFontMetrics fm(Header->font());
    // The heading can wrap between words but not inside one, so its longest word sets the least
    // width. In the class view a word of 70 pixels gives 70 + 10 = 80 instead of 60; in the other
    // views 250 stands.
    for (const QString& word : bands.Bands.first().Caption.split(u' ', Qt::SkipEmptyParts))
        first = std::max(first, fm.horizontalAdvance(word) + 10);
    Header->resizeSection(0, first);
    // A day is about 270 pixels wide however many lessons it has: 6 lessons get 45 each, while 7
    // get 38 by integer division, 266 in all. The test for zero lessons guards the division.
    for (int c = 1; c < m_grid->columnCount(); ++c)
        Header->resizeSection(c, lessons > 0 ? 270 / lessons : 270);
    grSchedule->setUpdatesEnabled(true);
    UpdateCommands();
}

// Input is the base condition: a cell that cannot take input can be neither cleared, remembered
// nor exchanged. The actions are set first and the buttons copy them, which keeps the menu and the
// button row in step.
void TScheduleEditorForm::UpdateCommands()
{
    const int column = FocusedColumn();
    const int row = FocusedRow();
    const bool classView = View() == TScheduleModel::ClassView;
    const bool input = classView && m_model->CanInput(column, row);
    miInputData->setEnabled(input);
    miClearData->setEnabled(input && m_model->CanClearOrStore(column, row));
    miStoreCell->setEnabled(miClearData->isEnabled());
    miExchangeCell->setEnabled(input && m_model->CanExchange(column, row));
    // Restore stays enabled whatever the focus; its handler checks the view and column, and its
    // visibility was settled when the window was created.
    miRestoreCell->setEnabled(true);
    btnInput->setEnabled(miInputData->isEnabled());
    btnClear->setEnabled(miClearData->isEnabled());
    btnStore->setEnabled(miStoreCell->isEnabled());
    btnExchange->setEnabled(miExchangeCell->isEnabled());
}

void TScheduleEditorForm::ShowCellDetails()
{
    QString label;
    const QStringList lines = m_model->CellDetails(View(), FocusedColumn(), FocusedRow(), label);
    // Carriage returns become line breaks, and blank lines at either end are trimmed so that the
    // label takes no extra height.
    lbError->setText(QString(label).replace(QLatin1Char('\r'), QLatin1Char('\n')).trimmed());
    memMessages->setPlainText(lines.join(QLatin1Char('\n')));
    // Up to three lines of details share one height, so the layout does not jump between short
    // texts; from four on the box grows by a line each.
    const int shown = lines.size() < 4 ? 3 : int(lines.size());
    memMessages->setFixedHeight(memMessages->fontMetrics().lineSpacing() * shown + 10);
}

// Used after an edit together with cellChanged: this one announces the cell and updates the
// commands, the other renews the details and repaints the rest.
void TScheduleEditorForm::refreshCell(int column, int row)
{
    m_grid->RefreshCell(column, row);
    UpdateCommands();
}

// The whole viewport is repainted because colours and hatching are read from the model at paint
// time and may have changed in cells nobody announced.
void TScheduleEditorForm::cellChanged()
{
    ShowCellDetails();
    grSchedule->viewport()->update();
}

// Returns true when the edit was accepted, with the lesson in cell and its groups in groups. A
// replacement editor fills both itself.
bool TScheduleEditorForm::openCellEditor(TAssociativeArray& cell, TAssociativeArrayList& groups)
{
    if (m_cellEditor)
        return m_cellEditor(cell, groups);
    std::unique_ptr<TScheduleCellEditor> editor;
    // The timetable's type picks the dialog: one for a template, another for a week. Any other
    // type leaves editor null, and the edit counts as cancelled.
    if (m_model->TypeId() == TScheduleModel::kTemplateType)
        editor = TSchedulerGradeTaskEditorForm::CreateForCell(this, cell, m_dm);
    else if (m_model->TypeId() == TScheduleModel::kWeekType)
        editor = TSchedulerWeekGradeTaskEditorForm::CreateForCell(this, cell, m_dm);
    if (!editor || editor->ShowModal() != TScheduleCellEditor::mrOk)
        return false;
    // The groups belong to the dialog, which is destroyed on return, so they are transferred
    // before that.
    groups.Assign(&editor->Groups);
    return true;
}

void TScheduleEditorForm::miInputDataClick()
{
    const int column = FocusedColumn();
    const int row = FocusedRow();
    // CanInput is asked again because a double click reaches this handler even when the button is
    // disabled.
    if (View() != TScheduleModel::ClassView || column < 1 || !m_model->CanInput(column, row))
        return;
    const auto editor = [this](TAssociativeArray& cell, TAssociativeArrayList& groups) {
        return openCellEditor(cell, groups);
    };
    // The dialog opens from inside Input, through the callback. A false result skips the refresh.
    if (!RunCellEdit(this, [&] { return m_model->Input(column, row, editor); }))
        return;
    refreshCell(column, row);
    cellChanged();
}

void TScheduleEditorForm::miClearDataClick()
{
    const int column = FocusedColumn();
    const int row = FocusedRow();
    if (View() != TScheduleModel::ClassView || column < 1)
        return;
    if (!RunCellEdit(this, [&] { return m_model->Clear(column, row); }))
        return;
    refreshCell(column, row);
    cellChanged();
}

void TScheduleEditorForm::miStoreCellClick()
{
    if (View() != TScheduleModel::ClassView)
        return;
    // Remembering alters no lesson, so a repaint is enough: it moves the hatching to the new cell.
    // The commands follow because exchange depends on a remembered cell.
    m_model->Store(FocusedColumn(), FocusedRow());
    UpdateCommands();
    grSchedule->viewport()->update();
}

void TScheduleEditorForm::miExchangeCellClick()
{
    const int column = FocusedColumn();
    const int row = FocusedRow();
    if (View() != TScheduleModel::ClassView)
        return;
    // The source position is read before the exchange, as the model may change what it remembers
    // while carrying it out. Both ends are refreshed afterwards: with column 3, row 2 remembered
    // and column 5, row 4 focused, those two cells are announced.
    const int fromColumn = m_model->RememberedColumn;
    const int fromRow = m_model->RememberedRow;
    if (!RunCellEdit(this, [&] { return m_model->Exchange(column, row); }))
        return;
    m_grid->RefreshCell(fromColumn, fromRow);
    refreshCell(column, row);
    cellChanged();
}

void TScheduleEditorForm::miRestoreCellClick()
{
    const int column = FocusedColumn();
    const int row = FocusedRow();
    if (View() != TScheduleModel::ClassView || column < 1)
        return;
    if (!RunCellEdit(this, [&] { return m_model->Restore(column, row); }))
        return;
    // A restore is followed by a full rebuild, which drops the focus; FocusCell then puts it back,
    // and the focus handler brings the commands and details up to date. The position has to be
    // taken before the rebuild for this to work.
    BuildGrid();
    FocusCell(column, row);
}

} // namespace velmor
