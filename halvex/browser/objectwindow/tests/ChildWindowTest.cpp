#include "platform/os/AccessKeys.h"
#include "halvex/browser/tests/WindowTestSupport.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/mainwindow/StatusBarPanels.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "testsupport/ModalDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QMenu>
#include <QPointer>
#include <QTableWidget>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cmath>

using namespace velmor;
using namespace testsupport::school;
using browsertest::WindowOnFixture;

namespace {

// The contrast ratio of two colours by their relative luminance (4.5 and
// above: normal text reads well).
double contrastRatio(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

const QString kObjId = QStringLiteral("OBJ_ID");

void press(QWidget* w, int key)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &down);
}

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
    const QList<qint64> topLevel = f.listed(kSchool);
    f.school.clearCalls();
    TMDIChildForm* w = f.open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(f.main().ChildWindows.contains(w));
    ASSERT_EQ(f.main().MdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(f.main().MdiArea()->subWindowList()[0]->widget(), w);
    // Not maximised: the size the window is made for, within the area.
    const QMdiArea* mdi = f.main().MdiArea();
    const QSize wanted = mdi->isVisible() ? QSize(1011, 637).boundedTo(mdi->viewport()->size()) : QSize(1011, 637);
    const QSize opened = mdi->subWindowList()[0]->size();
    EXPECT_EQ(opened, wanted) << opened.width() << "x" << opened.height();
    EXPECT_EQ(w->windowTitle(), "Школа");
    EXPECT_EQ(w->Module()->OwnerForm, w);

    const TObjectTreeNode* root = w->Tree().Root();
    EXPECT_EQ(f.childIds(root), topLevel);
    EXPECT_EQ(listCalls(f.school, kSchool), 1);
    // The first node has the focus and the module knows it.
    ASSERT_EQ(w->FocusedNode(), root->Child(0));
    EXPECT_EQ(w->Module()->FocusedObjID.toLongLong(), f.objIdOf(root->Child(0)));
    EXPECT_EQ(w->trObjectList->currentIndex(), w->Tree().IndexOf(root->Child(0)));
    // Mode 0: no weight column, no "< Назад".
    EXPECT_TRUE(w->trObjectList->isColumnHidden(1));
    EXPECT_FALSE(w->BottomLayoutControl->isVisibleTo(w));
    // A maximized window widens the parameters, not the tree.
    const int treeWidth = w->cxSplitter1->sizes().value(0);
    f.main().MdiArea()->subWindowList()[0]->showMaximized();
    QCoreApplication::processEvents();
    EXPECT_EQ(w->cxSplitter1->sizes().value(0), treeWidth);

    // Closing through the sub-window frees the window and unregisters it
    // and its four controls.
    const int registered = f.host->UserSettings().RegisteredCount();
    QPointer<QWidget> alive(w);
    WindowOnFixture::closeWindow(w);
    EXPECT_TRUE(alive.isNull());
    EXPECT_TRUE(f.main().ChildWindows.isEmpty());
    EXPECT_EQ(f.host->UserSettings().RegisteredCount(), registered - 4);
}

