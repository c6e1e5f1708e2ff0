// Pupil movement on a copy of the demo school through the host: the
// pupil's bar opens the transfer in the mode its class asks for, the
// departure and the return; a transfer moves a pupil of "7А" into "9В", a
// cancel takes a pupil of "7А" back to "5А"; a pupil of "5А" is admitted to
// "7А" and leaves it; the pupil's tab "Движение" lists the movements made, a
// departure included;
// the school's "Верификатор движения" lists the demo's findings.

#include "halvex/host/HostProgram.h"

#include "HostOnDemoSchool.h"
#include "HostWindowSteps.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/objectwindow/ObjectTreeModel.h"
#include "halvex/browser/objectwindow/ObjectsInGridWidget.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/exchange/editors/ListPopupFormUnit.h"
#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/exchange/editors/PopupEdit.h"
#include "halvex/records/RecordListField.h"
#include "halvex/records/movement/Movement_VerifyFormUnit.h"
#include "halvex/records/movement/PupilLeaveFormUnit.h"
#include "halvex/records/movement/PupilTransferFormUnit.h"
#include "platform/fb/Transaction.h"
#include "testsupport/ModalDriver.h"
#include "testsupport/SchoolSeed.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>

using namespace testsupport::school;
using hosttest::barButton;
using hosttest::HostOnDemoSchool;

namespace {

constexpr qint64 kNoDocuments = 4294968410; // "Нет документов"

// A day of the demo's school year (0: its first, when the pupils arrived)
// as the dialogs and grids write it.
QString SchoolDay(int day)
{
    return hosttest::DemoSchoolYear().addDays(day).toString(u"dd.MM.yyyy");
}

qint64 IdOf(const velmor::TObjectTreeNode* node)
{
    return node && node->Record ? node->Record->GetValue(QStringLiteral("OBJ_ID")).toLongLong() : 0;
}

// The focused object's page as the user sees it: the tabs, the bar's
// buttons and the parameter grid's texts.
QStringList PageOf(const velmor::TMDIChildForm& w)
{
    QStringList page;
    for (int i = 0; i < w.ObjectTabControl->count(); ++i)
        page << QStringLiteral("tab ") + w.ObjectTabControl->tabText(i);
    for (QToolButton* b : w.CustomButtons())
        page << QStringLiteral("button %1/%2 %3").arg(b->text(), b->toolTip()).arg(b->isEnabled());
    const QTableWidget& grid = *w.grObjectParams;
    for (int r = 0; r < grid.rowCount(); ++r)
        for (int c = 0; c < grid.columnCount(); ++c)
            page << (grid.item(r, c) ? grid.item(r, c)->text() : QString());
    return page;
}

// What a transfer dialog opened by a button was: its mode.
struct Opened
{
    QString window;
    bool first = false;
    bool returnMode = false;
};

Opened Press(QToolButton* button)
{
    Opened opened;
    onNextModal([&](QWidget* modal) {
        opened.window = QString::fromLatin1(modal->metaObject()->className());
        if (auto* transfer = dynamic_cast<velmor::TPupilTransferForm*>(modal)) {
            opened.first = transfer->IsFirst();
            opened.returnMode = transfer->IsReturn();
        }
        modal->close();
    });
    button->click();
    return opened;
}

class HostPupilMovement : public HostOnDemoSchool
{
protected:
    void SetUp() override
    {
        HostOnDemoSchool::SetUp();
        velmor::SetGeometryFileName(dir.filePath(QStringLiteral("tesseran.ini")));
        ASSERT_NO_FATAL_FAILURE(startHost());
        school = hosttest::childOf(w->Tree().Root(), kSchool);
        ASSERT_NE(school, nullptr);
        w->ExpandNode(school);
    }
    // The node at the end of the captions under the school.
    velmor::TObjectTreeNode* Walk(const QStringList& path) { return hosttest::nodeAt(*w, school, path); }
    // The focused object shows its page: its tabs, and its bar with the
    // button, enabled; no page of a removed node is left behind.
    void ExpectALivePage(const QString& button)
    {
        EXPECT_GT(w->ObjectTabControl->count(), 0);
        QToolButton* b = barButton(*w, button);
        ASSERT_NE(b, nullptr) << hosttest::barCaptions(*w);
        EXPECT_TRUE(b->isEnabled());
    }

