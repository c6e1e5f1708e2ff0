// The data verifier on the fixture: the seven verifiers' statements, the
// test verifier with three switchable checks, the check dialog, the go-to
// through the fixture's object window and the quick export into a
// recording spreadsheet.

#include "halvex/lists/search/VerifyFormUnit.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/objectwindow/ObjectTreeModel.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/browser/tests/WindowTestSupport.h"
#include "halvex/exchange/office/tests/support/RecordingOffice.h"
#include "halvex/lists/search/Setting_VerifyFormUnit.h"
#include "halvex/base/VelmorVariants.h"
#include "platform/office/Workbook.h"
#include "testsupport/ModalDriver.h"
#include "testsupport/SchoolSeed.h"
#include "testsupport/ScriptedPrompts.h"

#include <QApplication>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace velmor;
using namespace testsupport::school;

namespace {

// The sort goes by result column position, and the tests expect the rows in the order of their
// error texts. The procedure's name is unquoted, so its case does not matter: fixture rows stored
// under VERIFY_SUBJECT answer this statement.
const QString kSubjects = QStringLiteral("select * from Verify_subject(:OBJ_ID) ORDER BY 3, 4");
const QString kPupils = QStringLiteral("select * from VERIFY_PUPIL(:OBJ_ID) ORDER BY 3, 4");
// Each flag is bound by name from the check whose Err_ID is its number, so the check with Err_ID 2
// feeds FLGERR2.
const QString kTest = QStringLiteral(
    "select * from VERIFY_TEST(:OBJ_ID, :FLGERR1, :FLGERR2, :FLGERR3) ORDER BY 3, 4");

// The record a verifier button hands over.
struct Verifier
{
    TAssociativeArray record;
    // CountErr decides how many checks the form makes. With the default 0 there are none and the
    // settings button is hidden; with 3 there are checks with Err_ID 0, 1 and 2, all ticked at
    // first.
    explicit Verifier(const QString& sql, int checks = 0)
    {
        record.SetValue("SQLTXT", sql);
        record.SetValue("ListErr", QString());
        record.SetValue("CountErr", checks);
    }
};

// An object window that only counts what the verifier asks of it.
struct CountingWindow : IObjectWindow
{
    int summaries = 0, tabs = 0;
    QWidget* Form() override { return nullptr; }
    ITaskDataModule* DataModule() const override { return nullptr; }
    std::optional<QList<TTreeNodeInfo>> FocusedNodePath() const override { return std::nullopt; }
    void RefreshBranch(const QVariant&) override {}
    void RemoveObjectNode(const TAssociativeArray&) override {}
    void InsertObjectNode(const TAssociativeArray&, const TAssociativeArray&) override {}
    void UpdateFocusedSummary() override { ++summaries; }
    void RefreshCurrentTab() override { ++tabs; }
    void SetToolbarsVisible(bool) override {}
    void SetBarButtonSize(int) override {}
    void SetTabsLook(int) override {}
};

// The main window comes from the fixture and is held here as a plain pointer, valid only as long
// as the fixture member lives. Each test builds its own verifier form on that window's data
// module, so a go-to moves the focus in this window's tree.
struct VerifierTest : ::testing::Test
{
    browsertest::WindowOnFixture f;
    QTemporaryDir dir;
    testsupport::ScriptedPrompts prompts;
    TMDIChildForm* window = nullptr;

    VerifierTest()
    {
        // Must come before the window is opened, so that its geometry goes to the temporary
        // directory and not to a user's own file.
        SetGeometryFileName(dir.filePath("tesseran.ini"));
        window = f.open();
    }
    // The destructor's body runs before the members are destroyed, so the global file name is
    // cleared while the directory still exists and does not carry over to the next test.
    ~VerifierTest() override { SetGeometryFileName({}); }

