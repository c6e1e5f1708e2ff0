// The browser window's tabs and parameter grid on the school fixture,
// offscreen, with the recording factory's stub editors and scripted boxes.

#include "halvex/browser/tests/WindowTestSupport.h"

#include "halvex/browser/tests/InputEvents.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/objectwindow/ObjectsInGridWidget.h"
#include "halvex/browser/datamodule/TesseranUtilsUnit.h"
#include "halvex/browser/tests/support/RecordingDialogs.h"
#include "testsupport/ScriptedPrompts.h"
#include "testsupport/TextFit.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLayout>
#include <QMdiSubWindow>
#include <QPointer>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace velmor;
using namespace testsupport::school;
using browsertest::key;
using browsertest::wheel;

namespace {

const QString kVal = QStringLiteral("VAL");

struct ParamGridTest : ::testing::Test
{
    browsertest::WindowOnFixture f;
    testsupport::ScriptedPrompts prompts;
    browsertest::RecordingDialogs dialogs;
    TMDIChildForm* w = nullptr;

    ParamGridTest()
    {
        w = f.open();
        EXPECT_NE(w, nullptr);
        w->resize(1000, 500);
        w->show();
    }
    ~ParamGridTest() override
    {
        browsertest::WindowOnFixture::closeWindow(w);
        EXPECT_TRUE(prompts.allAnswered());
    }
    TObjectTreeNode* node(qint64 objId)
    {
        TObjectTreeNode* stage = f.childOf(w->Tree().Root(), kStage);
        w->ExpandNode(stage);
        if (objId == kStage)
            return stage;
        TObjectTreeNode* cls = f.childOf(stage, kClass5A);
        if (objId == kClass5A)
            return cls;
        w->ExpandNode(cls);
        return f.childOf(cls, objId);
    }
    void focus(qint64 objId, int tab = -1)
    {
        w->FocusNode(node(objId));
        if (tab >= 0)
            w->ObjectTabControl->setCurrentIndex(tab);
    }
    QTableWidget& grid() { return *w->grObjectParams; }
    // The table row of the parameter (through the index column).
    int rowOf(int paramId)
    {
        for (int r = 0; r < grid().rowCount(); ++r) {
            const int i = grid().item(r, 3)->data(Qt::DisplayRole).toInt();
            if (w->Module()->Params.GetItem(i)->GetValue(QStringLiteral("PARAM_ID")).toInt() == paramId)
                return r;
        }
        ADD_FAILURE() << "no row of " << paramId;
        return -1;
    }
    void focusParam(int paramId) { grid().setCurrentCell(rowOf(paramId), 1); }
    QString shown(int paramId) { return grid().item(rowOf(paramId), 1)->text(); }
    QAction* item(const char* name) { return w->editParamPopupMenu->findChild<QAction*>(QString::fromLatin1(name)); }
    void popup()
    {
        // The popup's enabling runs before the menu shows; the menu is closed at once.
        QMetaObject::invokeMethod(w->editParamPopupMenu, "close", Qt::QueuedConnection);
        emit grid().customContextMenuRequested(QPoint(5, 5));
    }
};

} // namespace

TEST_F(ParamGridTest, TabsOneTabNoneAndTheIndexOfEachType)
{
    // A class has one tab: no strip, parameters read with a Null TAB_ID.
    f.school.clearCalls();
    focus(kClass5A);
    EXPECT_TRUE(w->lciTABsTop->isHidden());
    EXPECT_EQ(w->ObjectTabControl->count(), 0);
    const auto reads = f.school.calls(QStringLiteral("OBJECT_PARAMS_LIST"));
    ASSERT_FALSE(reads.isEmpty());
    EXPECT_TRUE(reads.last().arg(QStringLiteral("TAB_ID")).isNull());
    EXPECT_EQ(shown(48), "5А");

    // A pupil has four, the movement last; the type's last tab comes back
    // with the type.
    focus(kPupil1);
    ASSERT_EQ(w->ObjectTabControl->count(), 4);
    EXPECT_FALSE(w->lciTABsTop->isHidden());
    EXPECT_EQ(w->ObjectTabControl->tabText(2), "Дополнительно");
    EXPECT_EQ(w->ObjectTabControl->tabText(3), "Движение");
    w->ObjectTabControl->setCurrentIndex(2);
    EXPECT_EQ(f.school.calls(QStringLiteral("OBJECT_PARAMS_LIST")).last().arg(QStringLiteral("TAB_ID")).toInt(), 5);
    focus(kClass5A);
    focus(kPupil2);
    EXPECT_EQ(w->ObjectTabControl->currentIndex(), 2);
    EXPECT_EQ(w->Module()->Params.GetItem(0)->GetValue(QStringLiteral("PARAM_ID")).toInt(), kAverageMark);

    // Tabs on the left; the tab shown stays.
    w->ObjectTabControl->setCurrentIndex(1);
    w->SetTabsLook(2);
    EXPECT_EQ(w->ObjectTabControl->currentIndex(), 1);
    EXPECT_EQ(w->ObjectTabControl->shape(), QTabBar::RoundedWest);
    EXPECT_FALSE(w->lciTABsLeft->isHidden());
    EXPECT_TRUE(w->lciTABsTop->isHidden());
    EXPECT_EQ(w->ObjectTabControl->count(), 4);
    w->ObjectTabControl->setCurrentIndex(0);
    EXPECT_EQ(shown(55), "Смирнова");
    focus(kClass5A);
    EXPECT_TRUE(w->lciTABsLeft->isHidden());
}

