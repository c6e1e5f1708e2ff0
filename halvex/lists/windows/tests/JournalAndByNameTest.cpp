// The movement journal and the search by surname on the fixture's canned
// rows: what reaches the procedures (call log), what the grids keep between
// loads, a long read under the wait window, the go-to through the fixture's
// object window and the quick export into a recording spreadsheet.

#include "halvex/lists/windows/Movement_JournalFormUnit.h"
#include "halvex/lists/windows/ListWindow.h"
#include "halvex/lists/windows/ObjectFilterFormUnitPupilByName.h"
#include "halvex/lists/windows/WaitDisplay.h"
#include "halvex/base/ProgressFormUnit.h"
#include "platform/fb/Database.h"
#include "platform/fb/Transaction.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/objectwindow/ObjectTreeModel.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/browser/tests/WindowTestSupport.h"
#include "halvex/exchange/office/tests/support/RecordingOffice.h"
#include "halvex/base/VelmorResources.h"
#include "halvex/base/VelmorSysUtils.h"

#include <QScopeGuard>
#include "platform/office/Workbook.h"
#include "platform/os/IniFile.h"
#include "testsupport/SchoolSeed.h"
#include "testsupport/ScriptedPrompts.h"

#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace velmor;
using namespace testsupport::school;

namespace {

struct JournalAndSearchTest : ::testing::Test
{
    browsertest::WindowOnFixture f;
    QTemporaryDir dir;
    testsupport::ScriptedPrompts prompts;
    TMDIChildForm* window = nullptr;

    JournalAndSearchTest()
    {
        SetGeometryFileName(iniPath());
        window = f.open();
    }
    ~JournalAndSearchTest() override { SetGeometryFileName({}); }

    QString iniPath() const { return dir.filePath("tesseran.ini"); }
    TChildDM& dm() const { return *window->Module(); }

    // An admission, or a departure with out.
    void admission(int id, const QVariant& objId, const QDate& dateIn, const QString& pupil, bool out = false)
    {
        f.school.addRow("FX_MOVEMENT_JOURNAL", {{"ID", id},
                                                {"KEY_OBJ_ID", fb::Value::fromVariant(objId)},
                                                {"DATE_IN", dateIn},
                                                {"IN_OU", QStringLiteral("Школа № 1")},
                                                {"IN_CLASS", QStringLiteral("5А")},
                                                {"PUPIL", pupil},
                                                {"DATE_ORDER", dateIn},
                                                {"IN_IS", QStringLiteral("Другое ОУ")},
                                                {"IS_OUT", out ? 1 : 0}});
    }
    void person(int id, int kind, qint64 objId, const QString& surname, const QString& className = {})
    {
        f.school.addRow("FX_BY_NAME", {{"ID", id},
                                       {"KIND", kind},
                                       {"SCHOLAR_ID", objId},
                                       {"OU_CAPTION", QStringLiteral("Школа № 1")},
                                       {"CLASS_CAPTION", className},
                                       {"F", surname},
                                       {"I", QStringLiteral("Имя")},
                                       {"LINK_ID", objId ? fb::Value(linkOf(objId)) : fb::Value()},
                                       {"D", QDate(2013, 5, 2)}});
    }
    static QStringList column(const QTableView& view, int item)
    {
        QStringList texts;
        for (int r = 0; r < view.model()->rowCount(); ++r)
            texts.append(view.model()->index(r, item).data().toString());
        return texts;
    }
    static void focusRow(QTableView& view, int item, const QString& text)
    {
        const int row = int(column(view, item).indexOf(text));
        ASSERT_GE(row, 0) << text.toStdString();
        view.setCurrentIndex(view.model()->index(row, item));
    }
};

} // namespace

