/*
 * Shows a curriculum's planned hours as a two-level tree, components with their subjects and sum
 * rows beneath, and lets the user edit, save and export them. Plan holds the data: stages are read
 * first because they fix the columns, then components are read and the model is filled from
 * Plan.Rows. A typed value goes from the cell editor into the model, from there through
 * itemChanged into Plan.Edit, and the resulting rows are written back to the grid. m_filling keeps
 * those write-backs from being taken for typing. Nothing reaches the server until Save, which
 * sends only the cells flagged CHANGED.
 */
#include "LoadingEditorFormUnit.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/base/ColumnFit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/exchange/office/OfficeUtilsUnit.h"
#include "halvex/lists/grid/BandedHeaderView.h"
#include "halvex/lists/grid/GridCellPainter.h"
#include "halvex/records/RecordDialog.h"
#include "halvex/records/RecordValues.h"
#include "halvex/base/VelmorResources.h"
#include "halvex/base/VelmorVariants.h"
#include "platform/os/Application.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace velmor {

namespace {

const QString kFormName = QStringLiteral("LoadingEditorForm");
const QString kObjId = QStringLiteral("OBJ_ID");
const QString kVal = QStringLiteral("VAL");
const QString kChanged = QStringLiteral("CHANGED");
const QString kSubjectId = QStringLiteral("SUBJECT_ID");
// Starting widths in pixels. A stage's width is split between its two columns, the second taking
// the odd pixel: 115 / 2 gives 57, leaving 58.
constexpr int kFirstBandWidth = 221;
constexpr int kStageBandWidth = 115;
constexpr int kTotalBandWidth = 70;
// The spreadsheet's codes: left and centre; a thin border.
constexpr int kLeft = 1;
constexpr int kCentre = 2;
constexpr int kThinBorder = 35;
constexpr int kMinimumSheetWidth = 54;

// Text that cannot be converted to a number counts as not zero, so saveCell sends such a value to
// the server instead of treating it as a deletion.
bool isZero(const QVariant& value)
{
    try {
        return VarToDouble(value) == 0;
    } catch (const EVariantTypeCastError&) {
        return false;
    }
}

// The hours typed into a "за этап" cell: digits only, empty for none.
class THoursDelegate : public TGridCellDelegate
{
public:
    using TGridCellDelegate::TGridCellDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* editor = new QLineEdit(parent);
        // The editor owns the validator, so both go together when the cell is closed. The upper
        // bound limits the input to five digits.
        editor->setValidator(new QIntValidator(0, 99999, editor));
        editor->setFrame(false);
        return editor;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        static_cast<QLineEdit*>(editor)->setText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        const QString typed = static_cast<QLineEdit*>(editor)->text().trimmed();
        // An empty text becomes an invalid QVariant, the same form in which showRows stores a
        // Null, so emptiness compares equal on both sides below.
        const QVariant value = typed.isEmpty() ? QVariant() : QVariant(typed.toLongLong());
        // Writing only a real difference keeps an editor that was opened and closed unchanged from
        // reaching itemChanged and Plan.Edit. QVariant compares numbers by value, so a stored int
        // 5 equals a typed 5 held as a long long.
        if (index.data(Qt::EditRole) != value)
            model->setData(index, value, Qt::EditRole);
    }
};

// The grid asks the window before an edit starts.
class TLoadingTree : public QTreeView
{
public:
    // Asked just before an editor opens; false keeps it closed. When it is unset, the view's own
    // rules alone decide.
    std::function<bool(const QModelIndex&)> MayEdit;

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override
    {
        // Qt calls edit() for many clicks and keys that open no editor. Repeating the view's own
        // conditions here means MayEdit, which can show an error message, is asked only when an
        // editor would really open. AllEditTriggers is what a call to edit(index) from code
        // passes, so it counts as a start whatever triggers are set.
        const bool starts = (trigger == AllEditTriggers || (editTriggers() & trigger)) &&
                            (index.flags() & Qt::ItemIsEditable) && state() != EditingState;
        if (starts && MayEdit && !MayEdit(index))
            return false;
        return QTreeView::edit(index, trigger, event);
    }
};

} // namespace

