/*
 * Drives an object browser window by focus changes, expansions and keys, and checks that the tree,
 * the view and the data module stay in step. Each test opens its window through the host on a
 * fresh fixture. The fixture's log of OBJECTS_LIST calls tells a new read of a branch from a reuse
 * of loaded nodes, and the OnFocusStep hook records the order in which a focus change rebuilds the
 * window.
 */
#include "WindowTestSupport.h"

#include "ChildDMUnit.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTableWidget>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace velmor;
using namespace testsupport::school;
using browsertest::WindowOnFixture;

namespace {

const QString kObjId = QStringLiteral("OBJ_ID");

// sendEvent delivers before it returns, so the effect can be checked on the next line.
void press(QWidget* w, int key)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &down);
}

// Each comparison adds 1 when the call's ROOT_ID is the given root and 0 otherwise.
int listCalls(const testsupport::SchoolFixture& school, qint64 root)
{
    int n = 0;
    for (const auto& call : school.calls(QStringLiteral("OBJECTS_LIST")))
        n += call.arg("ROOT_ID").toInt64() == root;
    return n;
}

struct ChildWindowTest : ::testing::Test
{
    WindowOnFixture f;
};

} // namespace

TEST_F(ChildWindowTest, OpensThroughTheHostOnTheTopLevel)
{
    // listed runs OBJECTS_LIST itself and is logged, so it must come before clearCalls; otherwise
    // the single read expected below would count as two.
    const QList<qint64> topLevel = f.listed(kSchool);
    f.school.clearCalls();
    TMDIChildForm* w = f.open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(f.main().ChildWindows.contains(w));
    ASSERT_EQ(f.main().MdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(f.main().MdiArea()->subWindowList()[0]->widget(), w);
    EXPECT_EQ(w->windowTitle(), "Школа");
    EXPECT_EQ(w->Module()->OwnerForm, w);

    const TObjectTreeNode* root = w->Tree().Root();
    EXPECT_EQ(f.childIds(root), topLevel);
    EXPECT_EQ(listCalls(f.school, kSchool), 1);
    // The first node has the focus and the module knows it.
    ASSERT_EQ(w->FocusedNode(), root->Child(0));
    EXPECT_EQ(w->Module()->FocusedObjID.toLongLong(), f.objIdOf(root->Child(0)));
    // The view keeps a current index of its own, which must match the focused node.
    EXPECT_EQ(w->trObjectList->currentIndex(), w->Tree().IndexOf(root->Child(0)));
    // Mode 0: no weight column, no "< Назад".
    EXPECT_TRUE(w->trObjectList->isColumnHidden(1));
    EXPECT_FALSE(w->BottomLayoutControl->isVisibleTo(w));

    // Closing through the sub-window frees the window and unregisters it.
    QPointer<QWidget> alive(w);
    // closeWindow also carries out the deferred deletion, so the QPointer can be checked at once.
    // From here on w no longer points to a window.
    WindowOnFixture::closeWindow(w);
    EXPECT_TRUE(alive.isNull());
    EXPECT_TRUE(f.main().ChildWindows.isEmpty());
}

TEST_F(ChildWindowTest, FocusChangeFillsTheModuleAndRunsTheStepsInOrder)
{
    TMDIChildForm* w = f.open();
    ASSERT_NE(w, nullptr);
    TObjectTreeNode* stage = f.childOf(w->Tree().Root(), kStage);
    TObjectTreeNode* staff = f.childOf(w->Tree().Root(), kStaff);
    ASSERT_TRUE(stage && staff);
    // Focusing another node before the hook is set keeps its steps out of the record and makes the
    // next focus a real change of type.
    w->FocusNode(staff);

    QStringList steps;
    w->OnFocusStep = [&](const QString& step) { steps.append(step); };
    w->FocusNode(stage);
    // The comparison is exact, so a step that is added, dropped or moved has to be changed here as
    // well.
    const QStringList all{"BuildCustomButtons", "SetFocusedNode",       "BuildTabs",      "RefreshCurrentTab",
                          "BuildReportsMenu",   "BuildAddMenu",         "BuildObjectsListMenu",
                          "EnableCommands",     "EnableCustomButtons", "UpdateNodeSummary"};
    EXPECT_EQ(steps, all);
    EXPECT_EQ(w->Module()->FocusedObjID.toLongLong(), kStage);
    EXPECT_EQ(w->Module()->CurrentTypeID.toInt(), 77);
    EXPECT_EQ(w->Module()->FocusedCaption.toString(), stage->Text);
    EXPECT_EQ(w->trObjectList->currentIndex(), w->Tree().IndexOf(stage));

    // The user's click takes the same way; the buttons are rebuilt only for
    // another type; focusing the focused node again does nothing.
    steps.clear();
    w->trObjectList->setCurrentIndex(w->Tree().IndexOf(staff));
    EXPECT_EQ(w->FocusedNode(), staff);
    EXPECT_EQ(steps.first(), "BuildCustomButtons");
    // Emptied again so that any step run by the repeated focus would show.
    steps.clear();
    w->FocusNode(staff);
    EXPECT_TRUE(steps.isEmpty());
}

TEST_F(ChildWindowTest, EveryExpansionReadsTheBranchAndF5TheTopLevel)
{
    const QList<qint64> stageChildren = f.listed(kStage);
    f.school.clearCalls();
    TMDIChildForm* w = f.open();
    ASSERT_NE(w, nullptr);
    TObjectTreeNode* stage = f.childOf(w->Tree().Root(), kStage);
    // An unread node has the mark but no child nodes yet, which is how it can be expanded before
    // its branch is read.
    ASSERT_TRUE(stage && stage->HasChildrenMark && stage->ChildCount() == 0);
    const QModelIndex index = w->Tree().IndexOf(stage);
    w->trObjectList->expand(index);
    EXPECT_TRUE(stage->Expanded);
    EXPECT_EQ(f.childIds(stage), stageChildren);
    w->trObjectList->collapse(index);
    EXPECT_FALSE(stage->Expanded);
    w->trObjectList->expand(index);
    // Two expansions make two reads: the children from the first are not reused after a collapse.
    EXPECT_EQ(listCalls(f.school, kStage), 2);
    EXPECT_TRUE(w->trObjectList->isExpanded(index));

    // Enter collapses and expands the focused node; F5 reads the top level
    // again and focuses its first node.
    w->FocusNode(stage);
    press(w->trObjectList, Qt::Key_Return);
    EXPECT_FALSE(stage->Expanded);
    press(w->trObjectList, Qt::Key_Return);
    // Enter expands by the same rule, so the branch is read a third time.
    EXPECT_EQ(listCalls(f.school, kStage), 3);
    press(w->trObjectList, Qt::Key_F5);
    // Opening the window made the first read of the top level and F5 the second.
    EXPECT_EQ(listCalls(f.school, kSchool), 2);
    ASSERT_GT(w->Tree().Root()->ChildCount(), 0);
    // The first node is looked up again after the reload, not taken from an earlier pointer.
    EXPECT_EQ(w->FocusedNode(), w->Tree().Root()->Child(0));
    EXPECT_EQ(w->Module()->FocusedObjID.toLongLong(), f.objIdOf(w->Tree().Root()->Child(0)));
}
