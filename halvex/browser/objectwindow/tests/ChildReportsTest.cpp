#include "halvex/browser/tests/WindowTestSupport.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "platform/os/AccessKeys.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QResizeEvent>
#include <QFontMetrics>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace velmor;
using namespace testsupport::school;

namespace {

QStringList menuTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* a : menu->actions())
        texts.append(a->isSeparator() ? QStringLiteral("-") : os::plainCaption(a->text()));
    return texts;
}

// The focus change rebuilds the reports menu from the focused auction's
// parameter 89: of the reports that need a value of it only "Итоги по лоту"
// (9) is offered for 59.
TEST(ChildReports, FocusingAnAuctionNarrowsItsReports)
{
    browsertest::WindowOnFixture f(kCriteriaLevel, VarNull());
    f.school.setValue(kAuction, 89, QStringLiteral("59"));
    TMDIChildForm* w = f.open();
    ASSERT_NE(w, nullptr);
    TObjectTreeNode* auction = f.childOf(w->Tree().Root(), kAuction);
    ASSERT_NE(auction, nullptr);
    w->FocusNode(auction);
    const QStringList texts = menuTexts(w->miReports);
    EXPECT_TRUE(texts.contains(QStringLiteral("Итоги по лоту")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Сводная таблица"))); // 7: not narrowed
    for (const char* narrowed : {"Протокол вскрытия конвертов", "Протокол рассмотрения заявок", "Протокол оценки",
                                 "Лист оценки лота", "Предложения участников", "Журнал регистрации"})
        EXPECT_FALSE(texts.contains(QString::fromUtf8(narrowed))) << narrowed;
    browsertest::WindowOnFixture::closeWindow(w);
}

// Three bar rows for pupils and classes: transfer and leave with both icon
// sizes, and one with only a 16-pixel icon (icon 3 has none of 32).
struct ChildButtonsTest : ::testing::Test
{
    browsertest::WindowOnFixture f;
    TMDIChildForm* w = nullptr;
    TObjectTreeNode *stage = nullptr, *cls = nullptr, *pupil = nullptr;

    void SetUp() override
    {
        w = f.open();
        ASSERT_NE(w, nullptr);
        TChildDM& dm = *w->Module();
        for (int i = 0; i < dm.LevelTypes.GetCount(); ++i) {
            TAssociativeArray& rule = *dm.LevelTypes.GetItem(i);
            const int type = rule.GetValue(QStringLiteral("TYPE_ID")).toInt();
            if (type == 8 || type == 10)
                rule.SetValue(QStringLiteral("BAR_ID"), 77);
        }
        const QList<std::pair<int, QString>> rows = {{1, QStringLiteral("PUPIL_TRANSFER")},
                                                     {2, QStringLiteral("PUPIL_LEAVE")},
                                                     {3, QString()}};
        for (const auto& [icon, tag] : rows) {
            const int i = dm.Bars.IndexOfValue(QStringLiteral("ICON_ID"), icon);
            ASSERT_GE(i, 0) << icon;
            TAssociativeArray& bar = *dm.Bars.GetItem(i);
            bar.SetValue(QStringLiteral("BAR_ID"), 77);
            bar.SetValue(QStringLiteral("TAG"), tag.isEmpty() ? VarNull() : QVariant(tag));
            bar.SetValue(QStringLiteral("BUTTON_CAPTION"), QStringLiteral("Кнопка с длинной подписью %1").arg(icon));
        }
        stage = f.childOf(w->Tree().Root(), kStage);
        ASSERT_NE(stage, nullptr);
        w->ExpandNode(stage);
        cls = f.childOf(stage, kClass5A);
        ASSERT_NE(cls, nullptr);
        w->ExpandNode(cls);
        pupil = f.childOf(cls, kPupil1);
        ASSERT_NE(pupil, nullptr);
    }
    void TearDown() override
    {
        if (w)
            browsertest::WindowOnFixture::closeWindow(w);
    }
    QStringList captions() const
    {
        QStringList texts;
        for (const QToolButton* b : w->CustomButtons())
            texts.append(b->text());
        return texts;
    }
};

TEST_F(ChildButtonsTest, ButtonsFollowTheBarSizeAndTheirTags)
{
    w->SetBarButtonSize(0);
    w->FocusNode(pupil);
    ASSERT_EQ(w->CustomButtons().size(), 3);
    EXPECT_EQ(w->ButtonsPanel->height(), 80); // three buttons: two rows
    EXPECT_FALSE(w->lciButtons->isHidden());
    // The pupil's class lies under the stage (77): a transfer, no leave.
    EXPECT_TRUE(w->CustomButtons()[0]->isEnabled());
    EXPECT_FALSE(w->CustomButtons()[1]->isEnabled());
    EXPECT_TRUE(w->CustomButtons()[2]->isEnabled()); // no tag

    // Large buttons: the row with only a small icon gets none.
    w->SetBarButtonSize(1);
    ASSERT_EQ(w->CustomButtons().size(), 2);
    EXPECT_EQ(w->ButtonsPanel->height(), 40);
    EXPECT_EQ(w->CustomButtons()[0]->iconSize(), QSize(32, 32));

    // The class's parent is the stage, whose parent is no class or stage.
    w->FocusNode(cls);
    EXPECT_FALSE(w->CustomButtons()[0]->isEnabled());
}

TEST_F(ChildButtonsTest, NarrowButtonsShowTheirCaptionAsAHint)
{
    w->SetBarButtonSize(0);
    w->FocusNode(pupil);
    ASSERT_EQ(w->CustomButtons().size(), 3);
    const QString first = QStringLiteral("Кнопка с длинной подписью 1");
    // The panel takes the width the window gives it (the offscreen window
    // is not laid out, so the resize is sent as the layout would).
    const auto widen = [&](int width) {
        const QSize old = w->ButtonsPanel->size();
        w->ButtonsPanel->resize(width, old.height());
        QResizeEvent event(w->ButtonsPanel->size(), old);
        QCoreApplication::sendEvent(w->ButtonsPanel, &event);
    };
    widen(2000);
    EXPECT_EQ(captions().value(0), first);
    EXPECT_EQ(w->CustomButtons()[0]->toolTip(), QString());
    widen(60);
    EXPECT_EQ(captions(), (QStringList{QString(), QString(), QString()}));
    // A bare icon still says what it does, in its hint and to a screen reader.
    EXPECT_EQ(w->CustomButtons()[0]->toolTip(), first);
    EXPECT_EQ(w->CustomButtons()[0]->accessibleName(), first);
    widen(2000);
    EXPECT_EQ(captions().value(0), first);

    // Too narrow for one line but wide enough for two: the caption wraps
    // (the button is two lines high).
    const QFontMetrics metrics(w->CustomButtons()[0]->font());
    const int glyph = w->CustomButtons()[0]->iconSize().width();
    const int oneLine = metrics.horizontalAdvance(first) + glyph;
    const int twoLines = qMax(metrics.horizontalAdvance(QStringLiteral("Кнопка с длинной")),
                              metrics.horizontalAdvance(QStringLiteral("подписью 1"))) + glyph;
    ASSERT_LT(twoLines + 2, oneLine);
    widen(oneLine + twoLines);
    EXPECT_EQ(captions().value(0), QStringLiteral("Кнопка с длинной\nподписью 1"));
    EXPECT_EQ(w->CustomButtons()[0]->toolTip(), QString());
}

// Tab goes from the tree to the enabled custom buttons, skipping one that
// is off, and on to the tabs.
TEST_F(ChildButtonsTest, TabGoesFromTheTreeThroughTheEnabledButtons)
{
    w->SetBarButtonSize(0);
    w->FocusNode(pupil);
    ASSERT_EQ(w->CustomButtons().size(), 3);
    ASSERT_FALSE(w->CustomButtons()[1]->isEnabled());
    f.main().show();
    f.main().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.main()));
    w->trObjectList->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->trObjectList->hasFocus(); }, 1000));
    QList<QWidget*> reached;
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget();
    }
    EXPECT_EQ(reached, (QList<QWidget*>{w->CustomButtons()[0], w->CustomButtons()[2], w->ObjectTabControl}));
}