    TChildDM& dm() const { return *window->Module(); }
    // Stores one row that the named procedure returns when it is asked about this object. An
    // object with no rows stored, such as kClass5B here, gives an empty result.
    void row(const QString& proc, qint64 obj, const QString& task, const QString& error,
             qint64 objectId, const QVariant& link)
    {
        f.school.addRow("FX_VERIFY", {{"PROC", proc},
                                      {"KEY_OBJ_ID", obj},
                                      {"NAME_TASK", task},
                                      {"PARAMS_NAME", QStringLiteral("Параметр")},
                                      {"ERROR", error},
                                      {"OBJECT_ID", objectId},
                                      {"LINK_ID", fb::Value::fromVariant(link)}});
    }
    // Reads the model's third column, the error text, in the order the grid has it.
    static QStringList errors(const TVerifyForm& w)
    {
        QStringList texts;
        for (int r = 0; r < w.grVerify->model()->rowCount(); ++r)
            texts.append(w.grVerify->model()->index(r, 2).data().toString());
        return texts;
    }
};

} // namespace

// Follows one form through its whole use: set up, bound to an object, run, used for a go-to, then
// pointed at another object and refreshed.
TEST_F(VerifierTest, AVerifierWithoutChecksBindsOnlyTheObjectAndGoesToARowsObject)
{
    row("VERIFY_PUPIL", kSchool, "Личные дела", "Не указан пол", kPupil2, linkOf(kPupil2));
    row("VERIFY_PUPIL", kSchool, "Личные дела", "Нет объекта", 0, VarNull());
    auto w = TVerifyForm::CreateForVerifier(nullptr, Verifier(kPupils).record, &dm());
    EXPECT_TRUE(w->btnSettings->isHidden());
    EXPECT_EQ(w->Checks().GetCount(), 0);
    EXPECT_FALSE(w->btnGoTo->isEnabled());
    w->SetObjectID(qlonglong(kSchool));
    EXPECT_EQ(w->grVerify->model()->rowCount(), 0) << "nothing runs before a refresh";
    // Drops the calls recorded so far, so that the counts below start from this run.
    f.school.clearCalls();
    w->RunVerifier();
    const auto calls = f.school.calls("VERIFY_PUPIL");
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].arg("OBJ_ID").toInt64(), kSchool);
    EXPECT_EQ(errors(*w), (QStringList{"Не указан пол", "Нет объекта"})) << "ordered by the error";
    EXPECT_TRUE(w->grVerify->isColumnHidden(3));
    EXPECT_TRUE(w->grVerify->isColumnHidden(4));

    // A row with OBJECT_ID 0 goes nowhere; the other to its pupil.
    w->show();
    w->grVerify->setCurrentIndex(w->grVerify->model()->index(1, 0));
    EXPECT_TRUE(w->btnGoTo->isEnabled());
    w->btnGoToClick();
    // Still visible means the go-to did nothing. The form hides only after it has moved the object
    // window to the row's object, which the second attempt shows.
    EXPECT_TRUE(w->isVisible());
    w->grVerify->setCurrentIndex(w->grVerify->model()->index(0, 0));
    w->btnGoToClick();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(browsertest::WindowOnFixture::objIdOf(window->FocusedNode()), kPupil2);

    // Another object: the former rows until "Обновить", which also has the
    // object window recount its node and rebuild its tab.
    w->SetObjectID(qlonglong(kClass5B));
    EXPECT_EQ(w->grVerify->model()->rowCount(), 2);
    CountingWindow counting;
    // The counting window lives on this test's stack, so the real owner has to be put back before
    // the scope ends; otherwise the data module would keep a dangling pointer.
    IObjectWindow* owner = std::exchange(dm().OwnerForm, &counting);
    w->btnRefreshClick();
    dm().OwnerForm = owner;
    EXPECT_EQ(w->grVerify->model()->rowCount(), 0);
    EXPECT_EQ(counting.summaries, 1);
    EXPECT_EQ(counting.tabs, 1);
    // One call from RunVerifier and one from the refresh; changing the object ran nothing by
    // itself.
    EXPECT_EQ(f.school.calls("VERIFY_PUPIL").size(), 2);
}