TEST_F(JournalAndSearchTest, TheJournalOpensOnTheSchoolYearSoFar)
{
    const struct
    {
        QDate today, start;
    } cases[] = {
        {QDate(2025, 10, 15), QDate(2025, 9, 1)},
        {QDate(2025, 9, 1), QDate(2025, 9, 1)},
        {QDate(2026, 8, 31), QDate(2025, 9, 1)},
        {QDate(2026, 1, 1), QDate(2025, 9, 1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TMovement_JournalForm::SchoolYearStart(c.today), c.start) << c.today.toString().toStdString();

    // Shown, the journal reads the school year so far for its object.
    SetTodayProvider([] { return QDate(2025, 10, 15); });
    const auto today = qScopeGuard([] { SetTodayProvider({}); });
    admission(1, qlonglong(kSchool), QDate(2025, 9, 3), QStringLiteral("Смирнова Анна"));
    admission(2, qlonglong(kSchool), QDate(2025, 8, 29), QStringLiteral("Иванов Пётр"));
    auto w = TMovement_JournalForm::CreateWithDM(nullptr, &dm());
    EXPECT_EQ(w->deDT_FROM->date(), QDate(2025, 9, 1));
    EXPECT_EQ(w->deDT_TO->date(), QDate(2025, 10, 15));
    w->SetObjectID(qlonglong(kSchool));
    f.school.clearCalls();
    w->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.school.calls("R_MOVEMENT_JOURNAL_IN").isEmpty(); }, 2000));
    // Every field shown has its caption: the design's field without a use
    // is not shown.
    EXPECT_FALSE(w->eSearch->isVisible());
    const auto calls = f.school.calls("R_MOVEMENT_JOURNAL_IN");
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].arg("DT_FROM").toString(), QStringLiteral("2025-09-01"));
    EXPECT_EQ(calls[0].arg("DT_TO").toString(), QStringLiteral("2025-10-15"));
    EXPECT_EQ(column(*w->grInPupil, 4), QStringList{"Смирнова Анна"});
    w->close();
}

TEST_F(JournalAndSearchTest, TheJournalReadsOnRefreshForItsObjectAndDates)
{
    admission(1, qlonglong(kSchool), QDate(2025, 9, 3), QStringLiteral("Смирнова Анна"));
    admission(2, qlonglong(kSchool), QDate(2025, 9, 1), QStringLiteral("Иванов Пётр"));
    admission(3, qlonglong(kClass5B), QDate(2025, 9, 2), QStringLiteral("Кузнецов Илья"));
    admission(4, qlonglong(kSchool), QDate(2025, 9, 20), QStringLiteral("Орлова Вера"), true);
    auto w = TMovement_JournalForm::CreateWithDM(nullptr, &dm());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Движение учащихся"));
    EXPECT_EQ(w->deDT_FROM->date(), TMovement_JournalForm::SchoolYearStart(Today()));
    EXPECT_EQ(w->deDT_TO->date(), Today());
    EXPECT_EQ(w->grInPupil->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Дата приема"));
    EXPECT_EQ(w->grOutPupil->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Дата выбытия"));
    EXPECT_EQ(w->grInPupil->model()->columnCount(), 13);

    // Today alone: "Обновить" asks for the object and the two dates.
    w->SetObjectID(qlonglong(kSchool));
    f.school.clearCalls();
    w->deDT_FROM->setDate(Today());
    w->btnRefresh->click();
    auto calls = f.school.calls("R_MOVEMENT_JOURNAL_IN");
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].arg("OBJ_ID").toInt64(), kSchool);
    EXPECT_EQ(calls[0].arg("DT_FROM").toString(), Today().toString(Qt::ISODate));
    EXPECT_EQ(calls[0].arg("DT_TO").toString(), Today().toString(Qt::ISODate));
    EXPECT_EQ(w->grInPupil->model()->rowCount(), 0);

    // September: the school's admissions by date, the dates shown as dates.
    w->deDT_FROM->setDate(QDate(2025, 9, 1));
    w->deDT_TO->setDate(QDate(2025, 9, 30));
    w->btnRefreshClick();
    EXPECT_EQ(column(*w->grInPupil, 4), (QStringList{"Иванов Пётр", "Смирнова Анна"}));
    EXPECT_EQ(column(*w->grInPupil, 0).at(0), VelmorDMConnector->DateToText(QDate(2025, 9, 1)));
    // The departures below them, with the same dates, where the pupil went.
    EXPECT_EQ(column(*w->grOutPupil, 4), QStringList{"Орлова Вера"});
    EXPECT_EQ(column(*w->grOutPupil, 0), QStringList{VelmorDMConnector->DateToText(QDate(2025, 9, 20))});
    EXPECT_EQ(column(*w->grOutPupil, 8), QStringList{"Другое ОУ"});
    calls = f.school.calls("R_MOVEMENT_JOURNAL_OUT");
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_EQ(calls.last().arg("DT_FROM").toString(), QStringLiteral("2025-09-01"));
    EXPECT_EQ(calls.last().arg("DT_TO").toString(), QStringLiteral("2025-09-30"));

    // Another object: the old rows until "Обновить".
    w->SetObjectID(qlonglong(kClass5B));
    EXPECT_EQ(w->grInPupil->model()->rowCount(), 2);
    w->btnRefreshClick();
    EXPECT_EQ(column(*w->grInPupil, 4), QStringList{"Кузнецов Илья"});

    // A refused read keeps the rows and shows the server's text.
    f.school.setBehaviour("R_MOVEMENT_JOURNAL_IN", "raise", QStringLiteral("Журнал недоступен"));
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Журнал недоступен"));
    w->btnRefreshClick();
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_EQ(w->grInPupil->model()->rowCount(), 1);
    f.school.clearBehaviours();

    // The rows hold no object ids: no go-to, a double click leaves the window open.
    w->show();
    EXPECT_TRUE(w->btnGoToFocused->isHidden());
    focusRow(*w->grInPupil, 4, QStringLiteral("Кузнецов Илья"));
    emit w->grInPupil->doubleClicked(w->grInPupil->currentIndex());
    EXPECT_TRUE(w->isVisible());
    w->btnClose->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(os::IniFile(iniPath()).readString("Movement_JournalForm", "IsEditorMode", "?"), QStringLiteral("0"));
}

