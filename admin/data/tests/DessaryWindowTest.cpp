// The data manager's main window over a temporary data folder: the list, the
// restore hint, rename and delete, export and import, and backups and
// restores through the embedded engine's services.

#include "ArchiveTestSupport.h"
#include "admin/data/ArchiveParts.h"
#include "admin/data/BackupArchive.h"
#include "admin/data/BaseService.h"
#include "admin/data/Change.h"
#include "admin/data/DMLogin.h"
#include "admin/data/DessaryMainForm.h"
#include "admin/data/NextPart.h"
#include "admin/users/MainData.h"

#include "common/mFuncs.h"
#include "platform/os/IniFile.h"
#include "testsupport/CraftedFiles.h"
#include "testsupport/FakeDrive.h"
#include "testsupport/FileModes.h"
#include "testsupport/ScriptedPrompts.h"
#include "testsupport/TempDatabase.h"
#include "testsupport/TextFit.h"

#include "platform/fb/Database.h"
#include "platform/fb/Transaction.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using os::ModalResult;
using testsupport::FakeDrive;
using testsupport::ScriptedPrompts;

namespace {

const QString kDiskFull = QStringLiteral("Диск заполнен.\rВставьте другой диск.");

class WindowTest : public ::testing::Test
{
protected:
    WindowTest()
    {
        ResetAdmState();
        InitProgramSettings();
        for (const char* f : {"data", "disk", "shelf", "src"})
            QDir(root.path()).mkpath(QString::fromLatin1(f));
        dataDir = root.filePath("data");
        ini = root.filePath("Orrery.ini");
        os::IniFile(ini).writeString("Common", "DBName", data("Orrery.fdb"));
    }
    ~WindowTest() override
    {
        TNextPartForm::setModalRunner({});
        ResetAdmState();
    }

    QString data(const QString& name = {}) const { return QDir(dataDir).filePath(name); }
    QString disk() const { return root.filePath("disk") + '/'; }
    QString shelf() const { return root.filePath("shelf"); }
    QString src(const QString& name) const { return root.filePath("src/" + name); }

    std::unique_ptr<TKestrovaManagerMainForm> open(const QStringList& switches = {})
    {
        ScopedCmdLineParams params(switches);
        return std::make_unique<TKestrovaManagerMainForm>(nullptr, ini);
    }
    static QStringList captions(const TKestrovaManagerMainForm& form)
    {
        QStringList out;
        for (int i = 0; i < form.lvList->topLevelItemCount(); ++i)
            out << form.lvList->topLevelItem(i)->text(0);
        return out;
    }
    static void select(TKestrovaManagerMainForm& form, int row)
    {
        QTreeWidgetItem* item = form.lvList->topLevelItem(row);
        ASSERT_NE(item, nullptr);
        form.lvList->setCurrentItem(item);
        item->setSelected(true);
    }
    // A real database in the data folder with three rows in T.
    void makeDatabase(const QString& name)
    {
        fb::ConnectParams params;
        params.databaseName = data(name + ".fdb");
        fb::Database::create(params, 8192, false);
        fb::Database db(params);
        db.connect();
        fb::Transaction tr(db);
        tr.start();
        tr.execute("CREATE TABLE T (ID INTEGER)");
        tr.commit();
        tr.start();
        for (int i = 1; i <= 3; ++i)
            tr.execute("INSERT INTO T (ID) VALUES (?)", fb::Params::positional({i}));
        tr.commit();
    }