TEST_F(ChildWindowTest, FocusChangeFillsTheModuleAndRunsTheStepsInOrder)
{
    TMDIChildForm* w = f.open();
    ASSERT_NE(w, nullptr);
    TObjectTreeNode* stage = f.childOf(w->Tree().Root(), kStage);
    TObjectTreeNode* staff = f.childOf(w->Tree().Root(), kStaff);
    ASSERT_TRUE(stage && staff);
    w->FocusNode(staff);

    QStringList steps;
    w->OnFocusStep = [&](const QString& step) { steps.append(step); };
    w->FocusNode(stage);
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
    ASSERT_TRUE(stage && stage->HasChildrenMark && stage->ChildCount() == 0);
    const QModelIndex index = w->Tree().IndexOf(stage);
    w->trObjectList->expand(index);
    EXPECT_TRUE(stage->Expanded);
    EXPECT_EQ(f.childIds(stage), stageChildren);
    w->trObjectList->collapse(index);
    EXPECT_FALSE(stage->Expanded);
    w->trObjectList->expand(index);
    EXPECT_EQ(listCalls(f.school, kStage), 2);
    EXPECT_TRUE(w->trObjectList->isExpanded(index));
    // The busy state of the reads is over.
    EXPECT_TRUE(f.main().isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Enter collapses and expands the focused node; F5 reads the tree again
    // with its open branches open and the focused node focused.
    w->FocusNode(stage);
    press(w->trObjectList, Qt::Key_Return);
    EXPECT_FALSE(stage->Expanded);
    press(w->trObjectList, Qt::Key_Return);
    EXPECT_EQ(listCalls(f.school, kStage), 3);
    // Delete runs the delete command only while it is enabled (the
    // command's own work is left out here).
    int deletes = 0;
    w->actDelete->disconnect();
    QObject::connect(w->actDelete, &QAction::triggered, w, [&] { ++deletes; });
    w->actDelete->setEnabled(false);
    press(w->trObjectList, Qt::Key_Delete);
    w->actDelete->setEnabled(true);
    press(w->trObjectList, Qt::Key_Delete);
    EXPECT_EQ(deletes, 1);

    // Reselecting reads the top level again and finds the focused object.
    w->ReselectFocusedNode();
    EXPECT_EQ(listCalls(f.school, kSchool), 2);
    EXPECT_EQ(f.objIdOf(w->FocusedNode()), kStage);
    const bool stageOpen = w->FocusedNode()->Expanded;
    const int stageReads = listCalls(f.school, kStage);
    press(w->trObjectList, Qt::Key_F5);
    EXPECT_EQ(listCalls(f.school, kSchool), 3);
    ASSERT_GT(w->Tree().Root()->ChildCount(), 0);
    ASSERT_NE(w->FocusedNode(), nullptr);
    EXPECT_EQ(f.objIdOf(w->FocusedNode()), kStage);
    EXPECT_EQ(w->Module()->FocusedObjID.toLongLong(), kStage);
    EXPECT_EQ(w->FocusedNode()->Expanded, stageOpen);
    EXPECT_EQ(listCalls(f.school, kStage), stageReads + (stageOpen ? 1 : 0));
}

namespace {

// The list shows the focused node and its siblings, in the tree's order.
void expectListMirrorsTree(TMDIChildForm* w)
{
    const TObjectTreeNode* focused = w->FocusedNode();
    ASSERT_NE(focused, nullptr);
    const TObjectTreeNode* parent = focused->Parent();
    ASSERT_EQ(w->grObjectList->rowCount(), parent->ChildCount());
    for (int i = 0; i < parent->ChildCount(); ++i) {
        EXPECT_EQ(w->ListRowNode(i), parent->Child(i));
        EXPECT_EQ(w->grObjectList->item(i, TMDIChildForm::ListTextColumn)->text(), parent->Child(i)->Text);
    }
    EXPECT_EQ(w->ListRowNode(w->grObjectList->currentRow()), focused);
}

// Takes the object out of the tree as a deletion does.
void unlink(const testsupport::SchoolFixture& school, qint64 objId)
{
    school.exec(QStringLiteral("UPDATE LINKS SET DATE_DEL = CURRENT_TIMESTAMP WHERE OBJ_ID = :O"), {{"O", objId}});
}

} // namespace

TEST_F(ChildWindowTest, ListNavigationGoesDownAndUp)
{
    f.setNavigation(1);
    TMDIChildForm* w = f.open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->NavigationMode(), 1);
    EXPECT_TRUE(w->lciObjectList->isVisibleTo(w));
    EXPECT_FALSE(w->lciObjectTree->isVisibleTo(w));
    EXPECT_EQ(w->grObjectListBand->text(), "");
    expectListMirrorsTree(w);

    TObjectTreeNode* root = w->Tree().Root();
    TObjectTreeNode* stage = f.childOf(root, kStage);
    const int stageRow = stage->Row();
    EXPECT_EQ(w->grObjectList->item(stageRow, TMDIChildForm::ListMarkColumn)->data(TMDIChildForm::ListMarkRole),
              "[+]");
    // The user's row is the tree's focus.
    w->grObjectList->setCurrentCell(stageRow, TMDIChildForm::ListTextColumn);
    ASSERT_EQ(w->FocusedNode(), stage);

    const struct
    {
        int down, up;
    } keys[] = {{Qt::Key_Right, Qt::Key_Backspace}, {Qt::Key_Return, Qt::Key_Left}};
    for (const auto& k : keys) {
        press(w->grObjectList, k.down);
        ASSERT_GT(stage->ChildCount(), 0);
        EXPECT_EQ(w->FocusedNode(), stage->Child(0));
        EXPECT_EQ(w->grObjectListBand->text(), "      " + stage->Text);
        expectListMirrorsTree(w);
        press(w->grObjectList, k.up);
        EXPECT_EQ(w->FocusedNode(), stage);
        EXPECT_EQ(w->grObjectListBand->text(), "");
        expectListMirrorsTree(w);
    }
    // Nothing above the top level; nothing below a node without children;
    // the band header's click goes up.
    press(w->grObjectList, Qt::Key_Left);
    EXPECT_EQ(w->FocusedNode(), stage);
    w->FocusNode(stage);
    press(w->grObjectList, Qt::Key_Right);
    TObjectTreeNode* class5A = f.childOf(stage, kClass5A);
    ASSERT_NE(class5A, nullptr);
    w->FocusNode(class5A);
    press(w->grObjectList, Qt::Key_Right);
    TObjectTreeNode* pupil = f.childOf(class5A, kPupil1);
    ASSERT_NE(pupil, nullptr);
    w->FocusNode(pupil);
    EXPECT_EQ(w->grObjectList->item(pupil->Row(), TMDIChildForm::ListMarkColumn)->data(TMDIChildForm::ListMarkRole),
              "[-]");
    press(w->grObjectList, Qt::Key_Right);
    EXPECT_EQ(w->FocusedNode(), pupil);
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(w->grObjectListBand, &click);
    EXPECT_EQ(w->FocusedNode(), class5A);
    EXPECT_EQ(w->grObjectListBand->text(), "      " + stage->Text);
}

