/*
 * Drives the commands of the object windows against a fixture database and checks three things
 * together: the server procedures called, the rows left in the database and the nodes shown in the
 * trees. A test opens one or two windows, expands the branches it will compare, focuses a node,
 * queues the answers to coming dialogs and then triggers the action. The answers have to be queued
 * first, because the action asks for them before trigger() returns. Call counts add up within a
 * test until clearCalls() resets them.
 */
#include "platform/os/AccessKeys.h"
#include "halvex/browser/tests/WindowTestSupport.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/objectwindow/ObjectsBufferUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/tests/support/RecordingDialogs.h"
#include "platform/fb/Transaction.h"
#include "testsupport/ScriptedPrompts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QTableWidget>
#include <QTreeView>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace velmor;
using namespace testsupport::school;
using browsertest::RecordedWindow;
using browsertest::WindowOnFixture;

namespace {

const QString kObjId = QStringLiteral("OBJ_ID");

// Shared state for the tests: the windows on their database, the recorder that stands in for
// dialogs, and the scripted message answers. The destructor's body runs while the members still
// exist, so a test also fails when a message it prepared for was not shown.
struct ChildCommandsTest : ::testing::Test
{
    WindowOnFixture f;
    browsertest::RecordingDialogs dialogs;
    testsupport::ScriptedPrompts prompts;

    ~ChildCommandsTest() override { EXPECT_TRUE(prompts.allAnswered()); }

    TObjBufferForm& buffer() const { return f.host->ObjectsBuffer(); }

