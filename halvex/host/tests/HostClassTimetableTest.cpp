// The class-based timetable editor from the browser on a copy of the demo
// school: "Расписание по классам" on the template and on the week timetable
// opens the editor from the production factory, and a double click on a
// class cell opens the cell editor of the timetable's kind.

#include "HostOnDemoSchool.h"
#include "HostWindowSteps.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/objectwindow/ObjectTreeModel.h"
#include "halvex/host/HostProgram.h"
#include "halvex/records/timetables/ScheduleEditorFormUnit.h"
#include "halvex/records/timetables/ScheduleTaskEditorFormUnit.h"
#include "halvex/records/timetables/SchedulerWeekGradeTaskEditorFormUnit.h"
#include "testsupport/SchoolSeed.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <functional>

using namespace testsupport::school;
using hosttest::HostOnDemoSchool;

namespace {

// Opens the editor of the focused timetable, double-clicks 5А's first cell
// and reports the classes of the editor and the cell editor.
void openCellOfFirstLesson(velmor::TMDIChildForm& w, QString& editorClass, QString& cellEditorClass,
                           QString& cellCaption)
{
    QToolButton* button = hosttest::barButton(w, QStringLiteral("Расписание по классам"));
    ASSERT_NE(button, nullptr);
    hosttest::whenModal([&](QWidget* modal) {
        editorClass = QString::fromLatin1(modal->metaObject()->className());
        auto* form = dynamic_cast<velmor::TScheduleEditorForm*>(modal);
        if (!form) {
            modal->close();
            return;
        }
        const velmor::TScheduleModel& model = form->Model();
        int row = -1;
        for (int i = 0; i < model.RowCount(velmor::TScheduleModel::ClassView); ++i)
            if (model.RowCaption(velmor::TScheduleModel::ClassView, i) == QStringLiteral("5А"))
                row = i;
        if (row < 0) {
            form->reject();
            return;
        }
        cellCaption = form->grSchedule->model()->index(row, 1).data().toString();
        form->FocusCell(1, row);
        hosttest::whenModal([&](QWidget* cellEditor) {
            cellEditorClass = QString::fromLatin1(cellEditor->metaObject()->className());
            if (auto* editor = dynamic_cast<QDialog*>(cellEditor))
                editor->reject();
        });
        emit form->grSchedule->doubleClicked(form->grSchedule->model()->index(row, 1));
        form->reject();
    });
    button->click();
}

} // namespace

TEST_F(HostOnDemoSchool, TheTimetableButtonsOpenTheClassTimetableAndItsCellEditors)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    hosttest::focusObject(*w, {kSchool, kTimetable}, {});

    QString editorClass, cellEditorClass, cellCaption;
    openCellOfFirstLesson(*w, editorClass, cellEditorClass, cellCaption);
    EXPECT_EQ(editorClass, QStringLiteral("velmor::TScheduleEditorForm"));
    EXPECT_EQ(cellCaption, QStringLiteral("Мат."));
    EXPECT_EQ(cellEditorClass, QStringLiteral("velmor::TSchedulerGradeTaskEditorForm"));

    // The week timetable under the template.
    velmor::TObjectTreeNode* templ = w->FocusedNode();
    ASSERT_NE(templ, nullptr);
    w->ExpandNode(templ);
    velmor::TObjectTreeNode* week = nullptr;
    for (int i = 0; i < templ->ChildCount(); ++i)
        if (templ->Child(i)->Record && templ->Child(i)->Record->GetValue(QStringLiteral("TYPE_ID")).toInt() == 63)
            week = templ->Child(i);
    ASSERT_NE(week, nullptr);
    w->FocusNode(week);
    editorClass.clear();
    cellEditorClass.clear();
    openCellOfFirstLesson(*w, editorClass, cellEditorClass, cellCaption);
    EXPECT_EQ(editorClass, QStringLiteral("velmor::TScheduleEditorForm"));
    EXPECT_EQ(cellCaption, QStringLiteral("Мат."));
    EXPECT_EQ(cellEditorClass, QStringLiteral("velmor::TSchedulerWeekGradeTaskEditorForm"));
}
