// udf_sql_probe <database> <statement>...: creates the database with the
// embedded engine of this process's Firebird root ($FIREBIRD), runs each
// statement in its own transaction and prints the first column of every row
// a statement returns, one value a line.
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include <QTextStream>

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: udf_sql_probe <database> <statement>...\n");
        return 2;
    }
    QTextStream out(stdout);
    try {
        fb::ConnectParams params;
        params.databaseName = QString::fromLocal8Bit(argv[1]);
        fb::Database::create(params);
        fb::Database db(params);
        db.connect();
        for (int i = 2; i < argc; ++i) {
            fb::Transaction tr(db);
            tr.start();
            fb::Query q(tr, QString::fromUtf8(argv[i]));
            q.execute();
            while (q.statementType() == fb::StatementType::Select && q.next())
                out << q.field(0).toString() << '\n';
            tr.commit();
        }
        db.drop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