TEST_F(ChildWindowTest, ListFollowsRefreshInsertionAndRemoval)
{
    f.setNavigation(1);
    TMDIChildForm* w = f.open();
    ASSERT_NE(w, nullptr);
    TObjectTreeNode* stage = f.childOf(w->Tree().Root(), kStage);
    w->ExpandNode(stage);
    TObjectTreeNode* class5A = f.childOf(stage, kClass5A);
    w->ExpandNode(class5A);
    w->FocusNode(f.childOf(class5A, kPupil1));
    expectListMirrorsTree(w);

    const qint64 added = f.school.addObject(kClass5A, 10);
    w->RefreshBranch(kClass5A);
    ASSERT_NE(f.childOf(class5A, added), nullptr);
    w->FocusNode(class5A->Child(0));
    expectListMirrorsTree(w);

    const qint64 inserted = f.school.addObject(kClass5A, 10);
    TObjectTreeNode* node = w->InsertObjectNodeOf(class5A->Record, *f.objectRow(kClass5A, inserted));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(w->FocusedNode(), node);
    expectListMirrorsTree(w);

    w->FocusNode(class5A->Child(0));
    w->RemoveObjectNode(*f.objectRow(kClass5A, added));
    EXPECT_EQ(f.childOf(class5A, added), nullptr);
    expectListMirrorsTree(w);
}

TEST_F(ChildWindowTest, SummaryCountsChildrenByTypeAndTheStatusBarShowsThePath)
{
    for (int i = 0; i < 25; ++i)
        f.school.addObject(kClass5B, 10);
    for (int i = 0; i < 2; ++i)
        f.school.addObject(kClass5B, 14);
    TMDIChildForm* w = f.open();
    ASSERT_NE(w, nullptr);
    TObjectTreeNode* stage = f.childOf(w->Tree().Root(), kStage);
    w->ExpandNode(stage);
    TObjectTreeNode* class5B = f.childOf(stage, kClass5B);
    ASSERT_NE(class5B, nullptr);
    w->ExpandNode(class5B);
    w->FocusNode(class5B);
    EXPECT_EQ(w->SummaryText(), "Класс - Сотрудник(2), Учащийся(25)");
    // A pupil gone from the class and put back: the footer counts them as
    // they stand each time.
    TObjectTreeNode* pupil = nullptr;
    for (int i = 0; i < class5B->ChildCount() && !pupil; ++i)
        if (class5B->Child(i)->Record->GetValue("TYPE_CAPTION").toString() == QStringLiteral("Учащийся"))
            pupil = class5B->Child(i);
    ASSERT_NE(pupil, nullptr);
    w->Tree().RemoveNode(pupil);
    EXPECT_EQ(w->SummaryText(), "Класс - Сотрудник(2), Учащийся(24)");
    w->RefreshBranch(qlonglong(kClass5B));
    ASSERT_EQ(w->FocusedNode(), class5B);
    EXPECT_EQ(w->SummaryText(), "Класс - Сотрудник(2), Учащийся(25)");
    // The class type's colour paints its node.
    const QColor classColour = ColorFromVariant(class5B->Record->GetValue("COLOR"));
    ASSERT_TRUE(classColour.isValid());
    EXPECT_EQ(w->Tree().data(w->Tree().IndexOf(class5B), Qt::ForegroundRole).value<QColor>(), classColour);
    EXPECT_EQ(w->trObjectListFooter->text(), w->SummaryText());
    EXPECT_EQ(w->grObjectListFooter->text(), w->SummaryText());
    // Readable on the tree's background: the colour is the text's.
    EXPECT_GE(contrastRatio(classColour, w->trObjectList->palette().color(QPalette::Base)), 4.5);
    // A long summary does not widen the tree's pane.
    const int paneWidth = w->trObjectList->parentWidget()->minimumSizeHint().width();
    w->trObjectListFooter->setText(QString(400, QLatin1Char('x')));
    EXPECT_EQ(w->trObjectList->parentWidget()->minimumSizeHint().width(), paneWidth);
    EXPECT_LT(paneWidth, 200);
    w->trObjectListFooter->setText(w->SummaryText());
    TStatusPanel* panel0 = f.main().StatusBar()->Panel(0);
    EXPECT_EQ(panel0->Text(), stage->Text + " > " + class5B->Text);
    // A node without children: its type alone.
    w->FocusNode(class5B->Child(0));
    EXPECT_EQ(w->SummaryText(), class5B->Child(0)->Record->GetValue("TYPE_CAPTION").toString());

    // A negative LOG_ID: the technical text, the parameter and grid parts
    // only while they are set.
    f.host->Connector().Settings.SetValue(QStringLiteral("LOG_ID"), -1);
    w->FocusNode(class5B);
    const QString technical = QStringLiteral("TYPE_ID=8, OBJ_ID=%1, USER_ID=1, LEVEL_ID=1").arg(kClass5B);
    EXPECT_EQ(panel0->Text(), technical);
    w->Module()->FocusedParamID = 55;
    w->Module()->FocusedGridTypeID = 79;
    w->UpdateFocusedSummary();
    EXPECT_EQ(panel0->Text(), QStringLiteral("TYPE_ID=8, OBJ_ID=%1, PARAM_ID=55, TAB TYPE_ID=79, USER_ID=1, LEVEL_ID=1")
                                  .arg(kClass5B));
    w->Module()->FocusedParamID = VarNull();
    w->Module()->FocusedGridTypeID = VarNull();
    w->UpdateFocusedSummary();
    EXPECT_EQ(panel0->Text(), technical);
}

