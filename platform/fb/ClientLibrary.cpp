#include "ClientLibrary.h"

#include "ClientApi.h"
#include "EngineRoot.h"
#include "Error.h"

#include "platform/os/Application.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace fb {
namespace {

struct State
{
    std::mutex mutex;
    QString name;
    std::atomic<bool> loaded{false};
    void* handle = nullptr;
    detail::ClientApi api;
};

State& state()
{
    static State s;
    return s;
}

template<typename Fn>
bool resolve(void* handle, Fn& fn, const char* symbol, QStringList& missing)
{
    fn = reinterpret_cast<Fn>(dlsym(handle, symbol));
    if (!fn)
        missing << QString::fromLatin1(symbol);
    return fn != nullptr;
}

QString nameLocked(const State& s)
{
    if (!s.name.isEmpty())
        return s.name;
    const QString env = qEnvironmentVariable("KESTROVA_FBCLIENT");
    return env.isEmpty() ? QString::fromLatin1(ClientLibrary::DefaultName) : env;
}

// A folder of the calling user's own, not reached through a link and closed
// to everyone else; created when missing.
bool ownPrivateFolder(const QString& path)
{
    const QByteArray p = QFile::encodeName(path);
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st{};
    if (::lstat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return (st.st_mode & 0077) == 0 || ::chmod(p.constData(), 0700) == 0;
}

// Sets the engine's variable to the folder `choose` gives, unless the
// environment names one already.
void chooseFolder(const char* variable, QString (*choose)())
{
    if (!qEnvironmentVariableIsEmpty(variable))
        return;
    const QString folder = choose();
    if (!folder.isEmpty())
        qputenv(variable, QFile::encodeName(folder));
}

// Opens the library and fills `a`; the handle stays open on success.
void* openLibrary(const QString& name, detail::ClientApi& a)
{
    ClientLibrary::chooseEngineFolders();
    void* handle = dlopen(name.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        throw LibraryError(Error::Kind::LibraryMissing,
                           QStringLiteral("Firebird client library not found: %1 (%2)")
                               .arg(name, QString::fromLocal8Bit(reason ? reason : "")));
    }
    QStringList missing;
#define FB_RESOLVE(fn) resolve(handle, a.fn, #fn, missing)
    FB_RESOLVE(isc_attach_database);
    FB_RESOLVE(isc_detach_database);
    FB_RESOLVE(isc_create_database);
    FB_RESOLVE(isc_drop_database);
    FB_RESOLVE(isc_database_info);
    FB_RESOLVE(isc_start_multiple);
    FB_RESOLVE(isc_commit_transaction);
    FB_RESOLVE(isc_commit_retaining);
    FB_RESOLVE(isc_rollback_transaction);
    FB_RESOLVE(isc_rollback_retaining);
    FB_RESOLVE(isc_dsql_allocate_statement);
    FB_RESOLVE(isc_dsql_prepare);
    FB_RESOLVE(isc_dsql_describe);
    FB_RESOLVE(isc_dsql_describe_bind);
    FB_RESOLVE(isc_dsql_execute);
    FB_RESOLVE(isc_dsql_execute2);
    FB_RESOLVE(isc_dsql_fetch);
    FB_RESOLVE(isc_dsql_free_statement);
    FB_RESOLVE(isc_dsql_sql_info);
    FB_RESOLVE(isc_open_blob2);
    FB_RESOLVE(isc_create_blob2);
    FB_RESOLVE(isc_get_segment);
    FB_RESOLVE(isc_put_segment);
    FB_RESOLVE(isc_close_blob);
    FB_RESOLVE(isc_cancel_blob);
    FB_RESOLVE(fb_interpret);
    FB_RESOLVE(isc_sqlcode);
    FB_RESOLVE(isc_que_events);
    FB_RESOLVE(isc_cancel_events);
    FB_RESOLVE(isc_service_attach);
    FB_RESOLVE(isc_service_detach);
    FB_RESOLVE(isc_service_start);
    FB_RESOLVE(isc_service_query);
    FB_RESOLVE(isc_get_client_major_version);
    FB_RESOLVE(isc_get_client_minor_version);
#undef FB_RESOLVE
    if (!missing.isEmpty()) {
        dlclose(handle);
        a = detail::ClientApi{};
        throw LibraryError(Error::Kind::LibraryMissing,
                           QStringLiteral("Firebird client library %1 lacks: %2")
                               .arg(name, missing.join(QStringLiteral(", "))));
    }
    return handle;
}

void loadLocked(State& s)
{
    if (s.loaded)
        return;
    // The library stays loaded for the life of the process: its engine threads
    // and exit handlers must not outlive their code.
    s.handle = openLibrary(nameLocked(s), s.api);
    s.loaded.store(true, std::memory_order_release);
}

} // namespace

void ClientLibrary::chooseEngineFolders()
{
    // Once per process: the engine of this process keeps the folders it
    // started with, and every child must get the same.
    static std::once_flag chosen;
    std::call_once(chosen, [] {
        chooseFolder("FIREBIRD_LOCK", &ClientLibrary::userLockFolder);
        // The engine of a program started without a root of its own runs in the
        // suite's shared mode, so that the programs open one database at once.
        chooseFolder("FIREBIRD", &ClientLibrary::userEngineRoot);
    });
}

void ClientLibrary::setLibraryName(const QString& name)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.name = name;
}

