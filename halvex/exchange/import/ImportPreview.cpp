#include "ImportPreview.h"

#include "halvex/browser/HostServices.h"
#include "halvex/browser/MainDMUnit.h"
#include "halvex/exchange/office/OfficeUtilsUnit.h"

#include <QBrush>
#include <QFont>
#include <QHeaderView>
#include <QPalette>
#include <QStandardItemModel>

#include <algorithm>
#include <map>

namespace velmor {

namespace {

QColor greyColour()
{
    return MainDM && MainDM->GridGrayStyle.Color.isValid() ? MainDM->GridGrayStyle.Color : syscolor::BtnFace();
}

} // namespace

// ---- sheet preview ----

TSheetPreviewModel::TSheetPreviewModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

TSheetPreviewModel::~TSheetPreviewModel() = default;

void TSheetPreviewModel::Reset(int firstCol, int lastCol, int firstRow, int lastRow)
{
    beginResetModel();
    m_cells.clear();
    m_firstCol = firstCol;
    m_lastCol = lastCol;
    m_firstRow = firstRow;
    m_lastRow = lastRow;
    m_chosenFirstCol = firstCol;
    m_chosenLastCol = lastCol;
    m_chosenFirstRow = firstRow;
    m_chosenLastRow = lastRow;
    endResetModel();
}

void TSheetPreviewModel::SetCell(int col, int row, const QVariant& value)
{
    if (m_firstCol < 0 || col < m_firstCol || col > m_lastCol || row < m_firstRow || row > m_lastRow)
        return;
    if (value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty()))
        m_cells.remove(key(col, row));
    else
        m_cells.insert(key(col, row), value);
}

QVariant TSheetPreviewModel::Value(int previewRow, int previewCol) const
{
    if (previewRow < 0 || previewRow >= rowCount() || previewCol < 0 || previewCol >= columnCount())
        return QVariant(QMetaType(QMetaType::Nullptr));
    if (previewCol == 0)
        return m_firstRow + previewRow;
    const auto it = m_cells.constFind(key(m_firstCol + previewCol - 1, m_firstRow + previewRow));
    return it == m_cells.constEnd() ? QVariant(QMetaType(QMetaType::Nullptr)) : it.value();
}

void TSheetPreviewModel::SetChosen(int firstCol, int lastCol, int firstRow, int lastRow, bool firstRowNames)
{
    m_chosenFirstCol = firstCol;
    m_chosenLastCol = lastCol;
    m_chosenFirstRow = firstRow;
    m_chosenLastRow = lastRow;
    m_firstRowNames = firstRowNames;
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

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
    return parent.isValid() || m_firstRow < 0 ? 0 : m_lastRow - m_firstRow + 1;
}

int TSheetPreviewModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || m_firstCol < 0 ? 0 : m_lastCol - m_firstCol + 2;
}

QVariant TSheetPreviewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int r = index.row();
    const int c = index.column();
    const bool headerBand = m_firstRowNames && m_firstRow + r == m_chosenFirstRow && !ColumnGreyed(c);
    switch (role) {
    case Qt::DisplayRole: {
        const QVariant v = Value(r, c);
        return v.isNull() ? QVariant() : v;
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
    if (ColumnGreyed(index.column()) || !RowFocusable(index.row()))
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// ---- object XML preview ----

namespace {

enum : int
{
    ViewRole = Qt::UserRole + 1,
    RowRole,
    ColumnRole
};

} // namespace

class TImportPreviewTree::PreviewLevel : public IImportGridLevel
{
public:
    IImportGridLevel* AddLevel() override
    {
        levels.push_back(std::make_unique<PreviewLevel>());
        levels.back()->parent = this;
        return levels.back().get();
    }
    int LevelCount() const override { return static_cast<int>(levels.size()); }
    IImportGridLevel* Level(int index) const override { return levels.at(static_cast<size_t>(index)).get(); }
    void AddColumn(const TImportGridColumn& column) override { columns.push_back(column); }
    int ColumnCount() const override { return static_cast<int>(columns.size()); }
    void SetColumnsFitWidth() override { fitWidth = true; }

    std::vector<int> VisibleColumns() const
    {
        std::vector<int> out;
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i].Visible)
                out.push_back(static_cast<int>(i));
        return out;
    }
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
    TImportPreviewTree::PreviewLevel* parent = nullptr;
    bool fitWidth = false;
};

class TImportPreviewTree::PreviewView : public IImportGridView
{
public:
    PreviewView(TImportPreviewTree* tree, TImportPreviewTree::PreviewLevel* level, QStandardItem* parent)
        : m_tree(tree)
        , m_level(level)
        , m_parent(parent)
    {
        if (m_parent)
            appendItems(headerItems());
    }

    IImportGridLevel* Level() const override { return m_level; }

    int AppendRow(const QVariantList& values) override
    {
        const int row = RowCount();
        QVariantList padded = values;
        while (padded.size() < m_level->ColumnCount())
            padded.append(QVariant(QMetaType(QMetaType::Nullptr)));
        m_rows.push_back(padded);
        QList<QStandardItem*> items;
        m_tree->m_filling = true;
        for (const int c : m_level->VisibleColumns()) {
            auto* item = new QStandardItem;
            const QVariant& v = padded.at(c);
            if (m_level->columns[size_t(c)].CheckBox) {
                item->setCheckable(!m_level->columns[size_t(c)].ReadOnly);
                item->setCheckState(v.toBool() ? Qt::Checked : Qt::Unchecked);
            } else if (!v.isNull()) {
                item->setText(v.toString());
            }
            item->setEditable(false);
            item->setData(QVariant::fromValue(reinterpret_cast<quintptr>(this)), ViewRole);
            item->setData(row, RowRole);
            item->setData(c, ColumnRole);
            items.append(item);
        }
        if (items.isEmpty())
            items.append(new QStandardItem);
        m_rowItems.push_back(items.first());
        appendItems(items);
        m_tree->m_filling = false;
        if (!m_parent)
            m_tree->refreshHeader();
        return row;
    }

