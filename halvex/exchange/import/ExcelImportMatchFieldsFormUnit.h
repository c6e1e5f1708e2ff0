#pragma once

// The import wizard's last page: which column of the data goes to which
// parameter and which of them are keys; for an object XML file, the key
// parameters of each object type.

#include "ExcelImportChildFormUnit.h"
#include "ExcelImportFormUnit.h"

class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;
class QTableView;
class QTimer;
class QToolButton;

namespace velmor {

class TImportPreviewTree;

class TExcelImportMatchFieldsForm : public TExcelImportChildForm
{
    Q_OBJECT
public:
    TExcelImportMatchFieldsForm(QWidget* host, TChildDM* dm);
    ~TExcelImportMatchFieldsForm() override;

    void TakeMatchDetails(const TMatchFieldsDetails& details) override;
    void ApplyStep() override;

    void btnAutoAssignClick();
    void btnAddClick();
    void TimerTimer();
    // The match view's rows changed: "Импорт" by the keys (update modes)
    // or by the rows (add mode).
    void grAssignedFieldsTableView1DataControllerAfterPost();
    // Deletes the focused match.
    void DeleteMatch();

    const TImportDetails& Details() const { return m_details; }
    bool TypeViewShown() const;
    QStandardItemModel* MatchModel() const { return m_matches; }

    QListWidget* lbTableFields = nullptr;
    QListWidget* lbObjectFields = nullptr;
    QPushButton* btnAutoAssign = nullptr;
    QPushButton* btnAdd = nullptr;
    QStackedWidget* grAssignedFields = nullptr;
    QTableView* MatchView = nullptr;
    QToolButton* btnDeleteMatch = nullptr;
    TImportPreviewTree* TypeView = nullptr;
    QLabel* lbHint = nullptr;
    // For an object XML file: why "Импорт" waits, and for which types.
    QLabel* lbTypeKeys = nullptr;
    QTimer* Timer = nullptr;

private:
    bool keyShown() const;
    void appendMatch(int sourceRow, int paramRow, bool key);
    // A row of the match view uses the source column or the parameter.
    bool matchUses(int sourceColumn, const QVariant& paramId) const;
    void focusFirst();
    void fillObjectFields();
    void setListsVisible(bool visible);

    QStandardItemModel* m_matches;
    TImportDetails m_details;
    bool m_filling = false;
};

} // namespace velmor
