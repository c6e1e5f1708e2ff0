#include "halvex/exchange/packetwindows/PacketExportThread.h"

#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/mainwindow/StatusBarPanels.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/exchange/packets/DataPacket.h"
#include "halvex/exchange/packets/PacketTables.h"
#include "halvex/exchange/tests/HostThreadsWait.h"
#include "testsupport/ScriptedPrompts.h"
#include "testsupport/TestFiles.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

using velmor::TDataPacket;
using velmor::TExportTable;
using velmor::TTesseranXMLExport;

namespace {

std::vector<TExportTable> tablesOf(const std::vector<const velmor::TPacketTable*>& tables, bool update)
{
    std::vector<TExportTable> result;
    for (const auto* t : tables)
        result.push_back({t->Name, update ? t->UpdateProcedure : t->ExportProcedure});
    return result;
}

class PacketExportThread : public ::testing::Test
{
protected:
    browsertest::HostOnFixture h;
    testsupport::ScriptedPrompts prompts;
    QTemporaryDir out;

    void SetUp() override
    {
        auto& c = h.host->Connector();
        c.DatabaseLevel = 1;
        c.OrganizationInfo.SetValue(QStringLiteral("REG_NUMBER"), QStringLiteral("7700000000123"));
        c.OrganizationInfo.SetValue(QStringLiteral("ORGANIZATION_FULL_NAME"), QStringLiteral("Школа № 5"));
        h.school.clearCalls();
    }

    QString target(const char* name) const { return QDir(out.path()).filePath(QString::fromLatin1(name)); }

    void run(const QString& path, bool update, bool showCompletion = true, const QDateTime& since = {})
    {
        const auto tables = update ? tablesOf(velmor::ObjectUpdateTables(), true)
                                   : tablesOf(velmor::FullExportTables(false), false);
        TTesseranXMLExport::Launch<TTesseranXMLExport>(h.host->Connector().dbBase, path, since.isValid(), since, tables,
                                                      QVariant(testsupport::school::kPupil1), QVariant(10), update,
                                                      showCompletion);
        waitIdle();
    }

    void waitIdle() { exchangetest::WaitForHostThreads(h); }

    QStringList files() const { return QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }
};

QStringList entryNames(const TDataPacket& p)
{
    return QStringList{p.HeaderName} + p.TableNames;
}

// A full export and an object update: the entries in the catalogue's order
// after the header, the header's kind, nothing left beside the archive.
TEST_F(PacketExportThread, WritesFullExportsAndObjectUpdates)
{
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Экспорт данных завершен."));
    run(target("school.exp"), false);
    const TDataPacket full = TDataPacket::Open(target("school.exp"));
    QStringList expected{QStringLiteral("7700000000123.xml")};
    for (const auto* t : velmor::FullExportTables(false))
        expected << t->EntryName();
    EXPECT_EQ(entryNames(full), expected);
    EXPECT_EQ(full.Header.Value(QStringLiteral("packet_type")), QStringLiteral("up"));
    EXPECT_FALSE(full.Header.Has(QStringLiteral("OBJ_ID")));
    EXPECT_EQ(h.school.calls(QStringLiteral("EXPORT_VALS")).size(), 1);
    EXPECT_TRUE(h.school.calls(QStringLiteral("EXPORT_VALS"))[0].arg(QStringLiteral("DT")).isNull());
    // The full export stamps the time of the export, the update does not.
    EXPECT_EQ(h.school.calls(QStringLiteral("INFO_KEY_SET")).size(), 1);
    EXPECT_FALSE(h.school.value(QStringLiteral("SELECT VAL FROM FX_INFO WHERE INFO_KEY = 'LAST_EXPORT_DATE'")).isNull());

    run(target("pupil.upd"), true, false);
    const TDataPacket update = TDataPacket::Open(target("pupil.upd"));
    EXPECT_EQ(entryNames(update).size(), 12);
    EXPECT_EQ(update.Header.Value(QStringLiteral("packet_type")), QStringLiteral("down"));
    EXPECT_EQ(update.Header.Value(QStringLiteral("OBJ_ID")), QString::number(testsupport::school::kPupil1));
    EXPECT_EQ(update.Header.Value(QStringLiteral("TYPE_ID")), QStringLiteral("10"));
    EXPECT_EQ(h.school.calls(QStringLiteral("INFO_KEY_SET")).size(), 1);
    EXPECT_EQ(h.school.calls(QStringLiteral("UPDATE_4VALS"))[0].arg(QStringLiteral("OBJ_ID")).toInt64(),
              testsupport::school::kPupil1);
    EXPECT_EQ(files(), (QStringList{QStringLiteral("pupil.upd"), QStringLiteral("school.exp")}));

    // The changes since a date: every procedure gets the date.
    h.school.clearCalls();
    run(target("since.exp"), false, false, QDateTime(QDate(2026, 10, 1), QTime(0, 0)));
    const auto calls = h.school.calls(QStringLiteral("EXPORT_LISTVALS"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].arg(QStringLiteral("DT")).toString().startsWith(QStringLiteral("2026-10-01")))
        << calls[0].arg(QStringLiteral("DT")).toString().toStdString();
    EXPECT_EQ(entryNames(TDataPacket::Open(target("since.exp"))).size(), 14);
}

// A table that fails leaves the old target as it was, no new file and no
// folder, and no stamp; its error is shown once and the completion is not.
// A stamp that fails is shown after the archive is in place.
TEST_F(PacketExportThread, AFailedTableDeliversNoArchiveAndNoStamp)
{
    testsupport::writeFile(target("school.exp"), QByteArray("old packet"));
    h.school.setBehaviour(QStringLiteral("EXPORT_VALS"), QStringLiteral("raise"), QStringLiteral("сбой выгрузки"));
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("сбой выгрузки"));
    run(target("school.exp"), false);
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_EQ(testsupport::fileBytes(target("school.exp")), QByteArray("old packet"));
    EXPECT_EQ(files(), QStringList{QStringLiteral("school.exp")});
    EXPECT_TRUE(h.school.calls(QStringLiteral("EXPORT_VALT")).isEmpty());
    EXPECT_TRUE(h.school.calls(QStringLiteral("INFO_KEY_SET")).isEmpty());