    QTemporaryDir root;
    QString dataDir;
    QString ini;
};

TEST_F(WindowTest, ListsByModeAndSetsTheButtons)
{
    for (const char* f : {"DEMO.fdb", "Orrery.fdb", "x.fdb", "DEMO.fbk"})
        writeAll(data(f), "");
    writeAll(data("20082009.fbk"), "abc");
    ScriptedPrompts none;
    auto form = open();
    EXPECT_EQ(captions(*form), QStringList({"Текущий учебный год", "Учебно-тренировочный режим",
                                            "Резервная копия 2008-2009 учебного года"}));
    EXPECT_TRUE(form->windowTitle().startsWith("Диспетчер данных ("));
    const QTreeWidgetItem* backup = form->lvList->topLevelItem(2);
    EXPECT_TRUE(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$").match(backup->text(1)).hasMatch())
        << backup->text(1).toStdString();
    EXPECT_EQ(backup->text(2), "3 Б");
    // Every column is wide enough for its texts.
    for (int i = 0; i < form->lvList->topLevelItemCount(); ++i)
        for (int c = 1; c < form->lvList->columnCount(); ++c) {
            const QString text = form->lvList->topLevelItem(i)->text(c);
            EXPECT_GE(form->lvList->columnWidth(c), form->lvList->fontMetrics().horizontalAdvance(text) + 6)
                << text.toStdString();
        }

    EXPECT_FALSE(form->bDel->isEnabled());
    // The current database, the training one, a backup: each with its image.
    QList<int> images;
    for (int i = 0; i < 3; ++i) {
        images << dessary::ListItemImage(*form->lvList->topLevelItem(i));
        EXPECT_FALSE(form->lvList->topLevelItem(i)->icon(0).isNull()) << i;
    }
    EXPECT_EQ(images, QList<int>({dessary::ImageCurrentBase, dessary::ImageBase, dessary::ImageBackup}));
    // The current year's database cannot be deleted in the normal mode.
    select(*form, 0);
    EXPECT_FALSE(form->bDel->isEnabled());
    form->DeleteSelected(); // asks nothing, deletes nothing
    EXPECT_TRUE(QFile::exists(data("Orrery.fdb")));
    select(*form, 2);
    EXPECT_TRUE(form->bDel->isEnabled());
    EXPECT_EQ(form->selectedFileName(), "20082009");
    EXPECT_TRUE(form->bExport->isEnabled());
    EXPECT_EQ(form->bPackUnpack->text(), "Распаковать");
    EXPECT_FALSE(form->aBaseService->isEnabled());
    EXPECT_FALSE(form->bRename->isEnabled());
    select(*form, 1);
    EXPECT_EQ(form->selectedFileName(), "DEMO");
    EXPECT_FALSE(form->bExport->isEnabled());
    EXPECT_EQ(form->bPackUnpack->text(), "Запаковать");
    EXPECT_TRUE(form->aBaseService->isEnabled());

    form->aAdvanced->trigger();
    EXPECT_EQ(captions(*form), QStringList({"DEMO", "Orrery", "x", "20082009", "DEMO"}));
    EXPECT_TRUE(form->windowTitle().endsWith(" - БД текущего года: Orrery"));
    select(*form, 2);
    EXPECT_TRUE(form->bRename->isEnabled());
    select(*form, 1);
    EXPECT_TRUE(form->bDel->isEnabled()) << "the advanced mode deletes any file";
    EXPECT_EQ(dessary::ListItemImage(*form->lvList->topLevelItem(1)), dessary::ImageCurrentBase);

    EXPECT_EQ(captions(*open({"/advanced"})).size(), 5);
}

TEST_F(WindowTest, RestoreHintOnceWhenThereAreOnlyBackups)
{
    writeAll(data("20082009.fbk"), "abc");
    ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::OK, "Для создания базы данных выберите резервную копию и\rнажмите кнопку \"Распаковать\".");
    auto form = open();
    form->show();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(form->lvList->topLevelItem(0)->isSelected());
    form->hide();
    form->show();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(prompts.shown().size(), 1);

    // With a database the hint stays away.
    writeAll(data("Orrery.fdb"), "");
    auto other = open();
    other->show();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(prompts.shown().size(), 1);
}

TEST_F(WindowTest, RenameRules)
{
    writeAll(data("x.fdb"), "x");
    writeAll(data("DEMO.fdb"), "demo");
    auto form = open({"/Advanced"});
    select(*form, 1);
    ASSERT_EQ(form->selectedFileName(), "x");
    {
        ScriptedPrompts prompts;
        prompts.answerInput("x");
        form->RenameSelected();
        EXPECT_EQ(filesIn(data()), QStringList({"DEMO.fdb", "x.fdb"}));
    }
    {
        ScriptedPrompts prompts;
        prompts.answerInput(" . . ").answerMessage(ModalResult::OK, "Название не задано.");
        prompts.answerInput("a:b").answerMessage(ModalResult::OK, "Название не должно содержать символов:");
        prompts.answerInput("DEMO").answerMessage(ModalResult::OK, "База \"DEMO\" уже существует.");
        form->RenameSelected();
        const os::MessageRequest& invalid = prompts.shown().at(3).message;
        EXPECT_EQ(invalid.helpContext, 27);
        EXPECT_TRUE(invalid.buttons.testFlag(os::Button::Help));
        EXPECT_EQ(readAll(data("DEMO.fdb")), "demo");
    }
    ScriptedPrompts prompts;
    prompts.answerInput(" y. ");
    form->RenameSelected();
    EXPECT_EQ(filesIn(data()), QStringList({"DEMO.fdb", "y.fdb"}));
    EXPECT_EQ(captions(*form), QStringList({"DEMO", "y"}));
}

class ExportTest : public WindowTest
{
protected:
    ExportTest()
    {
        writeAll(data("20082009.fbk"), content);
        form = open();
        select(*form, 0);
    }
    const QByteArray content = randomBytes(300000, 7);
    std::unique_ptr<TKestrovaManagerMainForm> form;
};

TEST_F(ExportTest, IntoTheDataFolderKeepsTheArchive)
{
    ScriptedPrompts prompts;
    prompts.answerSaveFile(data("20082009.ca2"));
    form->ExportBackup();
    EXPECT_TRUE(prompts.shown().at(0).message.caption.startsWith("Экспорт резервной копии ("));
    EXPECT_EQ(filesIn(data()), QStringList({"20082009.ca2", "20082009.fbk"}));
}

TEST_F(ExportTest, ToAnotherFolderCopiesAndCancelLeavesNothing)
{
    {
        ScriptedPrompts prompts;
        prompts.answerSaveFile("");
        form->ExportBackup();
        EXPECT_EQ(filesIn(data()), QStringList({"20082009.fbk"}));
    }
    ScriptedPrompts prompts;
    prompts.answerSaveFile(disk() + "copy.ca2");
    form->ExportBackup();
    EXPECT_EQ(filesIn(data()), QStringList({"20082009.fbk"}));
    ASSERT_EQ(filesIn(disk()), QStringList({"copy.ca2"}));
    ASSERT_TRUE(UnpackBackupTo(disk() + "copy.ca2", src("back.fbk"), *form));
    EXPECT_EQ(readAll(src("back.fbk")), content);
}

TEST_F(ExportTest, AFullFixedDiskLeavesNothing)
{
    FakeDrive drive;
    drive.mount(disk(), 1000, false);
    ScriptedPrompts prompts;
    prompts.answerSaveFile(disk() + "20082009.ca2");
    prompts.answerMessage(ModalResult::OK, "На диске не хватает места.");
    form->ExportBackup();
    EXPECT_TRUE(filesIn(disk()).isEmpty());
    EXPECT_EQ(filesIn(data()), QStringList({"20082009.fbk"}));
}

TEST_F(ExportTest, ASmallRemovableDiskGetsParts)
{
    FakeDrive drive;
    drive.mount(disk(), 200000, true);
    ScriptedPrompts prompts;
    QString first;
    prompts.answerSaveFile(disk() + "20082009.ca2");
    prompts.answerMessage(ModalResult::Yes, "Резервная копия будет разбита на части.");
    prompts.answerMessage(ModalResult::OK, kDiskFull);
    // The disk is changed while the third prompt (the full disk's) is up.
    int shown = 0;
    std::function<void()> hook = [&] {
        if (++shown == 3)
            first = drive.swapDisk(disk(), shelf());
        else
            prompts.onNext(hook);
    };
    prompts.onNext(hook);
    form->ExportBackup();
    EXPECT_EQ(filesIn(first), QStringList({"20082009.a00"}));
    EXPECT_EQ(filesIn(disk()), QStringList({"20082009.a01"}));
    EXPECT_EQ(filesIn(data()), QStringList({"20082009.fbk"}));
}

TEST_F(WindowTest, ImportsAnArchive)
{
    const QByteArray content = randomBytes(200000, 3);
    writeAll(src("2008.fbk"), content);
    RecordingHost host;
    QString archive;
    ASSERT_TRUE(PackBackup(src("2008.fbk"), archive, host));
    const testsupport::UmaskGuard umask(022);
    writeAll(data("Orrery.fbk"), "earlier");
    auto form = open();
    ScriptedPrompts prompts;
    prompts.answerOpenFile(archive);
    prompts.answerMessage(ModalResult::Yes, "Резервная копия текущего учебного года существует.\rЗаменить ее?");
    form->Import();
    EXPECT_EQ(prompts.shown().at(1).message.focus, os::Button::No);
    EXPECT_EQ(filesIn(data()), QStringList({"Orrery.fbk"}));
    EXPECT_EQ(readAll(data("Orrery.fbk")), content);
    EXPECT_EQ(testsupport::fileMode(data("Orrery.fbk")), 0600);
    EXPECT_EQ(captions(*form), QStringList({"Резервная копия текущего учебного года"}));
}

// What the user chooses is looked at before anything of it is copied: a
// pipe no one writes, a link to a device without end and an archive that
// would unpack far beyond itself are refused in words that name the file
// chosen, and the data folder stays as it was.
TEST_F(WindowTest, RefusesWhatIsNoArchiveByTheNameChosen)
{
    const QString pipe = src("pipe.ca2");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(pipe).absolutePath()));
    ASSERT_TRUE(testsupport::makeFifo(pipe));
    const QString zero = src("zero.ca2");
    ASSERT_TRUE(testsupport::makeZeroLink(zero));
    const QString pipePart = src("pipe.a00");
    ASSERT_TRUE(testsupport::makeFifo(pipePart));
    const QString tight = src("tight.ca2");
    writeAll(tight, TDataArchiveHeader::forBackup(0x7FFFFFFF).toBytes() + QByteArray(2 << 20, '\0'));
    const struct
    {
        QString file;
        QString says;
    } cases[] = {
        {pipe, QStringLiteral("Файл «%1» не похож на архив резервной копии: это не файл, а именованный канал.").arg(pipe)},
        {zero, QStringLiteral("Файл «%1» не похож на архив резервной копии: это не файл, а устройство.").arg(zero)},
        {pipePart, QStringLiteral("Файл «%1» не похож на часть резервной копии: это не файл, а именованный канал.")
                       .arg(pipePart)},
        {tight, QStringLiteral("Файл «%1» не похож на архив резервной копии: он распаковывается в 2 ГБ, в 1023 раз "
                               "больше своего размера.")
                    .arg(tight)},
    };
    auto form = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        ScriptedPrompts prompts;
        prompts.answerOpenFile(c.file);
        prompts.answerMessage(ModalResult::OK, c.says);
        form->Import();
        EXPECT_TRUE(prompts.allAnswered());
        EXPECT_EQ(prompts.messageTexts(), QStringList{c.says});
        EXPECT_TRUE(filesIn(data()).isEmpty());
    }
}