    // The node of the object below the path's nodes, each expanded on the way.
    static TObjectTreeNode* expandTo(TMDIChildForm* w, std::initializer_list<qint64> path)
    {
        // The walk starts below the root, so the path leaves the root out. The last node is
        // expanded too, which lets a caller compare its children straight away. A missing id gives
        // nullptr.
        TObjectTreeNode* node = w->Tree().Root();
        for (qint64 id : path) {
            node = WindowOnFixture::childOf(node, id);
            if (!node)
                return nullptr;
            w->ExpandNode(node);
        }
        return node;
    }
    // The same walk as expandTo without expanding anything, so it shows what a window's tree holds
    // at that moment. Tests use it both to find nodes and to prove that one is gone, for which it
    // returns nullptr.
    static TObjectTreeNode* at(TMDIChildForm* w, std::initializer_list<qint64> path)
    {
        TObjectTreeNode* node = w->Tree().Root();
        for (qint64 id : path)
            if (!(node = WindowOnFixture::childOf(node, id)))
                return nullptr;
        return node;
    }
    // Counts the descendants and leaves out the node itself: a root with two children, one of
    // which has three of its own, gives 5. Comparing the number before and after a command shows
    // whether the tree gained or lost nodes.
    static int nodeCount(const TObjectTreeNode* node)
    {
        int n = 0;
        for (int i = 0; i < node->ChildCount(); ++i)
            n += 1 + nodeCount(node->Child(i));
        return n;
    }
    static QAction* item(QMenu* menu, const QString& caption)
    {
        // Captions are compared in the form os::plainCaption returns, so tests can write the bare
        // wording. The result is nullptr when the menu has no such item, which callers assert
        // before triggering it.
        for (QAction* a : menu->actions())
            if (os::plainCaption(a->text()) == caption)
                return a;
        return nullptr;
    }
    void store(TMDIChildForm* w, TObjectTreeNode* node) const
    {
        // The store command takes the focused node, so focus has to move first. The caller's
        // earlier focus is lost and must be set again before the next command.
        w->FocusNode(node);
        w->actStore->trigger();
    }
    // The next buffer dialog ticks every row and answers OK, or is cancelled
    // after `whileUp` ran.
    void answerBuffer(bool ok, std::function<void()> whileUp = {}) const
    {
        // The zero timer fires in the event loop that runs while the buffer dialog is up, so this
        // must be called before the action is triggered. The callback outlives this call, hence
        // the copies of ok and whileUp; the buffer form as context object drops it if the form
        // goes first.
        QTimer::singleShot(0, &buffer(), [this, ok, whileUp] {
            if (whileUp)
                whileUp();
            // Rows are ticked before a cancel as well, so a cancelled command is tested with
            // objects chosen, not with an empty choice.
            for (int row = 0; row < buffer().grObjBuffer->rowCount(); ++row)
                buffer().grObjBuffer->item(row, 0)->setCheckState(Qt::Checked);
            ok ? buffer().accept() : buffer().reject();
        });
    }
    // Activation is what enables linking.
    void activate(TMDIChildForm* w) const
    {
        // Another window is made active first, so that activating w is a real change even if it
        // was active already. With a single window the first loop finds nothing to switch to.
        for (QMdiSubWindow* sub : f.main().MdiArea()->subWindowList())
            if (sub->widget() != w) {
                f.main().MdiArea()->setActiveSubWindow(sub);
                break;
            }
        for (QMdiSubWindow* sub : f.main().MdiArea()->subWindowList())
            if (sub->widget() == w)
                f.main().MdiArea()->setActiveSubWindow(sub);
    }
    int calls(const QString& proc) const { return f.school.calls(proc).size(); }
    qint64 accountsOf(qint64 employee) const
    {
        // Asks the database and not the window, so a test can tell a removed account from one that
        // merely vanished from view.
        return f.school.value(QStringLiteral("SELECT COUNT(*) FROM FX_ACCOUNT WHERE OBJ_ID = :O"),
                              {{"O", fb::Value(employee)}})
            .toInt64();
    }
    bool linkedUnder(qint64 object, qint64 parent) const
    {
        // A row whose DATE_DEL is set counts as no link, so this turns false after a delete even
        // if the row itself remains.
        return f.school
                   .value(QStringLiteral("SELECT COUNT(*) FROM LINKS WHERE OBJ_ID = :O AND PARENT_ID = :P "
                                         "AND DATE_DEL IS NULL"),
                          {{"O", fb::Value(object)}, {"P", fb::Value(parent)}})
                   .toInt64()
               > 0;
    }
    void giveAccount(qint64 employee, qint64 userId, const char* login) const
    {
        // Writes the row directly, without going through the program's account windows. The caller
        // chooses userId, and a test can then put the same number into Module()->UserID to make
        // this the operator's own account.
        f.school.addRow(QStringLiteral("FX_ACCOUNT"), {{"USER_ID", fb::Value(userId)},
                                                       {"OBJ_ID", fb::Value(employee)},
                                                       {"USER_TYPE", fb::Value(qint64(9))},
                                                       {"USER_NAME", fb::Value(QString::fromLatin1(login))},
                                                       {"PWD", fb::Value(QStringLiteral("e10adc3949ba59abbe56e057f20f883e"))},
                                                       {"IS_BLOCKED", fb::Value(qint64(0))},
                                                       {"MUST_CHANGE", fb::Value(qint64(0))}});
    }
    static bool waitFor(const std::function<bool()>& done)
    {
        QElapsedTimer t;
        t.start();
        // Events are handled in slices of up to 50 ms, for at most about 60 seconds. The condition
        // is evaluated once more at the end, so it may run many times and should have no side
        // effects.
        while (!done() && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return done();
    }
};

} // namespace

TEST_F(ChildCommandsTest, MovingTwoStoredObjectsChangesEveryWindowAndTheBuffer)
{
    TMDIChildForm* w1 = f.open();
    TMDIChildForm* w2 = f.open();
    ASSERT_TRUE(w1 && w2);
    // Both classes are expanded in both windows, so the later comparison covers loaded branches in
    // the window that gives the command and in the one that merely looks on.
    for (TMDIChildForm* w : {w1, w2}) {
        ASSERT_TRUE(expandTo(w, {kStage, kClass5A}));
        ASSERT_TRUE(expandTo(w, {kStage, kClass5B}));
    }
    store(w1, at(w1, {kStage, kClass5A, kPupil1}));
    store(w1, at(w1, {kStage, kClass5A, kPupil2}));
    ASSERT_EQ(buffer().StoredObjects.GetCount(), 2);
    TObjectTreeNode* target = at(w1, {kStage, kClass5B});
    w1->FocusNode(target);
    ASSERT_TRUE(w1->actMove->isEnabled());

    answerBuffer(true);
    w1->actMove->trigger();

    EXPECT_EQ(calls(QStringLiteral("OBJECT_MOVE")), 2);
    for (TMDIChildForm* w : {w1, w2}) {
        SCOPED_TRACE(w == w1 ? "first window" : "second window");
        // These are the children left once kPupil1 and kPupil2 have gone, in the order the tree
        // shows them. The target class is compared with the database list instead, and its size is
        // checked as well so that two empty lists cannot pass.
        EXPECT_EQ(f.childIds(at(w, {kStage, kClass5A})), (QList<qint64>{kPupil3, kWorker2}));
        EXPECT_EQ(f.childIds(at(w, {kStage, kClass5B})), f.listed(kClass5B));
        EXPECT_EQ(f.childIds(at(w, {kStage, kClass5B})).size(), 2);
    }
    EXPECT_EQ(buffer().StoredObjects.GetCount(), 0);
    // The move ends on the node focused when it began.
    EXPECT_EQ(w1->FocusedNode(), at(w1, {kStage, kClass5B}));

    // Closing the window that moved them leaves the other one's nodes sound.
    WindowOnFixture::closeWindow(w1);
    EXPECT_EQ(f.childIds(at(w2, {kStage, kClass5B})).size(), 2);
    // Focusing a moved node in the remaining window makes its module take over that object's type.
    // A result of 10, the pupils' type, shows that the node still carries usable data after the
    // first window closed.
    w2->FocusNode(at(w2, {kStage, kClass5B})->Child(0));
    EXPECT_EQ(w2->Module()->CurrentTypeID.toInt(), 10);
}

// A move of two objects, one of them held by another program: the other
// one moves, the held one stays where it was, and one message names both
// and says why, in the user's words.
TEST_F(ChildCommandsTest, AMoveOfSeveralObjectsNamesWhatWasMovedAndWhatWasNot)
{
    TMDIChildForm* w = f.open();
    ASSERT_TRUE(w);
    ASSERT_TRUE(expandTo(w, {kStage, kClass5A}));
    ASSERT_TRUE(expandTo(w, {kStage, kClass5B}));
    // The captions are copied before the move, since the nodes they come from may be replaced when
    // the branches are read again.
    const QString held = at(w, {kStage, kClass5A, kPupil2})->Text;
    const QString moved = at(w, {kStage, kClass5A, kPupil1})->Text;
    store(w, at(w, {kStage, kClass5A, kPupil1}));
    store(w, at(w, {kStage, kClass5A, kPupil2}));
    w->FocusNode(at(w, {kStage, kClass5B}));

    auto other = f.school.connectBase();
    fb::Transaction holder(*other);
    holder.start();
    // Setting COST to itself changes no value, but the uncommitted update holds the link row of
    // kPupil2 against other transactions. The holder therefore has to stay open until the move has
    // returned, and rolls back after that.
    holder.execute(QStringLiteral("UPDATE LINKS SET COST = COST WHERE OBJ_ID = %1").arg(kPupil2));
    prompts.answerMessage(os::ModalResult::OK,
                          QStringLiteral("Объект «%1» не перенесён (перенесены: «%2»). Другой пользователь сейчас "
                                         "изменяет эти же данные.")
                              .arg(held, moved));
    answerBuffer(true);
    w->actMove->trigger();
    holder.rollback();

    // The first pupil's move stands although the second failed, so the objects are moved
    // independently and not as one unit.
    EXPECT_TRUE(linkedUnder(kPupil1, kClass5B));
    EXPECT_TRUE(linkedUnder(kPupil2, kClass5A));
    EXPECT_EQ(f.childIds(at(w, {kStage, kClass5B})), f.listed(kClass5B));
    EXPECT_EQ(f.childIds(at(w, {kStage, kClass5A})), f.listed(kClass5A));
    // The object that could not be moved stays in the buffer, while the moved one has left it.
    EXPECT_EQ(buffer().StoredObjects.GetCount(), 1);
}

TEST_F(ChildCommandsTest, CancelledCopyChangesNothingAndCancelledMoveOnlyReselects)
{
    TMDIChildForm* w = f.open();
    ASSERT_TRUE(w);
    ASSERT_TRUE(expandTo(w, {kStage, kClass5A}));
    store(w, at(w, {kStage, kClass5A, kPupil3}));
    // The target is expanded before the nodes are counted, because expanding loads nodes and would
    // otherwise look like an effect of the command.
    TObjectTreeNode* target = expandTo(w, {kStage, kClass5B});
    w->FocusNode(target);
    const int before = nodeCount(w->Tree().Root());

    answerBuffer(false);
    w->actCopy->trigger();
    // Focus is shifted to the stage while the dialog is up. Capturing by reference is sound here
    // because the callback runs before trigger() returns.
    answerBuffer(false, [&] { w->FocusNode(at(w, {kStage})); });
    w->actMove->trigger();

    EXPECT_EQ(calls(QStringLiteral("OBJECT_COPY")) + calls(QStringLiteral("OBJECT_MOVE")), 0);
    EXPECT_EQ(nodeCount(w->Tree().Root()), before);
    EXPECT_EQ(buffer().StoredObjects.GetCount(), 1);
    // The cancelled move still puts the focus back on the node it began with, although the
    // dialog's callback had moved it to the stage.
    EXPECT_EQ(w->FocusedNode(), target);
}

TEST_F(ChildCommandsTest, AddedObjectsShowInEveryWindowOrInTheGridOfTheCurrentTab)
{
    // Employees are picked under a class rather than created.
    f.school.exec(QStringLiteral("UPDATE FX_TYPE_RULE SET IS_ADD = 0, IS_SELECT = 1 "
                                 "WHERE LEVEL_ID = 1 AND PARENT_TYPE_ID = 8 AND TYPE_ID = 14"));
    TMDIChildForm* w1 = f.open();
    TMDIChildForm* w2 = f.open();
    ASSERT_TRUE(w1 && w2);
    // The second window is opened down to the stage and no further, so its class 5B is still
    // collapsed when the pupil is added.
    ASSERT_TRUE(expandTo(w2, {kStage}));
    ASSERT_TRUE(expandTo(w1, {kStage, kClass5B}));
    w1->FocusNode(at(w1, {kStage, kClass5B}));

    // A pupil stands in the tree: both windows show it, the second one by
    // reading the collapsed class's branch.
    QAction* pupil = item(w1->miAdd, QStringLiteral("Учащийся"));
    ASSERT_TRUE(pupil);
    pupil->trigger();
    ASSERT_EQ(calls(QStringLiteral("OBJECT_ADD")), 1);
    EXPECT_EQ(f.listed(kClass5B).size(), 1);
    EXPECT_EQ(f.childIds(at(w1, {kStage, kClass5B})), f.listed(kClass5B));
    EXPECT_EQ(f.childIds(at(w2, {kStage, kClass5B})), f.listed(kClass5B));

    // The tool bar's drop-down offers the same items when it opens (the new
    // pupil has the focus now: back to the class).
    w1->FocusNode(at(w1, {kStage, kClass5B}));
    ASSERT_EQ(w1->miAdd->actions().size(), 2);
    // Emitting the signal stands in for opening the drop-down, which fills itself at that moment,
    // so no menu has to appear on screen.
    emit w1->tlbAdd->menu()->aboutToShow();
    EXPECT_EQ(w1->tlbAdd->menu()->actions(), w1->miAdd->actions());

    // An identity document stands in the grid of the pupil's tab 4: while
    // that tab is current the grid is read again, and no tree changes. (The
    // add menu offers only types of the tree: the module's rule is told so,
    // while the server still places the document in the grid.)
    for (int i = 0; i < w1->Module()->LevelTypes.GetCount(); ++i) {
        TAssociativeArray* rule = w1->Module()->LevelTypes.GetItem(i);
        if (rule->GetValue(QStringLiteral("TYPE_ID")).toInt() == 79)
            rule->SetValue(QStringLiteral("TAB_ID"), VarNull());
    }
    TObjectTreeNode* pupil1 = expandTo(w1, {kStage, kClass5A, kPupil1});
    w1->FocusNode(pupil1);
    // Loads the grids of tab 4 for the focused pupil. The grid of type 79 is looked up after this,
    // and its row count before the add is the base for the check further down.
    w1->Module()->LoadTabGrids(pupil1, 4);
    TObjectsInGrid* grid = w1->Module()->Grids.FindByTypeID(79);
    ASSERT_TRUE(grid);
    const int rows = grid->Rows.GetCount();
    int refills = 0;
    // The handler counts how often the grid reports new rows. One refill together with rows + 1
    // shows a single fresh read; a grid read twice would also have the right rows but give 2.
    grid->OnRowsChanged = [&](TObjectsInGrid&) { ++refills; };
    const int nodes1 = nodeCount(w1->Tree().Root()), nodes2 = nodeCount(w2->Tree().Root());
    f.school.clearCalls();
    QAction* document = item(w1->miAdd, QStringLiteral("Документ, удостоверяющий личность"));
    ASSERT_TRUE(document);
    document->trigger();
    EXPECT_EQ(calls(QStringLiteral("OBJECT_ADD")), 1);
    ASSERT_EQ(calls(QStringLiteral("OBJECT_GRID_VALS")), 1);
    EXPECT_EQ(f.school.calls(QStringLiteral("OBJECT_GRID_VALS"))[0].arg("OBJ_ID").toInt64(),
              kPupil1);
    EXPECT_EQ(grid->Rows.GetCount(), rows + 1);
    EXPECT_EQ(refills, 1);
    EXPECT_EQ(nodeCount(w1->Tree().Root()), nodes1);
    EXPECT_EQ(nodeCount(w2->Tree().Root()), nodes2);

    // Picking existing employees: the picker for the type, then the class's
    // branch read again and expanded.
    TObjectTreeNode* class5A = at(w1, {kStage, kClass5A});
    w1->FocusNode(class5A);
    // The class is collapsed on purpose. Otherwise the later check that it is expanded would hold
    // without the command doing anything.
    w1->CollapseNode(class5A);
    f.school.clearCalls();
    QAction* employee = item(w1->miAdd, QStringLiteral("Сотрудник"));
    ASSERT_TRUE(employee);
    employee->trigger();
    RecordedWindow* picker = dialogs.Last(QStringLiteral("TSelectObjectsForm"));
    // The recorder returns nullptr for a window that has been destroyed, so the picker's creation
    // is proved by its entry in Destroyed().
    EXPECT_EQ(picker, nullptr); // freed
    EXPECT_EQ(dialogs.Destroyed(), QStringList{"TSelectObjectsForm"});
    EXPECT_EQ(f.school.calls(QStringLiteral("OBJECTS_LIST")).size(), 1);
    EXPECT_TRUE(class5A->Expanded);
    EXPECT_EQ(f.childIds(class5A), f.listed(kClass5A));
}

TEST_F(ChildCommandsTest, ACopyIntoTheGridOfAnotherTabChangesNothingVisible)
{
    TMDIChildForm* w1 = f.open();
    TMDIChildForm* w2 = f.open();
    ASSERT_TRUE(w1 && w2);
    TAssociativeArray document;
    document.SetValue(kObjId, kIdentityDoc);
    document.SetValue(QStringLiteral("TYPE_ID"), 79);
    document.SetValue(QStringLiteral("CAPTION"), QStringLiteral("Паспорт"));
    document.SetValue(QStringLiteral("TYPE_CAPTION"),
                      QStringLiteral("Документ, удостоверяющий личность"));
    // The document has no node in the tree to store from, so its description is put into the
    // buffer by hand with the keys set above.
    buffer().StoreObject(document);
    TObjectTreeNode* pupil2 = expandTo(w1, {kStage, kClass5A, kPupil2});
    ASSERT_TRUE(expandTo(w2, {kStage, kClass5A, kPupil2}));
    w1->FocusNode(pupil2);
    // The document belongs to the grid of tab 4, as the previous test shows. With tab 3 current
    // the copy is made on the server, but OBJECT_GRID_VALS must not be called and neither tree may
    // change.
    w1->Module()->CurrentTabID = 3;
    ASSERT_TRUE(w1->actCopy->isEnabled());
    const int nodes1 = nodeCount(w1->Tree().Root()), nodes2 = nodeCount(w2->Tree().Root());
    f.school.clearCalls();

    answerBuffer(true);
    w1->actCopy->trigger();

    ASSERT_EQ(calls(QStringLiteral("OBJECT_COPY")), 1);
    EXPECT_EQ(calls(QStringLiteral("OBJECT_GRID_VALS")), 0);
    EXPECT_EQ(nodeCount(w1->Tree().Root()), nodes1);
    EXPECT_EQ(nodeCount(w2->Tree().Root()), nodes2);
    // A copy leaves the stored object in the buffer, unlike a move, which takes it out.
    EXPECT_EQ(buffer().StoredObjects.GetCount(), 1);
}

// The link is made in a transaction of its own: another attachment sees it
// at once, and a check that discards the pending work of trBase leaves it.
TEST_F(ChildCommandsTest, ALinkIsStoredByTheCommandItself)
{
    TMDIChildForm* w1 = f.open();
    TMDIChildForm* w2 = f.open();
    ASSERT_TRUE(w1 && w2);
    store(w1, expandTo(w1, {kStaff, kWorker1}));
    ASSERT_TRUE(expandTo(w2, {kStage, kClass5B}));
    TObjectTreeNode* target = expandTo(w1, {kStage, kClass5B});
    w1->FocusNode(target);
    // Activation comes after storing and focusing, and just before the link action is checked,
    // because that action depends on the window being the active one.
    activate(w1);
    ASSERT_TRUE(w1->actLink->isEnabled());
    auto liveLinks = [&] {
        return f.school
            .value(QStringLiteral("SELECT COUNT(*) FROM LINKS WHERE PARENT_ID = :P AND OBJ_ID = :O "
                                  "AND DATE_DEL IS NULL"),
                   {{"P", kClass5B}, {"O", kWorker1}})
            .toInt();
    };

    answerBuffer(true);
    w1->actLink->trigger();

    // Exactly one is expected, not merely some, so a link stored twice would be noticed too.
    EXPECT_EQ(liveLinks(), 1);
    EXPECT_EQ(f.childIds(at(w1, {kStage, kClass5B})), QList<qint64>{kWorker1});
    EXPECT_EQ(f.childIds(at(w2, {kStage, kClass5B})), QList<qint64>{kWorker1});
    EXPECT_EQ(buffer().StoredObjects.GetCount(), 1);

    TAssociativeArray check;
    check.SetValue(kObjId, kPupil1);
    check.SetValue(QStringLiteral("PARAM_ID"), 89);
    check.SetValue(QStringLiteral("PARAM_TYPE"), 4);
    check.SetValue(QStringLiteral("VAL"), QStringLiteral("01.01.2015"));
    check.SetValue(QStringLiteral("DO_CHECK"), 1);
    check.SetValue(QStringLiteral("DO_CHECK_EVENT"), 12);
    // Runs a parameter check on a pupil that has nothing to do with the link. Afterwards the link
    // is counted again, which would give 0 if it had still been pending in the discarded
    // transaction.
    EXPECT_TRUE(w1->Module()->CheckParamEdit(check, 1));
    EXPECT_EQ(calls(QStringLiteral("DO_CHECK")), 1);
    EXPECT_EQ(liveLinks(), 1);
}

TEST_F(ChildCommandsTest, DeleteAsksAndRemovesTheNodeFromThisWindowOnly)
{
    TMDIChildForm* w1 = f.open();
    TMDIChildForm* w2 = f.open();
    ASSERT_TRUE(w1 && w2);
    // The second window has the class loaded as a node, so its staying there after the delete can
    // be observed.
    ASSERT_TRUE(expandTo(w2, {kStage}));
    TObjectTreeNode* class5B = expandTo(w1, {kStage, kClass5B});
    w1->FocusNode(class5B);
    ASSERT_TRUE(w1->actDelete->isEnabled());
    const QString caption = class5B->Text;

    // No: nothing. Yes: the object goes, from this window's tree only.
    prompts.answerMessage(
        os::ModalResult::No,
        QStringLiteral("Вы действительно хотите удалить\rобъект \"%1\"?").arg(caption));
    w1->actDelete->trigger();
    EXPECT_EQ(calls(QStringLiteral("OBJECT_DEL")), 0);
    // The server's refusal: its own words, after what was not done.
    f.school.setBehaviour(QStringLiteral("OBJECT_DEL"), QStringLiteral("raise"), QStringLiteral("Занято"), 1);
    // Two messages are expected in this order: the question, answered with Yes, and then the
    // report of the refusal. The raised error covers one call, so the third attempt below succeeds
    // without resetting it.
    prompts.answerMessage(os::ModalResult::Yes, QStringLiteral("удалить\rобъект"))
        .answerMessage(os::ModalResult::OK);
    w1->actDelete->trigger();
    EXPECT_EQ(prompts.messageTexts().last(), QStringLiteral("Объект не удалён. Занято"));
    EXPECT_NE(at(w1, {kStage, kClass5B}), nullptr);
    // The refused attempt was counted as a call as well, so the count is cleared to let the
    // successful one be checked as exactly 1.
    f.school.clearCalls();
    prompts.answerMessage(os::ModalResult::Yes, QStringLiteral("удалить\rобъект"));
    w1->actDelete->trigger();
    EXPECT_EQ(prompts.shown().last().message.caption, "Удаление объекта");
    EXPECT_EQ(calls(QStringLiteral("OBJECT_DEL")), 1);
    EXPECT_FALSE(f.listed(kStage).contains(kClass5B));
    EXPECT_EQ(at(w1, {kStage, kClass5B}), nullptr);
    // With the deleted node gone, the focus passes to the neighbouring class 5A.
    EXPECT_EQ(w1->FocusedNode(), at(w1, {kStage, kClass5A}));
    EXPECT_NE(at(w2, {kStage, kClass5B}), nullptr);
}

// An employee holding a login account: the operator may not delete her own,
// and another one's account goes with him in the same transaction, all or
// nothing.
TEST_F(ChildCommandsTest, DeletingAnEmployeeTakesHisAccountAndNeverTheOperatorsOwn)
{
    TMDIChildForm* w = f.open();
    ASSERT_TRUE(w);
    TObjectTreeNode* worker = expandTo(w, {kStaff, kWorker1});
    ASSERT_TRUE(worker);
    w->FocusNode(worker);
    ASSERT_TRUE(w->actDelete->isEnabled());
    const auto accounts = [&] { return accountsOf(kWorker1); };
    ASSERT_EQ(accounts(), 1);
    // The key is sent to the tree itself and the action is not triggered, so the test covers the
    // route from the keyboard to the delete command.
    const auto deleteKey = [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(w->trObjectList, &press);
    };

    // The employee's account "ivanova" is the operator's own: refused, with
    // the account windows' words, before any question.
    w->Module()->UserID = qlonglong(2);
    prompts.answerMessage(os::ModalResult::OK,
                          QStringLiteral("Нельзя удалить свою учётную запись: после этого вы не сможете войти в "
                                         "программу."));
    deleteKey();
    // A single message means the refusal came alone, without a question before or after it.
    EXPECT_EQ(prompts.shown().size(), 1);
    EXPECT_EQ(prompts.shown().last().message.caption, "Внимание!");
    EXPECT_EQ(calls(QStringLiteral("OBJECT_DEL")), 0); // a refused delete calls nothing on the server
    EXPECT_EQ(calls(QStringLiteral("USERADM_DEL")), 0);
    EXPECT_EQ(accounts(), 1);
    EXPECT_TRUE(linkedUnder(kWorker1, kStaff));
    // The pointer is compared, not just the id: the branch was not read again, so the very same
    // node is still there.
    EXPECT_EQ(at(w, {kStaff, kWorker1}), worker);

    // Another operator is told that the account goes too. A failure after
    // the employee went takes both back.
    w->Module()->UserID = qlonglong(kAdminUser);
    const QString question = QStringLiteral("Вы действительно хотите удалить\rобъект \"%1\"?\r\r"
                                            "Учётная запись \"ivanova\" будет удалена вместе с сотрудником.")
                                 .arg(worker->Text);
    // «Нет»: the server's delete is never called, not even to try.
    prompts.answerMessage(os::ModalResult::No, question);
    deleteKey();
    EXPECT_EQ(calls(QStringLiteral("OBJECT_DEL")), 0);
    EXPECT_EQ(accounts(), 1);
    // The failure is placed in the second of the two steps. OBJECT_DEL has run by the time
    // USERADM_DEL raises, so finding both the link and the account afterwards shows that the first
    // step was taken back.
    f.school.setBehaviour(QStringLiteral("USERADM_DEL"), QStringLiteral("raise"), QStringLiteral("Занято"), 1);
    prompts.answerMessage(os::ModalResult::Yes, question);
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Объект не удалён. Занято"));
    deleteKey();
    EXPECT_EQ(calls(QStringLiteral("OBJECT_DEL")), 1);
    EXPECT_EQ(calls(QStringLiteral("USERADM_DEL")), 1);
    EXPECT_EQ(accounts(), 1);
    EXPECT_TRUE(linkedUnder(kWorker1, kStaff));
    EXPECT_NE(at(w, {kStaff, kWorker1}), nullptr);

    // The prepared failure is used up, so the same answer now leads to a complete delete: the
    // account, the link, the account's rows in FX_ACCOUNT_APP and the node all go.
    prompts.answerMessage(os::ModalResult::Yes, question);
    deleteKey();
    EXPECT_EQ(accounts(), 0);
    EXPECT_FALSE(linkedUnder(kWorker1, kStaff));
    EXPECT_EQ(f.school.value(QStringLiteral("SELECT COUNT(*) FROM FX_ACCOUNT_APP WHERE USER_ID = 2")).toInt64(), 0);
    EXPECT_EQ(at(w, {kStaff, kWorker1}), nullptr);

    // An employee without an account gets the plain question.
    TObjectTreeNode* other = at(w, {kStaff, kWorker2});
    ASSERT_TRUE(other);
    w->FocusNode(other);
    prompts.answerMessage(os::ModalResult::No,
                          QStringLiteral("Вы действительно хотите удалить\rобъект \"%1\"?").arg(other->Text));
    deleteKey();
    EXPECT_FALSE(prompts.shown().last().message.text.contains(QStringLiteral("Учётная запись")));
}

// An employee with an account who is also linked under class 5А: the
// delete took his account and only unlinked him from the staff. Both stay,
// and the warning says why, before any question.
TEST_F(ChildCommandsTest, AnEmployeeLinkedElsewhereKeepsHisAccountAndStaysWhole)
{
    // The account is added before the window opens. The employee is already linked in two places,
    // under the staff and under class 5A, which is the case tested here.
    giveAccount(kWorker2, 20, "sidorova");
    TMDIChildForm* w = f.open();
    ASSERT_TRUE(w);
    TObjectTreeNode* worker = expandTo(w, {kStaff, kWorker2});
    ASSERT_TRUE(worker);
    w->FocusNode(worker);
    ASSERT_TRUE(w->actDelete->isEnabled());
    // The expected text is a fragment of the message. The loop below looks for the parts a user
    // needs: the employee, the other place where he is linked and the login.
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("не удалён"));
    w->actDelete->trigger();
    ASSERT_EQ(prompts.shown().size(), 1);
    const auto& shown = prompts.shown()[0].message;
    EXPECT_EQ(shown.caption, "Внимание!");
    for (const QString& part : {QStringLiteral("\"%1\"").arg(worker->Text), QStringLiteral("\"5А\""),
                                QStringLiteral("\"sidorova\"")})
        EXPECT_TRUE(shown.text.contains(part)) << shown.text.toStdString() << " / " << part.toStdString();
    EXPECT_EQ(calls(QStringLiteral("OBJECT_DEL")), 0);
    // The database is checked as well as the message: the account and both links must be as they
    // were.
    EXPECT_EQ(accountsOf(kWorker2), 1);
    EXPECT_TRUE(linkedUnder(kWorker2, kStaff));
    EXPECT_TRUE(linkedUnder(kWorker2, kClass5A));
    EXPECT_EQ(calls(QStringLiteral("USERADM_DEL")), 0);
    EXPECT_NE(at(w, {kStaff, kWorker2}), nullptr);
}

