#include "FrameworkHost.h"

#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "HostServices.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/mainwindow/MainUnit.h"
#include "halvex/browser/objectwindow/ObjectsBufferUnit.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "VelmorDMConnectorUnit.h"
#include "halvex/base/MessageBoxForm.h"
#include "platform/os/Application.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QThread>

namespace velmor {

TVelmorDMConnector* VelmorDMConnector = nullptr;
TMainDM* MainDM = nullptr;
TMainMDIForm* MainMDIForm = nullptr;
TUserSettingsForm* UserSettingsForm = nullptr;
TObjBufferForm* ObjBufferForm = nullptr;

const TAssociativeArrayList* StoredObjectsOfBuffer()
{
    return ObjBufferForm ? &ObjBufferForm->StoredObjects : nullptr;
}

FrameworkHost::FrameworkHost(const TFrameworkHostParams& params)
    : m_connector(std::make_unique<TVelmorDMConnector>())
{
    TVelmorDMConnector& c = *m_connector;
    c.LoadResources();
    c.Settings.AddFrom(params.settings);
    c.CurrentUser.AddFrom(params.currentUser);
    c.OrganizationInfo.AddFrom(params.organization);
    c.DataFolder = params.dataFolder;
    c.ExchangeFolder = params.exchangeFolder;
    c.DatabaseLevel = params.databaseLevel;
    c.Connect(params.base, params.bin, params.blob);

    m_mainDM = std::make_unique<TMainDM>(c);
    m_mainForm = std::make_unique<TMainMDIForm>(*m_mainDM);
    m_mainForm->SetCurrentUser(&c.CurrentUser);
    // The lock opens again with the password the program connected with (the
    // one "Смена пароля" changes).
    m_mainForm->SetUnlockCheck([this](const QString& typed, QWidget*) {
        TUnlockAnswer answer;
        if (typed == m_connector->dbBase.params().password)
            answer.Result = TUnlockAnswer::Kind::Open;
        return answer;
    });
    m_taskWindows = std::make_unique<TTaskWindowFactory>();
    m_mainForm->SetTaskWindowFactory(m_taskWindows.get());
    // Owned here, not by the main window: its object windows still reach
    // both while they close with it.
    m_userSettings = std::make_unique<TUserSettingsForm>(c);
    m_objBuffer = std::make_unique<TObjBufferForm>();
    m_userSettings->LoadSettings(c.GetUserID());
    install();
    ApplyUserSettings();

    // dbBase and dbBin are two attachments to one database: both hear one
    // shutdown, and the user is told once.
    QObject::connect(&c, &TVelmorDMConnector::ShutdownPosted, m_mainForm.get(), [this] {
        if (m_shutdownWarned)
            return;
        m_shutdownWarned = true;
        ShowMessageBox(MainMDIForm, ShutdownWarningText(), GetResourceText(QStringLiteral("RES#WARNINGCAPTION")), 0, 0);
    });
    // One server holds the three attachments: whichever call finds its own
    // gone, the user is asked once, and that call is abandoned whatever the
    // answer, so nothing is half stored.
    for (fb::Database* db : {&c.dbBlob, &c.dbBin, &c.dbBase})
        db->setLostConnectHandler([this](fb::Database&, const fb::Error&) {
            if (m_reconnecting)
                return;
            Reconnect();
            os::Abort();
        });
    // Later actions on the closed connections ask again.
    m_mainDM->ReconnectPrompt = [this] { return Reconnect(); };

    TMainMDIForm& w = *m_mainForm;
    QObject::connect(w.miUserSettings, &QAction::triggered, &w, [this] { showUserSettings(); });
    QObject::connect(w.miClearAllObjects, &QAction::triggered, &w, [this] { m_objBuffer->ClearAll(); });
    QObject::connect(w.miClearSelectedObjects, &QAction::triggered, &w, [this] { m_objBuffer->ClearChosen(); });
}

FrameworkHost::~FrameworkHost()
{
    joinThreads();
    // Object windows close with the main window and still read the services.
    m_mainForm.reset();
    uninstall();
    m_objBuffer.reset();
    m_userSettings.reset();
    m_mainDM.reset();
    m_connector.reset();
}

QString FrameworkHost::ShutdownWarningText()
{
    return QStringLiteral("Сервер базы данных завершает работу. Сохраните изменения и закройте программу.");
}

QString FrameworkHost::ConnectionLostText()
{
    return QStringLiteral("Нарушено соединение с базой данных.\rПовторить?");
}

QString FrameworkHost::ReconnectFailedText()
{
    return QStringLiteral("Не удалось подключиться к базе данных:\r%1\r\rПовторить?");
}

bool FrameworkHost::Reconnect()
{
    if (m_reconnecting)
        return false;
    m_reconnecting = true;
    struct Reset
    {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_reconnecting};

    TVelmorDMConnector& c = *m_connector;
    // The parameters as they were connected with (the password may have
    // changed since the start).
    const fb::ConnectParams base = c.dbBase.params();
    const fb::ConnectParams bin = c.dbBin.params();
    const fb::ConnectParams blob = c.dbBlob.params();
    QString text = ConnectionLostText();
    for (;;) {
        if (ShowMessageBox(MainMDIForm, text, GetResourceText(QStringLiteral("RES#ERRORCAPTION")), 2, 2) != mrYes)
            return false;
        try {
            c.Connect(base, bin, blob);
            break;
        } catch (const std::exception& e) {
            text = ReconnectFailedText().arg(os::exceptionMessage(e));
        }
    }
    m_shutdownWarned = false;
    rereadFocusedBranches();
    return true;
}

// What the windows show was read before the connection broke: the branch of
// each focused node and its tab are read again.
void FrameworkHost::rereadFocusedBranches()
{
    for (IObjectWindow* w : QList<IObjectWindow*>(m_mainForm->ChildWindows)) {
        const std::optional<QList<TTreeNodeInfo>> path = w->FocusedNodePath();
        if (path && path->size() >= 2 && path->at(path->size() - 2).Record)
            w->RefreshBranch(path->at(path->size() - 2).Record->GetValue(QStringLiteral("OBJ_ID")));
        w->RefreshCurrentTab();
    }
}

void FrameworkHost::install()
{
    VelmorDMConnector = m_connector.get();
    MainDM = m_mainDM.get();
    MainMDIForm = m_mainForm.get();
    UserSettingsForm = m_userSettings.get();
    ObjBufferForm = m_objBuffer.get();
    SetResourceListHook([] { return VelmorDMConnector ? &VelmorDMConnector->StrRes.GetResourceList() : nullptr; });
    SetSkinApplier([](QWidget* w) {
        if (UserSettingsForm) {
            UserSettingsForm->ApplySkin(w);
            UserSettingsForm->ApplyCellHints(w);
        }
    });
    // A box without an owner stands over the window the user works in (a
    // modal window first), not behind it over the main window.
    SetMessageBoxOwnerHook([]() -> QWidget* {
        if (QWidget* modal = QApplication::activeModalWidget())
            return modal;
        if (QWidget* active = QApplication::activeWindow())
            return active;
        return MainMDIForm;
    });
    os::setExceptionHandler(&TMainDM::ApplicationEventsException);
}

void FrameworkHost::uninstall()
{
    os::setExceptionHandler({});
    SetMessageBoxOwnerHook({});
    SetSkinApplier({});
    SetResourceListHook({});
    ObjBufferForm = nullptr;
    UserSettingsForm = nullptr;
    MainMDIForm = nullptr;
    MainDM = nullptr;
    VelmorDMConnector = nullptr;
}

// Worker threads leave RunningThreads through calls they hand to this
// thread, so events are processed while waiting for them.
void FrameworkHost::joinThreads()
{
    // Each is asked to stop first; it ends at its next database step.
    QList<QPointer<QThread>> threads;
    for (QThread* t : m_mainDM->RunningThreads) {
        t->requestInterruption();
        threads.append(t);
    }
    for (const QPointer<QThread>& t : threads)
        while (t && !t->wait(20))
            QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    m_mainDM->RunningThreads.clear();
}

void FrameworkHost::ApplyUserSettings()
{
    m_mainForm->BarButtonSize = m_userSettings->GetBarButtonSize();
    m_mainForm->TabsLook = m_userSettings->GetTabsLook();
    m_mainForm->ToolbarsVisible = m_userSettings->GetToolbarsVisible();
    m_mainForm->SetBlockInterval(m_userSettings->GetBlockInterval());
}

void FrameworkHost::showUserSettings()
{
    if (os::execModal(*m_userSettings) == QDialog::Accepted) {
        ApplyUserSettings();
        m_userSettings->ApplySkin(nullptr);
        m_userSettings->ApplyCellHints(nullptr);
        for (int i = 0; i < m_userSettings->RegisteredCount(); ++i)
            m_userSettings->ApplyFont(i);
        // The open windows take the new looks at once.
        for (IObjectWindow* window : m_mainForm->ChildWindows) {
            window->SetToolbarsVisible(m_mainForm->ToolbarsVisible);
            window->SetBarButtonSize(m_mainForm->BarButtonSize);
            window->SetTabsLook(m_mainForm->TabsLook);
            window->ApplyMenuLook();
        }
    }
}

} // namespace velmor