// A bar of two rows in the database: the type whose first rule names it
// gets both, in their order.
TEST(ChildReports, ABarOfTwoRowsGivesTheTypeBothButtons)
{
    browsertest::WindowOnFixture f;
    const QString bar = QStringLiteral("INSERT INTO FX_BAR (LEVEL_ID, BAR_ID, SORT_ORDER, BUTTON_CAPTION, ICON_ID, TAG, "
                                       "DO_FUNC) VALUES (1, 77, %1, '%2', 1, '%3', '%4')");
    f.school.exec(bar.arg(2).arg(QStringLiteral("Выбытие"), QStringLiteral("PUPIL_LEAVE"),
                                 QStringLiteral("TSR3_PUPIL_LEAVE")));
    f.school.exec(bar.arg(1).arg(QStringLiteral("Перевести"), QStringLiteral("PUPIL_TRANSFER"),
                                 QStringLiteral("TSR3_PUPIL_TRANSFER")));
    f.school.exec(QStringLiteral("UPDATE FX_TYPE_RULE SET BAR_ID = 77 WHERE LEVEL_ID = 1 AND PARENT_TYPE_ID = 8 "
                                 "AND TYPE_ID = 10"));
    TMDIChildForm* w = f.open();
    ASSERT_NE(w, nullptr);
    TChildDM& dm = *w->Module();
    dm.LoadTypeBars(10);
    ASSERT_EQ(dm.TypeBars.GetCount(), 2);
    EXPECT_EQ(dm.TypeBars.GetItem(0)->GetValue(QStringLiteral("BUTTON_CAPTION")).toString(), "Перевести");
    EXPECT_EQ(dm.TypeBars.GetItem(1)->GetValue(QStringLiteral("BUTTON_CAPTION")).toString(), "Выбытие");
    dm.LoadTypeBars(8); // the class's rule names no bar
    EXPECT_EQ(dm.TypeBars.GetCount(), 0);
    browsertest::WindowOnFixture::closeWindow(w);
}

