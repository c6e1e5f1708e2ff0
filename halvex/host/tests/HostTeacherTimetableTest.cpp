// The teacher-based timetable editor from the browser on a copy of the demo
// school: "Расписание по учителям" on the template opens the editor on its
// teachers tab from the production factory, and "Ввести данные" on a
// teacher's cell opens the lesson cell editor with that teacher's subjects.

#include "HostOnDemoSchool.h"
#include "HostWindowSteps.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/host/HostProgram.h"
#include "halvex/records/timetables/ScheduleEditorForm2Unit.h"
#include "halvex/records/timetables/ScheduleTaskEditorForm2Unit.h"
#include "testsupport/SchoolSeed.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <functional>

using namespace testsupport::school;
using hosttest::HostOnDemoSchool;

// Runs the timetable editor and the cell editor it opens as two nested modal windows within one
// button click. Each handler is armed before the click that opens its window, since that click
// returns only once the window has closed. The handlers only record what they see in the locals
// above them and close their windows; the expectations compare those locals after the outer click
// has returned. Locals left at their starting values, such as a tab of -1, fail the expectations,
// so a window that never came up is noticed.
TEST_F(HostOnDemoSchool, TheTeacherTimetableOpensOnTheTemplateAndItsCellEditorOnATeachersCell)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    hosttest::focusObject(*w, {kSchool, kTimetable}, {});
    QToolButton* button = hosttest::barButton(*w, QStringLiteral("Расписание по учителям"));
    ASSERT_NE(button, nullptr);

    QString editorClass, cellEditorClass, teacher;
    int tab = -1;
    QStringList subjects;
    hosttest::whenModal([&](QWidget* modal) {
        editorClass = QString::fromLatin1(modal->metaObject()->className());
        auto* form = dynamic_cast<velmor::TScheduleEditorForm2*>(modal);
        // The class name is already recorded, so an unexpected window is closed to let the click
        // return and is then named by the failing expectation.
        if (!form) {
            modal->close();
            return;
        }
        tab = form->Tab();
        const velmor::TTeacherScheduleModel& model = form->Model();
        int row = -1;
        // The last matching row wins; with no match row stays -1 and teacher stays empty, which
        // fails the prefix check below.
        for (int i = 0; i < model.RowCount(velmor::TTeacherScheduleModel::TeacherTab); ++i)
            if (model.RowCaption(velmor::TTeacherScheduleModel::TeacherTab, i).startsWith(QStringLiteral("Тихонов")))
                row = i;
        if (row < 0) {
            form->reject();
            return;
        }
        teacher = model.RowCaption(velmor::TTeacherScheduleModel::TeacherTab, row);
        form->FocusCell(1, row);
        // Armed from inside the outer handler, because the cell editor opens on top of the
        // timetable editor while that one is still running.
        hosttest::whenModal([&](QWidget* cellEditor) {
            cellEditorClass = QString::fromLatin1(cellEditor->metaObject()->className());
            if (auto* editor = dynamic_cast<velmor::TSchedulerGradeTaskEditorForm2*>(cellEditor))
                for (int i = 0; i < editor->grSubject->rowCount(); ++i)
                    subjects << editor->grSubject->item(i, 0)->text();
            // Goes through QDialog rather than the expected editor class, so another kind of
            // dialog is rejected too and the click on btnInput can return.
            if (auto* dialog = dynamic_cast<QDialog*>(cellEditor))
                dialog->reject();
        });
        form->btnInput->click();
        form->reject();
    });
    button->click();
    EXPECT_EQ(editorClass, QStringLiteral("velmor::TScheduleEditorForm2"));
    EXPECT_EQ(tab, velmor::TTeacherScheduleModel::TeacherTab);
    EXPECT_TRUE(teacher.startsWith(QStringLiteral("Тихонов"))) << teacher.toStdString();
    EXPECT_EQ(cellEditorClass, QStringLiteral("velmor::TSchedulerGradeTaskEditorForm2"));
    EXPECT_EQ(subjects, (QStringList{QStringLiteral("Геометрия"), QStringLiteral("Математика")}));
}