// A read that takes long runs on the window's own attachment off the GUI
// thread: the program keeps answering and shows the wait window over the
// journal, which neither closes nor starts a second read meanwhile, and the
// rows come in whole. The journal's procedure here waits on a row another
// connection holds until that lets go.
TEST_F(JournalAndSearchTest, ALongReadShowsTheWaitWindowAndEndsWhole)
{
    admission(1, qlonglong(kSchool), QDate(2025, 9, 3), QStringLiteral("Смирнова Анна"));
    admission(2, qlonglong(kSchool), QDate(2025, 9, 1), QStringLiteral("Иванов Пётр"));
    auto w = TMovement_JournalForm::CreateWithDM(nullptr, &dm());
    w->deDT_FROM->setDate(QDate(2025, 9, 1));
    w->deDT_TO->setDate(QDate(2025, 9, 30));
    w->show();
    QCoreApplication::processEvents();
    w->SetObjectID(qlonglong(kSchool));
    f.school.clearCalls();
    // A behaviour that changes nothing, its row held by another connection.
    f.school.setBehaviour(QStringLiteral("R_MOVEMENT_JOURNAL_IN"), QStringLiteral("hold"), {}, 100);
    const auto behaviour = qScopeGuard([&] { f.school.clearBehaviours(); });
    std::unique_ptr<fb::Database> other = f.school.connectBase();
    fb::Transaction holder(*other);
    holder.start();
    holder.execute(QStringLiteral("UPDATE FX_BEHAVIOUR SET REMAINING = REMAINING WHERE PROC = 'R_MOVEMENT_JOURNAL_IN'"));
    bool answered = false;
    bool waitShown = false;
    bool journalEnabled = true;
    bool closed = false;
    QTimer::singleShot(kReadWaitAfterMs + 700, [&] {
        answered = true;
        const auto* wait = w->findChild<TWaitDisplay*>();
        waitShown = wait && wait->Progress()->isVisible();
        journalEnabled = w->isEnabled();
        // A close, a cancel and a second read while the rows come in.
        w->close();
        w->reject();
        w->btnRefreshClick();
        closed = !w->isVisible();
        holder.rollback();
    });
    w->btnRefreshClick();
    EXPECT_TRUE(answered) << "the program answered nothing while the journal read";
    EXPECT_TRUE(waitShown);
    EXPECT_FALSE(journalEnabled);
    EXPECT_FALSE(closed);
    EXPECT_EQ(column(*w->grInPupil, 4), (QStringList{"Иванов Пётр", "Смирнова Анна"}));
    EXPECT_EQ(f.school.calls("R_MOVEMENT_JOURNAL_IN").size(), 1);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(w->findChild<TWaitDisplay*>()->Progress()->isVisible());
    // Once the rows are in, the window closes as before.
    w->close();
    EXPECT_FALSE(w->isVisible());
}

