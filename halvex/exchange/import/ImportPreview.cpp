/*
 * Holds the data behind two import previews: a flat table of a sheet's cells and a tree of nested
 * grids. For the table, cells are gathered in a TSheetCells, Reset moves them into the model cut
 * to a range, and SetChosen later changes just the greying and the name row. For the tree, the
 * caller adds levels and columns from RootLevel, then rows through TopView and Detail; the views
 * own the values, and one item model reads them through its index pointers. Columns go in before
 * rows, whose width is taken on appending. Clear drops levels and views, so both must be fetched
 * again after it.
 */
#include "ImportPreview.h"

#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/exchange/import/ImportRun.h"
#include "halvex/exchange/office/OfficeUtilsUnit.h"

#include <QBrush>
#include <QFont>
#include <QHeaderView>
#include <QPalette>

#include <algorithm>

namespace velmor {

namespace {

// Falls back to the system's button colour while MainDM is null or its style has no valid colour.
QColor greyColour()
{
    return MainDM && MainDM->GridGrayStyle.Color.isValid() ? MainDM->GridGrayStyle.Color : syscolor::BtnFace();
}

// Puts the value into the row's cells, an empty one taking the cell out;
// how many cells the row gained (1, 0 or -1).
int placeCell(TSheetPreviewRow& cells, int col, const QVariant& value)
{
    // Null and the empty string alike mean no cell, so writing an empty string over a stored value
    // removes it. A string of blanks is kept.
    const bool empty = value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty());
    // Cells mostly come in column order: the new one goes at the end.
    auto it = cells.empty() || cells.back().first < col
        ? cells.end()
        : std::lower_bound(cells.begin(), cells.end(), col,
                           [](const std::pair<int, QVariant>& cell, int c) { return cell.first < c; });
    // `it` is the column's own cell or the place where it would keep the row sorted by column; the
    // binary searches in find and Reset rely on that order.
    if (it != cells.end() && it->first == col) {
        if (!empty) {
            it->second = value;
            return 0;
        }
        cells.erase(it);
        return -1;
    }
    if (empty)
        return 0;
    cells.emplace(it, col, value);
    return 1;
}

} // namespace

// ---- sheet preview ----

void TSheetCells::Add(int col, int row, const QVariant& value)
{
    // A negative m_firstRow means nothing is gathered yet; the first call sets the base, whichever
    // row it brings.
    if (m_firstRow < 0)
        m_firstRow = row;
    if (row < m_firstRow) {
        // A row above the base: with the base at 5 and a cell in row 3, two empty rows go in front
        // and the base becomes 3. This moves the rows already held, so cells in rising row order
        // cost least.
        m_rows.insert(m_rows.begin(), size_t(m_firstRow - row), TSheetPreviewRow());
        m_firstRow = row;
    }
    const size_t at = size_t(row - m_firstRow);
    if (at >= m_rows.size()) {
        // A table's rows mostly hold as many cells as the row before.
        const size_t width = m_rows.empty() ? 0 : m_rows.back().size();
        // Rows passed over stay empty: with rows 2 and 3 held, a cell in row 6 gives place 4 and
        // five rows in all. The width is read before this line, since back() is the new empty row
        // after it.
        m_rows.resize(at + 1);
        m_rows[at].reserve(width);
    }
    placeCell(m_rows[at], col, value);
}

TSheetPreviewModel::TSheetPreviewModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

TSheetPreviewModel::~TSheetPreviewModel() = default;

