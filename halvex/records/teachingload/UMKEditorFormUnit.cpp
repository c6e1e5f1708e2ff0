/*
 * Runs a two-pane editor: a tree of components and subjects by study stage, and below it the
 * materials for the focused cell and the chosen tab. CreateWithDM builds the columns and then the
 * rows, because the rows take their width from the columns. Moving the focus or the tab goes
 * through ShowFocusedCell to LoadMaterials, which refills Materials and UMKModel together. An edit
 * in the "used" column goes through usedChanged to storeLinks, which writes to the database and
 * then brings Materials, the counters in Plan and the marks in the tree into line. m_filling
 * separates values set by the program from edits made by the user.
 */
#include "UMKEditorFormUnit.h"

#include "WrappingTabStrip.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/base/ColumnFit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/lists/grid/GridCellPainter.h"
#include "halvex/records/RecordDialog.h"
#include "halvex/records/RecordValues.h"
#include "halvex/base/VelmorResources.h"
#include "halvex/base/VelmorVariants.h"
#include "platform/os/Application.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace velmor {

namespace {

const QString kFormName = QStringLiteral("UMKEditorForm");
const QString kObjId = QStringLiteral("OBJ_ID");
const QString kVal = QStringLiteral("VAL");
// Arrives with each material row and is rewritten by storeLinks after a successful write, so it
// holds the stored quantity that the screen is compared with.
const QString kHasLink = QStringLiteral("HAS_LINK");
const QString kTotal = QStringLiteral("TOTAL");
const QString kSubject = QStringLiteral("SUBJECT");
constexpr int kStageColumnWidth = 115;

// The order must follow TUMKEditorForm::Kind, because the tab index is passed on as the kind: the
// fifth caption has index 4, which is kElectronic.
const char* const kTabCaptions[] = {"Учебные программы", "Пособия учителю",
                                    "Раздаточный материал для проведения урока",
                                    "Ресурс, выдаваемый на руки учащимся", "Электронные ресурсы"};

// Key is the field name in a material row, Caption the UTF-8 header text. Both point to string
// literals, so the struct owns nothing.
struct TMaterialColumn
{
    const char* Key;
    const char* Caption;
};

// The visible columns of a kind, the "used" one last.
QList<TMaterialColumn> columnsOf(int tab)
{
    // UsedColumn counts from the right end of the table, so HAS_LINK has to stay last in each of
    // these lists.
    switch (tab) {
    case TUMKEditorForm::kProgrammes:
        return {{"CAPTION", "Название"}, {"AUTHOR", "Автор/авторы"}, {"HAS_LINK", "Используется"}};
    case TUMKEditorForm::kElectronic:
        return {{"SUBJECT", "Предмет"},
                {"GROUP_NAME", "Группа"},
                {"SUBGROUP_NAME", "Подгруппа"},
                {"CAPTION", "Наименование"},
                {"TOTAL", "Кол-во (копий, лицензий)"},
                {"AUTHOR", "Производитель"},
                {"PUBLIESHED_YEAR", "Год выпуска (разработки)"},
                {"HAS_LINK", "Используется"}};
    // Teacher aids, handouts and pupil resources share this layout. Only the last caption differs,
    // since pupil resources hold a number there and the others a tick.
    default:
        return {{"SUBJECT", "Предмет"},
                {"GROUP_NAME", "Группа"},
                {"CAPTION", "Наименование"},
                {"AUTHOR", "Автор/авторы"},
                {"TOTAL", "Кол-во (шт.)"},
                {"PUBLISHER", "Издатель"},
                {"PUBLIESHED_YEAR", "Год издания"},
                {"HAS_LINK", tab == TUMKEditorForm::kPupilResources ? "Используется количество" : "Используется"}};
    }
}

// The first key weighs most; a later key is compared only when the earlier ones are equal.
QStringList sortKeysOf(int tab)
{
    if (tab == TUMKEditorForm::kProgrammes)
        return {QStringLiteral("CAPTION"), QStringLiteral("AUTHOR")};
    if (tab == TUMKEditorForm::kElectronic)
        return {kSubject, QStringLiteral("GROUP_NAME"), QStringLiteral("SUBGROUP_NAME")};
    return {kSubject, QStringLiteral("GROUP_NAME"), QStringLiteral("CAPTION")};
}

// A count or quantity; 0 for none.
qint64 countOf(const QVariant& value)
{
    // Null and text that is no number both count as 0, so callers can compare fields without
    // checking them first. A fraction is cut towards zero: 2.9 counts as 2.
    if (!HasValue(value))
        return 0;
    try {
        return qint64(VarToDouble(value));
    } catch (const EVariantTypeCastError&) {
        return 0;
    }
}

} // namespace

