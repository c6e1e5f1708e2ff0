#include "halvex/exchange/packetwindows/ImportTBLFormUnit.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/exchange/packets/DataPacket.h"
#include "halvex/exchange/packets/PacketLoader.h"
#include "halvex/exchange/packets/PacketTables.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/os/OpenFiles.h"
#include "testsupport/SchoolSeed.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

using namespace testsupport::school;
using velmor::TImportTBLForm;
using velmor::TPacketEntry;

namespace {

using Attributes = QList<QPair<QString, QString>>;

QByteArray headerXml(const Attributes& attributes)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><datapacket");
    for (const auto& [name, value] : attributes)
        xml += u' ' + name + QStringLiteral("=\"") + value.toHtmlEscaped() + u'"';
    return (xml + QStringLiteral("/>")).toUtf8();
}

// A full export of a sender one level down.
Attributes fullHeader(const QString& regNumber, int level, const QString& date)
{
    return {{"version", "3.1.0.7"},
            {"created_by", "Петров Иван"},
            {"packet_date", date},
            {"packet_type", "up"},
            {"packet_repl_type", "full"},
            {"organization_full_name", "Школа № " + regNumber.right(1)},
            {"organization_short_name", "Школа"},
            {"customer", ""},
            {"phone", ""},
            {"address", ""},
            {"e_mail", ""},
            {"level", QString::number(level)},
            {"reg_number", regNumber}};
}

// Scripted prompts that also answer the open dialog of several files.
class FilePrompts : public testsupport::ScriptedPrompts, public os::MultiFilePrompts
{
public:
    void answerOpenFiles(const QStringList& paths) { m_files.append(paths); }
    QString folder; // where the dialog is to start
    QStringList openFiles(const os::FileRequest& request) override
    {
        EXPECT_EQ(request.filter, QStringLiteral("Файлы содержащие импорт данных (*.exp)"));
        EXPECT_EQ(request.folder, folder);
        EXPECT_FALSE(m_files.isEmpty()) << "unexpected open dialog";
        return m_files.isEmpty() ? QStringList() : m_files.takeFirst();
    }

private:
    QList<QStringList> m_files;
};

class ImportTBLFormTest : public ::testing::Test
{
protected:
    browsertest::HostOnFixture h;
    FilePrompts prompts;
    velmor::TChildDM dm;
    QTemporaryDir out;
    QTemporaryDir iniDir;

    void SetUp() override
    {
        velmor::SetGeometryFileName(iniDir.filePath(QStringLiteral("tesseran.ini")));
        h.host->Connector().DatabaseLevel = 2;
        h.host->Connector().ExchangeFolder = out.path();
        prompts.folder = out.path();
        h.school.clearCalls();
    }
    void TearDown() override { velmor::SetGeometryFileName({}); }

    QString path(const QString& name) const { return QDir(out.path()).filePath(name); }

    // The dump of a statement on the fixture.
    QByteArray dump(const QString& sql) const
    {
        auto db = h.school.connectBase();
        fb::Transaction tr(*db);
        fb::TransactionGuard guard(tr);
        fb::Query q(tr, sql);
        return velmor::WriteTableDump(q);
    }
    // Every table of a full export, in order (VALS from the statement given).
    std::vector<TPacketEntry> fullDumps(const QString& valsSql = {}) const
    {
        std::vector<TPacketEntry> entries;
        for (const velmor::TPacketTable* t : velmor::FullExportTables(false)) {
            const QString sql = t->Name == QLatin1String("VALS") && !valsSql.isEmpty()
                ? valsSql
                : QStringLiteral("SELECT * FROM ") + t->ExportProcedure + QStringLiteral("(NULL)");
            entries.push_back({t->EntryName(), dump(sql)});
        }
        return entries;
    }
    QString write(const QString& name, const Attributes& header, const std::vector<TPacketEntry>& tables) const
    {
        QString reg;
        for (const auto& a : header)
            if (a.first == QLatin1String("reg_number"))
                reg = a.second;
        velmor::WriteDataPacket(path(name), reg + QStringLiteral(".xml"), headerXml(header), tables);
        return path(name);
    }

