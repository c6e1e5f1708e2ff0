// A program that has used the client library and waits in its event loop,
// for the test that it still ends on SIGTERM and SIGINT.
#include "Application.h"
#include "Database.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    os::Application app(argc, argv);
    fb::ConnectParams params;
    params.databaseName = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/nonexistent/x.fdb");
    try {
        fb::Database(params).connect(); // a failed attempt is enough
    } catch (const std::exception&) {
    }
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}
