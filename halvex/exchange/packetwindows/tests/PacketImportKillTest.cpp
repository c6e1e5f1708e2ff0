// A load killed in the middle leaves the database as it was. The test runs
// again in a child process (a death test of the re-executing style) that
// loads a packet of many rows into the parent's copy of the fixture and is
// killed with SIGKILL once its first table is written; the parent then finds
// every table of the object model and DATAPACKET as before, row for row.

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/FrameworkHost.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/mainwindow/StatusBarPanels.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/exchange/packets/DataPacket.h"
#include "halvex/exchange/packets/PacketLoader.h"
#include "halvex/exchange/packets/PacketTables.h"
#include "halvex/exchange/packetwindows/ImportTBLFormUnit.h"
#include "halvex/exchange/packetwindows/PacketImportUnit.h"
#include "halvex/exchange/threads/TesseranReportUnit.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "testsupport/SchoolFixture.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>

using namespace testsupport::school;

namespace {

const char* const kKillBase = "PACKET_IMPORT_KILL_BASE";
const char* const kKillBlob = "PACKET_IMPORT_KILL_BLOB";
const char* const kKillFile = "PACKET_IMPORT_KILL_FILE";

// Each table's row count and a digest of its rows in a fixed order.
QMap<QString, QPair<qint64, QByteArray>> snapshot(const fb::ConnectParams& params)
{
    fb::Database db(params);
    db.connect();
    fb::Transaction tr(db);
    fb::TransactionGuard guard(tr);
    QMap<QString, QPair<qint64, QByteArray>> result;
    QStringList tables{QStringLiteral("DATAPACKET")};
    for (const velmor::TPacketTable& t : velmor::PacketTables())
        tables << t.Name;
    for (const QString& table : tables) {
        fb::Query q(tr, QStringLiteral("SELECT * FROM ") + table);
        q.execute();
        QStringList rows;
        while (q.next()) {
            QStringList fields;
            const fb::Row row = q.row();
            for (const fb::Value& v : row.values())
                fields << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            rows << fields.join(u'\x1f');
        }
        rows.sort();
        result.insert(table, {rows.size(), QCryptographicHash::hash(rows.join(u'\n').toUtf8(),
                                                                    QCryptographicHash::Sha256).toHex()});
    }
    return result;
}

// Every list value again under new ids, forty times over: a first table of
// some thousands of rows.
QByteArray manyListValues(const testsupport::SchoolFixture& school)
{
    const velmor::TPacketTable* t = velmor::FindPacketTable(QStringLiteral("LISTVALS.TBL"));
    QStringList columns = t->Columns;
    columns[0] = QStringLiteral("L.LISTVAL_ID + CAST(10000000000 AS BIGINT) * N.I AS LISTVAL_ID");
    for (int i = 1; i < columns.size(); ++i)
        columns[i] = QStringLiteral("L.") + columns[i];
    auto db = school.connectBase();
    fb::Transaction tr(*db);
    fb::TransactionGuard guard(tr);
    fb::Query q(tr, QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 FROM RDB$DATABASE UNION ALL "
                                   "SELECT I + 1 FROM N WHERE I < 40) SELECT ")
                        + columns.join(QStringLiteral(", "))
                        + QStringLiteral(" FROM LISTVALS L CROSS JOIN N"));
    return velmor::WriteTableDump(q);
}

QByteArray headerXml(const QList<QPair<QString, QString>>& attributes)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><datapacket");
    for (const auto& [name, value] : attributes)
        xml += u' ' + name + QStringLiteral("=\"") + value.toHtmlEscaped() + u'"';
    return (xml + QStringLiteral("/>")).toUtf8();
}