// The group delete of the simple menu takes everything under the group:
// its employees' accounts are named and go with them; the operator's own
// among them refuses it.
TEST_F(ChildCommandsTest, AGroupDeleteNamesTheAccountsItTakesAndNeverTheOperatorsOwn)
{
    // The setting is made before the window opens, as the group delete belongs to the simple menu.
    f.host->UserSettings().SimpleMenu = true;
    const qint64 group =
        f.school.value(QStringLiteral("SELECT FIRST 1 OBJ_ID FROM OBJECTS WHERE TYPE_ID = 119")).toInt64();
    const qint64 first = f.school.addObject(group, 14);
    const qint64 second = f.school.addObject(group, 14);
    giveAccount(first, 21, "zueva");
    giveAccount(second, 22, "tihonov");
    TMDIChildForm* w = f.open();
    ASSERT_TRUE(w);
    TObjectTreeNode* groupNode = at(w, {group});
    ASSERT_TRUE(groupNode);
    w->FocusNode(groupNode);
    ASSERT_TRUE(w->actDeleteGroup->isEnabled());

    // The operator is made the owner of the second account, so the refusal has to come from
    // looking through the group's accounts and not just at the first one.
    w->Module()->UserID = qlonglong(22);
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Нельзя удалить свою учётную запись"));
    w->actDeleteGroup->trigger();
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_TRUE(prompts.shown()[0].message.text.contains(QStringLiteral("\"tihonov\"")));
    // Two accounts are left out of two, so the refused delete did not take the other employee's
    // account on its own.
    EXPECT_EQ(accountsOf(first) + accountsOf(second), 2);
    EXPECT_TRUE(f.listed(kSchool).contains(group));

    w->Module()->UserID = qlonglong(kAdminUser);
    // Both logins appear in one sentence, in the order the employees were added. The answer
    // matches this part of the question, whatever stands before it.
    prompts.answerMessage(os::ModalResult::Yes,
                          QStringLiteral("Учётные записи \"zueva\", \"tihonov\" будут удалены вместе с "
                                         "сотрудниками."));
    w->actDeleteGroup->trigger();
    EXPECT_EQ(prompts.shown().last().message.caption, "Групповое удаление");
    EXPECT_FALSE(f.listed(kSchool).contains(group));
    EXPECT_EQ(accountsOf(first) + accountsOf(second), 0);
}