TEST_F(ChildWindowTest, RefreshParentBranchRefocusesByTheOldPlace)
{
    const qint64 a = f.school.addObject(kClass5B, 10), b = f.school.addObject(kClass5B, 10),
                 c = f.school.addObject(kClass5B, 10);
    TMDIChildForm* w = f.open();
    ASSERT_NE(w, nullptr);
    TObjectTreeNode* stage = f.childOf(w->Tree().Root(), kStage);
    w->ExpandNode(stage);
    TObjectTreeNode* class5B = f.childOf(stage, kClass5B);
    w->ExpandNode(class5B);
    ASSERT_EQ(f.childIds(class5B), QList<qint64>({a, b, c}));

    // The last of three goes: the new last one.
    w->FocusNode(class5B->Child(2));
    unlink(f.school, c);
    w->RefreshParentBranch(true);
    ASSERT_EQ(f.childIds(class5B), QList<qint64>({a, b}));
    EXPECT_EQ(w->FocusedNode(), class5B->Child(1));
    EXPECT_EQ(w->Module()->FocusedObjID.toLongLong(), b);

    // The first goes: the one now in its place.
    w->FocusNode(class5B->Child(0));
    unlink(f.school, a);
    w->RefreshParentBranch(true);
    EXPECT_EQ(f.objIdOf(w->FocusedNode()), b);

    // The only child goes: its parent.
    unlink(f.school, b);
    w->RefreshParentBranch(true);
    EXPECT_EQ(class5B->ChildCount(), 0);
    EXPECT_EQ(w->FocusedNode(), class5B);
    EXPECT_EQ(w->Module()->FocusedObjID.toLongLong(), kClass5B);
}

TEST_F(ChildWindowTest, FindAndGoToObjectsByTheirLinks)
{
    TMDIChildForm* w = f.open();
    ASSERT_NE(w, nullptr);
    TObjectTreeNode* root = w->Tree().Root();
    TObjectTreeNode* first = w->FocusedNode();

    // Going to an object whose path is not in the tree focuses nothing new.
    TAssociativeArray missing;
    missing.SetValue(kObjId, qlonglong(kAuction));
    w->GoToObject(missing);
    EXPECT_EQ(w->FocusedNode(), first);

    // Employee 2 stands under the staff and, linked, under class 5А.
    TAssociativeArray viaClass;
    viaClass.SetValue(kObjId, qlonglong(kWorker2));
    viaClass.SetValue(QStringLiteral("LINK_ID"), qlonglong(kWorker2ClassLink));
    w->GoToObject(viaClass);
    TObjectTreeNode* class5A = f.childOf(f.childOf(root, kStage), kClass5A);
    ASSERT_NE(class5A, nullptr);
    EXPECT_TRUE(class5A->Expanded);
    ASSERT_NE(w->FocusedNode(), nullptr);
    EXPECT_EQ(w->FocusedNode()->Parent(), class5A);
    EXPECT_EQ(w->FocusedNode()->Record->GetValue("LINK_ID").toLongLong(), kWorker2ClassLink);

    TAssociativeArray viaStaff;
    viaStaff.SetValue(kObjId, qlonglong(kWorker2));
    viaStaff.SetValue(QStringLiteral("LINK_ID"), qlonglong(linkOf(kWorker2)));
    w->GoToObject(viaStaff);
    TObjectTreeNode* staff = f.childOf(root, kStaff);
    ASSERT_NE(w->FocusedNode(), nullptr);
    EXPECT_EQ(w->FocusedNode()->Parent(), staff);

    // Both are loaded now: FindNode gives the first in the tree's order.
    const bool stageFirst = f.childOf(root, kStage)->Row() < staff->Row();
    EXPECT_EQ(w->FindNode(kWorker2)->Parent(), stageFirst ? class5A : staff);
    EXPECT_EQ(w->FindNodeData(kWorker2), w->FindNode(kWorker2)->Record);
    EXPECT_EQ(w->FindNodeByLink(kWorker2, qlonglong(linkOf(kWorker2)), nullptr, false)->Parent(), staff);
    EXPECT_EQ(w->FindNode(qlonglong(kAuction)), nullptr);
    // A link shown in an embedded grid goes to its parent's node (its tab
    // and row are the tabs' part); a tree link to its own node.
    w->GoToObjectByLink(qlonglong(linkOf(kIdentityDoc)));
    EXPECT_EQ(f.objIdOf(w->FocusedNode()), kPupil1);
    w->GoToObjectByLink(qlonglong(kWorker2ClassLink));
    EXPECT_EQ(w->FocusedNode()->Parent(), class5A);

    // Among expanded nodes only: a collapsed class hides its children.
    w->CollapseNode(class5A);
    EXPECT_EQ(w->FindNodeByLink(kWorker2, qlonglong(kWorker2ClassLink), nullptr, true), nullptr);
    EXPECT_NE(w->FindNodeByLink(kWorker2, qlonglong(kWorker2ClassLink), nullptr, false), nullptr);
}