TEST_F(WindowTest, ImportsASeriesOfParts)
{
    const QByteArray content = randomBytes(300000, 4);
    writeAll(src("2008.fbk"), content);
    RecordingHost host;
    QString archive;
    ASSERT_TRUE(PackBackup(src("2008.fbk"), archive, host));
    QString first;
    {
        FakeDrive drive;
        drive.mount(disk(), 200000);
        ScriptedPrompts prompts;
        prompts.onNext([&] { first = drive.swapDisk(disk(), shelf()); });
        prompts.answerMessage(ModalResult::OK, kDiskFull);
        ASSERT_TRUE(WritePartFiles(archive, disk(), host));
    }
    TNextPartForm::setModalRunner([&](TNextPartForm& f) {
        f.eFolder->setText(disk());
        f.bOK->click();
        return f.result();
    });
    auto form = open();
    ScriptedPrompts prompts;
    prompts.answerOpenFile(QDir(first).filePath("2008.a00"));
    prompts.answerMessage(ModalResult::Yes, "Сборка резервной копии \"Orrery\".");
    form->Import();
    EXPECT_EQ(filesIn(data()), QStringList({"Orrery.fbk"}));
    EXPECT_EQ(readAll(data("Orrery.fbk")), content);
}

TEST_F(WindowTest, BackupAndRestoreThroughTheServices)
{
    makeDatabase("Orrery");
    auto form = open();
    select(*form, 0);
    {
        ScriptedPrompts none;
        form->BackupBase();
    }
    EXPECT_EQ(filesIn(data()), QStringList({"Orrery.fbk", "Orrery.fdb"}));
    {
        // A second backup replaces the first after the question.
        ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::Yes, "Резервная копия текущего учебного года существует.");
        select(*form, 0);
        form->BackupBase();
        EXPECT_EQ(filesIn(data()), QStringList({"Orrery.fbk", "Orrery.fdb"}));
    }
    {
        // The normal mode restores under the backup's own name only, and
        // says how to choose another.
        ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK, "База данных существует.");
        select(*form, 1);
        form->RestoreBase();
        ASSERT_EQ(prompts.shown().size(), 1);
        EXPECT_EQ(prompts.shown().last().message.text, dessary::BaseExistsText + dessary::BaseExistsHint);
    }
    form->aAdvanced->trigger();
    ASSERT_EQ(captions(*form), QStringList({"Orrery", "Orrery"}));
    select(*form, 1);
    {
        ScriptedPrompts prompts;
        prompts.answerInput("Orrery").answerMessage(ModalResult::OK, "База данных существует.");
        form->RestoreBase();
    }
    {
        ScriptedPrompts prompts;
        prompts.answerInput("re:stored");
        form->RestoreBase();
    }
    ASSERT_TRUE(QFile::exists(data("re_stored.fdb")));
    fb::ConnectParams params;
    params.databaseName = data("re_stored.fdb");
    fb::Database db(params);
    db.connect();
    fb::Transaction tr(db);
    tr.start();
    EXPECT_EQ(tr.queryValue("SELECT COUNT(*) FROM T").toInt(), 3);
    EXPECT_EQ(tr.queryValue("SELECT MON$PAGE_SIZE FROM MON$DATABASE").toInt(), 4096);
    tr.commit();
    db.disconnect();
}

