// The object list export dialog, the search by surname and the movement
// journal as a user reaches them on a copy of the demo school: "Экспорт
// всех объектов" on a pupil with the current field set, the school's
// buttons "Поиск ученика по фамилии" and "Движение учащихся".

#include "HostOnDemoSchool.h"
#include "HostWindowSteps.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/objectwindow/ObjectTreeModel.h"
#include "halvex/browser/objectwindow/ObjectsInGridWidget.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/browser/tests/support/ShownColumns.h"
#include "halvex/host/HostProgram.h"
#include "halvex/lists/filters/ExportParamsSelectFormUnit.h"
#include "halvex/lists/filters/FilterFieldsFormUnit.h"
#include "halvex/lists/windows/Movement_JournalFormUnit.h"
#include "halvex/lists/windows/ObjectFilterFormUnitPupilByName.h"
#include "testsupport/ModalDriver.h"
#include "testsupport/SchoolSeed.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QHeaderView>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using hosttest::barButton;
using hosttest::barCaptions;
using hosttest::column;
using hosttest::focusedCaption;
using hosttest::HostOnDemoSchool;
using namespace testsupport::school;

// Ticks two fields in the filter form, triggers the Excel export with a pupil focused, and reads
// the ticks back from the export dialog that opens. The two forms share no object in the test, so
// matching ticks show that the dialog starts from the applied field set.
TEST_F(HostOnDemoSchool, ExportOfAllObjectsOpensTheExportDialogWithTheFieldSetsTicks)
{
    // The name is set before startHost, so the path under the fixture's directory is in place by
    // the time the first window opens.
    velmor::SetGeometryFileName(dir.filePath(QStringLiteral("tesseran.ini")));
    ASSERT_NO_FATAL_FAILURE(startHost());

    // The user's current field set of pupils: surname and birthday.
    auto* fieldSets = dynamic_cast<velmor::TFilterFieldsForm*>(w->Module()->GetFilterFieldsForm());
    ASSERT_NE(fieldSets, nullptr);
    fieldSets->SetTypeID(10);
    // Clearing first leaves exactly the two ticks set below. A tick left on field 56 would break
    // the check that the name is off.
    fieldSets->actClearSelection->trigger();
    fieldSets->Fields().SetChecked(fieldSets->Fields().FindKey(QStringLiteral("55")), true);
    fieldSets->Fields().SetChecked(fieldSets->Fields().FindKey(QStringLiteral("89")), true);
    // The ticks are applied before the export is triggered, because the dialog is expected to open
    // with the applied set.
    fieldSets->btnApplyClick();

    hosttest::focusObject(*w, hosttest::DemoPath(kPupil1), {});
    QString windowClass, caption, typeCaption;
    // Each flag starts at the opposite of what is expected: if the handler never reaches the
    // dialog, surname and birthday stay false, name stays true, and all three checks fail.
    bool surname = false, birthday = false, name = true;
    int rows = 0;
    // The handler is set up before the trigger, since a modal dialog holds the triggering call
    // until it closes. The locals it fills by reference are therefore ready for the checks after
    // the trigger.
    onNextModal([&](QWidget* modal) {
        windowClass = QString::fromLatin1(modal->metaObject()->className());
        if (auto* dialog = dynamic_cast<velmor::TExportParamsSelectForm*>(modal)) {
            caption = dialog->windowTitle();
            typeCaption = dialog->TypeCaption();
            velmor::CheckTreeModel& params = dialog->Params();
            surname = params.IsChecked(params.FindKey(QStringLiteral("55")));
            birthday = params.IsChecked(params.FindKey(QStringLiteral("89")));
            name = params.IsChecked(params.FindKey(QStringLiteral("56")));
            rows = dialog->Rows().GetCount();
        }
        // Closing stands outside the cast, so a dialog of another class is closed too and the test
        // fails on the class name instead of hanging.
        modal->close();
    });
    w->miExcelExport->trigger();
    EXPECT_EQ(windowClass, QStringLiteral("velmor::TExportParamsSelectForm"));
    EXPECT_EQ(caption, QStringLiteral("Экспорт всех объектов"));
    EXPECT_EQ(typeCaption, w->Module()->GetTypeCaption(10));
    EXPECT_TRUE(surname);
    EXPECT_TRUE(birthday);
    EXPECT_FALSE(name);
    EXPECT_GE(rows, 3) << "every pupil of the class";
}

