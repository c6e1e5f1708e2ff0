// The seniority editor and the timetable copy dialogs as a user reaches them
// from the browser on a copy of the demo school: a teacher's "Стаж" opens
// the editor with that teacher's periods and rebuilds the tab after a write;
// the template's two copy buttons open their dialogs, and a copy made there
// is the node focused afterwards.

#include "DemoSchool.h"
#include "HostOnDemoSchool.h"
#include "HostWindowSteps.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/objectwindow/ObjectTreeModel.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/tests/support/ShownColumns.h"
#include "halvex/exchange/editors/ListPopupFormUnit.h"
#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/host/HostProgram.h"
#include "halvex/records/RecordListField.h"
#include "halvex/records/staff/EmployeeSeniorityAddFormUnit.h"
#include "halvex/records/staff/EmployeeSeniorityFormUnit.h"
#include "halvex/records/timetables/ScheduleCopyFormUnit.h"
#include "halvex/records/timetables/SchedulerWeekCopingFormUnit.h"
#include "platform/fb/Transaction.h"
#include "testsupport/ModalDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QMouseEvent>
#include <QToolButton>

using namespace testsupport::school;
using hosttest::HostOnDemoSchool;
using hosttest::pressEnter;

namespace {

// The staff's employee whose caption begins with the surname, focused on
// its only page.
void focusEmployee(velmor::TMDIChildForm& w, const QString& surname)
{
    // Focusing the staff node first lets the helper take it back from FocusedNode and search its
    // children, so no employee id has to be known beforehand.
    hosttest::focusObject(w, {kSchool, kStaff}, {});
    velmor::TObjectTreeNode* staff = w.FocusedNode();
    ASSERT_NE(staff, nullptr);
    w.ExpandNode(staff);
    // The children are walked after the expansion, in tree order, and the first caption with the
    // prefix wins; a second employee with the same surname is not reached.
    for (int i = 0; i < staff->ChildCount(); ++i) {
        const velmor::TObjectTreeNode* child = staff->Child(i);
        if (child->Record && child->Record->GetValue(QStringLiteral("CAPTION")).toString().startsWith(surname)) {
            // The id read from the matched record completes the path, and the return after it
            // keeps the loop from running into the failure below.
            hosttest::focusObject(w, {kSchool, kStaff, child->Record->GetValue(QStringLiteral("OBJ_ID")).toLongLong()},
                                  {});
            return;
        }
    }
    // Fatal gtest assertions return from the enclosing function, so this helper has to stay void.
    FAIL() << "no employee " << surname.toStdString();
}

} // namespace

