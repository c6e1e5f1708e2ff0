#pragma once

// The import wizard's first page: the file, a spreadsheet's sheets with the
// object type and the bounds of their data, or an object XML file's objects
// to tick.

#include "ExcelImportChildFormUnit.h"
#include "ExcelImportFormUnit.h"
#include "ImportRules.h"


#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QStackedWidget;
class QTableView;
class QToolButton;

namespace velmor {

class TImportPreviewTree;
class TcxExcelColumnSpinEdit;

// ---- page ----

class TExcelImportInitForm : public TExcelImportChildForm
{
    Q_OBJECT
public:
    TExcelImportInitForm(QWidget* host, TChildDM* dm);
    ~TExcelImportInitForm() override;

    // Files above this size are refused (default 512 MiB).
    qint64 MaxFileSize = qint64(512) * 1024 * 1024;

    // Choose and load a file.
    void bedFileNamePropertiesButtonClick();
    // Load a file without the dialog.
    void LoadFile(const QString& fileName);
    void cbExcelSheetsPropertiesChange();
    void cbObjectTypesPropertiesChange();
    void chkFirstRowFieldNamePropertiesChange();
    void btnResetClick();
    // A bound editor's value changed by the user (columns or rows).
    void BoundChanged(bool columns);

    void LeaveStep() override;

    bool IsXmlSource() const { return m_xmlSource; }
    int SheetCount() const { return static_cast<int>(m_sheets.size()); }
    TExcelSheetDetails* Sheet(int index) const { return m_sheets.at(static_cast<size_t>(index)).get(); }
    TExcelSheetDetails* CurrentSheet() const { return m_current; }
    TXMLSheetDetails& XMLDetails() { return m_xml; }
    // The type records offered, in the order of "Содержит объект:".
    const TAssociativeArrayList& OfferedTypes() const { return m_types; }

    QLineEdit* bedFileName = nullptr;
    QToolButton* bedFileNameButton = nullptr;
    QComboBox* cbExcelSheets = nullptr;
    QComboBox* cbObjectTypes = nullptr;
    QGroupBox* gbBounds = nullptr;
    TcxExcelColumnSpinEdit* edFirstCol = nullptr;
    TcxExcelColumnSpinEdit* edLastCol = nullptr;
    QSpinBox* edFirstRow = nullptr;
    QSpinBox* edLastRow = nullptr;
    QPushButton* btnReset = nullptr;
    QCheckBox* chkFirstRowFieldName = nullptr;
    // Under the bounds: the sheet's notes (past the rows the wizard reads,
    // formulas without a result).
    QLabel* lbSheetNotes = nullptr;
    QTableView* grImportDataPreview = nullptr;
    TImportPreviewTree* trXmlPreview = nullptr;
    QStackedWidget* PreviewStack = nullptr;

private:
    void setSpreadsheetControlsVisible(bool visible);
    void loadSpreadsheet(const QString& fileName);
    void loadXml(const QString& fileName);
    void storeBounds();
    void renewPairLimits();
    void updateReset();
    void recolour();
    QVariant selectedTypeId() const;

    TAssociativeArrayList m_types;
    std::vector<std::unique_ptr<TExcelSheetDetails>> m_sheets;
    TExcelSheetDetails* m_current = nullptr;
    TXMLSheetDetails m_xml;
    bool m_xmlSource = false;
    bool m_updating = false;
};

} // namespace velmor
