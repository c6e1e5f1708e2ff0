// The teaching load, the curriculum selector and the subgroup copy as a user
// reaches them from the browser on a copy of the demo school: the class's
// "Учебная нагрузка" opens its teaching load, the curricula folder's "Выбор
// учебного плана" and the division's "Копировать деление" open their
// dialogs, all from the production factory; a copy made there shows in the
// tree afterwards.

#include "DemoSchool.h"
#include "HostOnDemoSchool.h"
#include "HostWindowSteps.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/objectwindow/ObjectTreeModel.h"
#include "halvex/exchange/editors/ListPopupFormUnit.h"
#include "halvex/exchange/editors/PopupEdit.h"
#include "halvex/host/HostProgram.h"
#include "halvex/records/teachingload/CurriculumSelectorFormUnit.h"
#include "halvex/records/teachingload/GradeLoadingFormUnit.h"
#include "halvex/records/teachingload/SubgroupCopyFormUnit.h"
#include "testsupport/ModalDriver.h"
#include "testsupport/SchoolSeed.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabBar>
#include <QToolButton>
#include <QTreeView>

using namespace testsupport::school;
using hosttest::barButton;
using hosttest::childCaptioned;
using hosttest::childCaptions;
using hosttest::HostOnDemoSchool;

// Drives three dialogs from the object window's button bar, each test on its own started host. A
// test focuses an object, finds the button by its caption, arms a handler for the next modal
// window and then clicks. The handler works the dialog through its own widgets and finishes with
// the dialog's own button, while what it read goes to locals checked after the click. The two
// copying tests then look the tree up afresh to see that the new object appeared.
TEST_F(HostOnDemoSchool, TheClassesTeachingLoadShowsATabACurriculum)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    hosttest::focusObject(*w, hosttest::DemoPath(kClass5A), {});
    QToolButton* button = barButton(*w, QStringLiteral("Учебная нагрузка"));
    ASSERT_NE(button, nullptr);

    QString dialogClass, caption;
    QStringList tabs;
    int subjects = 0;
    // An ASSERT that fails in here leaves only the lambda, not the test, so the expectations after
    // the click are still evaluated and report the values that were not filled in.
    onNextModal([&](QWidget* modal) {
        dialogClass = QString::fromLatin1(modal->metaObject()->className());
        auto* form = dynamic_cast<velmor::TGradeLoadingForm*>(modal);
        ASSERT_NE(form, nullptr);
        caption = form->windowTitle();
        for (int i = 0; i < form->tbCurriculums->count(); ++i)
            tabs << form->tbCurriculums->tabText(i);
        // Reading the tab captions does not turn the tabs, so this counts the top-level rows of
        // the curriculum the form opened on, not a sum over both tabs.
        subjects = form->Model->rowCount();
        form->btnClose->click();
    });
    button->click();
    EXPECT_EQ(dialogClass, QStringLiteral("velmor::TGradeLoadingForm"));
    EXPECT_EQ(caption, QStringLiteral("Учебная нагрузка 5А"));
    // List equality checks the order of the tabs as well as their captions, and a third tab would
    // fail it.
    EXPECT_EQ(tabs, (QStringList{QStringLiteral("Базисный учебный план 2024"),
                                 QStringLiteral("Учебный план с углублённым английским")}));
    EXPECT_EQ(subjects, 5);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(HostOnDemoSchool, TheCurriculaFoldersSelectorCopiesAnOfferedCurriculumIntoIt)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    // The school is focused first because the folder is found by caption among the children of the
    // focused node; only then does focus move to the folder, whose button is wanted.
    hosttest::focusObject(*w, {kSchool}, {});
    velmor::TObjectTreeNode* folder = childCaptioned(*w, w->FocusedNode(), QStringLiteral("Учебные планы"));
    ASSERT_NE(folder, nullptr);
    w->FocusNode(folder);
    // Taken before the click, as the baseline for the count after copying.
    const int before = childCaptions(*w, folder).size();
    QToolButton* button = barButton(*w, QStringLiteral("Выбор учебного плана"));
    ASSERT_NE(button, nullptr);

    QString dialogClass;
    QStringList offered;
    onNextModal([&](QWidget* modal) {
        dialogClass = QString::fromLatin1(modal->metaObject()->className());
        auto* form = dynamic_cast<velmor::TCurriculumSelectorForm*>(modal);
        ASSERT_NE(form, nullptr);
        for (int r = 0; r < form->Model->rowCount(); ++r)
            offered << form->Model->index(r, 0).data().toString();
        // indexOf gives -1 when the curriculum is not offered; the assertion below stops the
        // handler before that could become an invalid model index and a copy without the intended
        // selection.
        const int row = int(offered.indexOf(QStringLiteral("Базисный учебный план 2024")));
        ASSERT_GE(row, 0);
        form->grCurriculums->setCurrentIndex(form->Model->index(row, 0));
        form->btnCopy->click();
    });
    button->click();
    EXPECT_EQ(dialogClass, QStringLiteral("velmor::TCurriculumSelectorForm"));
    EXPECT_TRUE(offered.contains(hosttest::DemoCurriculumName()));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Searched again from the tree's root instead of reusing the earlier pointer, so the check
    // does not depend on the old node surviving the copy.
    folder = childCaptioned(*w, hosttest::childOf(w->Tree().Root(), kSchool), QStringLiteral("Учебные планы"));
    ASSERT_NE(folder, nullptr);
    const QStringList after = childCaptions(*w, folder);
    // The count and the name work together: with two curricula before, exactly three must follow,
    // which a curriculum of that name already in the folder could not satisfy by itself.
    EXPECT_EQ(after.size(), before + 1);
    EXPECT_TRUE(after.contains(QStringLiteral("Базисный учебный план 2024")));
}

