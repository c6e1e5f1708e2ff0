// Builds the environment database the testing module's tests start from: the
// starting state brought to the last structure version through the real
// update chain. Run at build time, so that each test only copies the file.
//
//   testingdb-make-database <create.sql> <output.fdb>

#include "BaseVerUpdate.h"
#include "Prompts.h"
#include "UpdateSteps.h"

#include <Database.h>
#include <SqlScript.h>
#include <Transaction.h>

#include <QApplication>
#include <QFile>

#include <cstdio>

namespace {

// Confirms the update and records any other box: none is expected.
class AnswerYes : public os::Prompts
{
public:
    os::ModalResult message(const os::MessageRequest& request) override
    {
        if (!request.text.startsWith(QStringLiteral("Базу данных требуется обновить."))) {
            std::fprintf(stderr, "%s\n", request.text.toUtf8().constData());
            failed = true;
        }
        return os::ModalResult::Yes;
    }
    bool password(const QString&, const QString&, QString&, int) override { return false; }
    bool input(const QString&, const QString&, QString&) override { return false; }
    QString openFile(const os::FileRequest&) override { return {}; }
    QString saveFile(const os::FileRequest&) override { return {}; }
    QString chooseFolder(const QString&, const QString&, QWidget*) override { return {}; }

    bool failed = false;
};

} // namespace

int main(int argc, char** argv)
{
    // The update framework shows its wait dialog while it works.
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <create.sql> <output.fdb>\n", argv[0]);
        return 2;
    }
    const QString script = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);
    const QString building = output + QStringLiteral(".part");
    QFile::remove(building);
    try {
        fb::ConnectParams params;
        params.databaseName = building;
        fb::Database::create(params, 8192, false);
        fb::Database db(params);
        db.connect();
        QFile sql(script);
        if (!sql.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read the creation script");
        fb::SqlScript::run(db, QString::fromUtf8(sql.readAll()));

        AnswerYes prompts;
        os::setPrompts(&prompts);
        RegisterTarnelUpdates();
        bool ok = false;
        {
            fb::Transaction tr(db);
            ok = RunBaseUpdates(0, tr);
        }
        FreeBaseUpdates();
        os::setPrompts(nullptr);
        db.disconnect();
        if (!ok || prompts.failed) {
            std::fprintf(stderr, "the update chain failed\n");
            QFile::remove(building);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        QFile::remove(building);
        return 1;
    }
    QFile::remove(output);
    return QFile::rename(building, output) ? 0 : 1;
}