// Ticks travel from the verifier's record into the checks, from there into the statement's
// parameters, and through the dialog back into the checks.
TEST_F(VerifierTest, ChecksBindTheirOwnParametersAndTheDialogSwitchesThem)
{
    row("VERIFY_TEST", kSchool, "Предметы", "Нет часов", kMath, VarNull());
    auto w = TVerifyForm::CreateForVerifier(nullptr, Verifier(kTest, 3).record, &dm());
    ASSERT_EQ(w->Checks().GetCount(), 3);
    EXPECT_FALSE(w->btnSettings->isHidden());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w->Checks().GetItem(i)->GetValue("Err_ID").toInt(), i);
        EXPECT_EQ(w->Checks().GetItem(i)->GetValue("FLGERR").toInt(), 1);
        EXPECT_TRUE(w->Checks().GetItem(i)->GetValue("Err_Name").toString().isEmpty());
    }
    w->SetObjectID(qlonglong(kSchool));
    f.school.clearCalls();
    w->RunVerifier();
    auto calls = f.school.calls("VERIFY_TEST");
    ASSERT_EQ(calls.size(), 1);
    // Checks 0 to 2: the statement has no FLGERR0, and nothing binds FLGERR3.
    EXPECT_EQ(calls[0].arg("FLGERR1").toInt(), 1);
    EXPECT_EQ(calls[0].arg("FLGERR2").toInt(), 1);
    EXPECT_TRUE(calls[0].arg("FLGERR3").isNull());
    EXPECT_EQ(errors(*w), QStringList{"Нет часов"});

    // "Отмена" keeps the ticks and runs nothing.
    onNextModal([](QWidget* modal) {
        auto* settings = dynamic_cast<TSetting_VerifyForm*>(modal);
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(settings->grColumns->rowCount(), 3);
        settings->SetTicked(2, false);
        settings->btnCancel->click();
    });
    w->btnSettingsClick();
    EXPECT_EQ(w->Checks().GetItem(2)->GetValue("FLGERR").toInt(), 1);
    EXPECT_EQ(f.school.calls("VERIFY_TEST").size(), 1);

    // Unticking the check with Err_ID 2 runs again with FLGERR2 = 0.
    onNextModal([](QWidget* modal) {
        auto* settings = dynamic_cast<TSetting_VerifyForm*>(modal);
        ASSERT_NE(settings, nullptr);
        // Ticked again although the cancelled dialog had unticked it: each opening starts from the
        // checks, not from what the last dialog showed.
        EXPECT_TRUE(settings->IsTicked(2));
        settings->SetTicked(2, false);
        settings->btnRefresh->click();
    });
    w->btnSettingsClick();
    EXPECT_EQ(w->Checks().GetItem(2)->GetValue("FLGERR").toInt(), 0);
    calls = f.school.calls("VERIFY_TEST");
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[1].arg("FLGERR1").toInt(), 1);
    EXPECT_EQ(calls[1].arg("FLGERR2").toInt(), 0);

    // The same verifier handed again keeps its ticks and rows.
    w->SetVerifier(Verifier(kTest, 3).record);
    // The record is a new object with the same statement and number of checks, so the form takes
    // it for the verifier it already has. A different statement clears the rows, as the next test
    // shows.
    EXPECT_EQ(w->Checks().GetItem(2)->GetValue("FLGERR").toInt(), 0);
    EXPECT_EQ(w->grVerify->model()->rowCount(), 1);
}

