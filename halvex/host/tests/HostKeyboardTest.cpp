// The keyboard in the browser on a copy of the demo school, with real key
// events sent to the window as a keyboard sends them: the tree's arrow keys
// after each kind of expansion, and the dialogs that open with their first
// field taking what is typed.

#include "DemoSchool.h"
#include "HostOnDemoSchool.h"
#include "AdmissionSteps.h"
#include "HostWindowSteps.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/objectwindow/ObjectTreeModel.h"
#include "halvex/host/ProductionDialogs.h"
#include "halvex/lists/users/UserAccountForm.h"
#include "halvex/lists/users/UserAdministrationListUnit.h"
#include "halvex/records/movement/PupilAcceptFormUnit.h"
#include "halvex/records/RecordListField.h"
#include "testsupport/ModalDriver.h"
#include "platform/os/FirstField.h"
#include "platform/os/AccessKeys.h"
#include "testsupport/SchoolSeed.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using namespace testsupport::school;
using hosttest::HostOnDemoSchool;

namespace {

// A key pressed and let go on the keyboard: it goes to the window's focus,
// wherever that is.
void press(QWidget& window, Qt::Key key)
{
    QTest::keyClick(window.windowHandle(), key);
}

} // namespace

// After Right, Enter or a click on a node's arrow has read a branch, Up,
// Down and Left go on moving through the tree.
TEST_F(HostOnDemoSchool, TheTreesArrowKeysGoOnAfterEveryKindOfExpansion)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    QWidget& main = *w->window();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    QTreeView& tree = *w->trObjectList;
    velmor::ObjectTreeModel& model = w->Tree();
    velmor::TObjectTreeNode* school = hosttest::childOf(model.Root(), kSchool);
    ASSERT_NE(school, nullptr);
    w->FocusNode(school);
    tree.setFocus();
    if (school->Expanded)
        press(main, Qt::Key_Left);
    ASSERT_FALSE(school->Expanded);

    // Down and Up move the tree's focus one shown row and back, Left from a
    // child goes to its parent.
    const auto movesOn = [&](const char* after) {
        SCOPED_TRACE(after);
        const QModelIndex here = tree.currentIndex();
        const QModelIndex below = tree.indexBelow(here);
        ASSERT_TRUE(below.isValid());
        press(main, Qt::Key_Down);
        EXPECT_EQ(tree.currentIndex(), below);
        EXPECT_EQ(w->FocusedNode(), model.NodeOf(below));
        press(main, Qt::Key_Up);
        EXPECT_EQ(tree.currentIndex(), here);
        press(main, Qt::Key_Down);
        if (below.parent() == here) {
            press(main, Qt::Key_Left);
            EXPECT_EQ(w->FocusedNode(), model.NodeOf(here));
        }
    };

    press(main, Qt::Key_Right);
    ASSERT_TRUE(school->Expanded);
    ASSERT_GT(school->ChildCount(), 1);
    movesOn("Right");

    velmor::TObjectTreeNode* staff = hosttest::childOf(school, kStaff);
    ASSERT_NE(staff, nullptr);
    w->FocusNode(staff);
    ASSERT_FALSE(staff->Expanded);
    press(main, Qt::Key_Return);
    ASSERT_TRUE(staff->Expanded);
    movesOn("Enter");

    // The arrow of the stage, left of its text, while the staff keeps the focus.
    velmor::TObjectTreeNode* stage = hosttest::childOf(school, kStage);
    ASSERT_NE(stage, nullptr);
    ASSERT_FALSE(stage->Expanded);
    w->FocusNode(staff);
    const QRect text = tree.visualRect(model.IndexOf(stage));
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(text.left() - tree.indentation() / 2, text.center().y()));
    ASSERT_TRUE(stage->Expanded);
    ASSERT_EQ(w->FocusedNode(), staff);
    movesOn("a click on the arrow");
}

