#include "TarnelStartup.h"

#include "SelTest.h"
#include "SelUser.h"
#include "TarnelGlobals.h"
#include "testing/client/attempt/UnsavedAttempts.h"
#include "common/mFuncs.h"
#include "testing/db/BaseVerUpdate.h"
#include "testing/db/Data.h"
#include "testing/db/FBCheck.h"
#include "testing/db/Global.h"
#include "testing/db/TestSqlHelpers.h"
#include "testing/db/UpdateSteps.h"

#include "platform/fb/Transaction.h"
#include "platform/os/Application.h"
#include "platform/os/ScreenCursor.h"

#include <QCoreApplication>
#include <QPointer>

TExecuteTest ExecuteTestStep;

TTarnel::TTarnel() = default;
TTarnel::~TTarnel() = default;

namespace {

TTarnelSteps ProgramSteps(const TTarnelSteps& Given)
{
    TTarnelSteps steps = Given;
    if (!steps.SelectPupil)
        steps.SelectPupil = [](int& Pupil, QString& PupilName) { return SelectPupil(Pupil, PupilName, false, false); };
    if (!steps.SelectTest)
        steps.SelectTest = [](int& TestID) { return SelectTest(TestID); };
    if (!steps.RunTest)
        steps.RunTest = [](int TestID) {
            if (ExecuteTestStep)
                ExecuteTestStep(TestID, GetTestMode(TestID), true);
        };
    return steps;
}

// The loop ends at its next pass once the application is told to end.
// QCoreApplication::exit() outside exec() does not send aboutToQuit, so a
// termination signal sets the flag itself before it ends the event loops
// (which makes every modal window of the loop return at once).
void WatchTermination()
{
    static QPointer<QCoreApplication> watched;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || watched == app)
        return;
    watched = app;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { SetApplicationTerminating(true); });
    if (auto* ours = qobject_cast<os::Application*>(app))
        QObject::connect(ours, &os::Application::terminationRequested, ours, [] {
            SetApplicationTerminating(true);
            QCoreApplication::exit(0);
        });
}

// The program's waits for the life of the start-up and its loop.
class TarnelWaits
{
public:
    TarnelWaits() : m_timeout(fb::defaultLockTimeoutSeconds()), m_hook(fb::writeWaitHook())
    {
        fb::setDefaultLockTimeoutSeconds(TarnelLockTimeoutSeconds);
        fb::setWriteWaitHook(&os::showDatabaseWait);
    }
    ~TarnelWaits()
    {
        fb::setDefaultLockTimeoutSeconds(m_timeout);
        fb::setWriteWaitHook(m_hook);
    }
    TarnelWaits(const TarnelWaits&) = delete;
    TarnelWaits& operator=(const TarnelWaits&) = delete;

private:
    int m_timeout;
    fb::WriteWaitHook m_hook;
};

} // namespace

void TarnelStartup(TTarnel& App)
{
    os::setApplicationTitle(TarnelTitle);
    TarnelWaits waits;
    FBCheck();
    WatchTermination();
    App.dm = std::make_unique<TdmStat>();
    ProgCode = QStringLiteral("JX");
    FreeBaseUpdates();
    RegisterTarnelUpdates();
    if (!App.dm->ConnectAndCheck(QStringLiteral("Tarnel"), QStringLiteral("jx_Result")))
        FreeDataAndHalt(1);
    // What an earlier run on this computer could not write goes first.
    StoreUnsavedAttempts(App.dm->dbStat.databaseName());

    LoadDefaultFont();
    RestrictedMode = DecideRestrictedMode(ExistCmdLineParam(QStringLiteral("/restrict")), [&App] {
        return App.dm->GetPrefInt(QStringLiteral("JX"), QStringLiteral("Restrict"));
    });

    std::unique_ptr<os::DesktopLock> lock;
    if (RestrictedMode && App.MakeDesktopLock) {
        lock = App.MakeDesktopLock();
        SetBackdropSource(lock.get());
    }
    struct Forget
    {
        ~Forget() { SetBackdropSource(nullptr); }
    } forget;
    TTarnelLoop loop(ProgramSteps(App.Steps), ExistCmdLineParam(QStringLiteral("/OneTest")), ApplicationTerminating);
    loop.Run(lock.get());

    lock.reset();
    App.dm.reset();
    FreeBaseUpdates();
}
