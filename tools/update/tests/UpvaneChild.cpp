// Upvane's update as a process of its own, for the tests that end it in the
// middle of its script. "run FOLDER" locates the database through Upvane's
// settings in FOLDER and runs the update as a click on "Выполнить" does;
// "connect DATABASE USER [STATEMENT]" attaches as another program would and
// prints "connected" or the text such a program shows, on one line; once
// connected it runs STATEMENT, commits and prints "wrote".
#include "tools/update/BaseUpdateUnit.h"

#include "platform/fb/ClientLibrary.h"
#include "platform/fb/OpenFailure.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Application.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    os::Application app(argc, argv);
    if (argc > 2 && qstrcmp(argv[1], "run") == 0) {
        TMainForm form(QString::fromLocal8Bit(argv[2]));
        if (!form.LocateDatabase())
            return 1;
        form.bRunClick();
        fb::ClientLibrary::endProcess(0);
    }
    if (argc > 3 && qstrcmp(argv[1], "connect") == 0) {
        fb::ConnectParams params;
        params.databaseName = QString::fromLocal8Bit(argv[2]);
        params.user = QString::fromLocal8Bit(argv[3]);
        fb::Database db(params);
        try {
            db.connect();
            std::puts("connected");
            if (argc > 4) {
                fb::Transaction tr(db);
                tr.start();
                tr.execute(QString::fromLocal8Bit(argv[4]));
                tr.commit();
                std::puts("wrote");
            }
        } catch (const fb::OpenError& e) {
            std::puts(qPrintable(fb::openFailureText(e).replace(u'\r', u' ')));
        } catch (const fb::Error& e) {
            std::puts(qPrintable(e.message().replace(u'\n', u' ')));
        }
        std::fflush(stdout);
        fb::ClientLibrary::endProcess(0);
    }
    return 2;
}
