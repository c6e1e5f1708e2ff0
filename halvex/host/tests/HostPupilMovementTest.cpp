// Pupil movement on a copy of the demo school through the host: the
// pupil's bar enables the commands his place in the tree allows (in a class
// of a class group, in a folder of those who left) and opens each dialog in
// its mode; a pupil of every class leaves for "Выбывшие" and is returned; a
// transfer moves a pupil of "7А" into "9В", a cancel takes a pupil of "7А"
// back to "5А" and a departed pupil back to her class; the pupil's tab
// "Движение" lists the movements made; the school's "Верификатор движения"
// lists the demo's findings.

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
#include "halvex/lists/windows/Movement_JournalFormUnit.h"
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
#include <QTest>
#include <QToolButton>

using namespace testsupport::school;
using hosttest::barButton;
using hosttest::HostOnDemoSchool;

namespace {

constexpr qint64 kNoDocuments = 4294968410; // "Нет документов"

// A day of the demo's school year (0: its first, when the pupils of the
// first classes arrived) as the dialogs and grids write it.
QString SchoolDay(int day)
{
    return hosttest::DemoSchoolYear().addDays(day).toString(u"dd.MM.yyyy");
}

// The day the pupils of the class arrived: the first classes' on the demo's
// first day, the others' a year before.
QString ArrivalDay(const char* cls)
{
    return QString::fromUtf8(cls).startsWith(u'1')
        ? SchoolDay(0)
        : hosttest::DemoSchoolYear().addYears(-1).toString(u"dd.MM.yyyy");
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
    // The demo's class of that name, or its pupil of that surname.
    velmor::TObjectTreeNode* At(const char* cls, const char* surname = "")
    {
        return hosttest::demoNode(*w, QString::fromUtf8(cls), QString::fromUtf8(surname));
    }
    // The pupil of that surname in the school's folder of that caption,
    // the folder read anew as a refresh of its branch reads it.
    velmor::TObjectTreeNode* InFolder(const QString& folder, const QString& surname)
    {
        velmor::TObjectTreeNode* node = hosttest::childNamed(school, folder);
        if (!node)
            return nullptr;
        if (node->Expanded)
            w->RefreshBranch(node->Record->GetValue(QStringLiteral("OBJ_ID")));
        return hosttest::nodeAt(*w, hosttest::childNamed(school, folder), {surname});
    }
    // The focused object shows its page: its tabs, and its bar with the
    // button, enabled; no page of a removed node is left behind.
    void ExpectALivePage(const QString& button)
    {
        EXPECT_GT(w->ObjectTabControl->count(), 0);
        QToolButton* b = barButton(*w, button);
        ASSERT_NE(b, nullptr) << hosttest::barCaptions(*w);
        EXPECT_TRUE(b->isEnabled());
    }

    QStringList Movements() { return hosttest::movementRows(*w); }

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

// Clicks "Перевести" or "Вернуть" and fills its dialog: the class chosen
// from its list, the date and the order. Whether the dialog could be
// confirmed; `ownOffered`, when given, whether the list offered the class
// the pupil stands in.
bool moveBy(QAbstractButton* button, qint64 target, const QString& date, const QString& order,
            const QString& orderDate, qint64 own = 0, bool* ownOffered = nullptr)
{
    bool confirmed = false;
    onNextModal([&](QWidget* modal) {
        auto* form = dynamic_cast<velmor::TPupilTransferForm*>(modal);
        if (!form) {
            modal->close();
            return;
        }
        form->cbClass->DropDown();
        velmor::TListPopupForm* popup = form->cbClass->ListPopup();
        if (ownOffered)
            *ownOffered = popup->NodeOfKey(qlonglong(own)).isValid();
        popup->ChooseNode(popup->NodeOfKey(qlonglong(target)));
        form->edActionDate->setText(date);
        form->edOrderNumber->setText(order);
        form->edOrderDate->setText(orderDate);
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

// A pupil of every demo class.
struct ClassPupil
{
    const char* cls;
    const char* surname;
};
constexpr ClassPupil kEveryClass[] = {{"1А", "Абрамов"},  {"1Б", "Лаврентьева"}, {"5А", "Соколова"},
                                      {"5Б", "Чернова"}, {"7А", "Архипов"},      {"9В", "Александров"}};

} // namespace

// The movement commands go by the pupil's place: in a class of a class
// group he is transferred, leaves, or has his last movement cancelled; in a
// folder of those who left he is returned, or has his departure cancelled.
TEST_F(HostPupilMovement, EveryPupilsCommandsFollowHisPlaceInTheTree)
{
    struct Place
    {
        velmor::TObjectTreeNode* pupil;
        bool inClass;
    };
    QList<std::pair<QString, Place>> places;
    for (const ClassPupil& c : kEveryClass)
        places.append({QString::fromUtf8(c.cls), {At(c.cls, c.surname), true}});
    places.append({QStringLiteral("Выбывшие"), {InFolder(QStringLiteral("Выбывшие"), QStringLiteral("Кузнецова")), false}});
    places.append({QStringLiteral("Выпуск"), {InFolder(QStringLiteral("Выпуск"), QStringLiteral("Тарасов")), false}});
    for (const auto& [where, place] : places) {
        SCOPED_TRACE(where.toStdString());
        ASSERT_NE(place.pupil, nullptr);
        w->FocusNode(place.pupil);
        QToolButton* transfer = barButton(*w, QStringLiteral("Перевести"));
        QToolButton* leave = barButton(*w, QStringLiteral("Выбытие"));
        QToolButton* back = barButton(*w, QStringLiteral("Вернуть"));
        QToolButton* cancel = barButton(*w, QStringLiteral("Отменить последнее движение"));
        ASSERT_TRUE(transfer && leave && back && cancel) << hosttest::barCaptions(*w);
        EXPECT_EQ(transfer->isEnabled(), place.inClass);
        EXPECT_EQ(leave->isEnabled(), place.inClass);
        EXPECT_EQ(back->isEnabled(), !place.inClass);
        EXPECT_TRUE(cancel->isEnabled());
        if (place.inClass) {
            const Opened opened = Press(transfer);
            EXPECT_EQ(opened.window, QStringLiteral("velmor::TPupilTransferForm"));
            EXPECT_FALSE(opened.first);
            EXPECT_FALSE(opened.returnMode);
            EXPECT_EQ(Press(leave).window, QStringLiteral("velmor::TPupilLeaveForm"));
        } else {
            const Opened opened = Press(back);
            EXPECT_EQ(opened.window, QStringLiteral("velmor::TPupilTransferForm"));
            EXPECT_FALSE(opened.first);
            EXPECT_TRUE(opened.returnMode);
        }
    }
}

// A pupil of each class leaves: he stands in "Выбывшие", his departure is
// his movement record, and "Вернуть" takes him back into his class, where the
// window selects him.
TEST_F(HostPupilMovement, APupilOfEveryClassLeavesForTheFolderAndIsReturnedToHisClass)
{
    for (const ClassPupil& c : kEveryClass) {
        SCOPED_TRACE(c.cls);
        velmor::TObjectTreeNode* pupil = At(c.cls, c.surname);
        ASSERT_NE(pupil, nullptr);
        const qint64 pupilId = IdOf(pupil);
        const qint64 classId = IdOf(pupil->Parent());
        w->FocusNode(pupil);
        ASSERT_TRUE(leaveBy(barButton(*w, QStringLiteral("Выбытие")), SchoolDay(1), QStringLiteral("16-в"),
                            SchoolDay(0)));
        EXPECT_EQ(At(c.cls, c.surname), nullptr);

        velmor::TObjectTreeNode* left = InFolder(QStringLiteral("Выбывшие"), QString::fromUtf8(c.surname));
        ASSERT_NE(left, nullptr);
        EXPECT_EQ(IdOf(left), pupilId);
        w->FocusNode(left);
        EXPECT_EQ(Movements(), (QStringList{QStringLiteral("Выбыл(а) ") + SchoolDay(1),
                                            QStringLiteral("Прибыл(а) ") + ArrivalDay(c.cls)}));
        QToolButton* back = barButton(*w, QStringLiteral("Вернуть"));
        ASSERT_NE(back, nullptr);
        ASSERT_TRUE(back->isEnabled());
        ASSERT_TRUE(moveBy(back, classId, SchoolDay(2), QStringLiteral("18-у"), SchoolDay(2)));
        EXPECT_EQ(IdOf(w->FocusedNode()), pupilId);
        EXPECT_EQ(IdOf(w->FocusedNode()->Parent()), classId);
        EXPECT_EQ(Movements(), (QStringList{QStringLiteral("Выбыл(а) ") + SchoolDay(1),
                                            QStringLiteral("Прибыл(а) ") + ArrivalDay(c.cls),
                                            QStringLiteral("Прибыл(а) ") + SchoolDay(2)}));
        EXPECT_EQ(InFolder(QStringLiteral("Выбывшие"), QString::fromUtf8(c.surname)), nullptr);
    }
}

// With the folder "Выбывшие" open, a departure shows the pupil there at
// once, in alphabetical order ("Ё" with "Е"), with the branch he left open
// as it was, and the journal lists the departures with where each pupil
// went; F5 then reads the tree again with its open branches open and the
// focused object focused.
TEST_F(HostPupilMovement, ADepartureShowsAtOnceInTheOpenFolderAndInTheJournal)
{
    // The surnames of the node's children, in the tree's order.
    const auto ChildTexts = [](const velmor::TObjectTreeNode* node) {
        QStringList texts;
        for (int i = 0; node && i < node->ChildCount(); ++i)
            texts << node->Child(i)->Text.section(u' ', 0, 0);
        return texts;
    };
    velmor::TObjectTreeNode* folder = hosttest::childNamed(school, QStringLiteral("Выбывшие"));
    ASSERT_NE(folder, nullptr);
    w->ExpandNode(folder);
    EXPECT_EQ(ChildTexts(folder), QStringList{"Кузнецова"});
    for (const ClassPupil& c : {ClassPupil{"5А", "Соколова"}, ClassPupil{"5Б", "Ёлкин"}, ClassPupil{"1А", "Абрамов"}}) {
        velmor::TObjectTreeNode* pupil = At(c.cls, c.surname);
        ASSERT_NE(pupil, nullptr) << c.surname;
        w->FocusNode(pupil);
        ASSERT_TRUE(leaveBy(barButton(*w, QStringLiteral("Выбытие")), SchoolDay(1), QStringLiteral("16-в"),
                            SchoolDay(0)));
        // No refresh by hand: the open folder lists him, his class stays open.
        ASSERT_NE(At(c.cls), nullptr);
        EXPECT_TRUE(At(c.cls)->Expanded);
        EXPECT_EQ(hosttest::childNamed(At(c.cls), QString::fromUtf8(c.surname)), nullptr);
    }
    folder = hosttest::childNamed(school, QStringLiteral("Выбывшие"));
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->Expanded);
    EXPECT_EQ(ChildTexts(folder), (QStringList{"Абрамов", "Ёлкин", "Кузнецова", "Соколова"}));

    hosttest::focusObject(*w, {kSchool}, {});
    QStringList departures;
    onNextModal([&](QWidget* modal) {
        auto* form = dynamic_cast<velmor::TMovement_JournalForm*>(modal);
        if (!form) {
            modal->close();
            return;
        }
        form->deDT_FROM->setDate(hosttest::DemoSchoolYear());
        form->deDT_TO->setDate(hosttest::DemoSchoolYear().addYears(1).addDays(-1));
        form->btnRefresh->click();
        const QAbstractItemModel& grid = *form->grOutPupil->model();
        for (int r = 0; r < grid.rowCount(); ++r)
            departures << QStringList{grid.index(r, 0).data().toString().left(10), grid.index(r, 2).data().toString(),
                                      grid.index(r, 4).data().toString(), grid.index(r, 6).data().toString(),
                                      grid.index(r, 10).data().toString()}
                              .join(u'|');
        form->btnClose->click();
    });
    barButton(*w, QStringLiteral("Движение учащихся"))->click();
    EXPECT_EQ(departures, (QStringList{SchoolDay(1) + QStringLiteral("|5А|Соколова Анна|16-в|Колледж связи"),
                                       SchoolDay(1) + QStringLiteral("|5Б|Ёлкин Демид Маркович|16-в|Колледж связи"),
                                       SchoolDay(1) + QStringLiteral("|1А|Абрамов Кирилл Денисович|16-в|Колледж связи")}));

    // F5: both branches open again, the school still focused.
    w->trObjectList->setFocus();
    QTest::keyClick(w->trObjectList, Qt::Key_F5);
    EXPECT_EQ(IdOf(w->FocusedNode()), kSchool);
    folder = hosttest::childNamed(w->FocusedNode(), QStringLiteral("Выбывшие"));
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->Expanded);
    EXPECT_EQ(ChildTexts(folder), (QStringList{"Абрамов", "Ёлкин", "Кузнецова", "Соколова"}));
    const QList<qint64> path = hosttest::DemoClassPath(QStringLiteral("5А"));
    velmor::TObjectTreeNode* node = w->Tree().Root();
    for (const qint64 id : path) {
        node = hosttest::childOf(node, id);
        ASSERT_NE(node, nullptr) << "closed above " << id;
        EXPECT_TRUE(node->Expanded) << id;
    }
}

// "Окончил(а)" puts a pupil into "Выпуск"; a cancel of a departure puts the
// pupil back into the class she left.
TEST_F(HostPupilMovement, AFinishedPupilGoesToTheLeaversAndACancelledDepartureBackToHerClass)
{
    fb::Transaction tr(velmor::VelmorDMConnector->dbBase);
    tr.start();
    const QString folders = QStringLiteral(
        "SELECT F.TYPE_ID FROM LINKS L JOIN OBJECTS F ON F.OBJ_ID = L.PARENT_ID "
        "JOIN VALS V ON V.OBJ_ID = L.OBJ_ID AND V.PARAM_ID = 55 AND V.IS_DEL = 0 "
        "WHERE V.VAL = ? AND L.DATE_DEL IS NULL");
    EXPECT_EQ(tr.queryValue(folders, fb::Params::positional({fb::Value(QStringLiteral("Тарасов"))})).toInt(), 82);
    EXPECT_EQ(tr.queryValue(folders, fb::Params::positional({fb::Value(QStringLiteral("Кузнецова"))})).toInt(), 81);
    tr.commit();

    velmor::TObjectTreeNode* pupil = InFolder(QStringLiteral("Выбывшие"), QStringLiteral("Кузнецова"));
    ASSERT_NE(pupil, nullptr);
    const qint64 pupilId = IdOf(pupil);
    w->FocusNode(pupil);
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(os::ModalResult::Yes, QStringLiteral("Отменить последнее движение"))
        .answerMessage(os::ModalResult::OK, QStringLiteral("возвращён в 5Б"));
    barButton(*w, QStringLiteral("Отменить последнее движение"))->click();
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_EQ(IdOf(w->FocusedNode()), pupilId);
    EXPECT_EQ(IdOf(w->FocusedNode()->Parent()), hosttest::DemoClassPath(QStringLiteral("5Б")).value(3));
    EXPECT_EQ(InFolder(QStringLiteral("Выбывшие"), QStringLiteral("Кузнецова")), nullptr);
}

TEST_F(HostPupilMovement, ATransferMovesThePupilIntoTheChosenClass)
{
    // "9В" stands in a class group the window has not opened.
    const qint64 targetId = hosttest::DemoClassPath(QStringLiteral("9В")).value(3);
    velmor::TObjectTreeNode* pupil = At("7А", "Архипов");
    ASSERT_NE(pupil, nullptr);
    const qint64 pupilId = IdOf(pupil);
    const qint64 ownId = IdOf(pupil->Parent());
    w->FocusNode(pupil);
    bool ownOffered = true;
    const bool ok = moveBy(barButton(*w, QStringLiteral("Перевести")), targetId, SchoolDay(1), QStringLiteral("15-у"),
                           SchoolDay(0), ownId, &ownOffered);
    EXPECT_FALSE(ownOffered) << "the list offers the class he stands in";
    ASSERT_TRUE(ok);
    // The window follows the pupil into his new class, opening its branch,
    // with his page.
    EXPECT_EQ(IdOf(w->FocusedNode()), pupilId);
    EXPECT_EQ(IdOf(w->FocusedNode()->Parent()), targetId);
    ExpectALivePage(QStringLiteral("Перевести"));
    velmor::TObjectTreeNode* moved = At("9В", "Архипов");
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(IdOf(moved), pupilId);
    EXPECT_EQ(At("7А", "Архипов"), nullptr);
    // His tab "Движение" lists the transfer after his arrival.
    w->FocusNode(moved);
    EXPECT_EQ(Movements(), (QStringList{QStringLiteral("Переведён(а) в другой класс ") + SchoolDay(1),
                                        QStringLiteral("Прибыл(а) ") + ArrivalDay("7А")}));
}

TEST_F(HostPupilMovement, ADepartureSelectsTheClassThePupilLeft)
{
    velmor::TObjectTreeNode* pupil = At("7А", "Архипов");
    ASSERT_NE(pupil, nullptr);
    const qint64 classId = IdOf(pupil->Parent());
    const qint64 pupilId = IdOf(pupil);
    w->FocusNode(pupil);
    ASSERT_TRUE(leaveBy(barButton(*w, QStringLiteral("Выбытие")), SchoolDay(1), QStringLiteral("16-в"), SchoolDay(0)));
    EXPECT_EQ(IdOf(w->FocusedNode()), classId);
    EXPECT_EQ(hosttest::focusedCaption(*w), QStringLiteral("7А"));
    EXPECT_EQ(At("7А", "Архипов"), nullptr);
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
    w->FocusNode(At("7А"));
    EXPECT_EQ(PageOf(*w), shown);
}

// A departure dated on the day of the pupil's last movement, or before it,
// marks the date and says the rule, naming the day of that movement; the day
// after passes. A pupil of an older class, who came a year before, may leave
// on the school year's first day itself.
TEST_F(HostPupilMovement, ADepartureNotAfterTheLastMovementSaysTheRule)
{
    const struct
    {
        const char* cls;
        const char* surname;
        QList<int> days;
        QList<bool> refused;
    } cases[] = {{"1А", "Абрамов", {0, -5, 1}, {true, true, false}}, {"7А", "Архипов", {0}, {false}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.surname);
        velmor::TObjectTreeNode* pupil = At(c.cls, c.surname);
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
            form->edOrderDate->setText(SchoolDay(-2));
            for (int day : c.days) {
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
        ASSERT_EQ(refusals.size(), c.days.size());
        for (int i = 0; i < refusals.size(); ++i) {
            if (c.refused[i])
                EXPECT_TRUE(refusals[i].contains(QStringLiteral("Введите дату после ") + ArrivalDay(c.cls)))
                    << refusals[i].toStdString();
            else
                EXPECT_EQ(refusals[i], QString());
        }
        EXPECT_EQ(red, c.refused);
    }
}

TEST_F(HostPupilMovement, ACancelTakesThePupilBackAndSelectsHimInTheClassHeCameFrom)
{
    // "Голубев" came to "7А" from "5А": his last movement undone, he is
    // selected in "5А" with his page, and "7А" no longer lists him.
    velmor::TObjectTreeNode* pupil = At("7А", "Голубев");
    ASSERT_NE(pupil, nullptr);
    const qint64 pupilId = IdOf(pupil);
    velmor::TObjectTreeNode* before = At("5А");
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
    EXPECT_EQ(At("7А", "Голубев"), nullptr);
    EXPECT_NE(At("5А", "Голубев"), nullptr);
    // The cancelled transfer's record went with it.
    w->FocusNode(At("5А", "Голубев"));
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