TEST_F(HostOnDemoSchool, ATeachersSeniorityOpensTheEditorAndATabRebuildFollowsAWrite)
{
    // A fatal failure inside startHost would end only that call; the wrapper ends the test as
    // well, before the window pointer is used.
    ASSERT_NO_FATAL_FAILURE(startHost());
    focusEmployee(*w, QStringLiteral("Тихонов"));

    // Looked at only: closed with Cancel, the tab's rows stay.
    int row = hosttest::focusParam(*w, QStringLiteral("Стаж"));
    ASSERT_GE(row, 0);
    // The item's address marks this build of the table: the same pointer later means the rows
    // stayed, another one means they were built anew. It is only compared, not dereferenced.
    const QTableWidgetItem* before = w->grObjectParams->item(row, 1);
    // Filled by the handler while the editor is up and checked after it has closed.
    QString editorClass, caption;
    QStringList types, periods;
    // The handler has to be registered before the key press, because the press opens the modal
    // editor and comes back only once the handler has closed it.
    onNextModal([&](QWidget* modal) {
        editorClass = QString::fromLatin1(modal->metaObject()->className());
        auto* form = dynamic_cast<velmor::TEmployeeSeniorityForm*>(modal);
        ASSERT_NE(form, nullptr);
        caption = form->windowTitle();
        // The model has two levels: top rows are the seniority types, their child rows the
        // periods, with the start in column 0 and the end in column 1. The periods of all types go
        // into one list, in the order of the types.
        for (int t = 0; t < form->Model->rowCount(); ++t) {
            types << form->Model->index(t, 0).data().toString();
            const QModelIndex type = form->Model->index(t, 0);
            for (int p = 0; p < form->Model->rowCount(type); ++p)
                periods << form->Model->index(p, 0, type).data().toString() + u'-'
                               + form->Model->index(p, 1, type).data().toString();
        }
        // The types' names, the dates and the lengths show whole.
        browsertest::expectColumnsShowTheirTexts(*form->grSeniority, *form->grSeniority->header());
        form->btnClose->click();
    });
    pressEnter(w->grObjectParams);
    EXPECT_EQ(editorClass, QStringLiteral("velmor::TEmployeeSeniorityForm"));
    EXPECT_TRUE(caption.startsWith(QStringLiteral("Редактирование стажа - Тихонов Олег"))) << caption.toStdString();
    // QStringList::value gives an empty string for an empty list, so a model without types fails
    // this check instead of stopping on a bad index.
    EXPECT_EQ(types.value(0), QStringLiteral("Общий стаж"));
    EXPECT_TRUE(types.contains(QStringLiteral("Стаж работы в должности")));
    // A period without an end leaves nothing after the dash, hence the two texts ending in
    // "2015-".
    EXPECT_EQ(periods, (QStringList{QStringLiteral("01.09.2008-30.06.2013"), QStringLiteral("01.09.2015-"),
                                    QStringLiteral("01.09.2015-")}));
    EXPECT_EQ(w->grObjectParams->item(row, 1), before);

    // A period added: the editor closes with OK and the tab is built again.
    row = hosttest::focusParam(*w, QStringLiteral("Стаж"));
    before = w->grObjectParams->item(row, 1);
    onNextModal([&](QWidget* modal) {
        auto* form = dynamic_cast<velmor::TEmployeeSeniorityForm*>(modal);
        ASSERT_NE(form, nullptr);
        // This stands in for running the period dialog: it fills the fields, calls the OK handler
        // directly and hands back the result, so no second modal window has to be driven. It must
        // be set before btnAdd is clicked.
        form->RunPeriodDialog = [](velmor::TEmployeeSeniorityAddForm& d) {
            d.edSeniorityFrom->setText(QStringLiteral("01.09.2013"));
            d.edSeniorityTo->setText(QStringLiteral("31.08.2015"));
            d.btnOkClick();
            return d.result();
        };
        // Row 0 is the first type, the one whose periods are counted after the add.
        form->FocusRow(0);
        form->btnAdd->click();
        // The new period runs from 01.09.2013 to 31.08.2015, between the one ended on 30.06.2013
        // and the one begun on 01.09.2015: two periods before, three now.
        EXPECT_EQ(form->Model->rowCount(form->Model->index(0, 0)), 3);
        form->btnClose->click();
    });
    pressEnter(w->grObjectParams);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The row is looked up again, because an index taken before the rebuild need not fit the new
    // table.
    row = hosttest::focusParam(*w, QStringLiteral("Стаж"));
    EXPECT_NE(w->grObjectParams->item(row, 1), before);
}

