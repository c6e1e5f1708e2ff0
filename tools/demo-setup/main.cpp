// Sets up the demo for ./run (scripts/demo-env):
//
//   demo-setup <folder> [<sql folder>]
//
// The folder is the suite's var/; the SQL folder defaults to the sources'
// sql/. Exit code 0 once the marker is written, 1 with the reason otherwise.

#include "DemoSetup.h"

#include "platform/os/Exceptions.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    // The update steps and the import show wait and progress dialogs; nobody
    // is meant to see them.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s <folder> [<sql folder>]\n", argv[0]);
        return 2;
    }
    const QString sqlDir = argc == 3 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(SUITE_SQL_DIR);
    try {
        demosetup::RunDemoSetup(QString::fromLocal8Bit(argv[1]), sqlDir);
    } catch (const os::Exception& e) {
        std::fprintf(stderr, "The demo set-up failed: %s\n", e.message().toUtf8().constData());
        return 1;
    }
    return 0;
}