// Both ranges are inclusive and in sheet numbers, and the whole range starts out as the chosen
// one. A negative firstCol or firstRow means there is nothing to show: no rows are kept and the
// cell count stays 0.
void TSheetPreviewModel::Reset(int firstCol, int lastCol, int firstRow, int lastRow, TSheetCells cells)
{
    beginResetModel();
    m_rows.clear();
    m_cellCount = 0;
    m_firstCol = firstCol;
    m_lastCol = lastCol;
    m_firstRow = firstRow;
    m_lastRow = lastRow;
    m_chosenFirstCol = firstCol;
    m_chosenLastCol = lastCol;
    m_chosenFirstRow = firstRow;
    m_chosenLastRow = lastRow;
    if (firstCol >= 0 && firstRow >= 0) {
        // The gathered rows are taken as they are, lined up with the range
        // and cut to it.
        m_rows = std::move(cells.m_rows);
        // Lines the first row held up with firstRow. Cells from row 4 in a range from row 2 get
        // two empty rows in front; cells from row 2 in a range from row 5 lose their first three.
        // The min covers cells that end above the range, and with nothing gathered the resize
        // below makes the rows.
        if (cells.m_firstRow < 0 || cells.m_firstRow > firstRow)
            m_rows.insert(m_rows.begin(), size_t(cells.m_firstRow < 0 ? 0 : cells.m_firstRow - firstRow), Row());
        else
            m_rows.erase(m_rows.begin(), m_rows.begin() + std::min(m_rows.size(), size_t(firstRow - cells.m_firstRow)));
        // Drops rows below the range or adds empty ones, leaving one entry per row of the range.
        // find indexes m_rows on the strength of that.
        m_rows.resize(size_t(lastRow - firstRow + 1));
        const auto byColumn = [](const std::pair<int, QVariant>& cell, int c) { return cell.first < c; };
        for (Row& row : m_rows) {
            // The row is sorted, so its two end cells tell whether anything lies outside the
            // columns; a row that fits is left untouched.
            if (!row.empty() && (row.front().first < firstCol || row.back().first > lastCol)) {
                // For columns 3 to 5 this looks for 6 and so finds the first cell past column 5;
                // the next line then drops the cells before column 3.
                row.erase(std::lower_bound(row.begin(), row.end(), lastCol + 1, byColumn), row.end());
                row.erase(row.begin(), std::lower_bound(row.begin(), row.end(), firstCol, byColumn));
            }
            m_cellCount += row.size();
        }
    }
    endResetModel();
}

// Takes sheet numbers, not preview ones, and ignores a cell outside the range. No dataChanged is
// sent from here.
void TSheetPreviewModel::SetCell(int col, int row, const QVariant& value)
{
    if (m_firstCol < 0 || col < m_firstCol || col > m_lastCol || row < m_firstRow || row > m_lastRow)
        return;
    // placeCell may give -1, so the sum is made in a signed type before going back to size_t.
    m_cellCount = size_t(ptrdiff_t(m_cellCount) + placeCell(m_rows[size_t(row - m_firstRow)], col, value));
}

// Takes sheet numbers that Value has already checked against the range. The pointer leads into the
// row's own storage and holds only until that row changes.
const QVariant* TSheetPreviewModel::find(int col, int row) const
{
    const Row& cells = m_rows[size_t(row - m_firstRow)];
    const auto it = std::lower_bound(cells.begin(), cells.end(), col,
                                     [](const std::pair<int, QVariant>& cell, int c) { return cell.first < c; });
    return it != cells.end() && it->first == col ? &it->second : nullptr;
}

// Preview column 0 is the row's number in the sheet, so the data starts at preview column 1: with
// m_firstCol 3, preview column 2 reads sheet column 4. A cell without a value and a place outside
// the grid both give a Null.
QVariant TSheetPreviewModel::Value(int previewRow, int previewCol) const
{
    if (previewRow < 0 || previewRow >= rowCount() || previewCol < 0 || previewCol >= columnCount())
        return QVariant(QMetaType(QMetaType::Nullptr));
    if (previewCol == 0)
        return m_firstRow + previewRow;
    const QVariant* v = find(m_firstCol + previewCol - 1, m_firstRow + previewRow);
    return v ? *v : QVariant(QMetaType(QMetaType::Nullptr));
}

void TSheetPreviewModel::SetChosen(int firstCol, int lastCol, int firstRow, int lastRow, bool firstRowNames)
{
    m_chosenFirstCol = firstCol;
    m_chosenLastCol = lastCol;
    m_chosenFirstRow = firstRow;
    m_chosenLastRow = lastRow;
    m_firstRowNames = firstRowNames;
    // The greying and the name band can change anywhere in the grid, so all of it is reported; an
    // empty grid has no corner cells to name.
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// The row number column is greyed whatever is chosen, which also keeps it out of the name band and
// the selection.
bool TSheetPreviewModel::ColumnGreyed(int previewCol) const
{
    const int col = m_firstCol + previewCol - 1;
    return previewCol == 0 || col < m_chosenFirstCol || col > m_chosenLastCol;
}

bool TSheetPreviewModel::RowFocusable(int previewRow) const
{
    const int row = m_firstRow + previewRow;
    return row >= m_chosenFirstRow && row <= m_chosenLastRow;
}

int TSheetPreviewModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent gives 0, as a table's cells have no children. The range is inclusive: rows 2
    // to 4 make three.
    return parent.isValid() || m_firstRow < 0 ? 0 : m_lastRow - m_firstRow + 1;
}