// Creates the widgets and connections but reads no data; CreateWithDM does that. The form keeps a
// reference to dm, which therefore has to outlive it.
TUMKEditorForm::TUMKEditorForm(QWidget* owner, TChildDM& dm) : TEditorWindow(owner, kFormName), m_dm(dm)
{
    setWindowTitle(QStringLiteral("Учебно-методический комплекс"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(900, 640);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    layout->addWidget(Splitter, 1);

    LoadingModel = new QStandardItemModel(this);
    grLoading = new QTreeView(Splitter);
    grLoading->setObjectName(QStringLiteral("grLoading"));
    grLoading->setModel(LoadingModel);
    grLoading->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grLoading->setSelectionBehavior(QAbstractItemView::SelectItems);
    grLoading->setSelectionMode(QAbstractItemView::SingleSelection);
    grLoading->setSortingEnabled(false);
    grLoading->header()->setSectionsMovable(false);
    grLoading->header()->setStretchLastSection(false);
    // Component rows and the caption column keep the look they come with. For a stage cell the
    // colours from CellLook win only where they are valid, while its frame and alignment always
    // replace the given ones.
    grLoading->setItemDelegate(new TGridCellDelegate(
        [this](const QModelIndex& index, bool, bool focused, TCellLook& look) {
            if (!index.parent().isValid() || index.column() == 0)
                return;
            // The frame is asked for only while the tree itself has the keyboard focus, not while
            // the user works in the list below.
            const TCellLook own = CellLook(index, focused && grLoading->hasFocus());
            look.Background = own.Background.isValid() ? own.Background : look.Background;
            look.TextColor = own.TextColor.isValid() ? own.TextColor : look.TextColor;
            look.FrameColor = own.FrameColor;
            look.Alignment = own.Alignment;
        },
        grLoading));

    auto* lower = new QWidget(Splitter);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lbCaption = new QLabel(QStringLiteral(" "), lower);
    lbCaption->setObjectName(QStringLiteral("lbCaption"));
    lowerLayout->addWidget(lbCaption);
    TabControl = new TWrappingTabStrip(lower);
    TabControl->setObjectName(QStringLiteral("TabControl"));
    for (const char* caption : kTabCaptions)
        TabControl->addTab(QString::fromUtf8(caption));
    lowerLayout->addWidget(TabControl);
    UMKModel = new QStandardItemModel(this);
    grUMK = new QTableView(lower);
    grUMK->setObjectName(QStringLiteral("grUMK"));
    grUMK->setModel(UMKModel);
    grUMK->setSelectionBehavior(QAbstractItemView::SelectRows);
    grUMK->setSelectionMode(QAbstractItemView::SingleSelection);
    // These triggers have an effect only on cells flagged editable, which are the quantities of
    // pupil resources. Ticks change through the check box instead.
    grUMK->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    grUMK->verticalHeader()->hide();
    lowerLayout->addWidget(grUMK, 1);
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    connect(btnClose, &QPushButton::clicked, this, [this] { done(TRecordDialog::mrCancel); });
    // The selection model was created by setModel above, so this connection has to come after it.
    connect(grLoading->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { ShowFocusedCell(); });
    // The focused cell stays the same when the tab changes, but its materials are of another kind
    // and have to be read again.
    connect(TabControl, &TWrappingTabStrip::currentChanged, this, [this] {
        ShowFocusedCell();
        grLoading->viewport()->update();
    });
    // itemChanged comes for values set by the program as well as for edits by the user;
    // usedChanged tells them apart by m_filling.
    connect(UMKModel, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) { usedChanged(item); });

    FinishSetup({grLoading, grUMK});
}

TUMKEditorForm::~TUMKEditorForm() = default;

// If either step throws, the unique_ptr destroys the half-filled form and the caller gets only the
// exception.
std::unique_ptr<TUMKEditorForm> TUMKEditorForm::CreateWithDM(QWidget* owner, TChildDM& dm)
{
    auto form = std::make_unique<TUMKEditorForm>(owner, dm);
    form->BuildColumns();
    form->LoadCells();
    return form;
}

// Column 0 holds the captions and stage i is column i + 1, a shift that CellIndex, CellLook,
// showMarks and FocusedCell all rely on.
void TUMKEditorForm::BuildColumns()
{
    Plan.ReadStages(m_dm, m_dm.FocusedObjID);
    // Keeps currentChanged from running ShowFocusedCell while the grid is half built.
    const QSignalBlocker blocker(grLoading->selectionModel());
    LoadingModel->clear();
    QStringList captions{QStringLiteral("Предмет")};
    for (int i = 0; i < Plan.StageCount(); ++i)
        captions << TextOf(*Plan.Stages.GetItem(i), QStringLiteral("OBJ_CAPTION"));
    LoadingModel->setColumnCount(int(captions.size()));
    LoadingModel->setHorizontalHeaderLabels(captions);
    for (int c = 1; c < captions.size(); ++c) {
        LoadingModel->setHeaderData(c, Qt::Horizontal, int(Qt::AlignCenter), Qt::TextAlignmentRole);
        grLoading->setColumnWidth(c, kStageColumnWidth);
    }
    grLoading->setColumnWidth(0, 260);
}

// Reads the cells into Plan, then builds one first-level row for each shown component with its
// subjects as children. It needs the columns made by BuildColumns, since each row gets as many
// items as the model has columns.
void TUMKEditorForm::LoadCells()
{
    ShownComponents.clear();
    Plan.ReadComponents(m_dm, m_dm.FocusedObjID);
    for (int c = 0; c < Plan.ComponentCount(); ++c) {
        // Skipped components make tree rows and plan indexes differ. If component 1 of 0, 1 and 2
        // is the plan total, ShownComponents becomes {0, 2} and tree row 1 stands for component 2.
        if (Plan.IsPlanTotal(c))
            continue;
        // A cell without a value counts 0 hours.
        for (int j = 0; j < Plan.SubjectCount(c); ++j)
            for (int i = 0; i < Plan.StageCount(); ++i) {
                TAssociativeArray& cell = Plan.Cell(c, j, i);
                // The 0 is set only in the record in memory. With it the label in ShowFocusedCell
                // has a number to print, and CellLook takes the branch for a cell without hours.
                if (!HasValue(ValueOrNull(cell, kVal)))
                    cell.SetValue(kVal, 0);
            }
        ShownComponents.push_back(c);
    }

    const QSignalBlocker blocker(grLoading->selectionModel());
    // removeRows leaves the columns and headers from BuildColumns in place; clear would drop them
    // too.
    LoadingModel->removeRows(0, LoadingModel->rowCount());
    for (int c : ShownComponents) {
        QList<QStandardItem*> items;
        for (int column = 0; column < LoadingModel->columnCount(); ++column) {
            auto* item = new QStandardItem(
                column == 0 ? TextOf(*Plan.Components.GetItem(c), QStringLiteral("OBJ_CAPTION")) : QString());
            // A component row is a heading and has no cell record, so it cannot be selected.
            item->setFlags(Qt::ItemIsEnabled);
            items << item;
        }
        for (int j = 0; j < Plan.SubjectCount(c); ++j) {
            QList<QStandardItem*> row;
            for (int column = 0; column < LoadingModel->columnCount(); ++column) {
                auto* item = new QStandardItem(
                    column == 0 ? TextOf(*Plan.Subjects[size_t(c)]->GetItem(j), QStringLiteral("OBJ_CAPTION"))
                                : QString());
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                row << item;
            }
            // Children hang under the item in column 0, which is where CellIndex and showMarks
            // look for them.
            items[0]->appendRow(row);
        }
        LoadingModel->appendRow(items);
    }
    grLoading->expandAll();
    WidenColumnsToTexts(*grLoading);
    // Needs ShownComponents and the tree rows to match already, because it finds the component of
    // a row by its position.
    showMarks();
}

// For example, stage 2 of subject 0 in the second shown component is row 0, column 3 under
// first-level row 1.
QModelIndex TUMKEditorForm::CellIndex(int shownComponent, int subject, int stage) const
{
    return LoadingModel->index(subject, stage + 1, LoadingModel->index(shownComponent, 0));
}

// The counters are named after the tab index plus one. UMK1, the programmes, has no letter because
// CellLook shows it as a background. A cell with UMK2 = 1, UMK4 = 25 and UMK5 = 3 gives "П25Э".
QString TUMKEditorForm::MarksOf(const TAssociativeArray& cell)
{
    QString marks;
    if (countOf(ValueOrNull(cell, QStringLiteral("UMK2"))) > 0)
        marks += QStringLiteral("П");
    if (countOf(ValueOrNull(cell, QStringLiteral("UMK3"))) > 0)
        marks += QStringLiteral("Р");
    const qint64 handed = countOf(ValueOrNull(cell, QStringLiteral("UMK4")));
    if (handed > 0)
        marks += QString::number(handed);
    if (countOf(ValueOrNull(cell, QStringLiteral("UMK5"))) > 0)
        marks += QStringLiteral("Э");
    return marks;
}

TCellLook TUMKEditorForm::CellLook(const QModelIndex& index, bool focused) const
{
    TCellLook look;
    // Component rows, the caption column and invalid indexes have no cell in Plan, so they get the
    // default look before any lookup.
    if (!index.isValid() || !index.parent().isValid() || index.column() < 1)
        return look;
    const int component = ShownComponents.at(size_t(index.parent().row()));
    const TAssociativeArray& cell = Plan.Cell(component, index.row(), index.column() - 1);
    // Hours come first: a cell without them turns grey even if it has a programme. Without MainDM
    // there is no grey style to take, and the colours stay unset.
    if (countOf(ValueOrNull(cell, kVal)) != 0) {
        if (countOf(ValueOrNull(cell, QStringLiteral("UMK1"))) > 0)
            look.Background = QColor(Qt::green);
    } else if (MainDM) {
        const TCellLook gray = LookOf(MainDM->GridGrayStyle);
        look.Background = gray.Background;
        look.TextColor = gray.TextColor;
    }
    if (focused && index == grLoading->currentIndex())
        look.FrameColor = MainDM && MainDM->LoadingSelectionFrameStyle.Color.isValid()
                              ? MainDM->LoadingSelectionFrameStyle.Color
                              : QColor(Qt::black);
    look.Alignment = Qt::AlignLeft | Qt::AlignVCenter;
    return look;
}

void TUMKEditorForm::showMarks()
{
    // Rewrites the text of each stage cell from the counters in Plan. The repaint at the end is
    // for the backgrounds, which CellLook works out only when a cell is drawn.
    for (int r = 0; r < LoadingModel->rowCount(); ++r) {
        QStandardItem* parent = LoadingModel->item(r, 0);
        const int component = ShownComponents.at(size_t(r));
        for (int j = 0; j < parent->rowCount(); ++j)
            for (int i = 0; i < Plan.StageCount(); ++i)
                parent->child(j, i + 1)->setText(MarksOf(Plan.Cell(component, j, i)));
    }
    grLoading->viewport()->update();
}

// The result points into Plan and is not a copy, so what storeLinks sets in it is what showMarks
// and CellLook read next. The two captions are optional and stay untouched when there is no cell.
TAssociativeArray* TUMKEditorForm::FocusedCell(QString* stageCaption, QString* subjectCaption) const
{
    const QModelIndex current = grLoading->currentIndex();
    if (!current.isValid() || !current.parent().isValid() || current.column() < 1)
        return nullptr;
    const int component = ShownComponents.at(size_t(current.parent().row()));
    const int stage = current.column() - 1;
    if (stage >= Plan.StageCount())
        return nullptr;
    if (stageCaption)
        *stageCaption = LoadingModel->headerData(current.column(), Qt::Horizontal).toString();
    if (subjectCaption)
        *subjectCaption = current.siblingAtColumn(0).data().toString();
    return &Plan.Cell(component, current.row(), stage);
}

void TUMKEditorForm::ShowFocusedCell()
{
    lbCaption->setText(QStringLiteral(" "));
    QString stage, subject;
    const TAssociativeArray* cell = FocusedCell(&stage, &subject);
    // With no stage cell focused the list keeps its previous rows. An edit made then finds no cell
    // in usedChanged and is put back to the stored value.
    if (!cell)
        return;
    lbCaption->setText(QStringLiteral("УМК, ") + stage + QStringLiteral(", ") + subject + QStringLiteral(", ") +
                       TextOf(*cell, kVal) + QStringLiteral(" часов"));
    // This runs as a signal handler, so a failed read is shown here and not thrown on into Qt's
    // event loop.
    try {
        LoadMaterials(TabControl->currentIndex(), *cell, subject);
    } catch (...) {
        ShowDialogError(this, std::current_exception());
    }
}

void TUMKEditorForm::LoadMaterials(int tab, const TAssociativeArray& cell, const QString& subjectCaption)
{
    // Filling the model raises itemChanged, which must not be taken for an edit. The destructor of
    // Restore puts the flag back on the early return and on an exception too, and it restores the
    // former value so that an outer fill stays guarded.
    const bool wasFilling = m_filling;
    m_filling = true;
    struct Restore
    {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{m_filling, wasFilling};

    // Both are emptied before the hours are checked, so a cell without hours shows an empty list
    // and not the materials of the cell before it.
    UMKModel->clear();
    Materials.Clear();
    if (countOf(ValueOrNull(cell, kVal)) <= 0)
        return;
    const QVariant objId = ValueOrNull(cell, kObjId);
    // The digit in a procedure name is not the kind: electronic resources are read from
    // TESSERAN_UMK3_LIST but counted in UMK5. The three middle kinds share one procedure and pass
    // their tab index as RES_TYPE, for example 2 for handouts.
    if (tab == kProgrammes)
        m_dm.ReadRows(QStringLiteral("SELECT * FROM TESSERAN_UMK1_LIST(:OBJ_ID,:SUBJECT_ID)"),
                      {{kObjId, objId}, {QStringLiteral("SUBJECT_ID"), ValueOrNull(cell, QStringLiteral("SUBJECT_ID"))}},
                      Materials, TDiscipline::WriteAfterRollback);
    else if (tab == kElectronic)
        m_dm.ReadRows(QStringLiteral("SELECT * FROM TESSERAN_UMK3_LIST(:OBJ_ID)"), {{kObjId, objId}}, Materials,
                      TDiscipline::WriteAfterRollback);
    else
        m_dm.ReadRows(QStringLiteral("SELECT * FROM TESSERAN_UMK2_LIST(:OBJ_ID,:RES_TYPE)"),
                      {{kObjId, objId}, {QStringLiteral("RES_TYPE"), tab}}, Materials,
                      TDiscipline::WriteAfterRollback);

    const QList<TMaterialColumn> columns = columnsOf(tab);
    QStringList captions;
    for (const TMaterialColumn& column : columns)
        captions << QString::fromUtf8(column.Caption);
    captions << QString(); // the material's place in the list
    UMKModel->setColumnCount(int(captions.size()));
    UMKModel->setHorizontalHeaderLabels(captions);
    // This column comes right after the visible ones, at index 3 for programmes. MaterialOfRow
    // needs it because the rows are shown in another order than Materials holds them.
    grUMK->setColumnHidden(int(columns.size()), true);

    // The rows in the kind's order.
    std::vector<int> order(size_t(Materials.GetCount()));
    // Only these indexes are sorted. Materials keeps the order it was read in, so an index stays
    // valid as the place of a material.
    std::iota(order.begin(), order.end(), 0);
    const QStringList keys = sortKeysOf(tab);
    // Rows equal in all keys keep the order of the query, which is why the sort is a stable one.
    std::stable_sort(order.begin(), order.end(), [this, &keys](int a, int b) {
        for (const QString& key : keys) {
            const int c = QString::localeAwareCompare(TextOf(*Materials.GetItem(a), key),
                                                      TextOf(*Materials.GetItem(b), key));
            if (c != 0)
                return c < 0;
        }
        return false;
    });
    int focus = order.empty() ? -1 : 0;
    for (size_t r = 0; r < order.size(); ++r) {
        const TAssociativeArray& material = *Materials.GetItem(order[r]);
        QList<QStandardItem*> row;
        for (const TMaterialColumn& column : columns) {
            const QString key = QString::fromLatin1(column.Key);
            auto* item = new QStandardItem;
            if (key == kHasLink) {
                const qint64 used = countOf(ValueOrNull(material, kHasLink));
                // A quantity is a number in an editable cell, the other kinds have a tick.
                // usedOfRow and setUsedOfRow tell the two apart by the checkable flag set here.
                if (tab == kPupilResources) {
                    item->setData(qlonglong(used), Qt::EditRole);
                    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
                } else {
                    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
                    item->setCheckState(used > 0 ? Qt::Checked : Qt::Unchecked);
                }
            } else {
                item->setText(TextOf(material, key));
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            }
            row << item;
        }
        auto* place = new QStandardItem(QString::number(order[r]));
        // MaterialOfRow reads the number from this role; the text of the item is not used for the
        // lookup.
        place->setData(order[r], Qt::UserRole);
        place->setFlags(Qt::ItemIsEnabled);
        row << place;
        UMKModel->appendRow(row);
        // Moves the focus to the first row whose subject begins with the caption of the focused
        // one, unless row 0 already matches. With the subjects "Алгебра", "Физика", "Физика" and
        // the caption "Физика" the focus becomes 1, and the test for 0 then keeps row 2 from
        // taking it.
        if (tab != kProgrammes && focus == 0 && r > 0 &&
            !TextOf(*Materials.GetItem(order[0]), kSubject).startsWith(subjectCaption) &&
            TextOf(material, kSubject).startsWith(subjectCaption))
            focus = int(r);
    }
    WidenColumnsToTexts(*grUMK);
    if (focus >= 0)
        grUMK->setCurrentIndex(UMKModel->index(focus, 0));
}

int TUMKEditorForm::UsedColumn() const
{
    // The last column is the hidden place and the one before it is "used". Electronic resources
    // have 8 visible columns and 9 in all, which gives 7. On an emptied model the result is -2,
    // which matches no column.
    return UMKModel->columnCount() - 2;
}

// The row must exist in the model, as the range check covers only the place read from it. A first
// row showing the third material read has place 2 and gives item 2 of Materials.
TAssociativeArray* TUMKEditorForm::MaterialOfRow(int row) const
{
    const int place = UMKModel->index(row, UMKModel->columnCount() - 1).data(Qt::UserRole).toInt();
    return place >= 0 && place < Materials.GetCount() ? Materials.GetItem(place) : nullptr;
}

// Gives what the screen shows, which can differ from HAS_LINK until storeLinks has run.
QVariant TUMKEditorForm::usedOfRow(int row) const
{
    QStandardItem* item = UMKModel->item(row, UsedColumn());
    if (!item)
        return 0;
    if (item->flags() & Qt::ItemIsUserCheckable)
        return item->checkState() == Qt::Checked ? 1 : 0;
    return countOf(item->data(Qt::EditRole));
}

void TUMKEditorForm::setUsedOfRow(int row, const QVariant& value)
{
    QStandardItem* item = UMKModel->item(row, UsedColumn());
    if (!item)
        return;
    const bool wasFilling = m_filling;
    // Without the flag, setting the item would raise itemChanged and bring usedChanged back in as
    // if the user had edited the cell.
    m_filling = true;
    if (item->flags() & Qt::ItemIsUserCheckable)
        item->setCheckState(countOf(value) > 0 ? Qt::Checked : Qt::Unchecked);
    else
        item->setData(qlonglong(countOf(value)), Qt::EditRole);
    m_filling = wasFilling;
}

void TUMKEditorForm::usedChanged(QStandardItem* item)
{
    if (m_filling || !item || item->column() == 0 || item->column() != UsedColumn())
        return;
    try {
        // All rows are checked before anything is stored, so one excess refuses the whole edit.
        // With TOTAL 20 an entry of 25 is refused; a material without a TOTAL has no limit.
        if (TabControl->currentIndex() == kPupilResources)
            for (int r = 0; r < UMKModel->rowCount(); ++r) {
                const TAssociativeArray* material = MaterialOfRow(r);
                if (material && HasValue(ValueOrNull(*material, kTotal)) &&
                    countOf(ValueOrNull(*material, kTotal)) < countOf(usedOfRow(r))) {
                    // Has to come before the throw, because the handler below only shows the
                    // message and does not touch the list.
                    showStoredValues();
                    throw os::Exception(
                        QStringLiteral("Используемое число не должно превышать число в колонке «Количество (шт.)"));
                }
            }
        if (TAssociativeArray* cell = FocusedCell())
            storeLinks(*cell);
        else
            showStoredValues();
    } catch (...) {
        ShowDialogError(this, std::current_exception());
    }
}

void TUMKEditorForm::showStoredValues()
{
    // HAS_LINK changes only after a successful write, so it is the value to go back to.
    for (int r = 0; r < UMKModel->rowCount(); ++r)
        if (const TAssociativeArray* material = MaterialOfRow(r))
            setUsedOfRow(r, ValueOrNull(*material, kHasLink));
}

// Compares each row with its stored quantity and calls the database only for those that differ.
// The cell must be the one the list was loaded for, since its OBJ_ID becomes the other end of the
// link.
void TUMKEditorForm::storeLinks(TAssociativeArray& cell)
{
    // The first failure ends the loop but is kept until the counter is up to date, because links
    // stored for earlier rows remain.
    std::exception_ptr failure;
    for (int r = 0; r < UMKModel->rowCount() && !failure; ++r) {
        TAssociativeArray* material = MaterialOfRow(r);
        if (!material)
            continue;
        const qint64 used = countOf(usedOfRow(r));
        const qint64 had = countOf(ValueOrNull(*material, kHasLink));
        if (used == had)
            continue;
        bool stored = false;
        try {
            // A change from 5 to 7 also goes through LinkObject, with 7 as the quantity; only a
            // fall to 0 deletes. Note the order of the ids: LinkObject takes the cell first,
            // DeleteObject the material first.
            if (used > 0)
                stored = m_dm.LinkObject(ValueOrNull(cell, kObjId), ValueOrNull(*material, kObjId),
                                         ValueOrNull(*material, QStringLiteral("TYPE_ID")), qlonglong(used),
                                         true) != nullptr;
            else
                stored = m_dm.DeleteObject(ValueOrNull(*material, kObjId), ValueOrNull(cell, kObjId), true);
        } catch (...) {
            failure = std::current_exception();
        }
        // Only a link made or removed changes what the material shows.
        if (stored)
            material->SetValue(kHasLink, qlonglong(used));
        else
            setUsedOfRow(r, had);
    }
    // Tab index 3, the pupil resources, gives UMK4, the name under which MarksOf reads the
    // quantity.
    const QString counter = QStringLiteral("UMK%1").arg(TabControl->currentIndex() + 1);
    qint64 sum = 0;
    // Adds up the stored values and not the cells on screen, so a refused row does not count.
    // Quantities of 10 and 15 give 25.
    for (int i = 0; i < Materials.GetCount(); ++i)
        sum += countOf(ValueOrNull(*Materials.GetItem(i), kHasLink));
    // A missing counter is written even when the sum is 0, so the key exists afterwards.
    if (countOf(ValueOrNull(cell, counter)) != sum || !cell.HasKey(counter)) {
        cell.SetValue(counter, qlonglong(sum));
        showMarks();
    }
    // Thrown only now, when the marks agree with the links that were made; usedChanged shows the
    // message.
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace velmor
