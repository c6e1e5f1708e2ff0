/*
 * Tests RunButtonFunction against recorded windows instead of real ones. The fixture owns a school
 * database host, a data module, a window that logs the refreshes asked of it and a dialog factory
 * that logs what is created and shown. A test scripts each dialog's modal result, runs a button
 * code and compares both logs, the server calls and the counts of windows made and freed. Hooks
 * set with OnCreated and WhileShown let a test act or look around in the middle of a modal run.
 * The criteria window takes another path, through the main window's task window factory, and so
 * has a factory of its own here that writes to the same log.
 */
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/browser/tests/support/RecordingDialogs.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/seams/CustomButtonFunctionsUnit.h"
#include "halvex/browser/seams/FrameworkWindows.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainUnit.h"
#include "halvex/browser/objectwindow/ObjectTreeModel.h"
#include "halvex/browser/datamodule/TesseranUtilsUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "testsupport/ScriptedPrompts.h"

#include <QMdiArea>
#include <QWidget>

#include <gtest/gtest.h>

using namespace velmor;
using namespace testsupport::school;

namespace {

// Stands in for the browser window: it performs no refresh but writes down which one was requested
// and with which arguments, so that a test can compare the whole list, order included.
struct LoggingWindow : IButtonFunctionWindow
{
    QWidget form;
    QStringList log;

    QWidget* Form() override { return &form; }
    void RefreshBranch(const QVariant& objId) override
    {
        // Null is spelled out because it has a meaning of its own, the focused node's branch, and
        // would otherwise look like an empty id in the log.
        log.append(QStringLiteral("RefreshBranch ") + (objId.isNull() ? QStringLiteral("null") : objId.toString()));
    }
    void RefreshCurrentTab() override { log.append(QStringLiteral("RefreshCurrentTab")); }
    void RefreshParentBranch(bool refocus) override
    {
        log.append(QStringLiteral("RefreshParentBranch %1").arg(int(refocus)));
    }
    void ReloadTree() override { log.append(QStringLiteral("ReloadTree")); }
    void ShowNewChild(const QVariant& objId, const QVariant& linkId) override
    {
        log.append(QStringLiteral("ShowNewChild %1 %2").arg(objId.toString(), linkId.toString()));
    }
};

// The criteria window that the main window opens for BUILD_AUCTION: a plain
// widget over a real data module.
class PopupWindow : public QWidget, public browsertest::IdleObjectWindow, public IModalWindow
{
public:
    // Counts itself in through the factory's counter and out again in the destructor, so the
    // counter is above 0 exactly while a popup is alive. The factory and the log must outlive the
    // window, since it holds references to both.
    explicit PopupWindow(int& alive, QStringList& log, bool fails) : m_alive(alive), m_log(log), m_fails(fails)
    {
        ++m_alive;
    }
    ~PopupWindow() override
    {
        // Takes the window off the main window's child list while its module still exists, because
        // members are destroyed only after this body has run.
        if (MainMDIForm)
            MainMDIForm->UnregisterChild(this);
        --m_alive;
    }
    std::unique_ptr<ITaskDataModule> Module;
    QWidget* Form() override { return this; }
    ITaskDataModule* DataModule() const override { return Module.get(); }
    void SetCaption(const QString& caption) override { m_log.append(QStringLiteral("caption popup ") + caption); }
    int ShowModal() override
    {
        // Logged before the possible throw, so a failing run still leaves its trace in the log.
        m_log.append(QStringLiteral("show popup"));
        if (m_fails)
            throw os::Exception(QStringLiteral("сбой окна"));
        return 1;
    }

private:
    int& m_alive;
    QStringList& m_log;
    bool m_fails;
};

// Makes the popup with a real data module and keeps the arguments it was called with, so that a
// test can check them after the window is gone.
struct PopupFactory : ITaskWindowFactory
{
    explicit PopupFactory(QStringList& log) : m_log(log) {}
    QStringList& m_log;
    bool fails = false;
    int alive = 0;
    // Starts at -1 so that a run in which no window was made cannot pass for one with a real mode.
    int mode = -1;
    QVariant level, root;
    std::unique_ptr<ITaskDataModule> CreateDataModule(QWidget*, const TAssociativeArray& user,
                                                      const TAssociativeArray& task, const QVariant& rootId) override
    {
        level = task.GetValue(QStringLiteral("LEVEL_ID"));
        root = rootId;
        return std::make_unique<TChildDM>(&user, &task, rootId);
    }
    IObjectWindow* CreateWindow(QWidget*, std::unique_ptr<ITaskDataModule>& module, const QString&,
                                int windowMode) override
    {
        mode = windowMode;
        auto* w = new PopupWindow(alive, m_log, fails);
        // The module arrives by reference to its owner and is moved out of it: from here on the
        // window owns it and frees it with itself.
        w->Module = std::move(module);
        return w;
    }
};

// The members' order matters. The popup factory refers to the dialogs' log and so comes after it,
// and the data module comes after the host and the task it is built from, so that it is destroyed
// before them.
struct ButtonFunctionsTest : ::testing::Test
{
    browsertest::HostOnFixture f;
    browsertest::RecordingDialogs dialogs;
    TAssociativeArray task;
    std::unique_ptr<TChildDM> dm;
    LoggingWindow window;
    PopupFactory popups{dialogs.Log};