    // The log with the times blanked.
    static QStringList logLines(const TImportTBLForm& f)
    {
        QStringList lines = f.memoLog->toPlainText().split(u'\n');
        static const QRegularExpression time(QStringLiteral("^Текущее время: \\d\\d:\\d\\d:\\d\\d$"));
        for (QString& line : lines)
            if (time.match(line).hasMatch())
                line = QStringLiteral("Текущее время: *");
        return lines;
    }
    QString className() const
    {
        return h.school.value(QStringLiteral("SELECT VAL FROM VALS WHERE OBJ_ID = %1 AND PARAM_ID = 48").arg(kClass5A))
            .toString();
    }
    QStringList registeredSenders() const
    {
        QStringList regs;
        for (const auto& row : h.school.rows(QStringLiteral("SELECT REG_NUMBER FROM DATAPACKET ORDER BY REG_NUMBER")))
            regs << QString::number(row[0].toInt64());
        return regs;
    }
};

// The log of one good file, line by line; the sender's links cleared for a
// full packet of level 1; the window closes with OK afterwards.
TEST_F(ImportTBLFormTest, LogsEveryStepOfAGoodFile)
{
    const QString file = write(QStringLiteral("a.exp"), fullHeader("7700000000001", 1, "2026-12-01 10:30"), fullDumps());
    TImportTBLForm f(nullptr, dm);
    f.show();
    prompts.answerOpenFiles({file});
    f.btnOpenFileClick();

    QStringList expected{QStringLiteral("Начало импорта."), QStringLiteral("Текущее время: *"), QString(),
                         QStringLiteral("Загружаю файл: ") + file, QStringLiteral("Отправитель: Школа № 1"),
                         QStringLiteral("Дата выгрузки: 2026-12-01 10:30"), QStringLiteral("Файл создал: Петров Иван"),
                         QString(), QStringLiteral("Завершено стирание предыдущих данных.")};
    int values = 0, objects = 0, links = 0;
    for (const velmor::TPacketTable* t : velmor::FullExportTables(false)) {
        expected << QStringLiteral("Загружена таблица: ") + t->EntryName();
        const int rows =
            h.school.value(QStringLiteral("SELECT COUNT(*) FROM ") + t->ExportProcedure + QStringLiteral("(NULL)")).toInt();
        if (t->Name.startsWith(u'V'))
            values += rows;
        else if (t->Name == QLatin1String("OBJECTS"))
            objects = rows;
        else if (t->Name == QLatin1String("LINKS"))
            links = rows;
    }
    expected << QStringLiteral("Загружен файл ") + file
             << QStringLiteral("Загружено объектов : %1").arg(objects)
             << QStringLiteral("Загружено связей   : %1").arg(links)
             << QStringLiteral("Загружено значений : %1").arg(values) << QStringLiteral("Текущее время: *") << QString()
             << QStringLiteral("Импорт закончен.")
             << QStringLiteral("Для повышения быстродействия выполните резервное копирование и восстановление базы данных.");
    EXPECT_EQ(logLines(f), expected);
    EXPECT_EQ(h.school.calls(QStringLiteral("IMPORT_CLEAR_LINKS")).size(), 1);
    EXPECT_EQ(registeredSenders(), QStringList{QStringLiteral("7700000000001")});
    EXPECT_TRUE(f.btnOpenFile->isEnabled());
    f.btnClose->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
}