TEST_F(ParamGridTest, TextsColoursAndCaptionMarks)
{
    f.school.setValue(kPupil1, kAverageMark, "3.14159");
    const qint64 pupil4 = f.school.addObject(kClass5A, 10);
    focus(kPupil1, 2);
    EXPECT_EQ(shown(kAverageMark), "3.14");
    EXPECT_EQ(grid().item(rowOf(kAverageMark), 2)->text(), "балл");
    focus(kPupil1, 0);
    EXPECT_EQ(shown(kPersonalFileNo), "101");
    const QColor grey = ColorFromBGR(0x808080), red = ColorFromBGR(0x0000FF);
    EXPECT_EQ(grid().item(rowOf(kPersonalFileNo), 0)->data(Qt::ForegroundRole).value<QColor>(), grey);
    EXPECT_NE(grid().item(rowOf(55), 0)->data(Qt::ForegroundRole).value<QColor>(), red);
    EXPECT_EQ(grid().item(rowOf(55), 1)->data(Qt::ForegroundRole).value<QColor>(), ColorFromBGR(255));
    EXPECT_FALSE(grid().item(rowOf(55), 0)->flags() & Qt::ItemIsSelectable);
    w->FocusNode(node(kClass5A));
    w->ExpandNode(node(kClass5A));
    w->FocusNode(f.childOf(node(kClass5A), pupil4));
    EXPECT_EQ(grid().item(rowOf(55), 0)->data(Qt::ForegroundRole).value<QColor>(), red);

    // A deleted value is struck out with the colours on and off; the
    // colours follow the setting.
    focus(kPupil1, 0);
    for (int colours : {1, 0}) {
        f.host->UserSettings().gpParamColors->SetItemIndex(colours);
        w->Module()->FindParamRecord(qlonglong(55))->SetValue(QStringLiteral("IS_DEL"), 1);
        w->FillParamsGrid();
        EXPECT_TRUE(grid().item(rowOf(55), 1)->data(Qt::FontRole).value<QFont>().strikeOut()) << colours;
        EXPECT_FALSE(grid().item(rowOf(56), 1)->data(Qt::FontRole).value<QFont>().strikeOut()) << colours;
        EXPECT_EQ(grid().item(rowOf(55), 1)->data(Qt::ForegroundRole).isValid(), colours == 0) << colours;
    }
}

