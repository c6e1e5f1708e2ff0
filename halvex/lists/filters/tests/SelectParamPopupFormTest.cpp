/*
 * Drives the parameter picker as a user would, with keys, typed letters and mouse clicks, against
 * the school fixture database. Each test opens it for a parameter id and a type, acts on its tree
 * and then reads the choice, the focused row and the search text back. The last test also counts
 * the calls of the procedure that reads the tree and checks that no transaction stays open. Key
 * presses go straight to the tree widget, while clicks and the drawing check need the picker to be
 * shown first.
 */
#include "halvex/lists/filters/SelectParamPopupFormUnit.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/exchange/editors/PopupEdit.h"
#include "platform/fb/Transaction.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QTest>
#include <QTreeView>

#include <algorithm>

#include <gtest/gtest.h>

using namespace velmor;
using namespace testsupport::school;

namespace {

constexpr int kPupilType = 10;

struct SelectParamPopupFormTest : ::testing::Test
{
    browsertest::HostOnFixture f;
    TAssociativeArray task;
    // Declared after the host and the task because it is given pointers into both; members are
    // destroyed in reverse order, so it goes before them.
    std::unique_ptr<TChildDM> dm;
    PopupEdit box;
    // Has to come after the data module and the box, so that it is destroyed while both still
    // exist.
    std::unique_ptr<TSelectParamPopupForm> picker;
    int beeps = 0;

    SelectParamPopupFormTest()
    {
        task.SetValue("LEVEL_ID", kBrowserLevel);
        dm =
            std::make_unique<TChildDM>(&f.host->Connector().CurrentUser, &task, qlonglong(kSchool));
        picker = std::make_unique<TSelectParamPopupForm>(nullptr, *dm, kBrowserLevel);
        picker->SetBeepHook([this] { ++beeps; });
        box.resize(300, 22);
    }

    void open(const QVariant& paramId, const QVariant& typeId = kPupilType)
    {
        picker->InitPopup("как было", paramId, &box, typeId);
    }
    // Gives an empty text when no row is focused, so a comparison with a caption fails instead of
    // reading row -1.
    QString focusedCaption() const
    {
        const int row = picker->FocusedRow();
        return row < 0 ? QString() : picker->Rows().GetItem(row)->GetValue("CAPTION").toString();
    }
    void press(int key) const { QTest::keyClick(picker->trParams, Qt::Key(key)); }
    // Typed characters as the keyboard gives them (QTest knows only ASCII keys).
    void typeText(const QString& text) const
    {
        // One key press per character. The key code is left unknown, so the text of the event is
        // all the picker can go by.
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(picker->trParams, &press);
        }
    }
};

} // namespace

TEST_F(SelectParamPopupFormTest, TheDropDownIsOneRowHigherPerRowUpTo230)
{
    // The numbers fit 19 pixels a row plus 1: 10 * 19 + 1 = 191. Twenty rows would give 381 and
    // are cut to 230, and no rows count as one, 19 + 1 = 20.
    EXPECT_EQ(TSelectParamPopupForm::DropDownHeight(10, 18), 191);
    EXPECT_EQ(TSelectParamPopupForm::DropDownHeight(20, 18), 230);
    EXPECT_EQ(TSelectParamPopupForm::DropDownHeight(0, 18), 20);

    // The box takes the size as its minimum too, at least at its own width
    // and as wide as the longest caption at its level needs.
    picker->DefaultRowHeight = 18;
    open(55);
    // Twelve rows would need 12 * 19 + 1 = 229 and stay just under the limit, so only a longer
    // tree shows that the height is cut.
    ASSERT_GT(picker->Rows().GetCount(), 12);
    EXPECT_EQ(box.PopupHeight(), 230);
    EXPECT_EQ(box.PopupSize().height(), 230);
    EXPECT_GE(box.PopupSize().width(), 300);
    int widest = 0;
    for (int row = 0; row < picker->Rows().GetCount(); ++row)
        widest = std::max(widest, picker->trParams->fontMetrics().horizontalAdvance(
                                      picker->Rows().GetItem(row)->GetValue(QStringLiteral("CAPTION")).toString()));
    EXPECT_GT(box.PopupSize().width(), widest);
    EXPECT_EQ(box.Popup(), picker.get());

    // A type with no parameters: one row high.
    open(VarNull(), 999);
    // The earlier tree must be gone too, and with no leaf to fall back on the chosen id is null.
    EXPECT_EQ(picker->Rows().GetCount(), 0);
    EXPECT_EQ(box.PopupHeight(), 20);
    EXPECT_TRUE(VarIsNull(picker->GetChosenParamID()));
}