int TSheetPreviewModel::columnCount(const QModelIndex& parent) const
{
    // One more than the inclusive range, for the row number column: sheet columns 2 to 4 make
    // four.
    return parent.isValid() || m_firstCol < 0 ? 0 : m_lastCol - m_firstCol + 2;
}

QVariant TSheetPreviewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int r = index.row();
    const int c = index.column();
    // The band covers the chosen columns of the first chosen row; the cells beside it in that row
    // keep the grey.
    const bool headerBand = m_firstRowNames && m_firstRow + r == m_chosenFirstRow && !ColumnGreyed(c);
    switch (role) {
    case Qt::DisplayRole: {
        const QVariant v = Value(r, c);
        return v.isNull() ? QVariant() : ImportCellText(v, m_formats);
    }
    case Qt::BackgroundRole:
        if (headerBand)
            return QBrush(QPalette().color(QPalette::Button));
        if (ColumnGreyed(c) || !RowFocusable(r))
            return QBrush(greyColour());
        return {};
    case Qt::FontRole:
        if (headerBand) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    default: return {};
    }
}

QVariant TSheetPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return {};
    return section == 0 ? QString() : ColumnToLetters(quint16(m_firstCol + section - 1));
}

Qt::ItemFlags TSheetPreviewModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Cells outside the choice stay enabled but cannot be selected.
    if (ColumnGreyed(index.column()) || !RowFocusable(index.row()))
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// ---- object XML preview ----

class TImportPreviewTree::PreviewLevel : public IImportGridLevel
{
public:
    // The child takes over the tree pointer because views reach the model through their level.
    // Levels are held by pointer, so the one returned stays good when the vector grows.
    IImportGridLevel* AddLevel() override
    {
        levels.push_back(std::make_unique<PreviewLevel>());
        levels.back()->parent = this;
        levels.back()->tree = tree;
        return levels.back().get();
    }
    int LevelCount() const override { return static_cast<int>(levels.size()); }
    // An index out of range throws std::out_of_range here instead of giving null.
    IImportGridLevel* Level(int index) const override { return levels.at(static_cast<size_t>(index)).get(); }
    // A hidden column still has its place in a row's values and is left out of `visible` alone.
    // With column 0 hidden and 1 and 2 shown, `visible` is {1, 2}, so tree column 0 shows level
    // column 1.
    void AddColumn(const TImportGridColumn& column) override
    {
        columns.push_back(column);
        if (column.Visible)
            visible.push_back(static_cast<int>(columns.size()) - 1);
    }
    int ColumnCount() const override { return static_cast<int>(columns.size()); }
    void SetColumnsFitWidth() override { fitWidth = true; }

    // The level's column shown in a column of the tree; -1 past them.
    int ShownColumn(int treeColumn) const
    {
        return treeColumn >= 0 && size_t(treeColumn) < visible.size() ? visible[size_t(treeColumn)] : -1;
    }
    // The tree columns a row of the level takes.
    int TreeColumns() const { return std::max(1, static_cast<int>(visible.size())); }
    // The root gives -1, which Detail takes as no particular level asked for.
    int IndexInParent() const
    {
        if (!parent)
            return -1;
        for (size_t i = 0; i < parent->levels.size(); ++i)
            if (parent->levels[i].get() == this)
                return static_cast<int>(i);
        return -1;
    }

    std::vector<std::unique_ptr<TImportPreviewTree::PreviewLevel>> levels;
    std::vector<TImportGridColumn> columns;
    std::vector<int> visible;
    TImportPreviewTree::PreviewLevel* parent = nullptr;
    TImportPreviewTree* tree = nullptr;
    bool fitWidth = false;
};

// The model the tree view reads: an index's internal pointer is the view
// whose rows it is in.
class TImportPreviewTree::PreviewModel : public QAbstractItemModel
{
public:
    explicit PreviewModel(TImportPreviewTree* tree)
        : QAbstractItemModel(tree)
        , m_tree(tree)
    {
    }