// The menu is opened from its bar with the mouse, as the user does, on an
// object without reports (the stage), and after a click on a class in the
// tree, which has some; in the plain and the simplified menu alike.
TEST(ChildReports, TheReportsMenuDropsDownFromItsBarAfterAnObjectWithoutReports)
{
    browsertest::WindowOnFixture f;
    f.main().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.main()));
    for (const bool simple : {false, true}) {
        SCOPED_TRACE(simple ? "simplified menu" : "plain menu");
        f.host->UserSettings().SimpleMenu = simple;
        TMDIChildForm* w = f.open();
        ASSERT_NE(w, nullptr);
        QMenuBar* bar = w->ChildBarManager;
        const auto clickBar = [&] {
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(w->miReports->menuAction()).center());
        };
        const auto clickNode = [&](TObjectTreeNode* node) {
            const QModelIndex at = w->Tree().IndexOf(node);
            QTest::mouseClick(w->trObjectList->viewport(), Qt::LeftButton, {}, w->trObjectList->visualRect(at).center());
            QCoreApplication::processEvents();
        };
        TObjectTreeNode* stage = f.childOf(w->Tree().Root(), kStage);
        ASSERT_NE(stage, nullptr);
        w->ExpandNode(stage);
        TObjectTreeNode* cls = f.childOf(stage, kClass5A);
        ASSERT_NE(cls, nullptr);
        for (int round = 0; round < 2; ++round) {
            clickNode(stage);
            ASSERT_EQ(w->FocusedNode(), stage);
            EXPECT_FALSE(w->miReports->menuAction()->isEnabled()) << round;
            clickBar();
            QCoreApplication::processEvents();
            EXPECT_FALSE(w->miReports->isVisible()) << "an empty menu dropped down";
            clickNode(cls);
            ASSERT_EQ(w->FocusedNode(), cls) << round;
            clickBar();
            EXPECT_TRUE(QTest::qWaitFor([&] { return w->miReports->isVisible(); }, 1000)) << round;
            EXPECT_TRUE(menuTexts(w->miReports).contains(QStringLiteral("Список класса")));
            if (QWidget* popup = QApplication::activePopupWidget())
                QTest::keyClick(popup, Qt::Key_Escape);
            QCoreApplication::processEvents();
        }
        browsertest::WindowOnFixture::closeWindow(w);
    }
}

} // namespace
