// Builds the school-management fixture's two databases from their script
// lists: run at build time, so that each test only copies the files.
//
//   kestrova-school-fixture <base list> <base.fdb> <blob list> <blob.fdb> [<templates list>]
//
// A list names the scripts of its folder in the order they run, one a line;
// empty lines and lines starting with "#" are skipped. The templates list
// names, one a line, a TEMPL_ID and a file of its folder whose bytes become
// that FX_TEMPLATE row's TEMPL_BODY once the base scripts have run.

#include "platform/fb/Database.h"
#include "platform/fb/Params.h"
#include "platform/fb/SqlScript.h"
#include "platform/fb/Transaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <stdexcept>

namespace {

QStringList listLines(const QString& listPath)
{
    QFile list(listPath);
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error("cannot read " + listPath.toStdString());
    QStringList lines;
    QTextStream in(&list);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (!line.isEmpty() && !line.startsWith(u'#'))
            lines.append(line);
    }
    return lines;
}

void putTemplates(fb::Database& db, const QString& listPath)
{
    const QDir folder = QFileInfo(listPath).absoluteDir();
    fb::Transaction tr(db);
    tr.start();
    for (const QString& line : listLines(listPath)) {
        const QStringList parts = line.split(u' ', Qt::SkipEmptyParts);
        QFile file(folder.filePath(parts.value(1)));
        bool ok = false;
        const qint64 id = parts.value(0).toLongLong(&ok);
        if (parts.size() != 2 || !ok || !file.open(QIODevice::ReadOnly))
            throw std::runtime_error("bad template line: " + line.toStdString());
        tr.execute(QStringLiteral("UPDATE FX_TEMPLATE SET TEMPL_BODY = ? WHERE TEMPL_ID = ?"),
                   fb::Params::positional({fb::Value(file.readAll()), fb::Value(id)}));
    }
    tr.commit();
}

void build(const QString& listPath, const QString& output, const QString& templatesPath = {})
{
    QFile list(listPath);
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error("cannot read " + listPath.toStdString());
    const QDir folder = QFileInfo(listPath).absoluteDir();
    const QString building = output + QStringLiteral(".part");
    QFile::remove(building);
    fb::ConnectParams params;
    params.databaseName = building;
    // A template that tests copy: no forced writes, as for every scratch database.
    fb::Database::create(params, 8192, false);
    {
        fb::Database db(params);
        db.connect();
        QTextStream in(&list);
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            fb::SqlScript::runFile(db, folder.filePath(line));
        }
        if (!templatesPath.isEmpty())
            putTemplates(db, templatesPath);
        db.disconnect();
    }
    QFile::remove(output);
    if (!QFile::rename(building, output))
        throw std::runtime_error("cannot write " + output.toStdString());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5 && args.size() != 6) {
        std::fprintf(stderr, "usage: kestrova-school-fixture <base list> <base.fdb> <blob list> <blob.fdb> "
                             "[<templates list>]\n");
        return 2;
    }
    try {
        build(args[1], args[2], args.value(5));
        build(args[3], args[4]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        QFile::remove(args[2] + QStringLiteral(".part"));
        QFile::remove(args[4] + QStringLiteral(".part"));
        return 1;
    }
    return 0;
}