// Refusals are logged and the run goes on; each file's counters are its
// own; the clearing of links runs for a level-2 packet and not for a level-3
// one.
TEST_F(ImportTBLFormTest, RefusalsFormatsCountersAndClearing)
{
    const QString same = write(QStringLiteral("same.exp"), fullHeader("7700000000002", 2, "2026-12-01 10:00"), fullDumps());
    const QString newer = write(QStringLiteral("newer.exp"), fullHeader("7700000000001", 1, "2026-12-02 10:00"), fullDumps());
    const QString older = write(QStringLiteral("older.exp"), fullHeader("7700000000001", 1, "2026-12-01 10:00"), fullDumps());
    const QString small = write(QStringLiteral("small.exp"), fullHeader("7700000000003", 1, "2026-12-01 10:00"),
                                {{QStringLiteral("OBJECTS.TBL"), dump(QStringLiteral("SELECT * FROM EXPORT_OBJECTS(NULL) ROWS 2"))}});
    {
        TImportTBLForm f(nullptr, dm);
        prompts.answerOpenFiles({same, newer, older, small});
        f.btnOpenFileClick();
        const QStringList lines = logLines(f);
        const auto after = [&](const QString& file, int n) { return lines.mid(lines.indexOf(QStringLiteral("Загружаю файл: ") + file) + 1, n); };
        EXPECT_EQ(after(same, 1), QStringList{QStringLiteral("Неверный формат файла выгрузки. Импорт невозможен.")});
        EXPECT_TRUE(lines.contains(QStringLiteral("Загружен файл ") + newer));
        EXPECT_EQ(after(older, 1),
                  QStringList{QStringLiteral("В базу данных уже импортирован файл с более поздней датой создания. Импорт невозможен.")});
        const QStringList smallLines = lines.mid(lines.indexOf(QStringLiteral("Загружен файл ") + small) + 1, 3);
        EXPECT_EQ(smallLines, (QStringList{QStringLiteral("Загружено объектов : 2"), QStringLiteral("Загружено связей   : 0"),
                                           QStringLiteral("Загружено значений : 0")}));
        EXPECT_EQ(registeredSenders(), (QStringList{QStringLiteral("7700000000001"), QStringLiteral("7700000000003")}));
    }

    for (const int level : {2, 3}) {
        SCOPED_TRACE(level);
        h.school.clearCalls();
        h.host->Connector().DatabaseLevel = unsigned(level) + 1;
        const QString file = write(QStringLiteral("level%1.exp").arg(level),
                                   fullHeader(QStringLiteral("770000000001%1").arg(level), level, "2026-12-01 10:00"),
                                   {{QStringLiteral("LISTVALS.TBL"), dump(QStringLiteral("SELECT * FROM EXPORT_LISTVALS(NULL)"))}});
        TImportTBLForm f(nullptr, dm);
        prompts.answerOpenFiles({file});
        f.btnOpenFileClick();
        EXPECT_EQ(h.school.calls(QStringLiteral("IMPORT_CLEAR_LINKS")).size(), level == 2 ? 1 : 0);
        EXPECT_EQ(logLines(f).contains(QStringLiteral("Завершено стирание предыдущих данных.")), level == 2);
    }
}