TEST_F(SelectParamPopupFormTest, TypingLooksCaptionsUpByTheirBeginningInEitherCase)
{
    // A caption in lower case behind "Фамилия".
    f.school.exec("INSERT INTO FX_PARAM (PARAM_ID, PARAM_TYPE, PARAM_CAPTION) VALUES (9701, 8, "
                  "'физкультурная группа')");
    f.school.exec("INSERT INTO FX_TYPE_PARAM (TYPE_ID, PARAM_ID, TAB_ID, SORT_ORDER) VALUES (10, "
                  "9701, 5, 99)");
    open(55);
    picker->show();

    typeText("Ф");
    // One letter stops at the first match. The second letter rules "Фамилия" out and moves the
    // focus on to the lower-case caption, while the search text stays as typed.
    EXPECT_EQ(focusedCaption(), "Фамилия");
    typeText("И");
    EXPECT_EQ(focusedCaption(), "физкультурная группа");
    EXPECT_EQ(picker->SearchText(), "ФИ");

    // The red-on-yellow beginning is drawn.
    const QImage shot = picker->trParams->viewport()->grab().toImage();
    // Looks for a single pixel of pure yellow in the drawn tree and stops at the first one.
    bool yellow = false;
    for (int y = 0; y < shot.height() && !yellow; ++y)
        for (int x = 0; x < shot.width() && !yellow; ++x)
            yellow = shot.pixelColor(x, y) == QColor(Qt::yellow);
    EXPECT_TRUE(yellow);

    // A star and Ё are no search characters; a letter that matches nothing beeps and is dropped.
    typeText("*Ё");
    // Ignored characters are silent and leave the search text alone; only a letter that could have
    // been searched for beeps.
    EXPECT_EQ(beeps, 0);
    typeText("щ");
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(picker->SearchText(), "ФИ");
    EXPECT_EQ(focusedCaption(), "физкультурная группа");
    press(Qt::Key_Backspace);
    EXPECT_EQ(picker->SearchText(), "Ф");
}

TEST_F(SelectParamPopupFormTest, AGroupIsNeverChosen)
{
    open(56);
    picker->show();
    const int group = picker->FindRow("T3");
    ASSERT_GE(group, 0);
    picker->ChooseNode(group);
    EXPECT_FALSE(picker->IsChosen());

    // Enter on the focused group, then two clicks on it.
    QTest::mouseClick(
        picker->trParams->viewport(), Qt::LeftButton, {},
        picker->trParams->visualRect(picker->trParams->model()->index(0, 0)).center());
    // Proves that the click at the first top-level row really hit the group "T3"; otherwise the
    // checks below would say nothing about groups.
    ASSERT_EQ(picker->FocusedRow(), group);
    press(Qt::Key_Return);
    QTest::mouseClick(
        picker->trParams->viewport(), Qt::LeftButton, {},
        picker->trParams->visualRect(picker->trParams->model()->index(0, 0)).center());
    EXPECT_FALSE(picker->IsChosen());
    // The refused attempts must also leave the id given at opening in place.
    EXPECT_EQ(picker->GetChosenParamID().toLongLong(), 56);

    // A leaf: the first click only focuses it, the second chooses it.
    const QModelIndex surname =
        picker->trParams->model()->index(0, 0, picker->trParams->model()->index(0, 0));
    // Both clicks use the same point, so the second one meets the leaf that the first has focused.
    const QPoint at = picker->trParams->visualRect(surname).center();
    QTest::mouseClick(picker->trParams->viewport(), Qt::LeftButton, {}, at);
    EXPECT_FALSE(picker->IsChosen());
    QTest::mouseClick(picker->trParams->viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(picker->IsChosen());
    EXPECT_EQ(picker->GetChosenParamID().toLongLong(), 55);
    EXPECT_EQ(picker->PathText(), "Основные сведения -> Фамилия");
    EXPECT_EQ(picker->ParamType().toInt(), 8);
}

TEST_F(SelectParamPopupFormTest, AnUnknownParameterFallsBackToTheFirstLeafAsAChange)
{
    open(123456);
    // Parameter 55 is the first leaf of the first group; the focus and the path have to agree with
    // the id.
    EXPECT_EQ(picker->GetChosenParamID().toLongLong(), 55);
    EXPECT_EQ(picker->PathText(), "Основные сведения -> Фамилия");
    EXPECT_EQ(focusedCaption(), "Фамилия");
    // Choosing the focused leaf reports it although the row will see its own id.
    press(Qt::Key_Return);
    EXPECT_TRUE(picker->IsChosen());
}

TEST_F(SelectParamPopupFormTest, EachOpeningStartsWithoutAChoiceAndReadsTheTreeOnlyForAnotherType)
{
    open(55);
    const int document = picker->FindRow("441");
    ASSERT_GE(document, 0);
    picker->ChooseNode(document);
    EXPECT_TRUE(picker->IsChosen());
    EXPECT_EQ(picker->PathText(), "Документ, удостоверяющий личность -> Вид документа");
    EXPECT_EQ(picker->ListID().toInt(), 143);

    // Another row's drop-down, closed without a choice.
    open(57);
    // The choice made at the previous opening must not leak into this one, or the second row would
    // take over the first row's parameter.
    EXPECT_FALSE(picker->IsChosen());
    EXPECT_EQ(picker->GetChosenParamID().toLongLong(), 57);

    EXPECT_FALSE(picker->ParamsTransaction().isActive());
    // Two openings for type 10 made one call; the tree is kept as long as the type stays the same.
    EXPECT_EQ(f.school.calls("TAB_PARAMS_LIST2").size(), 1);
    open(VarNull(), 14);
    const auto calls = f.school.calls("TAB_PARAMS_LIST2");
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls.at(1).arg("TYPE_ID").toInt64(), 14);
    EXPECT_EQ(calls.at(1).arg("LEVEL_ID").toInt64(), kBrowserLevel);
    // The picker reads in its own transaction and has to end it after each load, without leaving
    // the connector's shared one open either.
    EXPECT_FALSE(picker->ParamsTransaction().isActive());
    EXPECT_FALSE(f.host->Connector().trBase.isActive());
}