TLoadingEditorForm::TLoadingEditorForm(QWidget* owner, TChildDM& dm) : TEditorWindow(owner, kFormName), m_dm(dm)
{
    setWindowTitle(QStringLiteral("Редактирование нагрузки учебного плана"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(900, 560);
    Plan.Captions.Total = GetResourceText(QStringLiteral("RES#SUMMARY_1"));
    Plan.Captions.Limits = GetResourceText(QStringLiteral("RES#SUMMARY_2"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    Model = new QStandardItemModel(this);
    auto* tree = new TLoadingTree;
    tree->setParent(this);
    // CheckEditable reports a stage without duration by throwing. The exception is shown and
    // turned into a refusal here, because it must not travel through Qt's event handling.
    tree->MayEdit = [this](const QModelIndex& index) {
        try {
            return CheckEditable(index);
        } catch (...) {
            ShowDialogError(this, std::current_exception());
            return false;
        }
    };
    grLoading = tree;
    grLoading->setObjectName(QStringLiteral("grLoading"));
    grLoading->setModel(Model);
    Header = new TBandedHeaderView(grLoading);
    grLoading->setHeader(Header);
    Header->setSectionsMovable(false);
    Header->setSectionResizeMode(QHeaderView::Interactive);
    Header->setStretchLastSection(false);
    grLoading->setSortingEnabled(false);
    grLoading->setSelectionBehavior(QAbstractItemView::SelectItems);
    grLoading->setSelectionMode(QAbstractItemView::SingleSelection);
    grLoading->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
    grLoading->setItemDelegate(new THoursDelegate(
        [this](const QModelIndex& index, bool, bool focused, TCellLook& look) {
            // Top-level rows are components and keep their default look; the checks below rely on
            // a parent to give the component number.
            if (!index.parent().isValid())
                return;
            const bool gray = isGrayCell(index);
            if (gray && MainDM) {
                const TCellLook g = LookOf(MainDM->GridGrayStyle);
                look.Background = g.Background;
                look.TextColor = g.TextColor;
            }
            const int component = index.parent().row();
            const bool totalRow =
                Plan.IsPlanTotal(component) || index.row() >= Plan.SubjectCount(component);
            // A focused gray cell keeps its gray colours and gets only the frame and left
            // alignment; other focused cells also take the normal content colours. Sum rows never
            // show the focus.
            if (focused && !totalRow && grLoading->hasFocus() && MainDM) {
                if (!gray) {
                    const TCellLook content = LookOf(MainDM->GridContent);
                    look.Background = content.Background;
                    look.TextColor = content.TextColor;
                }
                look.Alignment = Qt::AlignLeft | Qt::AlignVCenter;
                look.FrameColor = MainDM->LoadingSelectionFrameStyle.Color.isValid()
                                      ? MainDM->LoadingSelectionFrameStyle.Color
                                      : QColor(Qt::black);
            }
        },
        grLoading));
    layout->addWidget(grLoading, 1);

    auto* buttons = new QHBoxLayout;
    btnExport = new QPushButton(QStringLiteral("Экспорт"), this);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    buttons->addWidget(btnExport);
    buttons->addStretch(1);
    btnSave = new QPushButton(QStringLiteral("Сохранить"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    buttons->addWidget(btnSave);
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    connect(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { done(TRecordDialog::mrCancel); });
    // QStandardItemModel emits itemChanged for changes made by code as well as by the user, so
    // code that fills items has to raise m_filling first.
    connect(Model, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) { itemChanged(item); });

    FinishSetup({grLoading});
}

TLoadingEditorForm::~TLoadingEditorForm() = default;

// The order matters: LoadValues makes its items by Plan.ColumnCount(), which depends on the stages
// BuildColumns reads. If either step throws, the unique_ptr destroys the unfinished window.
std::unique_ptr<TLoadingEditorForm> TLoadingEditorForm::CreateWithDM(QWidget* owner, TChildDM& dm)
{
    auto form = std::make_unique<TLoadingEditorForm>(owner, dm);
    form->BuildColumns();
    form->LoadValues();
    return form;
}

// Reads the stages and derives from them the model's columns, the header captions and the bands.
// The three must agree in number: three stages give 1 + 3 * 2 + 1 = 8 columns, 8 captions, and
// bands spanning 1, 2, 2, 2 and 1 columns.
void TLoadingEditorForm::BuildColumns()
{
    Plan.ReadStages(m_dm, m_dm.FocusedObjID);
    const int columns = Plan.ColumnCount();
    // clear() drops the headers and column count along with the rows, so both are set again below.
    Model->clear();
    Model->setColumnCount(columns);
    QStringList captions{QStringLiteral("Предмет ")};
    TGridBands bands;
    bands.Bands.append({QString(), 1, true, true});
    for (int i = 0; i < Plan.StageCount(); ++i) {
        captions << GetResourceText(QStringLiteral("RES#LOADING_SUBHEADER1"))
                 << GetResourceText(QStringLiteral("RES#LOADING_SUBHEADER2"));
        bands.Bands.append({TextOf(*Plan.Stages.GetItem(i), QStringLiteral("OBJ_CAPTION")), 2, true, true});
    }
    captions << GetResourceText(QStringLiteral("RES#SUMMARY_1"));
    bands.Bands.append({GetResourceText(QStringLiteral("RES#SUMMARY_1")), 1, true, true});
    Model->setHorizontalHeaderLabels(captions);
    for (int c = 1; c < columns; ++c)
        Model->setHeaderData(c, Qt::Horizontal, int(Qt::AlignCenter), Qt::TextAlignmentRole);
    Header->SetBands(bands);
    grLoading->setColumnWidth(0, kFirstBandWidth);
    for (int i = 0; i < Plan.StageCount(); ++i) {
        grLoading->setColumnWidth(TLoadingPlan::StageColumn(i), kStageBandWidth / 2);
        grLoading->setColumnWidth(TLoadingPlan::WeekColumn(i), kStageBandWidth - kStageBandWidth / 2);
    }
    grLoading->setColumnWidth(Plan.TotalColumn(), kTotalBandWidth);
}

// Reads the components, lets the plan compute its rows and builds the tree anew. Only rows are
// removed, so the columns and headers from BuildColumns stay.
void TLoadingEditorForm::LoadValues()
{
    Plan.ReadComponents(m_dm, m_dm.FocusedObjID);
    Plan.Fill();

    // The earlier value is put back at the end rather than plain false, because showRows raises
    // the same flag within this loop and must not lower it for the outer fill.
    const bool wasFilling = m_filling;
    m_filling = true;
    Model->removeRows(0, Model->rowCount());
    for (int c = 0; c < Plan.ComponentCount(); ++c) {
        const QString caption = Plan.IsPlanTotal(c)
                                    ? GetResourceText(QStringLiteral("RES#PLAN_SUMMARY"))
                                    : TextOf(*Plan.Components.GetItem(c), QStringLiteral("OBJ_CAPTION"));
        QList<QStandardItem*> items;
        for (int column = 0; column < Plan.ColumnCount(); ++column) {
            auto* item = new QStandardItem(column == 0 ? caption : QString());
            item->setFlags(Qt::ItemIsEnabled);
            items << item;
        }
        Model->appendRow(items);
        QStandardItem* parent = items[0];
        const bool total = Plan.IsPlanTotal(c);
        const int subjects = Plan.SubjectCount(c);
        for (int r = 0; r < Plan.Rows[size_t(c)].size(); ++r) {
            QList<QStandardItem*> row;
            for (int column = 0; column < Plan.ColumnCount(); ++column) {
                auto* item = new QStandardItem;
                Qt::ItemFlags flags = Qt::ItemIsEnabled;
                // A component's subjects come first in its rows, and the rows from SubjectCount on
                // are sums. With 4 subjects, rows 0 to 3 can be selected and row 4 onwards cannot.
                const bool subjectRow = !total && r < subjects;
                if (subjectRow && (column == 0 || Plan.StageOfColumn(column) >= 0))
                    flags |= Qt::ItemIsSelectable;
                if (subjectRow && Plan.StageOfColumn(column) >= 0)
                    flags |= Qt::ItemIsEditable;
                item->setFlags(flags);
                if (column > 0)
                    item->setTextAlignment(Qt::AlignCenter);
                row << item;
            }
            parent->appendRow(row);
        }
        showRows(c);
    }
    grLoading->expandAll();
    WidenColumnsToTexts(*grLoading);
    m_filling = wasFilling;
}

// Copies one component's rows from the plan into existing items and creates none: surplus plan
// rows are ignored. A plan row must not be wider than the ColumnCount() the items were made with,
// since the child is used without a null check.
void TLoadingEditorForm::showRows(int component)
{
    const bool wasFilling = m_filling;
    m_filling = true;
    QStandardItem* parent = Model->item(component, 0);
    const QList<QVariantList>& rows = Plan.Rows[size_t(component)];
    for (int r = 0; r < rows.size() && parent && r < parent->rowCount(); ++r)
        for (int column = 0; column < rows[r].size(); ++column) {
            const QVariant& v = rows[r][column];
            // Null is stored as an invalid QVariant, which displays as an empty cell and matches
            // what the editor produces for an empty text.
            parent->child(r, column)->setData(VarIsNull(v) ? QVariant() : v, Qt::EditRole);
        }
    m_filling = wasFilling;
}

// Subject rows hang on the component's item in column 0, so the parent index must be taken from
// that column whichever column is wanted.
QModelIndex TLoadingEditorForm::CellIndex(int component, int row, int column) const
{
    return Model->index(row, column, Model->index(component, 0));
}

// Has two ways to refuse: false for cells that are never typed into, such as captions and sums,
// and an exception with a message for a subject's cell whose stage has no duration. Callers must
// be ready to catch it.
bool TLoadingEditorForm::CheckEditable(const QModelIndex& index) const
{
    if (!index.isValid() || !index.parent().isValid())
        return false;
    const int component = index.parent().row(), row = index.row();
    const int stage = Plan.StageOfColumn(index.column());
    if (Plan.IsPlanTotal(component) || row >= Plan.SubjectCount(component) || stage < 0)
        return false;
    if (Plan.HasNoDuration(component, row, stage))
        throw os::Exception(GetResourceText(QStringLiteral("RES#NOSTAGEDURATION")));
    return true;
}

// Opens a cell's editor from code. The check comes first so that a refusal is reported once and
// edit() is not called; edit() then passes through MayEdit, which repeats the check. The result
// tells whether an editor is really open on the cell.
bool TLoadingEditorForm::EditCell(const QModelIndex& index)
{
    grLoading->setCurrentIndex(index);
    try {
        if (!CheckEditable(index))
            return false;
    } catch (...) {
        ShowDialogError(this, std::current_exception());
        return false;
    }
    grLoading->edit(index);
    return grLoading->indexWidget(index) != nullptr;
}

bool TLoadingEditorForm::isGrayCell(const QModelIndex& index) const
{
    const int component = index.parent().row(), row = index.row(), column = index.column();
    if (Plan.IsPlanTotal(component) || row >= Plan.SubjectCount(component))
        return true;
    // Even columns after the first are the second column of a stage. The total column needs its
    // own test because its number is odd: with two stages the stages take columns 1 to 4 and the
    // total is column 5.
    if (column > 0 && (column == Plan.TotalColumn() || column % 2 == 0))
        return true;
    const int stage = Plan.StageOfColumn(column);
    return stage >= 0 && Plan.HasNoDuration(component, row, stage);
}

// Passes a typed value to the plan and shows the outcome. Writes made while m_filling is set are
// ignored; without that, the refresh below would call this method again for the cells it changes.
void TLoadingEditorForm::itemChanged(QStandardItem* item)
{
    if (m_filling || !item || !item->parent())
        return;
    const int component = item->parent()->row(), row = item->row();
    const int stage = Plan.StageOfColumn(item->column());
    if (stage < 0 || Plan.IsPlanTotal(component) || row >= Plan.SubjectCount(component))
        return;
    const QVariant typed = item->data(Qt::EditRole);
    try {
        Plan.Edit(component, row, stage, typed.isValid() ? typed : VarNull());
        // All components are refreshed, not just the edited one, because the sums for the whole
        // plan stand under a component of their own.
        for (int c = 0; c < Plan.ComponentCount(); ++c)
            showRows(c);
        btnSave->setEnabled(true);
    } catch (...) {
        // The grid already holds the typed value although the plan did not complete the edit, so
        // saving is blocked until a later edit succeeds.
        btnSave->setEnabled(false);
        ShowDialogError(this, std::current_exception());
    }
}

// Saves the changed cells one after another and closes the window only when all have gone through.
// On an error the window stays open, and the cells saved before it have lost their CHANGED flag,
// so the next click continues with the rest.
void TLoadingEditorForm::btnSaveClick()
{
    try {
        for (int c = 0; c < Plan.ComponentCount(); ++c) {
            if (Plan.IsPlanTotal(c))
                continue;
            for (int j = 0; j < Plan.SubjectCount(c); ++j)
                for (int i = 0; i < Plan.StageCount(); ++i) {
                    // Taken by reference, since saveCell writes the new OBJ_ID and the cleared
                    // flag back into the plan's own record.
                    TAssociativeArray& cell = Plan.Cell(c, j, i);
                    if (cell.HasKey(kChanged) && cell.GetValue(kChanged).toBool())
                        saveCell(cell);
                }
        }
    } catch (...) {
        ShowDialogError(this, std::current_exception());
        return;
    }
    done(TRecordDialog::mrOk);
}

// Picks the action from the value and the stored key. Hours other than zero are sent to the
// procedure; an empty or zero value deletes the stored object if OBJ_ID is set; with neither,
// there is nothing to send. For example, typing 12 and clearing it again before the first save
// makes no server call.
void TLoadingEditorForm::saveCell(TAssociativeArray& cell)
{
    const QVariant val = ValueOrNull(cell, kVal);
    if (HasValue(val) && !isZero(val)) {
        TAssociativeArrayList rows;
        m_dm.ReadRows(QStringLiteral("SELECT * FROM TESSERAN_LOADING_VALS_ADD(:OBJ_ID,:STAGE_ID,:SUBJECT_ID,"
                                     ":COMPONENT_ID,:VAL)"),
                      {{kObjId, ValueOrNull(cell, kObjId)},
                       {QStringLiteral("STAGE_ID"), ValueOrNull(cell, QStringLiteral("STAGE_ID"))},
                       {kSubjectId, ValueOrNull(cell, kSubjectId)},
                       {QStringLiteral("COMPONENT_ID"), ValueOrNull(cell, QStringLiteral("COMPONENT_ID"))},
                       {kVal, val}},
                      rows, TDiscipline::WriteAfterRollback);
        // The key returned by the procedure is kept so that a later save or deletion in this
        // window refers to the stored object.
        if (rows.GetCount() > 0)
            cell.SetValue(kObjId, rows.GetItem(0)->GetValue(kObjId));
    } else if (HasValue(ValueOrNull(cell, kObjId))) {
        m_dm.DeleteObject(ValueOrNull(cell, kObjId), ValueOrNull(cell, kSubjectId), true);
        // Without a Null key here, a later save of the still empty cell would try to delete the
        // same object again.
        cell.SetValue(kObjId, VarNull());
    }
    // Stored (or nothing stored to delete): a later save leaves it.
    cell.SetValue(kChanged, false);
}

void TLoadingEditorForm::btnExportClick()
{
    ExportToNewSpreadsheet(this, QStringLiteral("Сводный учебный план"), [this](TCustomExcel& excel) { ExportTo(excel); });
}

// Writes each component as a block one below another, with the column as the first coordinate and
// the row as the second. Values come from Plan.Rows, so edits not yet saved are exported too.
void TLoadingEditorForm::ExportTo(TCustomExcel& excel) const
{
    const QString title = QStringLiteral("Сводный учебный план");
    excel.SetSheetName(title);
    excel.PutCellValue(4, 1, title);
    excel.SetFontSize(4, 1, 16);
    const TGridBands& bands = Header->Bands();
    const auto alignmentOf = [](int column) { return column == 0 ? kLeft : kCentre; };
    int r = 3;
    for (int c = 0; c < Model->rowCount(); ++c) {
        // The component's caption, the only visible column of its row.
        excel.PutCellValue(1, r, Model->item(c, 0)->text());
        excel.SetBold(1, r);
        excel.SetAlignment(1, r, kLeft, kCentre);
        excel.SetSize(1, r, 0, grLoading->columnWidth(0));

        // e is the sheet column where the current band starts, counted from 1; bands of 1, 2, 2
        // and 1 columns start at 1, 2, 4 and 6. The data below is placed by grid column + 1, so
        // captions and data line up as long as all bands are visible, as BuildColumns makes them.
        int e = 1;
        for (int b = 0; b < bands.Bands.size(); ++b) {
            const TGridBand& band = bands.Bands[b];
            const int f = band.ColumnCount;
            if (!band.Visible || f <= 0)
                continue;
            excel.PutCellValue(e, r + 1, band.Caption);
            excel.MergeCells(e, r + 1, e + f - 1, r + 1);
            excel.SetRangeBorder(e, r + 1, e + f - 1, r + 1, kThinBorder);
            excel.SetBold(e, r + 1);
            excel.SetAlignment(e, r + 1, band.Centered ? kCentre : kLeft, kCentre);
            const int first = bands.FirstColumn(b);
            for (int j = 0; j < f; ++j) {
                const int column = first + j;
                // The plan total's view has no subject caption.
                const QString caption = column == 0 && Plan.IsPlanTotal(c)
                                            ? QString()
                                            : Model->headerData(column, Qt::Horizontal).toString();
                excel.PutCellValue(e + j, r + 2, caption);
                excel.SetBold(e + j, r + 2);
                excel.SetCellBorder(e + j, r + 2, kThinBorder);
                excel.SetAlignment(e + j, r + 2, alignmentOf(column), kCentre);
                excel.SetSize(b + 1, r + 2, 0, std::max(grLoading->columnWidth(b), kMinimumSheetWidth));
            }
            e += f;
        }

        const QList<QVariantList>& rows = Plan.Rows[size_t(c)];
        for (int k = 0; k < rows.size(); ++k)
            for (int column = 0; column < rows[k].size(); ++column) {
                const QVariant& v = rows[k][column];
                excel.PutCellValue(column + 1, r + 3 + k, VarIsNull(v) ? QVariant(QString()) : v);
                excel.SetCellBorder(column + 1, r + 3 + k, kThinBorder);
                excel.SetAlignment(column + 1, r + 3 + k, alignmentOf(column), kCentre);
            }
        // A block takes a caption, a band row, a heading row, its data and one blank row. With 5
        // data rows the first block has its caption in row 3 and data in rows 6 to 10, row 11
        // stays blank, and the next caption goes to 3 + 5 + 4 = 12.
        r += int(rows.size()) + 4;
    }
}

} // namespace velmor