    // The focused pupil's tab "Движение": each movement record as its kind
    // and date, in the grid's order.
    QStringList Movements()
    {
        QStringList rows;
        int tab = -1;
        for (int i = 0; i < w->ObjectTabControl->count(); ++i)
            if (w->ObjectTabControl->tabText(i) == QStringLiteral("Движение"))
                tab = i;
        EXPECT_GE(tab, 0);
        if (tab < 0)
            return rows;
        w->ObjectTabControl->setCurrentIndex(tab);
        for (const velmor::TObjectsInGridWidget* grid : w->findChildren<velmor::TObjectsInGridWidget*>()) {
            if (!grid->isVisible())
                continue;
            const QAbstractItemModel& model = *grid->Model();
            int kind = -1, date = -1;
            for (int c = 0; c < model.columnCount(); ++c) {
                const QString header = model.headerData(c, Qt::Horizontal).toString();
                if (header == QStringLiteral("Тип движения"))
                    kind = c;
                else if (header == QStringLiteral("Дата движения"))
                    date = c;
            }
            for (int r = 0; kind >= 0 && date >= 0 && r < model.rowCount(); ++r)
                rows << model.index(r, kind).data().toString() + u' ' + model.index(r, date).data().toString();
        }
        rows.sort();
        return rows;
    }

    velmor::TObjectTreeNode* school = nullptr;
};

// Clicks the departure button and fills its dialog: the date, the order,
// "В учреждение другого вида" named by hand and no documents. Whether the
// dialog could be confirmed.
bool leaveBy(QAbstractButton* button, const QString& date, const QString& order, const QString& orderDate)
{
    bool confirmed = false;
    onNextModal([&](QWidget* modal) {
        auto* form = dynamic_cast<velmor::TPupilLeaveForm*>(modal);
        if (!form) {
            modal->close();
            return;
        }
        form->edLeaveDate->setText(date);
        form->edOrderNumber->setText(order);
        form->edOrderDate->setText(orderDate);
        const auto choose = [](velmor::TRecordListField* box, qlonglong key) {
            box->DropDown();
            box->ListPopup()->ChooseNode(box->ListPopup()->NodeOfKey(key));
        };
        choose(form->cbLeaveFor, 906);
        form->cbLeaveToOUName->setText(QStringLiteral("Колледж связи"));
        choose(form->cbHaveDocument, kNoDocuments);
        form->ValidationTimerTimer();
        confirmed = form->btnOK->isEnabled();
        if (confirmed)
            form->btnOK->click();
        else
            modal->close();
    });
    button->click();
    return confirmed;
}

} // namespace

TEST_F(HostPupilMovement, ThePupilsBarOpensEachDialogInItsMode)
{
    // A pupil of "7А", a class of classes: a transfer and a departure.
    velmor::TObjectTreeNode* pupil = Walk({"Основное общее образование", "7 классы", "7А", "Архипов"});
    ASSERT_NE(pupil, nullptr);
    w->FocusNode(pupil);
    QToolButton* transfer = barButton(*w, QStringLiteral("Перевести"));
    QToolButton* leave = barButton(*w, QStringLiteral("Выбытие"));
    ASSERT_NE(transfer, nullptr);
    ASSERT_NE(leave, nullptr);
    ASSERT_TRUE(transfer->isEnabled());
    ASSERT_TRUE(leave->isEnabled());
    ASSERT_FALSE(barButton(*w, QStringLiteral("Вернуть"))->isEnabled());
    ASSERT_TRUE(barButton(*w, QStringLiteral("Отменить последнее движение"))->isEnabled());
    Opened opened = Press(transfer);
    EXPECT_EQ(opened.window, QStringLiteral("velmor::TPupilTransferForm"));
    EXPECT_FALSE(opened.first);
    EXPECT_FALSE(opened.returnMode);
    EXPECT_EQ(Press(leave).window, QStringLiteral("velmor::TPupilLeaveForm"));

    // A pupil of "5А", whose class stands under a stage: the admission to a
    // level and the return.
    velmor::TObjectTreeNode* other = Walk({"Основное общее образование", "5А", "Соколова"});
    ASSERT_NE(other, nullptr);
    w->FocusNode(other);
    QToolButton* back = barButton(*w, QStringLiteral("Вернуть"));
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(back->isEnabled());
    opened = Press(barButton(*w, QStringLiteral("Перевести")));
    EXPECT_EQ(opened.window, QStringLiteral("velmor::TPupilTransferForm"));
    EXPECT_TRUE(opened.first);
    opened = Press(back);
    EXPECT_EQ(opened.window, QStringLiteral("velmor::TPupilTransferForm"));
    EXPECT_FALSE(opened.first);
    EXPECT_TRUE(opened.returnMode);
}

