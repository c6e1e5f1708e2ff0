/*
 * Shows the values of one list in a modal grid and writes each edit straight to the data module,
 * so closing the dialog has nothing left to save. Rows are read through the data module into the
 * table model, and the grid draws from that model. Button clicks and double clicks store a changed
 * copy of a record first and touch the model only once the store has succeeded. Errors raised by
 * those user actions are caught and displayed at one point, while a failure of the first load
 * reaches whoever creates the form. A value's place is its SORT_ORDER, where 0 means not placed
 * yet and is replaced during loading.
 */
#include "ListEditorFormUnit.h"

#include "RecordTableModel.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/valueediting/ParamEditDispatch.h"
#include "halvex/browser/datamodule/TesseranUtilsUnit.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/base/ColumnFit.h"
#include "halvex/base/VelmorResources.h"
#include "platform/os/Application.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace velmor {

namespace {

const QString kListvalId = QStringLiteral("LISTVAL_ID");
const QString kListId = QStringLiteral("LIST_ID");
const QString kVal = QStringLiteral("VAL");
const QString kValLong = QStringLiteral("VAL_LONG");
const QString kSortOrder = QStringLiteral("SORT_ORDER");
const QString kTag = QStringLiteral("TAG");
const QString kIsDel = QStringLiteral("IS_DEL");
const QString kIsEdit = QStringLiteral("IS_EDIT");

// The first is compared with the result of the parameter editor; the second is what ShowModal
// returns however the dialog was closed.
constexpr int kModalOk = 1;
constexpr int kModalClosed = 2;

// The grid's painter: a deleted value is struck out. A value longer than
// its column wraps at the column's width, the row as high as it needs.
class TStruckOutDelegate : public QStyledItemDelegate
{
public:
    TStruckOutDelegate(const TListEditorForm& form, QObject* parent) : QStyledItemDelegate(parent), m_form(form) {}

    // Measures twice: once with an empty rectangle, giving the size of the unwrapped text, and
    // once for the height at the cell's real width. The width returned is that of the unwrapped
    // text, so only the height follows the column. Without a valid rectangle there is no width to
    // wrap at and the first size is the answer.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem one(option);
        one.rect = QRect();
        const QSize line = QStyledItemDelegate::sizeHint(one, index);
        if (!option.rect.isValid())
            return line;
        QStyleOptionViewItem wrapped(option);
        initStyleOption(&wrapped, index);
        return {line.width(), WrappedCellHeight(wrapped, option.rect.width(), line.height())};
    }

    // The base class fills the option from the model first; the strike-out has to come after it,
    // or the font set there could replace it.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (m_form.grListValsTableView1CustomDrawCell(index.row()))
            option->font.setStrikeOut(true);
    }

private:
    const TListEditorForm& m_form;
};

} // namespace

// Loading is a separate step after construction, so an exception from the data module leaves
// through here and the unique_ptr destroys the half-prepared form.
std::unique_ptr<TListEditorForm> TListEditorForm::CreateForList(QWidget* owner, const QVariant& listId, TChildDM& dm)
{
    auto form = std::make_unique<TListEditorForm>(owner, listId, &dm);
    form->LoadValues();
    return form;
}

TListEditorForm::TListEditorForm(QWidget* owner, const QVariant& listId, TChildDM* dm)
    : QDialog(owner), m_listId(listId), m_dm(dm)
{
    buildControls();
    if (UserSettingsForm) {
        UserSettingsForm->ApplySkin(this);
        UserSettingsForm->ApplyCellHints(this);
    }
    // No rows are loaded at this point, so this disables both arrow buttons. It needs the grid,
    // the model and the buttons, hence its place after buildControls.
    grListValsTableView1FocusedRecordChanged();
}

TListEditorForm::~TListEditorForm() = default;

