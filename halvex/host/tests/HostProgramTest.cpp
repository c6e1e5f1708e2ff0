// The host program's start-up through the same function main() calls: its
// failures, the production dialog factory with the size its windows open at,
// and the browser it opens on a copy of the demo school.

#include "halvex/host/HostProgram.h"

#include "DemoSchool.h"
#include "FactoryWindows.h"
#include "HostOnDemoSchool.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/services/FrameworkHost.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainUnit.h"
#include "halvex/browser/objectwindow/ObjectTreeModel.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/host/LoginForm.h"
#include "platform/os/Application.h"
#include "testsupport/ModalDriver.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <functional>

using namespace testsupport::school;
using hosttest::HostOnDemoSchool;
using testsupport::writeFile;

namespace {

// The host is started through StartHost() and RunHost(), and its production dialog factory is
// asked for its windows one by one. The start-up tests check what a good start installs and that
// both a closed program and a failed start leave none of it behind. The factory tests share one
// pattern: a fixture host and a data module are set up, FactoryWindows supplies a creator for each
// window, and a loop runs the creators. One loop checks which windows can be created, the other
// how large they open.
QString TopLevelText(velmor::TMDIChildForm& window, int row)
{
    const QAbstractItemModel* model = window.trObjectList->model();
    return model->rowCount() > row ? model->index(row, 0).data().toString() : QString();
}

} // namespace

// Covers the whole life of the program: login, main window, task menu, first and second browser
// window, and the clean-up once the program is released.
TEST_F(HostOnDemoSchool, StartsWithTheTasksAndTheSchoolsTreeAndOpensATaskAgain)
{
    // The director's password in the login window, her login filled in.
    onNextModal([](QWidget* modal) {
        // The handler is set before StartHost(), which shows the login window and goes on only
        // after it closes. Return in the password field confirms the login.
        auto* login = qobject_cast<halvexhost::THostLoginForm*>(modal);
        ASSERT_NE(login, nullptr);
        QTest::keyClicks(login->edPassword, QStringLiteral("123456"));
        QTest::keyClick(login->edPassword, Qt::Key_Return);
    });
    program = halvexhost::StartHost(arguments());
    ASSERT_TRUE(program);
    velmor::TMainMDIForm& w = program->MainWindow();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.miTasks->title(), QStringLiteral("&Приложения"));
    QStringList items;
    for (const QAction* a : w.miTasks->actions())
        items << a->text();
    EXPECT_EQ(items, (QStringList{QStringLiteral("Образовательное учреждение"), QStringLiteral("Критерии конкурса")}));
    // The id belongs to the user who logged in, so this ties the session to the login window and
    // not to a default user.
    EXPECT_EQ(velmor::VelmorDMConnector->GetUserID(), QVariant(qlonglong(10)));
    // The cast gives null for any other kind of dialogs, so it tells whether the production
    // factory is the one installed. The same cast must give null after the program is gone.
    EXPECT_NE(dynamic_cast<halvexhost::ProductionDialogs*>(&velmor::GetFrameworkDialogs()), nullptr);

    // The task marked to open: the tree starts with the school.
    ASSERT_EQ(w.ChildWindows.size(), 1);
    auto* first = dynamic_cast<velmor::TMDIChildForm*>(w.ChildWindows[0]);
    ASSERT_NE(first, nullptr);
    // The window opened during the start must be the very one the program reports, not a second
    // window for the same task.
    EXPECT_EQ(program->FirstWindow(), first);
    EXPECT_EQ(TopLevelText(*first, 0), QStringLiteral("МБОУ СОШ № 12"));
    const QList<QMdiSubWindow*> subs = w.MdiArea()->subWindowList();
    ASSERT_EQ(subs.size(), 1);
    EXPECT_EQ(subs[0]->windowTitle(), QStringLiteral("Образовательное учреждение"));

    // Choosing it in the menu opens a second window.
    program->TaskActions().at(0)->trigger();
    ASSERT_EQ(w.ChildWindows.size(), 2);
    // The number appears only from the second window of a task on: the first keeps the plain
    // title, the next gets "[1]".
    EXPECT_EQ(w.MdiArea()->subWindowList().at(1)->windowTitle(), QStringLiteral("Образовательное учреждение [1]"));

    // Destroys the main window together with the program, so w and first must not be used below
    // this line. Only the global pointers are checked from here on.
    program.reset();
    EXPECT_EQ(velmor::MainMDIForm, nullptr);
    EXPECT_EQ(dynamic_cast<halvexhost::ProductionDialogs*>(&velmor::GetFrameworkDialogs()), nullptr);
}