TEST(SortedInsertPositionTest, KeepsTheTreeOrder)
{
    // Children in the load order: type order, sort order, caption, id.
    const QList<QList<QVariant>> rows{
        {1, 1, QStringLiteral("Б"), 10}, {1, 1, QStringLiteral("Б"), 20}, {1, 2, QStringLiteral("А"), 5},
        {3, VarNull(), QStringLiteral("В"), 7}, {3, 0, QStringLiteral("А"), 8}};
    TAssociativeArrayList list;
    QList<const TAssociativeArray*> children;
    auto fill = [](TAssociativeArray& r, const QList<QVariant>& v) {
        r.SetValue(QStringLiteral("TYPE_ORDER"), v[0]);
        r.SetValue(QStringLiteral("SORT_ORDER"), v[1]);
        r.SetValue(QStringLiteral("CAPTION"), v[2]);
        r.SetValue(QStringLiteral("OBJ_ID"), v[3]);
    };
    for (const auto& v : rows)
        fill(*list.Add(), v);
    for (int i = 0; i < list.GetCount(); ++i)
        children.append(list.GetItem(i));
    children.insert(1, nullptr); // a placeholder without a record is passed over

    const struct
    {
        QList<QVariant> record;
        int position;
    } cases[] = {
        {{0, 9, QStringLiteral("Я"), 1}, 0},   // a lower type order comes first
        {{1, 1, QStringLiteral("А"), 99}, 0},  // caption before the first
        {{1, 1, QStringLiteral("б"), 15}, 2},  // same caption in another case: by id, between 10 and 20
        {{1, 1, QStringLiteral("Б"), 25}, 3},  // after both equal captions
        {{1, 2, QStringLiteral("А"), 5}, 4},   // an equal record goes after it
        {{3, VarNull(), QStringLiteral("Г"), 1}, 5}, // Null sort order first, then caption
        {{3, 0, QStringLiteral("Б"), 1}, 6},   // after the last
        {{9, 0, QStringLiteral("А"), 1}, 6},
    };
    for (const auto& c : cases) {
        TAssociativeArray record;
        fill(record, c.record);
        EXPECT_EQ(SortedInsertPosition(children, record), c.position) << c.record[2].toString().toStdString();
    }

    // Captions by the alphabet, "Ё" with "Е": a pupil put into an open
    // class stands where reading the class again puts him.
    TAssociativeArrayList pupils;
    QList<const TAssociativeArray*> classChildren;
    for (const QString& caption : {QStringLiteral("Абрамов"), QStringLiteral("Ежов"), QStringLiteral("Жуков")}) {
        fill(*pupils.Add(), {0, VarNull(), caption, 1});
        classChildren.append(pupils.GetItem(pupils.GetCount() - 1));
    }
    TAssociativeArray yolkin;
    fill(yolkin, {0, VarNull(), QStringLiteral("Ёлкин"), 2});
    EXPECT_EQ(SortedInsertPosition(classChildren, yolkin), 2);
}

TEST_F(ChildWindowTest, InsertedObjectsTakeTheirPlaceOrLoadTheCollapsedBranch)
{
    TMDIChildForm* w = f.open();
    ASSERT_NE(w, nullptr);
    TObjectTreeNode* stage = f.childOf(w->Tree().Root(), kStage);
    w->ExpandNode(stage);
    TObjectTreeNode* class5A = f.childOf(stage, kClass5A);
    TObjectTreeNode* class5B = f.childOf(stage, kClass5B);
    w->ExpandNode(class5A);

    // Expanded parent: the node goes to its sorted place without a read.
    const qint64 pupil = f.school.addObject(kClass5A, 10);
    f.school.setValue(pupil, 55, QStringLiteral("Лебедев"));
    auto record = f.objectRow(kClass5A, pupil);
    ASSERT_EQ(record->GetValue("CAPTION").toString(), "Лебедев");
    f.school.clearCalls();
    TObjectTreeNode* node = w->InsertObjectNodeOf(class5A->Record, *record);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(f.school.calls(QStringLiteral("OBJECTS_LIST")).isEmpty());
    EXPECT_EQ(f.childIds(class5A), f.listed(kClass5A));
    EXPECT_EQ(w->FocusedNode(), node);
    EXPECT_EQ(node->Text, "Лебедев");
    EXPECT_EQ(node->Record->OwnerList(), &w->Module()->NodeRecords);
    EXPECT_NE(node->Record, record.get());

    // Collapsed parent: marked, expanded and read; the one child focused.
    ASSERT_FALSE(class5B->Expanded);
    const qint64 other = f.school.addObject(kClass5B, 10);
    f.school.clearCalls();
    EXPECT_EQ(w->InsertObjectNodeOf(class5B->Record, *f.objectRow(kClass5B, other)), nullptr);
    EXPECT_EQ(listCalls(f.school, kClass5B), 2); // the window's read and ours
    EXPECT_TRUE(class5B->Expanded);
    EXPECT_TRUE(class5B->HasChildrenMark);
    EXPECT_EQ(f.childIds(class5B), QList<qint64>{other});
    EXPECT_EQ(f.objIdOf(w->FocusedNode()), other);
    // With several children the new one is focused.
    w->CollapseNode(class5B);
    const qint64 third = f.school.addObject(kClass5B, 10);
    w->InsertObjectNodeOf(class5B->Record, *f.objectRow(kClass5B, third));
    EXPECT_EQ(class5B->ChildCount(), 2);
    EXPECT_EQ(f.objIdOf(w->FocusedNode()), third);

    // A type that may not stand there, or a parent not in the tree: nothing.
    const int count = class5A->ChildCount();
    auto misplaced = f.objectRow(kClass5A, pupil);
    misplaced->SetValue(QStringLiteral("TYPE_ID"), 84);
    EXPECT_EQ(w->InsertObjectNodeOf(class5A->Record, *misplaced), nullptr);
    EXPECT_EQ(class5A->ChildCount(), count);
    TAssociativeArray absentParent;
    absentParent.SetValue(kObjId, qlonglong(kAuction));
    EXPECT_EQ(w->InsertObjectNodeOf(&absentParent, *record), nullptr);
    EXPECT_EQ(class5A->ChildCount(), count);
}