    h.school.clearBehaviours();
    h.school.setBehaviour(QStringLiteral("INFO_KEY_SET"), QStringLiteral("raise"), QStringLiteral("сбой отметки"));
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("сбой отметки"));
    run(target("school.exp"), false);
    ASSERT_EQ(prompts.shown().size(), 2);
    EXPECT_EQ(TDataPacket::Open(target("school.exp")).TableNames.size(), 13);
}

// Two runs into one folder at once give two whole archives; an existing
// target is replaced.
TEST_F(PacketExportThread, ParallelRunsIntoOneFolderKeepApart)
{
    testsupport::writeFile(target("a.upd"), QByteArray("old packet"));
    const auto tables = tablesOf(velmor::ObjectUpdateTables(), true);
    for (const char* name : {"a.upd", "b.upd"})
        TTesseranXMLExport::Launch<TTesseranXMLExport>(h.host->Connector().dbBase, target(name), false, QDateTime(),
                                                      tables, QVariant(testsupport::school::kPupil1), QVariant(10),
                                                      true, false);
    waitIdle();
    for (const char* name : {"a.upd", "b.upd"})
        EXPECT_EQ(entryNames(TDataPacket::Open(target(name))).size(), 12) << name;
    EXPECT_EQ(files(), (QStringList{QStringLiteral("a.upd"), QStringLiteral("b.upd")}));
}

// A stopped export leaves nothing behind: its folder goes, no archive comes,
// nothing is shown.
TEST_F(PacketExportThread, AStoppedExportLeavesNothing)
{
    // The worker waits for the GUI thread at its first hint, so the stop
    // reaches it before its first database step.
    auto* t = TTesseranXMLExport::Launch<TTesseranXMLExport>(
        h.host->Connector().dbBase, target("school.exp"), false, QDateTime(),
        tablesOf(velmor::FullExportTables(false), false), QVariant(), QVariant(), false, true);
    t->requestInterruption();
    waitIdle();
    EXPECT_TRUE(files().isEmpty()) << files().join(u',').toStdString();
    EXPECT_TRUE(prompts.shown().isEmpty());
    EXPECT_TRUE(h.school.calls(QStringLiteral("EXPORT_LISTVALS")).isEmpty());
}

// An organisation without a whole registration number is refused before
// anything is written.
TEST_F(PacketExportThread, RegNumberMustBeAWholeNumber)
{
    h.host->Connector().OrganizationInfo.SetValue(QStringLiteral("REG_NUMBER"), QString());
    EXPECT_THROW(TTesseranXMLExport::Launch<TTesseranXMLExport>(h.host->Connector().dbBase, target("x.exp"), false,
                                                                QDateTime(), tablesOf(velmor::FullExportTables(false), false),
                                                                QVariant(), QVariant(), false, true),
                 os::Exception);
    EXPECT_TRUE(files().isEmpty());
    EXPECT_TRUE(h.host->MainData().RunningThreads.isEmpty());
}

} // namespace
