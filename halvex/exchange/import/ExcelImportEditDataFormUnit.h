#pragma once

// The import wizard's second page: the rows to import, editable in place,
// and the import mode.

#include "ExcelImportChildFormUnit.h"
#include "ExcelImportFormUnit.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QRadioButton;
class QTableView;

namespace velmor {

// The data to import: only the cells that hold a value are kept. Every
// value is a text (or Null); cells can be edited, rows neither added nor
// removed.
class TImportDataModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TImportDataModel(QObject* parent = nullptr);

    // No rows, no columns.
    void Clear();
    void SetColumns(const QStringList& captions);
    // Appends a row of texts (Null or empty: no value).
    void AppendRow(const QVariantList& values);
    QString Caption(int column) const { return m_captions.value(column); }
    int CellCount() const { return static_cast<int>(m_cells.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    static quint64 key(int row, int col) { return (quint64(quint32(row)) << 32) | quint32(col); }

    QStringList m_captions;
    int m_rows = 0;
    QHash<quint64, QString> m_cells;
};

class TExcelImportEditDataForm : public TExcelImportChildForm
{
    Q_OBJECT
public:
    TExcelImportEditDataForm(QWidget* host, TChildDM* dm);
    ~TExcelImportEditDataForm() override;

    void rgImportModePropertiesChange();
    void TakeXMLDetails(TXMLSheetDetails& details) override;
    void TakeSheetDetails(const TExcelSheetDetails& details) override;
    void LeaveStep() override;

    const TMatchFieldsDetails& Details() const { return m_details; }
    TImportDataModel* DataModel() const { return m_model; }

    QLabel* lbData = nullptr;
    QTableView* grDataForImport = nullptr;
    QGroupBox* rgImportMode = nullptr;
    QButtonGroup* ModeButtons = nullptr;

private:
    // The mode's group at the top (an XML source) or below the grid.
    void placeMode(bool top);

    TImportDataModel* m_model;
    TMatchFieldsDetails m_details;
};

} // namespace velmor