TEST_F(ChildCommandsTest, ListsRunTheSearchWhileTheWindowWaits)
{
    TMDIChildForm* w = f.open();
    ASSERT_TRUE(w);
    TObjectTreeNode* stage = at(w, {kStage});
    w->FocusNode(stage);

    // A saved list of a type without a saved search does nothing.
    QAction* classes = item(w->miObjectsList, QStringLiteral("Класс"));
    ASSERT_TRUE(classes);
    classes->trigger();
    // The one call shows that a saved search was looked for. As none was found, no dialog was
    // created.
    EXPECT_EQ(calls(QStringLiteral("SEARCH_FIND")), 1);
    EXPECT_TRUE(dialogs.Created.isEmpty());

    // A saved list of classes: its search is loaded into the definition;
    // cancelled there, nothing runs.
    f.school.exec(QStringLiteral("INSERT INTO FX_SEARCH (SEARCH_ID, USER_ID, TYPE_ID, LEVEL_ID) VALUES (900, 1, 77, 1)"));
    f.school.exec(QStringLiteral("INSERT INTO FX_SEARCHTYPE (ID, SEARCH_ID, TYPE_ID) VALUES (901, 900, 8)"));
    classes->trigger();
    RecordedWindow* definition = dialogs.Last(QStringLiteral("TSearchFieldsForm"));
    ASSERT_TRUE(definition);
    // The order matters as well as the set: caption, root object and type are given before the
    // saved search is loaded, and the window is shown last.
    EXPECT_EQ(definition->Calls, (QStringList{"SetCaption", "SetRootObject", "SetTypeID", "LoadSearch",
                                              "ShowModal"}));
    EXPECT_EQ(definition->SearchId.toLongLong(), 900);
    EXPECT_EQ(dialogs.Last(QStringLiteral("TSearchDataForm")), nullptr);
    EXPECT_FALSE(w->actShowSearch->isEnabled());

    // From here on the definition window answers OK. Its list of calls is emptied so that the
    // absence of LoadSearch below speaks for the new search alone.
    definition->Answer(1);
    definition->Calls.clear();
    ASSERT_TRUE(w->actNewSearch->isEnabled());
    w->actNewSearch->trigger();
    // The results window already exists when trigger() returns, but it is not shown yet: the
    // search runs on its own thread while this window stays disabled.
    RecordedWindow* results = dialogs.Last(QStringLiteral("TSearchDataForm"));
    ASSERT_TRUE(definition && results);
    const QString quoted = QStringLiteral("  \"%1\"").arg(stage->Text);
    EXPECT_EQ(definition->Caption, "Настройка списка" + quoted);
    EXPECT_EQ(definition->RootObject.toLongLong(), kStage);
    EXPECT_EQ(definition->TypeId.toInt(), 77);
    EXPECT_FALSE(definition->Calls.contains("LoadSearch"));
    EXPECT_EQ(results->Caption, "Результат поиска по" + quoted);
    EXPECT_EQ(results->RunObjId.toLongLong(), kStage);
    EXPECT_TRUE(w->actShowSearch->isEnabled());

    // Disabled until the thread's message arrives; then enabled, the
    // notification cleared and the result shown.
    EXPECT_FALSE(w->isEnabled());
    EXPECT_EQ(results->Shown, 0);
    bool enabledWhileShown = false;
    // The hook is set before events are processed, so it cannot miss the moment the results are
    // shown. It records the state during the showing, since checking afterwards would not prove
    // that the window was enabled by then.
    results->WhileShown = [&] {
        enabledWhileShown = w->isEnabled() && !results->HasDoneNotification();
    };
    ASSERT_TRUE(waitFor([&] { return results->Shown > 0; }));
    EXPECT_TRUE(enabledWhileShown);
    EXPECT_EQ(results->DoneMessages, 1);
    EXPECT_EQ(calls(QStringLiteral("SEARCH_APPLY")), 1);

    // "Вернуться к списку" shows the kept window again without a search.
    w->actShowSearch->trigger();
    // Shown a second time with the count of runs still at 1, which proves that the same window and
    // result are reused.
    EXPECT_EQ(results->Shown, 2);
    EXPECT_EQ(results->Calls.count("RunSearch"), 1);
    EXPECT_EQ(calls(QStringLiteral("SEARCH_APPLY")), 1);
}