TEST(HostStartUp, AFailureShowsOneErrorBoxAndEndsWithANonZeroCode)
{
    browsertest::RegistryScope registry;
    QTemporaryDir dir;
    // The folder "missing" is not created, so the path cannot be opened. The ini file that names
    // it does exist, which takes the second case past the reading of the ini to the opening of the
    // database.
    const QString missingBase = dir.filePath(QStringLiteral("missing/BASE.FDB"));
    const QString iniNamingIt = dir.filePath(QStringLiteral("host.ini"));
    writeFile(iniNamingIt, "[Databases]\nBase=" + missingBase.toUtf8() + "\nBlob=" + missingBase.toUtf8() + "\n");
    const struct
    {
        // The path handed over as /ini=, followed by the text expected in the error box. The first
        // case gives only a fragment, the second the whole wording, including the \r line breaks.
        QString ini;
        QString says;
    } cases[] = {
        {dir.filePath(QStringLiteral("missing.ini")), QStringLiteral("не найден")},
        // The database is named, with why it did not open before the engine's text.
        {iniNamingIt, QStringLiteral("Не открывается база данных \"%1\".\rТакого файла нет.\rПроверьте путь к "
                                     "базе данных в настройках программы").arg(missingBase)},
    };
    for (const auto& c : cases) {
        // New for each case, so the count of one below covers only the boxes of this start.
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::OK, c.says);
        // The first argument stands for the program's name, as in argv; the ini path comes after
        // it.
        EXPECT_NE(halvexhost::RunHost({QStringLiteral("HalvexHost"), QStringLiteral("/ini=") + c.ini}), 0);
        ASSERT_EQ(prompts.shown().size(), 1);
        EXPECT_EQ(prompts.shown()[0].message.type, os::MsgType::Error);
        EXPECT_EQ(prompts.shown()[0].message.caption, QStringLiteral("Ошибка инициализации"));
        // The boxes that speak for the program name it as its users start it.
        EXPECT_EQ(os::applicationTitle(), QStringLiteral("HalvexHost"));
        // Nothing stays installed.
        EXPECT_EQ(velmor::MainMDIForm, nullptr);
        // Checked inside the loop, so the second start also begins with nothing left over from the
        // first.
        EXPECT_EQ(velmor::VelmorDMConnector, nullptr);
        EXPECT_EQ(dynamic_cast<halvexhost::ProductionDialogs*>(&velmor::GetFrameworkDialogs()), nullptr);
    }
}

