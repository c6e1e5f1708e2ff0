#pragma once

// The framework's host program: reads its ini, logs its user in, runs the
// host services on the three databases as that user (they bring the object
// windows' factory), installs the production dialog factory, fills the menu
// "Приложения" with the ini's tasks the account may start and opens those
// marked to open at start. main() and the tests start it the same way.

#include "HostAccounts.h"
#include "HostIni.h"
#include "ProductionDialogs.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QAction;

namespace velmor {
class FrameworkHost;
class IObjectWindow;
class TMainMDIForm;
} // namespace velmor

namespace halvexhost {

class THostProgram
{
public:
    // Connects and builds everything for the account that logged in; raises
    // on any failure, leaving nothing installed, and when the account may
    // start none of the ini's tasks.
    THostProgram(std::unique_ptr<THostIni> ini, THostAccount account);
    // Closes the object windows, joins the worker threads and frees the
    // services before the task records the windows read.
    ~THostProgram();
    THostProgram(const THostProgram&) = delete;
    THostProgram& operator=(const THostProgram&) = delete;

    velmor::FrameworkHost& Host() const { return *m_host; }
    velmor::TMainMDIForm& MainWindow() const;
    const THostIni& Ini() const { return *m_ini; }
    const THostAccount& Account() const { return m_account; }
    // One action of "Приложения" per task the account may start, in the
    // ini's order.
    const QList<QAction*>& TaskActions() const { return m_taskActions; }
    // Shows the main window and opens the tasks marked to open at start; the
    // first window opened, or none.
    velmor::IObjectWindow* ShowAndOpenTasks();
    // That first window while it exists.
    QWidget* FirstWindow() const { return m_firstWindow; }

private:
    void fillTaskMenu();
    void guardWithAccount();
    void startLog();
    void endLog();

    // Installs a dialog factory for its own lifetime.
    class TDialogsInstalled
    {
    public:
        explicit TDialogsInstalled(velmor::FrameworkDialogs& dialogs);
        ~TDialogsInstalled();
        TDialogsInstalled(const TDialogsInstalled&) = delete;
        TDialogsInstalled& operator=(const TDialogsInstalled&) = delete;
    };

    // Freed in reverse: the host (and with it every window) before the
    // factory goes and before the task records the data modules borrow.
    std::unique_ptr<THostIni> m_ini;
    THostAccount m_account;
    std::unique_ptr<velmor::TAssociativeArray> m_user; // CurrentUser
    std::vector<const THostTask*> m_tasks; // the ini's tasks the account may start
    ProductionDialogs m_dialogs{&m_account};
    TDialogsInstalled m_dialogsInstalled{m_dialogs};
    std::unique_ptr<velmor::FrameworkHost> m_host;
    std::optional<qint64> m_logId; // this connection's row of the connection log
    QList<QAction*> m_taskActions;
    QPointer<QWidget> m_firstWindow;
};

// The start-up: the ini named by the arguments (HostIniPath), its user
// logged in through the login window, the host on it, the main window shown
// with the tasks opened at start. A failure is shown in the framework's
// error box and gives none, as does a login window closed.
std::unique_ptr<THostProgram> StartHost(const QStringList& arguments);

// The test switch: the program ends with exit code 0 once the first window
// opened at start shows its tree's top level.
inline const QString ExitWhenShownSwitch = QStringLiteral("/exitwhenshown");

// What main() runs after installing the prompts: StartHost, then the event
// loop until the main window closes. 1 when the start-up failed.
int RunHost(const QStringList& arguments);

} // namespace halvexhost
