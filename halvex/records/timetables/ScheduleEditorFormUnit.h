#pragma once

// The class-based timetable editor: a template (type 59) or a week timetable
// (type 63) laid out as a grid of days and lesson numbers, in three views
// (classes, teachers, rooms). The grid is a thin view over TScheduleModel;
// the commands of the class view (input, clear, remember, exchange,
// restore) act on the model.

#include "ScheduleEditorFrame.h"
#include "ScheduleEditorModel.h"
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
class TScheduleGridModel;

class TScheduleEditorForm : public QDialog, public IModalWindow, public TScheduleEditControls
{
    Q_OBJECT

public:
    static constexpr int mrCancel = 2;

    TScheduleEditorForm(QWidget* owner, TChildDM& dm);
    ~TScheduleEditorForm() override;
    // The editor of the data module's current object, its class view shown.
    static std::unique_ptr<TScheduleEditorForm> CreateWithDM(QWidget* owner, TChildDM& dm);

    // IModalWindow
    void SetCaption(const QString& caption) override { setWindowTitle(caption); }
    int ShowModal() override;

    TScheduleModel& Model() const { return *m_model; }
    int View() const;
    // The focused grid column and row (-1 for none).
    int FocusedColumn() const;
    int FocusedRow() const;
    void FocusCell(int column, int row);

    // Tests and the host replace how a cell editor is shown (none: the
    // editor of the timetable's kind, modally).
    void SetCellEditor(TScheduleModel::TCellEditor editor) { m_cellEditor = std::move(editor); }

    // The tab change: loads the view on its first display and builds the grid.
    void TabControlChange();
    void BuildGrid();
    void UpdateCommands();
    void ShowCellDetails();

    void miInputDataClick();
    void miClearDataClick();
    void miStoreCellClick();
    void miExchangeCellClick();
    void miRestoreCellClick();

    QTabBar* TabControl = nullptr;
    QTableView* grSchedule = nullptr;
    TBandedHeaderView* Header = nullptr;
    QLabel* lbError = nullptr;
    QPlainTextEdit* memMessages = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool openCellEditor(TAssociativeArray& cell, TAssociativeArrayList& groups);
    void refreshCell(int column, int row);
    void cellChanged();

    TChildDM& m_dm;
    std::unique_ptr<TScheduleModel> m_model;
    TScheduleGridModel* m_grid = nullptr;
    TScheduleModel::TCellEditor m_cellEditor;
    bool m_shown = false;
};

} // namespace velmor