// Rows the server refuses are not counted as loaded: each is logged with its
// table and the server's reason, the file is said to be loaded in part, and
// the run ends with what was not loaded.
TEST_F(ImportTBLFormTest, RefusedRowsAreLoggedAndLeftOutOfTheCounts)
{
    const QString refused = write(
        QStringLiteral("refused.exp"), fullHeader("7700000000001", 1, "2026-12-01 10:00"),
        {{QStringLiteral("VALS.TBL"),
          dump(QStringLiteral("SELECT * FROM (SELECT FIRST 2 PARAM_ID, OBJ_ID, USER_ID, IS_REPL, IS_DEL, VAL FROM VALS) "
                              "UNION ALL SELECT * FROM (SELECT FIRST 1 PARAM_ID, CAST(NULL AS TYPE OF COLUMN VALS.OBJ_ID) AS OBJ_ID, "
                              "USER_ID, IS_REPL, IS_DEL, VAL FROM VALS)"))}});
    TImportTBLForm f(nullptr, dm);
    prompts.answerOpenFiles({refused});
    f.btnOpenFileClick();
    const QStringList lines = logLines(f);
    const qsizetype at = lines.indexOf(QStringLiteral("Загружена таблица: VALS.TBL"));
    ASSERT_GT(at, 0) << lines.join(u'\n').toStdString();
    const QString rowLine = lines[at - 1];
    EXPECT_TRUE(rowLine.startsWith(QStringLiteral("Строка 3 таблицы VALS.TBL не загружена: не заполнено обязательное поле "
                                                  "или значение недопустимо. Ответ сервера: ")))
        << rowLine.toStdString();
    EXPECT_TRUE(rowLine.contains(QStringLiteral("OBJ_ID"))) << rowLine.toStdString();
    const auto after = [&](const QString& line, int n) { return lines.mid(lines.indexOf(line), n); };
    EXPECT_EQ(after(QStringLiteral("Файл загружен не полностью: ") + refused, 5),
              (QStringList{QStringLiteral("Файл загружен не полностью: ") + refused,
                           QStringLiteral("Загружено объектов : 0"), QStringLiteral("Загружено связей   : 0"),
                           QStringLiteral("Загружено значений : 2"),
                           QStringLiteral("Не загружено строк, которые сервер отказался записать: 1 (VALS.TBL - 1)")}));
    EXPECT_EQ(lines.mid(lines.size() - 4),
              (QStringList{QStringLiteral("Импорт закончен, но загружено не всё:"),
                           QStringLiteral("  файлов, загруженных не полностью: 1"),
                           QStringLiteral("  строк, которые сервер отказался записать: 1"),
                           QStringLiteral("Для повышения быстродействия выполните резервное копирование и восстановление "
                                          "базы данных.")}));
    EXPECT_FALSE(lines.contains(QStringLiteral("Импорт закончен.")));
}

