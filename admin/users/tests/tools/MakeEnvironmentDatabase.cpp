// Builds the environment database in its starting state once, at build
// time, so that each test of the administration units only copies the file.
//
//   adminusers-make-database <create.sql> <output.fdb>

#include "platform/fb/Database.h"
#include "platform/fb/SqlScript.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <create.sql> <output.fdb>\n", argv[0]);
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[2]);
    QFile::remove(output);
    try {
        fb::ConnectParams params;
        params.databaseName = output;
        fb::Database::create(params, 8192, false);
        fb::Database db(params);
        db.connect();
        fb::SqlScript::runFile(db, QString::fromLocal8Bit(argv[1]));
        db.disconnect();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        QFile::remove(output);
        return 1;
    }
    return 0;
}