// The journal runs modally over the browser: the box of its own error
// stands over it, owned by it.
TEST_F(JournalAndSearchTest, TheJournalsErrorBoxStandsOverTheJournal)
{
    auto w = TMovement_JournalForm::CreateWithDM(nullptr, &dm());
    w->SetObjectID(qlonglong(kSchool));
    w->setWindowModality(Qt::ApplicationModal);
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->deDT_FROM->clear();
    // The box goes to the owner it names, else to the one a box without an
    // owner gets.
    QWidget* owner = nullptr;
    prompts.onNext([&] {
        owner = prompts.shown().isEmpty() || !prompts.shown().last().message.owner
                    ? MessageBoxFallbackOwner()
                    : prompts.shown().last().message.owner;
    });
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("не заполнено"));
    w->btnRefresh->click();
    ASSERT_TRUE(prompts.allAnswered());
    EXPECT_EQ(owner, w.get());
    w->btnClose->click();
}

TEST_F(JournalAndSearchTest, TheSearchSendsTheTextAsTypedAndShowsTheClassForPupilsOnly)
{
    person(1, 1, kPupil2, QStringLiteral("Смирнова"), QStringLiteral("5А"));
    person(2, 1, kPupil1, QStringLiteral("Иванов"), QStringLiteral("5А"));
    person(3, 2, kWorker1, QStringLiteral("Петров"));
    auto w = TObjectFilterFormPupilByName::CreateWithDM(nullptr, &dm());
    w->SetRootID(qlonglong(kSchool));
    w->SetSearchKind(1);
    EXPECT_EQ(w->grFilteredObjectsList->model()->rowCount(), 0) << "nothing is searched on opening";

    f.school.clearCalls();
    w->eSearch->setText(QStringLiteral("  Смир"));
    w->btnSearch->click();
    auto calls = f.school.calls("R_SCHOLAR_BY_NAME_GET");
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].arg("NAME").toString(), QStringLiteral("  Смир"));
    w->eSearch->setText(QStringLiteral("Смир"));
    w->btnSearchClick();
    EXPECT_EQ(column(*w->grFilteredObjectsList, 3), QStringList{"Смирнова"});
    EXPECT_FALSE(w->grFilteredObjectsList->isColumnHidden(2));
    for (const int hidden : {0, 6, 7, 8})
        EXPECT_TRUE(w->grFilteredObjectsList->isColumnHidden(hidden)) << hidden;

    // Employees: their own procedure, no class column; pupils again show it.
    w->SetSearchKind(2);
    w->eSearch->clear();
    w->btnSearchClick();
    EXPECT_EQ(f.school.calls("R_WORKER_BY_NAME_GET").size(), 1);
    EXPECT_EQ(column(*w->grFilteredObjectsList, 3), QStringList{"Петров"});
    EXPECT_TRUE(w->grFilteredObjectsList->isColumnHidden(2));
    w->SetSearchKind(1);
    w->btnSearchClick();
    EXPECT_FALSE(w->grFilteredObjectsList->isColumnHidden(2));
    EXPECT_EQ(column(*w->grFilteredObjectsList, 3), (QStringList{"Иванов", "Смирнова"}));

    // Sorted the other way on the screen, exported in the order of the search.
    TRecordingOfficeEnvironment office;
    w->grFilteredObjectsList->sortByColumn(3, Qt::DescendingOrder);
    EXPECT_EQ(column(*w->grFilteredObjectsList, 3), (QStringList{"Смирнова", "Иванов"}));
    w->btnExportClick();
    std::shared_ptr<TOfficeDocumentTrace> doc = office.LastDocument();
    ASSERT_TRUE(doc);
    const office::Sheet& sheet = doc->Workbook->sheet(1);
    QStringList header;
    for (int c = 1; c <= 6; ++c)
        header.append(sheet.value(c, 1).toString());
    EXPECT_EQ(header, (QStringList{"ОУ", "Класс", "Фамилия", "Имя", "Отчество", "Дата рождения"}));
    EXPECT_EQ(sheet.value(3, 2).toString(), QStringLiteral("Иванов"));
    EXPECT_EQ(sheet.value(3, 3).toString(), QStringLiteral("Смирнова"));
    EXPECT_EQ(sheet.usedRows(), 3);
}