    // The index of a view's data row (column 0).
    QModelIndex IndexOfRow(const PreviewView* view, int row) const;
    QModelIndex ParentOfRows(const PreviewView* view) const;
    // The tree takes at least the columns.
    void TakeColumns(int columns);
    void HeaderChanged();

    using QAbstractItemModel::beginInsertRows;
    using QAbstractItemModel::beginRemoveRows;
    using QAbstractItemModel::beginResetModel;
    using QAbstractItemModel::endInsertRows;
    using QAbstractItemModel::endRemoveRows;
    using QAbstractItemModel::endResetModel;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // One count for the whole tree: the widest level shown so far sets it, and it goes back to 0
    // in Clear.
    int m_columns = 0;

private:
    static PreviewView* viewOf(const QModelIndex& index) { return static_cast<PreviewView*>(index.internalPointer()); }
    // The detail shown under a row of the tree; none for a header row.
    PreviewView* detailUnder(const QModelIndex& index) const;

    TImportPreviewTree* m_tree;
};

namespace {

// The values of a view's rows one after another. An empty store holds no
// memory, which matters as most views are the detail of a single object:
// the first values go in one block grown to fit them, and past kCellBlock
// values the rest go on in blocks of that size, so a view of many rows
// neither moves what it holds nor keeps much room it does not use.
class PreviewCells
{
public:
    size_t size() const { return m_size; }
    // The first 1024 values are in the head, the rest in tail blocks: value 2500 is at 2500 / 1024
    // - 1 = 1 and 2500 % 1024 = 452, so item 452 of the second tail block.
    QVariant& operator[](size_t i) { return i < kCellBlock ? m_head[i] : (*m_tail)[i / kCellBlock - 1][i % kCellBlock]; }
    const QVariant& operator[](size_t i) const { return const_cast<PreviewCells&>(*this)[i]; }

    // Room for `count` more values.
    void reserveMore(size_t count)
    {
        const size_t want = std::min(kCellBlock, m_size + count);
        if (want <= m_headSize)
            return;
        // At least doubles the head, up to one block. Rows of three values take it from 3 to 6 and
        // then to 12, as the third row needs 9 and doubling gives more.
        const size_t size = std::min(kCellBlock, std::max(want, size_t(m_headSize) * 2));
        auto head = std::make_unique<QVariant[]>(size);
        std::move(m_head.get(), m_head.get() + std::min(m_size, m_headSize), head.get());
        m_head = std::move(head);
        m_headSize = uint32_t(size);
    }
    void push_back(QVariant value)
    {
        // The size is a whole number of blocks, so what is there is full. At 1024 values the first
        // tail block is made, and the head is not moved again.
        if (m_size >= kCellBlock && m_size % kCellBlock == 0) {
            if (!m_tail)
                m_tail = std::make_unique<std::vector<std::unique_ptr<QVariant[]>>>();
            m_tail->push_back(std::make_unique<QVariant[]>(kCellBlock));
        } else if (m_size < kCellBlock) {
            reserveMore(1);
        }
        (*this)[m_size++] = std::move(value);
    }

private:
    // Kept small: every view of a tree has one.
    static constexpr size_t kCellBlock = 1024;
    std::unique_ptr<QVariant[]> m_head;
    std::unique_ptr<std::vector<std::unique_ptr<QVariant[]>>> m_tail; // made past the first block
    uint32_t m_size = 0;
    uint32_t m_headSize = 0;
};

} // namespace

class TImportPreviewTree::PreviewView : public IImportGridView
{
public:
    PreviewView(TImportPreviewTree::PreviewLevel* level, PreviewView* master, int masterRow)
        : m_level(level)
        , m_master(master)
        , m_masterRow(masterRow)
    {
    }

    IImportGridLevel* Level() const override { return m_level; }

    int AppendRow(const QVariantList& values) override
    {
        // Object rows keep three cells each and read the rest from their object, which an ordinary
        // row cannot do; the rows already there are turned into ordinary ones first.
        if (m_objectRows)
            keepObjectValues();
        const size_t width = std::max(size_t(m_level->ColumnCount()), size_t(values.size()));
        return append(values, width, width);
    }