// A backup that defines a shadow restores to the new database alone.
TEST_F(WindowTest, ARestoreMakesNoShadowTheBackupDefines)
{
    const QString shadow = QDir(shelf()).filePath("shadow.shd");
    testsupport::writeShadowedBackup(data("Orrery.fbk"), shadow);
    auto form = open();
    select(*form, 0);
    {
        ScriptedPrompts none;
        form->RestoreBase();
    }
    EXPECT_EQ(filesIn(data()), QStringList({"Orrery.fbk", "Orrery.fdb"}));
    EXPECT_EQ(filesIn(shelf()), QStringList());
    fb::ConnectParams params;
    params.databaseName = data("Orrery.fdb");
    fb::Database db(params);
    db.connect();
    EXPECT_EQ(testsupport::shadowFileCount(db), 0);
}

// A backup whose database would write into another database of the
// computer at every connect is refused in words, its restored file gone,
// the other database untouched.
TEST_F(WindowTest, ARestoreRefusesADatabaseThatWouldReachAnotherDatabase)
{
    testsupport::TempDatabase victim("CREATE TABLE VICTIM (ID INTEGER);");
    testsupport::writeBackupReachingOut(data("Orrery.fbk"), victim.path());
    const int before = testsupport::victimRows(victim.path());
    auto form = open();
    select(*form, 0);
    {
        ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK, "База данных из этой резервной копии не восстановлена");
        form->RestoreBase();
        ASSERT_EQ(prompts.shown().size(), 1);
        EXPECT_TRUE(prompts.shown().front().message.text.contains("REACH_OUT"));
    }
    EXPECT_EQ(filesIn(data()), QStringList({"Orrery.fbk"}));
    EXPECT_EQ(testsupport::victimRows(victim.path()), before);
}