TEST_F(ChildCommandsTest, SearchByObjectRunsTheFilterWhileTheWindowWaits)
{
    TMDIChildForm* w = f.open();
    ASSERT_TRUE(w);
    TObjectTreeNode* class5A = expandTo(w, {kStage, kClass5A});
    w->FocusNode(class5A);

    // Cancelled in the editor: nothing runs.
    w->actNewFind->trigger();
    RecordedWindow* editor = dialogs.Last(QStringLiteral("TFilterForm"));
    ASSERT_TRUE(editor);
    // The editor is given the path of the focused node as its text, while the result list further
    // down gets the caption alone.
    EXPECT_EQ(editor->FilterText, w->GetNodePath(class5A));
    EXPECT_EQ(dialogs.Last(QStringLiteral("TObjectFilterForm")), nullptr);
    EXPECT_FALSE(w->actShowFind->isEnabled());

    // The editor was cancelled the first time but is kept: the next search uses this answer, and
    // the count of created editors stays at 1.
    editor->Answer(1);
    w->actNewFind->trigger();
    RecordedWindow* list = dialogs.Last(QStringLiteral("TObjectFilterForm"));
    ASSERT_TRUE(list);
    EXPECT_EQ(dialogs.Created.count("TFilterForm"), 1);
    EXPECT_EQ(list->CaptionText, class5A->Text);
    EXPECT_EQ(list->RunObjId.toLongLong(), kClass5A);
    EXPECT_TRUE(w->actShowFind->isEnabled());
    EXPECT_FALSE(w->isEnabled());
    bool enabledWhileShown = false;
    // As with the lists above, the state is recorded while the window is shown, after its
    // completion message has been handled and before the test goes on.
    list->WhileShown = [&] { enabledWhileShown = w->isEnabled() && !list->HasDoneNotification(); };
    ASSERT_TRUE(waitFor([&] { return list->Shown > 0; }));
    EXPECT_TRUE(enabledWhileShown);
    EXPECT_EQ(calls(QStringLiteral("FILTER_APPLY3")), 1);

    // "Вернуться к поиску" shows the kept list again.
    w->actShowFind->trigger();
    EXPECT_EQ(list->Shown, 2);
    EXPECT_EQ(calls(QStringLiteral("FILTER_APPLY3")), 1);
}