// Holds the factory to a table of windows: a row marked as built must create an object, and any
// other row must throw EDialogNotAvailable with the window's name in its message. The check works
// both ways, so a window that becomes available while its row still says otherwise fails too.
TEST(ProductionDialogs, EveryWindowNotBuiltYetIsNotAvailable)
{
    browsertest::HostOnFixture f;
    velmor::TAssociativeArray task;
    task.SetValue(QStringLiteral("TASK_CAPTION"), QStringLiteral("Учреждения"));
    task.SetValue(QStringLiteral("LEVEL_ID"), kBrowserLevel);
    velmor::TChildDM dm(&f.host->Connector().CurrentUser, &task, qlonglong(kSchool));
    halvexhost::ProductionDialogs dialogs;
    // Supplies the creators with the arguments they need, here a class of the demo school and the
    // browser's level. Nothing is created until a creator is called.
    hosttest::FactoryWindows factory(dialogs, dm, QVariant(kClass5A), kBrowserLevel);
    QObject verifyForm;
    velmor::TAssociativeArray verifier;

    // A window that lands sets its row to built.
    struct Case
    {
        // This text must occur in the exception's message, and it labels the row in the output of
        // a failed check.
        QString window;
        bool built;
        // Must return an object when the row is built. Rows that only run a routine return an
        // empty QObject to meet this.
        std::function<std::unique_ptr<QObject>()> create;
    };
    QList<Case> cases;
    for (const hosttest::FactoryWindow& w : factory.lists() + factory.paramEditors())
        cases.append({w.window, true, w.create});
    // SetVerifier() returns no window, so the row passes when the call comes back without
    // throwing.
    cases.append({"TVerifyForm", true, [&] {
                      dialogs.SetVerifier(verifyForm, verifier);
                      return std::make_unique<QObject>();
                  }});
    cases.append({factory.seniority().window, true, factory.seniority().create});
    // The modal dialogs built so far.
    const QList<velmor::TModalDialog> builtDialogs = {
        velmor::TModalDialog::EmployeeLeaveVacancy,   velmor::TModalDialog::EmployeeLeave,
        velmor::TModalDialog::ScheduleEditor,         velmor::TModalDialog::ScheduleEditor2,
        velmor::TModalDialog::MassExport,
        velmor::TModalDialog::UserAdministration,     velmor::TModalDialog::UserAdministrationList,
        velmor::TModalDialog::UserAdmCJAccess,        velmor::TModalDialog::UserAdmLogs,
        velmor::TModalDialog::ScheduleCopy,           velmor::TModalDialog::SchedulerWeekCoping,
        velmor::TModalDialog::ImportTBL,
        velmor::TModalDialog::PupilLeave,
        // The teaching load, the curriculum and subgroup copies.
        velmor::TModalDialog::CurriculumSelector,     velmor::TModalDialog::SubgroupCopy,
        velmor::TModalDialog::GradeLoading,           velmor::TModalDialog::PupilAccept,
        // Hiring and the posts window.
        velmor::TModalDialog::EmployeeAccept,         velmor::TModalDialog::EmployeeVacancies,
        // The curriculum plan loading editor and the teaching-materials editor.
        velmor::TModalDialog::LoadingEditor,          velmor::TModalDialog::UMKEditor};
    // Walks the numeric values of the enumeration from 0 up to UserAdmLogs, so a kind placed after
    // UserAdmLogs would be left out. A kind missing from the list above gets built = false and is
    // expected to throw.
    for (int kind = 0; kind <= int(velmor::TModalDialog::UserAdmLogs); ++kind) {
        const hosttest::FactoryWindow w = factory.modal(velmor::TModalDialog(kind));
        cases.append({w.window, builtDialogs.contains(velmor::TModalDialog(kind)), w.create});
    }
    // Both stay empty. They are declared out here because the report row hands them over by
    // reference when it runs, long after the table was filled.
    std::unique_ptr<velmor::TAssociativeArray> params, values;
    // Turns a routine without a result into a creator. The routine itself is copied into the
    // creator, but what it captured by reference must live until the loop over the cases has
    // ended.
    const auto ran = [](const std::function<void()>& routine) {
        return [routine] {
            routine();
            return std::make_unique<QObject>();
        };
    };
    cases += QList<Case>{
        {"TPupilTransferForm", true, [&] { return dialogs.CreatePupilTransferForm(nullptr, dm, false, false); }},
        // An object update whose save dialog is cancelled.
        {"ExportDataPacket", true,
         ran([&] {
             // Lives only inside this row, so its scripted answer cannot reach the dialogs of
             // another one.
             testsupport::ScriptedPrompts prompts;
             prompts.answerSaveFile(QString());
             dialogs.ExportDataPacket(dm, {}, kSchool, 2, {}, true, true, {}, 1);
         })},
        // An update import whose open dialog is cancelled.
        {"ImportDataPacket", true,
         ran([&] {
             testsupport::ScriptedPrompts prompts;
             prompts.answerOpenFile(QString());
             dialogs.ImportDataPacket(dm);
         })},
        {"ExportInstitutionXML", true, ran([&] {
             testsupport::ScriptedPrompts cancelled;
             cancelled.answerSaveFile(QString());
             dialogs.ExportInstitutionXML(dm, nullptr);
         })},
        // Answered No: nothing runs.
        {"RevertPupilMovement", true, ran([&] {
             testsupport::ScriptedPrompts answered;
             answered.answerMessage(os::ModalResult::No);
             dialogs.RevertPupilMovement(dm, nullptr);
         })},
        {"TReportThread", true,
         ran([&] {
             // A report without template: the thread ends at once.
             auto& c = f.host->Connector();
             // Set by the callback that reports the end of the thread; the row passes only if that
             // came within 30 seconds.
             bool ended = false;
             dialogs.StartReportThread(c.dbBase, c.dbBin, params, values, nullptr, nullptr, [&] { ended = true; });
             QDeadlineTimer deadline(30'000);
             // Handles events in slices of up to 50 ms, so that a notice queued for the GUI thread
             // is delivered. Waiting without handling events could hold it back until the
             // deadline.
             while (!ended && !deadline.hasExpired())
                 QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
             EXPECT_TRUE(ended);
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window.toStdString());
        if (c.built) {
            EXPECT_NE(c.create(), nullptr);
            continue;
        }
        // The failure is recorded only if create() returns. An exception of another type is not
        // caught here and fails the test as well.
        try {
            c.create();
            ADD_FAILURE() << "created";
        } catch (const velmor::EDialogNotAvailable& e) {
            EXPECT_TRUE(e.message().contains(c.window)) << e.message().toStdString();
        }
    }
}

// Opens the windows one after another and compares the size each gets with what its content asks
// for and what the screen allows.
TEST(ProductionDialogs, EveryWindowOpensAtLeastAsLargeAsItsContentAndWithinTheScreen)
{
    browsertest::HostOnFixture f;
    velmor::TAssociativeArray task;
    task.SetValue(QStringLiteral("TASK_CAPTION"), QStringLiteral("Учреждения"));
    task.SetValue(QStringLiteral("LEVEL_ID"), kBrowserLevel);
    velmor::TChildDM dm(&f.host->Connector().CurrentUser, &task, qlonglong(kSchool));
    halvexhost::ProductionDialogs dialogs;
    hosttest::FactoryWindows factory(dialogs, dm, QVariant(kClass5A), kBrowserLevel);
    // Holds creators, not windows, so each window is made in its own pass of the loop and is gone
    // before the next one opens.
    QList<std::function<std::unique_ptr<QObject>()>> windows;
    for (const hosttest::FactoryWindow& w : factory.lists() + QList{factory.seniority()} + factory.paramEditors()
                                                + factory.modalDialogs())
        windows.append(w.create);
    // Yields three variants of the transfer form: plain, return mode, and first. Both flags
    // together are left out.
    for (const bool first : {false, true})
        for (const bool returnMode : {false, true})
            if (!(first && returnMode))
                windows.append([&, first, returnMode] {
                    // The two flags are captured by value, because the creator runs only after
                    // these loops have ended.
                    return dialogs.CreatePupilTransferForm(nullptr, dm, returnMode, first);
                });

    for (const auto& create : windows) {
        // None asks anything as it opens but the class-journal access,
        // opened here for no user: it warns twice and stays open.
        testsupport::ScriptedPrompts prompts;
        // Declared after the prompts and therefore destroyed before them, so a window still has
        // the scripted prompts around it while it is being torn down.
        std::unique_ptr<QObject> object = create();
        auto* window = qobject_cast<QWidget*>(object.get());
        ASSERT_NE(window, nullptr);
        const std::string name = window->metaObject()->className();
        SCOPED_TRACE(name);
        // The answers are queued between creation and show(), in the order the warnings come up.
        if (name == "velmor::TUserAdmCJAccessForm")
            prompts.answerMessage(os::ModalResult::OK, QStringLiteral("не создан пользователь"))
                .answerMessage(os::ModalResult::OK, QStringLiteral("Классный журнал"));
        window->show();
        // Lets the pending show and layout events run, so that the sizes read below are those the
        // window settled on.
        QCoreApplication::processEvents();
        // For a window with a layout, the layout's total hint includes its margins and a menu bar;
        // without a layout the widget's own hint has to do.
        const QSize content = window->layout() ? window->layout()->totalSizeHint() : window->sizeHint();
        // The screen's free area less the window's frame.
        const QSize area = window->screen()->availableGeometry().size() - (window->frameGeometry().size() - window->size());
        // The smaller of content and screen is the lower bound. With 1000 pixels available,
        // content of 600 allows widths from 600 to 1000, while content of 1400 leaves exactly
        // 1000, given the upper limit below.
        EXPECT_GE(window->width(), std::min(content.width(), area.width()));
        EXPECT_GE(window->height(), std::min(content.height(), area.height()));
        // The frame has already been taken off the available area, so the bare width and height
        // are the right values to compare.
        EXPECT_LE(window->width(), area.width());
        EXPECT_LE(window->height(), area.height());
        window->hide();
    }
}
