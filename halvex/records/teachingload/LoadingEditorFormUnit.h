#pragma once

// "Редактирование нагрузки учебного плана": the hours of the current
// curriculum, one row a component and under it one row a subject with its
// hours per stage and per week, the sums, the plan total and the stages'
// limits. The changed hours are stored by "Сохранить"; "Экспорт" writes the
// whole plan to a spreadsheet.

#include "CurriculumPlan.h"
#include "halvex/records/EditorWindow.h"

#include <memory>

class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTreeView;

namespace velmor {

class TBandedHeaderView;
class TChildDM;
class TCustomExcel;

class TLoadingEditorForm : public TEditorWindow
{
    Q_OBJECT

public:
    TLoadingEditorForm(QWidget* owner, TChildDM& dm);
    ~TLoadingEditorForm() override;
    // Builds the stage columns and loads the values; a failing read (or a
    // value of a stage or subject not listed) propagates.
    static std::unique_ptr<TLoadingEditorForm> CreateWithDM(QWidget* owner, TChildDM& dm);

    void BuildColumns();
    void LoadValues();

    // The grid's cell of a component's detail row (its subjects, then the
    // total row; the plan total's total and limits rows).
    QModelIndex CellIndex(int component, int row, int column) const;
    // Focuses the cell and opens its editor; false when it cannot be edited
    // (a stage without duration is refused with its message).
    bool EditCell(const QModelIndex& index);
    // Whether the cell is a "за этап" cell of a subject row; one of a stage
    // without duration raises the refusal.
    bool CheckEditable(const QModelIndex& index) const;

    // Stores the changed cells and closes with OK; the first failure is
    // shown and keeps the window open.
    void btnSaveClick();
    void btnExportClick();
    void ExportTo(TCustomExcel& excel) const;

    TLoadingPlan Plan;
    QTreeView* grLoading = nullptr;
    QStandardItemModel* Model = nullptr;
    TBandedHeaderView* Header = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnClose = nullptr;

private:
    void showRows(int component);
    void itemChanged(QStandardItem* item);
    void saveCell(TAssociativeArray& cell);
    bool isGrayCell(const QModelIndex& index) const;

    TChildDM& m_dm;
    bool m_filling = false;
};

} // namespace velmor