TEST_F(HostPupilMovement, ATransferMovesThePupilIntoTheChosenClass)
{
    velmor::TObjectTreeNode* target = Walk({"Основное общее образование", "9В"});
    ASSERT_NE(target, nullptr);
    const qint64 targetId = IdOf(target);
    velmor::TObjectTreeNode* pupil = Walk({"Основное общее образование", "7 классы", "7А", "Архипов"});
    ASSERT_NE(pupil, nullptr);
    const qint64 pupilId = IdOf(pupil);
    const qint64 ownId = IdOf(pupil->Parent());
    w->FocusNode(pupil);
    bool ok = false;
    bool ownOffered = true;
    onNextModal([&](QWidget* modal) {
        auto* form = dynamic_cast<velmor::TPupilTransferForm*>(modal);
        if (!form) {
            modal->close();
            return;
        }
        form->cbClass->DropDown();
        velmor::TListPopupForm* popup = form->cbClass->ListPopup();
        ownOffered = popup->NodeOfKey(qlonglong(ownId)).isValid();
        popup->ChooseNode(popup->NodeOfKey(qlonglong(targetId)));
        form->edActionDate->setText(SchoolDay(1));
        form->edOrderNumber->setText(QStringLiteral("15-у"));
        form->edOrderDate->setText(SchoolDay(0));
        form->ValidationTimerTimer();
        ok = form->btnOK->isEnabled();
        if (ok)
            form->btnOK->click();
        else
            modal->close();
    });
    barButton(*w, QStringLiteral("Перевести"))->click();
    EXPECT_FALSE(ownOffered) << "the list offers the class he stands in";
    ASSERT_TRUE(ok);
    // The window follows the pupil into his new class, with his page.
    EXPECT_EQ(IdOf(w->FocusedNode()), pupilId);
    EXPECT_EQ(IdOf(w->FocusedNode()->Parent()), targetId);
    ExpectALivePage(QStringLiteral("Перевести"));
    velmor::TObjectTreeNode* moved = Walk({"Основное общее образование", "9В", "Архипов"});
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(IdOf(moved), pupilId);
    EXPECT_EQ(Walk({"Основное общее образование", "7 классы", "7А", "Архипов"}), nullptr);
    // His tab "Движение" lists the transfer after his arrival.
    w->FocusNode(moved);
    EXPECT_EQ(Movements(), (QStringList{QStringLiteral("Переведён(а) в другой класс ") + SchoolDay(1),
                                        QStringLiteral("Прибыл(а) ") + SchoolDay(0)}));
}

TEST_F(HostPupilMovement, ADepartureSelectsTheClassThePupilLeft)
{
    velmor::TObjectTreeNode* pupil = Walk({"Основное общее образование", "7 классы", "7А", "Архипов"});
    ASSERT_NE(pupil, nullptr);
    const qint64 classId = IdOf(pupil->Parent());
    const qint64 pupilId = IdOf(pupil);
    w->FocusNode(pupil);
    ASSERT_TRUE(leaveBy(barButton(*w, QStringLiteral("Выбытие")), SchoolDay(1), QStringLiteral("16-в"), SchoolDay(0)));
    EXPECT_EQ(IdOf(w->FocusedNode()), classId);
    EXPECT_EQ(hosttest::focusedCaption(*w), QStringLiteral("7А"));
    EXPECT_EQ(Walk({"Основное общее образование", "7 классы", "7А", "Архипов"}), nullptr);
    // The departure is a movement record under him, of the class he left.
    {
        fb::Transaction tr(velmor::VelmorDMConnector->dbBase);
        tr.start();
        EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT COUNT(*) FROM LINKS L "
                                               "JOIN VALL K ON K.OBJ_ID = L.OBJ_ID AND K.PARAM_ID = 432 "
                                               "AND K.LISTVAL_ID = 811 "
                                               "JOIN VALD D ON D.OBJ_ID = L.OBJ_ID AND D.PARAM_ID = 433 "
                                               "AND D.VAL = '%3' "
                                               "JOIN VALR C ON C.OBJ_ID = L.OBJ_ID AND C.PARAM_ID = 438 AND C.VAL = %1 "
                                               "WHERE L.PARENT_ID = %2 AND L.DATE_DEL IS NULL")
                                    .arg(classId)
                                    .arg(pupilId)
                                    .arg(hosttest::DemoSchoolYear().addDays(1).toString(Qt::ISODate)))
                      .toInt(),
                  1);
    }
    // The class's page as a fresh selection shows it (a class has one tab,
    // so no strip): its parameters and its bar.
    const QStringList shown = PageOf(*w);
    EXPECT_GT(w->grObjectParams->rowCount(), 0);
    QToolButton* accept = barButton(*w, QStringLiteral("Принять ученика"));
    ASSERT_NE(accept, nullptr) << hosttest::barCaptions(*w);
    EXPECT_TRUE(accept->isEnabled());
    w->FocusNode(school);
    w->FocusNode(Walk({"Основное общее образование", "7 классы", "7А"}));
    EXPECT_EQ(PageOf(*w), shown);
}