// The packet: the big list values first, then the object's own tables.
QString writePacket(const testsupport::SchoolFixture& school, const QString& path, bool update)
{
    std::vector<velmor::TPacketEntry> entries{{QStringLiteral("LISTVALS.TBL"), manyListValues(school)}};
    auto db = school.connectBase();
    fb::Transaction tr(*db);
    fb::TransactionGuard guard(tr);
    const auto tables = update ? velmor::ObjectUpdateTables() : velmor::FullExportTables(false);
    for (const velmor::TPacketTable* t : tables) {
        if (t->Name == QLatin1String("LISTVALS"))
            continue;
        fb::Query q(tr, QStringLiteral("SELECT * FROM ") + (update ? t->UpdateProcedure : t->ExportProcedure)
                            + QStringLiteral("(:ID)"));
        q.setParam(QStringLiteral("ID"), update ? fb::Value(static_cast<long long>(kClass5A)) : fb::Value());
        entries.push_back({t->EntryName(), velmor::WriteTableDump(q)});
    }
    QList<QPair<QString, QString>> header{{"version", "3.1.0.7"},
                                          {"created_by", "Петров Иван"},
                                          {"packet_date", "2026-12-01 10:30"},
                                          {"packet_type", update ? "down" : "up"},
                                          {"packet_repl_type", "full"},
                                          {"organization_full_name", "Отправитель"},
                                          {"level", update ? "2" : "1"},
                                          {"reg_number", "7700000000777"}};
    if (update)
        header << QPair<QString, QString>{"OBJ_ID", QString::number(kClass5A)}
               << QPair<QString, QString>{"TYPE_ID", "8"};
    velmor::WriteDataPacket(path, QStringLiteral("7700000000777.xml"), headerXml(header), entries);
    return path;
}

// In the child: a host on the parent's databases, the import started, and
// the process killed at the first table's end.
[[noreturn]] void importUntilKilled(bool update)
{
    const testsupport::SchoolFixture unused;
    velmor::TAssociativeArray user, settings;
    velmor::TFrameworkHostParams params = browsertest::hostParams(unused, user, settings);
    params.base.databaseName = params.bin.databaseName = qEnvironmentVariable(kKillBase);
    params.blob.databaseName = qEnvironmentVariable(kKillBlob);
    velmor::FrameworkHost host(params);
    const QString file = qEnvironmentVariable(kKillFile);
    velmor::TChildDM dm;
    dm.RootID = qlonglong(kSchool);
    const auto kill = [] { std::raise(SIGKILL); };
    if (update) {
        testsupport::ScriptedPrompts prompts;
        prompts.answerOpenFile(file);
        prompts.answerMessage(os::ModalResult::Yes, QStringLiteral("Начать загрузку"));
        velmor::ImportDataPacket(dm);
        // The worker waits for the GUI thread at its first hint, so the bar
        // is watched before the first row. Twelve entries: the first table
        // ends at 17 % of the bar, where the worker waits for the bar to move.
        auto* t = dynamic_cast<velmor::TProgressPanelThread*>(host.MainData().RunningThreads.value(0));
        if (!t || !t->Bar())
            std::exit(2);
        QObject::connect(t->Bar(), &QProgressBar::valueChanged, [kill](int value) {
            if (value >= 17)
                kill();
        });
        for (;;)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    host.Connector().DatabaseLevel = 2;
    velmor::TImportTBLForm form(nullptr, dm);
    QObject::connect(form.memoLog, &QPlainTextEdit::textChanged, [&form, kill] {
        if (form.memoLog->toPlainText().contains(QStringLiteral("Обработана таблица: ")))
            kill();
    });
    form.ImportFiles({file});
    std::exit(0);
}

class PacketImportKill : public ::testing::TestWithParam<bool>
{
};

TEST_P(PacketImportKill, AKilledLoadLeavesEveryTableAsItWas)
{
    const bool update = GetParam();
    const testsupport::SchoolFixture school;
    QTemporaryDir out;
    // The child runs this test again from its start and takes the parent's
    // databases and packet from the environment.
    if (qEnvironmentVariableIsEmpty(kKillBase)) {
        qputenv(kKillBase, school.basePath().toLocal8Bit());
        qputenv(kKillBlob, school.blobPath().toLocal8Bit());
        qputenv(kKillFile, writePacket(school, QDir(out.path()).filePath(QStringLiteral("many.pkt")), update)
                               .toLocal8Bit());
    }
    const auto before = snapshot(school.baseParams());
    school.disconnect();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(importUntilKilled(update), ::testing::KilledBySignal(SIGKILL), "");
    qunsetenv(kKillBase);
    qunsetenv(kKillBlob);
    qunsetenv(kKillFile);
    const auto after = snapshot(school.baseParams());
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        EXPECT_EQ(after.value(it.key()).first, it.value().first) << it.key().toStdString();
        EXPECT_EQ(after.value(it.key()).second.toStdString(), it.value().second.toStdString()) << it.key().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(UpdateAndWindow, PacketImportKill, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "UpdateImport" : "ImportWindow"; });

} // namespace
