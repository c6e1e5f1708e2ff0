#pragma once

// Creates, installs and frees the five host services from connection
// parameters, a user record and settings; installs the hooks of the
// framework utilities (resource list, skin applier, message-box owner) and
// the framework's exception handler. The tests and the framework's host
// program run the framework through it.

#include "HostServices.h"
#include "halvex/browser/objectwindow/ObjectWindow.h"
#include "halvex/base/VelmorUtils.h"
#include "platform/fb/Database.h"

#include <memory>

namespace velmor {

struct TFrameworkHostParams
{
    fb::ConnectParams base;
    fb::ConnectParams bin;
    fb::ConnectParams blob;
    const TAssociativeArray* currentUser = nullptr; // copied
    const TAssociativeArray* settings = nullptr;    // copied; LANG, LOG_ID
    const TAssociativeArray* organization = nullptr;
    QString dataFolder;
    QString exchangeFolder;
    unsigned databaseLevel = 0;
};

class FrameworkHost
{
public:
    // Connects and creates the services; a failure leaves nothing installed.
    explicit FrameworkHost(const TFrameworkHostParams& params);
    // Asks the running worker threads to stop and joins them (processing
    // events), then frees the services in reverse order and takes the hooks
    // away.
    ~FrameworkHost();
    FrameworkHost(const FrameworkHost&) = delete;
    FrameworkHost& operator=(const FrameworkHost&) = delete;

    TVelmorDMConnector& Connector() const { return *m_connector; }
    TMainDM& MainData() const { return *m_mainDM; }
    TMainMDIForm& MainWindow() const { return *m_mainForm; }
    TUserSettingsForm& UserSettings() const { return *m_userSettings; }
    TObjBufferForm& ObjectsBuffer() const { return *m_objBuffer; }

    // The settings window's choices for new object windows.
    void ApplyUserSettings();
    // The text shown when the server announces its shutdown.
    static QString ShutdownWarningText();
    // What the user is asked when the connection to the server is gone, and
    // when connecting again failed (%1 the reason).
    static QString ConnectionLostText();
    static QString ReconnectFailedText();

    // Asks the user to connect again while the connections are gone; on Yes
    // connects the three and rereads the focused branch of every object
    // window. False when the user gave up (the connections stay closed).
    bool Reconnect();

private:
    void install();
    void uninstall();
    void joinThreads();
    void showUserSettings();
    void rereadFocusedBranches();

    std::unique_ptr<TVelmorDMConnector> m_connector;
    std::unique_ptr<TMainDM> m_mainDM;
    std::unique_ptr<ITaskWindowFactory> m_taskWindows; // the object windows' maker
    std::unique_ptr<TMainMDIForm> m_mainForm;
    std::unique_ptr<TUserSettingsForm> m_userSettings;
    std::unique_ptr<TObjBufferForm> m_objBuffer;
    bool m_shutdownWarned = false;
    bool m_reconnecting = false;
};

} // namespace velmor
