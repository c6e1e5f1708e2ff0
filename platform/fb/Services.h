#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace fb {

namespace detail {
class LockFolderMark;
}

// Where and as whom the service manager is reached.
struct ServiceParams
{
    // Empty: this computer through the embedded engine; otherwise a server
    // name, optionally with its port ("host/3051").
    QString host;
    QString user = QStringLiteral("SYSDBA");
    QString password;
};

// The longest password, in UTF-8 bytes, that a login carries (its parameter
// block gives a string one byte of length).
inline constexpr int MaxPasswordBytes = 255;
// The longest one the server's SQL tool passes on whole: the password switch
// of isql-fb cuts a longer one at this many bytes (gbak and ISC_PASSWORD
// carry 255), so that a longer SYSDBA password would log in from the
// programs but never from isql-fb.
inline constexpr int MaxToolPasswordBytes = 127;
bool passwordFits(const QString& password, int maxBytes = MaxPasswordBytes);

struct ServerProperties
{
    QString version;          // "LI-V3.0.11.33703 Firebird 3.0"
    QString implementation;   // the engine's platform description
    QString rootDirectory;    // the server's $FIREBIRD
    QString securityDatabase; // the security database in use
    int attachments = 0;
    int databases = 0;
    QStringList databasePaths; // databases in use
};

// The service manager: backup, restore, users, server facts. Each call waits
// for the service to finish; progress lines of backup and restore go to the
// callback as they come. Without a callback the engine writes no such lines,
// which saves it a good part of its work. Failures throw fb::Error.
class Services
{
public:
    using Progress = std::function<void(const QString& line)>;

    explicit Services(ServiceParams params);
    ~Services(); // detaches, never throws
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    // Attaching checks the user name and password (on a server). Every action
    // below uses an attachment of its own, so attaching is needed only for that.
    void attach();
    void detach();
    bool isAttached() const { return m_handle != 0; }

    // Database and file names are as the server sees them.
    void backup(const QString& database, const QString& backupFile, const Progress& progress = {});
    // replace: overwrite an existing database; otherwise it must not exist.
    // The restore has succeeded only when the service reported no error and
    // the new database is online; otherwise what it made is removed and the
    // call throws (a backup cut short ends the service without an error).
    // Shadows the backup defines are not made: it writes the new database only.
    void restore(const QString& backupFile, const QString& database, bool replace,
                 const Progress& progress = {}, int pageSize = 0);

    // Keeps the database to one attachment of its owner or SYSDBA (a
    // single-user shutdown), refused at once while anyone else, of any user,
    // is attached: status::ShutdownFailed then (status::AlreadyOpened for a
    // program of another lock folder). Until bringOnline() every
    // other attachment is refused with status::Shutdown. The engine counts
    // the attachments of its own lock folder only: on this computer the
    // lock-folder mark is held from before the shutdown until the database
    // is online again (or this object goes), so that a program of another
    // lock folder is refused all that time.
    void shutDownForOne(const QString& database);
    // Also for a database shut down by another process (one that ended
    // before it brought it online): the mark is held for the action.
    void bringOnline(const QString& database);

    // A password the login could not carry (passwordFits() false) is refused
    // with Error::Kind::Usage before the server is asked: the server would
    // keep all of it, and no login could ever give it back.
    void addUser(const QString& user, const QString& password);
    void modifyUserPassword(const QString& user, const QString& password);
    void deleteUser(const QString& user);

    QString serverVersion();
    ServerProperties serverProperties();

private:
    struct Session;
    // Starts a service action on an attachment of its own and waits for its end.
    void run(const QByteArray& request, const Progress& progress);
    static void runIn(unsigned& handle, const QByteArray& request, const Progress& progress);
    static void waitUntilStopped(unsigned& handle);
    static void drain(unsigned& handle) noexcept;
    void checkRestored(const QString& database, const QStringList& errors);

    ServiceParams m_params;
    unsigned m_handle = 0;
    std::unique_ptr<detail::LockFolderMark> m_shutdownMark; // see shutDownForOne()
};

} // namespace fb
