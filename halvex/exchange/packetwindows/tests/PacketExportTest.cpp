#include "halvex/exchange/packetwindows/PacketExportUnit.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/exchange/packets/DataPacket.h"
#include "halvex/exchange/packets/PacketTables.h"
#include "halvex/exchange/packetwindows/ExportParamsFormUnit.h"
#include "halvex/exchange/packetwindows/ShowLogFormUnit.h"
#include "halvex/exchange/tests/HostThreadsWait.h"
#include "halvex/base/VelmorSysUtils.h"
#include "testsupport/ModalDriver.h"
#include "testsupport/SchoolSeed.h"
#include "testsupport/ScriptedPrompts.h"
#include "testsupport/TestFiles.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <functional>

namespace {

class PacketExportSteps : public ::testing::Test
{
protected:
    browsertest::HostOnFixture h;
    velmor::TChildDM dm;

    void SetUp() override { h.school.clearCalls(); }
    QStringList procs() const
    {
        QStringList names;
        for (const auto& c : h.school.calls())
            names << c.proc;
        return names;
    }
};

// The recalculations run at level 1 only, in order, each committed; a
// failure passes on and leaves no transaction running.
TEST_F(PacketExportSteps, RecalculationAtLevelOne)
{
    h.host->Connector().DatabaseLevel = 2;
    EXPECT_TRUE(velmor::CalcExportContingent(dm));
    EXPECT_TRUE(procs().isEmpty());

    h.host->Connector().DatabaseLevel = 1;
    EXPECT_TRUE(velmor::CalcExportContingent(dm));
    EXPECT_EQ(procs(), (QStringList{QStringLiteral("EXPORT_CONTINGENT_CALC"), QStringLiteral("EXPORT_POST_AS_WORK_FUNC")}));
    EXPECT_FALSE(h.host->Connector().trBase.isActive());

    h.school.setBehaviour(QStringLiteral("EXPORT_POST_AS_WORK_FUNC"), QStringLiteral("raise"), QStringLiteral("сбой"));
    EXPECT_THROW(velmor::CalcExportContingent(dm), os::Exception);
    EXPECT_FALSE(h.host->Connector().trBase.isActive());
}

} // namespace

namespace {

using velmor::TDataPacket;

QStringList entryNames(const TDataPacket& p)
{
    return QStringList{p.HeaderName} + p.TableNames;
}

// ExportDataPacket on the fixture, as the buttons and the mass export call
// it; the dialogs are answered as a user would, the archives read back.
class ExportDataPacketTest : public ::testing::Test
{
protected:
    browsertest::HostOnFixture h;
    testsupport::ScriptedPrompts prompts;
    velmor::TChildDM dm;
    QTemporaryDir out;
    QTemporaryDir iniDir;
    QStringList modalClasses; // the modal windows shown, in order

    void SetUp() override
    {
        velmor::SetGeometryFileName(iniDir.filePath(QStringLiteral("tesseran.ini")));
        velmor::SetTodayProvider([] { return QDate(2026, 12, 14); });
        auto& c = h.host->Connector();
        c.DatabaseLevel = 1;
        c.DataFolder = out.path();
        c.OrganizationInfo.SetValue(QStringLiteral("REG_NUMBER"), QStringLiteral("7700000000123"));
        dm.RootCaption = QStringLiteral("Школа/№ 1");
        h.school.clearCalls();
    }
    void TearDown() override
    {
        velmor::SetTodayProvider({});
        velmor::SetGeometryFileName({});
    }

    QString target(const QString& name) const { return QDir(out.path()).filePath(name); }

