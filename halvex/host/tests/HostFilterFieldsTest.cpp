// The filter editor and the field-set window as the object window's data
// module keeps them, made by the production factory, on a copy of the demo
// school.

#include "HostOnDemoSchool.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/exchange/editors/PopupEdit.h"
#include "halvex/host/HostProgram.h"
#include "halvex/lists/filters/FilterFieldsFormUnit.h"
#include "halvex/lists/filters/FilterFormUnit.h"
#include "halvex/lists/filters/SelectParamPopupFormUnit.h"
#include "halvex/lists/windows/ObjectFilterFormUnit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using hosttest::HostOnDemoSchool;

// Ticks two fields in the window, applies them and reads the set back through the data module,
// which shows that the window and the module share one stored set. Asking the module for the
// window twice must give the same object.
TEST_F(HostOnDemoSchool, TheObjectWindowsModuleKeepsTheRealFieldSetWindowAndItsAppliedSet)
{
    velmor::SetGeometryFileName(dir.filePath(QStringLiteral("tesseran.ini")));
    ASSERT_NO_FATAL_FAILURE(startHost());
    velmor::TChildDM& dm = *w->Module();

    QObject* window = dm.GetFilterFieldsForm();
    auto* form = dynamic_cast<velmor::TFilterFieldsForm*>(window);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(dm.GetFilterFieldsForm(), window);

    // The pupil's parameters under their tab groups.
    form->SetTypeID(10);
    velmor::CheckTreeModel& fields = form->Fields();
    // FindKey gives a row number, negative when the key is absent. The number is turned into a
    // model index to ask for the parent, and the parent back into a row, whose caption is the
    // tab's.
    const int surname = fields.FindKey(QStringLiteral("55"));
    ASSERT_GE(surname, 0);
    const int tab = fields.RowOf(fields.parent(fields.IndexOfRow(surname)));
    ASSERT_GE(tab, 0);
    EXPECT_EQ(fields.Rows().GetItem(tab)->GetValue(QStringLiteral("PARAM_CAPTION")).toString(),
              QStringLiteral("Основные сведения"));

    // Clearing first makes the outcome exact: whatever was ticked when the window opened, just 55
    // and 89 remain for the comparison at the end.
    form->actClearSelection->trigger();
    fields.SetChecked(surname, true);
    fields.SetChecked(fields.FindKey(QStringLiteral("89")), true);
    form->btnApplyClick();
    EXPECT_EQ(form->result(), velmor::TFilterFieldsForm::mrOk);

    velmor::TAssociativeArray header;
    // The set's header is fetched first and completed with TYPE_ID, then passed on as the key for
    // reading its fields.
    dm.GetFilterFieldsSet(10, header);
    header.SetValue(QStringLiteral("TYPE_ID"), 10);
    velmor::TAssociativeArrayList stored;
    dm.GetFilterFields(header, stored);
    QList<qlonglong> ids;
    for (int i = 0; i < stored.GetCount(); ++i)
        ids.append(stored.GetItem(i)->GetValue(QStringLiteral("PARAM_ID")).toLongLong());
    EXPECT_EQ(ids, (QList<qlonglong>{55, 89}));
}

// The triggered action leads to modal windows, so a repeating timer drives them: it fills in the
// editor, presses OK, and later closes the list that the filter run brings up. The checks follow
// after that, on what the timer collected and on the filter the module stored.
TEST_F(HostOnDemoSchool, SearchByObjectOpensTheRealFilterEditorWhoseOkStoresTheCurrentFilter)
{
    velmor::SetGeometryFileName(dir.filePath(QStringLiteral("tesseran.ini")));
    ASSERT_NO_FATAL_FAILURE(startHost());
    velmor::TChildDM& dm = *w->Module();

    QString memo, editorClass;
    QStringList pupilParams;
    bool listShown = false;
    // Timer events are still delivered while a modal window runs its own event loop, which is what
    // lets this step reach the editor. It captures locals by reference, so it stops itself and is
    // deleted later, once its own handler has returned.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        // The filtered list shows the run's result: hidden again at once.
        if (auto* list = dynamic_cast<velmor::TObjectFilterForm*>(QApplication::activeModalWidget());
            list && list->isVisible() && list->isEnabled()) {
            listShown = true;
            timer->stop();
            timer->deleteLater();
            list->btnClose->click();
            return;
        }
        auto* editor = dynamic_cast<velmor::TFilterForm*>(QApplication::activeModalWidget());
        // The class name doubles as a mark that the editor has been handled. Later ticks may still
        // find it open, and without this test they would add a second condition.
        if (!editor || !editor->isVisible() || !editorClass.isEmpty())
            return;
        editorClass = QString::fromLatin1(editor->metaObject()->className());
        memo = editor->FilterFromMemo->toPlainText();
        const int pupil = editor->ObjectTypes().IndexOfValue(QStringLiteral("TYPE_ID"), 10);
        if (pupil < 0) {
            timer->stop();
            timer->deleteLater();
            editor->btnCancel->click();
            return;
        }
        // The handler is also called directly, so the type is taken up even if the index was
        // already the pupil's and the box sends no change signal.
        editor->cbFilterObject->setCurrentIndex(pupil);
        editor->cbFilterObjectChanged(pupil);
        editor->btnAdd->click();
        velmor::TFilterConditionRow* row = editor->Rows().at(0);
        row->edParam->DropDown();
        velmor::TSelectParamPopupForm* picker = editor->Picker();
        for (int i = 0; i < picker->Rows().GetCount(); ++i)
            pupilParams.append(
                picker->Rows().GetItem(i)->GetValue(QStringLiteral("OBJ_ID")).toString());
        // Key 56 chosen here is the PARAM_ID expected in the single stored condition at the end,
        // which ties the picker's row to what OK saves.
        picker->ChooseNode(picker->FindRow(QStringLiteral("56")));
        editor->btnOk->click();
    });
    timer->start();

    // OK runs the filter; the list shows when its result is laid out.
    w->actNewFind->trigger();
    // Waits on the flag while events keep running, for up to 30 seconds, and ends as soon as the
    // list has been seen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return listShown; }, 30000));
    EXPECT_EQ(editorClass, QStringLiteral("velmor::TFilterForm"));
    EXPECT_TRUE(memo.contains(dm.RootCaption)) << memo.toStdString();
    EXPECT_TRUE(pupilParams.contains(QStringLiteral("55")));
    EXPECT_TRUE(pupilParams.contains(QStringLiteral("T3")));

    velmor::TAssociativeArray header;
    velmor::TAssociativeArrayList conditions;
    dm.GetFilter(header, conditions);
    EXPECT_EQ(header.GetValue(QStringLiteral("TYPE_ID")).toInt(), 10);
    EXPECT_EQ(header.GetValue(QStringLiteral("IS_LAST")).toInt(), 1);
    ASSERT_EQ(conditions.GetCount(), 1);
    EXPECT_EQ(conditions.GetItem(0)->GetValue(QStringLiteral("PARAM_ID")).toLongLong(), 56);
}
