#pragma once

#include <QString>

namespace fb {

// The Firebird client library, loaded with dlopen on first use so that a
// program can show its own message when it is missing instead of failing in
// the dynamic loader. Every database call loads it implicitly; programs that
// check at start-up call load() and catch LibraryError.
class ClientLibrary
{
public:
    static constexpr const char* DefaultName = "libfbclient.so.2";

    // Name or path given to dlopen; takes effect only before the first load.
    // The environment variable KESTROVA_FBCLIENT overrides the default too.
    static void setLibraryName(const QString& name);
    static QString libraryName();

    // Loads the library and resolves its entry points once (thread-safe);
    // throws LibraryError ("library not found" with the loader's reason).
    static void load();
    static bool isLoaded();
    // Checks that the named library loads and has every entry point the layer
    // uses; throws LibraryError otherwise. Does not change what load() uses.
    static void check(const QString& name);

    // The client library's version as it reports it, major * 10 + minor: a
    // Firebird 3 client gives 63 (the old numbering, 6.3), Firebird 1.5 gave 15.
    static int clientVersion();

    // The lock folder of the embedded engine when FIREBIRD_LOCK is unset: the
    // system's is closed to users outside the firebird group, so every program
    // takes one of the user's own, the one scripts/firebird-lock takes
    // ($XDG_RUNTIME_DIR/kestrova-firebird, else kestrova-firebird-<uid> in the
    // temporary folder). Created 0700; empty when no such folder of the user's
    // own can be had (the engine then uses its default). Loading the library
    // sets FIREBIRD_LOCK to it first.
    static QString userLockFolder();

    // The engine's root folder when FIREBIRD is unset: one of the user's own
    // (kestrova-firebird-root beside the lock folder) whose settings run the
    // engine in its shared mode (EngineRoot::sharedConfig()), so that the
    // programs open one database at the same time, coordinating through the
    // lock folder. Empty when none can be made (the engine then uses the
    // system's root and keeps a database to the first process). Loading the
    // library sets FIREBIRD to it first.
    static QString userEngineRoot();

    // Sets FIREBIRD_LOCK and FIREBIRD to the user's folders where the
    // environment names none, as loading the library does. A child that runs
    // the engine (a restore's fbsvcmgr) inherits them only when they are set
    // before it starts, whether or not the library is loaded yet.
    static void chooseEngineFolders();

    // Ends the process with `code` once the program is done with the engine.
    // The embedded engine's exit code unloads the engine while its own
    // threads still run, and after a service backup that often crashes the
    // process (SIGSEGV in a lock of the unloaded engine) though all its work
    // is done; fb_shutdown runs the same teardown and crashes as well. So,
    // with the library loaded, the process leaves without the library's exit
    // code: what was committed is on disk, as after any end of a process
    // with an attachment open. Without the library it exits normally. An
    // exit() while a database attachment is open (Xlib calls it when the
    // display goes away) ends the process the same way.
    [[noreturn]] static void endProcess(int code);
};

} // namespace fb
