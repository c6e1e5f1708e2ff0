#include "halvex/exchange/packetwindows/ImportTBLFormUnit.h"
#include "BigPacket.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/mainwindow/MainUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/exchange/packets/DataPacket.h"
#include "halvex/exchange/packets/PacketLoader.h"
#include "halvex/exchange/packets/PacketTables.h"
#include "halvex/exchange/packets/TableDump.h"
#include "halvex/exchange/packets/tests/PacketTestSupport.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/os/OpenFiles.h"
#include "testsupport/CraftedFiles.h"
#include "testsupport/SchoolSeed.h"
#include "testsupport/ScriptedPrompts.h"
#include "testsupport/TestFiles.h"

#include <gtest/gtest.h>

#include <iostream>

#include <QDir>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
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
    // A link of the sender's earlier file, which this one replaces.
    const qint64 earlierLink =
        h.school.value(QStringLiteral("SELECT FIRST 1 LINK_ID FROM LINKS WHERE OBJ_ID = %1").arg(kClass5A)).toInt64();
    h.school.exec(QStringLiteral("INSERT INTO FX_LOADED_LINK VALUES (7700000000001, %1)").arg(earlierLink));
    const QString file = write(QStringLiteral("a.exp"), fullHeader("7700000000001", 1, "2026-12-01 10:30"), fullDumps());
    TImportTBLForm f(nullptr, dm);
    f.show();
    prompts.answerOpenFiles({file});
    f.btnOpenFileClick();

    QStringList expected{QStringLiteral("Начало импорта."), QStringLiteral("Текущее время: *"), QString(),
                         QStringLiteral("Загружаю файл: ") + file, QStringLiteral("Отправитель: Школа № 1"),
                         QStringLiteral("Дата выгрузки: 2026-12-01 10:30"), QStringLiteral("Файл создал: Петров Иван"),
                         QString()};
    int values = 0, objects = 0, links = 0;
    for (const velmor::TPacketTable* t : velmor::FullExportTables(false)) {
        expected << QStringLiteral("Обработана таблица: ") + t->EntryName();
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
             << QStringLiteral("Загружено значений : %1").arg(values)
             << QStringLiteral("Данные, загруженные ранее от этого отправителя, заменены данными файла.")
             << QStringLiteral("Текущее время: *") << QString()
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
    const QString pipe = path(QStringLiteral("pipe.exp"));
    ASSERT_TRUE(testsupport::makeFifo(pipe));
    const QString zero = path(QStringLiteral("zero.exp"));
    ASSERT_TRUE(testsupport::makeZeroLink(zero));
    {
        TImportTBLForm f(nullptr, dm);
        prompts.answerOpenFiles({pipe, same, zero, newer, older, small});
        f.btnOpenFileClick();
        const QStringList lines = logLines(f);
        const auto after = [&](const QString& file, int n) { return lines.mid(lines.indexOf(QStringLiteral("Загружаю файл: ") + file) + 1, n); };
        // What is no file is refused by what it is, and the run goes on.
        EXPECT_EQ(after(pipe, 1), QStringList{QStringLiteral("Файл «%1» не похож на файл выгрузки: это не файл, а "
                                                             "именованный канал. Импорт невозможен.").arg(pipe)});
        EXPECT_EQ(after(zero, 1), QStringList{QStringLiteral("Файл «%1» не похож на файл выгрузки: это не файл, а "
                                                             "устройство. Импорт невозможен.").arg(zero)});
        // A packet of the wrong level says so, never that the file is damaged.
        EXPECT_EQ(after(same, 1), QStringList{QStringLiteral("Файл выгружен из базы данных уровня 2, а в эту базу данных "
                                                             "(уровня 2) загружаются только выгрузки с уровня 1. Выберите "
                                                             "выгрузку базы данных уровнем ниже. Файл не загружен.")});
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
        // Nothing is said erased before the file is loaded whole, nor
        // replaced on the sender's first file.
        EXPECT_FALSE(logLines(f).join(u'\n').contains(QStringLiteral("Стираю")));
        EXPECT_FALSE(logLines(f).join(u'\n').contains(QStringLiteral("заменены")));
    }
}

