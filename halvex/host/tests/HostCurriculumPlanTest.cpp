// The demo curriculum's two buttons as a user reaches them from the browser
// on a copy of the demo school: "Нагрузка учебного плана" opens the plan
// loading editor and "УМК" the teaching-materials editor, both from the
// production factory.

#include "DemoSchool.h"
#include "HostOnDemoSchool.h"
#include "HostWindowSteps.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/objectwindow/ObjectTreeModel.h"
#include "halvex/browser/tests/support/ShownColumns.h"
#include "halvex/host/HostProgram.h"
#include "halvex/records/teachingload/LoadingEditorFormUnit.h"
#include "halvex/records/teachingload/UMKEditorFormUnit.h"
#include "testsupport/ModalDriver.h"
#include "testsupport/SchoolSeed.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolButton>

using namespace testsupport::school;
using hosttest::barButton;
using hosttest::childCaptioned;
using hosttest::HostOnDemoSchool;

// Opens the two editors one after the other from the same focused curriculum node. Each callback
// copies cell texts into locals, checks the column widths while the window is still visible, and
// closes it.
TEST_F(HostOnDemoSchool, TheCurriculumsButtonsOpenItsPlanLoadingAndItsTeachingMaterials)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    hosttest::focusObject(*w, {kSchool}, {});
    // The tree is walked by caption, the folder first and then the curriculum, so both captions
    // must match the demo data. Each step is asserted because the next one uses the node it found.
    velmor::TObjectTreeNode* folder = childCaptioned(*w, w->FocusedNode(), QStringLiteral("Учебные планы"));
    ASSERT_NE(folder, nullptr);
    velmor::TObjectTreeNode* curriculum =
        childCaptioned(*w, folder, hosttest::DemoCurriculumName());
    ASSERT_NE(curriculum, nullptr);
    w->FocusNode(curriculum);

    QToolButton* loading = barButton(*w, QStringLiteral("Нагрузка учебного плана"));
    ASSERT_NE(loading, nullptr);
    QString dialogClass;
    QStringList total;
    // Must be set before the button is clicked: the checks after the click rely on it returning
    // only when the dialog has been closed from in here.
    onNextModal([&](QWidget* modal) {
        dialogClass = QString::fromLatin1(modal->metaObject()->className());
        auto* form = dynamic_cast<velmor::TLoadingEditorForm*>(modal);
        ASSERT_NE(form, nullptr);
        // The plan's totals are the last top-level row of the model, and the loop reads the first
        // two rows beneath it.
        const int planTotal = form->Model->rowCount() - 1;
        for (int r = 0; r < 2; ++r) {
            QStringList cells;
            for (int c = 0; c < form->Model->columnCount(); ++c)
                cells << form->CellIndex(planTotal, r, c).data().toString();
            // An empty cell stays visible as two bars side by side, as in "30||32", so a value
            // that slips into a neighbouring column fails the comparison.
            total << cells.join(u'|');
        }
        // The subjects' band shows the components' and subjects' names whole.
        browsertest::expectColumnsShowTheirTexts(*form->grLoading, *form->grLoading->header());
        form->btnClose->click();
    });
    loading->click();
    EXPECT_EQ(dialogClass, QStringLiteral("velmor::TLoadingEditorForm"));
    // The figures can be checked by hand: 476 + 525 = 1001 in the first row and 986 + 1050 = 2036
    // in the second.
    EXPECT_EQ(total, (QStringList{QStringLiteral("Итого:|476|14|525|15|0|0|1001"),
                                  QStringLiteral("Предельная нагрузка:|986|29|1050|30||32|2036")}));
    // No dialog may be left open here, or the next callback could meet it instead of the materials
    // editor.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    QToolButton* materials = barButton(*w, QStringLiteral("УМК"));
    ASSERT_NE(materials, nullptr);
    QString marks;
    onNextModal([&](QWidget* modal) {
        // The variable still holds the first editor's class, so if this callback never runs the
        // comparison after the click fails.
        dialogClass = QString::fromLatin1(modal->metaObject()->className());
        auto* form = dynamic_cast<velmor::TUMKEditorForm*>(modal);
        ASSERT_NE(form, nullptr);
        // The same cell is made current further down, so the marks compared at the end and the
        // materials listed in the lower grid belong together.
        marks = form->CellIndex(0, 1, 0).data().toString();
        browsertest::expectColumnsShowTheirTexts(*form->grLoading, *form->grLoading->header());
        // A cell's materials: their names, authors and publishers whole.
        form->grLoading->setCurrentIndex(form->CellIndex(0, 1, 0));
        // Without rows the width check that follows would have no materials' texts to measure.
        EXPECT_GT(form->grUMK->model()->rowCount(), 0);
        browsertest::expectColumnsShowTheirTexts(*form->grUMK, *form->grUMK->horizontalHeader());
        form->btnClose->click();
    });
    materials->click();
    EXPECT_EQ(dialogClass, QStringLiteral("velmor::TUMKEditorForm"));
    EXPECT_EQ(marks, QStringLiteral("ПР20Э"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