    ButtonFunctionsTest()
    {
        task.SetValue(QStringLiteral("LEVEL_ID"), kBrowserLevel);
        task.SetValue(QStringLiteral("TASK_CAPTION"), QStringLiteral("Школа"));
        dm = std::make_unique<TChildDM>(&f.host->Connector().CurrentUser, &task, qlonglong(kSchool));
        // Tells the recorder which widget is the browser window, so that the log can tell
        // owner=window from owner=application.
        dialogs.Window = &window.form;
        MainMDIForm->SetTaskWindowFactory(&popups);
    }
    // The main window keeps a bare pointer to the popup factory. It is withdrawn here, before the
    // members are destroyed, while the host and its main window still exist.
    ~ButtonFunctionsTest() override { MainMDIForm->SetTaskWindowFactory(nullptr); }

    // Builds a button record for the code and sends it through the dispatcher with the fixture's
    // task and window. An invalid QVariant leaves DO_FUNC out of the record altogether, which is a
    // different case from an empty value.
    void run(const QVariant& code, TChildDM* module, const QVariant& objId = qlonglong(kClass5A))
    {
        TAssociativeArray button;
        if (code.isValid())
            button.SetValue(QStringLiteral("DO_FUNC"), code);
        // The caption reaches the log through the data exchange codes, which hand it to
        // ExportDataPacket as the first text.
        button.SetValue(QStringLiteral("BUTTON_CAPTION"), QStringLiteral("Выгрузка"));
        RunButtonFunction(&button, &task, objId, module, &window);
    }
    void run(const QVariant& code) { run(code, dm.get()); }
    // Sets the module's focus fields directly, without a tree. The export codes read them: EXPORT
    // logs "Выгрузка|<id>|8|5А|0|1||1", where 8 and 5А come from here, the following 0 is the send
    // flag, and UPDATE_SEND has 1 in that place.
    void focusClass5A()
    {
        dm->FocusedObjID = qlonglong(kClass5A);
        dm->CurrentTypeID = 8;
        dm->FocusedCaption = QStringLiteral("5А");
    }
};

// Each code with what the factory sees and what the window does, every
// dialog answering OK.
TEST_F(ButtonFunctionsTest, EveryCodeRunsItsLauncher)
{
    struct Case
    {
        // The calls are what the dialog log must hold after the code has run, the refreshes what
        // the logging window must hold.
        const char* code;
        QStringList calls;
        QStringList refreshes;
    };
    const QString cls = QString::number(kClass5A);
    // The two log lines of a simple modal dialog. For TMassExportForm with "application" they are
    // "TMassExportForm owner=application" and "show TMassExportForm".
    const auto plain = [](const char* kind, const char* owner = "window") {
        return QStringList{QStringLiteral("%1 owner=%2").arg(QLatin1String(kind), QLatin1String(owner)),
                           QStringLiteral("show ") + QLatin1String(kind)};
    };
    // A verifier call in its required order: the query record and the object are handed over
    // before the window is captioned and shown, since the window works on them while it is up.
    const auto verifier = [&](const char* query, const char* caption) {
        return QStringList{QStringLiteral("SetVerifier ") + QString::fromUtf8(query),
                           QStringLiteral("SetObjectID TVerifyForm ") + cls,
                           QStringLiteral("caption TVerifyForm ") + QString::fromUtf8(caption),
                           QStringLiteral("show TVerifyForm")};
    };
    // The class has no criteria caption row.
    const QString criterion = QStringLiteral("Редактирование критериев. ");
    // An empty second list means that the browser window must not be refreshed even after OK.
    // BUILD_CALC has both lists empty because its work is a server procedure that opens no window;
    // its call is checked in the next test. ShowNewChild stands here without ids, since the loop
    // checks those separately.
    const QList<Case> cases = {
        {"GRADE_LOADING_EDITOR", plain("TGradeLoadingForm"), {}},
        {"UPDATE_SEND_DISTRICT", plain("TMassExportForm", "application"), {}},
        {"UPDATE_SEND_OU", plain("TMassExportForm", "application"), {}},
        {"TSR3_EMPLOYEE_ACCEPT", plain("TEmployeeAcceptForm"), {"RefreshBranch null"}},
        {"TSR3_EMPLOYEE_VACANCY_LEAVE", plain("TEmployeeLeaveVacancyForm"), {"RefreshCurrentTab"}},
        {"TSR3_EMPLOYEE_LEAVE", plain("TEmployeeLeaveForm"), {}},
        {"TSR3_EMPLOYEE_VACANCY_LIST", plain("TEmployeeVacanciesForm"), {"RefreshCurrentTab"}},
        {"TSR3_PUPIL_ACCEPT", plain("TPupilAcceptForm"), {"RefreshBranch null"}},
        {"TSR3_PUPIL_TRANSFER",
         {"TPupilTransferForm owner=window return=0 first=1", "show TPupilTransferForm"},
         {"RefreshBranch null"}},
        {"TSR3_PUPIL_RETURN",
         {"TPupilTransferForm owner=window return=1 first=0", "show TPupilTransferForm"},
         {"RefreshBranch null"}},
        {"TSR3_PUPIL_LEAVE", plain("TPupilLeaveForm"), {"RefreshBranch null"}},
        {"TSR3_PUPIL_MOVEMENT", {"RevertPupilMovement owner=window"}, {}},
        {"CURRICULUM_SELECTOR", plain("TCurriculumSelectorForm"), {"RefreshBranch null"}},
        {"LOADING_EDITOR", plain("TLoadingEditorForm", "application"), {}},
        {"UMK_EDITOR", plain("TUMKEditorForm", "application"), {}},
        {"TIMETABLE_TEMPLATE_EDITOR", plain("TScheduleEditorForm"), {}},
        {"TIMETABLE_TEMPLATE_EDITOR2", plain("TScheduleEditorForm2"), {}},
        {"SCHEDULE_ADD_NEW_COPY", plain("TSchedulerWeekCopingForm"), {"ShowNewChild"}},
        {"SCHEDULE_COPY", plain("TScheduleCopyForm"), {"ShowNewChild"}},
        {"BUILD_AUCTION", {QStringLiteral("caption popup ") + criterion, "show popup"}, {}},
        {"SUBGROUP_COPY", plain("TSubgroupCopyForm"), {"RefreshParentBranch 1"}},
        {"BUILD_CALC", {}, {}},
        {"IMPORT", plain("TImportTBLForm"), {"ReloadTree"}},
        {"EXPORT", {QStringLiteral("ExportDataPacket Выгрузка|%1|8|5А|0|1||1").arg(cls)}, {}},
        {"UPDATE_SEND", {QStringLiteral("ExportDataPacket Выгрузка|%1|8|5А|1|1||1").arg(cls)}, {}},
        {"UPDATE_GET", {"ImportDataPacket"}, {}},
        {"USER_ADMINISTRATION", plain("TUserAdministrationForm"), {}},
        {"USER_ADMINISTRATION_LIST", plain("TUserAdministrationListForm"), {}},
        {"USER_CJ_ACCESS", plain("TUserAdmCJAccessForm"), {}},
        {"USER_LOGS", {"TUserAdmLogsForm owner=application without module", "show TUserAdmLogsForm"}, {}},
        {"PUPIL_BY_NAME",
         {QStringLiteral("SetRootID TObjectFilterFormPupilByName ") + cls,
          "SetSearchKind TObjectFilterFormPupilByName 1",
          "caption TObjectFilterFormPupilByName Поиск ученика по фамилии", "show TObjectFilterFormPupilByName"},
         {}},
        {"WORKER_BY_NAME",
         {QStringLiteral("SetRootID TObjectFilterFormPupilByName ") + cls,
          "SetSearchKind TObjectFilterFormPupilByName 2",
          "caption TObjectFilterFormPupilByName Поиск сотрудника по фамилии", "show TObjectFilterFormPupilByName"},
         {}},
        {"MOVEMENT_JOURNAL",
         {QStringLiteral("SetObjectID TMovement_JournalForm ") + cls,
          "caption TMovement_JournalForm Движение учащихся", "show TMovement_JournalForm"},
         {}},
        {"VERIFY_MOVEMENT",
         {QStringLiteral("SetObjectID TMovement_VerifyForm ") + cls,
          "caption TMovement_VerifyForm Верификатор движения", "show TMovement_VerifyForm"},
         {}},
        {"VERIFY_SUBJECT", verifier("select * from Verify_subject(:OBJ_ID) ORDER BY 3, 4", "Верификатор предметов"),
         {}},
        {"VERIFY_BUILDING",
         verifier("select * from VERIFY_BUILDING(:OBJ_ID) ORDER BY 3, 4",
                  "Верификатор образовательное учреждение, здания, помещения"),
         {}},
        {"VERIFY_POST", verifier("select * from VERIFY_POST(:OBJ_ID) ORDER BY 3, 4", "Верификатор должностей"), {}},
        {"VERIFY_DOCS",
         verifier("select * from VERIFY_DOCS(:OBJ_ID) ORDER BY 3, 4",
                  "Верификатор документов образовательного учреждения"),
         {}},
        {"VERIFY_CLASS",
         verifier("select * from VERIFY_CLASS(:OBJ_ID) ORDER BY 3, 4", "Верификатор учебных коллективов"), {}},
        {"VERIFY_PUPIL",
         verifier("select * from VERIFY_PUPIL(:OBJ_ID) ORDER BY 3, 4", "Верификатор личных дел обучающихся"), {}},
        {"VERIFY_WORKERS",
         verifier("select * from VERIFY_WORKERS(:OBJ_ID) ORDER BY 3, 4", "Верификатор личных дел сотрудников"), {}},
        {"PORTAL_EXPORT_OU_XML", {"ExportInstitutionXML owner=window"}, {}},
    };
    ASSERT_EQ(cases.size(), 42);
    // Ties the cases to the dispatcher's table: a row added there stops this test until a case is
    // added here as well.
    ASSERT_EQ(ButtonFunctions().size(), 42u);

    focusClass5A();
    // Parent type 77 is what makes TSR3_PUPIL_TRANSFER open its form with first=1;
    // TSR3_PUPIL_RETURN keeps first=0 all the same.
    dm->FocusedParentRecord.SetValue(QStringLiteral("PARENT_TYPE_ID"), 77);
    // Result 1 is OK. Without it the refreshes listed above would not come, because they follow an
    // OK only.
    for (const char* kind : {"TGradeLoadingForm", "TMassExportForm", "TEmployeeAcceptForm", "TEmployeeLeaveVacancyForm",
                             "TEmployeeLeaveForm", "TEmployeeVacanciesForm", "TPupilAcceptForm", "TPupilTransferForm",
                             "TPupilLeaveForm", "TCurriculumSelectorForm", "TLoadingEditorForm", "TUMKEditorForm",
                             "TScheduleEditorForm", "TScheduleEditorForm2", "TSchedulerWeekCopingForm",
                             "TScheduleCopyForm", "TSubgroupCopyForm", "TImportTBLForm", "TUserAdministrationForm",
                             "TUserAdministrationListForm", "TUserAdmCJAccessForm", "TUserAdmLogsForm"})
        dialogs.ScriptResult(QLatin1String(kind), 1);
    // Gives each recorded window the ids of a made copy. The two schedule codes read them after OK
    // and must pass them on unchanged.
    dialogs.OnCreated = [](browsertest::RecordedWindow& w) {
        w.CopyId = 5;
        w.LinkId = 1005;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Emptied for each case, so that the comparisons below see one code's traces only.
        dialogs.Log.clear();
        window.log.clear();
        f.school.clearCalls();
        // The window lists keep growing over the loop, so only the difference from these counts
        // belongs to the current code.
        const qsizetype created = dialogs.Created.size();
        const qsizetype destroyed = dialogs.Destroyed().size();
        run(QString::fromLatin1(c.code));
        EXPECT_EQ(dialogs.Log, c.calls);
        // The schedule codes show the object their dialog made.
        QStringList refreshes = window.log;
        // Checks the ids, here 5 and 1005, and then cuts the entry down to the bare method name
        // that the table holds.
        if (!refreshes.isEmpty() && refreshes[0].startsWith(QStringLiteral("ShowNewChild"))) {
            EXPECT_EQ(refreshes[0], QStringLiteral("ShowNewChild 5 1005"));
            refreshes[0] = QStringLiteral("ShowNewChild");
        }
        EXPECT_EQ(refreshes, c.refreshes);
        // Windows made for the call are freed; kept ones stay with the module.
        const bool kept = c.calls.join(u' ').contains(QStringLiteral("TVerifyForm"))
            || c.calls.join(u' ').contains(QStringLiteral("TObjectFilterFormPupilByName"))
            || c.calls.join(u' ').contains(QStringLiteral("TMovement_"));
        // Codes that make no window through the recorder compare 0 with 0 here. The criteria popup
        // is one of them, and its release is checked by its own counter after the loop.
        if (!kept) {
            EXPECT_EQ(dialogs.Destroyed().size() - destroyed, dialogs.Created.size() - created);
        }
    }
    // BUILD_AUCTION alone uses the popup factory, so these values come from its run: window mode
    // 2, a task with LEVEL_ID 7 and the button's object as the root. Besides being freed, the
    // popup must have left the main window's child list and its MDI area.
    EXPECT_EQ(popups.alive, 0);
    EXPECT_EQ(popups.mode, 2);
    EXPECT_EQ(popups.level.toInt(), 7);
    EXPECT_EQ(popups.root.toLongLong(), kClass5A);
    EXPECT_TRUE(MainMDIForm->ChildWindows.isEmpty());
    EXPECT_TRUE(MainMDIForm->MdiArea()->subWindowList().isEmpty());
}

// The codes are compared exactly, so other letter case counts as unknown. A missing, null or empty
// DO_FUNC and a missing button must end just as quietly, with no window, no refresh and no server
// call.
TEST_F(ButtonFunctionsTest, UnknownCodesAndMissingPartsDoNothing)
{
    focusClass5A();
    for (const QVariant& code : {QVariant(QStringLiteral("grade_loading_editor")), QVariant(QStringLiteral("Export")),
                                 QVariant(QStringLiteral("NO_SUCH_CODE")), QVariant(), VarNull(),
                                 QVariant(QString())})
        run(code);
    RunButtonFunction(nullptr, &task, qlonglong(kClass5A), dm.get(), &window);
    // Codes that need the module do nothing without one.
    for (const char* code : {"BUILD_CALC", "EXPORT", "UPDATE_SEND", "GRADE_LOADING_EDITOR"})
        run(QString::fromLatin1(code), nullptr);
    EXPECT_TRUE(dialogs.Log.isEmpty()) << dialogs.Log.join(u'\n').toStdString();
    EXPECT_TRUE(window.log.isEmpty());
    EXPECT_TRUE(f.school.calls(QStringLiteral("BUILD_KR_VAL_CALCULATE")).isEmpty());

    // The same code with a module makes exactly one call for the button's object, which shows that
    // the silence above was due to the missing module and not to a wrong code.
    run(QStringLiteral("BUILD_CALC"));
    const auto calc = f.school.calls(QStringLiteral("BUILD_KR_VAL_CALCULATE"));
    ASSERT_EQ(calc.size(), 1);
    EXPECT_EQ(calc[0].arg("OBJ_ID").toInt64(), kClass5A);
}

// Cancel (0) and a failing dialog refresh nothing and free the dialog; the
// transfer's first flag needs PARENT_TYPE_ID 77.
TEST_F(ButtonFunctionsTest, CancelOrFailureRefreshesNothing)
{
    focusClass5A();
    const QList<std::pair<const char*, const char*>> dialogsOfCodes = {
        {"TSR3_EMPLOYEE_ACCEPT", "TEmployeeAcceptForm"}, {"TSR3_EMPLOYEE_VACANCY_LIST", "TEmployeeVacanciesForm"},
        {"TSR3_PUPIL_TRANSFER", "TPupilTransferForm"},   {"SUBGROUP_COPY", "TSubgroupCopyForm"},
        {"IMPORT", "TImportTBLForm"},                    {"SCHEDULE_COPY", "TScheduleCopyForm"},
        {"SCHEDULE_ADD_NEW_COPY", "TSchedulerWeekCopingForm"}};
    // Both 0 and 2 count as not OK, and the last value makes the modal run throw. With seven codes
    // this gives 21 runs.
    for (int result : {0, 2, browsertest::RecordedWindow::kFails}) {
        for (const auto& [code, kind] : dialogsOfCodes) {
            SCOPED_TRACE(std::string(code) + " " + std::to_string(result));
            dialogs.ScriptResult(QLatin1String(kind), result);
            const qsizetype destroyed = dialogs.Destroyed().size();
            if (result == browsertest::RecordedWindow::kFails)
                EXPECT_THROW(run(QString::fromLatin1(code)), os::Exception);
            else
                run(QString::fromLatin1(code));
            // One window more is freed after each run, the throwing ones included, so a launcher
            // must not depend on reaching its last line to release the dialog.
            EXPECT_EQ(dialogs.Destroyed().size(), destroyed + 1);
        }
    }
    EXPECT_TRUE(window.log.isEmpty()) << window.log.join(u'\n').toStdString();
    // A cancelled schedule dialog must not lead to a copy on the server either.
    EXPECT_TRUE(f.school.calls(QStringLiteral("SCHEDULE_COPY")).isEmpty());
    EXPECT_TRUE(f.school.calls(QStringLiteral("SCHEDULE_COPY_ADD")).isEmpty());
    // No PARENT_TYPE_ID at all, and another type: the first flag is false.
    EXPECT_TRUE(dialogs.Log.contains(QStringLiteral("TPupilTransferForm owner=window return=0 first=0")));
    EXPECT_FALSE(dialogs.Log.contains(QStringLiteral("TPupilTransferForm owner=window return=0 first=1")));
    dialogs.Log.clear();
    dialogs.ScriptResult(QStringLiteral("TPupilTransferForm"), 0);
    dm->FocusedParentRecord.SetValue(QStringLiteral("PARENT_TYPE_ID"), 8);
    run(QStringLiteral("TSR3_PUPIL_TRANSFER"));
    // The value call gives an empty string for an empty log, so a form that never opened shows up
    // as a failed comparison instead of an index error.
    EXPECT_EQ(dialogs.Log.value(0), QStringLiteral("TPupilTransferForm owner=window return=0 first=0"));
}

TEST_F(ButtonFunctionsTest, ScheduleCopyFocusesTheNodeItsDialogMade)
{
    // The window's tree from the top with the school focused: the copy goes under it.
    dm = std::make_unique<TChildDM>(&f.host->Connector().CurrentUser, &task, VarNull());
    ObjectTreeModel tree;
    // The school is searched for among the roots by its OBJ_ID, so the test does not depend on the
    // order in which they are loaded.
    dm->LoadRoots(tree, 0);
    TObjectTreeNode* school = nullptr;
    for (int i = 0; i < tree.Root()->ChildCount(); ++i)
        if (KeyEquals(*tree.Root()->Child(i)->Record, QStringLiteral("OBJ_ID"), qlonglong(kSchool)))
            school = tree.Root()->Child(i);
    ASSERT_NE(school, nullptr);
    tree.SetFocusedNode(school);
    // The tree and the module each keep a focus of their own, and both must point to the school:
    // the module's decides where the copy goes, the tree's which branch is read again.
    dm->SetFocusedNode(school);
    // Saved before the run, because the focus moves to the new node and the module's field can no
    // longer be relied on for the comparison below.
    const qint64 focusedId = dm->FocusedObjID.toLongLong();
    ASSERT_EQ(focusedId, kSchool);

    // Logs the request as its base does and then carries it out on the real tree, so the test
    // covers the way from the launcher to the focused node.
    struct TreeWindow : LoggingWindow
    {
        TChildDM* dm = nullptr;
        ObjectTreeModel* tree = nullptr;
        void ShowNewChild(const QVariant& objId, const QVariant& linkId) override
        {
            LoggingWindow::ShowNewChild(objId, linkId);
            ShowNewChildInTree(*dm, *tree, 0, objId, linkId);
        }
    } treeWindow;
    treeWindow.dm = dm.get();
    treeWindow.tree = &tree;
    dialogs.Window = &treeWindow.form;
    // The dialog makes the copy before it closes with OK, as the real one does.
    dialogs.ScriptResult(QStringLiteral("TScheduleCopyForm"), 1);
    dialogs.OnCreated = [&](browsertest::RecordedWindow& w) {
        w.WhileShown = [&] {
            // Runs inside the modal call and fills the window's two ids, which the launcher reads
            // after OK. A failing ASSERT leaves only this lambda, and the checks further down
            // still run.
            ASSERT_TRUE(dm->CopySchedule(qlonglong(kTimetable), QStringLiteral("Расписание на осень"), w.CopyId,
                                         w.LinkId));
        };
    };
    TAssociativeArray button;
    button.SetValue(QStringLiteral("DO_FUNC"), QStringLiteral("SCHEDULE_COPY"));
    // Called directly because the fixture's run helper would pass its own logging window, which
    // has no tree behind it.
    RunButtonFunction(&button, &task, dm->FocusedObjID, dm.get(), &treeWindow);

    // The launcher runs no copy of its own.
    const auto calls = f.school.calls(QStringLiteral("SCHEDULE_COPY"));
    ASSERT_EQ(calls.size(), 1);
    // The dialog named only the template and the description, so the place for the copy must have
    // come from the module's focused object.
    EXPECT_EQ(calls[0].arg("RASP_ID").toInt64(), focusedId);
    EXPECT_EQ(calls[0].arg("SCHEDULE_TEMPLATE_ID").toInt64(), kTimetable);
    EXPECT_EQ(calls[0].arg("COPY_DESCRIPTION").toString(), QStringLiteral("Расписание на осень"));
    // Looks up the copy in the database as the one object of type 59 that is not the template,
    // together with its link. The ids in the tree are then compared with stored rows and not with
    // what the dialog reported.
    const auto rows = f.school.rows(QStringLiteral("SELECT O.OBJ_ID, L.LINK_ID FROM OBJECTS O JOIN LINKS L ON "
                                                   "L.OBJ_ID = O.OBJ_ID WHERE O.TYPE_ID = 59 AND O.OBJ_ID <> :T"),
                                    {{"T", kTimetable}});
    ASSERT_EQ(rows.size(), 1);
    TObjectTreeNode* focused = tree.FocusedNode();
    ASSERT_NE(focused, nullptr);
    ASSERT_NE(focused->Record, nullptr);
    // Compares node pointers: reading the branch again may replace the school's children but must
    // keep the school's own node.
    EXPECT_EQ(focused->Parent(), school);
    EXPECT_TRUE(school->Expanded);
    EXPECT_EQ(focused->Record->GetValue(QStringLiteral("OBJ_ID")).toLongLong(), rows[0][0].toInt64());
    EXPECT_EQ(focused->Record->GetValue(QStringLiteral("LINK_ID")).toLongLong(), rows[0][1].toInt64());
}

// Each verifier call hands the module a fresh record with its own query,
// read while the window is shown.
TEST_F(ButtonFunctionsTest, VerifiersRunTheirOwnQueries)
{
    focusClass5A();
    QStringList shownQueries;
    // The hook is set once, when the window is created, and serves both runs because the window is
    // kept. It holds the verifier record by reference, so each showing reads the record of its own
    // call and not a copy of the first.
    dialogs.OnCreated = [&](browsertest::RecordedWindow& w) {
        w.WhileShown = [&shownQueries, &v = w.Verifier] {
            shownQueries.append(v.GetValue(QStringLiteral("SQLTXT")).toString());
            EXPECT_EQ(v.GetValue(QStringLiteral("ListErr")).toString(), QString());
            // The error count must be 0 at each showing, so that nothing from an earlier verifier
            // carries over.
            EXPECT_EQ(v.GetValue(QStringLiteral("CountErr")).toInt(), 0);
        };
    };
    run(QStringLiteral("VERIFY_PUPIL"));
    run(QStringLiteral("VERIFY_CLASS"));
    EXPECT_EQ(shownQueries, (QStringList{QStringLiteral("select * from VERIFY_PUPIL(:OBJ_ID) ORDER BY 3, 4"),
                                         QStringLiteral("select * from VERIFY_CLASS(:OBJ_ID) ORDER BY 3, 4")}));
    EXPECT_EQ(dialogs.Created.count(QStringLiteral("TVerifyForm")), 1); // kept by the module
}

// The global must point to the very window that is being shown and be null again after OK, after
// another result and after an exception.
TEST_F(ButtonFunctionsTest, UserLogsGlobalLivesOnlyWhileShown)
{
    QObject* whileShown = nullptr;
    dialogs.OnCreated = [&](browsertest::RecordedWindow& w) {
        w.WhileShown = [&whileShown, form = &w] {
            whileShown = UserAdmLogsForm;
            EXPECT_EQ(UserAdmLogsForm, form);
        };
    };
    for (int result : {1, 2, browsertest::RecordedWindow::kFails}) {
        SCOPED_TRACE(result);
        // Reset for each round. If the hook were not run, the comparison inside it would be
        // skipped unnoticed, and the check for a non-null value afterwards catches that.
        whileShown = nullptr;
        dialogs.ScriptResult(QStringLiteral("TUserAdmLogsForm"), result);
        const qsizetype destroyed = dialogs.Destroyed().size();
        if (result == browsertest::RecordedWindow::kFails)
            EXPECT_THROW(run(QStringLiteral("USER_LOGS")), os::Exception);
        else
            run(QStringLiteral("USER_LOGS"));
        EXPECT_NE(whileShown, nullptr);
        EXPECT_EQ(UserAdmLogsForm, nullptr);
        EXPECT_EQ(dialogs.Destroyed().size(), destroyed + 1);
    }
}

// The criteria popup: a failing modal run still frees the window and its
// module, and the caption comes from the new window's module.
TEST_F(ButtonFunctionsTest, CriteriaPopupIsFreedAfterAFailure)
{
    // The popup throws from its modal run after it was captioned, so the caption can still be
    // checked.
    popups.fails = true;
    EXPECT_THROW(run(QStringLiteral("BUILD_AUCTION"), dm.get(), qlonglong(kAuction)), os::Exception);
    // This object has a caption row, so the number and name follow the fixed prefix; for the class
    // in the first test the prefix stands alone.
    EXPECT_EQ(dialogs.Log.value(0),
              QStringLiteral("caption popup Редактирование критериев. [17] [Конкурс на поставку учебников]"));
    // The window, its entry in the child list and its MDI subwindow must all be gone, although the
    // exception left the launcher in the middle.
    EXPECT_EQ(popups.alive, 0);
    EXPECT_TRUE(MainMDIForm->ChildWindows.isEmpty());
    EXPECT_TRUE(MainMDIForm->MdiArea()->subWindowList().isEmpty());
    const auto captions = f.school.calls(QStringLiteral("BUILD_CRITERIAN_CAPTION_GET"));
    // The caption is read from the server once, for the button's object.
    ASSERT_EQ(captions.size(), 1);
    EXPECT_EQ(captions[0].arg("OBJ_ID").toInt64(), kAuction);
}

} // namespace