    // A view of objects only keeps a row's first cells; the parameters'
    // values are read from the object, which stays until the tree is
    // cleared.
    int AppendObjectRow(TXMLImportObjectTree& object, int number) override
    {
        // The first row settles how the view stores its rows. Once it holds ordinary ones, an
        // object goes through the base class's version instead.
        if (m_rowCount > 0 && !m_objectRows)
            return IImportGridView::AppendObjectRow(object, number);
        m_objectRows = 1;
        // The stored cells are the object's pointer, its number and true; parameters follow from
        // column 3. An object of 5 parameters under a level of 6 columns makes the view 8 columns
        // wide. The object is not copied and must outlive its row.
        return append({QVariant::fromValue(&object), number, true}, kObjectCells,
                      std::max(size_t(m_level->ColumnCount()), kObjectCells + object.Params.size()));
    }

    int RowCount() const override { return m_rowCount; }

    // The bound is m_columns and not m_width, since an object row has more columns than it stores.
    // Anything outside gives an invalid value.
    QVariant Value(int row, int column) const override
    {
        if (row < 0 || row >= RowCount() || column < 0 || size_t(column) >= m_columns)
            return {};
        return cell(row, column);
    }

    // Gives the row's detail at the wanted level, making it on first use. A row has one detail at
    // a time: asking for another level destroys the one there with everything nested in it, so
    // pointers to it must not be kept. Null comes back when the level has no levels below it or
    // the row does not exist.
    IImportGridView* Detail(int row, IImportGridLevel* shown) override
    {
        if (m_level->levels.empty() || row < 0 || row >= RowCount())
            return nullptr;
        // A level is shown by its place among its siblings: a level of
        // another branch shows this level's level at the same place.
        TImportPreviewTree::PreviewLevel* target = m_level->levels.front().get();
        if (auto* given = static_cast<TImportPreviewTree::PreviewLevel*>(shown)) {
            // The root's -1 and a place this level does not have both leave the first level as the
            // target.
            const int i = given->IndexInParent();
            if (i >= 0 && i < m_level->LevelCount())
                target = m_level->levels[size_t(i)].get();
        }
        PreviewModel& model = *tree()->m_model;
        const QModelIndex master = model.IndexOfRow(this, row);
        const auto at = m_details.begin() + detailAt(row);
        if (at != m_details.end() && at->first == row) {
            if (at->second->m_level == target)
                return at->second.get();
            // The removal is announced while the detail still exists, since its row count is
            // needed for the call and the model reads it until then.
            model.beginRemoveRows(master, 0, at->second->ShownRows() - 1);
            at->second.reset();
            m_details.erase(at);
            model.endRemoveRows();
        }
        // The detail comes with its header row.
        model.TakeColumns(target->TreeColumns());
        // Just one row is announced because a new detail has no data rows yet. TakeColumns comes
        // first so that its own insert signals do not fall inside this pair.
        model.beginInsertRows(master, 0, 0);
        auto made = std::make_unique<PreviewView>(target, this, row);
        PreviewView* shownDetail = made.get();
        // The place is looked up again, since an erase above may have changed the list; the order
        // by row has to hold for detailAt.
        m_details.emplace(m_details.begin() + detailAt(row), row, std::move(made));
        model.endInsertRows();
        return shownDetail;
    }

    std::vector<IImportGridView*> Details(int row) const override
    {
        const PreviewView* detail = DetailOf(row);
        if (!detail)
            return {};
        return {const_cast<PreviewView*>(detail)};
    }

    void Expand(int row) override
    {
        if (row >= 0 && row < RowCount())
            tree()->expand(tree()->m_model->IndexOfRow(this, row));
    }
    // Holds back painting alone; the model still sends its signals. It is a plain switch, not a
    // counter, so the first EndUpdate ends nested calls too.
    void BeginUpdate() override { tree()->setUpdatesEnabled(false); }
    void EndUpdate() override { tree()->setUpdatesEnabled(true); }