TEST_F(HostPupilMovement, APupilOf5AIsAdmittedToAClassOfAGroupAndLeavesItEachMoveRecorded)
{
    // "Морозов" of "5А", a class right under a stage: "Перевести" admits him
    // to "7А" (the class only), which his tab lists as a move.
    velmor::TObjectTreeNode* target = Walk({"Основное общее образование", "7 классы", "7А"});
    ASSERT_NE(target, nullptr);
    const qint64 targetId = IdOf(target);
    velmor::TObjectTreeNode* pupil = Walk({"Основное общее образование", "5А", "Морозов"});
    ASSERT_NE(pupil, nullptr);
    const qint64 pupilId = IdOf(pupil);
    w->FocusNode(pupil);
    EXPECT_FALSE(barButton(*w, QStringLiteral("Выбытие"))->isEnabled());
    bool admitted = false;
    onNextModal([&](QWidget* modal) {
        auto* form = dynamic_cast<velmor::TPupilTransferForm*>(modal);
        if (!form || !form->IsFirst()) {
            modal->close();
            return;
        }
        form->cbClass->DropDown();
        velmor::TListPopupForm* popup = form->cbClass->ListPopup();
        popup->ChooseNode(popup->NodeOfKey(qlonglong(targetId)));
        form->ValidationTimerTimer();
        admitted = form->btnOK->isEnabled();
        if (admitted)
            form->btnOK->click();
        else
            modal->close();
    });
    barButton(*w, QStringLiteral("Перевести"))->click();
    ASSERT_TRUE(admitted);
    const QDate today = QDate::currentDate();
    velmor::TObjectTreeNode* moved = Walk({"Основное общее образование", "7 классы", "7А", "Морозов"});
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(IdOf(moved), pupilId);
    w->FocusNode(moved);
    EXPECT_EQ(Movements(), (QStringList{QStringLiteral("Переведён(а) в другой класс ") + today.toString(u"dd.MM.yyyy"),
                                        QStringLiteral("Прибыл(а) ") + SchoolDay(0)}));

    // In "7А" he may leave: the departure, the day after, is his movement
    // record of the class he left.
    QToolButton* leave = barButton(*w, QStringLiteral("Выбытие"));
    ASSERT_NE(leave, nullptr);
    ASSERT_TRUE(leave->isEnabled());
    const QDate left = today.addDays(1);
    ASSERT_TRUE(leaveBy(leave, left.toString(u"dd.MM.yyyy"), QStringLiteral("17-в"), today.toString(u"dd.MM.yyyy")));
    EXPECT_EQ(Walk({"Основное общее образование", "7 классы", "7А", "Морозов"}), nullptr);
    fb::Transaction tr(velmor::VelmorDMConnector->dbBase);
    tr.start();
    QStringList records;
    for (const fb::Row& r :
         tr.queryRows(QStringLiteral("SELECT K.LISTVAL_ID, D.VAL, C.VAL FROM LINKS L "
                                     "JOIN VALL K ON K.OBJ_ID = L.OBJ_ID AND K.PARAM_ID = 432 AND K.IS_DEL = 0 "
                                     "JOIN VALD D ON D.OBJ_ID = L.OBJ_ID AND D.PARAM_ID = 433 AND D.IS_DEL = 0 "
                                     "JOIN VALR C ON C.OBJ_ID = L.OBJ_ID AND C.PARAM_ID = 438 AND C.IS_DEL = 0 "
                                     "WHERE L.PARENT_ID = ? AND L.DATE_DEL IS NULL ORDER BY D.VAL"),
                      fb::Params::positional({fb::Value(qlonglong(pupilId))})))
        records << QStringLiteral("%1 %2 %3")
                       .arg(r[0].toString(), r[1].toDate().toString(u"dd.MM.yyyy"))
                       .arg(r[2].toInt64() == targetId ? QStringLiteral("7А") : r[2].toString());
    tr.commit();
    EXPECT_EQ(records.mid(1), (QStringList{QStringLiteral("807 ") + today.toString(u"dd.MM.yyyy") + QStringLiteral(" 7А"),
                                           QStringLiteral("811 ") + left.toString(u"dd.MM.yyyy") + QStringLiteral(" 7А")}));
}