// A class report from the keyboard alone: Down through its group to 5А,
// F10 or Alt alone opens the object window's own bar (the main window's
// stays shut), Alt+О its "Отчеты", Down and Enter open "Список класса",
// whose parameters' dialog asks first.
TEST_F(HostOnDemoSchool, AClassReportOpensFromTheKeyboardAlone)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    QWidget& main = *w->window();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    // The class group of 5А, opened by Right.
    hosttest::focusObject(*w, hosttest::DemoPath(kClass5A).mid(0, 3), {});
    w->trObjectList->setFocus();
    press(main, Qt::Key_Right);
    for (int i = 0; i < 40 && w->Module()->FocusedObjID.toLongLong() != kClass5A; ++i)
        press(main, Qt::Key_Down);
    ASSERT_EQ(w->Module()->FocusedObjID.toLongLong(), kClass5A);

    // Every title of both bars has its letter, none twice.
    QString letters;
    for (const QMenuBar* bar : {w->ChildBarManager, static_cast<QMainWindow&>(main).menuBar()})
        for (const QAction* a : bar->actions())
            if (a->isVisible() && !a->isSeparator()) {
                const QChar letter = os::accessLetter(a->text());
                EXPECT_FALSE(letter.isNull()) << a->text().toStdString();
                EXPECT_FALSE(letters.contains(letter)) << a->text().toStdString();
                letters += letter;
            }

    const auto popupItem = [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu && menu->activeAction() ? os::plainCaption(menu->activeAction()->text()) : QString();
    };
    QMenuBar* mainBar = static_cast<QMainWindow&>(main).menuBar();
    for (const Qt::Key key : {Qt::Key_F10, Qt::Key_Alt}) {
        SCOPED_TRACE(key == Qt::Key_Alt ? "Alt" : "F10");
        press(main, key);
        ASSERT_NE(w->ChildBarManager->activeAction(), nullptr) << "the key opens the object window's bar";
        EXPECT_EQ(mainBar->activeAction(), nullptr);
        press(main, Qt::Key_Escape);
        press(main, Qt::Key_Escape);
        ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
    }

    QTest::sendKeyEvent(QTest::Click, main.windowHandle(), Qt::Key(u'О'), QStringLiteral("о"), Qt::AltModifier);
    ASSERT_EQ(w->ChildBarManager->activeAction(), w->miReports->menuAction());
    for (int i = 0; i < 30 && popupItem() != QStringLiteral("Список класса"); ++i)
        press(main, Qt::Key_Down);
    ASSERT_EQ(popupItem(), QStringLiteral("Список класса"));

    testsupport::ScriptedPrompts prompts;
    QString title;
    onNextModal([&](QWidget* modal) {
        title = modal->windowTitle();
        QTest::keyClick(modal->windowHandle(), Qt::Key_Escape);
    });
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Генерация отчета отменена пользователем"));
    press(main, Qt::Key_Return);
    EXPECT_EQ(title, QStringLiteral("Построить отчет: Список класса"));
    EXPECT_EQ(prompts.shown().size(), 1);
}

// An admission made from the keyboard leaves the focus on the newcomer in
// the tree: the button that opened it went with the class, and Down goes
// on from the new pupil at once.
TEST_F(HostOnDemoSchool, AnAdmissionLeavesTheTreesFocusOnTheNewcomer)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    QWidget& main = *w->window();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    velmor::TObjectTreeNode* grade7 =
        hosttest::demoNode(*w, QStringLiteral("7А"));
    ASSERT_NE(grade7, nullptr);
    w->FocusNode(grade7);
    QToolButton* accept = hosttest::barButton(*w, QStringLiteral("Принять ученика"));
    ASSERT_NE(accept, nullptr);
    w->trObjectList->setFocus();
    for (int i = 0; i < 30 && QApplication::focusWidget() != accept; ++i)
        press(main, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), accept);
    int admitted = -1;
    onNextModal([&](QWidget* modal) { admitted = hosttest::admitPetrov(modal, hosttest::DemoSchoolYear().addMonths(1)); });
    press(main, Qt::Key_Space);
    ASSERT_EQ(admitted, velmor::TPupilAcceptForm::mrOk);
    // The window comes back to the front as the window manager brings it.
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    EXPECT_EQ(QApplication::focusWidget(), w->trObjectList);
    EXPECT_TRUE(hosttest::focusedCaption(*w).startsWith(QStringLiteral("Петров"))) << hosttest::focusedCaption(*w).toStdString();
    const QModelIndex here = w->trObjectList->currentIndex();
    press(main, Qt::Key_Up);
    EXPECT_NE(w->trObjectList->currentIndex(), here);
}