TEST_F(HostOnDemoSchool, TheDivisionsButtonCopiesItForAnotherSubject)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    hosttest::focusObject(*w, hosttest::DemoPath(k5AEnglishGroups), {});
    QToolButton* button = barButton(*w, QStringLiteral("Копировать деление"));
    ASSERT_NE(button, nullptr);

    QString dialogClass;
    int subjects = 0;
    onNextModal([&](QWidget* modal) {
        dialogClass = QString::fromLatin1(modal->metaObject()->className());
        auto* form = dynamic_cast<velmor::TSubgroupCopyForm*>(modal);
        ASSERT_NE(form, nullptr);
        // The list has to be dropped down before its popup is asked for; the cast gives null for a
        // missing or different popup, and the assertion stops there.
        form->cbSubject->DropDown();
        auto* popup = qobject_cast<velmor::TListPopupForm*>(form->cbSubject->Popup());
        ASSERT_NE(popup, nullptr);
        // Counted while the list is open and before a choice is made; more than one row shows that
        // the user really has subjects to choose from.
        subjects = popup->VisibleRowCount();
        popup->ChooseNode(popup->NodeOfKey(qlonglong(kInformatics)));
        // Confirms that the choice reached the field before OK is pressed, so a wrong copy cannot
        // be put down to a selection that never took effect.
        ASSERT_EQ(form->cbSubject->text(), QStringLiteral("Информатика"));
        form->btnOK->click();
    });
    button->click();
    EXPECT_EQ(dialogClass, QStringLiteral("velmor::TSubgroupCopyForm"));
    EXPECT_GT(subjects, 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The copy is looked for among the direct children of class 5А, not beneath the division that
    // was focused, and the class node is fetched only after the dialog has closed.
    velmor::TObjectTreeNode* grade = hosttest::nodeOf(*w, hosttest::DemoPath(kClass5A));
    ASSERT_NE(grade, nullptr);
    EXPECT_TRUE(childCaptions(*w, grade).contains(QStringLiteral("Информатика по группам")));
}