TEST_F(ChildCommandsTest, ExportAndImportOpenTheirDialogs)
{
    // When the field choice window is created it gets one checked field, with PARAM_ID 55, as if
    // the user had ticked it. The export dialog must receive this field later.
    dialogs.OnCreated = [](RecordedWindow& window) {
        if (window.Kind == QLatin1String("TFilterFieldsForm"))
            window.CheckedFields.Add()->SetValue(QStringLiteral("PARAM_ID"), 55);
    };
    TMDIChildForm* w = f.open();
    ASSERT_TRUE(w);
    TObjectTreeNode* pupil1 = expandTo(w, {kStage, kClass5A, kPupil1});
    w->FocusNode(pupil1);

    w->miPrint->trigger();
    RecordedWindow* fieldSets = dialogs.Last(QStringLiteral("TFilterFieldsForm"));
    ASSERT_TRUE(fieldSets);
    EXPECT_EQ(fieldSets->TypeId.toInt(), 10);
    EXPECT_EQ(dialogs.Destroyed(), QStringList{"TExportParamsSelectForm"});
    auto exported = [&](std::function<void(RecordedWindow&)> look) {
        // The export dialog is destroyed before trigger() returns, so its contents have to be read
        // while it is shown. The look function is copied into the hook because the parameter ends
        // with this call.
        dialogs.OnCreated = [look](RecordedWindow& window) {
            if (window.Kind == QLatin1String("TExportParamsSelectForm"))
                window.WhileShown = [&window, look] { look(window); };
        };
    };
    QList<qint64> objects;
    QString caption;
    exported([&](RecordedWindow& d) {
        caption = d.Caption;
        objects.clear();
        for (int i = 0; i < d.Objects.GetCount(); ++i) {
            const TAssociativeArray* r = d.Objects.GetItem(i);
            EXPECT_EQ(r->GetValue(QStringLiteral("PARENT_ID")).toLongLong(), kClass5A);
            EXPECT_EQ(r->GetValue(QStringLiteral("PARENT_TYPE_ID")).toInt(), 8);
            EXPECT_EQ(r->GetValue(QStringLiteral("TYPE_ID")).toInt(), 10);
            objects.append(r->GetValue(kObjId).toLongLong());
        }
        EXPECT_EQ(d.Owner, w);
        EXPECT_EQ(d.LevelId.toInt(), kBrowserLevel);
        EXPECT_EQ(d.TypeId.toInt(), 10);
        // By now the hook that ticked the field has been replaced. The field still arrives, so the
        // choice made on the first export is kept for the following ones.
        ASSERT_EQ(d.Fields.GetCount(), 1);
        EXPECT_EQ(d.Fields.GetItem(0)->GetValue(QStringLiteral("PARAM_ID")).toInt(), 55);
    });
    w->miPrint->trigger();
    EXPECT_EQ(caption, "Экспорт выделенного объекта");
    EXPECT_EQ(objects, QList<qint64>{kPupil1});
    w->miExcelExport->trigger();
    EXPECT_EQ(caption, "Экспорт всех объектов");
    // The class also holds an employee. He is taken out of the expected list because the full
    // export covers the objects of the focused pupil's type, 10, and the look above checks that
    // type for each row.
    QList<qint64> pupils = f.listed(kClass5A);
    pupils.removeAll(kWorker2);
    EXPECT_EQ(objects, pupils);
}