// Goes through two modal forms opened from the school's bar. The search moves the window to a
// pupil, so the test has to return to the school, by a click in the tree, before it can look for
// the journal's button.
TEST_F(HostOnDemoSchool, TheSchoolsButtonsFindAPupilBySurnameAndListTheAdmissions)
{
    velmor::SetGeometryFileName(dir.filePath(QStringLiteral("tesseran.ini")));
    ASSERT_NO_FATAL_FAILURE(startHost());
    hosttest::focusObject(*w, {kSchool}, {});

    QToolButton* search = barButton(*w, QStringLiteral("Поиск ученика по фамилии"));
    ASSERT_NE(search, nullptr) << barCaptions(*w);
    QString caption;
    QStringList found;
    // Both handlers in this test close an unexpected modal and return, which lets the click that
    // opened it finish and leaves the failure to the checks on the caption.
    onNextModal([&](QWidget* modal) {
        auto* form = dynamic_cast<velmor::TObjectFilterFormPupilByName*>(modal);
        if (!form) {
            modal->close();
            return;
        }
        caption = form->windowTitle();
        // Only the beginning of the surname is typed: "Соко" has to find "Соколова".
        form->eSearch->setText(QStringLiteral("Соко"));
        form->btnSearch->click();
        found = column(*form->grFilteredObjectsList->model(), 3);
        // The go-to button works on the focused row, so the first result is made current before
        // the click. Column 3 is the one the surnames were read from.
        form->grFilteredObjectsList->setCurrentIndex(form->grFilteredObjectsList->model()->index(0, 3));
        form->btnGoToFocused->click();
    });
    search->click();
    EXPECT_EQ(caption, QStringLiteral("Поиск ученика по фамилии"));
    // The whole list is compared, so a second match or a repeated row fails as well as an empty
    // result.
    EXPECT_EQ(found, QStringList{"Соколова"});
    EXPECT_TRUE(focusedCaption(*w).startsWith(QStringLiteral("Соколова"))) << focusedCaption(*w).toStdString();

    // The jump opened the pupil's movement tab with its grid; a click on the
    // school in the tree leaves it, the grid going with the tab.
    EXPECT_EQ(w->ObjectTabControl->tabText(w->ObjectTabControl->currentIndex()), QStringLiteral("Движение"));
    EXPECT_FALSE(w->ParamsContainerBody->findChildren<velmor::TObjectsInGridWidget*>().isEmpty());
    velmor::TObjectTreeNode* school = hosttest::nodeOf(*w, {kSchool});
    ASSERT_NE(school, nullptr);
    const QModelIndex schoolRow = w->Tree().IndexOf(school);
    // The row is scrolled into view before its rectangle is taken; a click computed for a row
    // outside the viewport would miss it. The click goes to the viewport because that is the
    // widget that receives an item view's mouse events.
    w->trObjectList->scrollTo(schoolRow);
    QTest::mouseClick(w->trObjectList->viewport(), Qt::LeftButton, {},
                      w->trObjectList->visualRect(schoolRow).center());
    EXPECT_EQ(w->FocusedNode(), school);
    // Checked straight after the click, without flushing deferred deletions as the next test does.
    EXPECT_TRUE(w->ParamsContainerBody->findChildren<velmor::TObjectsInGridWidget*>().isEmpty());

    hosttest::focusObject(*w, {kSchool}, {});
    QToolButton* journal = barButton(*w, QStringLiteral("Движение учащихся"));
    ASSERT_NE(journal, nullptr) << barCaptions(*w);
    QStringList pupils, dates;
    onNextModal([&](QWidget* modal) {
        auto* form = dynamic_cast<velmor::TMovement_JournalForm*>(modal);
        if (!form) {
            modal->close();
            return;
        }
        caption = form->windowTitle();
        // The demo's school year, whichever day the test runs on.
        form->deDT_FROM->setDate(hosttest::DemoSchoolYear());
        // The last day is included: a school year starting on 01.09.2024 gives 31.08.2025, one day
        // short of the next year's start.
        form->deDT_TO->setDate(hosttest::DemoSchoolYear().addYears(1).addDays(-1));
        // Both dates are set before the refresh, and the grids are read only after it, so the rows
        // belong to the whole period.
        form->btnRefresh->click();
        pupils = column(*form->grInPupil->model(), 4);
        dates = column(*form->grInPupil->model(), 0);
        // Column widths are checked on both grids, arrivals and departures, while the form is
        // still open.
        for (const QTableView* grid : {form->grInPupil, form->grOutPupil})
            browsertest::expectColumnsShowTheirTexts(*grid, *grid->horizontalHeader());
        form->btnClose->click();
    });
    journal->click();
    // The variable still holds the search form's title from above, so this also fails if the
    // journal never opened.
    EXPECT_EQ(caption, QStringLiteral("Движение учащихся"));
    // The first classes came that year, the older ones a year before.
    EXPECT_EQ(pupils.size(), 13) << pupils.join(", ").toStdString();
    EXPECT_TRUE(pupils.contains(QStringLiteral("Абрамов Кирилл Денисович"))) << pupils.join(", ").toStdString();
    EXPECT_FALSE(pupils.contains(QStringLiteral("Соколова Анна"))) << pupils.join(", ").toStdString();
    // With 13 pupils this compares rows 0 and 12. QStringList::value gives an empty string outside
    // the list, so an empty grid does not crash here but fails the next check.
    EXPECT_EQ(dates.value(0), dates.value(pupils.size() - 1)) << "all admitted on the first of September";
    // Only the beginning is compared, so a cell may carry more text after the date.
    EXPECT_TRUE(dates.value(0).startsWith(hosttest::DemoSchoolYear().toString(QStringLiteral("dd.MM.yyyy"))))
        << dates.value(0).toStdString();
}

