// Makes the security database of a private Firebird root: run with FIREBIRD
// pointing to that root (whose firebird.conf names the database), so the
// embedded engine manages that root's users.
//
//   kestrova-fb-secdb <security database> <SYSDBA password>

#include "platform/fb/Database.h"
#include "platform/fb/Error.h"
#include "platform/fb/Services.h"
#include "platform/fb/SqlScript.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: kestrova-fb-secdb <security database> <SYSDBA password>\n");
        return 2;
    }
    const QString script = QStringLiteral("/usr/share/firebird/3.0/security.sql");
    try {
        fb::ConnectParams p;
        p.databaseName = args[1];
        p.user = QStringLiteral("SYSDBA");
        fb::Database::create(p);
        {
            fb::Database db(p);
            db.connect();
            if (QFile::exists(script))
                fb::SqlScript::runFile(db, script);
        }
        fb::Services services({QString(), QStringLiteral("SYSDBA"), QString()});
        services.addUser(QStringLiteral("SYSDBA"), args[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
