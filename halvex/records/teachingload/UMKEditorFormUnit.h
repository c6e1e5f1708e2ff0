#pragma once

// "Учебно-методический комплекс": the teaching materials of the current
// curriculum. Above, the hours of each component, subject and stage as
// marks of the materials used; below, for the focused cell and the chosen
// kind, the materials available with a "used" column that links a material
// under the cell, or unlinks it, at once.

#include "CurriculumPlan.h"
#include "halvex/lists/grid/GridCellPainter.h"
#include "halvex/records/EditorWindow.h"

#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QSplitter;
class QStandardItem;
class QStandardItemModel;
class QTableView;
class QTreeView;

namespace velmor {

class TChildDM;
class TWrappingTabStrip;

class TUMKEditorForm : public TEditorWindow
{
    Q_OBJECT

public:
    // The kinds of material, by tab.
    enum Kind { kProgrammes, kTeacherAids, kHandouts, kPupilResources, kElectronic, kKindCount };

    TUMKEditorForm(QWidget* owner, TChildDM& dm);
    ~TUMKEditorForm() override;
    // Reads the stages and the cells and fills the upper grid; a failing
    // read (or a value of a stage or subject not listed) propagates.
    static std::unique_ptr<TUMKEditorForm> CreateWithDM(QWidget* owner, TChildDM& dm);

    void BuildColumns();
    void LoadCells();
    // The upper grid's cell of a shown component's subject and a stage
    // (stage -1: the subject's caption).
    QModelIndex CellIndex(int shownComponent, int subject, int stage) const;
    // The cell record of the focused stage cell, with its stage's and
    // subject's captions; none when no stage cell is focused.
    TAssociativeArray* FocusedCell(QString* stageCaption = nullptr, QString* subjectCaption = nullptr) const;
    // The label and the material list of the focused cell.
    void ShowFocusedCell();
    void LoadMaterials(int tab, const TAssociativeArray& cell, const QString& subjectCaption);
    // The marks of a cell: "П", "Р", the quantity handed to pupils, "Э".
    static QString MarksOf(const TAssociativeArray& cell);
    // How a stage cell is drawn: lime with hours and a programme, grey
    // without hours; the focused one framed.
    TCellLook CellLook(const QModelIndex& index, bool focused) const;
    // The "used" column of the material list and the material of a row.
    int UsedColumn() const;
    TAssociativeArray* MaterialOfRow(int row) const;

    TLoadingPlan Plan;
    // The component of each first-level row.
    std::vector<int> ShownComponents;
    TAssociativeArrayList Materials;

    QSplitter* Splitter = nullptr;
    QTreeView* grLoading = nullptr;
    QStandardItemModel* LoadingModel = nullptr;
    QLabel* lbCaption = nullptr;
    TWrappingTabStrip* TabControl = nullptr;
    QTableView* grUMK = nullptr;
    QStandardItemModel* UMKModel = nullptr;
    QPushButton* btnClose = nullptr;

private:
    void usedChanged(QStandardItem* item);
    void storeLinks(TAssociativeArray& cell);
    // Every row shows its stored value again: what was refused or not
    // stored does not stay on screen.
    void showStoredValues();
    void showMarks();
    QVariant usedOfRow(int row) const;
    void setUsedOfRow(int row, const QVariant& value);

    TChildDM& m_dm;
    bool m_filling = false;
};

} // namespace velmor