TEST_F(ParamGridTest, AddressesAndPastingThroughTheClipboard)
{
    QClipboard* clipboard = QApplication::clipboard();
    f.school.exec(QStringLiteral("INSERT INTO VALA (PARAM_ID, OBJ_ID, USER_ID, REGION, DISTRICT, TOWN, STREET, HOUSE, "
                                 "LITER, FLAT, POST_INDEX) VALUES (103, :O, 2, 'Область', 'Район', 'Город', "
                                 "'Мира', '1', 'А', '12', '123456')"),
                  {{"O", kPupil1}});
    focus(kPupil1, 2);
    focusParam(103);
    key(&grid(), Qt::Key_C, Qt::ControlModifier);
    const QStringList fields = clipboard->text().split(u'|');
    ASSERT_EQ(fields.size(), 13) << clipboard->text().toStdString();
    EXPECT_EQ(fields[0], "18");
    EXPECT_EQ(fields[4], "Область");
    EXPECT_EQ(fields[12], "123456");
    const QString address = clipboard->text();

    // Into another pupil's address: the value and all nine parts.
    focus(kPupil2, 2);
    focusParam(103);
    f.school.clearCalls();
    key(&grid(), Qt::Key_V, Qt::ControlModifier);
    auto stored = f.school.calls(QStringLiteral("ADR_ADD"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].arg(QStringLiteral("OBJ_ID")).toInt64(), kPupil2);
    EXPECT_EQ(stored[0].arg(QStringLiteral("REGION")).toString(), "Область");
    EXPECT_EQ(stored[0].arg(QStringLiteral("STREET")).toString(), "Мира");
    EXPECT_EQ(stored[0].arg(QStringLiteral("FLAT")).toString(), "12");
    EXPECT_EQ(stored[0].arg(QStringLiteral("POST_INDEX")).toString(), "123456");
    EXPECT_EQ(shown(103), fields[3]);

    // The grids' four fields would empty the parts: refused, and said.
    f.school.clearCalls();
    clipboard->setText(QStringLiteral("18|||Другой адрес"));
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("можно вставить только адрес"));
    key(&grid(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(f.school.calls(QStringLiteral("ADR_ADD")).isEmpty());
    EXPECT_EQ(shown(103), fields[3]);

    // Into an integer: refused; into a text: accepted; "12,5" likewise.
    focus(kPupil2, 0);
    for (const QString& text : {address, QStringLiteral("12,5")}) {
        clipboard->setText(text);
        focusParam(kPersonalFileNo);
        w->Module()->FindParamRecord(qlonglong(kPersonalFileNo))->SetValue(QStringLiteral("EDIT_TYPE"), 1);
        prompts.answerMessage(os::ModalResult::OK, QStringLiteral("не является целым числом"));
        key(&grid(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_TRUE(f.school.calls(QStringLiteral("VAL_ADD")).isEmpty()) << text.toStdString();
        focusParam(57);
        key(&grid(), Qt::Key_V, Qt::ControlModifier);
        ASSERT_FALSE(f.school.calls(QStringLiteral("VAL_ADD")).isEmpty()) << text.toStdString();
        EXPECT_EQ(f.school.calls(QStringLiteral("VAL_ADD")).last().arg(QStringLiteral("VAL")).toString(),
                  text == address ? fields[3] : text);
        f.school.clearCalls();
    }

    // A list value of another list is refused; a row with EDIT_TYPE 0
    // ignores Ctrl+V.
    focusParam(88); // list 30
    clipboard->setText(QStringLiteral("6|25|%1|Общеобразовательный").arg(kGeneralClass));
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("не из списка поля"));
    key(&grid(), Qt::Key_V, Qt::ControlModifier);
    clipboard->setText(QStringLiteral("1|||77"));
    w->Module()->FindParamRecord(qlonglong(kPersonalFileNo))->SetValue(QStringLiteral("EDIT_TYPE"), 0);
    focusParam(kPersonalFileNo);
    key(&grid(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(f.school.calls(QStringLiteral("VAL_ADD")).isEmpty());
}

TEST_F(ParamGridTest, PastedValuesMeetTheEditMask)
{
    focus(kPupil1, 2);
    QClipboard* clipboard = QApplication::clipboard();
    f.school.clearCalls();
    clipboard->setText(QStringLiteral("9|||123-456"));
    focusParam(kInsuranceNo); // REXP: SNILS
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("\"123-456\" не подходит к образцу поля"));
    key(&grid(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(f.school.calls(QStringLiteral("VAL_ADD")).isEmpty());
    clipboard->setText(QStringLiteral("9|||123-456-789 01"));
    key(&grid(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(f.school.calls(QStringLiteral("VAL_ADD")).size(), 1);
    EXPECT_EQ(shown(kInsuranceNo), "123-456-789 01");
}

// A date copied from elsewhere goes onto a date cell as a date typed there
// would, by Ctrl+V and by the menu's «Вставить значение»; what is no date is
// refused in words, the old date kept.
TEST_F(ParamGridTest, ADatePastedOntoADateCellIsStoredOrRefusedInWords)
{
    QClipboard* clipboard = QApplication::clipboard();
    focus(kPupil1, 0);
    focusParam(89);
    const auto storedVal = [this] {
        const auto calls = f.school.calls(QStringLiteral("VAL_ADD"));
        return calls.isEmpty() ? QString() : calls.last().arg(QStringLiteral("VAL")).toString();
    };
    f.school.clearCalls();
    clipboard->setText(QStringLiteral("01.09.2015"));
    key(&grid(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(storedVal(), QStringLiteral("01.09.2015"));
    EXPECT_EQ(shown(89), QStringLiteral("01.09.2015"));

    f.school.clearCalls();
    clipboard->setText(QStringLiteral("2016-03-02"));
    popup();
    item("miPasteParamValue")->trigger();
    EXPECT_EQ(storedVal(), QStringLiteral("02.03.2016"));
    EXPECT_EQ(shown(89), QStringLiteral("02.03.2016"));

    for (const char* refused : {"29.02.2025", "01.09.25", "01/09/2025"}) {
        f.school.clearCalls();
        clipboard->setText(QString::fromUtf8(refused));
        prompts.answerMessage(os::ModalResult::OK,
                              QStringLiteral("\"%1\" не является датой").arg(QString::fromUtf8(refused)));
        key(&grid(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_TRUE(prompts.allAnswered()) << refused;
        EXPECT_TRUE(f.school.calls(QStringLiteral("VAL_ADD")).isEmpty()) << refused;
        EXPECT_EQ(shown(89), QStringLiteral("02.03.2016"));
    }
}

TEST_F(ParamGridTest, PopupEnabling)
{
    f.school.setValue(kPupil1, kPersonalFile, "дело.doc");
    focus(kPupil1, 0);
    focusParam(kPersonalFileNo); // read only
    popup();
    EXPECT_FALSE(item("miEditParam")->isEnabled());
    EXPECT_FALSE(item("miDropParam")->isEnabled());
    EXPECT_FALSE(item("miPasteParamValue")->isEnabled());
    EXPECT_TRUE(item("miCopyParamValue")->isEnabled());
    EXPECT_TRUE(item("miObjectParamInfo")->isEnabled());
    EXPECT_FALSE(item("miEditList")->isVisible());
    EXPECT_FALSE(item("miOpenDoc")->isVisible());
    focusParam(88); // its list editable
    popup();
    EXPECT_TRUE(item("miEditParam")->isEnabled());
    EXPECT_TRUE(item("miEditList")->isVisible());
    item("miEditList")->trigger();
    EXPECT_EQ(dialogs.Created, QStringList{"TListEditorForm"});
    EXPECT_EQ(dialogs.LastListId.toInt(), 30);

    focus(kPupil1, 2);
    focusParam(kRegionalCode); // EDIT_TYPE -1
    popup();
    EXPECT_FALSE(item("miCopyParamValue")->isEnabled());
    EXPECT_FALSE(item("miObjectParamInfo")->isEnabled());
    focusParam(kContactsHeader); // kind 14
    popup();
    EXPECT_FALSE(item("miEditParam")->isEnabled());
    focusParam(kPersonalFile); // a file with a value
    popup();
    EXPECT_TRUE(item("miOpenDoc")->isVisible());

    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Данные изменены пользователем:"));
    item("miObjectParamInfo")->trigger();
    EXPECT_EQ(prompts.shown().last().message.type, os::MsgType::Information);
}

TEST_F(ParamGridTest, EditingStoresShowsFitsAndFollowsTheChecks)
{
    focus(kPupil1, 0);
    const int before = grid().height();
    EXPECT_EQ(before, w->ParamsGridContentHeight());
    const QString longName = QStringLiteral("Пётр ") + QString(QStringLiteral("очень длинное имя ")).repeated(12);
    dialogs.ScriptResult(QStringLiteral("TEditListForm"), 1);
    dialogs.EditorWrites(QStringLiteral("TEditListForm")).SetValue(kVal, longName);
    focusParam(56);
    f.school.clearCalls();
    key(&grid(), Qt::Key_Return);
    ASSERT_EQ(f.school.calls(QStringLiteral("VAL_ADD")).size(), 1);
    EXPECT_EQ(shown(56), longName.trimmed());
    // Longer than a row of the whole screen: its hint holds it whole; a
    // short value has none.
    ASSERT_GT(grid().fontMetrics().horizontalAdvance(longName.trimmed()), grid().screen()->availableGeometry().width());
    EXPECT_EQ(grid().item(rowOf(56), 1)->toolTip(), longName.trimmed());
    EXPECT_TRUE(grid().item(rowOf(89), 1)->toolTip().isEmpty());
    EXPECT_GT(grid().height(), before);
    EXPECT_EQ(grid().height(), w->ParamsGridContentHeight());
    EXPECT_EQ(grid().verticalScrollBar()->maximum(), 0);

    // The birth date's check refuses 01.01.1900 on event 2: nothing stored.
    dialogs.ScriptResult(QStringLiteral("TEditDateTimeFormEdit"), 1);
    dialogs.EditorWrites(QStringLiteral("TEditDateTimeFormEdit")).SetValue(kVal, QStringLiteral("01.01.1900"));
    focusParam(89);
    f.school.clearCalls();
    dialogs.Created.clear();
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Дата рождения не может быть 01.01.1900"));
    key(&grid(), Qt::Key_Return);
    EXPECT_TRUE(dialogs.Created.contains(QStringLiteral("TEditDateTimeFormEdit")));
    EXPECT_TRUE(f.school.calls(QStringLiteral("VAL_ADD")).isEmpty());
    // A check refusing event 1 opens no editor.
    f.school.exec(QStringLiteral("UPDATE FX_PARAM SET DO_CHECK_EVENT = 12 WHERE PARAM_ID = 89"));
    f.school.exec(QStringLiteral("INSERT INTO FX_CHECK (CHECK_NO, CHECK_EVENT, REFUSED_VAL, MSG) "
                                 "VALUES (1, 1, '12.03.2014', 'Дату менять нельзя')"));
    focus(kClass5A);
    focus(kPupil1, 0);
    focusParam(89);
    dialogs.Created.clear();
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Дату менять нельзя"));
    key(&grid(), Qt::Key_Return);
    EXPECT_TRUE(dialogs.Created.isEmpty());
}

TEST_F(ParamGridTest, RefreshFlagsRenamingDroppingAndAFailedStore)
{
    // REFRESH_TAB keeps the focused row.
    f.school.exec(QStringLiteral("UPDATE FX_PARAM SET REFRESH_FLAG = 'REFRESH_TAB' WHERE PARAM_ID = 57"));
    focus(kPupil1, 0);
    focusParam(57);
    const int row57 = grid().currentRow();
    f.school.clearCalls();
    w->editParamPopupMenu->findChild<QAction*>(QStringLiteral("miDropParam"))->trigger(); // no question
    ASSERT_EQ(f.school.calls(QStringLiteral("VAL_ADD")).size(), 1);
    EXPECT_EQ(f.school.calls(QStringLiteral("VAL_ADD"))[0].arg(QStringLiteral("IS_DEL")).toInt(), 1);
    EXPECT_EQ(f.school.calls(QStringLiteral("OBJECT_PARAMS_LIST")).size(), 1); // the tab read again
    EXPECT_EQ(grid().currentRow(), row57);
    EXPECT_EQ(shown(57), "");
    // Dropping an empty value does nothing.
    f.school.clearCalls();
    item("miDropParam")->trigger();
    EXPECT_TRUE(f.school.calls(QStringLiteral("VAL_ADD")).isEmpty());
    // A change of type focuses the first row.
    focus(kClass5A);
    focus(kPupil2, 0);
    EXPECT_EQ(grid().currentRow(), 0);

    // An IS_TREEVIEW value renames the node in the tree and the list.
    focusParam(55);
    dialogs.ScriptResult(QStringLiteral("TEditListForm"), 1);
    dialogs.EditorWrites(QStringLiteral("TEditListForm")).SetValue(kVal, QStringLiteral("Смирнова-Белова"));
    key(&grid(), Qt::Key_Return);
    EXPECT_TRUE(w->FocusedNode()->Text.startsWith(QStringLiteral("Смирнова-Белова")));

    // REFRESH_BRANCH reads the node's branch; REFRESH_TREE reads the tree
    // again and focuses the node.
    f.school.exec(QStringLiteral("UPDATE FX_PARAM SET REFRESH_FLAG = 'REFRESH_BRANCH' WHERE PARAM_ID = 57"));
    focus(kClass5A);
    focus(kPupil2, 0);
    dialogs.EditorWrites(QStringLiteral("TEditListForm")).SetValue(kVal, QStringLiteral("Олеговна"));
    focusParam(57);
    f.school.clearCalls();
    key(&grid(), Qt::Key_Return);
    ASSERT_EQ(f.school.calls(QStringLiteral("OBJECTS_LIST")).size(), 1);
    EXPECT_EQ(f.school.calls(QStringLiteral("OBJECTS_LIST"))[0].arg(QStringLiteral("ROOT_ID")).toInt64(), kPupil2);
    f.school.exec(QStringLiteral("UPDATE FX_PARAM SET REFRESH_FLAG = 'REFRESH_TREE' WHERE PARAM_ID = 3001"));
    focus(kStage);
    dialogs.EditorWrites(QStringLiteral("TEditListForm")).SetValue(kVal, QStringLiteral("Ступень"));
    focusParam(3001);
    f.school.clearCalls();
    key(&grid(), Qt::Key_Return);
    ASSERT_FALSE(f.school.calls(QStringLiteral("OBJECTS_LIST")).isEmpty());
    EXPECT_EQ(f.school.calls(QStringLiteral("OBJECTS_LIST"))[0].arg(QStringLiteral("ROOT_ID")).toInt64(), kSchool);
    EXPECT_EQ(f.objIdOf(w->FocusedNode()), kStage);
    EXPECT_EQ(w->FocusedNode()->Text, "Ступень");

    // A failed store shows the error and then the stored value.
    focus(kPupil2, 0);
    focusParam(55);
    const QString stored = shown(55);
    f.school.setBehaviour(QStringLiteral("VAL_ADD"), QStringLiteral("raise"), QStringLiteral("Значение не принято"));
    dialogs.EditorWrites(QStringLiteral("TEditListForm")).SetValue(kVal, QStringLiteral("Несохранённая"));
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Значение не принято"));
    key(&grid(), Qt::Key_Return);
    EXPECT_EQ(shown(55), stored);
}

// A branch read again (an update loaded under the window's root, a class
// refreshed) shows the focused object's new values at once when the object
// lies in it, and keeps the focus where the user had it: the object, its
// tab and its row. A branch elsewhere leaves the tab alone.
TEST_F(ParamGridTest, ARefreshedBranchRereadsTheFocusedObjectInIt)
{
    struct Case
    {
        const char* what;
        qint64 branch;
        bool reread;
    };
    const Case cases[] = {{"the window's root", kSchool, true},
                          {"the object's stage", kStage, true},
                          {"another class", kClass5B, false},
                          {"the object itself", kClass5A, true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        focus(kClass5A);
        focusParam(49);
        const QString before = shown(48);
        const QString stored = QStringLiteral("5А-%1").arg(++n);
        f.school.setValue(kClass5A, 48, stored);
        w->RefreshBranch(c.branch);
        ASSERT_NE(w->FocusedNode(), nullptr);
        EXPECT_EQ(browsertest::WindowOnFixture::objIdOf(w->FocusedNode()), kClass5A);
        EXPECT_EQ(shown(48), c.reread ? stored : before);
        EXPECT_EQ(grid().currentRow(), rowOf(49));
    }

    // A pupil two levels down, on his third tab, a row down it.
    for (const qint64 branch : {kSchool, kClass5A}) {
        SCOPED_TRACE(branch);
        focus(kPupil1, 2);
        focusParam(3104);
        const QString stored = QStringLiteral("%1.5").arg(++n);
        f.school.setValue(kPupil1, kAverageMark, stored);
        w->RefreshBranch(branch);
        ASSERT_NE(w->FocusedNode(), nullptr);
        EXPECT_EQ(browsertest::WindowOnFixture::objIdOf(w->FocusedNode()), kPupil1);
        EXPECT_EQ(w->ObjectTabControl->currentIndex(), 2);
        EXPECT_EQ(shown(kAverageMark), stored);
        EXPECT_EQ(grid().currentRow(), rowOf(3104));
        EXPECT_TRUE(w->FocusedNode()->Parent()->Expanded);
    }

    // An object the branch no longer holds leaves its nearest ancestor focused.
    focus(kPupil1, 2);
    f.school.exec(QStringLiteral("UPDATE LINKS SET DATE_DEL = CURRENT_DATE WHERE OBJ_ID = ?"),
                  fb::Params::positional({kPupil1}));
    w->RefreshBranch(kSchool);
    ASSERT_NE(w->FocusedNode(), nullptr);
    EXPECT_EQ(browsertest::WindowOnFixture::objIdOf(w->FocusedNode()), kClass5A);
    EXPECT_EQ(shown(48), QStringLiteral("5А-%1").arg(4));
}

// The row numbers beside the parameters are read whole, also past row 9.
TEST_F(ParamGridTest, TheRowNumbersFitTheirColumn)
{
    focus(kPupil1, 0);
    QApplication::processEvents(); // the view lays itself out
    ASSERT_GE(grid().rowCount(), 10);
    const QHeaderView& numbers = *grid().verticalHeader();
    ASSERT_FALSE(numbers.isHidden());
    const QString widest = QString::number(grid().rowCount());
    EXPECT_GE(numbers.width(), numbers.fontMetrics().horizontalAdvance(widest) + 4) << numbers.width();
    EXPECT_EQ(grid().model()->headerData(grid().rowCount() - 1, Qt::Vertical).toString(), widest);
}

TEST_F(ParamGridTest, TheContainerScrollsAndTheWheelMovesOneRow)
{
    // A low window: its sub-window decides the height it gets.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
        sub->resize(1000, 260);
    w->resize(1000, 260);
    focus(kPupil1, 2);
    f.main().show();
    f.main().activateWindow();
    QApplication::processEvents();
    EXPECT_EQ(grid().height(), w->ParamsGridContentHeight());
    grid().setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(grid().hasFocus());
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&grid(), &in);
    EXPECT_EQ(w->Module()->FocusedParamID.toInt(), kAverageMark);
    const int last = grid().rowCount() - 1;
    wheel(&grid(), -120);
    EXPECT_EQ(grid().currentRow(), 1);
    grid().setCurrentCell(last, 1);
    EXPECT_GT(w->ParamsContainer->verticalScrollBar()->value(), 0);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&grid(), &out);
    EXPECT_TRUE(VarIsNull(w->Module()->FocusedParamID));
}

TEST_F(ParamGridTest, TheTabsEmbeddedGridsSitBelowTheParameters)
{
    f.school.exec(QStringLiteral("UPDATE FX_PARAM SET REFRESH_FLAG = 'REFRESH_CAPTION' WHERE PARAM_ID = 442"));
    focus(kPupil1, 1); // "Документы": the identity documents' grid
    const auto grids = w->ParamsContainerBody->findChildren<TObjectsInGridWidget*>();
    ASSERT_EQ(grids.size(), 1);
    QPointer<TObjectsInGridWidget> g = grids[0];
    EXPECT_FALSE(g->isHidden());
    EXPECT_EQ(w->ParamsContainerBody->layout()->indexOf(g), w->ParamsContainerBody->layout()->count() - 2);

    // A value stored in the grid lets the window apply its refresh flag.
    dialogs.ScriptResult(QStringLiteral("TEditListForm"), 1);
    dialogs.EditorWrites(QStringLiteral("TEditListForm")).SetValue(kVal, QStringLiteral("V-АК"));
    g->FocusCell({0, 1});
    f.school.clearCalls();
    g->EditFocused();
    ASSERT_EQ(f.school.calls(QStringLiteral("VAL_ADD")).size(), 1);
    EXPECT_EQ(f.school.calls(QStringLiteral("OBJECT_CAPTION_GET")).size(), 1);
    EXPECT_EQ(f.school.calls(QStringLiteral("OBJECT_CAPTION_GET"))[0].arg(QStringLiteral("OBJ_ID")).toInt64(), kPupil1);

    // Another tab of the type has grids of its own.
    w->ObjectTabControl->setCurrentIndex(0);
    EXPECT_TRUE(!g || g->isHidden());
    EXPECT_TRUE(w->ParamsContainerBody->findChildren<TObjectsInGridWidget*>().isEmpty());
}

TEST_F(ParamGridTest, GoingToAnObjectOfAGridShowsItsTabAndCell)
{
    focus(kStage);
    TAssociativeArray target;
    target.SetValue(QStringLiteral("OBJ_ID"), qlonglong(kIdentityDoc));
    target.SetValue(QStringLiteral("PARENT_ID"), qlonglong(kPupil1));
    target.SetValue(QStringLiteral("PARENT_LINK_ID"), qlonglong(linkOf(kPupil1)));
    target.SetValue(QStringLiteral("TAB_ID"), 4);
    w->GoToObject(target);
    EXPECT_EQ(f.objIdOf(w->FocusedNode()), kPupil1);
    EXPECT_EQ(w->ObjectTabControl->currentIndex(), 1);
    const auto grids = w->ParamsContainerBody->findChildren<TObjectsInGridWidget*>();
    ASSERT_EQ(grids.size(), 1);
    const auto cell = grids[0]->FocusedCell();
    ASSERT_TRUE(cell.has_value());
    EXPECT_EQ(grids[0]->Grid().ValueRecord(*cell)->GetValue(QStringLiteral("OBJ_ID")).toLongLong(), kIdentityDoc);
}

// Tab goes from the tree through the tabs, the parameters and the embedded
// grid with its command buttons, and back into the tree; Shift+Tab
// the other way. Neither the parameters' rows nor the grid's cells hold it.
TEST_F(ParamGridTest, TabGoesRoundTheWindowsPartsAndBackIntoTheTree)
{
    focus(kPupil1, 1); // "Документы": parameters and the documents' grid
    f.main().show();
    f.main().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.main()));
    const auto grids = w->ParamsContainerBody->findChildren<TObjectsInGridTable*>();
    ASSERT_EQ(grids.size(), 1);
    QList<QWidget*> round{w->trObjectList, w->ObjectTabControl};
    if (grid().isVisibleTo(w))
        round << &grid();
    round << grids[0];
    // The grid's add, delete and refresh buttons after its table (the
    // moves are the table's own keys).
    for (const char* name : {"Append", "Delete", "Refresh"}) {
        auto* owner = qobject_cast<TObjectsInGridWidget*>(grids[0]->parentWidget());
        ASSERT_NE(owner, nullptr);
        QToolButton* button = owner->NavigatorButton(QString::fromLatin1(name));
        ASSERT_TRUE(button && button->isVisibleTo(w)) << name;
        round << button;
    }
    w->trObjectList->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->trObjectList->hasFocus(); }, 1000));
    const auto press = [&](bool back) {
        QWidget* from = QApplication::focusWidget();
        if (back)
            QTest::keyClick(from, Qt::Key_Backtab, Qt::ShiftModifier);
        else
            QTest::keyClick(from, Qt::Key_Tab);
        return QApplication::focusWidget();
    };
    for (const bool back : {false, true}) {
        SCOPED_TRACE(back ? "Shift+Tab" : "Tab");
        for (qsizetype i = 1; i <= round.size(); ++i) {
            const qsizetype expected = back ? (round.size() - i) % round.size() : i % round.size();
            EXPECT_EQ(press(back), round[expected]) << "press " << i;
        }
    }
}

// The grid's add and delete buttons, reached by Tab from its table, act on
// Space and on Enter as on a click: a document added and deleted by the
// keys alone, as stored in the end.
TEST_F(ParamGridTest, SpaceOrEnterOnTheGridsButtonsReachedByTabAddsAndDeletesADocument)
{
    focus(kPupil1, 1); // "Документы": the identity documents' grid
    f.main().show();
    f.main().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.main()));
    const auto grids = w->ParamsContainerBody->findChildren<TObjectsInGridWidget*>();
    ASSERT_EQ(grids.size(), 1);
    TObjectsInGridWidget& g = *grids[0];
    const auto docs = [&] {
        QList<qint64> ids;
        for (const fb::Row& row : f.school.rows(
                 QStringLiteral("SELECT OBJ_ID FROM LINKS WHERE PARENT_ID = %1 AND DATE_DEL IS NULL ORDER BY OBJ_ID")
                     .arg(kPupil1)))
            ids << row[0].toInt64();
        return ids;
    };
    const QList<qint64> before = docs();
    const int rows = g.Proxy()->rowCount();
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        SCOPED_TRACE(key == Qt::Key_Space ? "Space" : "Enter");
        // From the table, Tab by Tab to the named button, the key pressed there.
        const auto press = [&](const char* name) {
            g.Table()->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([&] { return g.Table()->hasFocus(); }, 1000));
            QToolButton* button = g.NavigatorButton(QString::fromLatin1(name));
            for (int i = 0; i < 4 && QApplication::focusWidget() != button; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), button) << name;
            QTest::keyClick(button, key);
        };

        press("Append");
        ASSERT_EQ(g.Proxy()->rowCount(), rows + 1);
        const QList<qint64> after = docs();
        ASSERT_EQ(after.size(), before.size() + 1);
        qint64 added = 0;
        for (const qint64 id : after)
            if (!before.contains(id))
                added = id;
        ASSERT_TRUE(g.FocusedCell());
        EXPECT_EQ(g.Grid().ObjectRecord(g.FocusedCell()->Object)->GetValue(QStringLiteral("OBJ_ID")).toLongLong(),
                  added);

        prompts.answerMessage(os::ModalResult::Yes, QStringLiteral("Вы действительно хотите удалить объект?"));
        press("Delete");
        EXPECT_EQ(g.Proxy()->rowCount(), rows);
        EXPECT_EQ(docs(), before);
    }
}

