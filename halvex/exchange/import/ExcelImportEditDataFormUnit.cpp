/*
 * Shows the rows about to be imported in an editable grid and lets the user choose how they are
 * imported. The page before it hands over either a sheet, whose cells are copied as text into the
 * grid's model, or a tree of XML objects, for which the grid is hidden and only the mode choice
 * stays. Both hand-overs first drop what the other kind left, so the user can go back and change
 * the source. The import details are built with a pointer to the grid's model, and go to the host
 * when the page is left.
 */
#include "ExcelImportEditDataFormUnit.h"

#include "ImportRun.h"
#include "cxExcelColumnSpinEdit.h"
#include "halvex/base/ColumnFit.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace velmor {

// ---- the data ----

TImportDataModel::TImportDataModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void TImportDataModel::Clear()
{
    beginResetModel();
    m_captions.clear();
    m_rows = 0;
    m_cells.clear();
    endResetModel();
}

// Replaces the captions alone; rows and cells stay. Call it after Clear and before AppendRow,
// which drops values that have no caption.
void TImportDataModel::SetColumns(const QStringList& captions)
{
    beginResetModel();
    m_captions = captions;
    endResetModel();
}

// Adds a row at the end, storing only filled cells. With three captions, the values A, null, C, D
// store A in column 0 and C in column 2; D is dropped.
void TImportDataModel::AppendRow(const QVariantList& values)
{
    beginInsertRows({}, m_rows, m_rows);
    for (int c = 0; c < values.size() && c < m_captions.size(); ++c)
        if (!VarIsNullOrEmpty(values[c]) && !values[c].toString().isEmpty())
            m_cells.insert(key(m_rows, c), values[c].toString());
    // A row without a filled cell counts too, as the number of rows is kept apart from the cells.
    // The count has to change between the begin and end calls, which tell the views about the
    // insertion.
    ++m_rows;
    endInsertRows();
}

int TImportDataModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent must give 0.
    return parent.isValid() ? 0 : m_rows;
}

int TImportDataModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_captions.size());
}

QVariant TImportDataModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const auto it = m_cells.constFind(key(index.row(), index.column()));
    // A missing entry is an empty cell: nothing to display, but an explicit null for those who
    // read the edit role.
    if (it == m_cells.constEnd())
        return role == Qt::EditRole ? VarNull() : QVariant();
    return *it;
}

// Clearing a cell removes its entry, which keeps the rule that m_cells never holds an empty text.
bool TImportDataModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const QString text = VarIsNullOrEmpty(value) ? QString() : value.toString();
    if (text.isEmpty())
        m_cells.remove(key(index.row(), index.column()));
    else
        m_cells.insert(key(index.row(), index.column()), text);
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

QVariant TImportDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return m_captions.value(section);
    return section + 1;
}

Qt::ItemFlags TImportDataModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

// ---- the page ----

TExcelImportEditDataForm::TExcelImportEditDataForm(QWidget* host, TChildDM* dm)
    : TExcelImportChildForm(host, dm)
    , m_model(new TImportDataModel(this))
    , m_details(VarNull(), dm, 0, m_model)
{
    setObjectName(QStringLiteral("ExcelImportEditDataForm"));
    // The layout installs itself on the page; placeMode gets it back through layout() and relies
    // on it being a QVBoxLayout.
    new QVBoxLayout(this);
    lbData = new QLabel(QStringLiteral("Проверьте данные:"), this);
    grDataForImport = new QTableView(this);
    grDataForImport->setObjectName(QStringLiteral("grDataForImport"));
    grDataForImport->setModel(m_model);
    grDataForImport->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                     | QAbstractItemView::AnyKeyPressed);
    grDataForImport->horizontalHeader()->setDefaultSectionSize(120);
    lbData->setBuddy(grDataForImport);

    rgImportMode = new QGroupBox(QStringLiteral("Режим импорта данных:"), this);
    rgImportMode->setObjectName(QStringLiteral("rgImportMode"));
    auto* modes = new QVBoxLayout(rgImportMode);
    ModeButtons = new QButtonGroup(this);
    const QStringList captions{QStringLiteral("Добавление новых записей"),
                               QStringLiteral("Обновление данных по ключевым полям"),
                               QStringLiteral("Обновление и добавление записей")};
    // The button's id is its place in the list and becomes ImportMode: 0 adds, 1 updates by key
    // fields, 2 does both. Reordering the captions would change what the modes mean.
    for (int i = 0; i < captions.size(); ++i) {
        auto* b = new QRadioButton(captions[i], rgImportMode);
        ModeButtons->addButton(b, i);
        modes->addWidget(b);
    }
    ModeButtons->button(0)->setChecked(true);
    connect(ModeButtons, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        // A switch toggles two buttons, one off and one on; only the one turned on is recorded.
        if (checked)
            rgImportModePropertiesChange();
    });
    placeMode(false);
}

