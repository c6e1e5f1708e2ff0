// Packets between two databases in one process, one after the other: a full
// export written at level 1 and loaded by the import window at level 2, and
// an object update written at level 2 and loaded by the update import at
// level 1.

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/mainwindow/StatusBarPanels.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/exchange/packets/DataPacket.h"
#include "halvex/exchange/packets/PacketTables.h"
#include "halvex/exchange/packetwindows/ImportTBLFormUnit.h"
#include "halvex/exchange/packetwindows/PacketExportThread.h"
#include "halvex/exchange/packetwindows/PacketImportUnit.h"
#include "halvex/exchange/tests/HostThreadsWait.h"
#include "testsupport/SchoolSeed.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QTemporaryDir>

using namespace testsupport::school;
using velmor::TTesseranXMLExport;

namespace {

// Both tests write attribute 48 on a class before exporting. Reading it back from VALS itself
// checks what the import stored, without going through the export procedures.
QString classNameSql(qint64 objId)
{
    return QStringLiteral("SELECT VAL FROM VALS WHERE OBJ_ID = %1 AND PARAM_ID = 48").arg(objId);
}

// The two databases never meet: each test closes the sender's fixture at the end of an inner block
// before it opens the receiver's. The packet file outlives that block because its folder belongs
// to the test fixture.
class PacketExchange : public ::testing::Test
{
protected:
    QTemporaryDir out;

    QString path(const char* name) const { return QDir(out.path()).filePath(QString::fromLatin1(name)); }

    // Sets what the receiver later finds in its DATAPACKET row: the level and the registration
    // number. The number has to be all digits, as the tests read it back as an integer.
    static void sender(browsertest::HostOnFixture& h, unsigned level, const QString& regNumber)
    {
        auto& c = h.host->Connector();
        c.DatabaseLevel = level;
        c.OrganizationInfo.SetValue(QStringLiteral("LEVEL"), QString::number(level));
        c.OrganizationInfo.SetValue(QStringLiteral("REG_NUMBER"), regNumber);
        c.OrganizationInfo.SetValue(QStringLiteral("ORGANIZATION_FULL_NAME"), QStringLiteral("Отправитель"));
    }

    // The update flag picks the table list, the procedure of each table and the object together.
    // An update is always of kClass5A with type 8, so a test has to change that object to see a
    // difference; a full export passes null for both.
    static void exportPacket(browsertest::HostOnFixture& h, const QString& target, bool update)
    {
        std::vector<velmor::TExportTable> tables;
        for (const auto* t : update ? velmor::ObjectUpdateTables() : velmor::FullExportTables(false))
            tables.push_back({t->Name, update ? t->UpdateProcedure : t->ExportProcedure});
        TTesseranXMLExport::Launch<TTesseranXMLExport>(h.host->Connector().dbBase, target, false, QDateTime(), tables,
                                                      update ? QVariant(kClass5A) : QVariant(),
                                                      update ? QVariant(8) : QVariant(), update, false);
        // The export runs on a host thread that uses this fixture's database. Without the wait the
        // caller could close the fixture, or read the packet, before the file is complete.
        exchangetest::WaitForHostThreads(h);
    }

