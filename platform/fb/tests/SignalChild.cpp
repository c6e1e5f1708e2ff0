// A program that has used the client library and waits in its event loop,
// for the test that it still ends on SIGTERM and SIGINT. With "--once" after
// the database it only connects and prints "connected" or the error, then the
// lock folder it used, and ends. With "--backup-and-end FILE" it writes a
// row, backs the database up into FILE, writes another row, and ends through
// fb::ClientLibrary::endProcess(5) with its attachment still open. With
// "--exit-open CODE" it writes a row, starts another transaction and calls
// exit(CODE) with both open, as a library does that gives up on the process
// (Xlib when the display is gone); "--exit-closed CODE" writes the row and
// calls exit(CODE) once the attachment is closed. Both register an exit
// handler first that prints "exit handlers ran". With "--share ID" it writes
// the row ID, prints "wrote", keeps its attachment and a transaction open
// until a line comes on its input, then prints "read" and the rows it sees.
// With "--restore BACKUP OWN" it closes its standard input, opens the file
// OWN in its place (descriptor 0), restores BACKUP into the database, prints
// what the restore said, "restored" or "refused", writes "still mine" to
// descriptor 0 and ends. With "--backup FILE" its first database action is
// a backup of the database into FILE; it prints "backed up" or the error.
#include "platform/fb/ClientLibrary.h"
#include "platform/fb/Database.h"
#include "platform/fb/Services.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Application.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    os::Application app(argc, argv);
    fb::ConnectParams params;
    params.databaseName = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/nonexistent/x.fdb");
    const bool once = argc > 2 && qstrcmp(argv[2], "--once") == 0;
    if (argc > 3 && qstrcmp(argv[2], "--backup-and-end") == 0) {
        try {
            fb::Database db(params);
            db.connect();
            fb::Transaction tr(db);
            for (const int id : {7, 8}) {
                tr.start();
                tr.execute(QStringLiteral("INSERT INTO T VALUES (%1)").arg(id));
                tr.commit();
                if (id == 7)
                    fb::Services({}).backup(params.databaseName, QString::fromLocal8Bit(argv[3]));
            }
            fb::ClientLibrary::endProcess(5);
        } catch (const std::exception& e) {
            std::puts(e.what());
            return 1;
        }
    }
    if (argc > 3 && qstrcmp(argv[2], "--backup") == 0) {
        try {
            fb::Services({}).backup(params.databaseName, QString::fromLocal8Bit(argv[3]));
            std::puts("backed up");
        } catch (const std::exception& e) {
            std::puts(e.what());
        }
        std::fflush(stdout);
        fb::ClientLibrary::endProcess(0);
    }
    if (argc > 4 && qstrcmp(argv[2], "--restore") == 0) {
        ::close(STDIN_FILENO);
        if (::open(argv[4], O_WRONLY | O_CREAT | O_TRUNC, 0600) != STDIN_FILENO)
            return 2;
        bool restored = false;
        try {
            fb::Services({}).restore(QString::fromLocal8Bit(argv[3]), params.databaseName, false);
            restored = true;
        } catch (const std::exception& e) {
            std::puts(e.what());
        }
        std::puts(restored ? "restored" : "refused");
        const char mine[] = "still mine\n";
        if (::write(STDIN_FILENO, mine, sizeof mine - 1) != sizeof mine - 1)
            return 3;
        std::fflush(stdout);
        fb::ClientLibrary::endProcess(0);
    }
    if (argc > 3 && qstrcmp(argv[2], "--share") == 0) {
        try {
            fb::Database db(params);
            db.connect();
            fb::Transaction tr(db);
            tr.start();
            tr.execute(QStringLiteral("INSERT INTO T VALUES (%1)").arg(QString::fromLatin1(argv[3]).toInt()));
            tr.commit();
            tr.start();
            std::puts("wrote");
            std::fflush(stdout);
            char line[16];
            if (!std::fgets(line, sizeof line, stdin))
                return 2;
            tr.commit();
            tr.start();
            const QString ids =
                tr.queryValue(QStringLiteral("SELECT LIST(ID, ',') FROM (SELECT ID FROM T ORDER BY ID)")).toString();
            tr.commit();
            std::printf("read %s\n", qPrintable(ids));
            return 0;
        } catch (const std::exception& e) {
            std::puts(e.what());
            return 1;
        }
    }
    const bool exitOpen = argc > 3 && qstrcmp(argv[2], "--exit-open") == 0;
    if (exitOpen || (argc > 3 && qstrcmp(argv[2], "--exit-closed") == 0)) {
        std::atexit([] {
            std::puts("exit handlers ran");
            std::fflush(stdout);
        });
        try {
            fb::Database db(params);
            db.connect();
            fb::Transaction tr(db);
            tr.start();
            tr.execute(QStringLiteral("INSERT INTO T VALUES (9)"));
            tr.commit();
            tr.start();
            tr.execute(QStringLiteral("INSERT INTO T VALUES (10)"));
            if (!exitOpen) {
                tr.rollback();
                db.disconnect();
            }
            std::exit(std::atoi(argv[3]));
        } catch (const std::exception& e) {
            std::puts(e.what());
            return 1;
        }
    }
    try {
        fb::Database(params).connect(); // a failed attempt is enough
        if (once)
            std::puts("connected");
    } catch (const std::exception& e) {
        if (once)
            std::puts(e.what());
    }
    if (once) {
        std::puts(qgetenv("FIREBIRD_LOCK").constData());
        return 0;
    }
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}