// Under the usual umask a backup and its archives, in the data folder and
// copied elsewhere, are the user's alone.
TEST_F(WindowTest, BackupsAndArchivesAreTheUsersAlone)
{
    const testsupport::UmaskGuard umask(022);
    makeDatabase("Orrery");
    auto form = open();
    select(*form, 0);
    {
        ScriptedPrompts none;
        form->BackupBase();
    }
    EXPECT_EQ(testsupport::fileMode(data("Orrery.fbk")), 0600);
    for (const QString& target : {data("Orrery.ca2"), disk() + "copy.ca2"}) {
        select(*form, 1);
        ScriptedPrompts prompts;
        prompts.answerSaveFile(target);
        form->ExportBackup();
        EXPECT_EQ(testsupport::fileMode(target), 0600) << target.toStdString();
    }
}

TEST_F(WindowTest, AFailedBackupKeepsTheOldOne)
{
    writeAll(data("x.fdb"), randomBytes(40000, 9)); // no database
    writeAll(data("x.fbk"), "old backup");
    auto form = open({"/Advanced"});
    ASSERT_EQ(captions(*form), QStringList({"x", "x"}));
    select(*form, 0);
    ScriptedPrompts prompts;
    prompts.answerInput("x");
    prompts.answerMessage(ModalResult::Yes, "Резервная копия \"x\" существует.\rЗаменить ее?");
    prompts.answerMessage(ModalResult::OK, "Резервная копия не создана.\r\r");
    form->BackupBase();
    EXPECT_EQ(readAll(data("x.fbk")), "old backup");
    EXPECT_EQ(filesIn(data()), QStringList({"x.fbk", "x.fdb"}));
}

// A program of another lock folder that has a database open: a real second
// process, whose engine this one's cannot see.
class OtherLockFolderHolder
{
public:
    explicit OtherLockFolderHolder(const QString& database)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FIREBIRD_LOCK"), m_lock.path());
        m_child.setProcessEnvironment(env);
        m_child.start(QStringLiteral(KESTROVA_SIGNAL_CHILD), {database, QStringLiteral("--share"), QStringLiteral("7")});
    }
    // Waits for the row the holder writes once it has the file open.
    bool holds()
    {
        while (!m_child.canReadLine()) {
            if (!m_child.waitForReadyRead(60000))
                return false;
        }
        return m_child.readLine().trimmed() == "wrote";
    }
    // Lets go; what the holder then reads.
    QByteArray release()
    {
        m_child.write("read\n");
        m_child.waitForFinished(60000);
        return m_child.readAllStandardOutput().trimmed();
    }

private:
    QTemporaryDir m_lock;
    QProcess m_child;
};