// A departure dated on the day of the pupil's last movement, or before it,
// marks the date and says the rule, naming the day of that movement; the day
// after passes.
TEST_F(HostPupilMovement, ADepartureNotAfterTheLastMovementSaysTheRule)
{
    velmor::TObjectTreeNode* pupil = Walk({"Основное общее образование", "7 классы", "7А", "Архипов"});
    ASSERT_NE(pupil, nullptr);
    w->FocusNode(pupil);
    QStringList refusals;
    QList<bool> red;
    onNextModal([&](QWidget* modal) {
        auto* form = dynamic_cast<velmor::TPupilLeaveForm*>(modal);
        if (!form) {
            modal->close();
            return;
        }
        form->edOrderNumber->setText(QStringLiteral("16-в"));
        form->edOrderDate->setText(SchoolDay(0));
        for (int day : {0, -5, 1}) {
            form->edLeaveDate->setText(SchoolDay(day));
            form->ValidationTimerTimer();
            const auto* item = form->findChild<velmor::TLayoutItem*>(QStringLiteral("lciLeaveDate"));
            ASSERT_NE(item, nullptr);
            refusals << item->Refusal();
            red << item->HasMandatoryLook();
        }
        modal->close();
    });
    barButton(*w, QStringLiteral("Выбытие"))->click();
    ASSERT_EQ(refusals.size(), 3);
    for (int i : {0, 1})
        EXPECT_TRUE(refusals[i].contains(QStringLiteral("Введите дату после ") + SchoolDay(0)))
            << refusals[i].toStdString();
    EXPECT_EQ(refusals[2], QString());
    EXPECT_EQ(red, (QList<bool>{true, true, false}));
}

TEST_F(HostPupilMovement, ACancelTakesThePupilBackAndSelectsHimInTheClassHeCameFrom)
{
    // "Голубев" came to "7А" from "5А": his last movement undone, he is
    // selected in "5А" with his page, and "7А" no longer lists him.
    velmor::TObjectTreeNode* pupil = Walk({"Основное общее образование", "7 классы", "7А", "Голубев"});
    ASSERT_NE(pupil, nullptr);
    const qint64 pupilId = IdOf(pupil);
    velmor::TObjectTreeNode* before = Walk({"Основное общее образование", "5А"});
    ASSERT_NE(before, nullptr);
    const qint64 classId = IdOf(before);
    w->FocusNode(pupil);

    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(os::ModalResult::Yes, QStringLiteral("Отменить последнее движение"))
        .answerMessage(os::ModalResult::OK, QStringLiteral("возвращён в 5А"));
    QToolButton* cancel = barButton(*w, QStringLiteral("Отменить последнее движение"));
    ASSERT_NE(cancel, nullptr) << hosttest::barCaptions(*w);
    ASSERT_TRUE(cancel->isEnabled());
    cancel->click();
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_EQ(IdOf(w->FocusedNode()), pupilId);
    EXPECT_EQ(IdOf(w->FocusedNode()->Parent()), classId);
    ExpectALivePage(QStringLiteral("Перевести"));
    EXPECT_EQ(Walk({"Основное общее образование", "7 классы", "7А", "Голубев"}), nullptr);
    EXPECT_NE(Walk({"Основное общее образование", "5А", "Голубев"}), nullptr);
    // The cancelled transfer's record went with it.
    w->FocusNode(Walk({"Основное общее образование", "5А", "Голубев"}));
    // He came to "5А" a year before the demo's school year.
    EXPECT_EQ(Movements(), QStringList{QStringLiteral("Прибыл(а) ")
                                       + hosttest::DemoSchoolYear().addYears(-1).toString(u"dd.MM.yyyy")});
}

TEST_F(HostPupilMovement, TheSchoolsMovementVerifierListsTheDemoFindings)
{
    w->FocusNode(school);
    QToolButton* button = barButton(*w, QStringLiteral("Верификатор движения"));
    ASSERT_NE(button, nullptr);
    QString window, caption;
    int before = -1, after = -1;
    onNextModal([&](QWidget* modal) {
        window = QString::fromLatin1(modal->metaObject()->className());
        auto* form = dynamic_cast<velmor::TMovement_VerifyForm*>(modal);
        if (!form) {
            modal->close();
            return;
        }
        caption = form->windowTitle();
        before = form->grVerify->model()->rowCount();
        form->btnRefresh->click();
        after = form->grVerify->model()->rowCount();
        form->btnClose->click();
    });
    button->click();
    EXPECT_EQ(window, QStringLiteral("velmor::TMovement_VerifyForm"));
    EXPECT_EQ(caption, QStringLiteral("Верификатор движения"));
    EXPECT_EQ(before, 0) << "showing runs nothing";
    EXPECT_EQ(after, 4);
}