// "Педагогический стаж" shows its days as a length of service (DO_FUNC 3,
// which names no client function): it opened an error box about an
// unregistered function; it opens the teacher's seniority editor.
TEST_F(HostOnDemoSchool, ATeachersPedagogicalSeniorityOpensTheSeniorityEditor)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    focusEmployee(*w, QStringLiteral("Тихонов"));
    const int row = hosttest::focusParam(*w, QStringLiteral("Педагогический стаж"));
    ASSERT_GE(row, 0);
    QString editorClass, caption;
    // Any other window is closed too, so an unexpected box ends in a failed class check below and
    // not in a modal loop that never returns.
    onNextModal([&](QWidget* modal) {
        editorClass = QString::fromLatin1(modal->metaObject()->className());
        caption = modal->windowTitle();
        if (auto* form = dynamic_cast<velmor::TEmployeeSeniorityForm*>(modal))
            form->btnClose->click();
        else
            modal->close();
    });
    // visualRect answers in viewport coordinates, so the events go to the viewport and the global
    // position is mapped from it, not from the table.
    const QModelIndex value = w->grObjectParams->model()->index(row, 1);
    const QPoint at = w->grObjectParams->visualRect(value).center();
    QWidget* viewport = w->grObjectParams->viewport();
    // A double click reaches a widget as press, release, double click, release; the whole sequence
    // is sent so that the table sees what a real mouse would give it.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                    QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        // The fourth argument is the button that caused the event, the fifth the buttons still
        // held: on a release the left button is already up, so none is held.
        QMouseEvent event(type, QPointF(at), QPointF(viewport->mapToGlobal(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }
    EXPECT_EQ(editorClass, QStringLiteral("velmor::TEmployeeSeniorityForm")) << caption.toStdString();
    EXPECT_TRUE(caption.startsWith(QStringLiteral("Редактирование стажа - Тихонов Олег"))) << caption.toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(HostOnDemoSchool, TheTemplatesCopyButtonsOpenTheirDialogsAndShowTheCopy)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    hosttest::focusObject(*w, {kSchool, kTimetable}, {});

    // One round per copy button: the bar's text, the dialog class expected, and the TYPE_ID and
    // caption the new node must have.
    struct Case
    {
        QString button;
        QString dialogClass;
        int type;
        QString description;
    };
    // The week after the demo's own.
    const QString nextWeek = hosttest::DemoWeekStart().addDays(7).toString(QStringLiteral("dd.MM.yyyy"));
    const QList<Case> cases = {
        {QStringLiteral("Копировать шаблон"), QStringLiteral("velmor::TScheduleCopyForm"), 59,
         QStringLiteral("Копия основного расписания")},
        {QStringLiteral("Недельное расписание"), QStringLiteral("velmor::TSchedulerWeekCopingForm"), 63,
         QStringLiteral("Неделя с ") + nextWeek},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button.toStdString());
        // Each round starts from the template again, since the round before leaves its copy
        // focused; the button is then looked up anew on the bar.
        hosttest::focusObject(*w, {kSchool, kTimetable}, {});
        QToolButton* button = hosttest::barButton(*w, c.button);
        ASSERT_NE(button, nullptr);
        QString dialogClass;
        int templates = 0;
        QVariant copyId;
        onNextModal([&](QWidget* modal) {
            dialogClass = QString::fromLatin1(modal->metaObject()->className());
            // Both dialogs share this base, so one handler drives them; only the week dialog has a
            // first day to type, which the cast further down picks out.
            auto* form = dynamic_cast<velmor::TScheduleCopyDialog*>(modal);
            ASSERT_NE(form, nullptr);
            // Not in the screen's corner: over the browser.
            hosttest::expectPlacedAndSized(*form);
            // The popup is opened only to count the templates it lists; the choice itself is made
            // by id and text through Choose.
            form->cbScheduler->DropDown();
            templates = form->cbScheduler->ListPopup()->VisibleRowCount();
            form->cbScheduler->Choose(qlonglong(kTimetable), QStringLiteral("Основное расписание"));
            if (auto* week = dynamic_cast<velmor::TSchedulerWeekCopingForm*>(form))
                week->edWeekFromDate->setText(nextWeek);
            form->edDescription->setText(c.description);
            // The validation timer's handler is called directly, so the OK button's state is
            // current without waiting for a tick.
            form->ValidationTimerTimer();
            ASSERT_TRUE(form->btnOK->isEnabled());
            form->btnOK->click();
            // The id is read here, while the handler still has the dialog; it stays null if an
            // assertion above left the handler early, and the test then stops at the null check.
            copyId = form->GetCopyID();
        });
        button->click();
        EXPECT_EQ(dialogClass, c.dialogClass);
        EXPECT_EQ(templates, 2);
        ASSERT_FALSE(copyId.isNull());
        const velmor::TObjectTreeNode* focused = w->FocusedNode();
        ASSERT_NE(focused, nullptr);
        ASSERT_NE(focused->Record, nullptr);
        EXPECT_EQ(focused->Record->GetValue(QStringLiteral("OBJ_ID")).toLongLong(), copyId.toLongLong());
        EXPECT_EQ(focused->Record->GetValue(QStringLiteral("TYPE_ID")).toInt(), c.type);
        EXPECT_EQ(focused->Record->GetValue(QStringLiteral("CAPTION")).toString(), c.description);
        // A week keeps the first day typed as its "Начало недели".
        if (c.type == 63) {
            // The date is read from the database and not from the window, and formatted like the
            // typed text so that the two compare as strings. Rows marked deleted are left out.
            fb::Transaction tr(velmor::VelmorDMConnector->dbBase);
            fb::TransactionGuard guard(tr);
            EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT VAL FROM VALD WHERE PARAM_ID = 3114 AND OBJ_ID = ? "
                                                   "AND IS_DEL = 0"),
                                    fb::Params::positional({fb::Value(copyId.toLongLong())}))
                          .toDate()
                          .toString(QStringLiteral("dd.MM.yyyy")),
                      nextWeek);
        }
    }
}