// "Внештатные пользователи" → "Добавить": the new account's login takes
// the first letters typed.
TEST_F(HostOnDemoSchool, ANewAccountOpensWithItsLoginTakingTheKeys)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    hosttest::focusObject(*w, {kSchool}, {});
    QToolButton* nonStaff = hosttest::barButton(*w, QStringLiteral("Внештатные пользователи"));
    ASSERT_NE(nonStaff, nullptr) << hosttest::barCaptions(*w);
    QString typed;
    bool overTheList = false;
    onNextModal([&](QWidget* modal) {
        auto* list = dynamic_cast<velmor::TUserAdministrationListForm*>(modal);
        ASSERT_NE(list, nullptr);
        onNextModal([&, list](QWidget* dialog) {
            auto* account = dynamic_cast<velmor::TUserAccountForm*>(dialog);
            ASSERT_NE(account, nullptr);
            overTheList = account->parentWidget() == list;
            for (const char key : {'n', 'e', 'w'})
                QTest::keyClick(account->windowHandle(), key);
            typed = account->edLogin->text();
            account->btnCancel->click();
        });
        list->btnAdd->click();
        list->btnClose->click();
    });
    nonStaff->click();
    EXPECT_EQ(typed, QStringLiteral("new"));
    EXPECT_TRUE(overTheList) << "the account belongs to the list it was added from";
}

// "Приём в 5А" opens with the pupil's surname taking the keys.
TEST_F(HostOnDemoSchool, TheAdmissionOpensOnTheSurname)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    hosttest::focusObject(*w, hosttest::DemoPath(kClass5A), {});
    QToolButton* accept = hosttest::barButton(*w, QStringLiteral("Принять ученика"));
    ASSERT_NE(accept, nullptr) << hosttest::barCaptions(*w);
    QString title, focused;
    bool onTheSurname = false;
    onNextModal([&](QWidget* modal) {
        auto* form = dynamic_cast<velmor::TPupilAcceptForm*>(modal);
        ASSERT_NE(form, nullptr);
        title = form->windowTitle();
        QWidget* focus = QApplication::focusWidget();
        focused = focus ? focus->objectName() : QStringLiteral("nothing");
        onTheSurname = focus && focus == form->edLastName;
        form->btnCancel->click();
    });
    accept->click();
    EXPECT_EQ(title, QStringLiteral("Приём в 5А"));
    EXPECT_TRUE(onTheSurname) << focused.toStdString();
}

// The list settings, the search settings and the subgroup copy open on their
// first field (the kind of object, the first choice), not on a description,
// the tabs or "Отмена".
TEST_F(HostOnDemoSchool, TheSettingsDialogsOpenOnTheirFirstField)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    halvexhost::ProductionDialogs dialogs;
    velmor::TChildDM& dm = *w->Module();
    const struct
    {
        QList<qint64> place;
        std::function<std::unique_ptr<QObject>()> create;
        const char* first; // the field's name; none: any read-only choice
    } cases[] = {
        {{kSchool}, [&] { return dialogs.CreateFilterForm(dm, QVariant(), QString()); }, "cbFilterObject"},
        {{kSchool}, [&] { return dialogs.CreateSearchFieldsForm(dm); }, "cbSearchObjectType"},
        {hosttest::DemoPath(kClass5A),
         [&] { return dialogs.CreateModalDialog(velmor::TModalDialog::SubgroupCopy, nullptr, &dm); },
         nullptr},
    };
    for (const auto& c : cases) {
        hosttest::focusObject(*w, c.place, {});
        testsupport::ScriptedPrompts prompts;
        const std::unique_ptr<QObject> object = c.create();
        auto* window = qobject_cast<QWidget*>(object.get());
        ASSERT_NE(window, nullptr);
        SCOPED_TRACE(window->windowTitle().toStdString());
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // An editable list's line is its box's.
        if (auto* box = qobject_cast<QComboBox*>(focus->parentWidget()))
            focus = box;
        if (c.first)
            EXPECT_EQ(focus->objectName().toStdString(), c.first);
        else
            EXPECT_TRUE(qobject_cast<QLineEdit*>(focus)) << focus->metaObject()->className();
        EXPECT_EQ(focus, os::firstField(*window));
        window->hide();
    }
}