// A tab grid the user worked in after the jump goes with its tab whichever
// way the window leaves the pupil: a click on the school with the grid
// focused and sorted, the school chosen while the grid keeps the focus, and
// the pupil's other tabs gone through from the grid before the school.
TEST_F(HostOnDemoSchool, ATabGridUsedAfterTheJumpGoesWithTheTabHoweverTheWindowLeaves)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    // The window has to be shown and active, because the test relies on real keyboard focus inside
    // the grid.
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w->window()));
    // An ASSERT inside this lambda leaves only the lambda, which is why the caller wraps it in
    // ASSERT_NO_FATAL_FAILURE.
    const auto jumpToPupil = [&] {
        QToolButton* search = barButton(*w, QStringLiteral("Поиск ученика по фамилии"));
        ASSERT_NE(search, nullptr) << barCaptions(*w);
        onNextModal([&](QWidget* modal) {
            auto* form = dynamic_cast<velmor::TObjectFilterFormPupilByName*>(modal);
            if (!form) {
                modal->close();
                return;
            }
            form->eSearch->setText(QStringLiteral("Соко"));
            form->btnSearch->click();
            form->grFilteredObjectsList->setCurrentIndex(form->grFilteredObjectsList->model()->index(0, 3));
            form->btnGoToFocused->click();
        });
        search->click();
        // The window is active again once the search is gone.
        w->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w->window()));
    };
    // Searches anew on each call, since grids come and go with their tabs and a kept list could
    // hold dangling pointers.
    const auto grids = [&] { return w->ParamsContainerBody->findChildren<velmor::TObjectsInGridWidget*>(); };
    enum Leave { ClickTheSchool, SchoolWhileTheGridHasTheFocus, OtherTabsThenClickTheSchool };
    for (const Leave leave : {ClickTheSchool, SchoolWhileTheGridHasTheFocus, OtherTabsThenClickTheSchool}) {
        SCOPED_TRACE(int(leave));
        // Each round starts from the school, whose bar has the search button, whatever the round
        // before did.
        hosttest::focusObject(*w, {kSchool}, {});
        ASSERT_NO_FATAL_FAILURE(jumpToPupil());
        ASSERT_FALSE(grids().isEmpty());
        // This pointer is good only while the tab keeps its grid, so it is not used after the
        // window starts to leave.
        QTableView* table = grids().first()->Table();
        const QModelIndex cell = table->model()->index(0, 1);
        ASSERT_TRUE(cell.isValid());
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cell).center());
        QHeaderView* header = table->horizontalHeader();
        // The point lies 4 pixels inside section 1, clear of its left edge, where a press could
        // start a resize instead of a sort.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(1) + 4, 4));
        QTest::keyClick(table, Qt::Key_Down);
        // The ways of leaving mean something only if the grid really has the focus at this point.
        ASSERT_TRUE(table->hasFocus());

        velmor::TObjectTreeNode* school = hosttest::nodeOf(*w, {kSchool});
        ASSERT_NE(school, nullptr);
        if (leave == SchoolWhileTheGridHasTheFocus) {
            // The node is focused from code, without a click that would first take the keyboard
            // focus from the grid.
            w->FocusNode(school);
        } else {
            if (leave == OtherTabsThenClickTheSchool) {
                QTabBar* tabs = w->ObjectTabControl;
                const int movement = tabs->currentIndex();
                for (int i = 0; i < tabs->count(); ++i)
                    tabs->setCurrentIndex(i);
                // The loop ends on the last tab, so the movement tab is chosen again and must show
                // a grid before the window leaves it.
                tabs->setCurrentIndex(movement);
                ASSERT_FALSE(grids().isEmpty());
            }
            const QModelIndex schoolRow = w->Tree().IndexOf(school);
            w->trObjectList->scrollTo(schoolRow);
            QTest::mouseClick(w->trObjectList->viewport(), Qt::LeftButton, {},
                              w->trObjectList->visualRect(schoolRow).center());
        }
        // processEvents alone does not carry out deferred deletions, so they are sent explicitly;
        // otherwise a grid released with deleteLater could still be found below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        EXPECT_EQ(w->FocusedNode(), school);
        EXPECT_TRUE(grids().isEmpty());
    }
}