    // The log window (when the check shows one) is closed; the export dialog
    // then gets the file through its save dialog, the second export type when
    // asked, and "Экспорт"; an empty file cancels it.
    void answerDialogs(bool expectLog, const QString& file, bool byDate = false)
    {
        const auto exportDialog = [this, file, byDate](QWidget* w) {
            modalClasses << QString::fromLatin1(w->metaObject()->className());
            auto* form = qobject_cast<velmor::TExportParamsForm*>(w);
            if (!form) {
                w->close();
                return;
            }
            EXPECT_FALSE(form->btnOk->isEnabled());
            EXPECT_FALSE(form->rgBlobFilter->isVisibleTo(form));
            if (file.isEmpty()) {
                form->btnCancel->click();
                return;
            }
            if (byDate)
                form->rbChangedSince->setChecked(true);
            EXPECT_EQ(form->ExportDateEdit->isEnabled(), byDate);
            prompts.answerSaveFile(file);
            form->edFileNamePropertiesButtonClick();
            form->btnOk->click();
        };
        if (!expectLog) {
            onNextModal(exportDialog);
            return;
        }
        onNextModal([this, exportDialog](QWidget* w) {
            modalClasses << QString::fromLatin1(w->metaObject()->className());
            if (auto* log = qobject_cast<velmor::TShowLogForm*>(w)) {
                log->btnClose->click();
                onNextModal(exportDialog);
            } else {
                w->close();
            }
        });
    }

    void waitIdle() { exchangetest::WaitForHostThreads(h); }

    QStringList procs() const
    {
        QStringList names;
        for (const auto& c : h.school.calls())
            names << c.proc;
        return names;
    }
    QStringList files() const { return QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }

