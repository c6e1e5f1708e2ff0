// The reference-list editor and the link picker as a user reaches them from
// the browser on a copy of the demo school: a pupil's "Пол" through the cell
// menu's "Редактировать список", a class's employees through "Добавить" ->
// "Сотрудник".

#include "platform/os/AccessKeys.h"
#include "HostOnDemoSchool.h"
#include "HostWindowSteps.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/objectwindow/ObjectTreeModel.h"
#include "halvex/exchange/pickers/ListEditorFormUnit.h"
#include "halvex/exchange/pickers/RecordTableModel.h"
#include "halvex/exchange/pickers/SelectObjectFormUnit.h"
#include "halvex/host/HostProgram.h"
#include "testsupport/ModalDriver.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

using namespace testsupport::school;
using hosttest::HostOnDemoSchool;
using hosttest::childOf;
using hosttest::focusObject;
using hosttest::focusParam;

namespace {

// The list editor and the link picker are opened through the actions a user triggers, on a host
// started for each test. An object is focused first, because the actions work on what is focused;
// then the action is looked up by object name or by menu caption. A handler set before the trigger
// reads the modal form's records, presses its buttons and closes it. What it gathered is compared
// once trigger() has returned, and the picker's test also looks at the tree to see that the choice
// took effect.
QAction* actionNamed(QWidget& w, const QString& name)
{
    for (QAction* a : w.findChildren<QAction*>())
        if (a->objectName() == name)
            return a;
    return nullptr;
}

// Compares captions with their access key marks taken out, so "&Сотрудник" would match
// "Сотрудник". Looks only at the menu's own actions, not at those of submenus, and gives null when
// none fits.
QAction* item(QMenu* menu, const QString& caption)
{
    for (QAction* a : menu->actions())
        if (os::plainCaption(a->text()) == caption)
            return a;
    return nullptr;
}

} // namespace

TEST_F(HostOnDemoSchool, APupilsSexListOpensInTheListEditor)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    focusObject(*w, hosttest::DemoPath(kPupil1), QStringLiteral("Основные сведения"));
    // The row must be focused before the action runs, as it decides which reference list is
    // edited. A negative row means that the parameter was not found.
    ASSERT_GE(focusParam(*w, QStringLiteral("Пол")), 0);
    QAction* editList = actionNamed(*w, QStringLiteral("miEditList"));
    ASSERT_NE(editList, nullptr);

    QString editor;
    QStringList values;
    onNextModal([&](QWidget* modal) {
        editor = QString::fromLatin1(modal->metaObject()->className());
        auto* form = dynamic_cast<velmor::TListEditorForm*>(modal);
        ASSERT_NE(form, nullptr);
        // Reads the records behind the form instead of the cells on screen; their order counts in
        // the comparison below.
        for (int i = 0; i < form->Values().GetCount(); ++i)
            values << form->Values().GetItem(i)->GetValue(QStringLiteral("VAL")).toString();
        form->btnClose->click();
    });
    editList->trigger();
    EXPECT_EQ(editor, QStringLiteral("velmor::TListEditorForm"));
    EXPECT_EQ(values, (QStringList{QStringLiteral("Мужской"), QStringLiteral("Женский")}));
    // The editor's close button must have ended the modal state, leaving nothing open over the
    // browser.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(HostOnDemoSchool, AClassPicksAnEmployeeFromTheStaff)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    focusObject(*w, hosttest::DemoPath(kClass5B), {});
    // Taken from the "add" menu after the class is focused, so that the entry belongs to the
    // class.
    QAction* employee = item(w->miAdd, QStringLiteral("Сотрудник"));
    ASSERT_NE(employee, nullptr);

    QString picker;
    QStringList offered;
    qint64 picked = 0;
    onNextModal([&](QWidget* modal) {
        picker = QString::fromLatin1(modal->metaObject()->className());
        auto* form = dynamic_cast<velmor::TSelectObjectsForm*>(modal);
        ASSERT_NE(form, nullptr);
        for (int i = 0; i < form->Source().rowCount(); ++i)
            offered << form->Source().index(i, 0).data().toString();
        // Guards the next line, which reads record 0 and needs at least one.
        ASSERT_GT(form->Source().Count(), 0);
        // The id is noted before the move, so the same employee can be looked for in the
        // destination list and later in the tree.
        picked = form->Source().Record(0)->GetValue(QStringLiteral("OBJ_ID")).toLongLong();
        form->grSource->selectRow(0);
        form->btnMoveLeft->click();
        // The search by OBJ_ID returns a position, so 0 or more means that the employee arrived in
        // the destination list.
        EXPECT_GE(form->Dest().Records().IndexOfValue(QStringLiteral("OBJ_ID"), picked), 0);
        form->btnClose->click();
    });
    employee->trigger();
    EXPECT_EQ(picker, QStringLiteral("velmor::TSelectObjectsForm"));
    // The staff's employees.
    EXPECT_EQ(offered.filter(QStringLiteral("Белова")).size(), 1) << offered.join(u'|').toStdString();
    // Exactly one match each: an employee listed twice would fail just as a missing one would.
    EXPECT_EQ(offered.filter(QStringLiteral("Тихонов")).size(), 1);
    // Once the picker has closed, the employee must hang below the class in the tree, which shows
    // that the choice went beyond the form's own lists.
    EXPECT_NE(childOf(w->FocusedNode(), picked), nullptr);
}