TEST_F(ChildWindowTest, NodesAddedAndRemovedInEveryWindowOfTheTask)
{
    TMDIChildForm* first = f.open();
    TMDIChildForm* second = f.open();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->windowTitle(), "Школа [1]");
    auto class5AOf = [&](TMDIChildForm* w) {
        TObjectTreeNode* stage = f.childOf(w->Tree().Root(), kStage);
        w->ExpandNode(stage);
        TObjectTreeNode* c = f.childOf(stage, kClass5A);
        w->ExpandNode(c);
        return c;
    };
    TObjectTreeNode* inFirst = class5AOf(first);
    TObjectTreeNode* inSecond = class5AOf(second);
    const qint64 pupil = f.school.addObject(kClass5A, 10);
    // The record as a command gets it: kept by the first window's module.
    TAssociativeArray* made = first->Module()->NodeRecords.Add();
    made->AddFrom(f.objectRow(kClass5A, pupil).get());

    f.main().AddNodeInChildren(*inFirst->Record, *made);
    ASSERT_NE(f.childOf(inFirst, pupil), nullptr);
    ASSERT_NE(f.childOf(inSecond, pupil), nullptr);
    EXPECT_EQ(f.childOf(inSecond, pupil)->Record->OwnerList(), &second->Module()->NodeRecords);
    f.main().RemoveNodeInChildren(*made);
    EXPECT_EQ(f.childOf(inFirst, pupil), nullptr);
    EXPECT_EQ(f.childOf(inSecond, pupil), nullptr);

    // The first window goes with the record it made; the second's node stays whole.
    f.main().AddNodeInChildren(*inFirst->Record, *made);
    WindowOnFixture::closeWindow(first);
    ASSERT_EQ(f.main().ChildWindows.size(), 1);
    TObjectTreeNode* kept = f.childOf(inSecond, pupil);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->Record->GetValue("OBJ_ID").toLongLong(), pupil);
    second->FocusNode(kept);
    EXPECT_EQ(second->Module()->FocusedObjID.toLongLong(), pupil);
}