TExcelImportEditDataForm::~TExcelImportEditDataForm() = default;

// Rearranges the page: the mode group alone at the top, or below the label and grid. Widgets taken
// out of the layout remain children of the page.
void TExcelImportEditDataForm::placeMode(bool top)
{
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    while (layout->count() > 0)
        layout->takeAt(0);
    if (top) {
        layout->addWidget(rgImportMode);
        layout->addStretch(1);
    } else {
        layout->addWidget(lbData);
        layout->addWidget(grDataForImport, 1);
        layout->addWidget(rgImportMode);
    }
    // Widgets outside the layout would still be drawn at their old place, so they are hidden.
    lbData->setVisible(!top);
    grDataForImport->setVisible(!top);
}

void TExcelImportEditDataForm::rgImportModePropertiesChange()
{
    m_details.ImportMode = ModeButtons->checkedId();
}

// Takes a copy of the objects and clears the type and the grid's rows left by a sheet. Without any
// object the page is not ready.
void TExcelImportEditDataForm::TakeXMLDetails(TXMLSheetDetails& details)
{
    placeMode(true);
    m_details.ReadObjects.Assign(details.Objects);
    m_details.SetTypeID(VarNull());
    m_model->Clear();
    SetReady(m_details.ReadObjects.Count() > 0);
}

void TExcelImportEditDataForm::TakeSheetDetails(const TExcelSheetDetails& details)
{
    placeMode(false);
    m_details.ReadObjects.Clear();
    m_details.SetTypeID(details.TYPE_ID);
    m_model->Clear();
    const TFormatSettings fs = DM() ? DM()->Connector().FormatSettings : TFormatSettings();
    // A negative first row or column means nothing was found. The model then stays empty, yet the
    // page still becomes ready.
    const int rows = details.FoundFirstRow < 0 ? 0 : details.RowCount();
    const int cols = details.FoundFirstCol < 0 ? 0 : details.ColumnCount();
    if (rows > 0 && cols > 0) {
        QStringList captions;
        // Letters count from the sheet's first used column, FirstCol, not from the start of the
        // grid.
        for (int j = 0; j < cols; ++j)
            captions.append(ColumnNumberToLetters(details.FirstCol + j));
        const auto rowOf = [&](int i) {
            QVariantList values;
            for (int j = 0; j < cols; ++j)
                values.append(ImportCellText(details.Cell(i, j), fs));
            return values;
        };
        int first = 0;
        // The first row turns into captions and is not imported: of 5 rows, 4 are appended. An
        // empty name gives an empty caption instead of the column letter.
        if (details.FirstRowNames) {
            const QVariantList names = rowOf(0);
            for (int j = 0; j < cols; ++j)
                captions[j] = VarIsNullOrEmpty(names[j]) ? QString() : names[j].toString();
            first = 1;
        }
        // Has to precede the rows: after Clear there are no captions, and AppendRow would drop
        // every value.
        m_model->SetColumns(captions);
        for (int i = first; i < rows; ++i)
            m_model->AppendRow(rowOf(i));
        // A column as wide as its caption and its values (a date among them).
        WidenColumnsToShownTexts(*grDataForImport);
    }
    SetReady(true);
}

void TExcelImportEditDataForm::LeaveStep()
{
    // Reads the mode again because the signal reports changes only, and the user may have left the
    // first choice untouched.
    rgImportModePropertiesChange();
    Host().PassMatchDetails(m_details);
}

} // namespace velmor