    // The rows a table's export procedure gives, each as one text.
    static QStringList exported(const browsertest::HostOnFixture& h, const velmor::TPacketTable& t)
    {
        QStringList rows;
        for (const fb::Row& row :
             h.school.rows(QStringLiteral("SELECT * FROM ") + t.ExportProcedure + QStringLiteral("(NULL)"))) {
            QStringList fields;
            // A null gets a text of its own, so it can't pass for an empty string when rows are
            // compared.
            for (const fb::Value& v : row.values())
                fields << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            rows << fields.join(u'|');
        }
        return rows;
    }
};

TEST_F(PacketExchange, AFullExportOfLevelOneLoadsEveryRowAtLevelTwo)
{
    const QString file = path("school.exp");
    QMap<QString, QStringList> sent;
    // Declared outside the block, like the sent rows, because both are needed once the sending
    // database is gone.
    qint64 newClass = 0;
    {
        browsertest::HostOnFixture h;
        testsupport::ScriptedPrompts prompts;
        sender(h, 1, QStringLiteral("7700000000123"));
        // Something the receiver has not got.
        newClass = h.school.addObject(kSchool, 8);
        h.school.setValue(newClass, 48, QStringLiteral("11Б"));
        exportPacket(h, file, false);
        for (const auto* t : velmor::FullExportTables(false))
            sent.insert(t->Name, exported(h, *t));
    }

    browsertest::HostOnFixture h;
    testsupport::ScriptedPrompts prompts;
    h.host->Connector().DatabaseLevel = 2;
    velmor::TChildDM dm;
    dm.RootID = qlonglong(kDistrictBody);
    velmor::TImportTBLForm form(nullptr, dm);
    form.ImportFiles({file});
    EXPECT_TRUE(form.memoLog->toPlainText().contains(QStringLiteral("Загружен файл ") + file))
        << form.memoLog->toPlainText().toStdString();
    for (const auto* t : velmor::FullExportTables(false)) {
        const QStringList received = exported(h, *t);
        // The check goes one way: each row sent must have arrived, while rows the receiver holds
        // besides are ignored. The row is a copy, as a link may be rewritten before the
        // comparison.
        for (QString row : sent.value(t->Name)) {
            // Links without a parent come under the window's root.
            if (t->IsLinks()) {
                // With the parent in field 1, "7|<null>|3" is expected as "7|", the id of
                // kDistrictBody, "|3". Splitting and joining on the same character leaves the
                // other fields as they were.
                QStringList fields = row.split(u'|');
                if (fields.value(1) == QLatin1String("<null>"))
                    fields[1] = QString::number(kDistrictBody);
                row = fields.join(u'|');
            }
            EXPECT_TRUE(received.contains(row)) << t->Name.toStdString() << ": " << row.toStdString();
        }
    }
    // The class was added in the sending database only, so finding the name under the same id
    // shows that the packet brought both.
    EXPECT_EQ(h.school.value(classNameSql(newClass)).toString(), QStringLiteral("11Б"));
    const auto packets = h.school.rows(QStringLiteral("SELECT REG_NUMBER, PACKET_TYPE, PACKET_LEVEL FROM DATAPACKET"));
    ASSERT_EQ(packets.size(), 1);
    // The number is beyond 32 bits, hence the 64-bit read.
    EXPECT_EQ(packets[0][0].toInt64(), 7700000000123);
    EXPECT_EQ(packets[0][1].toString(), QStringLiteral("up"));
    EXPECT_EQ(packets[0][2].toInt64(), 1);
}

TEST_F(PacketExchange, AnObjectUpdateOfLevelTwoUpdatesTheObjectAtLevelOne)
{
    const QString file = path("class.upd");
    {
        browsertest::HostOnFixture h;
        testsupport::ScriptedPrompts prompts;
        sender(h, 2, QStringLiteral("7700000000200"));
        // Renamed in the sending database only; the receiver opens on a fresh fixture and can get
        // this name only from the packet.
        h.school.setValue(kClass5A, 48, QStringLiteral("5А профильный"));
        exportPacket(h, file, true);
    }

    browsertest::HostOnFixture h;
    testsupport::ScriptedPrompts prompts;
    h.host->Connector().DatabaseLevel = 1;
    velmor::TChildDM dm;
    dm.RootID = qlonglong(kSchool);
    // The answers are queued before the import starts, since its dialogs come up during the call
    // and the wait after it: the file, the question, then the closing message.
    prompts.answerOpenFile(file);
    prompts.answerMessage(os::ModalResult::Yes, QStringLiteral("Начать загрузку обновления объекта"));
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Импорт данных завершен."));
    velmor::ImportDataPacket(dm);
    exchangetest::WaitForHostThreads(h);
    // Fails if one of the three dialogs never appeared, for instance when the import stopped
    // before its closing message.
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_EQ(h.school.value(classNameSql(kClass5A)).toString(), QStringLiteral("5А профильный"));
    const auto packets = h.school.rows(QStringLiteral("SELECT REG_NUMBER, PACKET_TYPE, PACKET_LEVEL FROM DATAPACKET"));
    ASSERT_EQ(packets.size(), 1);
    EXPECT_EQ(packets[0][0].toInt64(), 7700000000200);
    // An object update travels "down", where the full export from level 1 was recorded as "up".
    EXPECT_EQ(packets[0][1].toString(), QStringLiteral("down"));
    EXPECT_EQ(packets[0][2].toInt64(), 2);
}

} // namespace