    // A detail shows its header row first.
    bool HasHeader() const { return m_master != nullptr; }
    // A detail of three rows takes four in the tree: the header at 0 and data row 0 at 1. The top
    // view has no such row, as the tree's own header shows its captions.
    int ShownRows() const { return RowCount() + (HasHeader() ? 1 : 0); }
    int ShownRow(int row) const { return row + (HasHeader() ? 1 : 0); }
    // The data row of a shown row; -1 for the header row.
    int DataRow(int shownRow) const { return shownRow - (HasHeader() ? 1 : 0); }
    const PreviewView* DetailOf(int row) const
    {
        const size_t at = detailAt(row);
        return at < m_details.size() && m_details[at].first == row ? m_details[at].second.get() : nullptr;
    }

    QVariant CellData(int shownRow, int column, int role) const
    {
        const int c = m_level->ShownColumn(column);
        const int row = DataRow(shownRow);
        // The tree is as wide as its widest level, so a narrower level has columns with nothing in
        // them.
        if (c < 0 || row >= RowCount())
            return {};
        const TImportGridColumn& col = m_level->columns[size_t(c)];
        if (row < 0) {
            switch (role) {
            case Qt::DisplayRole:
            case Qt::EditRole: return col.Caption;
            case Qt::FontRole: {
                QFont bold;
                bold.setBold(true);
                return bold;
            }
            case Qt::BackgroundRole: return QBrush(greyColour());
            default: return {};
            }
        }
        const QVariant v = cell(row, c);
        // A check box column answers with its tick alone and gives no text, so true or false is
        // not written beside the box.
        if (col.CheckBox)
            return role == Qt::CheckStateRole ? QVariant(v.toBool() ? Qt::Checked : Qt::Unchecked) : QVariant();
        if ((role == Qt::DisplayRole || role == Qt::EditRole) && !v.isNull())
            return v.toString();
        return {};
    }

    Qt::ItemFlags CellFlags(int shownRow, int column) const
    {
        const int c = m_level->ShownColumn(column);
        if (DataRow(shownRow) < 0)
            return Qt::ItemIsEnabled;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (c >= 0 && m_level->columns[size_t(c)].CheckBox && !m_level->columns[size_t(c)].ReadOnly)
            f |= Qt::ItemIsUserCheckable;
        return f;
    }

    // A tick of a row's check box column that is not read-only.
    bool SetChecked(int shownRow, int column, bool checked)
    {
        const int c = m_level->ShownColumn(column);
        const int row = DataRow(shownRow);
        if (row < 0 || row >= RowCount() || c < 0 || !m_level->columns[size_t(c)].CheckBox
            || m_level->columns[size_t(c)].ReadOnly)
            return false;
        // A parameter's value lives in the object, not in m_cells, so the view takes copies of its
        // own before one can be overwritten. The object itself is left unchanged. The first three
        // cells are stored anyway and need no such step.
        if (m_objectRows && size_t(c) >= kObjectCells)
            keepObjectValues();
        m_cells[size_t(row) * m_width + size_t(c)] = checked;
        return true;
    }

    // Does no checks of its own on row and column. In a view of objects, column 5 reads Params[2];
    // an object with fewer parameters than its neighbours gives Null there.
    QVariant cell(int row, int column) const
    {
        if (m_objectRows && size_t(column) >= kObjectCells) {
            const auto* object = m_cells[size_t(row) * m_width].value<TXMLImportObjectTree*>();
            const size_t param = size_t(column) - kObjectCells;
            return object && param < object->Params.size() ? QVariant(object->Params[param].Val)
                                                           : QVariant(QMetaType(QMetaType::Nullptr));
        }
        return m_cells[size_t(row) * m_width + size_t(column)];
    }

    // Appends a row keeping `stored` values of it; the view shows at least
    // `columns` columns.
    int append(const QVariantList& values, size_t stored, size_t columns)
    {
        const int row = RowCount();
        PreviewModel& model = *tree()->m_model;
        // Columns are announced before the row insert begins, so the two pairs of signals do not
        // overlap.
        model.TakeColumns(m_level->TreeColumns());
        model.beginInsertRows(model.ParentOfRows(this), ShownRow(row), ShownRow(row));
        // On the first row m_width is still 0 and there are no cells, so widen just sets the
        // width.
        if (stored > m_width)
            widen(stored);
        m_columns = uint32_t(std::max(size_t(m_columns), columns));
        m_cells.reserveMore(m_width);
        // A row shorter than the width is filled up with Null, so that every row starts at row *
        // m_width.
        for (size_t c = 0; c < m_width; ++c)
            m_cells.push_back(c < size_t(values.size()) ? values.at(qsizetype(c)) : QVariant(QMetaType(QMetaType::Nullptr)));
        ++m_rowCount;
        model.endInsertRows();
        // AddColumn sends no signal, so the tree's header, which shows the root level's captions,
        // is refreshed as top rows arrive.
        if (!m_master)
            model.HeaderChanged();
        return row;
    }