TEST(CriteriaWindowTest, CriteriaWindowsExpandShowWeightsAndSynchroniseOnClosing)
{
    WindowOnFixture c(kCriteriaLevel, VarNull());
    c.task.SetValue(QStringLiteral("TASK_CAPTION"), QStringLiteral("Конкурсы"));
    TMDIChildForm* w = c.open(0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Mode(), 1);
    EXPECT_FALSE(w->trObjectList->isColumnHidden(1));
    TObjectTreeNode* auction = c.childOf(w->Tree().Root(), kAuction);
    ASSERT_NE(auction, nullptr);
    EXPECT_TRUE(auction->Expanded);
    TObjectTreeNode* lot = c.childOf(auction, kLot);
    ASSERT_NE(lot, nullptr);
    EXPECT_TRUE(lot->Expanded);
    EXPECT_EQ(c.childOf(lot, kCriterion1)->Text2, "60% ");
    EXPECT_EQ(c.childOf(lot, kCriterion2)->Text2, "40% ");
    EXPECT_EQ(w->Tree().data(w->Tree().IndexOf(c.childOf(lot, kCriterion1), 1), Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_FALSE(w->BottomLayoutControl->isVisibleTo(w));

    c.school.clearCalls();
    WindowOnFixture::closeWindow(w);
    EXPECT_EQ(c.school.calls(QStringLiteral("BUILD_KR_VAL_SINCHRONIZE")).size(), 1);

    // Mode 2: a normal window, "< Назад" ends it with 2, closing keeps it.
    TTaskWindowFactory factory;
    std::unique_ptr<ITaskDataModule> module =
        factory.CreateDataModule(&c.main(), c.host->Connector().CurrentUser, c.task, VarNull());
    auto popup = std::make_unique<TMDIChildForm>(&c.main(), module, QStringLiteral("Конкурсы"), 2);
    EXPECT_EQ(module, nullptr);
    EXPECT_TRUE(popup->isWindow());
    EXPECT_TRUE(popup->BottomLayoutControl->isVisibleTo(popup.get()));
    QTimer::singleShot(0, popup->btnClose, &QPushButton::click);
    EXPECT_EQ(popup->ShowModal(), 2);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(popup->Module()->OwnerForm, popup.get());
}

TEST_F(ChildWindowTest, SimpleMenuHidesTheBarsAndTheEditingMenus)
{
    TMDIChildForm* plain = f.open();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(os::plainCaption(plain->miReports->title()), "Отчеты");
    EXPECT_EQ(plain->trObjectList->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_FALSE(plain->actDeleteGroup->isVisible());

    f.host->UserSettings().SimpleMenu = true;
    TMDIChildForm* w = f.open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(os::plainCaption(w->miReports->title()), "Отчёты, Списки, Контроль");
    EXPECT_FALSE(w->ToolBar->isVisibleTo(w));
    EXPECT_FALSE(w->ServiceBar->isVisibleTo(w));
    for (QAction* a : {w->miAdd->menuAction(), w->miEdit->menuAction(), w->miHistory, w->miRestoreDeletedObject,
                       w->miBranchSelect, w->miBranchClear, w->miBranchDelete})
        EXPECT_FALSE(a->isVisible()) << a->objectName().toStdString();
    EXPECT_EQ(w->trObjectList->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_EQ(w->grObjectList->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_TRUE(w->actDeleteGroup->isVisible());
    // The tool bars stay hidden when the bars are switched on again.
    w->SetToolbarsVisible(false);
    w->SetToolbarsVisible(true);
    EXPECT_FALSE(w->ToolBar->isVisibleTo(w));
}

// "Восстановить удаленный объект" showed in every window and did nothing;
// like the history, the old export and the branch items it is never shown.
// The user settings' simplified menu and font reach a window already open
// as soon as the settings are accepted, and the plain menu comes back the
// same way.
TEST_F(ChildWindowTest, TheSettingsReachAnOpenWindowAtOnce)
{
    TMDIChildForm* w = f.open();
    ASSERT_NE(w, nullptr);
    TObjectTreeNode* stage = f.childOf(w->Tree().Root(), kStage);
    ASSERT_NE(stage, nullptr);
    w->FocusNode(stage);
    ASSERT_GT(w->grObjectParams->rowCount(), 0);
    const auto accept = [&](bool simple, int points) {
        onNextModal([=](QWidget* modal) {
            auto* settings = qobject_cast<TUserSettingsForm*>(modal);
            ASSERT_NE(settings, nullptr);
            settings->chbSimpleMenu->setChecked(simple);
            settings->UserFont.setPointSize(points);
            for (QAbstractButton* b : settings->findChild<QDialogButtonBox*>()->buttons())
                if (b->text() == QStringLiteral("OK"))
                    b->click();
        });
        f.main().miUserSettings->trigger();
    };
    // The font a value cell is drawn in.
    const auto cellPoints = [&](int row) {
        const QVariant own = w->grObjectParams->item(row, 1)->data(Qt::FontRole);
        const QFont grid = w->grObjectParams->font();
        return (own.isValid() ? qvariant_cast<QFont>(own).resolve(grid) : grid).pointSize();
    };
    accept(true, 15);
    EXPECT_EQ(os::plainCaption(w->miReports->title()), "Отчёты, Списки, Контроль");
    EXPECT_FALSE(w->ToolBar->isVisibleTo(w));
    EXPECT_FALSE(w->miAdd->menuAction()->isVisible());
    EXPECT_EQ(w->trObjectList->contextMenuPolicy(), Qt::NoContextMenu);
    for (int r = 0; r < w->grObjectParams->rowCount(); ++r)
        EXPECT_EQ(cellPoints(r), 15) << r;
    accept(false, 11);
    EXPECT_EQ(os::plainCaption(w->miReports->title()), "Отчеты");
    EXPECT_EQ(w->ToolBar->isVisibleTo(w), w->ToolbarsVisible()); // the user's bar setting again
    EXPECT_TRUE(w->miAdd->menuAction()->isVisible());
    EXPECT_EQ(w->trObjectList->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(cellPoints(0), 11);
}

TEST_F(ChildWindowTest, TheServiceMenuNeverShowsItsItemsWithoutAnAction)
{
    TMDIChildForm* w = f.open();
    ASSERT_NE(w, nullptr);
    const QStringList hidden{"История", "Экспорт", "Восстановить удаленный объект", "Выделить ветвь",
                             "Очистить ветвь", "Удалить ветвь"};
    QStringList shown;
    for (QAction* a : w->miService->actions())
        if (a->isVisible() && !a->isSeparator())
            shown << a->text();
    for (const QString& text : hidden)
        EXPECT_FALSE(shown.contains(text)) << text.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Импорт объектов из файла"))) << shown.join(u'|').toStdString();
}

TEST_F(ChildWindowTest, LooksAndSizeFollowTheSettings)
{
    f.main().TabsLook = 3;
    f.main().BarButtonSize = 0;
    TMDIChildForm* w = f.open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->TabsLook(), 3);
    EXPECT_EQ(w->ObjectTabControl->shape(), QTabBar::RoundedWest);
    EXPECT_EQ(w->ObjectTabControl->parentWidget(), w->lciTABsLeft);
    EXPECT_FALSE(w->lciTABsTop->isVisibleTo(w));
    EXPECT_EQ(w->ToolBar->iconSize(), QSize(16, 16));
    w->SetTabsLook(1);
    EXPECT_EQ(w->ObjectTabControl->shape(), QTabBar::RoundedNorth);
    EXPECT_EQ(w->ObjectTabControl->parentWidget(), w->lciTABsTop);
    // On top no tab hides behind arrows: they go on over rows.
    EXPECT_FALSE(w->ObjectTabControl->usesScrollButtons());
    w->SetTabsLook(3);
    EXPECT_TRUE(w->ObjectTabControl->usesScrollButtons());
    w->SetTabsLook(1);
    w->SetBarButtonSize(1);
    EXPECT_EQ(w->ToolBar->iconSize(), QSize(32, 32));

    // The sub-window's state is what the next window opens with.
    f.main().show();
    auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    ASSERT_NE(sub, nullptr);
    sub->showMaximized();
    EXPECT_TRUE(f.main().NewChildMaximized);
    sub->showNormal();
    EXPECT_FALSE(f.main().NewChildMaximized);
}

// The state the user last gave an object window is what the next one opens
// with, also when the area restores a window it leaves, and in the next run
// of the program.
TEST_F(ChildWindowTest, TheMaximizedStateOutlivesTheWindowAndTheProgram)
{
    const auto subOf = [](TMDIChildForm* w) { return qobject_cast<QMdiSubWindow*>(w->parentWidget()); };
    f.main().show();
    TMDIChildForm* first = f.open();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(subOf(first)->isMaximized());
    subOf(first)->showMaximized();
    ASSERT_TRUE(f.main().NewChildMaximized);

    // The area restores the first window when it maximizes the second.
    TMDIChildForm* second = f.open();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(subOf(second)->isMaximized());
    TMDIChildForm* third = f.open();
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(subOf(third)->isMaximized());
    for (TMDIChildForm* w : {third, second, first})
        WindowOnFixture::closeWindow(w);
    EXPECT_TRUE(StoredMaximized(QStringLiteral("MDIChildForm"), false));

    // The next run of the program.
    {
        TMainMDIForm nextRun(f.host->MainData());
        EXPECT_TRUE(nextRun.NewChildMaximized);
    }
    TMDIChildForm* again = f.open();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(subOf(again)->isMaximized());

    // Restored by the user: the next window and the next run open normal.
    subOf(again)->showNormal();
    EXPECT_FALSE(f.main().NewChildMaximized);
    EXPECT_FALSE(StoredMaximized(QStringLiteral("MDIChildForm"), true));
    TMDIChildForm* normal = f.open();
    ASSERT_NE(normal, nullptr);
    EXPECT_FALSE(subOf(normal)->isMaximized());
}

// A window opened maximized is resized again by the area when the main window
// takes its final size; that is no choice of the user's, and the state stays
// remembered over any number of starts.
TEST_F(ChildWindowTest, AMaximizedWindowStaysRememberedFromStartToStart)
{
    const QString section = QStringLiteral("MDIChildForm");
    const auto subOf = [](TMDIChildForm* w) { return qobject_cast<QMdiSubWindow*>(w->parentWidget()); };
    StoreMaximized(section, true);
    for (int start = 1; start <= 3; ++start) {
        f.main().NewChildMaximized = StoredMaximized(section, false);
        f.main().resize(800, 600);
        f.main().show();
        TMDIChildForm* w = f.open();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(subOf(w)->isMaximized()) << start;
        f.main().resize(1100 + start * 10, 900);
        QCoreApplication::processEvents();
        EXPECT_TRUE(subOf(w)->isMaximized()) << start;
        EXPECT_EQ(subOf(w)->size(), f.main().MdiArea()->viewport()->size()) << start;
        EXPECT_TRUE(StoredMaximized(section, false)) << start;
        WindowOnFixture::closeWindow(w);
        f.main().hide();
        EXPECT_TRUE(StoredMaximized(section, false)) << start;
    }
    {
        TMainMDIForm nextRun(f.host->MainData());
        EXPECT_TRUE(nextRun.NewChildMaximized);
    }

    // Restored, the window takes the size it is made for, and is remembered
    // so.
    f.main().show();
    TMDIChildForm* w = f.open();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(subOf(w)->isMaximized());
    subOf(w)->showNormal();
    QCoreApplication::processEvents();
    const QRect area = f.main().MdiArea()->viewport()->rect();
    EXPECT_EQ(subOf(w)->size(), QSize(1011, 637).boundedTo(area.size()));
    EXPECT_TRUE(area.contains(subOf(w)->geometry()));
    EXPECT_FALSE(StoredMaximized(section, true));
}