// Neither an attachment of this program nor a program of another lock folder
// loses its database to a delete or a rename, and the box says why.
TEST_F(WindowTest, ABaseInUseIsNeitherDeletedNorRenamed)
{
    makeDatabase("Orrery");
    auto form = open({"/Advanced"});
    for (const bool otherFolder : {false, true}) {
        SCOPED_TRACE(otherFolder ? "a program of another lock folder" : "this program");
        std::unique_ptr<fb::Database> db;
        std::unique_ptr<OtherLockFolderHolder> holder;
        if (otherFolder) {
            holder = std::make_unique<OtherLockFolderHolder>(data("Orrery.fdb"));
            ASSERT_TRUE(holder->holds());
        } else {
            fb::ConnectParams params;
            params.databaseName = data("Orrery.fdb");
            db = std::make_unique<fb::Database>(params);
            db->connect();
        }
        select(*form, 0);
        ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::Yes, "Удалить базу данных?");
        prompts.answerMessage(ModalResult::OK, dessary::BaseInUseNotDeletedText);
        form->DeleteSelected();
        prompts.answerInput("y").answerMessage(ModalResult::OK, dessary::InUseNotRenamedText);
        form->RenameSelected();
        EXPECT_TRUE(prompts.allAnswered());
        EXPECT_EQ(filesIn(data()), QStringList({"Orrery.fdb"}));
        if (holder) {
            EXPECT_TRUE(holder->release().startsWith("read 1,2,3,7"));
        }
    }
    select(*form, 0);
    ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::Yes, "Удалить базу данных?");
    form->DeleteSelected();
    EXPECT_TRUE(filesIn(data()).isEmpty());
}

// A backup of a year a program of another lock folder has open would be made
// by an engine that does not see that program's pages: it is refused with
// the text of a file held elsewhere, and the year's file stays as it was. A
// restore never goes over it.
TEST_F(WindowTest, BackupAndRestoreFromAnotherLockFolderAreRefused)
{
    makeDatabase("Orrery");
    auto form = open();
    select(*form, 0);
    {
        ScriptedPrompts none;
        form->BackupBase();
    }
    ASSERT_EQ(filesIn(data()), QStringList({"Orrery.fbk", "Orrery.fdb"}));
    const QByteArray backup = readAll(data("Orrery.fbk"));
    OtherLockFolderHolder holder(data("Orrery.fdb"));
    ASSERT_TRUE(holder.holds());
    const QByteArray held = readAll(data("Orrery.fdb"));
    form->aAdvanced->trigger();
    {
        select(*form, 0);
        ScriptedPrompts prompts;
        prompts.answerInput("Orrery");
        prompts.answerMessage(ModalResult::Yes, "Резервная копия \"Orrery\" существует.");
        prompts.answerMessage(ModalResult::OK, "Резервная копия не создана.");
        form->BackupBase();
        ASSERT_TRUE(prompts.allAnswered());
        const QString text = prompts.shown().last().message.text;
        EXPECT_TRUE(text.contains(QStringLiteral("Файл открыт программой, которая работает с другой папкой "
                                                 "блокировок")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(data("Orrery.fdb"))) << text.toStdString();
    }
    {
        select(*form, 1);
        ScriptedPrompts prompts;
        prompts.answerInput("Orrery").answerMessage(ModalResult::OK, dessary::BaseExistsText);
        form->RestoreBase();
        EXPECT_TRUE(prompts.allAnswered());
    }
    EXPECT_EQ(filesIn(data()), QStringList({"Orrery.fbk", "Orrery.fdb"}));
    EXPECT_EQ(readAll(data("Orrery.fbk")), backup);
    EXPECT_EQ(readAll(data("Orrery.fdb")), held);
    EXPECT_TRUE(holder.release().startsWith("read 1,2,3,7"));
}

} // namespace

