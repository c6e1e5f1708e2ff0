#pragma once

// The framework's host program: reads its ini, runs the host services on the
// three databases with the ini's user (they bring the object windows'
// factory), installs the production dialog factory, fills the menu
// "Приложения" with the ini's tasks and opens those marked to open at start.
// main() and the tests start it the same way.

#include "HostIni.h"
#include "ProductionDialogs.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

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
    // Connects and builds everything; raises on any failure, leaving nothing
    // installed.
    explicit THostProgram(std::unique_ptr<THostIni> ini);
    // Closes the object windows, joins the worker threads and frees the
    // services before the task records the windows read.
    ~THostProgram();
    THostProgram(const THostProgram&) = delete;
    THostProgram& operator=(const THostProgram&) = delete;

    velmor::FrameworkHost& Host() const { return *m_host; }
    velmor::TMainMDIForm& MainWindow() const;
    const THostIni& Ini() const { return *m_ini; }
    // One action of "Приложения" per task, in the ini's order.
    const QList<QAction*>& TaskActions() const { return m_taskActions; }
    // Shows the main window and opens the tasks marked to open at start; the
    // first window opened, or none.
    velmor::IObjectWindow* ShowAndOpenTasks();
    // That first window while it exists.
    QWidget* FirstWindow() const { return m_firstWindow; }

private:
    void fillTaskMenu();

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
    ProductionDialogs m_dialogs;
    TDialogsInstalled m_dialogsInstalled{m_dialogs};
    std::unique_ptr<velmor::FrameworkHost> m_host;
    QList<QAction*> m_taskActions;
    QPointer<QWidget> m_firstWindow;
};

// The start-up: the ini named by the arguments (HostIniPath), the host on it,
// the main window shown with the tasks opened at start. A failure is shown
// in the framework's error box and gives none.
std::unique_ptr<THostProgram> StartHost(const QStringList& arguments);

// The test switch: the program ends with exit code 0 once the first window
// opened at start shows its tree's top level.
inline const QString ExitWhenShownSwitch = QStringLiteral("/exitwhenshown");

// What main() runs after installing the prompts: StartHost, then the event
// loop until the main window closes. 1 when the start-up failed.
int RunHost(const QStringList& arguments);

} // namespace halvexhost