    // The file name the last save dialog proposed, and the folder it started in.
    const testsupport::ScriptedPrompts::Shown* lastSaveDialog() const
    {
        for (auto it = prompts.shown().crbegin(); it != prompts.shown().crend(); ++it)
            if (it->kind == testsupport::ScriptedPrompts::Kind::SaveFile)
                return &*it;
        return nullptr;
    }
    QString proposedName() const { return lastSaveDialog() ? lastSaveDialog()->preset : QString(); }
    QString proposedFolder() const { return lastSaveDialog() ? lastSaveDialog()->message.text : QString(); }
};

// Full exports by level: the recalculation and the check at level 1 only,
// the dialog's file and export type, the stamp, the packet's kind.
TEST_F(ExportDataPacketTest, FullExports)
{
    struct Case
    {
        unsigned level;
        bool warning; // a warning row of the check: the log window first
        bool byDate;
        const char* packetType;
        QString root;     // the window's root caption
        QString exchange; // the exchange folder of the settings
        QString proposed;
    };
    QTemporaryDir exchange;
    const Case cases[] = {
        {1, true, false, "up", QStringLiteral("Гимназия/№ 1"), QString(), QStringLiteral("Гимназия № 1(14-12-2026).exp")},
        {2, false, true, "up", QString(), exchange.path(), QStringLiteral("Школа № 1(14-12-2026).exp")},
        {4, false, false, "down", QStringLiteral("Гимназия/№ 1"), exchange.path(),
         QStringLiteral("Гимназия № 1(14-12-2026).exp")},
    };
    QStringList expected{QStringLiteral("7700000000123.xml")};
    for (const auto* t : velmor::FullExportTables(false))
        expected << t->EntryName();
    h.school.addRow(QStringLiteral("FX_EXPORT_CHECK"), {{"SEQ", 1}, {"ERR", 0}, {"OPR", 11}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        h.host->Connector().DatabaseLevel = c.level;
        h.host->Connector().ExchangeFolder = c.exchange;
        dm.RootCaption = c.root;
        h.school.clearCalls();
        modalClasses.clear();
        const QString file = target(QStringLiteral("level%1.exp").arg(c.level));
        answerDialogs(c.level == 1, file, c.byDate);
        velmor::ExportDataPacket(dm, QStringLiteral("Выгрузка"), QVariant(testsupport::school::kSchool), QVariant(2),
                                 QStringLiteral("Школа № 1"), false, true, QString(), true);
        // The thread says it is done once the GUI thread runs again.
        prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Экспорт данных завершен."));
        waitIdle();

        // What ran before the thread's tables.
        const QStringList before = procs().mid(0, procs().indexOf(QStringLiteral("EXPORT_LISTVALS")));
        if (c.level == 1) {
            EXPECT_EQ(modalClasses,
                      (QStringList{QStringLiteral("velmor::TShowLogForm"), QStringLiteral("velmor::TExportParamsForm")}));
            EXPECT_EQ(before, (QStringList{QStringLiteral("EXPORT_CONTINGENT_CALC"),
                                           QStringLiteral("EXPORT_POST_AS_WORK_FUNC"),
                                           QStringLiteral("GIA_CLASS_GRADUATING_SET"),
                                           QStringLiteral("GIA_OU_EXPORT_CHECK")}));
        } else {
            EXPECT_EQ(modalClasses, QStringList{QStringLiteral("velmor::TExportParamsForm")});
            EXPECT_TRUE(before.isEmpty()) << before.join(u',').toStdString();
        }
        // The save dialog starts in the exchange folder (the data folder
        // where there is none) on a plain name: the root's caption, or the
        // school's without a root, cleaned, the date with "-" for ".".
        EXPECT_EQ(proposedName(), c.proposed);
        EXPECT_EQ(proposedFolder(), c.exchange.isEmpty() ? out.path() : c.exchange);

        const TDataPacket packet = TDataPacket::Open(file);
        EXPECT_EQ(entryNames(packet), expected);
        EXPECT_EQ(packet.Header.Value(QStringLiteral("packet_type")), QString::fromLatin1(c.packetType));
        EXPECT_FALSE(packet.Header.Has(QStringLiteral("OBJ_ID")));
        const auto calls = h.school.calls(QStringLiteral("EXPORT_VALS"));
        ASSERT_EQ(calls.size(), 1);
        if (c.byDate)
            EXPECT_TRUE(calls[0].arg(QStringLiteral("DT")).toString().startsWith(QStringLiteral("2026-10-15")))
                << calls[0].arg(QStringLiteral("DT")).toString().toStdString();
        else
            EXPECT_TRUE(calls[0].arg(QStringLiteral("DT")).isNull());
        // Stamped once, after the last table.
        EXPECT_EQ(procs().last(), QStringLiteral("INFO_KEY_SET"));
        EXPECT_EQ(h.school.calls(QStringLiteral("INFO_KEY_SET")).size(), 1);
    }
}

// Object updates: the proposed name in the exchange folder, the chosen name's extension made
// ".upd", an existing target replaced; without the question the proposed
// name in the folder. Twelve entries, "down" with the object, never stamped.
TEST_F(ExportDataPacketTest, ObjectUpdates)
{
    h.host->Connector().FormatSettings.ShortDateFormat = QStringLiteral("yyyy-MM-dd");
    testsupport::writeFile(target(QStringLiteral("x.upd")), QByteArray("old packet"));
    struct Case
    {
        QString chosen; // empty: not asked
        QString folder;
        QString proposed;
        QString file;
    };
    const QString proposed = QStringLiteral("5А Б(2026_12_14).upd");
    const Case cases[] = {
        {target(QStringLiteral("x.txt")), QString(), proposed, target(QStringLiteral("x.upd"))},
        {target(QStringLiteral("noext")), QString(), proposed, target(QStringLiteral("noext.upd"))},
        {QString(), out.path(), QString(), target(proposed)},
        {QString(), out.path() + u'/', QString(), target(proposed)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        h.school.clearCalls();
        const qsizetype shownBefore = prompts.shown().size();
        if (!c.chosen.isEmpty())
            prompts.answerSaveFile(c.chosen);
        velmor::ExportDataPacket(dm, QStringLiteral("Обновление"), QVariant(testsupport::school::kClass5A),
                                 QVariant(8), QStringLiteral("5А/\"Б"), true, !c.chosen.isEmpty(), c.folder, false);
        waitIdle();
        if (c.chosen.isEmpty()) {
            EXPECT_EQ(prompts.shown().size(), shownBefore);
        } else {
            ASSERT_EQ(prompts.shown().size(), shownBefore + 1);
            EXPECT_EQ(proposedName(), c.proposed);
            // The button names no folder: the dialog starts in the exchange
            // folder (here the data folder, the settings naming none).
            EXPECT_EQ(proposedFolder(), out.path());
        }
        const TDataPacket packet = TDataPacket::Open(c.file);
        const QStringList names = entryNames(packet);
        EXPECT_EQ(names.size(), 12);
        for (const char* absent : {"OBJECTS.TBL", "LINKS.TBL", "VALM.TBL"})
            EXPECT_FALSE(names.contains(QString::fromLatin1(absent))) << absent;
        EXPECT_EQ(packet.Header.Value(QStringLiteral("packet_type")), QStringLiteral("down"));
        EXPECT_EQ(packet.Header.Value(QStringLiteral("OBJ_ID")), QString::number(testsupport::school::kClass5A));
        EXPECT_EQ(packet.Header.Value(QStringLiteral("TYPE_ID")), QStringLiteral("8"));
        EXPECT_EQ(h.school.calls(QStringLiteral("UPDATE_4VALS"))[0].arg(QStringLiteral("OBJ_ID")).toInt64(),
                  testsupport::school::kClass5A);
        EXPECT_TRUE(h.school.calls(QStringLiteral("EXPORT_CONTINGENT_CALC")).isEmpty());
        EXPECT_TRUE(h.school.calls(QStringLiteral("INFO_KEY_SET")).isEmpty());
    }
    EXPECT_EQ(files(), (QStringList{QStringLiteral("5А Б(2026_12_14).upd"), QStringLiteral("noext.upd"),
                                    QStringLiteral("x.upd")}));
}

// Every way out before the thread: nothing exported, nothing stamped, no
// thread; a registration number that is no whole number fails with its
// error.
TEST_F(ExportDataPacketTest, CancelledOrRefusedExportsWriteAndStampNothing)
{
    struct Case
    {
        const char* what;
        bool objectUpdate;
        std::function<void()> script;
        bool raises;
        QStringList modals;
    };
    const Case cases[] = {
        {"save dialog", true, [this] { prompts.answerSaveFile(QString()); }, false, {}},
        {"check error",
         false,
         [this] {
             h.school.addRow(QStringLiteral("FX_EXPORT_CHECK"), {{"SEQ", 1}, {"ERR", 1}, {"OPR", 3}});
             onNextModal([this](QWidget* w) {
                 modalClasses << QString::fromLatin1(w->metaObject()->className());
                 w->close();
             });
         },
         false,
         {QStringLiteral("velmor::TShowLogForm")}},
        {"export dialog", false, [this] { answerDialogs(false, QString()); }, false,
         {QStringLiteral("velmor::TExportParamsForm")}},
        {"registration number",
         false,
         [this] {
             h.host->Connector().OrganizationInfo.SetValue(QStringLiteral("REG_NUMBER"), QStringLiteral("12-А"));
             answerDialogs(false, target(QStringLiteral("school.exp")));
         },
         true,
         {QStringLiteral("velmor::TExportParamsForm")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        h.school.exec(QStringLiteral("DELETE FROM FX_EXPORT_CHECK"));
        h.school.clearCalls();
        modalClasses.clear();
        c.script();
        bool raised = false;
        try {
            velmor::ExportDataPacket(dm, QStringLiteral("Выгрузка"), QVariant(testsupport::school::kSchool),
                                     QVariant(2), QStringLiteral("Школа"), c.objectUpdate, true, QString(), true);
        } catch (const os::Exception&) {
            raised = true;
        }
        EXPECT_EQ(raised, c.raises);
        EXPECT_TRUE(h.host->MainData().RunningThreads.isEmpty());
        EXPECT_TRUE(files().isEmpty()) << files().join(u',').toStdString();
        EXPECT_TRUE(h.school.calls(QStringLiteral("INFO_KEY_SET")).isEmpty());
        EXPECT_TRUE(h.school.calls(QStringLiteral("EXPORT_LISTVALS")).isEmpty());
        EXPECT_TRUE(h.school.calls(QStringLiteral("UPDATE_4LISTVALS")).isEmpty());
        EXPECT_FALSE(h.host->Connector().trBase.isActive());
        EXPECT_EQ(modalClasses, c.modals);
    }
}

// The extension rule on its own: only the file name's last extension.
TEST(ExportFileNames, UpdateExtension)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b.txt", "/a/b.upd"}, {"/a/b", "/a/b.upd"}, {"/a.d/b", "/a.d/b.upd"},
        {"/a/b.tar.gz", "/a/b.tar.upd"}, {"x.UPD", "x.upd"},
    };
    for (const auto& [path, result] : cases)
        EXPECT_EQ(velmor::WithUpdateExtension(QString::fromUtf8(path)), QString::fromUtf8(result)) << path;
}

} // namespace
