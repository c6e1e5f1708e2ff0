#pragma once

// "Учебная нагрузка <class>": the teaching load of the current class, one
// tab a curriculum. Under each subject of the curriculum its planned
// lessons and the teacher of every part of the class it is taught to (the
// whole class, or each subgroup of a division); a teacher chosen or cleared
// in a cell's drop-down is stored on the server at once.

#include "halvex/records/EditorWindow.h"
#include "halvex/base/VelmorUtils.h"

#include <QList>
#include <QPersistentModelIndex>

#include <memory>
#include <vector>

class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTabBar;
class QTreeView;

namespace velmor {

class TBandedHeaderView;
class TChildDM;
class TTeacherSelectorForm;

// One row of the grid: a subject of the curriculum, or a subgroup under it.
struct TGradeLoadingRow
{
    QString SubjectCaption;
    QString DivisionCaption;
    QVariant Plan; // the lessons planned for the stage; Null on subgroup rows
    QVariant Week; // the lessons a week; Null when there are none to show
    QString TeacherCaption;
    // Whether the teacher cell stands for a line that can be chosen.
    bool TeacherEditable = false;
    // The line's key: the curriculum's subject, the subject taught, the
    // subgroup, the stage.
    QVariant CurriculumSubjectID, SubjectID, SubgroupID, StageID;
    QList<TGradeLoadingRow> Subgroups;
};

// The line of the teaching-load records with that subject, subgroup and
// curriculum subject (compared as variants), or a new one appended with the
// stage and a Null LOADING_ID and TEACHER_ID.
TAssociativeArray& FindOrAddLoadingLine(TAssociativeArrayList& lines, const QVariant& curriculumSubjectId,
                                        const QVariant& subjectId, const QVariant& subgroupId,
                                        const QVariant& stageId);

// The rows of one curriculum from its subject rows, the class's division
// rows and the curriculum's teaching-load records (lines the rows stand for
// and that are not stored yet are appended). Without division rows no line
// can be stored: the subjects show with no division and no teacher to
// choose.
QList<TGradeLoadingRow> FillGradeLoading(const TAssociativeArrayList& subjects,
                                         const TAssociativeArrayList& divisions, TAssociativeArrayList& lines);

class TGradeLoadingForm : public TEditorWindow
{
    Q_OBJECT

public:
    enum Column {
        colSubject,
        colDivision,
        colPlan,
        colWeek,
        colTeacher,
        colCurriculumSubjectID,
        colSubjectID,
        colSubgroupID,
        colStageID,
        colCount
    };

    // A curriculum's two lists, kept with its tab.
    struct TCurriculumLists
    {
        TAssociativeArrayList Subjects;
        TAssociativeArrayList Loading;
    };

    TGradeLoadingForm(QWidget* owner, TChildDM& dm);
    ~TGradeLoadingForm() override;
    // Builds the window and reads the teachers, the divisions and the
    // curricula; the first tab's curriculum is shown.
    static std::unique_ptr<TGradeLoadingForm> CreateWithDM(QWidget* owner, TChildDM& dm);

    // Reads the lists again; a failing read is shown (a curriculum whose own
    // lists fail is left out without a message).
    void LoadTeachers();
    void LoadGroups();
    void LoadCurriculums();
    // The current tab's curriculum in the grid.
    void ShowCurriculum();
    // The lists of the current tab; none without tabs.
    TCurriculumLists* CurrentLists() const;

    // The teacher cell of the focused row: whether it can be chosen, and its
    // drop-down opened (nothing when it cannot).
    bool CanEditTeacher(const QModelIndex& index) const;
    void DropDownTeacher();
    // The drop-down closed with its result.
    void TeacherSelectorClosed(int result);

    // The focused row (column 0) and the grid's row of a subject and a
    // subgroup under it.
    QModelIndex RowIndex(int subjectRow, int subgroupRow = -1) const;
    void FocusTeacherCell(const QModelIndex& row);

    TAssociativeArrayList FTeachers;
    TAssociativeArrayList FGroups;
    TAssociativeArrayList FCurriculums;
    std::vector<std::unique_ptr<TCurriculumLists>> FTabLists;

    QTabBar* tbCurriculums = nullptr;
    QTreeView* grGradeLoading = nullptr;
    QStandardItemModel* Model = nullptr;
    TBandedHeaderView* Header = nullptr;
    QPushButton* btnClose = nullptr;
    TTeacherSelectorForm* TeacherSelector = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    void addRow(QStandardItem* parent, const TGradeLoadingRow& row);
    // The line of a row's teacher cell (found or added, with its stage load
    // from the subject rows).
    TAssociativeArray& lineOf(const QModelIndex& row, TCurriculumLists& lists);
    void saveLine(TAssociativeArray& line);

    TChildDM& m_dm;
    // The drop-down's cell and line while it is open.
    QPersistentModelIndex m_editedRow;
    int m_editedLine = -1;
};

} // namespace velmor