// Counts the Resize events of the pane's scrolled widget; a loop of resizes
// (each sent inside the one before) is cut after many in one step, before
// the pane sees them, so that it shows as a failure, not as a crash.
struct ResizeLoopCutter : QObject
{
    int resizes = 0;
    bool cut = false;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Resize || ++resizes <= 200)
            return false;
        cut = true;
        return true;
    }
};

// The grids' heights follow their widths inside the scrolled pane, which
// shows its scroll bar as needed. At every width and at every pane height
// about the grids', they settle at once: fitted to the widths their columns
// end with, and as tall as their rows (at 11 pt the parameter grid fitted to
// a value column one step behind flipped the pane's scroll bar in and out,
// resizing without end until the stack ran out). The documents' tab adds an
// embedded grid below the parameters.
TEST_F(ParamGridTest, HeightsFollowingTheWidthSettle)
{
    const textfit::DesktopFont font(11);
    f.school.setValue(kPupil1, 56, QStringLiteral("Пётр ") + QStringLiteral("очень длинное имя ").repeated(4));
    auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    ASSERT_NE(sub, nullptr);
    f.main().resize(1200, 900);
    f.main().show();
    ResizeLoopCutter cutter;
    w->ParamsContainerBody->installEventFilter(&cutter);
    QScrollArea& pane = *w->ParamsContainer;
    for (const int tab : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "tab " << tab);
        focus(kPupil1, tab);
        int loops = 0, unsettled = 0;
        for (int width = 600; width <= 720; width += 8) {
            sub->resize(width, 880);
            QApplication::processEvents();
            const int natural = w->ParamsContainerBody->sizeHint().height();
            const int besides = sub->height() - pane.viewport()->height();
            for (int room = natural - 24; room <= natural + 24; room += 3) {
                cutter.resizes = 0;
                cutter.cut = false;
                sub->resize(width, room + besides);
                QApplication::processEvents();
                loops += cutter.cut;
                // Settled within a few turns of the loop (a fit waits for
                // the resizes before it): nothing left to do on another
                // turn, and each grid as tall as its rows at the width it
                // ended with.
                for (int turn = 0; turn < 4; ++turn) {
                    cutter.resizes = 0;
                    QApplication::processEvents();
                    if (cutter.resizes == 0)
                        break;
                }
                QStringList off;
                if (grid().height() != w->ParamsGridContentHeight())
                    off << QStringLiteral("parameters %1, rows %2").arg(grid().height()).arg(w->ParamsGridContentHeight());
                for (TObjectsInGridWidget* g : w->ParamsContainerBody->findChildren<TObjectsInGridWidget*>())
                    if (g->Table()->height() != g->ContentHeight())
                        off << QStringLiteral("grid %1, rows %2").arg(g->Table()->height()).arg(g->ContentHeight());
                if ((cutter.resizes != 0 || !off.isEmpty()) && ++unsettled <= 3)
                    ADD_FAILURE() << width << " x " << room << ": " << off.join(u';').toStdString();
            }
        }
        EXPECT_EQ(loops, 0);
        EXPECT_EQ(unsettled, 0);
    }
}