// A row the server refuses leaves the whole file out: the row is logged
// with its table and the server's reason, the rows written before it and
// the clearing of the sender's links are rolled back, the packet is not
// recorded, and the run ends naming the file and why.
TEST_F(ImportTBLFormTest, ARefusedRowLeavesTheWholeFileOut)
{
    const QString refused = write(
        QStringLiteral("refused.exp"), fullHeader("7700000000001", 1, "2026-12-01 10:00"),
        {{QStringLiteral("VALS.TBL"),
          dump(QStringLiteral("SELECT PARAM_ID, OBJ_ID, USER_ID, IS_REPL, IS_DEL, VAL FROM VALS WHERE PARAM_ID = 48 AND "
                              "OBJ_ID = %1 UNION ALL SELECT * FROM (SELECT FIRST 1 PARAM_ID, CAST(NULL AS TYPE OF COLUMN "
                              "VALS.OBJ_ID) AS OBJ_ID, USER_ID, IS_REPL, IS_DEL, VAL FROM VALS)")
                   .arg(kClass5A))}});
    h.school.setValue(kClass5A, 48, QStringLiteral("изменено"));
    TImportTBLForm f(nullptr, dm);
    prompts.answerOpenFiles({refused});
    f.btnOpenFileClick();
    const QStringList lines = logLines(f);
    const qsizetype at = lines.indexOf(QStringLiteral("Обработана таблица: VALS.TBL"));
    ASSERT_GT(at, 0) << lines.join(u'\n').toStdString();
    const QString rowLine = lines[at - 1];
    // The row named by its field and object (here it has none), the rule in
    // words, and none of the engine's English.
    EXPECT_EQ(rowLine, QStringLiteral("Не загружено значение «Школа № 1» поля «Краткое наименование» объекта без номера "
                                      "(строка 2 таблицы VALS.TBL): не заполнено обязательное поле или значение "
                                      "недопустимо."));
    const QString reason = QStringLiteral("сервер отказался записать строк: 1 (VALS.TBL - 1); они названы выше");
    // The sender's first file: there was nothing of his before to keep.
    EXPECT_EQ(lines.mid(at + 1, 3),
              (QStringList{QStringLiteral("Файл не загружен, база данных не изменена: ") + refused,
                           QStringLiteral("Причина: ") + reason, QStringLiteral("Текущее время: *")}));
    EXPECT_EQ(lines.mid(lines.size() - 5),
              (QStringList{QString(), QStringLiteral("Импорт закончен, но загружено не всё."),
                           QStringLiteral("Не загружены файлы (1):"), QStringLiteral("  ") + refused + QStringLiteral(" - ") + reason,
                           QStringLiteral("Для повышения быстродействия выполните резервное копирование и восстановление "
                                          "базы данных.")}));
    EXPECT_EQ(className(), QStringLiteral("изменено"));
    EXPECT_TRUE(registeredSenders().isEmpty());
    EXPECT_FALSE(f.ImportedAny());
}

// A file with a damaged table is loaded not at all: the objects and values
// written before it, the clearing of the sender's earlier links and the
// register are rolled back; the log never says the file or a table was
// loaded, and says the file was not; the run goes on with the next file and
// ends naming the file left out.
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
    const qsizetype at = lines.indexOf(QStringLiteral("Файл не загружен, база данных не изменена: ") + damaged);
    ASSERT_GT(at, 0) << lines.join(u'\n').toStdString();
    const QString reason = QStringLiteral("таблица LINKS.TBL повреждена или имеет неверный формат");
    EXPECT_EQ(lines.mid(at - 2, 5), (QStringList{QStringLiteral("Обработана таблица: OBJECTS.TBL"),
                                                 QStringLiteral("Обработана таблица: VALS.TBL"),
                                                 QStringLiteral("Файл не загружен, база данных не изменена: ") + damaged,
                                                 QStringLiteral("Причина: ") + reason,
                                                 QStringLiteral("Данные, загруженные ранее от этого отправителя, остались как были.")}));
    EXPECT_FALSE(lines.contains(QStringLiteral("Обработана таблица: LINKS.TBL")));
    EXPECT_FALSE(lines.contains(QStringLiteral("Загружен файл ") + damaged));
    EXPECT_TRUE(lines.contains(QStringLiteral("Загружен файл ") + good));
    EXPECT_EQ(lines.mid(lines.size() - 4, 3),
              (QStringList{QStringLiteral("Импорт закончен, но загружено не всё."), QStringLiteral("Не загружены файлы (1):"),
                           QStringLiteral("  ") + damaged + QStringLiteral(" - ") + reason}));
}