namespace {

TEST_F(WindowTest, AFailedRestoreLeavesNoHalfMadeBase)
{
    writeAll(data("x.fbk"), randomBytes(40000, 5)); // no backup
    auto form = open({"/Advanced"});
    select(*form, 0);
    ScriptedPrompts prompts;
    prompts.answerInput("y");
    prompts.answerMessage(ModalResult::OK, "База данных не создана.\r\rФайл «x.fbk» — не резервная копия базы "
                                           "данных: восстановить из него базу данных нельзя. Выберите файл "
                                           "резервной копии.");
    form->RestoreBase();
    EXPECT_EQ(filesIn(data()), QStringList({"x.fbk"}));
    // the engine's words stay in the box's details
    ASSERT_EQ(prompts.shown().size(), 2);
    EXPECT_TRUE(prompts.shown()[1].message.details.contains("expected backup description record"))
        << prompts.shown()[1].message.details.toStdString();
}

// A backup starts with its header record: the record type, then attributes
// of an id byte, a length byte and the value. The first attribute is the
// backup's format version, which a restore checks before anything else; the
// offset of what follows moves with the length of the database's path.
qsizetype backupVersionOffset(const QByteArray& backup)
{
    qsizetype at = 1; // the header's record type
    while (at + 2 <= backup.size()) {
        const auto id = static_cast<unsigned char>(backup.at(at));
        const auto length = static_cast<unsigned char>(backup.at(at + 1));
        if (id == 0 || at + 2 + length > backup.size())
            break;
        if (id == 2) // the format version
            return at + 2;
        at += 2 + length;
    }
    return -1;
}

class CutBackupTest : public WindowTest
{
protected:
    // Packs the data folder's database, then offers the year's backup cut
    // short in three places and with its version spoilt: each is refused with
    // the restore error, leaves no file and lists no year; the whole copy
    // (cut only in its filling) restores and is listed.
    void expectCutCopiesRefused()
    {
        makeDatabase("Orrery");
        {
            fb::ConnectParams params;
            params.databaseName = data("Orrery.fdb");
            fb::Database db(params);
            db.connect();
            fb::Transaction tr(db);
            tr.start();
            tr.execute("INSERT INTO T SELECT RDB$RELATION_ID FROM RDB$RELATIONS CROSS JOIN RDB$FIELDS");
            tr.commit();
        }
        auto form = open();
        form->show();
        select(*form, 0);
        {
            ScriptedPrompts none;
            form->bPackUnpack->click(); // "Запаковать"
        }
        const QByteArray whole = readAll(data("Orrery.fbk"));
        // The service pads a backup with zeros to a whole block; its data end before.
        qsizetype dataEnd = whole.size();
        while (dataEnd > 0 && whole.at(dataEnd - 1) == 0)
            --dataEnd;
        const qsizetype version = backupVersionOffset(whole);
        ASSERT_GT(version, 0);
        QByteArray flipped = whole;
        flipped[version] = static_cast<char>(flipped.at(version) ^ 0x10);
        const struct
        {
            const char* what;
            QByteArray bytes;
        } cases[] = {
            {"cut inside the header", whole.left(100)},
            {"cut in the middle", whole.left(dataEnd / 2)},
            {"cut just before the end", whole.left(dataEnd - 3)},
            {"its version spoilt", flipped},
        };
        const QString year = QStringLiteral("Резервная копия 2008-2009 учебного года");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            writeAll(data("20082009.fbk"), c.bytes);
            form->RefreshList();
            const QStringList before = captions(*form);
            const int row = static_cast<int>(before.indexOf(year));
            ASSERT_GE(row, 0);
            QTreeWidgetItem* item = form->lvList->topLevelItem(row);
            ScriptedPrompts prompts;
            prompts.answerMessage(ModalResult::OK, "База данных не создана.\r\r");
            const QPoint at = form->lvList->visualItemRect(item).center();
            QTest::mouseClick(form->lvList->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(form->lvList->viewport(), Qt::LeftButton, {}, at);
            ASSERT_EQ(prompts.shown().size(), 1);
            EXPECT_GT(prompts.shown().first().message.text.size(), dessary::RestoreFailedText.size())
                << "the reason follows";
            EXPECT_FALSE(prompts.shown().first().message.details.isEmpty()) << "the engine's text in the details";
            EXPECT_EQ(filesIn(data()), QStringList({"20082009.fbk", "Orrery.fbk", "Orrery.fdb"}));
            EXPECT_EQ(captions(*form), before);
        }

        // Cut inside the filling, the copy is whole: restored and listed.
        writeAll(data("20082009.fbk"), whole.left(dataEnd));
        form->RefreshList();
        const int count = form->lvList->topLevelItemCount();
        select(*form, static_cast<int>(captions(*form).indexOf(year)));
        ScriptedPrompts none;
        form->RestoreBase();
        EXPECT_EQ(filesIn(data()), QStringList({"20082009.fbk", "20082009.fdb", "Orrery.fbk", "Orrery.fdb"}));
        EXPECT_EQ(form->lvList->topLevelItemCount(), count + 1);
    }
};

TEST_F(CutBackupTest, ABackupCutShortIsRefusedAndNoYearIsListed)
{
    expectCutCopiesRefused();
}

// The backup stores the database's path in its header, so where the bytes
// lie depends on the folder: the same cases under a path of 120 characters.
TEST_F(CutBackupTest, ABackupCutShortIsRefusedUnderALongFolderPath)
{
    QString deep = root.filePath("data");
    for (int i = 0; deep.size() < 120; ++i)
        deep += QStringLiteral("/a-folder-with-a-long-name-%1").arg(i);
    ASSERT_TRUE(QDir().mkpath(deep));
    dataDir = deep;
    os::IniFile(ini).writeString("Common", "DBName", data("Orrery.fdb"));
    expectCutCopiesRefused();
}

TEST_F(WindowTest, ABackupThatFailsNamesTheFileTheUserChose)
{
    makeDatabase("Orrery");
    QDir().mkpath(data("y.fbk.tmp")); // where the engine cannot write its file
    auto form = open({"/Advanced"});
    select(*form, 0);
    ScriptedPrompts prompts;
    prompts.answerInput("y");
    prompts.answerMessage(ModalResult::OK, "Резервная копия не создана.\r\r");
    form->BackupBase();
    ASSERT_EQ(prompts.shown().size(), 2);
    const QString text = prompts.shown().last().message.text;
    EXPECT_TRUE(text.contains(data("y.fbk"))) << text.toStdString();
    EXPECT_FALSE(text.contains(".tmp")) << text.toStdString();
    EXPECT_FALSE(QFile::exists(data("y.fbk")));
}

TEST_F(WindowTest, AFolderWithTheLetterYaIsRefused)
{
    const QString folder = root.filePath("Моя папка");
    QDir().mkpath(folder);
    os::IniFile(ini).writeString("Common", "DBName", folder + "/Orrery.fdb");
    writeAll(folder + "/Orrery.fbk", "abc");
    auto form = open();
    ASSERT_EQ(form->dataFolder(), folder + '/');
    select(*form, 0);
    ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::OK, "Для корректной работы папка с базой данных\r(" + folder
                                               + "/)\rне должна содержать буквы \"я\".");
    form->PackUnpack();
    EXPECT_EQ(filesIn(folder), QStringList({"Orrery.fbk"}));
}