// A file with a damaged table is loaded not at all: the objects and values
// written before it, the clearing of the sender's earlier links and the
// register are rolled back; the log names the table and the file and never
// says the table was loaded; the run goes on with the next file and ends
// saying a file was left out.
TEST_F(ImportTBLFormTest, ADamagedTableLeavesTheDatabaseAsItWas)
{
    const qint64 earlierLink =
        h.school.value(QStringLiteral("SELECT FIRST 1 LINK_ID FROM LINKS WHERE OBJ_ID = %1").arg(kClass5A)).toInt64();
    h.school.exec(QStringLiteral("INSERT INTO FX_LOADED_LINK VALUES (7700000000001, %1)").arg(earlierLink));
    h.school.setValue(kClass5A, 48, QStringLiteral("изменено"));
    const auto objects = [&] { return h.school.value(QStringLiteral("SELECT COUNT(*) FROM OBJECTS")).toInt(); };
    const int objectsBefore = objects();
    const auto links = [&] { return h.school.value(QStringLiteral("SELECT COUNT(*) FROM LINKS")).toInt(); };
    const int linksBefore = links();

    QByteArray cutLinks = dump(QStringLiteral("SELECT * FROM EXPORT_LINKS(NULL)"));
    cutLinks.chop(5);
    const QString damaged = write(
        QStringLiteral("damaged.exp"), fullHeader("7700000000001", 1, "2026-12-01 10:00"),
        {{QStringLiteral("OBJECTS.TBL"), dump(QStringLiteral("SELECT CAST(OBJ_ID + 900000000 AS BIGINT) AS OBJ_ID, TYPE_ID, "
                                                             "IS_REPL FROM EXPORT_OBJECTS(NULL) ROWS 5"))},
         {QStringLiteral("VALS.TBL"), dump(QStringLiteral("SELECT * FROM EXPORT_VALS(NULL)"))},
         {QStringLiteral("LINKS.TBL"), cutLinks}});
    const QString good = write(QStringLiteral("good.exp"), fullHeader("7700000000003", 1, "2026-12-01 10:00"),
                               {{QStringLiteral("LISTVALS.TBL"), dump(QStringLiteral("SELECT * FROM EXPORT_LISTVALS(NULL)"))}});
    TImportTBLForm f(nullptr, dm);
    prompts.answerOpenFiles({damaged, good});
    f.btnOpenFileClick();

    EXPECT_EQ(h.school.calls(QStringLiteral("IMPORT_CLEAR_LINKS")).size(), 2); // a call a file
    EXPECT_EQ(objects(), objectsBefore);
    EXPECT_EQ(className(), QStringLiteral("изменено"));
    EXPECT_EQ(links(), linksBefore);
    EXPECT_EQ(h.school.value(QStringLiteral("SELECT COUNT(*) FROM FX_LOADED_LINK")).toInt(), 1);
    EXPECT_EQ(registeredSenders(), QStringList{QStringLiteral("7700000000003")});

    const QStringList lines = logLines(f);
    const qsizetype at = lines.indexOf(QStringLiteral("Неверный формат таблицы LINKS.TBL"));
    ASSERT_GT(at, 0) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.mid(at - 2, 4), (QStringList{QStringLiteral("Загружена таблица: OBJECTS.TBL"),
                                                 QStringLiteral("Загружена таблица: VALS.TBL"),
                                                 QStringLiteral("Неверный формат таблицы LINKS.TBL"),
                                                 QStringLiteral("Файл не загружен, база данных не изменена: ") + damaged}));
    EXPECT_FALSE(lines.contains(QStringLiteral("Загружена таблица: LINKS.TBL")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Загружен файл ") + good));
    EXPECT_EQ(lines.mid(lines.size() - 3, 2),
              (QStringList{QStringLiteral("Импорт закончен, но загружено не всё:"),
                           QStringLiteral("  файлов, не загруженных из-за таблиц неверного формата: 1")}));
}

// An error that ends the run keeps the files done and nothing of the one it
// stopped; during a run both buttons are off and the window stays; without
// an import it closes with Cancel.
TEST_F(ImportTBLFormTest, AFailedFileIsRolledBackAndTheRunHoldsTheWindow)
{
    const QString first = write(QStringLiteral("first.exp"), fullHeader("7700000000001", 1, "2026-12-01 10:00"),
                                {{QStringLiteral("LISTVALS.TBL"), dump(QStringLiteral("SELECT * FROM EXPORT_LISTVALS(NULL)"))}});
    const QString second = write(QStringLiteral("second.exp"), fullHeader("7700000000002", 1, "2026-12-01 10:00"),
                                 {{QStringLiteral("VALS.TBL"), dump(QStringLiteral("SELECT * FROM EXPORT_VALS(NULL)"))},
                                  {QStringLiteral("FOO.TBL"), QByteArray("x")}});
    h.school.setValue(kClass5A, 48, QStringLiteral("изменено"));

    TImportTBLForm cancelled(nullptr, dm);
    cancelled.show();
    cancelled.btnClose->click();
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);

    TImportTBLForm f(nullptr, dm);
    f.show();
    bool openEnabled = true, closeEnabled = true, stayed = false;
    QTimer::singleShot(0, &f, [&] {
        openEnabled = f.btnOpenFile->isEnabled();
        closeEnabled = f.btnClose->isEnabled();
        f.reject();
        f.close();
        stayed = f.isVisible() && f.IsRunning();
    });
    prompts.answerOpenFiles({first, second});
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("FOO.TBL"));
    f.btnOpenFileClick();
    EXPECT_FALSE(openEnabled);
    EXPECT_FALSE(closeEnabled);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(registeredSenders(), QStringList{QStringLiteral("7700000000001")});
    EXPECT_EQ(className(), QStringLiteral("изменено"));
    EXPECT_EQ(logLines(f).mid(logLines(f).size() - 2, 1), QStringList{QStringLiteral("Импорт закончен.")});
    EXPECT_TRUE(f.btnClose->isEnabled());
    f.btnClose->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
}

} // namespace