// The tables of a file are unpacked one at a time as they load, but every
// entry's name is checked before any: a file whose last entry has a name no
// packet gives is refused before a table is written; one whose last entry
// does not unpack loads the tables before it and is then rolled back whole.
TEST_F(ImportTBLFormTest, ALastEntryBadlyNamedOrDamagedLeavesTheDatabaseAsItWas)
{
    const auto objects = [&] { return h.school.value(QStringLiteral("SELECT COUNT(*) FROM OBJECTS")).toInt(); };
    const int objectsBefore = objects();
    const QByteArray newObjects = dump(QStringLiteral("SELECT CAST(OBJ_ID + 900000000 AS BIGINT) AS OBJ_ID, TYPE_ID, "
                                                      "IS_REPL FROM EXPORT_OBJECTS(NULL) ROWS 5"));
    const QByteArray links = dump(QStringLiteral("SELECT * FROM EXPORT_LINKS(NULL)"));
    const Attributes header = fullHeader("7700000000001", 1, "2026-12-01 10:00");
    const QString badName = path(QStringLiteral("name.exp"));
    testsupport::writeFile(badName, testsupport::craftedZip({{QStringLiteral("7700000000001.xml"), headerXml(header)},
                                                             {QStringLiteral("OBJECTS.TBL"), newObjects},
                                                             {QStringLiteral("../LINKS.TBL"), links}}));
    const QString damaged = write(QStringLiteral("damaged.exp"), header,
                                  {{QStringLiteral("OBJECTS.TBL"), newObjects}, {QStringLiteral("LINKS.TBL"), links}});
    testsupport::writeFile(damaged, packettest::damagedEntry(testsupport::fileBytes(damaged), QStringLiteral("LINKS.TBL")));

    TImportTBLForm f(nullptr, dm);
    prompts.answerOpenFiles({badName, damaged});
    f.btnOpenFileClick();
    EXPECT_EQ(objects(), objectsBefore);
    EXPECT_TRUE(registeredSenders().isEmpty());

    const QStringList lines = logLines(f);
    const QString refusal =
        QStringLiteral("Файл «%1» не похож на файл выгрузки: в нём есть файл с недопустимым именем «../LINKS.TBL».")
            .arg(badName);
    EXPECT_EQ(lines.mid(lines.indexOf(QStringLiteral("Загружаю файл: ") + badName) + 1, 1),
              QStringList{refusal + QStringLiteral(" Импорт невозможен.")});
    const qsizetype at = lines.indexOf(QStringLiteral("Файл не загружен, база данных не изменена: ") + damaged);
    ASSERT_GT(at, 0) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines[at - 1], QStringLiteral("Обработана таблица: OBJECTS.TBL"));
    EXPECT_TRUE(lines[at + 1].startsWith(QStringLiteral("Причина: ")) && lines[at + 1].contains(QStringLiteral("LINKS.TBL")) &&
                lines[at + 1].contains(QStringLiteral("повреждён")))
        << lines[at + 1].toStdString();
    EXPECT_FALSE(lines.contains(QStringLiteral("Обработана таблица: LINKS.TBL")));
}