void TListEditorForm::buildControls()
{
    setObjectName(QStringLiteral("ListEditorForm"));
    setWindowTitle(QStringLiteral("Редактирование списка"));
    resize(560, 400);

    m_model = new TRecordTableModel(this);
    // The order here must match the col constants, which are used below as section numbers and
    // compared with the clicked column; the double-click handler also finds the key to change by
    // this position. SORT_ORDER and TAG are columns too, but hidden ones.
    m_model->SetColumns({{kVal, QStringLiteral("Сокращенное название")},
                         {kValLong, QStringLiteral("Полное название")},
                         {kSortOrder, QString()},
                         {kTag, QStringLiteral("Тэг")},
                         {kIsDel, QStringLiteral("Удалено"), true}});

    grListVals = new QTableView(this);
    grListVals->setObjectName(QStringLiteral("grListVals"));
    grListVals->setModel(m_model);
    // A view does not take ownership of its delegate; the grid given as parent is what frees it.
    grListVals->setItemDelegate(new TStruckOutDelegate(*this, grListVals));
    // The view's own in-place editors are off because changes go through the double-click handler,
    // which stores them.
    grListVals->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grListVals->setSelectionMode(QAbstractItemView::SingleSelection);
    grListVals->setSelectionBehavior(QAbstractItemView::SelectRows);
    grListVals->setSortingEnabled(false);
    grListVals->verticalHeader()->hide();
    // A value longer than its column wraps at the column's width and its
    // row grows to show it whole; the rows follow the columns' widths.
    grListVals->setWordWrap(true);
    grListVals->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grListVals->setColumnHidden(colSortOrder, true);
    grListVals->setColumnHidden(colTag, true);
    QHeaderView* header = grListVals->horizontalHeader();
    header->setSectionsMovable(false);
    // A whole row is chosen: the header would draw every caption in bold,
    // which says nothing and widens them past their columns.
    header->setHighlightSections(false);
    header->setSectionResizeMode(colVal, QHeaderView::Stretch);
    header->setSectionResizeMode(colValLong, QHeaderView::Stretch);
    header->setSectionResizeMode(colIsDel, QHeaderView::Fixed);
    header->setMinimumSectionSize(24);
    // The check column as wide as its caption needs, 64 pixels at least.
    header->resizeSection(colIsDel, std::max(64, header->sectionSizeHint(colIsDel)));
    connect(header, &QHeaderView::sectionResized, grListVals, [this] { grListVals->resizeRowsToContents(); });
    // An item view receives its mouse events on the viewport, so a filter on the grid itself would
    // miss the double clicks.
    grListVals->viewport()->installEventFilter(this);
    // Setting a model gives the view a new selection model, so this connection must come after
    // setModel.
    connect(grListVals->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { grListValsTableView1FocusedRecordChanged(); });

    btnUp = new QPushButton(this);
    btnUp->setObjectName(QStringLiteral("btnUp"));
    btnUp->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    btnDown = new QPushButton(this);
    btnDown->setObjectName(QStringLiteral("btnDown"));
    btnDown->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    btnAdd = new QPushButton(QStringLiteral("Добавить"), this);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Push buttons in a QDialog are auto-default unless told otherwise; turning it off keeps Enter
    // from closing the dialog or adding a value through these two.
    btnClose->setAutoDefault(false);
    btnAdd->setAutoDefault(false);

    auto* arrows = new QVBoxLayout;
    arrows->addWidget(btnUp);
    arrows->addWidget(btnDown);
    arrows->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(grListVals, 1);
    top->addLayout(arrows);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(btnAdd);
    bottom->addStretch(1);
    bottom->addWidget(btnClose);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top, 1);
    main->addLayout(bottom);

    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnUp, &QPushButton::clicked, this, [this] { btnUpClick(); });
    connect(btnDown, &QPushButton::clicked, this, [this] { btnDownClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

int TListEditorForm::ShowModal()
{
    os::execModal(*this);
    return kModalClosed;
}

// A value marked as deleted stays among the records with IS_DEL 1, so a caller that wants only
// live values has to check that flag.
const TAssociativeArrayList& TListEditorForm::Values() const
{
    return m_model->Records();
}

// Runs a step and turns whatever it throws into a message, so nothing escapes into Qt's event
// handling. The result tells the caller whether the step finished, which the arrow buttons use to
// decide if the focus may move.
bool TListEditorForm::shown(const std::function<void()>& step)
{
    try {
        step();
        return true;
    } catch (...) {
        os::showException(std::current_exception());
        return false;
    }
}

// ---- loading ----

void TListEditorForm::LoadValues()
{
    if (!m_dm)
        return;
    TAssociativeArrayList rows;
    m_dm->GetListValuesForEdit(m_listId, rows);
    // Values without a place yet go after the largest SORT_ORDER, each to a
    // place of its own, so that a later exchange of two of them still
    // changes the order.
    qint64 next = 0;
    // The search starts from 0, so a list with no positive order is numbered from 1.
    for (int i = 0; i < rows.GetCount(); ++i)
        if (const auto order = KeyInt(*rows.GetItem(i), kSortOrder); order && *order > next)
            next = *order;
    bool changed = false;
    for (int i = 0; i < rows.GetCount(); ++i) {
        TAssociativeArray& row = *rows.GetItem(i);
        if (KeyInt(row, kSortOrder) != 0)
            continue;
        // With orders 3, 0, 7, 0 the largest is 7, so the two zeros become 8 and 9 while 3 and 7
        // stay.
        row.SetValue(kSortOrder, qlonglong(++next));
        m_dm->AddListValue(row);
        changed = true;
    }
    // The grid gets the rows as they are stored after numbering; when no row was numbered the
    // first read is still good.
    if (changed)
        m_dm->GetListValuesForEdit(m_listId, rows);
    m_model->Assign(rows);
    FocusRow(0);
}

// ---- focus ----

int TListEditorForm::FocusedRow() const
{
    const QModelIndex current = grListVals->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// A row outside the list, such as -1 or row 0 of an empty list, clears the selection instead.
void TListEditorForm::FocusRow(int row)
{
    if (row < 0 || row >= m_model->Count()) {
        grListVals->selectionModel()->clear();
        grListValsTableView1FocusedRecordChanged();
        return;
    }
    grListVals->selectionModel()->setCurrentIndex(m_model->index(row, colVal),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Qt sends no currentChanged when the index is already current, yet the row count may differ
    // after a reload, so the arrows are refreshed directly.
    grListValsTableView1FocusedRecordChanged();
}

// With three rows, row 0 can only go down, row 2 only up and row 1 both ways. With a single row,
// or no focus (-1), both buttons are off.
void TListEditorForm::grListValsTableView1FocusedRecordChanged()
{
    const int row = FocusedRow();
    btnUp->setEnabled(row > 0);
    btnDown->setEnabled(row >= 0 && row < m_model->Count() - 1);
}

// ---- adding ----

void TListEditorForm::btnAddClick()
{
    if (!m_dm)
        return;
    // Remembered before the reload, because LoadValues moves the focus to the first row.
    const int focused = FocusedRow();
    shown([&] {
        TAssociativeArray value;
        value.SetValue(kListId, m_listId);
        value.SetValue(kVal, QStringLiteral("<..>"));
        // Order 0 marks the value as unplaced, which is what makes LoadValues number it.
        value.SetValue(kSortOrder, 0);
        value.SetValue(QStringLiteral("COST"), 0);
        m_dm->AddListValue(value);
        // The new value is numbered last by the reload.
        LoadValues();
    });
    FocusRow(focused);
}

// ---- editing ----

void TListEditorForm::storeRowValue(int row, const QString& key, const QVariant& value)
{
    TAssociativeArray* record = m_model->Record(row);
    TAssociativeArray changed;
    changed.AddFrom(record);
    changed.SetValue(key, value);
    m_dm->AddListValue(changed);
    record->SetValue(key, value);
    m_model->RowChanged(row);
}

// Returns true when the click was taken, even if the edit was then cancelled or failed; the event
// filter passes this on to keep the event from the view. Rows whose IS_EDIT is not 1 are refused.
bool TListEditorForm::grListValsTableView1CellDblClick(int row, int column)
{
    const TAssociativeArray* record = m_model->Record(row);
    if (!m_dm || !record || column < 0 || column >= colCount || KeyInt(*record, kIsEdit) != 1)
        return false;
    const QString key = m_model->Columns().at(column).key;
    // Deleting only flips a flag: 1 becomes 0, and anything else, a missing flag included, becomes
    // 1. The same double click therefore restores a value.
    if (column == colIsDel) {
        const int toggled = KeyInt(*record, kIsDel) == 1 ? 0 : 1;
        shown([&] { storeRowValue(row, kIsDel, toggled); });
        return true;
    }
    shown([&] {
        TAssociativeArray param;
        param.SetValue(QStringLiteral("EDIT_TYPE"), 1);
        param.SetValue(QStringLiteral("PARAM_TYPE"), 8);
        // The editor's value travels under VAL whichever column was clicked; the column's own key
        // is used only to read the record and to store the result.
        param.SetValue(kVal, record->HasKey(key) ? record->GetValue(key) : VarNull());
        if (EditObjectParam(m_dm, &param, false) == kModalOk)
            storeRowValue(row, key, param.GetValue(kVal));
    });
    return true;
}

bool TListEditorForm::grListValsTableView1CustomDrawCell(int row) const
{
    const TAssociativeArray* record = m_model->Record(row);
    return record && KeyInt(*record, kIsDel) == 1;
}

bool TListEditorForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grListVals->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        // The event comes from the viewport, so its position is already in the coordinates indexAt
        // expects.
        const QModelIndex at = grListVals->indexAt(mouse->position().toPoint());
        return at.isValid() && grListValsTableView1CellDblClick(at.row(), at.column());
    }
    return QDialog::eventFilter(watched, event);
}

// ---- order ----

void TListEditorForm::btnUpClick()
{
    const int row = FocusedRow();
    if (row <= 0)
        return;
    // The focus follows the moved value, so repeated clicks carry it further; after a failure it
    // stays where it was.
    if (shown([&] { exchangeRows(row, row - 1); }))
        FocusRow(row - 1);
}

void TListEditorForm::btnDownClick()
{
    const int row = FocusedRow();
    if (row < 0 || row >= m_model->Count() - 1)
        return;
    if (shown([&] { exchangeRows(row, row + 1); }))
        FocusRow(row + 1);
}

// Swaps the SORT_ORDER of two values and then their rows. With orders 4 and 7, the first is stored
// with 7 and the second with 4. The model stays untouched until both stores have succeeded.
void TListEditorForm::exchangeRows(int a, int b)
{
    TAssociativeArray* first = m_model->Record(a);
    TAssociativeArray* second = m_model->Record(b);
    if (!m_dm || !first || !second || a == b)
        return;
    // Both values must be this database's before either is stored: a
    // refusal of the second would leave two equal places behind.
    for (const TAssociativeArray* record : {first, second})
        if (!m_dm->IsNativeObject(record->HasKey(kListvalId) ? record->GetValue(kListvalId) : VarNull()))
            throw os::Exception(GetResourceText(QStringLiteral("RES#NOTNATIVEDBID")));

    // Both orders are copied out first, since the assignments at the end overwrite one record
    // before the other is set.
    const QVariant firstOrder = first->GetValue(kSortOrder);
    const QVariant secondOrder = second->GetValue(kSortOrder);
    TAssociativeArray firstStored, secondStored;
    firstStored.AddFrom(first);
    firstStored.SetValue(kSortOrder, secondOrder);
    secondStored.AddFrom(second);
    secondStored.SetValue(kSortOrder, firstOrder);
    m_dm->AddListValue(firstStored);
    try {
        m_dm->AddListValue(secondStored);
    } catch (...) {
        // The first value goes back to its place; the error is the second's.
        try {
            // The model's record still holds the old order here, so storing it undoes the first
            // write. A failure of this undo is dropped so that the rethrow below reports the
            // original error.
            m_dm->AddListValue(*first);
        } catch (...) {
        }
        throw;
    }
    first->SetValue(kSortOrder, secondOrder);
    second->SetValue(kSortOrder, firstOrder);
    m_model->Exchange(a, b);
}

} // namespace velmor
