#include "HostProgram.h"

#include "LoginForm.h"
#include "halvex/browser/services/FrameworkHost.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/mainwindow/MainUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/base/MessageBoxForm.h"
#include "halvex/base/VelmorSysUtils.h"
#include "halvex/browser/mainwindow/PasswordChange.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "platform/fb/OpenFailure.h"
#include "platform/os/Application.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QSysInfo>
#include <QTimer>
#include <QTreeView>

#include <cstdio>

namespace halvexhost {

using velmor::FrameworkHost;
using velmor::IObjectWindow;
using velmor::TMainMDIForm;

namespace {

velmor::TFrameworkHostParams HostParams(const THostIni& ini, const velmor::TAssociativeArray& user)
{
    velmor::TFrameworkHostParams p;
    p.base = ini.Base;
    p.bin = ini.Base;
    p.blob = ini.Blob;
    p.currentUser = &user;
    p.settings = &ini.Settings;
    p.organization = &ini.Organization;
    p.dataFolder = ini.DataFolder;
    p.exchangeFolder = ini.ExchangeFolder;
    p.databaseLevel = ini.DatabaseLevel;
    return p;
}

// Whether the window shows rows in its tree.
bool ShowsTopLevel(const QWidget* form)
{
    if (!form || !form->isVisible())
        return false;
    for (const QTreeView* tree : form->findChildren<QTreeView*>())
        if (tree->model() && tree->model()->rowCount() > 0)
            return true;
    return false;
}

// The test switch: exit code 0 once the window shows its top level, 1 when
// there is no such window or it never gets there.
void ExitWhenShown(QWidget* form)
{
    if (!form) {
        std::fprintf(stderr, "No object window was opened at start.\n");
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(1); });
        return;
    }
    auto* timer = new QTimer(qApp);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, clock, window = QPointer<QWidget>(form)] {
        if (ShowsTopLevel(window)) {
            timer->stop();
            QCoreApplication::exit(0);
        } else if (!window || clock.hasExpired(120000)) {
            timer->stop();
            std::fprintf(stderr, "The first object window did not show its tree.\n");
            QCoreApplication::exit(1);
        }
    });
    timer->start(50);
}

std::unique_ptr<velmor::TAssociativeArray> CurrentUserOf(const THostAccount& account)
{
    auto user = std::make_unique<velmor::TAssociativeArray>();
    FillCurrentUser(account, *user);
    return user;
}

// The ini's tasks whose application the account has; an account with none
// cannot work here. Each opens where the account's application starts (a
// class teacher's class), whatever ROOT_ID the ini gives, and is marked
// read-only as the application is.
std::vector<const THostTask*> TasksOfAccount(const THostIni& ini, const THostAccount& account)
{
    std::vector<const THostTask*> tasks;
    for (const THostTask& task : ini.Tasks) {
        bool ok = false;
        velmor::TAssociativeArray& record = *task.Record;
        const qint64 level = record.GetValue(QStringLiteral("LEVEL_ID")).toLongLong(&ok);
        if (!ok || !account.Applications.contains(level))
            continue;
        if (account.Roots.contains(level))
            record.SetValue(QStringLiteral("ROOT_ID"), account.Roots.value(level));
        record.SetValue(QStringLiteral("READ_ONLY"), account.ReadOnly.contains(level) ? 1 : 0);
        tasks.push_back(&task);
    }
    if (tasks.empty())
        throw EHostStartError(QStringLiteral("Учётной записи «%1» не назначено ни одно из приложений этой программы. "
                                             "Обратитесь к администратору.")
                                  .arg(account.Login));
    return tasks;
}

} // namespace

THostProgram::THostProgram(std::unique_ptr<THostIni> ini, THostAccount account)
    : m_ini(std::move(ini))
    , m_account(std::move(account))
    , m_user(CurrentUserOf(m_account))
    , m_tasks(TasksOfAccount(*m_ini, m_account))
    , m_host(std::make_unique<FrameworkHost>(HostParams(*m_ini, *m_user)))
{
    // The host services install the object windows' factory themselves.
    TMainMDIForm& w = MainWindow();
    const QString shortName = m_ini->Organization.GetValue(QStringLiteral("ORGANIZATION_SHORT_NAME")).toString();
    // Whose session it is shows in the title.
    const QString who = m_account.Fio.isEmpty() ? m_account.Login : m_account.Fio;
    w.setWindowTitle(QStringLiteral("%1 — %2").arg(shortName.isEmpty() ? os::applicationTitle() : shortName, who));
    fillTaskMenu();
    guardWithAccount();
    startLog();
}

THostProgram::~THostProgram()
{
    endLog();
}