// The found are in the order of the alphabet ("Ёлкин" after "Ежов"), on the
// screen, sorted by a click and in the export alike; the keys alone find a
// pupil and open the one found.
TEST_F(JournalAndSearchTest, TheFoundGoByTheAlphabetAndTheKeysAloneOpenOne)
{
    person(1, 1, kPupil2, QStringLiteral("Ёлкин"), QStringLiteral("5Б"));
    person(2, 1, kPupil1, QStringLiteral("Жуков"), QStringLiteral("5А"));
    person(3, 1, 0, QStringLiteral("Абрамов"), QStringLiteral("5Б"));
    person(4, 1, 0, QStringLiteral("Ежов"), QStringLiteral("5А"));
    const QStringList alphabet = {"Абрамов", "Ежов", "Ёлкин", "Жуков"};
    auto w = TObjectFilterFormPupilByName::CreateWithDM(nullptr, &dm());
    w->SetSearchKind(1);
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->eSearch->setFocus();
    QTest::keyClick(w->eSearch, Qt::Key_Return);
    EXPECT_EQ(column(*w->grFilteredObjectsList, 3), alphabet);
    // The first one found stands selected, and the list has the keys.
    EXPECT_TRUE(w->grFilteredObjectsList->hasFocus());
    EXPECT_EQ(w->grFilteredObjectsList->currentIndex().row(), 0);
    EXPECT_TRUE(w->grFilteredObjectsList->selectionModel()->isRowSelected(0, {}));

    w->grFilteredObjectsList->sortByColumn(3, Qt::DescendingOrder);
    w->grFilteredObjectsList->sortByColumn(3, Qt::AscendingOrder);
    EXPECT_EQ(column(*w->grFilteredObjectsList, 3), alphabet);
    {
        TRecordingOfficeEnvironment office;
        w->btnExportClick();
        std::shared_ptr<TOfficeDocumentTrace> doc = office.LastDocument();
        ASSERT_TRUE(doc);
        const office::Sheet& sheet = doc->Workbook->sheet(1);
        QStringList exported;
        for (int r = 2; r <= 5; ++r)
            exported << sheet.value(3, r).toString();
        EXPECT_EQ(exported, alphabet);
    }

    // Down to Ёлкин, Enter: the pupil opens, the search closes.
    QTest::keyClick(w->grFilteredObjectsList, Qt::Key_Down);
    QTest::keyClick(w->grFilteredObjectsList, Qt::Key_Down);
    ASSERT_EQ(w->grFilteredObjectsList->currentIndex().data().toString(), QStringLiteral("Ёлкин"));
    QTest::keyClick(w->grFilteredObjectsList, Qt::Key_Return);
    EXPECT_FALSE(w->isVisible());
    ASSERT_NE(window->FocusedNode(), nullptr);
    EXPECT_EQ(browsertest::WindowOnFixture::objIdOf(window->FocusedNode()), kPupil2);
}

TEST_F(JournalAndSearchTest, GoingToAFoundPersonOpensItInTheBrowserUnlessItHasNoObject)
{
    person(1, 1, kPupil2, QStringLiteral("Смирнова"), QStringLiteral("5А"));
    person(2, 1, 0, QStringLiteral("Сидоров"), QStringLiteral("5Б"));
    auto w = TObjectFilterFormPupilByName::CreateWithDM(nullptr, &dm());
    w->SetSearchKind(1);
    w->btnSearchClick();
    const TObjectTreeNode* before = window->FocusedNode();

    w->show();
    focusRow(*w->grFilteredObjectsList, 3, QStringLiteral("Сидоров"));
    EXPECT_TRUE(w->btnGoToFocused->isEnabled());
    w->btnGoToFocused->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(window->FocusedNode(), before);

    w->show();
    focusRow(*w->grFilteredObjectsList, 3, QStringLiteral("Смирнова"));
    emit w->grFilteredObjectsList->doubleClicked(w->grFilteredObjectsList->currentIndex());
    EXPECT_FALSE(w->isVisible());
    ASSERT_NE(window->FocusedNode(), nullptr);
    EXPECT_EQ(browsertest::WindowOnFixture::objIdOf(window->FocusedNode()), kPupil2);
}