QString ClientLibrary::libraryName()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    return nameLocked(s);
}

void ClientLibrary::load()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    loadLocked(s);
}

bool ClientLibrary::isLoaded()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.loaded;
}

void ClientLibrary::check(const QString& name)
{
    detail::ClientApi probe;
    // Never closed again: unloading a client library that started its own
    // threads or exit handlers would crash at exit.
    (void)openLibrary(name, probe);
}

int ClientLibrary::clientVersion()
{
    const auto& a = detail::api();
    return a.isc_get_client_major_version() * 10 + a.isc_get_client_minor_version();
}

namespace {

// $XDG_RUNTIME_DIR/kestrova-firebird<suffix>, else
// kestrova-firebird<suffix>-<uid> in the temporary folder, made private.
QString userFolder(const QString& suffix)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir() && ::access(QFile::encodeName(runtime), W_OK) == 0) {
        const QString folder = runtime + QStringLiteral("/kestrova-firebird") + suffix;
        return ownPrivateFolder(folder) ? folder : QString();
    }
    const QString folder = QDir::tempPath() + QStringLiteral("/kestrova-firebird%1-%2").arg(suffix).arg(::geteuid());
    return ownPrivateFolder(folder) ? folder : QString();
}

} // namespace

QString ClientLibrary::userLockFolder()
{
    return userFolder({});
}

QString ClientLibrary::userEngineRoot()
{
    const QString base = userFolder(QStringLiteral("-root"));
    return base.isEmpty() ? QString() : EngineRoot::ensureUnder(base, EngineRoot::sharedConfig());
}

namespace {

std::atomic<int> g_openAttachments{0};

[[noreturn]] void leaveWithoutExitHandlers(int code)
{
    std::fflush(nullptr);
    ::_exit(code);
}

void onProcessExit(int code, void*)
{
    if (g_openAttachments.load() > 0)
        leaveWithoutExitHandlers(code);
}

} // namespace

void ClientLibrary::endProcess(int code)
{
    if (!isLoaded())
        std::exit(code);
    leaveWithoutExitHandlers(code);
}

namespace detail {

void claimSignalsBack()
{
    os::Application::claimTerminationSignals();
}

void attachmentOpened()
{
    // Exit handlers run last registered first: made after the first
    // attachment has loaded the engine and its plug-ins, this one runs
    // before theirs.
    static std::once_flag registered;
    std::call_once(registered, [] { ::on_exit(&onProcessExit, nullptr); });
    ++g_openAttachments;
}

void attachmentClosed()
{
    --g_openAttachments;
}

const ClientApi& api()
{
    State& s = state();
    // Fast path without the lock: `loaded` is set once, after the table is filled.
    if (!s.loaded.load(std::memory_order_acquire)) {
        std::lock_guard lock(s.mutex);
        loadLocked(s);
    }
    return s.api;
}

} // namespace detail
} // namespace fb