    // The object rows keep every value of theirs from here on.
    void keepObjectValues()
    {
        // The copies are read through cell(), which needs the old width and the object flag; these
        // three members therefore change only after the loop.
        PreviewCells cells;
        cells.reserveMore(size_t(m_rowCount) * m_columns);
        for (int r = 0; r < m_rowCount; ++r)
            for (size_t c = 0; c < m_columns; ++c)
                cells.push_back(cell(r, int(c)));
        m_cells = std::move(cells);
        m_width = m_columns;
        m_objectRows = 0;
    }
    // Every row takes `width` values, the new ones Null.
    void widen(size_t width)
    {
        PreviewCells cells;
        for (size_t i = 0; i < m_cells.size(); ++i) {
            cells.push_back(std::move(m_cells[i]));
            // Reached at the end of each old row: going from 2 to 3, a b c d becomes a b Null c d
            // Null. With cells present m_width is above 0, so the remainder is defined.
            if ((i + 1) % m_width == 0)
                for (size_t c = m_width; c < width; ++c)
                    cells.push_back(QVariant(QMetaType(QMetaType::Nullptr)));
        }
        m_cells = std::move(cells);
        m_width = uint32_t(width);
    }

    using DetailList = std::vector<std::pair<int, std::unique_ptr<PreviewView>>>;
    // The place of the first detail of a row at or past `row`.
    size_t detailAt(int row) const
    {
        // Details are mostly made in the order of their rows.
        if (m_details.empty() || m_details.back().first < row)
            return m_details.size();
        return size_t(std::lower_bound(m_details.begin(), m_details.end(), row,
                                       [](const DetailList::value_type& d, int r) { return d.first < r; })
                      - m_details.begin());
    }

    TImportPreviewTree* tree() const { return m_level->tree; }

    TImportPreviewTree::PreviewLevel* m_level;
    // Null for the top view, whose m_masterRow is -1. A detail is owned by its master through
    // m_details, so the master outlives it.
    PreviewView* m_master;
    int m_masterRow;
    int m_rowCount = 0;
    // The rows' values one after another, `m_width` a row: a file of many
    // objects costs no allocation per row, a view of no rows none at all.
    // A view of object rows keeps their first kObjectCells values and shows
    // `m_columns`.
    static constexpr size_t kObjectCells = 3;
    uint32_t m_width = 0;
    // The count and the flag share 32 bits to keep a view small. In a view of ordinary rows
    // m_columns equals m_width; with object rows it may be larger.
    uint32_t m_columns : 31 = 0;
    uint32_t m_objectRows : 1 = 0;
    PreviewCells m_cells;
    // The details made, by rising row.
    DetailList m_details;
};

// Takes a data row and adds the header's place, so row 0 of a detail becomes tree row 1.
QModelIndex TImportPreviewTree::PreviewModel::IndexOfRow(const PreviewView* view, int row) const
{
    return createIndex(view->ShownRow(row), 0, const_cast<PreviewView*>(view));
}

// Rows of a detail, its header included, hang under their master's row; those of the top view have
// no parent.
QModelIndex TImportPreviewTree::PreviewModel::ParentOfRows(const PreviewView* view) const
{
    return view->m_master ? IndexOfRow(view->m_master, view->m_masterRow) : QModelIndex();
}

void TImportPreviewTree::PreviewModel::TakeColumns(int columns)
{
    if (columns <= m_columns)
        return;
    // The count only grows here: going from 2 to 5 announces columns 2 to 4. Narrower levels
    // change nothing.
    beginInsertColumns(QModelIndex(), m_columns, columns - 1);
    m_columns = columns;
    endInsertColumns();
    // Columns that only nested levels use get no number for a caption.
    HeaderChanged();
}

void TImportPreviewTree::PreviewModel::HeaderChanged()
{
    if (m_columns > 0)
        emit headerDataChanged(Qt::Horizontal, 0, m_columns - 1);
    // Puts the first column back at 220 on every call, thus with each row added to the top view as
    // well.
    m_tree->setColumnWidth(0, 220);
}