// The main window at its opening size, in both modes, with a database of
// the longest name among them and a backup, and the four dialogs it opens
// (the base's service window, the program password's change and login, the
// next part of a backup series), fit the screen and show their texts whole:
// the walk runs on a 1024x768 and an 800x600 screen
// ("<screen>:DessaryWindowsWalk.…"), each with the desktop font at 9 and at
// 11 points.
class DessaryWindowsWalk : public WindowTest
{
};

TEST_F(DessaryWindowsWalk, EveryWindowFitsTheScreenAndShowsItsTextsWhole)
{
    makeDatabase("Orrery");
    makeDatabase("Orrery_2024_2025_copy_of_the_year_before_the_last");
    writeAll(data("20242025.fbk"), QByteArray(3 * 1024 * 1024, 'x'));
    // An environment database for the service window.
    testsupport::TempDatabase environment(QStringLiteral(
        "CREATE TABLE PREFERENCES (USERID INTEGER NOT NULL, KEYSTR VARCHAR(128) NOT NULL, VALUEINT INTEGER,"
        "  VALUESTR VARCHAR(1024), CONSTRAINT PK_PREFERENCES PRIMARY KEY (USERID, KEYSTR));"
        "CREATE TABLE SYSTABLES (SYSTABLEID INTEGER NOT NULL, TABLENAME CHAR(31));"
        "INSERT INTO PREFERENCES (USERID, KEYSTR, VALUESTR) VALUES (0, 'COMMON.BASECAPT', 'Демонстрационная школа');"
        "INSERT INTO PREFERENCES (USERID, KEYSTR, VALUEINT) VALUES (0, 'COMMON.ADM.BASEVERSION', 12);"));
    // The service window's database and the next part's folder on a path
    // wider than any of the windows, whatever the temporary folder.
    const QString deep = root.filePath(QStringLiteral(
        "the-archives-of-the-school-kept-by-its-secretary/for-the-school-years-from-2019-2020-to-2025-2026/"
        "copies-made-before-each-update-of-the-programs"));
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString service = QDir(deep).filePath(QStringLiteral("ENVIRONMENT.FDB"));
    ASSERT_TRUE(QFile::copy(environment.path(), service));
    const auto expectWhole = [](QWidget& window) {
        window.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(textfit::whole(textfit::walkWindow(&window)));
        window.hide();
    };
    for (const int points : textfit::kDesktopFontPoints) {
        SCOPED_TRACE(testing::Message() << textfit::screenName().toStdString() << ", font " << points << " pt");
        const textfit::DesktopFont font(points);
        auto form = open();
        form->show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(textfit::whole(textfit::walkWindow(form.get())));
        form->aAdvanced->trigger();
        ASSERT_TRUE(form->aAdvanced->isChecked());
        EXPECT_TRUE(textfit::whole(textfit::walkWindow(form.get())));
        form->hide();

        TBaseServiceForm serviceForm;
        {
            ScriptedPrompts none;
            ASSERT_TRUE(serviceForm.OpenBase(service));
        }
        expectWhole(serviceForm);
        TChangePWForm change;
        expectWhole(change);
        TDMLoginForm login(HashProgramPassword(QStringLiteral("пароль")));
        expectWhole(login);
        TNextPartForm next;
        TNextPartForm::setModalRunner([&](TNextPartForm& f) {
            expectWhole(f);
            return int(QDialog::Rejected);
        });
        QString folder = deep + QLatin1Char('/');
        EXPECT_FALSE(next.ask(12, folder));
        TNextPartForm::setModalRunner({});
    }
}

} // namespace