    int RowCount() const override { return static_cast<int>(m_rows.size()); }

    QVariant Value(int row, int column) const override
    {
        if (row < 0 || row >= RowCount())
            return {};
        const QVariantList& r = m_rows[size_t(row)];
        return column >= 0 && column < r.size() ? r.at(column) : QVariant();
    }

    IImportGridView* Detail(int row, IImportGridLevel* shown) override
    {
        if (m_level->levels.empty() || row < 0 || row >= RowCount())
            return nullptr;
        // A level is shown by its place among its siblings: a level of
        // another branch shows this level's level at the same place.
        TImportPreviewTree::PreviewLevel* target = m_level->levels.front().get();
        if (auto* given = static_cast<TImportPreviewTree::PreviewLevel*>(shown)) {
            const int i = given->IndexInParent();
            if (i >= 0 && i < m_level->LevelCount())
                target = m_level->levels[size_t(i)].get();
        }
        auto it = m_details.find(row);
        if (it != m_details.end()) {
            if (it->second->m_level == target)
                return it->second.get();
            QStandardItem* master = m_rowItems[size_t(row)];
            master->removeRows(0, master->rowCount());
            m_details.erase(it);
        }
        auto view = std::make_unique<PreviewView>(m_tree, target, m_rowItems[size_t(row)]);
        PreviewView* made = view.get();
        m_details[row] = std::move(view);
        return made;
    }

    std::vector<IImportGridView*> Details(int row) const override
    {
        const auto it = m_details.find(row);
        if (it == m_details.end())
            return {};
        return {it->second.get()};
    }

    void Expand(int row) override
    {
        if (row >= 0 && row < RowCount())
            m_tree->expand(m_rowItems[size_t(row)]->index());
    }
    void BeginUpdate() override { m_tree->setUpdatesEnabled(false); }
    void EndUpdate() override { m_tree->setUpdatesEnabled(true); }

    void SetChecked(int row, int column, bool checked)
    {
        if (row >= 0 && row < RowCount() && column >= 0 && column < m_rows[size_t(row)].size())
            m_rows[size_t(row)][column] = checked;
    }

private:
    QList<QStandardItem*> headerItems() const
    {
        QList<QStandardItem*> items;
        QFont bold;
        bold.setBold(true);
        for (const int c : m_level->VisibleColumns()) {
            auto* item = new QStandardItem(m_level->columns[size_t(c)].Caption);
            item->setEditable(false);
            item->setSelectable(false);
            item->setFont(bold);
            item->setBackground(QBrush(greyColour()));
            items.append(item);
        }
        if (items.isEmpty())
            items.append(new QStandardItem);
        return items;
    }

    void appendItems(const QList<QStandardItem*>& items)
    {
        QStandardItemModel* model = m_tree->m_model;
        if (model->columnCount() < items.size()) {
            model->setColumnCount(int(items.size()));
            // Columns that only nested levels use get no number for a caption.
            m_tree->refreshHeader();
        }
        if (m_parent)
            m_parent->appendRow(items);
        else
            model->appendRow(items);
    }

    TImportPreviewTree* m_tree;
    TImportPreviewTree::PreviewLevel* m_level;
    QStandardItem* m_parent;
    std::vector<QVariantList> m_rows;
    std::vector<QStandardItem*> m_rowItems;
    std::map<int, std::unique_ptr<PreviewView>> m_details;

    friend class TImportPreviewTree;
};

TImportPreviewTree::TImportPreviewTree(QWidget* parent)
    : QTreeView(parent)
    , m_model(new QStandardItemModel(this))
{
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setSectionsMovable(false);
    header()->setSortIndicatorShown(false);
    setSortingEnabled(false);
    connect(m_model, &QStandardItemModel::itemChanged, this, &TImportPreviewTree::onItemChanged);
    Clear();
}

TImportPreviewTree::~TImportPreviewTree()
{
    // The views hold items of the model: drop them first.
    m_top.reset();
}

void TImportPreviewTree::Clear()
{
    m_top.reset();
    m_model->clear();
    m_root = std::make_unique<PreviewLevel>();
    m_top = std::make_unique<PreviewView>(this, m_root.get(), nullptr);
}

IImportGridLevel& TImportPreviewTree::RootLevel()
{
    return *m_root;
}

IImportGridView& TImportPreviewTree::TopView()
{
    return *m_top;
}

void TImportPreviewTree::onItemChanged(QStandardItem* item)
{
    if (m_filling || !item->isCheckable())
        return;
    auto* view = reinterpret_cast<PreviewView*>(item->data(ViewRole).value<quintptr>());
    if (!view)
        return;
    view->SetChecked(item->data(RowRole).toInt(), item->data(ColumnRole).toInt(), item->checkState() == Qt::Checked);
}

void TImportPreviewTree::refreshHeader()
{
    QStringList captions;
    for (const int c : m_root->VisibleColumns())
        captions.append(m_root->columns[size_t(c)].Caption);
    for (int i = 0; i < m_model->columnCount(); ++i)
        m_model->setHeaderData(i, Qt::Horizontal, i < captions.size() ? captions.at(i) : QString());
    setColumnWidth(0, 220);
}

} // namespace velmor