TImportPreviewTree::PreviewView* TImportPreviewTree::PreviewModel::detailUnder(const QModelIndex& index) const
{
    // Children hang under column 0 alone, the usual way for Qt tree models; the other columns of a
    // row report none.
    if (index.column() != 0)
        return nullptr;
    const PreviewView* view = viewOf(index);
    const int row = view->DataRow(index.row());
    return row < 0 ? nullptr : const_cast<PreviewView*>(view->DetailOf(row));
}

QModelIndex TImportPreviewTree::PreviewModel::index(int row, int column, const QModelIndex& parent) const
{
    // m_top is still null when the constructor calls setModel, and again while Clear rebuilds it,
    // so the check for no view below is needed.
    const PreviewView* view = parent.isValid() ? detailUnder(parent) : m_tree->m_top.get();
    if (!view || row < 0 || row >= view->ShownRows() || column < 0 || column >= m_columns)
        return {};
    return createIndex(row, column, const_cast<PreviewView*>(view));
}

QModelIndex TImportPreviewTree::PreviewModel::parent(const QModelIndex& child) const
{
    return child.isValid() ? ParentOfRows(viewOf(child)) : QModelIndex();
}

int TImportPreviewTree::PreviewModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return m_tree->m_top ? m_tree->m_top->ShownRows() : 0;
    const PreviewView* detail = detailUnder(parent);
    return detail ? detail->ShownRows() : 0;
}

int TImportPreviewTree::PreviewModel::columnCount(const QModelIndex&) const
{
    // The same for each parent; CellData leaves the columns a level does not use empty.
    return m_columns;
}

QVariant TImportPreviewTree::PreviewModel::data(const QModelIndex& index, int role) const
{
    return index.isValid() ? viewOf(index)->CellData(index.row(), index.column(), role) : QVariant();
}

bool TImportPreviewTree::PreviewModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Ticks are the one thing that can be changed, and any state but Checked unticks. SetChecked
    // turns down header rows, read-only columns and columns without a check box.
    if (!index.isValid() || role != Qt::CheckStateRole
        || !viewOf(index)->SetChecked(index.row(), index.column(), value.toInt() == Qt::Checked))
        return false;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags TImportPreviewTree::PreviewModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? viewOf(index)->CellFlags(index.row(), index.column()) : Qt::NoItemFlags;
}

QVariant TImportPreviewTree::PreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= m_columns)
        return {};
    // The header shows the root level's captions; columns that only nested levels use get an empty
    // one, and those levels show theirs in their header rows.
    const int c = m_tree->m_root ? m_tree->m_root->ShownColumn(section) : -1;
    return c < 0 ? QString() : m_tree->m_root->columns[size_t(c)].Caption;
}

TImportPreviewTree::TImportPreviewTree(QWidget* parent)
    : QTreeView(parent)
    , m_model(new PreviewModel(this))
{
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setSectionsMovable(false);
    header()->setSortIndicatorShown(false);
    setSortingEnabled(false);
    // Makes the root level and the top view, so RootLevel and TopView have something to return
    // from here on.
    Clear();
}

TImportPreviewTree::~TImportPreviewTree()
{
    // The model reads the views: they go with it.
    setModel(nullptr);
    // Views point at levels, so they are let go while m_root still stands.
    m_top.reset();
}

void TImportPreviewTree::Clear()
{
    m_model->beginResetModel();
    // The views go before the levels they point at are replaced in the next line.
    m_top.reset();
    m_root = std::make_unique<PreviewLevel>();
    // AddLevel hands this pointer down from level to level, so it has to be set on the root before
    // any are added.
    m_root->tree = this;
    m_top = std::make_unique<PreviewView>(m_root.get(), nullptr, -1);
    m_model->m_columns = 0;
    m_model->endResetModel();
}

// The reference is good until the next Clear, which makes a new root; the same goes for TopView.
IImportGridLevel& TImportPreviewTree::RootLevel()
{
    return *m_root;
}

IImportGridView& TImportPreviewTree::TopView()
{
    return *m_top;
}

QAbstractItemModel* TImportPreviewTree::Model() const
{
    return m_model;
}

} // namespace velmor
