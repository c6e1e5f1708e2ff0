#pragma once

// The teacher-based timetable editor: a template (type 59) or a week
// timetable (type 63) laid out by teachers, with the same timetable by
// classes and by rooms on two read-only tabs. The grid is a thin view over
// TTeacherScheduleModel; the commands of the teachers tab (input, clear,
// remember, exchange) act on the model. "Экспорт" writes the grid of the
// current tab into a new spreadsheet.

#include "ScheduleEditorFrame.h"
#include "TeacherScheduleModel.h"
#include "halvex/browser/seams/FrameworkWindows.h"

#include <QDialog>

#include <memory>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabBar;
class QTableView;

namespace velmor {

class TBandedHeaderView;
class TChildDM;
class TCustomExcel;
class TTeacherGridModel;

class TScheduleEditorForm2 : public QDialog, public IModalWindow, public TScheduleEditControls
{
    Q_OBJECT

public:
    static constexpr int mrCancel = 2;

    TScheduleEditorForm2(QWidget* owner, TChildDM& dm);
    ~TScheduleEditorForm2() override; // keeps the geometry
    // The editor of the data module's current object: the timetable loaded,
    // its teachers tab shown. A failing load ends the opening.
    static std::unique_ptr<TScheduleEditorForm2> CreateWithDM(QWidget* owner, TChildDM& dm);

    // IModalWindow
    void SetCaption(const QString& caption) override { setWindowTitle(caption); }
    int ShowModal() override;

    TTeacherScheduleModel& Model() const { return *m_model; }
    int Tab() const;
    // The focused grid column and row (-1 for none).
    int FocusedColumn() const;
    int FocusedRow() const;
    void FocusCell(int column, int row);
    // The caption of a grid column as the header shows it.
    QString ColumnCaption(int column) const;

    // Tests and the host replace how the lesson cell editor is shown (none:
    // the editor, modally, with this window as owner).
    void SetCellEditor(TTeacherScheduleModel::TCellEditor editor) { m_cellEditor = std::move(editor); }

    void TabControlChange();
    void BuildGrid();
    void UpdateCommands();
    void ShowCellDetails();

    void btnInputClick();
    void btnClearClick();
    void btnStoreClick();
    void btnExchangeClick();
    void miRestoreCellClick() {}
    void btnPrintClick();
    // Writes the current tab's grid into the spreadsheet.
    void ExportTo(TCustomExcel& excel) const;

    QTabBar* TabControl = nullptr;
    QTableView* grGradeSchedule = nullptr;
    TBandedHeaderView* Header = nullptr;
    QPushButton* btnPrint = nullptr;
    QLabel* lbError = nullptr;
    QPlainTextEdit* memMessages = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool openCellEditor(TAssociativeArray& cell);
    void afterEdit();
    void storeGeometry();

    TChildDM& m_dm;
    std::unique_ptr<TTeacherScheduleModel> m_model;
    TTeacherGridModel* m_grid = nullptr;
    TTeacherScheduleModel::TCellEditor m_cellEditor;
    bool m_shown = false;
};

} // namespace velmor