// One window serves several verifier buttons, so results of one statement must not remain under
// another, while a failed run of the same statement must not lose what is shown.
TEST_F(VerifierTest, TheKeptWindowRunsTheStatementOfTheButtonPressed)
{
    row("VERIFY_SUBJECT", kSchool, "Предметы", "Нет краткого названия", kMath, VarNull());
    row("VERIFY_PUPIL", kSchool, "Личные дела", "Не указан пол", kPupil2, linkOf(kPupil2));
    auto w = CreateVerifyWindow(dm());
    auto* form = dynamic_cast<TVerifyForm*>(w.get());
    ASSERT_NE(form, nullptr);
    SetVerifyWindowVerifier(*w, Verifier(kSubjects).record);
    form->SetObjectID(qlonglong(kSchool));
    form->RunVerifier();
    EXPECT_EQ(errors(*form), QStringList{"Нет краткого названия"});

    SetVerifyWindowVerifier(*w, Verifier(kPupils).record);
    EXPECT_EQ(form->grVerify->model()->rowCount(), 0) << "the subjects' rows are not the pupils'";
    f.school.clearCalls();
    form->RunVerifier();
    EXPECT_EQ(f.school.calls("VERIFY_SUBJECT").size(), 0);
    EXPECT_EQ(f.school.calls("VERIFY_PUPIL").size(), 1);
    EXPECT_EQ(errors(*form), QStringList{"Не указан пол"});

    // A statement that fails keeps the rows: from "Обновить" in an error box.
    f.school.setBehaviour("VERIFY_PUPIL", "raise", "Нет доступа", 1);
    // Called directly, a failing run passes its exception on to the caller. The button is the
    // place where it turns into a message, so the failure is set up again for the click below.
    EXPECT_THROW(form->RunVerifier(), std::exception);
    EXPECT_EQ(errors(*form), QStringList{"Не указан пол"});
    f.school.setBehaviour("VERIFY_PUPIL", "raise", "Нет доступа", 1);
    // The answer has to be waiting before the click, since the box is modal. allAnswered
    // afterwards proves that the box really came up.
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Нет доступа"));
    form->btnRefresh->click();
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_EQ(errors(*form), QStringList{"Не указан пол"});
}

// Exports twice from one form, first with a row and then with none, and reads back what the
// recording spreadsheet received.
TEST_F(VerifierTest, TheExportWritesTheShownColumnsAndAnEmptyResultItsHeaderOnly)
{
    TRecordingOfficeEnvironment office;
    row("VERIFY_PUPIL", kSchool, "Личные дела", "Не указан пол", kPupil2, linkOf(kPupil2));
    auto w = TVerifyForm::CreateForVerifier(nullptr, Verifier(kPupils).record, &dm());
    w->SetObjectID(qlonglong(kSchool));
    w->RunVerifier();
    w->btnExportClick();
    std::shared_ptr<TOfficeDocumentTrace> doc = office.LastDocument();
    ASSERT_TRUE(doc);
    // The export has let go of the document by the time it returns; the trace still keeps the
    // workbook for reading.
    EXPECT_TRUE(doc->Freed);
    const office::Sheet& sheet = doc->Workbook->sheet(1);
    // Cells are addressed column first, then row: (3, 1) is the third heading and (3, 2) the first
    // error below it.
    EXPECT_EQ(sheet.value(1, 1).toString(), QStringLiteral("Название приложения"));
    EXPECT_EQ(sheet.value(3, 1).toString(), QStringLiteral("Ошибка"));
    EXPECT_TRUE(doc->Workbook->cellFormat(sheet, 1, 1).bold);
    EXPECT_EQ(sheet.value(3, 2).toString(), QStringLiteral("Не указан пол"));
    EXPECT_TRUE(sheet.value(4, 2).toString().isEmpty()) << "hidden columns stay out";

    w->SetObjectID(qlonglong(kClass5B));
    w->RunVerifier();
    EXPECT_EQ(w->grVerify->model()->rowCount(), 0);
    w->btnExportClick();
    // An empty result still makes a new document, with the header as its single used row.
    EXPECT_EQ(office.LastDocument()->Workbook->sheet(1).usedRows(), 1);
    // The form must be usable again after an export, even one that had no rows to write.
    EXPECT_TRUE(w->isEnabled());
}
