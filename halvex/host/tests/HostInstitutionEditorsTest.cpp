// The institution editors as a user reaches them from the browser on a copy
// of the demo school: the school's short name picked from the district's
// institutions, its subtypes ticked for the kind the school has.

#include "HostOnDemoSchool.h"
#include "HostWindowSteps.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/exchange/editors/EditOUListFormUnit.h"
#include "halvex/exchange/editors/OUListPopupFormUnit.h"
#include "halvex/exchange/editors/OUSubtypeEditorFormUnit.h"
#include "halvex/exchange/editors/OUSubtypePopupFormUnit.h"
#include "halvex/exchange/editors/PopupEdit.h"
#include "halvex/host/HostProgram.h"
#include "testsupport/ModalDriver.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTreeView>

using namespace testsupport::school;
using hosttest::focusObject;
using hosttest::focusParam;
using hosttest::HostOnDemoSchool;
using hosttest::pressEnter;

// Each test focuses the school, moves to one of its parameters and presses Enter in the parameter
// grid, which opens the editor for that parameter as a modal window. The handler registered
// beforehand makes the choice in the editor's popup and confirms it. Once the key press returns
// the editor is closed, and the grid's value column shows what was stored.
TEST_F(HostOnDemoSchool, TheSchoolsShortNameIsPickedFromTheDistrictsInstitutions)
{
    ASSERT_NO_FATAL_FAILURE(startHost());

    focusObject(*w, {kSchool}, {});
    // The helper gives the row of the parameter, so a negative result means that the school does
    // not show it.
    ASSERT_GE(focusParam(*w, QStringLiteral("Краткое наименование")), 0);
    QString editor;
    QStringList listed, numbers;
    bool found = false;
    onNextModal([&](QWidget* modal) {
        // Noted before the cast, so that if another editor opens, the check after the key press
        // names it.
        editor = QString::fromLatin1(modal->metaObject()->className());
        auto* form = dynamic_cast<velmor::TEditOUListForm*>(modal);
        ASSERT_NE(form, nullptr);
        // The school's own name is one of them.
        found = !form->Popup()->IsChanged();
        // The popup's unchanged state was read first, before opening it or choosing anything could
        // alter it.
        form->edListVal->DropDown();
        const QAbstractItemModel* m = form->Popup()->trListVal->model();
        for (int i = 0; i < m->rowCount(); ++i) {
            numbers.append(m->index(i, velmor::TOUListPopupForm::colSchoolNo).data().toString());
            listed.append(m->index(i, velmor::TOUListPopupForm::colShortName).data().toString());
        }
        form->Popup()->ChooseNode(form->Popup()->NodeOfShortName(QStringLiteral("МБОУ СОШ № 7")));
        // The timer's handler is called by hand so that the form takes up the popup's choice
        // before OK is clicked.
        form->EventTimerTimer();
        form->btnOk->click();
    });
    pressEnter(w->grObjectParams);
    EXPECT_EQ(editor, QStringLiteral("velmor::TEditOUListForm"));
    EXPECT_TRUE(found);
    // The institutions in the order of their numbers' values.
    EXPECT_EQ(numbers, (QStringList{QStringLiteral("3"), QStringLiteral("7"), QStringLiteral("12"),
                                    QStringLiteral("15"), QStringLiteral("40"), QStringLiteral("51")}));
    // Names and numbers were collected row by row, so the two lists match by position. Sorted as
    // text, the numbers would begin 12, 15, 3.
    EXPECT_EQ(listed,
              (QStringList{QStringLiteral("МБОУ гимназия № 3"), QStringLiteral("МБОУ СОШ № 7"),
                           QStringLiteral("МБОУ СОШ № 12"), QStringLiteral("МБОУ ООШ № 15"),
                           QStringLiteral("МБУ ДО ДДТ"), QStringLiteral("ЧОУ «Открытие»")}));
    // The row is looked up again instead of being kept from before the edit.
    const int row = focusParam(*w, QStringLiteral("Краткое наименование"));
    EXPECT_EQ(w->grObjectParams->item(row, 1)->text(), QStringLiteral("МБОУ СОШ № 7"));
}

TEST_F(HostOnDemoSchool, TheSchoolsSubtypesAreTickedForItsKind)
{
    ASSERT_NO_FATAL_FAILURE(startHost());

    focusObject(*w, {kSchool}, {});
    ASSERT_GE(focusParam(*w, QStringLiteral("Подвид учреждения")), 0);
    QString editor;
    int kind = 0;
    int rows = 0;
    onNextModal([&](QWidget* modal) {
        editor = QString::fromLatin1(modal->metaObject()->className());
        auto* form = dynamic_cast<velmor::TOUSubtypeEditorForm*>(modal);
        ASSERT_NE(form, nullptr);
        kind = form->Kind();
        form->EditValue->DropDown();
        velmor::TOUSubtypePopupForm& popup = *form->Popup();
        rows = popup.RowCount();
        // Rows count from 0, so these are the first and the third of the eight. Enter ticks the
        // current row, which is why each is made current first.
        for (const int r : {0, 2}) {
            popup.grListVals->setCurrentIndex(popup.grListVals->model()->index(r, 1));
            pressEnter(popup.grListVals);
        }
        // The order matters: the popup accepts the ticks, the timer's handler passes them to the
        // form, and OK confirms the form.
        popup.btnAccept->click();
        form->EventTimerTimer();
        form->btnOk->click();
    });
    pressEnter(w->grObjectParams);
    EXPECT_EQ(editor, QStringLiteral("velmor::TOUSubtypeEditorForm"));
    EXPECT_EQ(kind, 650);
    EXPECT_EQ(rows, 8);
    const int row = focusParam(*w, QStringLiteral("Подвид учреждения"));
    // Both captions are joined with a comma in the order of their rows.
    EXPECT_EQ(w->grObjectParams->item(row, 1)->text(),
              QStringLiteral("для глухих детей, для слепых детей"));

    // The kind itself now opens the list editor.
    ASSERT_GE(focusParam(*w, QStringLiteral("Вид учреждения")), 0);
    // Only the class of the window is wanted, so it is closed without a choice. The variable is
    // reused and now holds this editor's name.
    onNextModal([&](QWidget* modal) {
        editor = QString::fromLatin1(modal->metaObject()->className());
        modal->close();
    });
    pressEnter(w->grObjectParams);
    EXPECT_EQ(editor, QStringLiteral("velmor::TEditListForm"));
}
