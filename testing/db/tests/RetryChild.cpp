// A program at the start-up question whether to retry a failed connection,
// for the test that SIGTERM ends it there.
#include "platform/os/Application.h"
#include "testing/db/FBConnect.h"

#include "platform/fb/Database.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    os::Application app(argc, argv);
    fb::ConnectParams params;
    params.databaseName = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/nonexistent/x.fdb");
    fb::Database db(params);
    std::puts("ready");
    std::fflush(stdout);
    return ConnectWithRetry(db, false) ? 1 : 0;
}