TEST_F(ChildCommandsTest, TheSimpleMenusImportAndGroupDelete)
{
    f.host->UserSettings().SimpleMenu = true;
    // Both settings are made before the window is opened. Import is then disabled on the stage and
    // enabled on the object of type 121, so it also depends on the focused node.
    f.host->Connector().DatabaseLevel = 2;
    TMDIChildForm* w = f.open();
    ASSERT_TRUE(w);
    const qint64 loaded =
        f.school.value(QStringLiteral("SELECT FIRST 1 OBJ_ID FROM OBJECTS WHERE TYPE_ID = 121"))
            .toInt64();
    w->FocusNode(at(w, {kStage}));
    EXPECT_FALSE(w->miImport->isEnabled());
    w->FocusNode(at(w, {loaded}));
    ASSERT_TRUE(w->miImport->isEnabled());
    dialogs.OnCreated = [w](RecordedWindow& window) {
        // The owner is checked while the dialog is shown, since the import window has been
        // destroyed once the action returns.
        window.WhileShown = [&window, w] { EXPECT_EQ(window.Owner, w); };
    };
    w->miImport->trigger();
    EXPECT_EQ(dialogs.Created, QStringList{"TExcelImportForm"});
    EXPECT_EQ(dialogs.Destroyed(), QStringList{"TExcelImportForm"});

    // Group delete, shown only under the simple menu: its own question, then
    // the parent's branch (here the top level) read again.
    const qint64 group =
        f.school.value(QStringLiteral("SELECT FIRST 1 OBJ_ID FROM OBJECTS WHERE TYPE_ID = 119"))
            .toInt64();
    TObjectTreeNode* groupNode = at(w, {group});
    ASSERT_TRUE(groupNode);
    w->FocusNode(groupNode);
    ASSERT_TRUE(w->actDeleteGroup->isEnabled());
    f.school.clearCalls();
    prompts.answerMessage(
        os::ModalResult::Yes,
        QStringLiteral(
            "Вы действительно хотите удалить объект \"%1\" и все принадлежащие ему объекты?")
            .arg(groupNode->Text));
    w->actDeleteGroup->trigger();
    EXPECT_EQ(prompts.shown().last().message.caption, "Групповое удаление");
    ASSERT_EQ(calls(QStringLiteral("OBJECT_GROUP_DEL")), 1);
    EXPECT_EQ(f.school.calls(QStringLiteral("OBJECT_GROUP_DEL"))[0].arg("OBJ_ID").toInt64(), group);
    // The top level of the tree is compared with the database list, so the branch must have been
    // read again after the delete. The next check makes sure that the group is missing from that
    // list and not present in both.
    EXPECT_EQ(f.childIds(w->Tree().Root()), f.listed(kSchool));
    EXPECT_FALSE(f.listed(kSchool).contains(group));
}