// The lock opens, and the page "Смена пароля" changes, with the password of
// the account that logged in, as stored now.
void THostProgram::guardWithAccount()
{
    MainWindow().SetUnlockCheck([this](const QString& typed, QWidget* prompt) {
        TAccountStore store(m_host->Connector().dbBase);
        return CheckUnlock(m_account, store, typed, prompt);
    });
    m_host->UserSettings().SetPasswordChange([this](const QString& oldPassword, const QString& newPassword) {
        TAccountStore store(m_host->Connector().dbBase);
        // As stored now: the administrator may have set another meanwhile.
        const std::optional<THostAccount> stored = store.Find(m_account.Login);
        if (!stored || stored->UserId != m_account.UserId || !PasswordMatches(*stored, oldPassword))
            return velmor::TPasswordChangeResult::WrongOldPassword;
        store.SetPassword(m_account.UserId, newPassword);
        m_account.Digest = velmor::GetMD5Hex(newPassword);
        m_account.MustChange = false;
        return velmor::TPasswordChangeResult::Changed;
    });
}

void THostProgram::startLog()
{
    TAccountStore store(m_host->Connector().dbBase);
    if (!store.KeepsConnectionLog())
        return;
    QStringList captions;
    for (const THostTask* task : m_tasks)
        captions << task->Record->GetValue(QStringLiteral("TASK_CAPTION")).toString();
    m_logId = store.LogStart(m_account.UserId, QSysInfo::machineHostName(), captions.join(QStringLiteral(", ")));
}

// A connection already lost ends without its row's end: nobody is asked to
// connect again while the program closes.
void THostProgram::endLog()
{
    if (!m_logId || !m_host->Connector().IsConnected())
        return;
    try {
        TAccountStore(m_host->Connector().dbBase).LogEnd(*m_logId);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "The end of the connection was not logged: %s\n", qPrintable(os::exceptionMessage(e)));
    }
    m_logId.reset();
}

THostProgram::TDialogsInstalled::TDialogsInstalled(velmor::FrameworkDialogs& dialogs)
{
    velmor::SetFrameworkDialogs(&dialogs);
}

THostProgram::TDialogsInstalled::~TDialogsInstalled()
{
    velmor::SetFrameworkDialogs(nullptr);
}

TMainMDIForm& THostProgram::MainWindow() const
{
    return m_host->MainWindow();
}

void THostProgram::fillTaskMenu()
{
    TMainMDIForm& w = MainWindow();
    for (const THostTask* task : m_tasks) {
        velmor::TAssociativeArray* record = task->Record.get();
        if (record->HasKey(QStringLiteral("ICON_ID")))
            m_host->MainData().LoadIcon(*record);
        QAction* a = w.miTasks->addAction(record->GetValue(QStringLiteral("TASK_CAPTION")).toString());
        a->setObjectName(QStringLiteral("mi") + task->Section);
        QObject::connect(a, &QAction::triggered, &w, [&w, record] { w.OpenTaskWindow(record, 0); });
        m_taskActions.append(a);
    }
}

IObjectWindow* THostProgram::ShowAndOpenTasks()
{
    TMainMDIForm& w = MainWindow();
    // Without a window manager (a bare X server) "maximized" is only a wish.
    if (const QScreen* screen = w.screen())
        w.setGeometry(screen->availableGeometry());
    w.showMaximized();
    IObjectWindow* first = nullptr;
    for (const THostTask* task : m_tasks)
        if (task->OpenAtStart) {
            IObjectWindow* window = w.OpenTaskWindow(task->Record.get(), 0);
            if (!first)
                first = window;
        }
    m_firstWindow = first ? first->Form() : nullptr;
    return first;
}

std::unique_ptr<THostProgram> StartHost(const QStringList& arguments)
{
    try {
        std::unique_ptr<THostIni> ini = ReadHostIni(HostIniPath(arguments));
        std::optional<THostAccount> account = LogIn(*ini);
        if (!account)
            return {};
        auto program = std::make_unique<THostProgram>(std::move(ini), std::move(*account));
        program->ShowAndOpenTasks();
        return program;
    } catch (const std::exception& e) {
        // A database that did not open is named, with the reason in the
        // users' words; the engine's lines go to the details.
        const auto* failed = dynamic_cast<const fb::OpenError*>(&e);
        const QString text = failed ? fb::openFailureText(*failed) : os::exceptionMessage(e);
        velmor::ShowMessageBox(nullptr, text, QStringLiteral("Ошибка инициализации"), 2, 0,
                               failed ? failed->message() : os::exceptionDetails(e));
        return {};
    }
}

int RunHost(const QStringList& arguments)
{
    os::setApplicationTitle(Title);
    std::unique_ptr<THostProgram> program = StartHost(arguments);
    if (!program)
        return 1;
    if (arguments.contains(ExitWhenShownSwitch, Qt::CaseInsensitive))
        ExitWhenShown(program->FirstWindow());
    const int code = QApplication::exec();
    program.reset();
    return code;
}

} // namespace halvexhost
