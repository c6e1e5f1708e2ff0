#pragma once

// What the class-based and the teacher-based timetable editors are built of
// alike: the caption, the lesson grid's behaviour and the look of its
// caption column and focused cell, and the commands of the editable tab as
// buttons and as the grid's menu.

#include <QString>

#include <functional>

class QAction;
class QHBoxLayout;
class QMenu;
class QModelIndex;
class QPushButton;
class QTableView;
class QVariant;
class QWidget;

namespace velmor {

struct TCellLook;

// "Редактирование шаблона расписания [caption]"; a Null caption leaves the
// brackets empty.
QString ScheduleEditorTitle(const QVariant& caption);

// Read-only, one cell focused at a time, lessons wrapped and cut at the
// right, the menu asked for by the window.
void SetUpLessonGrid(QTableView& grid);
// The focused cell of the grid, -1 without one.
int FocusedLessonColumn(const QTableView& grid);
int FocusedLessonRow(const QTableView& grid);

// The caption column (0) is grey in the grid's gray style; true for it, the
// rest of the look then left alone.
bool CaptionColumnLook(const QModelIndex& index, TCellLook& look);
// A lesson cell: the focused one framed in the loading selection style,
// the text at the top left.
void LessonCellLook(bool focused, TCellLook& look);

// Runs the model's edit of a cell: true when the cell changed. A failure is
// shown once and counts as no change.
bool RunCellEdit(QWidget* owner, const std::function<bool()>& edit);

// The commands of the editable tab, under the names the windows give them.
struct TScheduleEditControls
{
    QMenu* mnuEditSchedule = nullptr;
    QAction* miInputData = nullptr;
    QAction* miClearData = nullptr;
    QAction* miStoreCell = nullptr;
    QAction* miExchangeCell = nullptr;
    QAction* miRestoreCell = nullptr;
    QPushButton* btnInput = nullptr;
    QPushButton* btnClear = nullptr;
    QPushButton* btnStore = nullptr;
    QPushButton* btnExchange = nullptr;
    QPushButton* btnClose = nullptr;
};

// Makes the buttons and the menu (the window connects them) and lays the
// buttons out: the editing ones at the left, "Закрыть" at the right. An
// extra button, when asked for, stands before "Закрыть".
QHBoxLayout* MakeScheduleEditControls(QWidget* parent, TScheduleEditControls& controls,
                                      QPushButton** extra = nullptr, const QString& extraCaption = {},
                                      const QString& extraName = {});

} // namespace velmor