// Three packets, the first with a table this program does not know: that
// file is refused before anything of it is written, without a box, and
// the run goes on with the other two; the log ends naming the file and
// why. During the run the buttons are off and the window stays; without an
// import it closes with Cancel.
TEST_F(ImportTBLFormTest, AnUnknownTableRefusesItsFileAndTheRunGoesOn)
{
    const QString first = write(QStringLiteral("first.exp"), fullHeader("7700000000001", 1, "2026-12-01 10:00"),
                                {{QStringLiteral("VALS.TBL"), dump(QStringLiteral("SELECT * FROM EXPORT_VALS(NULL)"))},
                                 {QStringLiteral("FOO.TBL"), QByteArray("x")}});
    const QString second = write(QStringLiteral("second.exp"), fullHeader("7700000000002", 1, "2026-12-01 10:00"),
                                 {{QStringLiteral("LISTVALS.TBL"), dump(QStringLiteral("SELECT * FROM EXPORT_LISTVALS(NULL)"))}});
    const QString third = write(QStringLiteral("third.exp"), fullHeader("7700000000003", 1, "2026-12-01 10:00"),
                                {{QStringLiteral("OBJECTS.TBL"), dump(QStringLiteral("SELECT * FROM EXPORT_OBJECTS(NULL) ROWS 2"))}});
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
    prompts.answerOpenFiles({first, second, third});
    f.btnOpenFileClick();
    EXPECT_FALSE(openEnabled);
    EXPECT_FALSE(closeEnabled);
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(prompts.messageTexts().isEmpty()) << prompts.messageTexts().join(u'\n').toStdString();
    EXPECT_EQ(registeredSenders(), (QStringList{QStringLiteral("7700000000002"), QStringLiteral("7700000000003")}));
    EXPECT_EQ(className(), QStringLiteral("изменено"));
    const QStringList lines = logLines(f);
    const QString reason =
        QStringLiteral("в файле неизвестная таблица FOO.TBL: файл сделан другой версией программы или повреждён");
    EXPECT_FALSE(lines.contains(QStringLiteral("Обработана таблица: VALS.TBL")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Загружен файл ") + second));
    EXPECT_TRUE(lines.contains(QStringLiteral("Загружен файл ") + third));
    EXPECT_EQ(lines.mid(lines.size() - 4, 3),
              (QStringList{QStringLiteral("Импорт закончен, но загружено не всё."), QStringLiteral("Не загружены файлы (1):"),
                           QStringLiteral("  ") + first + QStringLiteral(" - ") + reason}));
    EXPECT_FALSE(lines.contains(QStringLiteral("Импорт закончен.")));
    EXPECT_TRUE(f.btnClose->isEnabled());
    f.btnClose->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
}

// A row another user's program holds: the log says the run waits for
// another user, and past a user's wait the file is rolled back whole (its
// clearing of links too) and left unrecorded, with the reason; the next
// file loads.
TEST_F(ImportTBLFormTest, AHeldRowLeavesItsFileOutWhole)
{
    struct ShortLockTimeout
    {
        ShortLockTimeout() { fb::setDefaultLockTimeoutSeconds(1); }
        ~ShortLockTimeout() { fb::setDefaultLockTimeoutSeconds(fb::DefaultLockTimeoutSeconds); }
    } shortLockTimeout;
    const qint64 earlierLink =
        h.school.value(QStringLiteral("SELECT FIRST 1 LINK_ID FROM LINKS WHERE OBJ_ID = %1").arg(kClass5A)).toInt64();
    h.school.exec(QStringLiteral("INSERT INTO FX_LOADED_LINK VALUES (7700000000001, %1)").arg(earlierLink));
    const QString held = write(
        QStringLiteral("held.exp"), fullHeader("7700000000001", 1, "2026-12-01 10:00"),
        {{QStringLiteral("VALS.TBL"),
          dump(QStringLiteral("SELECT PARAM_ID, OBJ_ID, USER_ID, IS_REPL, IS_DEL, CAST('из пакета' AS TYPE OF COLUMN VALS.VAL) AS VAL FROM VALS "
                              "WHERE OBJ_ID = %1 "
                              "ORDER BY PARAM_ID DESC")
                   .arg(kClass5A))}});
    const QString good = write(QStringLiteral("good.exp"), fullHeader("7700000000003", 1, "2026-12-01 10:00"),
                               {{QStringLiteral("LISTVALS.TBL"), dump(QStringLiteral("SELECT * FROM EXPORT_LISTVALS(NULL)"))}});
    const int heldRow =
        h.school.value(QStringLiteral("SELECT COUNT(*) FROM VALS WHERE OBJ_ID = %1 AND PARAM_ID >= 48").arg(kClass5A)).toInt();
    const QString before = className();

    auto other = h.school.connectBase();
    fb::Transaction holder(*other);
    holder.start();
    holder.execute(QStringLiteral("UPDATE VALS SET VAL = 'держит' WHERE PARAM_ID = 48 AND OBJ_ID = %1").arg(kClass5A));

    TImportTBLForm f(nullptr, dm);
    prompts.answerOpenFiles({held, good});
    QElapsedTimer clock;
    clock.start();
    f.btnOpenFileClick();
    EXPECT_LT(clock.elapsed(), 15000);
    holder.rollback();

    const QStringList lines = logLines(f);
    const QString reason = QStringLiteral("Строку %1 таблицы VALS.TBL держит другой пользователь: она занята дольше 1 с. "
                                          "Загрузите файл ещё раз, когда он закончит работу.")
                               .arg(heldRow);
    const qsizetype at = lines.indexOf(QStringLiteral("Строку %1 таблицы VALS.TBL держит другой пользователь. Жду, пока "
                                                      "он её освободит (до 1 с)…")
                                           .arg(heldRow));
    ASSERT_GT(at, 0) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.mid(at + 1, 3), (QStringList{QStringLiteral("Файл не загружен, база данных не изменена: ") + held,
                                                 QStringLiteral("Причина: ") + reason,
                                                 QStringLiteral("Данные, загруженные ранее от этого отправителя, остались как были.")}));
    EXPECT_TRUE(lines.contains(QStringLiteral("Загружен файл ") + good));
    EXPECT_EQ(lines.mid(lines.size() - 4, 3),
              (QStringList{QStringLiteral("Импорт закончен, но загружено не всё."), QStringLiteral("Не загружены файлы (1):"),
                           QStringLiteral("  ") + held + QStringLiteral(" - ") + reason}));
    // Nothing of the file: the rows before the held one, the clearing, the register.
    EXPECT_EQ(h.school.value(QStringLiteral("SELECT COUNT(*) FROM VALS WHERE VAL = 'из пакета'")).toInt(), 0);
    EXPECT_EQ(className(), before);
    EXPECT_EQ(h.school.value(QStringLiteral("SELECT COUNT(*) FROM FX_LOADED_LINK")).toInt(), 1);
    EXPECT_EQ(registeredSenders(), QStringList{QStringLiteral("7700000000003")});
}

// A stop in the middle of a big packet, by the stop button or by closing
// the window: heard at once, the file rolled back whole and unrecorded,
// the files after it named as not loaded; the window stays with the log.
TEST_F(ImportTBLFormTest, AStopInTheMiddleOfABigPacketRollsItBack)
{
    const QByteArray big = packettest::bigValsDump(*h.school.connectBase(), QStringLiteral("строка большого пакета"));
    const QString bigFile = write(QStringLiteral("big.exp"), fullHeader("7700000000001", 1, "2026-12-01 10:00"),
                                  {{QStringLiteral("VALS.TBL"), big}});
    const QString next = write(QStringLiteral("next.exp"), fullHeader("7700000000003", 1, "2026-12-01 10:00"),
                               {{QStringLiteral("LISTVALS.TBL"), dump(QStringLiteral("SELECT * FROM EXPORT_LISTVALS(NULL)"))}});
    for (const bool byClosing : {false, true}) {
        SCOPED_TRACE(byClosing ? "closing the window" : "Остановить");
        TImportTBLForm f(nullptr, dm);
        f.show();
        QElapsedTimer sinceStop;
        bool stopOn = false;
        QTimer::singleShot(300, &f, [&] {
            stopOn = f.btnStop->isEnabled();
            sinceStop.start();
            if (byClosing)
                f.close();
            else
                f.btnStop->click();
        });
        prompts.answerOpenFiles({bigFile, next});
        f.btnOpenFileClick();
        ASSERT_TRUE(sinceStop.isValid());
        const qint64 stoppedAfter = sinceStop.elapsed();
        std::cout << "stopped " << stoppedAfter << " ms after the stop" << std::endl;
        EXPECT_LT(stoppedAfter, 15000);
        EXPECT_TRUE(stopOn);
        EXPECT_FALSE(f.btnStop->isEnabled());
        EXPECT_TRUE(f.isVisible());
        const QStringList lines = logLines(f);
        EXPECT_TRUE(lines.contains(QStringLiteral("Импорт остановлен. Файл не загружен, база данных не изменена: ") + bigFile))
            << lines.join(u'\n').toStdString();
        EXPECT_EQ(lines.mid(lines.size() - 5, 4),
                  (QStringList{QStringLiteral("Импорт остановлен."), QStringLiteral("Не загружены файлы (2):"),
                               QStringLiteral("  ") + bigFile + QStringLiteral(" - импорт остановлен во время загрузки этого файла"),
                               QStringLiteral("  ") + next + QStringLiteral(" - импорт остановлен до этого файла")}));
        EXPECT_EQ(h.school.value(QStringLiteral("SELECT COUNT(*) FROM VALS WHERE OBJ_ID >= 5000000000")).toInt(), 0);
        EXPECT_TRUE(registeredSenders().isEmpty());
    }
}

// Closing the program's main window while a packet loads (the window
// manager's close that Qt drops while the import window is up, heard by the
// main window's watch): the program asks; "Нет" lets the run go on, "Да"
// stops it at once, the file rolled back whole and unrecorded, and the
// import window and the program close.
TEST_F(ImportTBLFormTest, ClosingTheProgramDuringALoadAsksThenStopsTheRunAndCloses)
{
    const QByteArray big = packettest::bigValsDump(*h.school.connectBase(), QStringLiteral("строка большого пакета"));
    const QString bigFile = write(QStringLiteral("big.exp"), fullHeader("7700000000001", 1, "2026-12-01 10:00"),
                                  {{QStringLiteral("VALS.TBL"), big}});
    velmor::TMainMDIForm& main = h.host->MainWindow();
    main.show();
    TImportTBLForm f(nullptr, dm);
    f.setWindowModality(Qt::ApplicationModal);
    f.show();
    const QString question = QStringLiteral("Остановить импорт и закрыть программу?");
    QElapsedTimer sinceYes;
    bool goesOn = false;
    QTimer::singleShot(300, &f, [&] {
        prompts.answerMessage(os::ModalResult::No, question);
        main.CloseWhileBlocked();
        goesOn = f.IsRunning() && f.btnStop->isEnabled() && main.isVisible();
        prompts.answerMessage(os::ModalResult::Yes, question);
        sinceYes.start();
        main.CloseWhileBlocked();
    });
    prompts.answerOpenFiles({bigFile});
    f.btnOpenFileClick();
    ASSERT_TRUE(sinceYes.isValid());
    const qint64 stoppedAfter = sinceYes.elapsed();
    std::cout << "stopped " << stoppedAfter << " ms after the answer" << std::endl;
    EXPECT_LT(stoppedAfter, 15000);
    EXPECT_TRUE(goesOn) << "\"Нет\" lets the run go on";
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_TRUE(logLines(f).contains(QStringLiteral("Импорт остановлен. Файл не загружен, база данных не изменена: ") + bigFile));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.isVisible() && !main.isVisible(); }, 15000))
        << "the import window and then the program close";
    EXPECT_EQ(h.school.value(QStringLiteral("SELECT COUNT(*) FROM VALS WHERE OBJ_ID >= 5000000000")).toInt(), 0);
    EXPECT_TRUE(registeredSenders().isEmpty());
}

} // namespace
